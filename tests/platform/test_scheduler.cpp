#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/scheduler.h"

namespace valcor {
namespace {

struct Frames {
    VirtualClock clock;
    Scheduler scheduler{clock};
    int frame = 0;
    // Steps one frame at 60 per second, as the headless runner does.
    void step(int count = 1) {
        for (int i = 0; i < count; ++i) {
            clock.set(++frame / 60.0);
            scheduler.run_frame();
            scheduler.run_end_of_frame();
        }
    }
};

Task record_after_wait(std::vector<std::string>& log, double seconds, std::string name) {
    co_await wait(seconds);
    log.push_back(name);
}

TEST(Scheduler, StartRunsTaskUpToItsFirstWait) {
    Frames f;
    std::vector<std::string> log;
    auto task = [&]() -> Task {
        log.push_back("before");
        co_await next_frame();
        log.push_back("after");
    };
    f.scheduler.start(task());
    EXPECT_EQ(log, std::vector<std::string>{"before"});
    f.step();
    EXPECT_EQ(log, (std::vector<std::string>{"before", "after"}));
    EXPECT_EQ(f.scheduler.task_count(), 0u);
}

TEST(Scheduler, WaitResumesInFirstFrameAtOrAfterWakeTime) {
    struct Case {
        double seconds;
        int frames;  // frames after which the task has resumed
    };
    for (Case c : {Case{0, 1}, Case{0.001, 1}, Case{1 / 60.0, 1}, Case{0.023, 2}, Case{0.1, 6}, Case{0.25, 15},
                   Case{1.5, 90}}) {
        Frames f;
        std::vector<std::string> log;
        f.scheduler.start(record_after_wait(log, c.seconds, "done"));
        f.step(c.frames - 1);
        EXPECT_TRUE(log.empty()) << c.seconds;
        f.step();
        EXPECT_EQ(log.size(), 1u) << c.seconds;
    }
}

TEST(Scheduler, TasksDueInOneFrameResumeInStartOrder) {
    Frames f;
    std::vector<std::string> log;
    f.scheduler.start(record_after_wait(log, 0.1, "a"));
    f.scheduler.start(record_after_wait(log, 0.05, "b"));
    f.scheduler.start(record_after_wait(log, 0.1, "c"));
    f.step(6);
    EXPECT_EQ(log, (std::vector<std::string>{"b", "a", "c"}));
}

// Timed waits are kept by wake time, yet tasks due in one frame still go on in the order they
// began waiting, whatever they wait for; a condition is asked after the tasks ahead of it have run.
TEST(Scheduler, TasksOfEveryKindDueInOneFrameResumeInTheOrderTheyBeganWaiting) {
    Frames f;
    std::vector<std::string> log;
    bool flag = false;
    auto after_condition = [&](std::string name) -> Task {
        co_await until([&flag] { return flag; });
        log.push_back(name);
    };
    auto raise_flag = [&]() -> Task {
        co_await wait(0.02);
        log.push_back("raises");
        flag = true;
    };
    f.scheduler.start(record_after_wait(log, 0.03, "later wake, first"));
    f.scheduler.start(after_condition("asked before the flag"));
    f.scheduler.start(raise_flag());
    f.scheduler.start(after_condition("asked after the flag"));
    f.scheduler.start(record_after_wait(log, 0.03, "same wake, last"));
    EXPECT_DOUBLE_EQ(f.scheduler.next_wake_time(), 0.02);
    f.step();
    EXPECT_TRUE(log.empty());
    f.step();
    EXPECT_EQ(log, (std::vector<std::string>{"later wake, first", "raises", "asked after the flag", "same wake, last"}));
    EXPECT_LT(f.scheduler.next_wake_time(), 0);
    f.step();
    EXPECT_EQ(log.back(), "asked before the flag");
    EXPECT_EQ(f.scheduler.task_count(), 0u);
}

TEST(Scheduler, SubTasksRunInlineAndReturnValues) {
    Frames f;
    std::vector<std::string> log;
    auto inner = [&]() -> TaskOf<int> {
        log.push_back("inner");
        co_await wait(0.05);
        co_return 7;
    };
    auto outer = [&]() -> Task {
        const int value = co_await inner();
        log.push_back("outer " + std::to_string(value));
    };
    f.scheduler.start(outer());
    EXPECT_EQ(log, std::vector<std::string>{"inner"});
    f.step(3);
    EXPECT_EQ(log, (std::vector<std::string>{"inner", "outer 7"}));
}

TEST(Scheduler, EndOfFrameResumesAfterTheFrameAndUntilPolls) {
    VirtualClock clock;
    Scheduler scheduler{clock};
    std::vector<std::string> log;
    bool ready = false;
    auto task = [&]() -> Task {
        co_await end_of_frame();
        log.push_back("end");
        co_await until([&] { return ready; });
        log.push_back("ready");
    };
    scheduler.start(task());
    scheduler.run_frame();
    EXPECT_TRUE(log.empty());
    scheduler.run_end_of_frame();
    EXPECT_EQ(log, std::vector<std::string>{"end"});
    scheduler.run_frame();
    scheduler.run_frame();
    EXPECT_EQ(log.size(), 1u);
    ready = true;
    scheduler.run_frame();
    EXPECT_EQ(log, (std::vector<std::string>{"end", "ready"}));
}

TEST(Scheduler, DestroyingSchedulerDestroysSuspendedTasksAndWhatTheyHold) {
    auto held = std::make_shared<int>(1);
    std::weak_ptr<int> watch = held;
    bool resumed = false;
    {
        VirtualClock clock;
        Scheduler scheduler{clock};
        auto inner = [](std::shared_ptr<int> keep) -> Task {
            co_await wait(100);
            (void)keep;
        };
        auto outer = [&](std::shared_ptr<int> keep) -> Task {
            co_await inner(keep);
            resumed = true;
        };
        scheduler.start(outer(std::move(held)));
        EXPECT_FALSE(watch.expired());
    }
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(resumed);
}

}  // namespace
}  // namespace valcor

