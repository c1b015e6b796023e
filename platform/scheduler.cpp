#include "platform/scheduler.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <memory>

namespace valcor {

namespace {
// Virtual frame times and float delays do not add up exactly; a microsecond is far below a frame.
constexpr double time_tolerance = 1e-6;

// A condition looked at every so often; it ends at the first look where it holds.
class Looks final : public Steps {
public:
    Looks(double interval, std::function<bool()> condition) : Steps(interval), condition_(std::move(condition)) {}
    Taken step(bool) override {
        const bool holds = condition_();
        return {!holds, holds};
    }
    int steps_to_wake() const override { return condition_() ? 1 : -1; }

private:
    std::function<bool()> condition_;
};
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
    for (const Step& entry : steps_) delete entry.steps;
    for (const Step& entry : wait_steps_) delete entry.steps;
    steps_.clear();
    wait_steps_.clear();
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
    ++task_runs_;
    handle.resume();
    free_finished();
}

long Steps::ticks_between(double interval) {
    const double ticks = (interval - time_tolerance) * Scheduler::grid_rate;
    const double whole = std::ceil(ticks);
    return whole - ticks > 1e-4 && whole - ticks < 1 - 1e-4 ? static_cast<long>(whole) : 0;
}

long Scheduler::tick_of(double time) {
    // The first tick whose frame takes a wait ending at `time`, under the same comparison as
    // run_frame. Away from a tick the rounding up is plain; near one the comparison itself decides.
    const double ticks = (time - time_tolerance) * grid_rate;
    long tick = static_cast<long>(ticks);
    tick += tick < ticks;
    if (tick - ticks > 1e-6 && tick - ticks < 1 - 1e-6) return tick;
    while (tick_time(tick) + time_tolerance < time) ++tick;
    while (tick_time(tick - 1) + time_tolerance >= time) --tick;
    return tick;
}

void Scheduler::push_step(Steps* steps, std::uint64_t order, double wake_time, long tick) {
    std::vector<Step>& heap = heap_of(*steps);
    heap.push_back({wake_time, order, tick, steps});
    std::push_heap(heap.begin(), heap.end(), wakes_later);
}

void Scheduler::add_steps_of(std::unique_ptr<Steps> steps, double first_after) {
    const double wake = clock_.now() + (first_after < 0 ? steps->interval() : first_after);
    push_step(steps.release(), next_order_++, wake, tick_of(wake));
}

// `now_tick`: the tick being caught up to, or below any tick when the step is the frame's own.
// `alone`: nothing else falls due at the step's tick, so while the following steps fall due before
// anything else they are taken here rather than passed through the heap, in the same order.
void Scheduler::take_step(Step due, long now_tick, bool alone) {
    for (;;) {
        Steps& steps = *due.steps;
        // The next step waits as a task would that took this one: counted from its tick, ordered now.
        // Counted like a wait it starts from the clock, unless caught up for a frame left out.
        const double next_wake =
            (steps.like_waits_ && now_tick <= due.tick ? clock_.now() : tick_time(due.tick)) + steps.interval();
        const long next_tick =
            steps.ticks_per_step_ && !steps.like_waits_ ? due.tick + steps.ticks_per_step_ : tick_of(next_wake);
        const Steps::Taken taken = steps.step(now_tick > due.tick && next_tick < now_tick);
        if (!taken.more) {
            const std::coroutine_handle<> waiter = std::exchange(steps.waiter_, {});
            delete &steps;
            if (waiter) resume(waiter);
            return;
        }
        const std::uint64_t order = next_order_++;
        if (taken.wake && steps.waiter_) {
            push_step(&steps, order, next_wake, next_tick);
            resume(std::exchange(steps.waiter_, {}));
            return;
        }
        if (!alone || next_tick >= now_tick || next_catch_up_tick() <= next_tick) {
            push_step(&steps, order, next_wake, next_tick);
            return;
        }
        due = {next_wake, order, next_tick, &steps};
    }
}

long Scheduler::next_catch_up_tick() const {
    long tick = steps_.empty() ? std::numeric_limits<long>::max() : steps_.front().tick;
    if (leaves_out_frames_ && !wait_steps_.empty()) tick = std::min(tick, wait_steps_.front().tick);
    return tick;
}

void Scheduler::catch_up() {
    if ((steps_.empty() && (!leaves_out_frames_ || wait_steps_.empty())) || clock_.now() == caught_up_to_) return;
    caught_up_to_ = clock_.now();
    const long now = tick_of(caught_up_to_);
    const auto pop = [](std::vector<Step>& heap) {
        std::pop_heap(heap.begin(), heap.end(), wakes_later);
        const Step step = heap.back();
        heap.pop_back();
        return step;
    };
    for (long tick = next_catch_up_tick(); tick < now; tick = next_catch_up_tick()) {
        const bool waits_due = leaves_out_frames_ && !wait_steps_.empty() && wait_steps_.front().tick == tick;
        if (!waits_due) {
            const Step first = pop(steps_);
            if (steps_.empty() || steps_.front().tick != tick) {
                take_step(first, now, true);
                continue;
            }
            due_steps_.clear();
            due_steps_.push_back(first);
        } else {
            due_steps_.clear();
            while (!wait_steps_.empty() && wait_steps_.front().tick == tick) due_steps_.push_back(pop(wait_steps_));
        }
        while (!steps_.empty() && steps_.front().tick == tick) due_steps_.push_back(pop(steps_));
        std::sort(due_steps_.begin(), due_steps_.end(), [](const Step& a, const Step& b) { return a.order < b.order; });
        // Steps taken now wait for later ticks, so this tick's list is complete.
        for (const Step& due : due_steps_) take_step(due, now, false);
    }
    due_steps_.clear();
}

void Scheduler::add_wait(std::coroutine_handle<> handle, WaitKind kind, double seconds,
                         std::function<bool()> predicate) {
    const std::uint64_t order = next_order_++;
    switch (kind) {
        case WaitKind::Seconds:
            // Counted from now: a task started between frames (by a tap, or while its scene starts)
            // waits from the moment it asked, not from the last frame.
            timed_.push_back({clock_.now() + seconds, order, handle});
            std::push_heap(timed_.begin(), timed_.end(), wakes_later);
            break;
        case WaitKind::NextFrame:
        case WaitKind::Until: per_frame_.push_back({handle, order, std::move(predicate)}); break;
        case WaitKind::EndOfFrame: end_of_frame_.push_back({handle, order, {}}); break;
        case WaitKind::Every: {
            auto looks = std::make_unique<Looks>(seconds, std::move(predicate));
            looks->waiter_ = handle;
            push_step(looks.release(), order, clock_.now() + seconds, tick_of(clock_.now() + seconds));
            break;
        }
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
    ++task_runs_;
    handle.resume();
    free_finished();
}

void Scheduler::go_on(const Due& due) {
    if (due.handle)
        resume(due.handle);
    else
        take_step(due.step, 0, false);
}

// Only waits begun before a pass can end in it: tasks resumed here that wait again are looked at
// next time.
void Scheduler::run_frame() {
    catch_up();
    ++frame_;
    frame_time_ = clock_.now();
    due_.clear();
    while (!timed_.empty() && frame_time_ + time_tolerance >= timed_.front().wake_time) {
        std::pop_heap(timed_.begin(), timed_.end(), wakes_later);
        due_.push_back({timed_.back().order, timed_.back().handle, {}});
        timed_.pop_back();
    }
    for (std::vector<Step>* heap : {&steps_, &wait_steps_})
        while (!heap->empty() && frame_time_ + time_tolerance >= heap->front().wake_time) {
            std::pop_heap(heap->begin(), heap->end(), wakes_later);
            due_.push_back({heap->back().order, {}, heap->back()});
            heap->pop_back();
        }
    if (due_.size() > 1)
        std::sort(due_.begin(), due_.end(), [](const Due& a, const Due& b) { return a.order < b.order; });
    if (per_frame_.empty()) {
        for (const Due& due : due_) go_on(due);
        return;
    }
    current_.swap(per_frame_);
    auto due = due_.begin();
    for (auto& entry : current_) {
        // A condition is asked only once every task that began waiting before it has gone on.
        for (; due != due_.end() && due->order < entry.order; ++due) go_on(*due);
        if (entry.predicate && !entry.predicate()) {
            kept_.push_back(std::move(entry));
            continue;
        }
        resume(entry.handle);
    }
    for (; due != due_.end(); ++due) go_on(*due);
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

double Scheduler::next_wake_time() const {
    double next = -1;
    for (const double wake : {timed_.empty() ? -1 : timed_.front().wake_time, steps_.empty() ? -1 : steps_.front().wake_time,
                              wait_steps_.empty() ? -1 : wait_steps_.front().wake_time})
        if (wake >= 0 && (next < 0 || wake < next)) next = wake;
    return next;
}

double Scheduler::next_task_time() const {
    double next = timed_.empty() ? -1 : timed_.front().wake_time;
    for (const Step& entry : steps_) {
        if (!entry.steps->waiter_) continue;
        const int steps = entry.steps->steps_to_wake();
        if (steps < 1) continue;
        double wake = entry.wake_time;
        if (steps > 1) {
            // Steps that know their waking step ahead keep it, whichever step they are at.
            double& known = entry.steps->wakes_at_;
            if (known < 0 && entry.steps->ticks_per_step_) {
                known = tick_time(entry.tick + (steps - 1) * entry.steps->ticks_per_step_);
            } else if (known < 0) {
                long tick = entry.tick;
                for (int k = 1; k < steps; ++k) {
                    wake = tick_time(tick) + entry.steps->interval();
                    tick = tick_of(wake);
                }
                known = wake;
            }
            wake = known;
        }
        if (next < 0 || wake < next) next = wake;
    }
    // Steps counted like waits that a task awaits: their next step, which is never later than the waking one.
    for (const Step& entry : wait_steps_)
        if (entry.steps->waiter_ && entry.steps->steps_to_wake() >= 1 && (next < 0 || entry.wake_time < next))
            next = entry.wake_time;
    return next;
}

bool Scheduler::has_per_frame_waits() const { return !per_frame_.empty() || !end_of_frame_.empty(); }

}  // namespace valcor
