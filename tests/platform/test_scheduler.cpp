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
