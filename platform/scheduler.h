#pragma once
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/clock.h"
#include "platform/task.h"

namespace valcor {

// Work done in steps a fixed time apart with no task of its own, such as a card's flight. Each step
// falls due as a timed wait would, counted from the tick of the 60 Hz frame grid at which the last
// step fell due, so where the steps fall does not depend on which frames run. A frame first takes
// the steps that fell due at earlier ticks, in the order they fell due; the steps due in the frame
// itself go among the tasks, in the order they began waiting. A task may await the steps right after
// starting them: it goes on just after the step that wakes it, or after the last.
//
// Steps counted like waits (`like_waits`) fall due instead as a task's wait(interval) would, counted
// from the frame that took the last one, and go only among the tasks of the frame. They change
// nothing in the window, yet need no frame of their own where the driver leaves out frames of the
// grid (see leave_out_frames).
class Steps {
public:
    explicit Steps(double interval, bool like_waits = false)
        : interval_(interval), ticks_per_step_(ticks_between(interval)), like_waits_(like_waits) {}
    virtual ~Steps() = default;
    Steps(const Steps&) = delete;
    Steps& operator=(const Steps&) = delete;

    struct Taken {
        bool more;  // false after the last step
        bool wake;  // the waiting task goes on after this step
    };
    // Takes the step that fell due. `overtaken`: the next step falls due too before any frame is
    // shown or any task goes on, so a step that places things absolutely may leave them.
    virtual Taken step(bool overtaken) = 0;
    // How many steps up to the one that wakes the waiting task, or -1 while that follows from what
    // tasks do rather than from the steps themselves.
    virtual int steps_to_wake() const = 0;
    double interval() const { return interval_; }

    struct Awaiter {
        Steps& steps;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { steps.waiter_ = handle; }
        void await_resume() const noexcept {}
    };
    Awaiter operator co_await() noexcept { return {*this}; }

private:
    friend class Scheduler;
    // The ticks from one step to the next when they are the same from every tick (the interval is
    // not within rounding of a whole number of ticks), else 0.
    static long ticks_between(double interval);
    double interval_;
    long ticks_per_step_;
    bool like_waits_;
    std::coroutine_handle<> waiter_;
    // When the waking step falls due, once worked out for steps that know it in advance.
    double wakes_at_ = -1;
};

// Runs the tasks of one scene. Destroying the scheduler destroys every task it holds, with
// whatever each task's frame owns.
class Scheduler {
public:
    // A scene's scheduler starts at the clock's time, so waits begun while its scene starts last
    // their full time.
    explicit Scheduler(const Clock& clock) : clock_(clock), frame_time_(clock.now()) {}
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // Runs the task now up to its first wait; it is then resumed by the frame calls below.
    void start(Task task);

    // Takes the steps that fell due at ticks before the clock's; the scene calls it before its
    // controllers look at anything, and run_frame does too.
    void catch_up();
    // For a driver whose frames all fall on the 60 Hz grid and that leaves some out (the games
    // benchmark): steps counted like waits are then caught up too, as the frames left out would have
    // taken them.
    void leave_out_frames(bool on) { leaves_out_frames_ = on; }
    // Starts a frame at the clock's time and resumes every task whose wait is over.
    void run_frame();
    // Resumes the tasks waiting for the end of the current frame (call after drawing).
    void run_end_of_frame();

    double now() const { return frame_time_; }
    std::uint64_t frame() const { return frame_; }
    std::size_t task_count() const { return roots_.size(); }
    // The earliest time a timed wait ends or a step falls due, or a negative value when nothing
    // waits on time alone; the window loop sleeps until then when nothing else is pending.
    double next_wake_time() const;
    // The earliest time a task goes on: a timed wait ends, or steps wake a task. Frames before it
    // that run no task change only what the steps move, and the next frame that runs catches up;
    // negative when no task waits on time alone.
    double next_task_time() const;
    bool has_per_frame_waits() const;
    // Counts the tasks started and resumed; a frame that ran none leaves the next frame's
    // controllers nothing new to see.
    std::uint64_t task_runs() const { return task_runs_; }

    // Starts the steps (owned here until their last) with their first due one interval from now,
    // or `first_after` seconds from now when that is given (0: in this frame, among its tasks).
    template <class S>
    S& add_steps(std::unique_ptr<S> steps, double first_after = -1) {
        S& added = *steps;
        add_steps_of(std::move(steps), first_after);
        return added;
    }
    // The tick of the frame grid at which something due at `time` is taken, and its time.
    static long tick_of(double time);
    static double tick_time(long tick) { return static_cast<double>(tick) / grid_rate; }
    static constexpr double grid_rate = 60;

    void add_wait(std::coroutine_handle<> handle, WaitKind kind, double seconds, std::function<bool()> predicate);
    void root_finished(std::coroutine_handle<> handle);

private:
    // Every wait gets the next number: tasks due in the same pass resume in the order they began
    // waiting, whatever they wait for.
    struct Waiting {
        std::coroutine_handle<> handle;
        std::uint64_t order;
        std::function<bool()> predicate;  // empty for next_frame() and end_of_frame()
    };
    // Timed waits sit in a heap by wake time and are not looked at before it comes.
    struct Timed {
        double wake_time;
        std::uint64_t order;
        std::coroutine_handle<> handle;
    };
    // The next step of each Steps, in a heap of their own.
    struct Step {
        double wake_time;
        std::uint64_t order;
        long tick;  // tick_of(wake_time)
        Steps* steps;
    };
    // What goes on in a frame's pass: a task (handle) or a step.
    struct Due {
        std::uint64_t order;
        std::coroutine_handle<> handle;
        Step step;
    };
    // An object rather than a function, so that the heap's steps are compiled inline.
    struct WakesLater {
        template <class Entry>
        bool operator()(const Entry& a, const Entry& b) const {
            return a.wake_time != b.wake_time ? a.wake_time > b.wake_time : a.order > b.order;
        }
    };
    static constexpr WakesLater wakes_later{};
    void free_finished();
    void resume(std::coroutine_handle<> handle);
    void add_steps_of(std::unique_ptr<Steps> steps, double first_after);
    void push_step(Steps* steps, std::uint64_t order, double wake_time, long tick);
    void take_step(Step due, long now_tick, bool alone);
    std::vector<Step>& heap_of(const Steps& steps) { return steps.like_waits_ ? wait_steps_ : steps_; }
    // The earliest tick at which a step waits that catch_up takes, or none.
    long next_catch_up_tick() const;
    void go_on(const Due& due);

    const Clock& clock_;
    double frame_time_;
    std::uint64_t frame_ = 0;
    std::uint64_t next_order_ = 0;
    std::vector<std::coroutine_handle<>> roots_;
    std::vector<std::coroutine_handle<>> finished_;
    std::uint64_t task_runs_ = 0;
    double caught_up_to_ = -1;
    std::vector<Timed> timed_;        // a min-heap under wakes_later
    std::vector<Step> steps_;         // the next step of each Steps, owned, a min-heap under wakes_later
    std::vector<Step> wait_steps_;    // the same for steps counted like waits
    bool leaves_out_frames_ = false;
    std::vector<Waiting> per_frame_;  // next_frame() and until(), in the order they began
    std::vector<Waiting> end_of_frame_;
    // Buffers kept to spare allocations per frame.
    std::vector<Due> due_;
    std::vector<Step> due_steps_;
    std::vector<Waiting> current_, kept_;
};

}  // namespace valcor
