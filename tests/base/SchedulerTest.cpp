// Scheduler timers (interval, repeat, delay, re-scheduling, paused targets, unscheduling
// from inside an update) and the cross-thread queue of main-thread functions.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/PMScheduler.h"

using namespace pellum2d;

namespace {

// Distinct addresses used as timer targets.
int targetA;
int targetB;
int targetC;

struct TimerCase {
    const char* name;
    float interval;
    unsigned int repeat;
    float delay;
    std::vector<float> frames;              // dt of each update
    std::vector<std::vector<float>> fires;  // dt arguments the callback saw, per update
};

void PrintTo(const TimerCase& c, std::ostream* os) { *os << c.name; }

class TimerTable : public testing::TestWithParam<TimerCase> {};

TEST_P(TimerTable, FiresAsScheduled)
{
    const TimerCase& c = GetParam();
    Scheduler scheduler;
    std::vector<float> seen;
    scheduler.schedule([&](float dt) { seen.push_back(dt); }, &targetA, c.interval, c.repeat, c.delay, false, "t");

    ASSERT_EQ(c.frames.size(), c.fires.size());
    for (size_t i = 0; i < c.frames.size(); ++i) {
        seen.clear();
        scheduler.update(c.frames[i]);
        EXPECT_EQ(seen, c.fires[i]) << c.name << ", update " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Scheduler, TimerTable,
    testing::Values(
        // The first update only arms the timer, however long it is.
        TimerCase{"OneShotAfterOneSecond", 1.0f, 0, 0.0f, {5.0f, 0.5f, 0.5f, 1.0f, 1.0f}, {{}, {}, {1.0f}, {}, {}}},
        // A long frame fires several times, passing the interval each time, then cancels.
        TimerCase{"RepeatTwoInOneLongFrame", 0.5f, 2, 0.0f, {0.0f, 2.0f, 2.0f}, {{}, {0.5f, 0.5f, 0.5f}, {}}},
        // The delayed first firing passes the delay; the next one the interval.
        TimerCase{"DelayThenInterval", 1.0f, 1, 2.0f, {0.0f, 1.0f, 1.0f, 0.5f, 0.5f, 5.0f},
                  {{}, {}, {2.0f}, {}, {1.0f}, {}}},
        TimerCase{"DelayOvershootKeepsRemainder", 0.5f, PM_REPEAT_FOREVER, 1.0f, {0.0f, 2.0f},
                  {{}, {1.0f, 0.5f, 0.5f}}},
        // An interval of 0 fires once per update with the frame's time.
        TimerCase{"ZeroIntervalOncePerUpdate", 0.0f, PM_REPEAT_FOREVER, 0.0f, {0.1f, 0.25f, 0.5f},
                  {{}, {0.25f}, {0.5f}}},
        TimerCase{"ForeverCatchesUp", 0.25f, PM_REPEAT_FOREVER, 0.0f, {0.0f, 1.0f, 0.125f, 0.125f},
                  {{}, {0.25f, 0.25f, 0.25f, 0.25f}, {}, {0.25f}}},
        // 0xFFFFFFFF is an ordinary (huge) repeat count, not "forever"; it still fires.
        TimerCase{"MaxRepeatIsNotForever", 1.0f, 0xFFFFFFFFu, 0.0f, {0.0f, 1.0f}, {{}, {1.0f}}}),
    [](const testing::TestParamInfo<TimerCase>& info) { return std::string(info.param.name); });

TEST(Scheduler, OneShotRemovesItselfSoTheKeyCanBeScheduledAfresh)
{
    Scheduler scheduler;
    int first = 0;
    int second = 0;
    scheduler.schedule([&](float) { ++first; }, &targetA, 1.0f, 0, 0.0f, false, "k");
    scheduler.update(0.0f);
    scheduler.update(1.0f);
    EXPECT_EQ(first, 1);

    // Had the old timer survived, this would only change its interval.
    scheduler.schedule([&](float) { ++second; }, &targetA, 1.0f, 0, 0.0f, false, "k");
    scheduler.update(0.0f);
    scheduler.update(1.0f);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
}

TEST(Scheduler, SameKeyOnlyChangesIntervalDifferentKeyAddsTimer)
{
    Scheduler scheduler;
    std::vector<std::string> seen;
    scheduler.schedule([&](float) { seen.push_back("old"); }, &targetA, 1.0f, false, "k");
    scheduler.update(0.0f);
    scheduler.update(0.5f);
    EXPECT_TRUE(seen.empty());

    // Keeps the old callback and the elapsed time; only the interval changes.
    scheduler.schedule([&](float) { seen.push_back("new"); }, &targetA, 0.5f, false, "k");
    scheduler.update(0.0f);
    EXPECT_EQ(seen, (std::vector<std::string>{"old"}));

    scheduler.schedule([&](float) { seen.push_back("other"); }, &targetA, 0.5f, false, "k2");
    seen.clear();
    scheduler.update(0.0f); // arms k2
    scheduler.update(0.5f);
    EXPECT_EQ(seen, (std::vector<std::string>{"old", "other"}));
}

TEST(Scheduler, PausedTargetIsSkippedUntilItsEntryIsRecreated)
{
    Scheduler scheduler;
    int paused = 0;
    int later = 0;
    scheduler.schedule([&](float) { ++paused; }, &targetA, 0.0f, true, "p");
    // The flag comes from the call that created the entry; this one does not resume it.
    scheduler.schedule([&](float) { ++later; }, &targetA, 0.0f, false, "q");
    for (int i = 0; i < 3; ++i) scheduler.update(1.0f);
    EXPECT_EQ(paused, 0);
    EXPECT_EQ(later, 0);

    // Other targets still run.
    int other = 0;
    scheduler.schedule([&](float) { ++other; }, &targetB, 0.0f, false, "o");
    scheduler.update(1.0f);
    scheduler.update(1.0f);
    EXPECT_EQ(other, 1);

    // Once all its timers are gone, the entry goes; a new unpaused one runs.
    scheduler.unscheduleAllForTarget(&targetA);
    scheduler.schedule([&](float) { ++paused; }, &targetA, 0.0f, false, "p");
    scheduler.update(1.0f);
    scheduler.update(1.0f);
    EXPECT_EQ(paused, 1);
}

TEST(Scheduler, RefusesNullTargetEmptyKeyAndEmptyCallback)
{
    Scheduler scheduler;
    int count = 0;
    auto callback = [&](float) { ++count; };
    scheduler.schedule(callback, nullptr, 0.0f, false, "k");
    scheduler.schedule(callback, &targetA, 0.0f, false, "");
    scheduler.schedule(std::function<void(float)>(), &targetA, 0.0f, false, "k");
    scheduler.update(1.0f);
    scheduler.update(1.0f);
    EXPECT_EQ(count, 0);

    // The refused empty callback did not create a paused-or-not entry for targetA.
    scheduler.schedule(callback, &targetA, 0.0f, false, "k");
    scheduler.update(1.0f);
    scheduler.update(1.0f);
    EXPECT_EQ(count, 1);

    // Unknown targets and keys are ignored.
    scheduler.unschedule("missing", &targetA);
    scheduler.unschedule("k", &targetB);
    scheduler.unscheduleAllForTarget(&targetC);
    scheduler.unschedule("k", nullptr);
}

TEST(Scheduler, CallbackUnschedulingEarlierTimerDoesNotSkipTheNext)
{
    Scheduler scheduler;
    std::vector<std::string> seen;
    scheduler.schedule([&](float) { seen.push_back("a"); }, &targetA, 0.0f, false, "a");
    scheduler.schedule(
        [&](float) {
            seen.push_back("b");
            scheduler.unschedule("a", &targetA);
        },
        &targetA, 0.0f, false, "b");
    scheduler.schedule([&](float) { seen.push_back("c"); }, &targetA, 0.0f, false, "c");
    scheduler.update(1.0f);
    scheduler.update(1.0f);
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c"}));
    seen.clear();
    scheduler.update(1.0f);
    EXPECT_EQ(seen, (std::vector<std::string>{"b", "c"}));
}

TEST(Scheduler, CallbackUnschedulingLaterTimerStopsIt)
{
    Scheduler scheduler;
    std::vector<std::string> seen;
    scheduler.schedule(
        [&](float) {
            seen.push_back("a");
            scheduler.unschedule("b", &targetA);
        },
        &targetA, 0.0f, false, "a");
    scheduler.schedule([&](float) { seen.push_back("b"); }, &targetA, 0.0f, false, "b");
    scheduler.update(1.0f);
    scheduler.update(1.0f);
    scheduler.update(1.0f);
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "a"}));
}

