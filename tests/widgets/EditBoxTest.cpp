// The edit box on its headless controls: where it is placed, what it sets on its control for each
// request, the events scripts get through jsb.onTextInput, and the keyboard notifications.
#include <gtest/gtest.h>

#include "jswrapper/SeApi.h"
#include "platform/linux/PMHost.h"
#include "platform/linux/PMRunLoop.h"
#include "widgets/EditBox.h"
#include "widgets/EditBoxControl.h"

using namespace pellum2d;

namespace {

// jsb.showNextBox(): shows a multi-line box with "second" in it, as jsb.showInputBox would.
bool showNextBox(se::State&)
{
    // Multi-line on purpose: the box completing at that moment is the single-line field, so the
    // test can tell the two controls apart.
    EditBox::ShowInfo info;
    info.defaultValue = "second";
    info.maxLength = 9;
    info.isMultiline = true;
    EditBox::show(info);
    return true;
}
SE_BIND_FUNC(showNextBox)

bool installJsb(se::Object* global)
{
    // The local reference is given up at the end; from then on the property on the global object
    // keeps jsb alive.
    se::Object* jsb = se::Object::createPlainObject();
    jsb->defineFunction("showNextBox", showNextBoxRegistry);
    global->setProperty("jsb", se::Value(jsb));
    jsb->decRef();
    return true;
}

// A running script engine whose jsb.onTextInput records "name:text" events. Every test runs in
// a process of its own, so the controls (kept for the process) start unmade.
struct EditBoxTest : ::testing::Test {
    void SetUp() override
    {
        Host::reset();
        Host& host = Host::get();
        host.screenWidth = 375;
        host.screenHeight = 667;
        engine = se::ScriptEngine::getInstance();
        // Registered before the engine starts, because the script evaluated next assigns to
        // jsb.onTextInput and would throw if jsb did not exist.
        engine->addRegisterCallback(installJsb);
        ASSERT_TRUE(engine->start());
        ASSERT_TRUE(engine->evalString("var events = []; jsb.onTextInput = function (n, t) { events.push(n + ':' + t); };"));
    }
    void TearDown() override
    {
        EditBox::hide();
        engine->cleanup();
        RunLoop::destroyInstance();
    }
    // Returns the events since the last call, joined by '|': splice(0) empties the array as it
    // reads it, so each check sees only what is new. A script that fails to evaluate also gives
    // "", just like no events.
    std::string events()
    {
        se::Value out;
        engine->evalString("events.splice(0).join('|')", -1, &out);
        return out.isString() ? out.toString() : "";
    }
    // The control of a kind is null until that kind has first been shown, so call this after show.
    // The cast is unchecked and relies on the headless controls being in use.
    static HeadlessEditBoxControl* control(bool multiline)
    {
        return static_cast<HeadlessEditBoxControl*>(editBoxControl(multiline));
    }
    static EditBox::ShowInfo box(const std::string& text, int32_t maxLength, bool multiline = false)
    {
        EditBox::ShowInfo info;
        info.defaultValue = text;
        info.maxLength = maxLength;
        info.isMultiline = multiline;
        return info;
    }
    se::ScriptEngine* engine = nullptr;
};

} // namespace

TEST_F(EditBoxTest, SpansTheBottomOfTheSafeArea)
{
    Host& host = Host::get();
    host.safeAreaLeft = 10;
    host.safeAreaRight = 20;
    host.safeAreaBottom = 34;
    EditBox::show(box("", 10));
    HeadlessEditBoxControl* field = control(false);
    EXPECT_EQ(field->frameX(), 10);
    // 375 less the left inset of 10. In this orientation the right inset of 20 does not count, and
    // the bottom inset of 34 does not raise the box below.
    EXPECT_EQ(field->frameWidth(), 365);
    EXPECT_EQ(field->frameY(), 667 - 40);
    EXPECT_EQ(field->frameHeight(), 40);
    EditBox::show(box("", 10, true));
    EXPECT_EQ(control(true)->frameY(), 667 - 120);
    EXPECT_EQ(control(true)->frameHeight(), 120);
    // Home on the left (the status bar's landscape-left): the left inset is not kept out.
    host.setDeviceOrientation(HostOrientation::LandscapeRight);
    EditBox::show(box("", 10));
    EXPECT_EQ(field->frameX(), 0);
    // Now only the right inset counts: 375 - 20.
    EXPECT_EQ(field->frameWidth(), 355);
}

