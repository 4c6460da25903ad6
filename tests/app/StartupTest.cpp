// The application object's frame loop and the start-up glue: first start, dt, pause,
// restart, language answers and the crash-reporter lookup.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "app/CrashReport.h"
#include "base/PMAutoreleasePool.h"
#include "base/PMScheduler.h"
#include "jswrapper/SeApi.h"
#include "platform/PMApplication.h"
#include "platform/PMEAGLView.h"
#include "platform/PMMainLoop.h"
#include "platform/linux/PMHost.h"
#include "platform/linux/PMHostClassRegistry.h"
#include "platform/linux/PMRunLoop.h"

using namespace pellum2d;

namespace {

// Drives an Application through a RunLoop tick by tick and checks when frames run and which dt
// they pass across start, pause, restart and a failed launch. TestApp counts launches and
// registers installNothing, which adds no bindings, with the script engine. The fixture's runTicks
// lets a test act before a chosen frame and returns once the wanted ticks are done. Separate tests
// cover language codes and the crash reporter, which is looked up by class name in the host
// registry.
bool installNothing(se::Object*) { return true; }

// Stands in for the game: launches shows how often the launch ran, and launchResult must be
// changed before the ticks run to make it fail.
class TestApp : public Application {
public:
    TestApp() : Application("test", 64, 48) {}
    bool applicationDidFinishLaunching() override
    {
        ++launches;
        se::ScriptEngine::getInstance()->addRegisterCallback(installNothing);
        se::ScriptEngine::getInstance()->start();
        return launchResult;
    }
    int launches = 0;
    bool launchResult = true;
};

struct AppFixture : ::testing::Test {
    void SetUp() override
    {
        Host::reset();
        Host::get().screenScale = 1;
        loop = RunLoop::getInstance();
        loop->setPaced(false);
        app = new TestApp();
        app->getView()->layoutSubviews();
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can rely on a view
        // that is ready.
        ASSERT_TRUE(app->getView()->isReady());
    }
    void TearDown() override
    {
        // The observer may still hold references to locals of the finished test, so it goes first.
        // The app is deleted while its loop still exists, and the autorelease pool is emptied
        // last.
        loop->setTickObserver(nullptr);
        delete app;
        RunLoop::destroyInstance();
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
    // Runs refresh ticks 1..n, calling `each` before each tick's frame.
    void runTicks(uint64_t n, const std::function<void(uint64_t)>& each = nullptr)
    {
        // The loop's tick count carries on from one call to the next. After runTicks(1) the base
        // is 1, so absolute tick 2 is tick 1 of the following call.
        uint64_t base = loop->getTickCount();
        loop->setTickObserver([=](uint64_t absolute) {
            uint64_t tick = absolute - base;
            // The observer runs before the tick's frame, so stopping at tick n would lose that
            // frame. For n = 3 it is called four times, and the fourth call only stops the loop.
            if (tick > n) {
                loop->stop(0);
                return;
            }
            // Calling an empty std::function would throw, and tests that only need frames pass
            // none.
            if (each) each(tick);
        });
        loop->run();
    }
    RunLoop* loop = nullptr;
    TestApp* app = nullptr;
};

} // namespace

TEST_F(AppFixture, EachFramePassesThePreviousFramesWorkTime)
{
    app->start();
    EXPECT_EQ(app->getMainLoop()->getLastFrameDuration(), 0.0f);   // what the first frame passes
    runTicks(1);
    ASSERT_EQ(app->launches, 1);
    EXPECT_GT(app->getMainLoop()->getLastFrameDuration(), 0.0f);
    // Each frame works 10 ms; 200 ms pass between frames. A frame's dt must be exactly the
    // work time measured for the frame before it: at least its 10 ms, never the gap.
    std::vector<float> dts;
    Application::_scheduler->schedule(
        [&](float dt) {
            dts.push_back(dt);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        },
        this, 0, false, "dt");
    std::vector<float> previousWork;
    // The long sleep sits in the observer, outside the frame's measured work. A dt taken from the
    // time between frames would therefore be at least 0.2 s and fail the upper bound.
    runTicks(5, [&](uint64_t) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        previousWork.push_back(app->getMainLoop()->getLastFrameDuration());
    });
    // The timer fires from its second update on: frames 2 to 5.
    ASSERT_EQ(dts.size(), 4u);
    ASSERT_EQ(previousWork.size(), 5u);
    // previousWork[k] is read just before frame k + 1 and holds the work of frame k. dts[0]
    // belongs to frame 2, which should pass the work of frame 1, and that is previousWork[1];
    // hence the shift by one.
    for (size_t i = 0; i < dts.size(); ++i) {
        EXPECT_EQ(dts[i], previousWork[i + 1]) << "frame " << i + 2;
        // Frame 2 passes the work of frame 1, in which the callback had not yet run or slept, so
        // the 10 ms minimum holds only from the next entry on.
        if (i > 0) {
            EXPECT_GE(dts[i], 0.010f) << "frame " << i + 2;
            EXPECT_LT(dts[i], 0.200f) << "frame " << i + 2;
        }
    }
}

