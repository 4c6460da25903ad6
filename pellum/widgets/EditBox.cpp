// The edit box: its controls, its place at the bottom of the safe area, the maximum length, and
// the events it sends to jsb.onTextInput.
#include "widgets/EditBox.h"

#include <cstdint>
#include <limits>
#include <memory>

#include "base/PMStringUtils.h"
#include "jswrapper/SeApi.h"
#include "platform/PMApplication.h"
#include "platform/PMEAGLView.h"
#include "platform/linux/PMHost.h"
#include "platform/linux/PMRunLoop.h"
#include "widgets/ComposedCharacters.h"
#include "widgets/EditBoxControl.h"

namespace pellum2d {

namespace {

// Copied from the last request shown; g_isMultiline chooses the current control.
int32_t g_maxLength = std::numeric_limits<int32_t>::max();
bool g_confirmHold = false;
bool g_isMultiline = false;
EditBox::ShowInfo g_lastShowInfo;
// Counts the shows, so that complete() sees a box shown by the script it reports to.
uint64_t g_shows = 0;

// Made the first time a box of its kind is shown, then kept for the process (never freed, so
// that nothing of them runs at exit).
EditBoxControl* g_textField = nullptr;
EditBoxControl* g_textView = nullptr;

// Identity of the keyboard handler in the host's notification centre, made by the first show.
bool g_keyboardHandlerMade = false;
const char g_keyboardHandler = 0;

// jsb.onTextInput, looked up by the first event after each script-engine start. Never freed:
// a cached script value must not be released at exit, after the engine.
se::Value& textInputCallback()
{
    static se::Value* callback = new se::Value();
    return *callback;
}
bool g_cleanupHooked = false;

constexpr float kMultilineHeight = 120;
constexpr float kSingleLineHeight = 40;

EditBoxControl* currentControl()
{
    return g_isMultiline ? g_textView : g_textField;
}

float currentHeight()
{
    return g_isMultiline ? kMultilineHeight : kSingleLineHeight;
}

PMEAGLView* gameView()
{
    Application* app = Application::getInstance();
    return app ? app->getView() : nullptr;
}

void setPreventTouchEvent(bool prevent)
{
    if (PMEAGLView* view = gameView()) view->setPreventTouchEvent(prevent);
}

struct SafeArea {
    float x, width, height;
};

// The game view's frame less its safe-area insets; with the home side on the left (the
// status bar's landscape-left), the left inset is not kept out.
SafeArea getSafeAreaRect()
{
    const Host& host = Host::get();
    PMEAGLView* view = gameView();
    const float frameX = 0;
    const float frameWidth = view ? view->getWidth() : host.screenWidth;
    const float frameHeight = view ? view->getHeight() : host.screenHeight;
    if (host.interfaceOrientation == HostOrientation::LandscapeRight) {
        return {0, frameWidth - host.safeAreaRight, frameHeight};
    }
    return {frameX + host.safeAreaLeft, frameWidth - host.safeAreaLeft, frameHeight};
}

void callJSFunc(const std::string& eventName, const std::string& text)
{
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (!engine->isValid()) return;
    v8::HandleScope scope(engine->_getIsolate());
    se::Value& textInputCallback = pellum2d::textInputCallback();
    if (textInputCallback.isUndefined()) {
        se::Value jsb;
        if (engine->getGlobalObject()->getProperty("jsb", &jsb) && jsb.isObject()) {
            se::Value found;
            jsb.toObject()->getProperty("onTextInput", &found);
            // Rooted while cached: a script that replaces jsb.onTextInput must not leave it dead.
            if (found.isObject()) textInputCallback.setObject(found.toObject(), true);
            else textInputCallback = found;
            if (!g_cleanupHooked) {
                g_cleanupHooked = true;
                // A restarted engine is asked again.
                engine->addBeforeCleanupHook([] {
                    pellum2d::textInputCallback().setUndefined();
                    g_cleanupHooked = false;
                });
            }
        }
    }
    if (!textInputCallback.isObject() || !textInputCallback.toObject()->isFunction()) return;
    se::ValueArray args;
    args.push_back(se::Value(eventName));
    args.push_back(se::Value(text));
    // Kept while the script runs: the callback may replace itself.
    se::Value callback = textInputCallback;
    callback.toObject()->call(args, nullptr);
}

// Editing changed the text: past the maximum length the control is cut (after this event, at
// the start of the character that holds the limit), and scripts see the text as typed.
void textDidChange(EditBoxControl* control)
{
    if (control->hasMarkedText()) return;
    const std::string text = control->getText();
    // The limit read as unsigned after sign extension: a negative limit never cuts.
    const uint64_t limit = static_cast<uint64_t>(static_cast<int64_t>(g_maxLength));
    if (utf16Length(text) > limit) {
        const std::string kept = text.substr(0, composedSequenceStart(text, static_cast<size_t>(limit)));
        RunLoop::getInstance()->post([control, kept] { control->setText(kept); });
    }
    callJSFunc("input", text);
}

void buttonTapped()
{
    EditBoxControl* control = currentControl();
    callJSFunc("confirm", control ? control->getText() : std::string());
    if (!g_confirmHold) EditBox::complete();
}

EditBoxControl* makeControl(bool multiline)
{
    EditBoxControl*& slot = multiline ? g_textView : g_textField;
    if (!slot) {
        EditBoxControl::Delegate delegate;
        delegate.textDidChange = [multiline] { textDidChange(multiline ? g_textView : g_textField); };
        delegate.shouldReturn = [] { EditBox::complete(); };
        delegate.buttonTapped = buttonTapped;
        slot = EditBoxControl::create(multiline, delegate).release();
    }
    return slot;
}

const char* confirmTitle(const std::string& confirmType)
{
    static const struct { const char* type; const char* title; } titles[] = {
        {"done", "Done"}, {"next", "Next"}, {"search", "Search"}, {"go", "Go"}, {"send", "Send"},
    };
    for (const auto& entry : titles)
        if (confirmType == entry.type) return entry.title;
    return nullptr;
}

void keyboardWillShow()
{
    EditBoxControl* control = currentControl();
    if (!control) return;
    const SafeArea s = getSafeAreaRect();
    const float h = currentHeight();
    control->setFrame(s.x, s.height - h - Host::get().keyboardEndFrame.height, s.width, h);
}

void keyboardWillHide()
{
    const Host& host = Host::get();
    // Only a keyboard whose top edge moves down leaves the box on screen. complete() hides it
    // (unless the script showed another box meanwhile, which stays).
    if (host.keyboardEndFrame.y - host.keyboardBeginFrame.y <= 0) EditBox::complete();
}

} // namespace

void EditBox::show(const ShowInfo& info)
{
    g_lastShowInfo = info;
    ++g_shows;
    g_maxLength = info.maxLength;
    g_isMultiline = info.isMultiline;
    g_confirmHold = info.confirmHold;
    setPreventTouchEvent(true);

    // Registered again by every show; hide removes every registration at once.
    g_keyboardHandlerMade = true;
    Host::get().addObserver(&g_keyboardHandler, kHostKeyboardWillShowNotification, keyboardWillShow);
    Host::get().addObserver(&g_keyboardHandler, kHostKeyboardWillHideNotification, keyboardWillHide);

    const SafeArea s = getSafeAreaRect();
    const float h = currentHeight();
    EditBoxControl* control = makeControl(info.isMultiline);
    control->setFrame(s.x, s.height - h, s.width, h);
    if (!info.isMultiline) {
        static const struct { const char* type; EditBoxControl::ReturnKey key; } returnKeys[] = {
            {"done", EditBoxControl::ReturnKey::Done}, {"next", EditBoxControl::ReturnKey::Next},
            {"search", EditBoxControl::ReturnKey::Search}, {"go", EditBoxControl::ReturnKey::Go},
            {"send", EditBoxControl::ReturnKey::Send},
        };
        for (const auto& entry : returnKeys)
            if (info.confirmType == entry.type) control->setReturnKeyType(entry.key);
        // An unknown type keeps the keyboard as it was; only "password" turns secure entry on.
        if (info.inputType == "password") {
            control->setSecureTextEntry(true);
            control->setKeyboardType(EditBoxControl::Keyboard::Default);
        } else {
            control->setSecureTextEntry(false);
            if (info.inputType == "email") control->setKeyboardType(EditBoxControl::Keyboard::EmailAddress);
            else if (info.inputType == "number") control->setKeyboardType(EditBoxControl::Keyboard::DecimalPad);
            else if (info.inputType == "url") control->setKeyboardType(EditBoxControl::Keyboard::URL);
            else if (info.inputType == "text") control->setKeyboardType(EditBoxControl::Keyboard::Default);
        }
    }
    control->setText(info.defaultValue);
    const char* title = confirmTitle(info.confirmType);
    control->setConfirmTitle(title ? title : info.confirmType);
    control->addToGameView();
}

void EditBox::hide()
{
    if (g_keyboardHandlerMade) Host::get().removeObserver(&g_keyboardHandler);
    if (EditBoxControl* control = currentControl()) control->removeFromGameView();
    setPreventTouchEvent(false);
}

void EditBox::complete()
{
    EditBoxControl* control = currentControl();
    const uint64_t shows = g_shows;
    callJSFunc("complete", control ? control->getText() : std::string());
    if (g_shows == shows) {
        hide();
        return;
    }
    // The script showed the next box from its "complete" handler: that box stays, and only the
    // control that completed leaves the view.
    if (control && control != currentControl()) control->removeFromGameView();
}

void EditBox::updateRect(int, int, int, int) {}

void EditBox::typeText(const std::string& text)
{
    EditBoxControl* control = currentControl();
    if (!control || !control->isInGameView()) return;
    std::string wellFormed;
    StringUtils::UTF8LooseFix(text, wellFormed);
    control->typeText(wellFormed);
}

void EditBox::tapConfirm()
{
    EditBoxControl* control = currentControl();
    if (control && control->isInGameView()) control->tapConfirm();
}

bool EditBox::isShown()
{
    EditBoxControl* control = currentControl();
    return control && control->isInGameView();
}

std::string EditBox::getText()
{
    EditBoxControl* control = currentControl();
    return control ? control->getText() : std::string();
}

const EditBox::ShowInfo& EditBox::getShowInfo()
{
    return g_lastShowInfo;
}

EditBoxControl* editBoxControl(bool multiline)
{
    return multiline ? g_textView : g_textField;
}

// ---- the headless control -----------------------------------------------------------------

std::unique_ptr<EditBoxControl> EditBoxControl::create(bool multiline, const Delegate& delegate)
{
    if (auto control = makeGtkEditBoxControl(multiline, delegate)) return control;
    return std::make_unique<HeadlessEditBoxControl>(multiline, delegate);
}

void HeadlessEditBoxControl::setFrame(float x, float y, float width, float height)
{
    _frame[0] = x;
    _frame[1] = y;
    _frame[2] = width;
    _frame[3] = height;
}

void HeadlessEditBoxControl::typeText(const std::string& text)
{
    _text = text;
    _marked = false;
    if (_delegate.textDidChange) _delegate.textDidChange();
}

void HeadlessEditBoxControl::compose(const std::string& text)
{
    _text = text;
    _marked = true;
    if (_delegate.textDidChange) _delegate.textDidChange();
}

void HeadlessEditBoxControl::tapConfirm()
{
    if (_delegate.buttonTapped) _delegate.buttonTapped();
}

void HeadlessEditBoxControl::pressReturn()
{
    if (_multiline) {
        typeText(_text + "\n");
    } else if (_delegate.shouldReturn) {
        _delegate.shouldReturn();
    }
}

} // namespace pellum2d
