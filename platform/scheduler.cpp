#include "platform/scheduler.h"

#include <algorithm>
#include <cassert>
#include <memory>

namespace valcor {

namespace {
// Virtual frame times and float delays do not add up exactly; a microsecond is far below a frame.
constexpr double time_tolerance = 1e-6;
}  // namespace

void detail::PromiseBase::finish_root(PromiseBase& promise) noexcept {
    if (promise.scheduler) promise.scheduler->root_finished(promise.self);
}

void WaitAwaiter::suspend(Scheduler* scheduler, std::coroutine_handle<> handle) {
    assert(scheduler && "a task waited without running on a scheduler");
    std::unique_ptr<std::function<bool()>> owned(std::exchange(predicate, nullptr));
    scheduler->add_wait(handle, kind, seconds, owned ? std::move(*owned) : std::function<bool()>());
}

Scheduler::~Scheduler() {
    timed_.clear();
    per_frame_.clear();
    end_of_frame_.clear();
    // Destroying a root frame destroys the sub-tasks it is awaiting.
    for (auto handle : roots_) handle.destroy();
    roots_.clear();
}

void Scheduler::start(Task task) {
    auto handle = task.release();
    if (!handle) return;
    handle.promise().scheduler = this;
    handle.promise().self = handle;
    roots_.push_back(handle);
    handle.resume();
    free_finished();
}

void Scheduler::add_wait(std::coroutine_handle<> handle, WaitKind kind, double seconds,
                         std::function<bool()> predicate) {
    const std::uint64_t order = next_order_++;
    switch (kind) {
        case WaitKind::Seconds:
            // Counted from now: a task started between frames (by a tap, or while its scene starts)
            // waits from the moment it asked, not from the last frame.
            timed_.push_back({handle, order, clock_.now() + seconds});
            std::push_heap(timed_.begin(), timed_.end(), wakes_later);
            break;
        case WaitKind::NextFrame:
        case WaitKind::Until: per_frame_.push_back({handle, order, std::move(predicate)}); break;
        case WaitKind::EndOfFrame: end_of_frame_.push_back({handle, order, {}}); break;
    }
}

void Scheduler::root_finished(std::coroutine_handle<> handle) { finished_.push_back(handle); }

void Scheduler::free_finished() {
    if (finished_.empty()) return;  // after nearly every resume
    for (auto handle : finished_) {
        roots_.erase(std::remove(roots_.begin(), roots_.end(), handle), roots_.end());
        handle.destroy();
    }
    finished_.clear();
}

void Scheduler::resume(std::coroutine_handle<> handle) {
    handle.resume();
    free_finished();
}

// Only waits begun before a pass can end in it: tasks resumed here that wait again are looked at
// next time.
void Scheduler::run_frame() {
    ++frame_;
    frame_time_ = clock_.now();
    due_.clear();
    while (!timed_.empty() && frame_time_ + time_tolerance >= timed_.front().wake_time) {
        std::pop_heap(timed_.begin(), timed_.end(), wakes_later);
        due_.push_back(timed_.back());
        timed_.pop_back();
    }
    std::sort(due_.begin(), due_.end(), [](const Timed& a, const Timed& b) { return a.order < b.order; });
    current_.swap(per_frame_);
    auto timed = due_.begin();
    for (auto& entry : current_) {
        // A condition is asked only once every task that began waiting before it has gone on.
        for (; timed != due_.end() && timed->order < entry.order; ++timed) resume(timed->handle);
        if (entry.predicate && !entry.predicate()) {
            kept_.push_back(std::move(entry));
            continue;
        }
        resume(entry.handle);
    }
    for (; timed != due_.end(); ++timed) resume(timed->handle);
    current_.clear();
    kept_.insert(kept_.end(), std::make_move_iterator(per_frame_.begin()), std::make_move_iterator(per_frame_.end()));
    per_frame_.clear();
    per_frame_.swap(kept_);
}

void Scheduler::run_end_of_frame() {
    current_.swap(end_of_frame_);
    for (auto& entry : current_) resume(entry.handle);
    current_.clear();
}

double Scheduler::next_wake_time() const { return timed_.empty() ? -1 : timed_.front().wake_time; }

bool Scheduler::has_per_frame_waits() const { return !per_frame_.empty() || !end_of_frame_.empty(); }

}  // namespace valcor