TEST(Scheduler, SelfUnscheduleKeepsTimerAliveAndFiresNoMoreThatFrame)
{
    Scheduler scheduler;
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> watch = token;
    int fires = 0;
    scheduler.schedule(
        [&, token](float) {
            ++fires;
            scheduler.unschedule("self", &targetA);
            // The callback (and what it holds) must outlive its own removal.
            EXPECT_FALSE(watch.expired());
            EXPECT_EQ(*token, 0);
        },
        &targetA, 0.25f, false, "self");
    // A second timer keeps the entry from being emptied.
    scheduler.schedule([](float) {}, &targetA, 1.0f, false, "keep");
    token.reset();

    scheduler.update(0.0f);
    scheduler.update(1.0f); // would fire four times if it kept going
    EXPECT_EQ(fires, 1);
    EXPECT_TRUE(watch.expired());
    scheduler.update(1.0f);
    EXPECT_EQ(fires, 1);
}

TEST(Scheduler, EntryEmptiedDuringItsUpdateIsRemovedAfterwards)
{
    Scheduler scheduler;
    int fires = 0;
    scheduler.schedule(
        [&](float) {
            ++fires;
            scheduler.unscheduleAllForTarget(&targetA);
        },
        &targetA, 0.25f, false, "x");
    scheduler.schedule([&](float) { ++fires; }, &targetA, 0.25f, false, "y");
    scheduler.update(0.0f);
    scheduler.update(1.0f);
    EXPECT_EQ(fires, 1);

    // The entry (created unpaused) is gone: a paused schedule now creates a paused one.
    scheduler.schedule([&](float) { ++fires; }, &targetA, 0.0f, true, "z");
    scheduler.update(1.0f);
    scheduler.update(1.0f);
    EXPECT_EQ(fires, 1);
}

