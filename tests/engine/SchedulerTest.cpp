/*
 * Drives the scheduler with a fixed tick of a sixtieth of a second and checks on which ticks the
 * callbacks run. The fixture counts a tick before passing it on, so a callback that stores the
 * counter records the tick it runs in. Callbacks are registered under the address of a target, by
 * which they are later paused, resumed or removed. One tick runs work queued by other threads
 * first, then updates by priority, then timers.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/core/Scheduler.h"

namespace {

using engine::kRepeatForever;
using engine::Scheduler;

// Turns seconds into ticks: 0.5 s is 30 and 2 s is 120. The value is not exact in binary, so the
// expected tick numbers also check that rounding makes no run late.
constexpr float kFrame = 1.0f / 60;

// Steps the scheduler frame by frame and records the frames (1-based) on which a callback ran.
struct SchedulerFixture : ::testing::Test {
    Scheduler scheduler;
    int frame = 0;
    void step(int frames) {
        for (int i = 0; i < frames; ++i) {
            ++frame;
            scheduler.update(kFrame);
        }
    }
    // The callback keeps a reference to `into`, so the vector must outlive the last tick in which
    // it can run.
    engine::SchedulerFunc recorder(std::vector<int>& into) {
        return [this, &into](float) { into.push_back(frame); };
    }
    int target = 0;
    int other = 0;
};

TEST_F(SchedulerFixture, TimersRunOnTheExpectedFrames) {
    struct Case {
        const char* name;
        float interval;
        // Counts the runs after the first: 2 gives three runs, 0 gives one. With a delay, the
        // first run comes at the delay itself, so 1 s and then 0.5 s steps give ticks 60, 90 and
        // 120.
        unsigned repeat;
        float delay;
        int frames;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"two-second repeating", 2.0f, kRepeatForever, 0, 370, {120, 240, 360}},
        {"every frame", 0, kRepeatForever, 0, 3, {1, 2, 3}},
        {"delay then two repeats", 0.5f, 2, 1.0f, 300, {60, 90, 120}},
        {"once after delay", 0, 0, 0.25f, 100, {15}},
        {"every frame after delay, limited", 0, 2, 0.1f, 100, {6, 7, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scheduler s;
        std::vector<int> runs;
        int f = 0;
        s.schedule([&](float) { runs.push_back(f); }, &target, c.interval, c.repeat, c.delay, false,
                   "t");
        for (f = 1; f <= c.frames; ++f)
            s.update(kFrame);
        EXPECT_EQ(runs, c.expected);
        // A timer with a limited count removes itself after its last run, while an endless one
        // stays registered.
        EXPECT_EQ(s.isScheduled("t", &target), c.repeat == kRepeatForever);
    }
}

TEST_F(SchedulerFixture, CallbackReceivesTimeSinceItsLastRun) {
    std::vector<float> passed;
    scheduler.schedule([&](float dt) { passed.push_back(dt); }, &target, 0.5f, false, "t");
    // Sixty ticks make one second, so the timer runs at 30 and 60. Each run gets the 0.5 s
    // gathered since the one before, not the length of a single tick.
    step(60);
    ASSERT_EQ(passed.size(), 2u);
    EXPECT_NEAR(passed[0], 0.5f, 1e-5);
    EXPECT_NEAR(passed[1], 0.5f, 1e-5);
}

TEST_F(SchedulerFixture, UnschedulingItselfInsideItsCallbackIsSafe) {
    std::vector<int> runs;
    scheduler.schedule(
        [&](float) {
            runs.push_back(frame);
            scheduler.unschedule("self", &target);
            // The callback object must survive its own removal until it returns.
            runs.push_back(frame * 10);
        },
        &target, 0.1f, false, "self");
    // Thirty ticks leave room for five runs at 0.1 s, so a removal that failed would show as more
    // entries.
    step(30);
    EXPECT_EQ(runs, (std::vector<int>{6, 60}));
    EXPECT_FALSE(scheduler.isScheduled("self", &target));
}

TEST_F(SchedulerFixture, ChangesDuringATickApplyWithoutSkippingOthers) {
    std::vector<int> a, b, late;
    // Registered before "b", so it runs first within a tick and can remove "b" before its turn. It
    // also removes itself through its target.
    scheduler.schedule(
        [&](float) {
            a.push_back(frame);
            if (frame == 2) {
                scheduler.unschedule("b", &other);
                scheduler.schedule(recorder(late), &other, 0, false, "late");
                scheduler.unscheduleAllForTarget(&target);
            }
        },
        &target, 0, false, "a");
    scheduler.schedule(recorder(b), &other, 0, false, "b");
    step(4);
    EXPECT_EQ(a, (std::vector<int>{1, 2}));
    EXPECT_EQ(b, (std::vector<int>{1}));        // removed before its turn on frame 2
    EXPECT_EQ(late, (std::vector<int>{3, 4}));  // added during frame 2, starts on the next
}

TEST_F(SchedulerFixture, PausedTargetsWaitAndKeepTheirProgress) {
    std::vector<int> runs, updates;
    scheduler.schedule(recorder(runs), &target, 1.0f, false, "t");
    scheduler.scheduleUpdate(recorder(updates), &target, 0, false);
    step(30);
    scheduler.pauseTarget(&target);
    EXPECT_TRUE(scheduler.isTargetPaused(&target));
    step(100);
    scheduler.resumeTarget(&target);
    step(30);
    // The 30 ticks before the pause and the 30 after make up the full second, so the run falls on
    // 30 + 100 + 30 = 160.
    EXPECT_EQ(runs, (std::vector<int>{160}));
    EXPECT_EQ(updates.size(), 60u);

    // Scheduled as paused (a node not in the running scene): nothing until resumed.
    std::vector<int> waiting;
    scheduler.schedule(recorder(waiting), &other, 0, true, "w");
    step(5);
    EXPECT_TRUE(waiting.empty());
    scheduler.resumeTarget(&other);
    step(1);
    EXPECT_EQ(waiting, (std::vector<int>{frame}));
}

TEST_F(SchedulerFixture, UpdatesRunByPriorityBeforeTimers) {
    std::vector<std::string> order;
    int a = 0, b = 0, c = 0;
    // Registered first, yet expected last, since updates precede timers. Among updates the lower
    // number goes first, and equal ones keep their order of registration.
    scheduler.schedule([&](float) { order.push_back("timer"); }, &c, 0, false, "t");
    scheduler.scheduleUpdate([&](float) { order.push_back("p5"); }, &a, 5, false);
    scheduler.scheduleUpdate([&](float) { order.push_back("p-1"); }, &b, -1, false);
    scheduler.scheduleUpdate([&](float) { order.push_back("p5-later"); }, &c, 5, false);
    step(1);
    EXPECT_EQ(order, (std::vector<std::string>{"p-1", "p5", "p5-later", "timer"}));
    scheduler.unscheduleUpdate(&a);
    order.clear();
    step(1);
    EXPECT_EQ(order, (std::vector<std::string>{"p-1", "p5-later", "timer"}));
}

TEST_F(SchedulerFixture, WorkFromOtherThreadsRunsAtTheStartOfTheNextTick) {
    std::vector<std::string> order;
    scheduler.scheduleUpdate([&](float) { order.push_back("update"); }, &target, 0, false);
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i) {
        workers.emplace_back([&] {
            for (int j = 0; j < 100; ++j) {
                scheduler.performFunctionInMainThread([&] { order.push_back("work"); });
            }
        });
    }
    // Joining first ensures that all 400 pieces of work are queued before the tick. They run
    // inside `step`, on this thread, so `order` needs no lock.
    for (auto& w : workers)
        w.join();
    scheduler.performFunctionInMainThread([&] {
        // Queued while draining: waits for the next tick.
        scheduler.performFunctionInMainThread([&] { order.push_back("next"); });
    });
    step(1);
    // 400 pieces of work and one update; "next" is still waiting and lands at index 401 in the
    // second tick, ahead of that tick's update.
    ASSERT_EQ(order.size(), 401u);
    EXPECT_EQ(order.back(), "update");
    step(1);
    EXPECT_EQ(order[401], "next");
}

}  // namespace
