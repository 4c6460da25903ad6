// The main run loop: posted blocks, refresh ticks, display links and their rates.
#include <gtest/gtest.h>

#include <thread>

#include "platform/linux/PMHostClassRegistry.h"
#include "platform/linux/PMRunLoop.h"

using namespace pellum2d;

namespace {

// Each test gets its own run loop. SetUp() fetches the shared instance and resets what a test may
// change, and TearDown() destroys it, so rates, links and pollers do not leak into the next test.
struct LoopFixture : ::testing::Test {
    void SetUp() override
    {
        loop = RunLoop::getInstance();
        loop->setPaced(false);
        loop->setRefreshRate(60);
        loop->setEventSource(nullptr);
    }
    void TearDown() override
    {
        // The observer set by runTicks() captures this fixture, so it is cleared before the loop
        // and the fixture go away.
        loop->setTickObserver(nullptr);
        RunLoop::destroyInstance();
    }
    void runTicks(uint64_t ticks)
    {
        // The loop stops at the first tick numbered above the limit: with 12, tick 13 calls
        // stop(0), and the expected counts rely on no link firing in that tick.
        loop->setTickObserver([this, ticks](uint64_t tick) {
            if (tick > ticks) loop->stop(0);
        });
        loop->run();
    }
    RunLoop* loop = nullptr;
};

} // namespace

TEST_F(LoopFixture, PostedBlocksRunInOrderFromAnyThread)
{
    std::vector<int> order;
    loop->post([&] { order.push_back(1); });
    std::thread other([&] { loop->post([&] { order.push_back(2); }); });
    // Joining here fixes the order: block 2 is queued before block 3 is posted.
    other.join();
    loop->post([&] {
        order.push_back(3);
        // Posted while running: runs at the next turn, after the ones already queued.
        loop->post([&] { order.push_back(5); loop->stop(7); });
    });
    loop->post([&] { order.push_back(4); });
    EXPECT_EQ(loop->run(), 7);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST_F(LoopFixture, DisplayLinksFireAtTheirRate)
{
    struct Case { int fps; int expected; };
    // Twelve ticks at the 60 per second set in SetUp(): 0 and any rate of 60 or more fire on every
    // tick, 30 on every second one (6) and 20 on every third one (4).
    for (Case c : {Case{0, 12}, Case{60, 12}, Case{120, 12}, Case{30, 6}, Case{20, 4}}) {
        int fired = 0;
        DisplayLink link([&] { ++fired; });
        link.setPreferredFramesPerSecond(c.fps);
        link.addToRunLoop(loop);
        runTicks(12);
        link.invalidate();
        EXPECT_EQ(fired, c.expected) << "fps " << c.fps;
        // The next rate starts on a new loop. The link was invalidated first because it outlives
        // the loop it was added to.
        RunLoop::destroyInstance();
        SetUp();
    }
}

TEST_F(LoopFixture, AnInvalidatedLinkNeverFiresAgain)
{
    int fired = 0;
    // The lambda holds the pointer by reference, so it sees the value assigned after construction.
    // The link is invalidated inside its own callback but deleted only after run() has returned.
    DisplayLink* link = new DisplayLink([&] {
        if (++fired == 3) link->invalidate();
    });
    link->addToRunLoop(loop);
    runTicks(10);
    EXPECT_EQ(fired, 3);
    delete link;
}

TEST_F(LoopFixture, TheHostDisplayLinkClassMakesLinks)
{
    auto method = HostClassRegistry::getInstance()->findClassMethod("CADisplayLink", "displayLinkWithTarget:selector:");
    ASSERT_TRUE(method);
    int fired = 0;
    auto target = std::make_shared<std::function<void()>>([&] { ++fired; });
    HostValue link;
    ASSERT_TRUE(HostClassRegistry::getInstance()->call("CADisplayLink", "displayLinkWithTarget:selector:",
                                                       {HostValue::fromObject(target), HostValue::fromString("doCaller:")}, &link));
    auto displayLink = std::static_pointer_cast<DisplayLink>(link.object);
    ASSERT_TRUE(displayLink);
    displayLink->addToRunLoop(loop);
    runTicks(5);
    EXPECT_EQ(fired, 5);
    displayLink->invalidate();
}

TEST_F(LoopFixture, PacedTicksFollowTheRefreshRate)
{
    loop->setPaced(true);
    loop->setRefreshRate(200);
    auto start = std::chrono::steady_clock::now();
    runTicks(10);
    auto elapsed = std::chrono::steady_clock::now() - start;
    // 10 ticks at 200 per second take about 45 ms; allow a loaded machine plenty of slack.
    EXPECT_GE(elapsed, std::chrono::milliseconds(40));
}

TEST_F(LoopFixture, PollersRunEveryTurnUntilRemovedEvenByAnotherPoller)
{
    std::vector<std::string> calls;
    int second = 0;
    // This poller runs every turn, so from the second turn on it removes an id that is already
    // gone, which must do no harm.
    const int first = loop->addPoller([&] {
        calls.push_back("first");
        // Removed on the way: not called in this turn any more.
        loop->removePoller(second);
    });
    second = loop->addPoller([&] { calls.push_back("second"); });
    const int third = loop->addPoller([&] { calls.push_back("third"); });
    runTicks(2);
    loop->removePoller(first);
    loop->removePoller(third);
    // Two full turns give four calls. More turns are allowed, so the loop below checks the
    // alternation instead of an exact count.
    ASSERT_GE(calls.size(), 4u);
    for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i], i % 2 == 0 ? "first" : "third") << i;
}
