// Event delivery: custom listeners, and touches from the view's ten slots to the scripts.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "base/PMAutoreleasePool.h"
#include "jswrapper/SeApi.h"
#include "platform/PMEAGLView.h"
#include "platform/PMEventDispatcher.h"
#include "widgets/EditBox.h"

using namespace pellum2d;

// Checks two paths through the event dispatcher: custom listeners called directly, and touches
// that go from a view's slots to script handlers. The dispatcher is used through static calls, so
// its listener lists outlive a test; each listener test therefore uses its own event name and
// leaves no listener behind. The touch tests share a fixture that starts the script engine,
// installs a `jsb` object and lets script functions log each call as text, which the tests compare
// with one expected string.
TEST(EventDispatcherListeners, IdsAreUniqueAndNeverZero)
{
    std::vector<int> calls;
    uint32_t a = EventDispatcher::addCustomEventListener("t1", [&](const CustomEvent&) { calls.push_back(1); });
    uint32_t b = EventDispatcher::addCustomEventListener("t1", [&](const CustomEvent&) { calls.push_back(2); });
    uint32_t c = EventDispatcher::addCustomEventListener("t1", [&](const CustomEvent&) { calls.push_back(3); });
    EXPECT_NE(a, 0u);
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    CustomEvent event;
    event.name = "t1";
    EventDispatcher::dispatchCustomEvent(event);
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 3}));

    // Removing the first, a middle one, an unknown id, id 0 and an empty name.
    EventDispatcher::removeCustomEventListener("t1", a);
    EventDispatcher::removeCustomEventListener("t1", 0);
    // b is a live id but the name does not match, so listener 2 has to stay registered, as the {2,
    // 3} below shows.
    EventDispatcher::removeCustomEventListener("", b);
    EventDispatcher::removeCustomEventListener("t1", 999999);
    calls.clear();
    EventDispatcher::dispatchCustomEvent(event);
    EXPECT_EQ(calls, (std::vector<int>{2, 3}));
    EventDispatcher::removeCustomEventListener("t1", c);
    EventDispatcher::removeCustomEventListener("t1", b);
    calls.clear();
    EventDispatcher::dispatchCustomEvent(event);
    EXPECT_TRUE(calls.empty());
    // The list for "t1" has been emptied by now. Adding to it again must work, and the new id must
    // lie above c, so a removed listener's id is not handed out again.
    uint32_t d = EventDispatcher::addCustomEventListener("t1", [&](const CustomEvent&) { calls.push_back(4); });
    EXPECT_GT(d, c);
    EventDispatcher::dispatchCustomEvent(event);
    EXPECT_EQ(calls, (std::vector<int>{4}));
    EventDispatcher::removeCustomEventListener("t1", d);
}

TEST(EventDispatcherListeners, AListenerMayRemoveItselfAndPauseRunsWithoutScripts)
{
    int runs = 0;
    uint32_t id = 0;
    // `id` is captured by reference because it gets its value only when the add returns. The
    // listener runs later, during a dispatch, and by then reads the real id.
    id = EventDispatcher::addCustomEventListener("event_on_pause", [&](const CustomEvent&) {
        ++runs;
        EventDispatcher::removeCustomEventListener("event_on_pause", id);
    });
    EventDispatcher::dispatchOnPauseEvent();   // the script engine is not running: listeners still run
    EventDispatcher::dispatchOnPauseEvent();
    EXPECT_EQ(runs, 1);
}