TEST_F(AppFixture, NoFrameRunsWhileInactiveAndDtIsKept)
{
    int frames = 0;
    std::vector<float> dts;
    app->start();
    // Posted so that the timer is added from inside the running loop. The count below needs it in
    // place by the first frame, whose update does not fire it.
    loop->post([&] {
        Application::_scheduler->schedule(
            [&](float dt) {
                ++frames;
                dts.push_back(dt);
            },
            this, 0, false, "count");
    });
    std::vector<float> kept;
    runTicks(10, [&](uint64_t tick) {
        if (tick == 3) Host::get().postNotification(kHostWillResignActiveNotification);
        // Reads the duration at ticks 3 to 8, which makes six values. The one at tick 8 is taken
        // before activation, so it still belongs to the pause.
        if (tick >= 3 && tick <= 8) kept.push_back(app->getMainLoop()->getLastFrameDuration());
        if (tick == 8) Host::get().postNotification(kHostDidBecomeActiveNotification);
        // Inactive ticks take time that must not reach any dt.
        if (tick > 3 && tick < 8) std::this_thread::sleep_for(std::chrono::milliseconds(30));
    });
    // Frames run at ticks 1, 2, 8, 9 and 10; a timer fires from its second update on.
    EXPECT_EQ(frames, 4);
    ASSERT_EQ(dts.size(), 4u);
    ASSERT_EQ(kept.size(), 6u);
    for (float value : kept) EXPECT_EQ(value, kept[0]) << "dt changed while inactive";
    // The first frame after the pause passes the dt of the last frame before it.
    EXPECT_EQ(dts[1], kept[0]);
}

TEST_F(AppFixture, RestartRunsTheFirstStartAgainAndDropsQueuedWork)
{
    app->start();
    runTicks(2);
    int queued = 0;
    // No tick runs between this call and the restart, so the function is still waiting when the
    // queue is dropped.
    Application::_scheduler->performFunctionInPellumThread([&] { ++queued; });
    app->restart();
    // The restart stops the frames at once; the second launch happens in the ticks that follow.
    EXPECT_FALSE(app->getMainLoop()->isRunning());
    runTicks(3);
    EXPECT_EQ(app->launches, 2);
    EXPECT_EQ(queued, 0);
    EXPECT_TRUE(app->getMainLoop()->isRunning());
}

TEST_F(AppFixture, AFailedLaunchStartsNoFrames)
{
    app->launchResult = false;
    app->start();
    // Several ticks are run to show that a failed launch is not tried again.
    runTicks(3);
    EXPECT_EQ(app->launches, 1);
    EXPECT_FALSE(app->getMainLoop()->isRunning());
}

