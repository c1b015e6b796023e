// What making a game change durable costs the thread that answers: THREADS threads (network loops)
// put snapshot-sized changes of their own games into one journal for SECONDS, as fast as they can,
// with the write-behind running every 5 s as in the server. Prints the changes per second and the
// thread time (user and system) per change.
// Usage: bench_journal [THREADS] [SECONDS] [GAMES]   (defaults 2 5 16000), in a fresh temporary folder.
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "server/game_journal.h"

using namespace valcor::server;

namespace {
double thread_seconds() {
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}
}  // namespace

int main(int argc, char** argv) {
    const int threads = argc > 1 ? std::atoi(argv[1]) : 2;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 5;
    const int games = argc > 3 ? std::atoi(argv[3]) : 16000;
    char folder[] = "/tmp/bench_journal_XXXXXX";
    if (!::mkdtemp(folder)) return 1;
    std::atomic<uint64_t> changes{0};
    std::atomic<double> busy{0};
    {
        auto store = open_sqlite_store(std::string(folder) + "/games.db");
        StoreWriter writer(*store);
        GameJournal journal(*store->game_rows()->journal_path(), *store->game_rows(), writer, std::chrono::milliseconds(5000));
        // A snapshot is about 1.2 KB of text.
        const std::string state(1200, 's');
        std::atomic<bool> stop{false};
        std::vector<std::thread> putters;
        for (int t = 0; t < threads; ++t)
            putters.emplace_back([&, t] {
                const double start = thread_seconds();
                uint64_t done = 0;
                for (int i = 0; !stop.load(std::memory_order_relaxed); ++i) {
                    const int id = 1 + t + threads * (i % (games / threads));
                    journal.put(StoredGame{id, "CODE", int64_t(i), state});
                    ++done;
                }
                changes += done;
                double used = thread_seconds() - start;
                for (double seen = busy.load(); !busy.compare_exchange_weak(seen, seen + used);) {}
            });
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        stop = true;
        for (auto& putter : putters) putter.join();
    }
    std::filesystem::remove_all(folder);
    std::printf("journal: %d threads, %d games, %d s: %.0f changes/s, %.2f us of thread time per change\n", threads,
                games, seconds, double(changes) / seconds, 1e6 * busy.load() / double(changes));
    return 0;
}
