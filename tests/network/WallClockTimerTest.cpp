// The real-time timer of the network classes: it fires after seconds of the clock even when the
// scheduler is updated with no time passing (an idle game), once or repeatedly, and not after
// it is stopped.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "base/PMScheduler.h"
#include "network/PMWallClockTimer.h"

namespace pellum2d {
namespace network {
namespace {

using Clock = std::chrono::steady_clock;

// Updates the scheduler as a frame loop would, each frame claiming no work time at all.
void runFrames(Scheduler& scheduler, double seconds)
{
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        scheduler.update(0.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

TEST(WallClockTimer, CountsTheClockNotTheFramesWork)
{
    auto scheduler = std::make_shared<Scheduler>();
    WallClockTimer once, repeating, stopped;
    Clock::time_point firedAt{};
    int ticks = 0, stoppedFires = 0;
    const auto start = Clock::now();
    ASSERT_TRUE(once.start(scheduler, 0.2, false, [&] { firedAt = Clock::now(); }));
    ASSERT_TRUE(repeating.start(scheduler, 0.1, true, [&] { ++ticks; }));
    ASSERT_TRUE(stopped.start(scheduler, 0.1, false, [&] { ++stoppedFires; }));
    stopped.stop();
    runFrames(*scheduler, 0.55);
    const double after = std::chrono::duration<double>(firedAt - start).count();
    EXPECT_GE(after, 0.2);
    EXPECT_LT(after, 0.35);
    EXPECT_FALSE(once.isRunning());
    EXPECT_GE(ticks, 4);
    EXPECT_LE(ticks, 5);
    EXPECT_EQ(stoppedFires, 0);

    // A callback that stops its own timer (or starts it again) is fine.
    int restarts = 0;
    WallClockTimer self;
    self.start(scheduler, 0.05, true, [&] {
        if (++restarts < 3) self.start(scheduler, 0.05, true, [&] { self.stop(); });
    });
    runFrames(*scheduler, 0.3);
    EXPECT_EQ(restarts, 1);
    EXPECT_FALSE(self.isRunning());
    EXPECT_FALSE(WallClockTimer().start(nullptr, 1, false, [] {}));
}

} // namespace
} // namespace network
} // namespace pellum2d