TEST_F(AppFixture, AStatusBarChangeAlwaysUpdatesTheDrawableSize)
{
    Host::get().screenWidth = 100;
    Host::get().screenHeight = 50;
    // FaceUp gives no screen rotation to turn to, yet the view must still go from 64 by 48 to the
    // new 100 by 50.
    Host::get().setDeviceOrientation(HostOrientation::FaceUp);
    app->getMainLoop()->statusBarOrientationChanged();
    EXPECT_EQ(app->getViewSize().x, 100);   // resize always, at scale 1
    EXPECT_EQ(app->getViewSize().y, 50);
}

// A region suffix does not get in the way, as pt-BR shows, and a code without a language of its
// own falls back to English, as does an empty one.
TEST(Application, LanguageNumbersFromCodes)
{
    struct Case { const char* code; Application::LanguageType type; };
    Case cases[] = {
        {"pt-BR", Application::LanguageType::PORTUGUESE}, {"sv", Application::LanguageType::ENGLISH},
        {"zh-Hans", Application::LanguageType::CHINESE}, {"en", Application::LanguageType::ENGLISH},
        {"bg", Application::LanguageType::BULGARIAN}, {"nb-NO", Application::LanguageType::NORWEGIAN},
        {"", Application::LanguageType::ENGLISH},
    };
    for (const Case& c : cases) EXPECT_EQ(Application::languageFromCode(c.code), c.type) << c.code;
}

TEST(CrashReportLookup, MissingReporterDoesNothingAndAPresentOneIsCalled)
{
    // The registry and the flag outlive a single test, so both are put into a known state first.
    HostClassRegistry::getInstance()->removeClass(CrashReport::kAgentClassName);
    CrashReport::initialized = false;
    CrashReport::initCrashReport("app");
    EXPECT_TRUE(CrashReport::initialized);
    CrashReport::reportException(5, "loc", "msg", "stack");   // nothing to call: no crash

    std::vector<std::string> calls;
    HostMethod startShort;
    startShort.selector = CrashReport::kStartSelector;
    // These are Objective-C type codes: "@" is an object, "B" a bool and "q" a 64-bit integer.
    // Their order must match how invoke reads its arguments.
    startShort.argumentTypes = {"@", "B"};
    startShort.invoke = [&](const std::vector<HostValue>& a) { calls.push_back("start2 " + a[0].string); return HostValue::nil(); };
    HostMethod report;
    report.selector = CrashReport::kReportSelector;
    report.argumentTypes = {"q", "@", "@", "@", "@", "B"};
    report.invoke = [&](const std::vector<HostValue>& a) {
        // Writes the arguments as one line, so the report below becomes "report 5 main.js:0:0 boom
        // stack nil go": category, name, reason, stack, no extra info, and do not end the app.
        calls.push_back("report " + std::to_string(a[0].toInt()) + " " + a[1].string + " " + a[2].string + " " +
                        a[3].string + (a[4].isNil() ? " nil" : " info") + (a[5].toBool() ? " end" : " go"));
        return HostValue::nil();
    };
    HostClassRegistry::getInstance()->registerClassMethod(CrashReport::kAgentClassName, startShort);
    HostClassRegistry::getInstance()->registerClassMethod(CrashReport::kAgentClassName, report);

    // The first call set the flag even though no reporter was found, so without clearing it this
    // start would be skipped.
    CrashReport::initialized = false;
    CrashReport::initCrashReport("b39f1d80ac");
    CrashReport::initCrashReport("again");   // started once only
    CrashReport::reportException(5, "main.js:0:0", "boom", "stack");
    EXPECT_EQ(calls, (std::vector<std::string>{"start2 b39f1d80ac", "report 5 main.js:0:0 boom stack nil go"}));
    // The registered functions hold a reference to the local calls vector, so the class must be
    // gone before the test returns.
    HostClassRegistry::getInstance()->removeClass(CrashReport::kAgentClassName);
}
