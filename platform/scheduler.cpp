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
    waiting_.clear();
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
    // Counted from now: a task started between frames (by a tap, or while its scene starts) waits
    // from the moment it asked, not from the last frame.
    waiting_.push_back({handle, kind, clock_.now() + seconds, frame_, std::move(predicate)});
}

void Scheduler::root_finished(std::coroutine_handle<> handle) { finished_.push_back(handle); }

void Scheduler::free_finished() {
    for (auto handle : finished_) {
        roots_.erase(std::remove(roots_.begin(), roots_.end(), handle), roots_.end());
        handle.destroy();
    }
    finished_.clear();
}

void Scheduler::run_frame() {
    ++frame_;
    frame_time_ = clock_.now();
    resume_waiting([this](const Waiting& entry) {
        switch (entry.kind) {
            case WaitKind::Seconds: return frame_time_ + time_tolerance >= entry.wake_time;
            case WaitKind::NextFrame: return true;
            case WaitKind::EndOfFrame: return false;
            case WaitKind::Until: return entry.predicate();
        }
        return false;
    });
}

void Scheduler::run_end_of_frame() {
    resume_waiting([this](const Waiting& entry) {
        return entry.kind == WaitKind::EndOfFrame && entry.issued_frame <= frame_;
    });
}

template <class IsDue>
void Scheduler::resume_waiting(IsDue is_due) {
    // Only entries waiting before this pass can end in it; tasks resumed here that wait again are
    // added behind and looked at next time. The buffers are kept to spare an allocation per frame.
    current_.swap(waiting_);
    for (auto& entry : current_) {
        if (!is_due(entry)) {
            kept_.push_back(std::move(entry));
            continue;
        }
        entry.handle.resume();
        free_finished();
    }
    current_.clear();
    kept_.insert(kept_.end(), std::make_move_iterator(waiting_.begin()), std::make_move_iterator(waiting_.end()));
    waiting_.clear();
    waiting_.swap(kept_);
}

double Scheduler::next_wake_time() const {
    double earliest = -1;
    for (const auto& entry : waiting_)
        if (entry.kind == WaitKind::Seconds && (earliest < 0 || entry.wake_time < earliest)) earliest = entry.wake_time;
    return earliest;
}

bool Scheduler::has_per_frame_waits() const {
    return std::any_of(waiting_.begin(), waiting_.end(),
                       [](const Waiting& entry) { return entry.kind != WaitKind::Seconds; });
}

}  // namespace valcor