TEST(EventDispatcherListeners, AListenerMayRemoveOthersWhileEventsAreDelivered)
{
    std::vector<int> calls;
    // The ids are declared up front and captured by reference, since the first listener names
    // `second` before that one is registered.
    uint32_t second = 0, third = 0, fourth = 0;
    uint32_t first = EventDispatcher::addCustomEventListener("t2", [&](const CustomEvent&) {
        calls.push_back(1);
        EventDispatcher::removeCustomEventListener("t2", second);  // the next one in the list
    });
    second = EventDispatcher::addCustomEventListener("t2", [&](const CustomEvent&) { calls.push_back(2); });
    third = EventDispatcher::addCustomEventListener("t2", [&](const CustomEvent&) {
        calls.push_back(3);
        EventDispatcher::removeCustomEventListener("t2", third);    // itself, while it runs
        EventDispatcher::removeCustomEventListener("t2", fourth);   // and the last one
    });
    fourth = EventDispatcher::addCustomEventListener("t2", [&](const CustomEvent&) { calls.push_back(4); });
    CustomEvent event;
    event.name = "t2";
    EventDispatcher::dispatchCustomEvent(event);
    // Listener 1 takes 2 out before its turn, and 3 takes out itself and 4, so a removal made
    // during a delivery already counts for the rest of that delivery.
    EXPECT_EQ(calls, (std::vector<int>{1, 3}));
    calls.clear();
    EventDispatcher::dispatchCustomEvent(event);
    // Listener 1 is the only one left. It asks again for the removal of `second`, an id that is
    // already gone, and that must do nothing.
    EXPECT_EQ(calls, (std::vector<int>{1}));
    EventDispatcher::removeCustomEventListener("t2", first);
    calls.clear();
    EventDispatcher::dispatchCustomEvent(event);
    EXPECT_TRUE(calls.empty());
}

TEST(EventDispatcherListeners, AThrowingListenerEndsTheDeliveryCleanly)
{
    // What a listener holds lives as long as its node: the count shows when a node is freed.
    auto held = std::make_shared<int>(0);
    // The capture is by value, so the stored listener holds its own reference to the counter next
    // to the local one.
    uint32_t keeper = EventDispatcher::addCustomEventListener("t3", [held](const CustomEvent&) {});
    uint32_t thrower = EventDispatcher::addCustomEventListener("t3", [](const CustomEvent&) {
        throw std::runtime_error("listener failed");
    });
    CustomEvent event;
    event.name = "t3";
    // The exception must reach the caller of the dispatch. `keeper` was added first and so has run
    // before `thrower` ends the delivery.
    EXPECT_THROW(EventDispatcher::dispatchCustomEvent(event), std::runtime_error);
    // No delivery is under way any more: a removal frees the listener at once.
    EventDispatcher::removeCustomEventListener("t3", keeper);
    // Only the local reference is left. Had the throw left the dispatcher believing a delivery was
    // still running, the freeing would be put off and the count would stay above 1.
    EXPECT_EQ(held.use_count(), 1);
    EventDispatcher::removeCustomEventListener("t3", thrower);
}