TEST_F(EditBoxTest, ConfirmTypesSetTheButtonTitleAndTheFieldsReturnKey)
{
    using Key = EditBoxControl::ReturnKey;
    const struct { const char* type; const char* title; Key key; } cases[] = {
        {"done", "Done", Key::Done}, {"next", "Next", Key::Next}, {"search", "Search", Key::Search},
        {"go", "Go", Key::Go}, {"send", "Send", Key::Send},
        // Any other text is the title as it is, and the return key stays as it was.
        {"Buy now", "Buy now", Key::Send}, {"", "", Key::Send},
    };
    // The rows share one field and their order matters: the last two expect Send only because the
    // "send" row ran just before them.
    for (const auto& c : cases) {
        EditBox::ShowInfo info = box("", 10);
        info.confirmType = c.type;
        EditBox::show(info);
        EXPECT_EQ(control(false)->confirmTitle(), c.title) << c.type;
        EXPECT_EQ(control(false)->returnKeyType(), c.key) << c.type;
    }
    EditBox::ShowInfo view = box("", 10, true);
    view.confirmType = "go";
    EditBox::show(view);
    EXPECT_EQ(control(true)->confirmTitle(), "Go");
    // The title follows the confirm type, but a view keeps its default return key, which there
    // breaks the line instead of confirming.
    EXPECT_EQ(control(true)->returnKeyType(), Key::Default);
}

TEST_F(EditBoxTest, InputTypesSetTheKeyboardAndSecureEntry)
{
    using Keyboard = EditBoxControl::Keyboard;
    const struct { const char* type; Keyboard keyboard; bool secure; } cases[] = {
        {"password", Keyboard::Default, true}, {"email", Keyboard::EmailAddress, false},
        {"unknown", Keyboard::EmailAddress, false}, {"number", Keyboard::DecimalPad, false},
        {"url", Keyboard::URL, false}, {"password", Keyboard::Default, true}, {"text", Keyboard::Default, false},
    };
    // Order matters here too: "unknown" keeps the email keyboard of the row before it. The second
    // "password" must bring the keyboard back from URL to Default, and "text" must then switch
    // secure entry off.
    for (const auto& c : cases) {
        EditBox::ShowInfo info = box("", 10);
        info.inputType = c.type;
        EditBox::show(info);
        EXPECT_EQ(control(false)->keyboardType(), c.keyboard) << c.type;
        EXPECT_EQ(control(false)->isSecureTextEntry(), c.secure) << c.type;
    }
}

TEST_F(EditBoxTest, TypingReportsInputAndCutsTooLongTextAfterwards)
{
    EditBox::show(box("ab", 4));
    EXPECT_EQ(EditBox::getText(), "ab");
    EXPECT_EQ(events(), "");
    // Replaces the whole text rather than adding to "ab". The event carries all six characters
    // although the limit is 4.
    EditBox::typeText("abcdef");
    EXPECT_EQ(events(), "input:abcdef");
    // The cut is posted to the main queue and sends nothing.
    EXPECT_EQ(EditBox::getText(), "abcdef");
    RunLoop::getInstance()->runPostedBlocks();
    EXPECT_EQ(EditBox::getText(), "abcd");
    EXPECT_EQ(events(), "");
    // Stray bytes typed by the host are dropped.
    EditBox::typeText("x\xff" "y");
    EXPECT_EQ(events(), "input:xy");
}

TEST_F(EditBoxTest, ComposingTextSendsNothingUntilCommitted)
{
    EditBox::show(box("", 2));
    control(false)->compose("abc");
    // Running the queue shows that no cut was posted while composing, even with three characters
    // against a limit of 2.
    RunLoop::getInstance()->runPostedBlocks();
    EXPECT_EQ(events(), "");
    EXPECT_EQ(EditBox::getText(), "abc");
    // Committing the same text sends the event with all of it; only the posted block then cuts it
    // to "ab".
    EditBox::typeText("abc");
    RunLoop::getInstance()->runPostedBlocks();
    EXPECT_EQ(events(), "input:abc");
    EXPECT_EQ(EditBox::getText(), "ab");
}

TEST_F(EditBoxTest, TheFieldsReturnKeyCompletesEvenWithConfirmHold)
{
    EditBox::ShowInfo info = box("typed", 10);
    info.confirmHold = true;
    EditBox::show(info);
    EditBox::tapConfirm();
    EXPECT_EQ(events(), "confirm:typed");
    EXPECT_TRUE(EditBox::isShown());
    // The return key sends complete with no confirm before it, and closes the box that the confirm
    // button had left open.
    control(false)->pressReturn();
    EXPECT_EQ(events(), "complete:typed");
    EXPECT_FALSE(EditBox::isShown());
}