TEST(Scheduler, CallbackMayRemoveOtherTargetsOrAddNewOnes)
{
    Scheduler scheduler;
    std::vector<std::string> seen;
    scheduler.schedule(
        [&](float) {
            seen.push_back("a");
            scheduler.unscheduleAllForTarget(&targetB);
            scheduler.schedule([&](float) { seen.push_back("c"); }, &targetC, 0.0f, false, "c");
        },
        &targetA, 0.0f, false, "a");
    scheduler.schedule([&](float) { seen.push_back("b"); }, &targetB, 0.0f, false, "b");
    scheduler.update(1.0f);
    scheduler.update(1.0f); // a removes b; c is created and armed
    scheduler.update(1.0f); // c fires (a re-schedules c: only its interval changes)
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "a", "c"}));
}

TEST(Scheduler, UnscheduleAllFromCallbackStopsEverything)
{
    Scheduler scheduler;
    int fires = 0;
    scheduler.schedule([&](float) { ++fires; }, &targetA, 0.0f, false, "a");
    scheduler.schedule(
        [&](float) {
            ++fires;
            scheduler.unscheduleAll();
        },
        &targetB, 0.0f, false, "b");
    scheduler.schedule([&](float) { ++fires; }, &targetC, 0.0f, false, "c");
    scheduler.update(1.0f);
    scheduler.update(1.0f); // a, b fire; b removes all, c never fires
    scheduler.update(1.0f);
    EXPECT_EQ(fires, 2);
}

