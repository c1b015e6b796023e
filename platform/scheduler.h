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
    struct Waiting {
        std::coroutine_handle<> handle;
        WaitKind kind;
        double wake_time;
        std::uint64_t issued_frame;
        std::function<bool()> predicate;
    };
    void free_finished();
    template <class IsDue>
    void resume_waiting(IsDue is_due);

    const Clock& clock_;
    double frame_time_;
    std::uint64_t frame_ = 0;
    std::vector<std::coroutine_handle<>> roots_;
    std::vector<std::coroutine_handle<>> finished_;
    std::vector<Waiting> waiting_;
    std::vector<Waiting> current_, kept_;
};

}  // namespace valcor
