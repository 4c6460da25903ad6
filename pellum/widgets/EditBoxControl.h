// The platform text control behind the edit box: what EditBox asks of a single-line field or a
// multi-line view and what the control reports back. Two front ends: GTK inside the game's
// window (linux/EditBoxControlGtk.cpp) and a headless control typed into by the host.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace pellum2d {

class EditBoxControl {
public:
    enum class ReturnKey { Default, Done, Next, Search, Go, Send };
    enum class Keyboard { Default, EmailAddress, DecimalPad, URL };

    // What a control reports, on the main thread.
    struct Delegate {
        std::function<void()> textDidChange;   // the text changed by editing (never by setText)
        std::function<void()> shouldReturn;    // the return key of a single-line field
        std::function<void()> buttonTapped;    // the confirm button
    };

    // The control of this run: GTK in the game's window when there is one and GTK can show it,
    // otherwise headless.
    static std::unique_ptr<EditBoxControl> create(bool multiline, const Delegate& delegate);

    virtual ~EditBoxControl() = default;

    // The rectangle in points of the game view. The confirm button (60 x 38 points) sits at its
    // right: beside the text of a field, at the top right corner of a view.
    virtual void setFrame(float x, float y, float width, float height) = 0;
    virtual void setText(const std::string& text) = 0;
    virtual std::string getText() const = 0;
    // An input method is still composing text.
    virtual bool hasMarkedText() const = 0;
    virtual void setReturnKeyType(ReturnKey type) = 0;
    virtual void setKeyboardType(Keyboard type) = 0;
    virtual void setSecureTextEntry(bool secure) = 0;
    virtual void setConfirmTitle(const std::string& title) = 0;
    // Into the game view, with the keyboard focus; and out of it again.
    virtual void addToGameView() = 0;
    virtual void removeFromGameView() = 0;
    virtual bool isInGameView() const = 0;

    // The host's input: the whole text becomes `text` as typing would make it (reported), and
    // the confirm button is tapped.
    virtual void typeText(const std::string& text) = 0;
    virtual void tapConfirm() = 0;
};

// A control without a view: its state, changed by the host.
class HeadlessEditBoxControl : public EditBoxControl {
public:
    HeadlessEditBoxControl(bool multiline, const Delegate& delegate) : _multiline(multiline), _delegate(delegate) {}

    void setFrame(float x, float y, float width, float height) override;
    void setText(const std::string& text) override { _text = text; }
    std::string getText() const override { return _text; }
    bool hasMarkedText() const override { return _marked; }
    void setReturnKeyType(ReturnKey type) override { _returnKey = type; }
    void setKeyboardType(Keyboard type) override { _keyboard = type; }
    void setSecureTextEntry(bool secure) override { _secure = secure; }
    void setConfirmTitle(const std::string& title) override { _confirmTitle = title; }
    void addToGameView() override { _inView = true; }
    void removeFromGameView() override { _inView = false; }
    bool isInGameView() const override { return _inView; }
    void typeText(const std::string& text) override;
    void tapConfirm() override;

    // An input method's composition: the text so far, reported while marked.
    void compose(const std::string& text);
    // The return key: a line break in a multi-line view, the end of editing in a field.
    void pressReturn();

    bool isMultiline() const { return _multiline; }
    ReturnKey returnKeyType() const { return _returnKey; }
    Keyboard keyboardType() const { return _keyboard; }
    bool isSecureTextEntry() const { return _secure; }
    const std::string& confirmTitle() const { return _confirmTitle; }
    float frameX() const { return _frame[0]; }
    float frameY() const { return _frame[1]; }
    float frameWidth() const { return _frame[2]; }
    float frameHeight() const { return _frame[3]; }

private:
    bool _multiline;
    Delegate _delegate;
    std::string _text;
    bool _marked = false;
    ReturnKey _returnKey = ReturnKey::Default;
    Keyboard _keyboard = Keyboard::Default;
    bool _secure = false;
    std::string _confirmTitle;
    bool _inView = false;
    float _frame[4] = {0, 0, 0, 0};
};

// The edit box's control of each kind, null until a box of that kind was first shown.
EditBoxControl* editBoxControl(bool multiline);

// The GTK control, null when GTK cannot show one (no game window, GTK missing).
std::unique_ptr<EditBoxControl> makeGtkEditBoxControl(bool multiline, const EditBoxControl::Delegate& delegate);

} // namespace pellum2d
