/*
 * One thread takes everything queued in a single swap and runs it as one transaction, so changes
 * that arrive during a commit share the next one. queue_mutex_ guards the queue, its key index and
 * the two flags; store_mutex_ guards the store. The writer takes them one after the other, not
 * nested, so submit does not wait for a commit, and Done callbacks run on the writer thread with
 * neither held.
 */
#include "server/store_writer.h"

#include <cstdio>
#include <exception>

namespace valcor::server {

StoreWriter::StoreWriter(GameStore& store) : store_(store), thread_([this] { run(); }) {}

StoreWriter::~StoreWriter() {
    {
        std::lock_guard lock(queue_mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void StoreWriter::submit(Work work, Done done, int64_t key) {
    {
        std::lock_guard lock(queue_mutex_);
        if (key >= 0) {
            // The stored index is the place the new job takes below: with 3 jobs waiting, a new
            // key maps to 3.
            auto [found, fresh] = queued_by_key_.try_emplace(key, queue_.size());
            if (!fresh) {
                Job& waiting = queue_[found->second];
                waiting.work = std::move(work);
                if (done) waiting.done.push_back(std::move(done));
                return;
            }
        }
        Job job{std::move(work), {}};
        if (done) job.done.push_back(std::move(done));
        queue_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void StoreWriter::drain() {
    std::unique_lock lock(queue_mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

bool StoreWriter::run_now(const Work& work) {
    std::deque<Job> job;
    job.push_back(Job{work, {}});
    return commit(job);
}

bool StoreWriter::commit(std::deque<Job>& jobs) {
    std::lock_guard lock(store_mutex_);
    try {
        store_.begin();
        for (Job& job : jobs) job.work(store_);
        store_.commit();
        return true;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "store: transaction failed: %s\n", error.what());
        store_.rollback();
        return false;
    }
}

void StoreWriter::run() {
    for (;;) {
        std::deque<Job> jobs;
        {
            std::unique_lock lock(queue_mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;
            jobs.swap(queue_);
            queued_by_key_.clear();
            // Set under the same lock that empties the queue; otherwise drain could return while
            // these jobs are still uncommitted.
            busy_ = true;
        }
        if (commit(jobs)) {
            for (Job& job : jobs)
                for (Done& done : job.done) done(true);
        } else {
            // One bad change must not fail the others that shared its transaction.
            for (Job& job : jobs) {
                // After the rollback each work runs a second time, so it must bear being called
                // twice.
                std::deque<Job> single;
                single.push_back(std::move(job));
                bool ok = commit(single);
                for (Done& done : single.front().done) done(ok);
            }
        }
        std::lock_guard lock(queue_mutex_);
        busy_ = false;
        idle_.notify_all();
    }
}

}  // namespace valcor::server
