// The audio-session bookkeeping: which context is current across interruptions and activity.
#include <gtest/gtest.h>

#include <vector>

#include "audio/linux/AudioSession.h"

namespace pellum2d {
namespace test {
namespace {

std::vector<bool> s_current;
void recordCurrent(bool current) { s_current.push_back(current); }

TEST(AudioSessionTest, InterruptionsMoveTheContext)
{
    using N = AudioEngineSessionHandler::Notification;
    struct Step {
        N notification;
        bool active;
        std::vector<bool> current;
    };
    // Interrupted while active, resigned, interruption over in the background, active again.
    const Step steps[] = {
        {N::InterruptionBegan, true, {false}},
        {N::WillResignActive, false, {false}},
        {N::InterruptionEnded, false, {true}},
        {N::DidBecomeActive, true, {true}},
        {N::DidBecomeActive, true, {}},
        {N::WillResignActive, false, {}},
    };
    AudioEngineSessionHandler handler;
    for (const auto& step : steps) {
        s_current.clear();
        handler.handleInterruption(step.notification, step.active, recordCurrent);
        EXPECT_EQ(s_current, step.current) << static_cast<int>(step.notification);
    }
    EXPECT_FALSE(handler.isAudioSessionInterrupted);
    EXPECT_FALSE(handler.pauseOnResignActive);
    EXPECT_FALSE(handler.resumeOnBecomingActive);
}

} // namespace
} // namespace test
} // namespace pellum2d