namespace valcor {
namespace {

// A condition held through a shared pointer is freed exactly once, whether the wait is over at
// once, ends later, or is cut short by the end of the scene (run under the sanitizers).
TEST(Scheduler, UntilConditionsOwnNothingTwice) {
    auto flag = std::make_shared<bool>(true);
    std::weak_ptr<bool> watch = flag;
    {
        VirtualClock clock;
        Scheduler scheduler{clock};
        auto task = [](std::shared_ptr<bool> owner) -> Task {
            const bool* ready = owner.get();
            co_await until([ready] { return *ready; });
            *owner = false;
            co_await until([ready] { return *ready; });
        };
        scheduler.start(task(std::move(flag)));
        scheduler.run_frame();
        EXPECT_FALSE(watch.expired());
    }
    EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace valcor

namespace valcor {
namespace {

// Counts its steps, with the frame each was taken in, and wakes a waiting task at a chosen one.
class CountedSteps final : public Steps {
public:
    CountedSteps(double interval, int last, int waking, const int& frame, std::vector<int>& taken_in)
        : Steps(interval), last_(last), waking_(waking), frame_(frame), taken_in_(taken_in) {}
    Taken step(bool) override {
        taken_in_.push_back(frame_);
        const int n = static_cast<int>(taken_in_.size());
        return {n < last_, n == waking_};
    }
    int steps_to_wake() const override { return waking_ - static_cast<int>(taken_in_.size()); }

private:
    int last_, waking_;
    const int& frame_;
    std::vector<int>& taken_in_;
};

// Steps a frame at a chosen frame number, skipping the frames in between as the benchmark does.
void step_to(Frames& f, int frame) {
    f.frame = frame;
    f.clock.set(frame / 60.0);
    f.scheduler.run_frame();
    f.scheduler.run_end_of_frame();
}

// Each step falls due one interval after the tick of the last, so where the steps fall does not
// depend on which frames run; a frame that runs takes the steps of the frames before it that did not.
TEST(Steps, FallOnTheFrameGridWhicheverFramesRun) {
    struct Case {
        const char* what;
        double interval;
        std::vector<int> frames_run;
        std::vector<int> taken_in;  // the frame that took each step
    } cases[] = {
        {"every frame, two ticks a step", 0.023, {1, 2, 3, 4, 5, 6, 7, 8}, {2, 4, 6, 8}},
        {"every frame, three ticks a step", 0.047, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {3, 6, 9}},
        {"a step shorter than a tick takes one", 0.01, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"only odd frames", 0.023, {1, 3, 5, 7, 9}, {3, 5, 7, 9}},
        {"a jump takes the missed steps at once", 0.023, {1, 7, 8}, {7, 7, 7, 8}},
        {"late frames", 0.047, {4, 7, 10}, {4, 7, 10}},
    };
    for (const Case& c : cases) {
        Frames f;
        std::vector<int> taken_in;
        f.scheduler.add_steps(std::make_unique<CountedSteps>(c.interval, 100, 100, f.frame, taken_in));
        for (int frame : c.frames_run) step_to(f, frame);
        EXPECT_EQ(taken_in, c.taken_in) << c.what;
    }
}

// Writes each step it takes into a log shared with other steps.
class LoggedSteps final : public Steps {
public:
    LoggedSteps(double interval, int last, std::string name, std::vector<std::string>& log)
        : Steps(interval), last_(last), name_(std::move(name)), log_(log) {}
    Taken step(bool) override {
        log_.push_back(name_ + std::to_string(++taken_));
        return {taken_ < last_, false};
    }
    int steps_to_wake() const override { return -1; }

private:
    int last_, taken_ = 0;
    std::string name_;
    std::vector<std::string>& log_;
};

// Steps of several kinds caught up over a jump are taken in the order the frames in between would
// have taken them, tick by tick, whether one kind falls due alone for a while or among others.
TEST(Steps, CaughtUpOverAJumpInTheOrderEveryFrameTakesThem) {
    const auto run = [](const std::vector<int>& frames_run) {
        Frames f;
        std::vector<std::string> log;
        f.scheduler.add_steps(std::make_unique<LoggedSteps>(0.01, 30, "a", log));
        f.scheduler.add_steps(std::make_unique<LoggedSteps>(0.047, 6, "b", log));
        step_to(f, 5);
        f.scheduler.add_steps(std::make_unique<LoggedSteps>(0.023, 8, "c", log));
        f.scheduler.add_steps(std::make_unique<LoggedSteps>(0.25, 2, "d", log), 0.2);
        for (int frame : frames_run) step_to(f, frame);
        return log;
    };
    std::vector<int> every;
    for (int frame = 6; frame <= 60; ++frame) every.push_back(frame);
    const std::vector<std::string> expected = run(every);
    ASSERT_EQ(expected.size(), 46u);
    for (const std::vector<int>& jumps : {std::vector<int>{60}, std::vector<int>{7, 19, 20, 45, 60},
                                          std::vector<int>{12, 13, 33, 34, 35, 60}})
        EXPECT_EQ(run(jumps), expected) << "frames run from " << jumps.front();
}

// Writes the clock's time at each step it takes; counted like waits.
class ClockedSteps final : public Steps {
public:
    ClockedSteps(double interval, int last, const VirtualClock& clock, std::vector<double>& times)
        : Steps(interval, true), last_(last), clock_(clock), times_(times) {}
    Taken step(bool) override {
        times_.push_back(clock_.now());
        return {static_cast<int>(times_.size()) < last_, false};
    }
    int steps_to_wake() const override { return -1; }

private:
    int last_;
    const VirtualClock& clock_;
    std::vector<double>& times_;
};

// Steps counted like waits fall due where a task's waits would, at any frame times (a window's are
// off the grid and sometimes late). Where the driver leaves out frames of the grid, each frame that
// runs has them taken as every frame would have; otherwise a late frame counts on from itself.
TEST(Steps, CountedLikeWaitsFallWhereATasksWaitsWould) {
    {
        VirtualClock clock;
        Scheduler scheduler{clock};
        std::vector<double> waited, stepped;
        auto task = [&]() -> Task {
            co_await wait(0.3);
            for (int i = 0; i < 6; ++i) {
                waited.push_back(clock.now());
                co_await wait(0.25);
            }
        };
        scheduler.start(task());
        scheduler.add_steps(std::make_unique<ClockedSteps>(0.25, 6, clock, stepped), 0.3);
        double time = 0.004;
        for (int i = 0; i < 150; ++i) {
            time += i % 7 == 3 ? 0.041 : 0.0167;
            clock.set(time);
            scheduler.run_frame();
            scheduler.run_end_of_frame();
        }
        ASSERT_EQ(waited.size(), 6u);
        EXPECT_EQ(stepped, waited);
    }
    const auto taken_by = [](bool leave_out, const std::vector<int>& frames_run) {
        Frames f;
        f.scheduler.leave_out_frames(leave_out);
        std::vector<double> times;
        f.scheduler.add_steps(std::make_unique<ClockedSteps>(0.1, 100, f.clock, times), 0.3);
        std::vector<std::size_t> counts;
        for (int frame : frames_run) {
            step_to(f, frame);
            counts.push_back(times.size());
        }
        return counts;
    };
    const std::vector<int> jumps{7, 30, 31, 55, 120};
    std::vector<int> every;
    for (int frame = 1; frame <= 120; ++frame) every.push_back(frame);
    const std::vector<std::size_t> all = taken_by(true, every);
    std::vector<std::size_t> expected;
    for (int frame : jumps) expected.push_back(all[frame - 1]);
    EXPECT_EQ(taken_by(true, jumps), expected);
    EXPECT_EQ(taken_by(false, every), all);
    // Without leaving out: one step in each late frame, the next counted from it.
    EXPECT_EQ(taken_by(false, jumps), (std::vector<std::size_t>{0, 1, 1, 2, 3}));
}

// Steps due in a frame go among the tasks in the order they began waiting; steps due at earlier
// ticks are taken before anything of the frame, as those frames would have.
TEST(Steps, TakeTheirPlaceAmongTheTasksOfTheirFrame) {
    Frames f;
    std::vector<std::string> log;
    std::vector<int> taken_in;
    f.scheduler.start(record_after_wait(log, 0.05, "began waiting before"));
    f.scheduler.add_steps(std::make_unique<CountedSteps>(0.05, 3, 3, f.frame, taken_in));
    f.scheduler.start(record_after_wait(log, 0.05, "began waiting after"));
    auto log_steps = [&](std::string name) -> Task {
        co_await wait(0.2);
        log.push_back(name + " saw " + std::to_string(taken_in.size()));
    };
    f.scheduler.start(log_steps("frame 12"));
    step_to(f, 3);
    EXPECT_EQ(taken_in, std::vector<int>{3});
    EXPECT_EQ(log, (std::vector<std::string>{"began waiting before", "began waiting after"}));
    // Frame 6 is skipped: its step is taken first in frame 12, before the task due there.
    step_to(f, 12);
    EXPECT_EQ(taken_in, (std::vector<int>{3, 12, 12}));
    EXPECT_EQ(log.back(), "frame 12 saw 3");
}

// A task awaiting steps goes on right after the step that wakes it, in that step's frame, and the
// time it goes on is known ahead, so the frames before it may be skipped.
TEST(Steps, WakeTheirTaskAtTheWakingStepKnownAhead) {
    struct Case {
        const char* what;
        int last, waking;
        int wakes_in;
    } cases[] = {
        {"at the last step", 4, 4, 8},
        {"at a step before the last", 6, 3, 6},
        {"at the first step", 2, 1, 2},
    };
    for (const Case& c : cases) {
        Frames f;
        std::vector<int> taken_in;
        int woke_in = 0;
        std::size_t steps_seen = 0;
        auto task = [&]() -> Task {
            co_await f.scheduler.add_steps(std::make_unique<CountedSteps>(0.023, c.last, c.waking, f.frame, taken_in));
            woke_in = f.frame;
            steps_seen = taken_in.size();
        };
        f.scheduler.start(task());
        EXPECT_EQ(Scheduler::tick_of(f.scheduler.next_task_time()), c.wakes_in) << c.what;
        step_to(f, c.wakes_in - 1);
        EXPECT_EQ(woke_in, 0) << c.what;
        step_to(f, c.wakes_in);
        EXPECT_EQ(woke_in, c.wakes_in) << c.what;
        EXPECT_EQ(steps_seen, static_cast<std::size_t>(c.waking)) << c.what;
        f.step(2 * c.last);
        EXPECT_EQ(taken_in.size(), static_cast<std::size_t>(c.last)) << c.what;
        EXPECT_EQ(f.scheduler.task_count(), 0u) << c.what;
    }
}

// Steps no task awaits leave the next task's time alone, but the window still wakes for them.
TEST(Steps, WithoutAWaiterDoNotCountAsATaskGoingOn) {
    Frames f;
    std::vector<int> taken_in;
    std::vector<std::string> log;
    f.scheduler.add_steps(std::make_unique<CountedSteps>(0.023, 12, 12, f.frame, taken_in));
    EXPECT_LT(f.scheduler.next_task_time(), 0);
    EXPECT_DOUBLE_EQ(f.scheduler.next_wake_time(), 0.023);
    f.scheduler.start(record_after_wait(log, 1, "later"));
    EXPECT_DOUBLE_EQ(f.scheduler.next_task_time(), 1);
    EXPECT_DOUBLE_EQ(f.scheduler.next_wake_time(), 0.023);
}

// A condition looked at every so often goes on at the first look where it holds; only then does
// it count as a task going on.
TEST(Steps, UntilEveryGoesOnAtTheFirstLookWhereTheConditionHolds) {
    struct Case {
        const char* what;
        bool holds_at_start;
        double raised_after;  // never when negative
        bool raiser_first;     // the raising task began waiting before the looks
        int goes_on_in;
    } cases[] = {
        {"holding at once", true, -1, true, 0},
        {"raised between looks", false, 8 / 60.0, true, 12},
        {"raised in the frame of a look, by a task ahead of it", false, 0.1, true, 6},
        {"raised in the frame of a look, by a task behind it", false, 0.1, false, 12},
    };
    for (const Case& c : cases) {
        Frames f;
        bool flag = c.holds_at_start;
        int went_on_in = -1;
        auto raise = [&]() -> Task {
            co_await wait(c.raised_after);
            flag = true;
        };
        if (c.raised_after >= 0 && c.raiser_first) f.scheduler.start(raise());
        auto task = [&]() -> Task {
            co_await until_every(0.1, [&flag] { return flag; });
            went_on_in = f.frame;
        };
        f.scheduler.start(task());
        if (c.raised_after >= 0 && !c.raiser_first) f.scheduler.start(raise());
        // Looks at a condition that does not hold are no task going on.
        if (!c.holds_at_start) {
            EXPECT_DOUBLE_EQ(f.scheduler.next_task_time(), c.raised_after) << c.what;
        }
        for (int frame = 1; frame <= 20 && went_on_in < 0; ++frame) step_to(f, frame);
        EXPECT_EQ(went_on_in, c.goes_on_in) << c.what;
    }
}

// A scene that ends while steps are pending frees them, and the task awaiting them with its frame.
TEST(Steps, EndingTheSceneMidwayFreesTheStepsAndTheirTask) {
    auto held = std::make_shared<int>(1);
    std::weak_ptr<int> watch = held;
    std::vector<int> taken_in;
    bool resumed = false;
    {
        Frames f;
        auto task = [&](std::shared_ptr<int> keep) -> Task {
            co_await f.scheduler.add_steps(std::make_unique<CountedSteps>(0.023, 12, 12, f.frame, taken_in));
            (void)keep;
            resumed = true;
        };
        f.scheduler.start(task(std::move(held)));
        f.step(5);
    }
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(resumed);
    EXPECT_EQ(taken_in.size(), 2u);
}

}  // namespace
}  // namespace valcor
