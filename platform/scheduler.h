#pragma once
#include <coroutine>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/clock.h"
#include "platform/task.h"

namespace valcor {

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

    // Starts a frame at the clock's time and resumes every task whose wait is over.
    void run_frame();
    // Resumes the tasks waiting for the end of the current frame (call after drawing).
    void run_end_of_frame();

    double now() const { return frame_time_; }
    std::uint64_t frame() const { return frame_; }
    std::size_t task_count() const { return roots_.size(); }
    // The earliest time a timed wait ends, or a negative value when no task waits on time alone;
    // the window loop sleeps until then when nothing else is pending.
    double next_wake_time() const;
    bool has_per_frame_waits() const;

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
        std::coroutine_handle<> handle;
        std::uint64_t order;
        double wake_time;
    };
    // An object rather than a function, so that the heap's steps are compiled inline.
    struct WakesLater {
        bool operator()(const Timed& a, const Timed& b) const {
            return a.wake_time != b.wake_time ? a.wake_time > b.wake_time : a.order > b.order;
        }
    };
    static constexpr WakesLater wakes_later{};
    void free_finished();
    void resume(std::coroutine_handle<> handle);

    const Clock& clock_;
    double frame_time_;
    std::uint64_t frame_ = 0;
    std::uint64_t next_order_ = 0;
    std::vector<std::coroutine_handle<>> roots_;
    std::vector<std::coroutine_handle<>> finished_;
    std::vector<Timed> timed_;        // a min-heap under wakes_later
    std::vector<Waiting> per_frame_;  // next_frame() and until(), in the order they began
    std::vector<Waiting> end_of_frame_;
    // Buffers kept to spare allocations per frame.
    std::vector<Timed> due_;
    std::vector<Waiting> current_, kept_;
};

}  // namespace valcor
