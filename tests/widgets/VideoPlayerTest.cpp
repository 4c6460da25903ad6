// The video player with its platform side: events in order on the main thread (the scheduler,
// pumped here), the source rules, seeking, frame copies and the player's release.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "base/PMScheduler.h"
#include "platform/PMApplication.h"
#include "platform/linux/PMFileUtils-linux.h"
#include "support/Capture.h"
#include "widgets/VideoPlayer.h"
#include "widgets/linux/VideoViewWrapper.h"

using namespace pellum2d;

namespace {

// Drives one VideoPlayer over a scheduler that the test pumps itself, and records what the
// player's listeners hear as one comma-separated string. Some events arrive inside the call that
// causes them, such as play or stop; those that follow opening a source come only while pumpUntil
// or pumpFor runs. take() empties the record, so the next expectation covers only what came after
// it. A test that releases the player itself must also set `player` to null, because TearDown
// releases whatever is still there.
struct VideoPlayerTest : ::testing::Test {
    void SetUp() override
    {
        FileUtilsLinux::setBundleRoot(PELLUM_TEST_FIXTURES);
        scheduler = std::make_shared<Scheduler>();
        // Installed before the player is made and reset only after its release, so the player has
        // a scheduler for its whole life.
        Application::_scheduler = scheduler;
        player = new VideoPlayer();
        for (const char* name : {"play", "pause", "stoped", "ended", "loadedmetadata", "click", "suspend"}) {
            std::string event = name;
            // The comma is added only when something is already recorded, so play followed by
            // pause reads "play,pause".
            player->addEventListener(name, [this, event] { events += (events.empty() ? "" : ",") + event; });
        }
    }
    void TearDown() override
    {
        if (player) player->release();
        Application::_scheduler.reset();
    }
    // Runs the main thread's share until `done` or five seconds have passed.
    template <typename P>
    bool pumpUntil(P done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done()) {
            // `done` is tested before the clock, so a condition that already holds succeeds
            // without pumping at all.
            if (std::chrono::steady_clock::now() > end) return false;
            scheduler->update(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    // For checks that something does not happen, or that leaves no event to wait for: the whole
    // time is always spent.
    void pumpFor(double seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            scheduler->update(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    std::string take()
    {
        std::string out;
        out.swap(events);
        return out;
    }
    std::shared_ptr<Scheduler> scheduler;
    VideoPlayer* player = nullptr;
    std::string events;
};

} // namespace

TEST_F(VideoPlayerTest, SendsItsEventsInOrder)
{
    EXPECT_EQ(player->currentTime(), -1);
    player->play();
    player->setURL("quarters.mp4");
    player->play();
    // Neither play took effect, the one without a source or the one straight after setURL.
    EXPECT_EQ(take(), "");
    player->setVisible(true);
    ASSERT_TRUE(pumpUntil([&] { return events == "loadedmetadata,suspend"; })) << events;
    take();
    player->play();
    player->play();
    player->pause();
    player->pause();
    player->stop();
    player->stop();
    // Each call above is made twice and counts once. These three codes send a single click between
    // them, and the string does not tell which one did.
    player->onPlayEvent(5);
    player->onPlayEvent(7);
    player->onPlayEvent(-1);
    EXPECT_EQ(take(), "play,pause,stoped,click");
    // Hiding pauses a playing video, once.
    player->play();
    player->setVisible(false);
    player->setVisible(false);
    EXPECT_EQ(take(), "play,pause");
    // A hidden player ignores play.
    player->play();
    EXPECT_EQ(take(), "");
    // Stopped while playing, the position is the start exactly.
    player->setVisible(true);
    player->play();
    player->stop();
    EXPECT_EQ(player->currentTime(), 0);
    EXPECT_EQ(take(), "play,stoped");
}

TEST_F(VideoPlayerTest, PlaysToTheEndAndGoesBackToTheStart)
{
    player->setVisible(true);
    player->setURL("quarters.mp4");
    ASSERT_TRUE(pumpUntil([&] { return events == "loadedmetadata,suspend"; }));
    take();
    // Leaves about 0.2 s of the two-second clip, so the real end comes well within pumpUntil's
    // five seconds.
    player->seekTo(1.8f);
    player->play();
    ASSERT_TRUE(pumpUntil([&] { return events == "play,ended"; })) << events;
    EXPECT_EQ(player->currentTime(), 0);
    // A new source stops the old one first.
    player->setURL("quarters.mp4");
    // "play,ended" is still there because nothing took it; setURL adds "stoped" even though the
    // old source had already run to its end.
    EXPECT_EQ(take(), "play,ended,stoped");
}

TEST_F(VideoPlayerTest, SeeksToWholeSixHundredthsOfASecond)
{
    player->setVisible(true);
    player->seekTo(1.0f);
    // A seek without a source is dropped, and the position stays at -1.
    EXPECT_EQ(player->currentTime(), -1);
    player->setURL("quarters.mp4");
    ASSERT_TRUE(pumpUntil([&] { return !events.empty(); }));
    player->seekTo(1.5f);
    EXPECT_EQ(player->currentTime(), 1.5f);
    // 0.0049 s is 2.94 six-hundredths: 2 of them.
    player->seekTo(0.0049f);
    // The division is done in double and then narrowed; dividing in float could differ in the last
    // bit and fail this exact comparison.
    EXPECT_EQ(player->currentTime(), static_cast<float>(2.0 / 600.0));
}

TEST_F(VideoPlayerTest, CopiesTheCurrentFrameAndSaysWhatItCopied)
{
    player->getFrame();
    EXPECT_EQ(player->getFrameWidth(), 0);
    player->setVisible(true);
    player->setURL("quarters.mp4");
    ASSERT_TRUE(pumpUntil([&] { return !events.empty(); }));
    player->getFrame();
    // Loading alone gives no frame to copy, yet the channel figure is already there.
    EXPECT_EQ(player->getFrameWidth(), 0);
    EXPECT_EQ(player->getFrameChannel(), 7);
    player->seekTo(0.5f);
    // The frame for the new position is decoded in the background, so getFrame is repeated until a
    // copy has a width.
    ASSERT_TRUE(pumpUntil([&] {
        player->getFrame();
        return player->getFrameWidth() > 0;
    }));
    EXPECT_EQ(player->getFrameWidth(), 160);
    EXPECT_EQ(player->getFrameHeight(), 120);
    // Four bytes a pixel, 76800 in all; getFrameChannel()'s 7 plays no part in this size.
    EXPECT_EQ(player->getVideoTexDataSize(), 160 * 120 * 4);
    const auto out = test::capture([&] { player->pushFrameDataToTexture2D(nullptr); });
    EXPECT_EQ(out.out, "Can't find texture!\n");
}

TEST_F(VideoPlayerTest, KeepsTheAspectRatioFlagAsGiven)
{
    EXPECT_FALSE(player->isKeepAspectRatioEnabled());
    player->setKeepAspectRatioEnabled(false);
    EXPECT_FALSE(player->isKeepAspectRatioEnabled());
    player->setKeepAspectRatioEnabled(true);
    EXPECT_TRUE(player->isKeepAspectRatioEnabled());
}

TEST_F(VideoPlayerTest, RefusesFilesOutsideTheGameAndOtherSchemes)
{
    player->setVisible(true);
    for (const char* url : {"/etc/hostname", "file:///etc/hostname", "rtmp://127.0.0.1/x", "missing.mp4"}) {
        const auto out = test::capture([&] {
            player->setURL(url);
            // A failure sends none of the recorded events, so a fixed time is pumped inside the
            // capture to catch the printed message.
            pumpFor(0.4);
        });
        EXPECT_NE(out.out.find("Failed to load video\n"), std::string::npos) << url << out.out;
    }
    // Four sources give three stops: the first had none before it, and a source that failed to
    // load still counts as one to stop.
    EXPECT_EQ(take(), "stoped,stoped,stoped");
}

TEST_F(VideoPlayerTest, AListenerMayReleaseThePlayer)
{
    bool released = false;
    // The fixture's own listener for this name must not run as well, or `events` would not be
    // empty at the end.
    player->addEventListener("loadedmetadata", [&] {
        player->release();
        player = nullptr;
        released = true;
    });
    player->setVisible(true);
    player->setURL("quarters.mp4");
    ASSERT_TRUE(pumpUntil([&] { return released; }));
    // The player went inside its first event: the second one is not sent.
    pumpFor(0.4);
    EXPECT_EQ(events, "");
}

// Setting a source stops the one before, and its "stoped" listener may release the player or set
// yet another source, which then wins.
TEST_F(VideoPlayerTest, TheStopOfANewSourceMayReleaseThePlayerOrSetAnother)
{
    player->setVisible(true);
    player->setURL("quarters.mp4");
    player->addEventListener("stoped", [&] {
        player->release();
        player = nullptr;
    });
    // Nothing is pumped here: "stoped" is sent inside setURL, which has to return cleanly although
    // its player has been released meanwhile.
    player->setURL("quarters.mp4");
    EXPECT_EQ(player, nullptr);

    // The new player has none of the fixture's listeners, so `events` receives only what is added
    // below.
    player = new VideoPlayer();
    player->setVisible(true);
    player->setURL("missing.mp4");
    int stops = 0;
    player->addEventListener("stoped", [&] {
        // Runs inside the outer setURL("missing-too.mp4"). When that call resumes it must leave
        // quarters.mp4 in place, and the nested call must not send a second stop.
        if (++stops == 1) player->setURL("quarters.mp4");
    });
    player->addEventListener("loadedmetadata", [&] { events += "loadedmetadata"; });
    player->setURL("missing-too.mp4");
    ASSERT_TRUE(pumpUntil([&] { return events == "loadedmetadata"; })) << events;
    EXPECT_EQ(stops, 1);
    // Only the two-second clip can be this long, which shows that the listener's source won.
    EXPECT_TRUE(player->duration() > 1.9f);
}

TEST_F(VideoPlayerTest, ReleasedWhilePlayingItSendsNothingMore)
{
    player->setVisible(true);
    player->setURL("quarters.mp4");
    ASSERT_TRUE(pumpUntil([&] { return !events.empty(); }));
    player->play();
    take();
    // Reports already on their way from the playing source must not reach the listeners once the
    // player is gone.
    player->release();
    player = nullptr;
    pumpFor(0.4);
    EXPECT_EQ(events, "");
}

TEST(VideoViewWrapper, MovesItsViewOnlyForANewRectangle)
{
    VideoViewWrapper wrapper(nullptr);
    const int rectangles[][4] = {{10, 20, 160, 120}, {10, 20, 160, 120}, {10, 20, 160, 121}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    for (const auto& r : rectangles) wrapper.setFrame(r[0], r[1], r[2], r[3]);
    // The first, third and fourth rectangles move the view. One pixel of height is enough, and an
    // all-zero rectangle counts like any other.
    EXPECT_EQ(wrapper.getViewMoves(), 3);
}
