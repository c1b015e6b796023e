#pragma once
// Group commit: durable changes queue up while the previous transaction commits, then go to the store
// together in one transaction. Each change is acknowledged only after its transaction has committed, so
// a reply is never sent for a change that a crash could still lose.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "server/game_store.h"

namespace valcor::server {

class StoreWriter {
public:
    using Work = std::function<void(GameStore&)>;
    using Done = std::function<void(bool ok)>;

    explicit StoreWriter(GameStore& store);
    ~StoreWriter();  // commits what is queued, then stops
    StoreWriter(const StoreWriter&) = delete;
    StoreWriter& operator=(const StoreWriter&) = delete;

    // A change keyed by what it writes whole (a game's row, by the game's id) replaces a change of the
    // same key still waiting for its transaction: only the newest is written, and both are
    // acknowledged once it is committed.
    void submit(Work work, Done done, int64_t key = -1);
    // Returns once everything submitted so far is committed and acknowledged.
    void drain();
    // Runs work in a transaction of its own on the calling thread, between the writer's; false when it
    // failed and was rolled back. For work nobody waits for, done at a thread's own pace.
    bool run_now(const Work& work);
    // Runs a read on the store between transactions.
    template <typename Read>
    auto read(Read read_work) {
        std::lock_guard lock(store_mutex_);
        return read_work(store_);
    }

private:
    struct Job {
        Work work;
        std::vector<Done> done;
    };
    void run();
    bool commit(std::deque<Job>& jobs);

    GameStore& store_;
    std::mutex store_mutex_;
    std::mutex queue_mutex_;
    std::condition_variable wake_;
    std::deque<Job> queue_;
    std::unordered_map<int64_t, size_t> queued_by_key_;  // a waiting keyed change's place in queue_
    bool stopping_ = false;
    bool busy_ = false;
    std::condition_variable idle_;
    std::thread thread_;
};

}  // namespace valcor::server