TEST(Scheduler, DestructorReleasesTimersAndTheirCallbacks)
{
    auto token = std::make_shared<int>(1);
    {
        Scheduler scheduler;
        scheduler.schedule([token](float) {}, &targetA, 1.0f, false, "a");
        scheduler.schedule([token](float) {}, &targetB, 1.0f, false, "b");
        EXPECT_EQ(token.use_count(), 3);
    }
    EXPECT_EQ(token.use_count(), 1);
}

TEST(Scheduler, QueuedFunctionsRunAfterTimersInQueueOrder)
{
    Scheduler scheduler;
    std::vector<std::string> seen;
    scheduler.schedule([&](float) { seen.push_back("timer"); }, &targetA, 0.0f, false, "t");
    scheduler.update(1.0f);
    scheduler.performFunctionInPellumThread([&] {
        seen.push_back("f1");
        // Queued while draining: waits for the next frame.
        scheduler.performFunctionInPellumThread([&] { seen.push_back("f3"); });
    });
    scheduler.performFunctionInPellumThread([&] { seen.push_back("f2"); });
    scheduler.update(1.0f);
    EXPECT_EQ(seen, (std::vector<std::string>{"timer", "f1", "f2"}));
    seen.clear();
    scheduler.update(1.0f);
    EXPECT_EQ(seen, (std::vector<std::string>{"timer", "f3"}));
}

TEST(Scheduler, EmptyFunctionIsRefusedAndThrowingFunctionDropsNothing)
{
    Scheduler scheduler;
    std::vector<int> seen;
    scheduler.performFunctionInPellumThread(std::function<void()>());
    scheduler.performFunctionInPellumThread([] { throw std::runtime_error("boom"); });
    scheduler.performFunctionInPellumThread([&] { seen.push_back(1); });
    scheduler.update(0.0f);
    EXPECT_EQ(seen, (std::vector<int>{1}));
}

TEST(Scheduler, RemoveAllFunctionsDropsTheQueue)
{
    Scheduler scheduler;
    int ran = 0;
    scheduler.performFunctionInPellumThread([&] { ++ran; });
    scheduler.performFunctionInPellumThread([&] { ++ran; });
    scheduler.removeAllFunctionsToBePerformedInPellumThread();
    scheduler.update(0.0f);
    EXPECT_EQ(ran, 0);
    scheduler.performFunctionInPellumThread([&] { ++ran; });
    scheduler.update(0.0f);
    EXPECT_EQ(ran, 1);
}

TEST(Scheduler, QueueFromFourThreadsLosesNothingAndKeepsPerThreadOrder)
{
    constexpr int kThreads = 4;
    constexpr int kPosts = 2500;
    Scheduler scheduler;
    std::vector<std::vector<int>> received(kThreads);
    const std::thread::id mainThread = std::this_thread::get_id();
    std::atomic<int> offMainThread{0};
    std::atomic<bool> go{false};
    std::atomic<int> finished{0};

    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t) {
        producers.emplace_back([&, t] {
            while (!go) std::this_thread::yield();
            for (int i = 0; i < kPosts; ++i) {
                scheduler.performFunctionInPellumThread([&, t, i] {
                    if (std::this_thread::get_id() != mainThread) ++offMainThread;
                    received[t].push_back(i);
                });
            }
            ++finished;
        });
    }
    go = true;

    // Drain while the producers post, as the frame loop would.
    while (finished < kThreads) {
        scheduler.update(0.016f);
        std::this_thread::yield();
    }
    for (auto& p : producers) p.join();
    scheduler.update(0.016f);

    EXPECT_EQ(offMainThread.load(), 0);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(received[t].size(), static_cast<size_t>(kPosts)) << "thread " << t;
        for (int i = 0; i < kPosts; ++i) ASSERT_EQ(received[t][i], i) << "thread " << t;
    }
}

} // namespace