TEST_F(EditBoxTest, TheViewsReturnKeyBreaksTheLine)
{
    EditBox::show(box("one", -1, true));
    control(true)->pressReturn();
    EXPECT_EQ(events(), "input:one\n");
    EXPECT_TRUE(EditBox::isShown());
    // Without confirmHold one tap sends both events, confirm first, and each carries the line
    // feed.
    EditBox::tapConfirm();
    EXPECT_EQ(events(), "confirm:one\n|complete:one\n");
}

TEST_F(EditBoxTest, BothKindsMayBeShownAndHideRemovesTheLastKindOnly)
{
    EditBox::show(box("field", 10));
    EditBox::show(box("view", 10, true));
    EXPECT_TRUE(control(false)->isInGameView());
    // The view was shown last, so it is the one to go; the field stays up and neither step sends
    // an event.
    EditBox::hide();
    EXPECT_TRUE(control(false)->isInGameView());
    EXPECT_FALSE(control(true)->isInGameView());
    EXPECT_EQ(events(), "");
}

TEST_F(EditBoxTest, CompleteBeforeAnyControlReportsNoText)
{
    // The event is still sent, with empty text, and asking for completion does not create a
    // control.
    EditBox::complete();
    EXPECT_EQ(events(), "complete:");
    EXPECT_EQ(editBoxControl(false), nullptr);
}

TEST_F(EditBoxTest, ABoxShownFromTheCompleteHandlerStays)
{
    // The test on 'first' lets only the first box open another. Completing must take away the
    // field and leave the view, although the view is by then the kind shown last.
    ASSERT_TRUE(engine->evalString(
        "jsb.onTextInput = function (n, t) { events.push(n + ':' + t);"
        "  if (n === 'complete' && t === 'first') jsb.showNextBox(); };"));
    EditBox::show(box("first", 10));
    EditBox::tapConfirm();
    EXPECT_EQ(events(), "confirm:first|complete:first");
    EXPECT_FALSE(control(false)->isInGameView());
    EXPECT_TRUE(control(true)->isInGameView());
    EXPECT_EQ(EditBox::getText(), "second");
}

TEST_F(EditBoxTest, TheKeyboardMovesTheBoxAndAHidingKeyboardCompletesIt)
{
    Host& host = Host::get();
    EditBox::show(box("text", 10));
    host.keyboardEndFrame = {0, 400, 375, 267};
    host.postNotification(kHostKeyboardWillShowNotification);
    // 667 - 40 - 267 is 360, so the 40 high box ends at 400, exactly where the keyboard begins.
    EXPECT_EQ(control(false)->frameY(), 667 - 40 - 267);
    // A keyboard that moves down (a floating one docking) leaves the box.
    host.keyboardBeginFrame = {0, 400, 375, 267};
    host.keyboardEndFrame = {0, 667, 375, 267};
    host.postNotification(kHostKeyboardWillHideNotification);
    EXPECT_TRUE(EditBox::isShown());
    // The begin frame is still at 400 from above, so the keyboard no longer moves down between its
    // two frames and the notification completes the box.
    host.keyboardEndFrame = {0, 400, 375, 267};
    host.postNotification(kHostKeyboardWillHideNotification);
    EXPECT_FALSE(EditBox::isShown());
    EXPECT_EQ(events(), "complete:text");
    // Once hidden, the handler hears nothing.
    host.postNotification(kHostKeyboardWillHideNotification);
    EXPECT_EQ(events(), "");
}

TEST_F(EditBoxTest, TheCallbackIsLookedUpUntilFoundAndAgainAfterARestart)
{
    ASSERT_TRUE(engine->evalString("var saved = jsb.onTextInput; delete jsb.onTextInput;"));
    EditBox::show(box("a", 10));
    // Typed while no callback exists, this event is lost, not kept for later: only "heard" arrives
    // below.
    EditBox::typeText("dropped");
    ASSERT_TRUE(engine->evalString("jsb.onTextInput = saved;"));
    EditBox::typeText("heard");
    EXPECT_EQ(events(), "input:heard");
    engine->cleanup();
    engine->addRegisterCallback(installJsb);
    ASSERT_TRUE(engine->start());
    // The "new " prefix proves that the event reaches this function and not one remembered from
    // the engine before. The array is made anew as well, since the old one went with that engine.
    ASSERT_TRUE(engine->evalString("var events = []; jsb.onTextInput = function (n, t) { events.push('new ' + n + ':' + t); };"));
    EditBox::typeText("again");
    EXPECT_EQ(events(), "new input:again");
}
