// The request log under several writing threads: every line reaches the file once, each thread's in
// the order written, whether its buffers went through the log's own thread or, with the file far
// behind, were written by the thread itself.
#include "server/request_log.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

namespace {

using valcor::server::Reply;
using valcor::server::RequestLog;

struct LogFile {
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("valcor-request-log-" + std::to_string(::getpid()) + "-" +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".log");
    LogFile() { std::filesystem::remove(path); }
    ~LogFile() { std::filesystem::remove(path); }
    // For each writer, the numbers of its lines in the order they are in the file.
    std::map<int, std::vector<int>> lines_by_writer() const {
        std::map<int, std::vector<int>> found;
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);) {
            std::istringstream fields(line);
            std::string stamp, peer, method, endpoint, game, status, outcome, micros;
            fields >> stamp >> peer >> method >> endpoint >> game >> status >> outcome >> micros;
            EXPECT_EQ(endpoint, "game_check_in.php") << line;
            int writer = 0, number = 0;
            EXPECT_EQ(std::sscanf(outcome.c_str(), "w%d-%d", &writer, &number), 2) << line;
            found[writer].push_back(number);
        }
        return found;
    }
};

void write_lines(RequestLog& log, int writer, int count) {
    Reply reply;
    reply.endpoint = "game_check_in.php";
    reply.game_id = 1234;
    for (int i = 0; i < count; ++i) {
        reply.outcome = "w" + std::to_string(writer) + "-" + std::to_string(i);
        log.write("127.0.0.1", "GET", reply, 12.0);
    }
}

TEST(RequestLog, EveryLineOfEveryThreadArrivesOnceInItsOrder) {
    LogFile file;
    constexpr int writers = 4, each = 30000;  // about 2 MiB a thread: many full buffers, more than are queued
    {
        RequestLog log(file.path.string());
        std::vector<std::thread> threads;
        for (int w = 0; w < writers; ++w) threads.emplace_back([&log, w] { write_lines(log, w, each); });
        for (auto& thread : threads) thread.join();
        log.flush();
        std::map<int, std::vector<int>> found = file.lines_by_writer();
        ASSERT_EQ(found.size(), size_t(writers));
        for (const auto& [writer, numbers] : found) {
            ASSERT_EQ(numbers.size(), size_t(each)) << writer;
            for (int i = 0; i < each; ++i) ASSERT_EQ(numbers[static_cast<size_t>(i)], i) << writer;
        }
        // Lines written after a flush, left in the buffers, are written when the log closes.
        write_lines(log, writers, 10);
    }
    EXPECT_EQ(file.lines_by_writer()[writers], (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

}  // namespace
