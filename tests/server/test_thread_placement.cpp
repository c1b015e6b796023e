// Network loops keep a core each when the process is given fewer cores than the machine has, and
// the threads nobody waits for give way to them.
#include <gtest/gtest.h>
#include <sched.h>

#include <chrono>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "server/thread_placement.h"
#include "tests/server/server_process.h"

using namespace valcor;
using namespace valcor::server;

namespace {

TEST(LoopCores, OneGivenCoreEachOnlyWhenTheOperatorGaveOnePerLoop) {
    struct Case {
        std::vector<int> allowed;
        int machine, loops;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {{0, 1}, 15, 2, {0, 1}},
        {{4, 6}, 15, 2, {4, 6}},
        {{3}, 15, 1, {3}},
        {{0, 1}, 15, 3, {}},        // more loops than cores: the scheduler shares them
        {{0, 1}, 15, 1, {}},        // two servers of one loop each may be given the same two cores
        {{4, 5, 6}, 15, 2, {}},
        {{0, 1, 2, 3}, 4, 4, {}},   // the whole machine: nothing was chosen
        {{0, 1}, 15, 0, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(loop_cores(c.allowed, c.machine, c.loops), c.expected);
}

// Each thread of a process: name, allowed cores, scheduling policy and nice value.
struct ThreadView {
    std::string cores;
    int policy = -1, nice = 0;
};
std::multimap<std::string, ThreadView> threads_of(pid_t pid) {
    std::multimap<std::string, ThreadView> found;
    const std::string task = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& entry : std::filesystem::directory_iterator(task)) {
        std::string name;
        std::getline(std::ifstream(entry.path() / "comm"), name);
        ThreadView view;
        std::ifstream status(entry.path() / "status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("Cpus_allowed_list:", 0) == 0) view.cores = line.substr(line.find_first_not_of(" \t", 18));
        std::string stat;
        std::getline(std::ifstream(entry.path() / "stat"), stat);
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::vector<std::string> values{std::istream_iterator<std::string>(fields), {}};
        // From the third field (state) on: nice is field 19, policy field 41.
        if (values.size() > 38) {
            view.nice = std::stoi(values[19 - 3]);
            view.policy = std::stoi(values[41 - 3]);
        }
        found.emplace(name, view);
    }
    return found;
}

TEST(ThreadPlacement, LoopsKeepACoreEachAndBackgroundThreadsGiveWay) {
    const std::vector<int> mine = allowed_cores();
    if (mine.size() < 3) GTEST_SKIP() << "needs three cores";
    test::TestDatabase database("sqlite");
    // The child takes the forking thread's cores: two of them, as an operator's taskset would.
    cpu_set_t two, before;
    CPU_ZERO(&two);
    CPU_SET(mine[1], &two);
    CPU_SET(mine[2], &two);
    ASSERT_EQ(::sched_getaffinity(0, sizeof before, &before), 0);
    ASSERT_EQ(::sched_setaffinity(0, sizeof two, &two), 0);
    test::ServerProcess server(database.db());
    server.start();
    ::sched_setaffinity(0, sizeof before, &before);
    std::multimap<std::string, ThreadView> threads;
    // The threads name and place themselves as they start.
    for (int tries = 0; tries < 500; ++tries) {
        threads = threads_of(server.pid());
        if (threads.count("valcor-loop-0") && threads.count("valcor-loop-1") && threads.count("valcor-behind") &&
            threads.count("valcor-checkpt") && threads.find("valcor-loop-1")->second.cores.find('-') == std::string::npos &&
            threads.find("valcor-loop-1")->second.cores.find(',') == std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(threads.count("valcor-loop-0"), 1u);
    ASSERT_EQ(threads.count("valcor-loop-1"), 1u);
    EXPECT_EQ(threads.find("valcor-loop-0")->second.cores, std::to_string(mine[1]));
    EXPECT_EQ(threads.find("valcor-loop-1")->second.cores, std::to_string(mine[2]));
    for (const char* background : {"valcor-behind", "valcor-checkpt"}) {
        ASSERT_EQ(threads.count(background), 1u) << background;
        const ThreadView& view = threads.find(background)->second;
        EXPECT_EQ(view.policy, SCHED_BATCH) << background;
        EXPECT_EQ(view.nice, 19) << background;
        // Free to run on either core, wherever the loops leave time.
        EXPECT_EQ(view.cores, std::to_string(mine[1]) + (mine[2] == mine[1] + 1 ? "-" : ",") + std::to_string(mine[2]))
            << background;
    }
    // Answers as before.
    EXPECT_EQ(server.call("get_game.php", Common::element("game_id", 1)).status, 200);
}

}  // namespace