namespace {

// Runs as a register callback of the engine and puts an empty `jsb` object on the global. decRef
// gives back the creation reference; the property keeps the object reachable for scripts.
bool installJsb(se::Object* global)
{
    se::Object* jsb = se::Object::createPlainObject();
    global->setProperty("jsb", se::Value(jsb));
    jsb->decRef();
    return true;
}

// A running script engine with `jsb`, and a view whose touches it records.
struct TouchFixture : ::testing::Test {
    // The order matters: the callback has to be registered before start, and the script below
    // needs the `jsb` object it installs.
    void SetUp() override
    {
        engine = se::ScriptEngine::getInstance();
        EventDispatcher::init();
        engine->addRegisterCallback(installJsb);
        ASSERT_TRUE(engine->start());
        // Each handler logs its kind and then "slot@x,y" for each touch, so a start in slot 0 at
        // (1, 2) becomes "start 0@1,2". It also keeps the array it was given, not a copy, so that
        // a test can check its identity.
        ASSERT_TRUE(engine->evalString(
            "var seen = []; var arrays = [];"
            "function rec(kind) { return function (t) { arrays.push(t); var s = kind;"
            "  for (var i = 0; i < t.length; i++) s += ' ' + t[i].identifier + '@' + t[i].pageX + ',' + t[i].clientY;"
            "  seen.push(s); }; }"
            "jsb.onTouchStart = rec('start'); jsb.onTouchMove = rec('move');"
            "jsb.onTouchEnd = rec('end'); jsb.onTouchCancel = rec('cancel');"));
        view = PMEAGLView::viewWithFrame(0, 0, 32, 32, ViewColorFormat::RGBA8, 0, false, nullptr, false, 0);
        // Paired with the release in TearDown, where the autorelease pool is cleared last so that
        // its objects do not carry over into the next test.
        view->retain();
        ASSERT_NE(view->getContext(), nullptr);
    }
    void TearDown() override
    {
        view->release();
        engine->cleanup();
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
    // Joins the log with '|'. A result that is not a string comes back as "", which then fails the
    // comparison in the test.
    std::string seen()
    {
        se::Value out;
        engine->evalString("seen.join('|')", -1, &out);
        return out.isString() ? out.toString() : "";
    }
    se::ScriptEngine* engine = nullptr;
    PMEAGLView* view = nullptr;
};

} // namespace

TEST_F(TouchFixture, SlotsAreLowestFreeAndReused)
{
    // The first number is the host's touch id and the scripts see the slot instead: 100 gets slot
    // 0 and 200 gets slot 1.
    view->touchesBegan({{100, 1, 2}, {200, 3, 4}});
    view->touchesMoved({{200, 5, 6}, {999, 0, 0}});   // an unknown touch is skipped
    view->touchesEnded({{100, 1, 2}});
    view->touchesBegan({{300, 7, 8}});                 // takes the freed slot 0
    // Touches are reported in the order of the batch, not of the slots: 200 in slot 1 comes before
    // 300 in slot 0.
    view->touchesCancelled({{200, 5, 6}, {300, 7, 8}});
    view->touchesMoved({{200, 5, 6}});                 // no longer tracked: nothing sent
    EXPECT_EQ(seen(), "start 0@1,2 1@3,4|move 1@5,6|end 0@1,2|start 0@7,8|cancel 1@5,6 0@7,8");
    se::Value same;
    // One array serves all events and is cut to the current touch count. Its length is 2 here
    // because the last event sent, the cancel, had two touches.
    engine->evalString("arrays.every(function (a) { return a === arrays[0]; }) && arrays[0].length === 2", -1, &same);
    EXPECT_TRUE(same.isBoolean() && same.toBoolean());
}

TEST_F(TouchFixture, AnEleventhTouchIsDroppedButTheOthersBegin)
{
    std::vector<HostTouch> eleven;
    // Ids 0 to 9 fill the ten slots in order, so id and slot agree; id 10 finds none free. Its
    // later move is then skipped like that of an unknown touch.
    for (long i = 0; i < 11; ++i) eleven.push_back({i, static_cast<float>(i), 0});
    view->touchesBegan(eleven);
    view->touchesMoved({{9, 9, 9}, {10, 10, 10}});
    EXPECT_EQ(seen(), "start 0@0,0 1@1,0 2@2,0 3@3,0 4@4,0 5@5,0 6@6,0 7@7,0 8@8,0 9@9,0|move 9@9,9");
}

TEST_F(TouchFixture, WhileTheEditBoxIsShownANewTouchOnlyCompletesIt)
{
    engine->evalString("var inputs = []; jsb.onTextInput = function (name, text) { inputs.push(name + ':' + text); };");
    // This finger goes down before the box is shown and so holds slot 0 throughout.
    view->touchesBegan({{1, 1, 1}});
    EditBox::ShowInfo info;
    info.defaultValue = "typed";
    EditBox::show(info);
    view->setPreventTouchEvent(true);
    // With the flag set, the new touch closes the box, which reports its text as complete, and no
    // start reaches the scripts.
    view->touchesBegan({{2, 2, 2}});
    view->touchesMoved({{1, 3, 3}});   // a finger already down still reports
    se::Value inputs;
    engine->evalString("inputs.join('|')", -1, &inputs);
    EXPECT_EQ(inputs.toStringForce(), "complete:typed");
    EXPECT_FALSE(EditBox::isShown());
    EXPECT_EQ(seen(), "start 0@1,1|move 0@3,3");
    view->setPreventTouchEvent(false);
}

TEST_F(TouchFixture, ResizeAndOrientationReuseTheirObjects)
{
    engine->evalString("var sizes = []; jsb.onResize = function (e) { sizes.push(e); };"
                       "var rotations = []; jsb.onOrientationChanged = function (e) { rotations.push(e.rotation); };");
    EventDispatcher::dispatchResizeEvent(640, 960);
    EventDispatcher::dispatchResizeEvent(960, 640);
    EventDispatcher::dispatchOrientationChangeEvent(1);
    se::Value out;
    // `sizes` holds the event objects themselves. Both entries are the same object, so even the
    // first shows the last size, 960 by 640; `rotations` stores plain numbers instead.
    engine->evalString("sizes[0] === sizes[1] && sizes[1].width === 960 && sizes[1].height === 640 && rotations.join() === '1'",
                       -1, &out);
    EXPECT_TRUE(out.isBoolean() && out.toBoolean());
}
