// The edit box's controls in a game window: a GTK entry (single line) or text view (multiple
// lines) with its confirm button, in a borderless child window of the game's window.
#include <memory>
#include <string>

#include "widgets/EditBoxControl.h"
#include "widgets/linux/PMWidgetHost.h"

namespace pellum2d {

namespace {

// Black text on white; the confirm button white on dark green (31, 160, 20 at 80 %).
constexpr const char* kStyle =
    ".pellum-editbox, .pellum-editbox text, .pellum-editbox entry { background-color: white; color: black; }\n"
    ".pellum-confirm { background-image: none; background-color: rgba(31, 160, 20, 0.8); border-radius: 0;"
    " border: none; box-shadow: none; }\n"
    ".pellum-confirm label { color: white; }\n";

// Size before scaling: the constructor multiplies by the game view's scale and cuts off fractions,
// so 60 x 38 at 1.25 becomes 75 x 47.
constexpr float kButtonWidth = 60;
constexpr float kButtonHeight = 38;

// Runs its body once per process, however many controls are made, because the provider serves the
// whole screen. For the same reason the selectors name only classes that the constructor gives to
// its own widgets.
void installStyle(const GtkLibrary* gtk)
{
    static bool installed = false;
    if (installed) return;
    installed = true;
    GtkCssProvider* provider = gtk->gtk_css_provider_new();
    // The -1 tells GTK that the text ends at its zero byte.
    gtk->gtk_css_provider_load_from_data(provider, kStyle, -1, nullptr);
    gtk->gtk_style_context_add_provider_for_screen(gtk->gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
                                                    GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// Holds either a GtkEntry or a GtkTextView in _text, and _multiline decides in each method which
// GTK calls fit it. User input arrives as GTK signals at the static handlers, which pass it to the
// delegate; calls from the owner act on the widgets directly.
class GtkEditBoxControl : public EditBoxControl {
public:
    GtkEditBoxControl(const GtkLibrary* gtk, bool multiline, const Delegate& delegate)
        : _gtk(gtk), _multiline(multiline), _delegate(delegate), _overlay(gtk)
    {
        const widgets::GameContextScope keep;
        installStyle(gtk);
        const float scale = widgets::gameViewScale();
        const int buttonWidth = static_cast<int>(kButtonWidth * scale);
        const int buttonHeight = static_cast<int>(kButtonHeight * scale);
        // The label stays empty until setConfirmTitle is called.
        _button = gtk->gtk_button_new_with_label("");
        gtk->gtk_widget_set_size_request(_button, buttonWidth, buttonHeight);
        // Tapping it leaves the keyboard with the text.
        gtk->gtk_widget_set_can_focus(_button, FALSE);
        gtk->gtk_style_context_add_class(gtk->gtk_widget_get_style_context(_button), "pellum-confirm");
        connect(_button, "clicked", G_CALLBACK(onClicked));
        GtkWidget* root = nullptr;
        if (multiline) {
            root = gtk->gtk_overlay_new();
            GtkWidget* scroller = gtk->gtk_scrolled_window_new(nullptr, nullptr);
            _text = gtk->gtk_text_view_new();
            // Lines break between words, and inside a word only when it is too long for a line.
            gtk->gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(_text), GTK_WRAP_WORD_CHAR);
            gtk->gtk_container_add(GTK_CONTAINER(scroller), _text);
            gtk->gtk_container_add(GTK_CONTAINER(root), scroller);
            // At the view's top right corner, over the text.
            gtk->gtk_widget_set_halign(_button, GTK_ALIGN_END);
            gtk->gtk_widget_set_valign(_button, GTK_ALIGN_START);
            gtk->gtk_overlay_add_overlay(GTK_OVERLAY(root), _button);
            // The buffer belongs to the text view. It is kept because a text view's content, and
            // its "changed" signal, are found on the buffer and not on the widget.
            _buffer = gtk->gtk_text_view_get_buffer(GTK_TEXT_VIEW(_text));
            connect(_buffer, "changed", G_CALLBACK(onChanged));
        } else {
            root = gtk->gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
            _text = gtk->gtk_entry_new();
            // The entry takes all the width the holder leaves: in a box 300 wide at scale 1 that
            // is 240. The holder is packed without expanding, so it keeps its requested size.
            gtk->gtk_box_pack_start(GTK_BOX(root), _text, TRUE, TRUE, 0);
            // The field's right view: a 60 x 38 container holding the button.
            GtkWidget* holder = gtk->gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
            gtk->gtk_widget_set_size_request(holder, buttonWidth, buttonHeight);
            gtk->gtk_widget_set_valign(holder, GTK_ALIGN_CENTER);
            gtk->gtk_box_pack_start(GTK_BOX(holder), _button, TRUE, TRUE, 0);
            gtk->gtk_box_pack_start(GTK_BOX(root), holder, FALSE, FALSE, 0);
            connect(_text, "changed", G_CALLBACK(onChanged));
            // Enter in an entry raises "activate". A text view inserts a line break instead, so
            // shouldReturn is reported for single-line boxes only.
            connect(_text, "activate", G_CALLBACK(onActivate));
        }
        // Both widget kinds have this signal, so one connection after the branches serves them.
        connect(_text, "preedit-changed", G_CALLBACK(onPreedit));
        gtk->gtk_style_context_add_class(gtk->gtk_widget_get_style_context(root), "pellum-editbox");
        gtk->gtk_container_add(GTK_CONTAINER(_overlay.window()), root);
        // A click into the box gives it the keyboard back.
        connect(_overlay.window(), "button-press-event", G_CALLBACK(onPress));
    }

    void setFrame(float x, float y, float width, float height) override { _overlay.setFrame(x, y, width, height); }

    void setText(const std::string& text) override
    {
        const widgets::GameContextScope keep;
        // GTK raises "changed" during the calls below, before they return. The flag lets onChanged
        // tell this from the user's typing, so setText does not notify the delegate.
        _settingText = true;
        if (_multiline) {
            _gtk->gtk_text_buffer_set_text(_buffer, text.c_str(), static_cast<gint>(text.size()));
            GtkTextIter start, end;
            _gtk->gtk_text_buffer_get_bounds(_buffer, &start, &end);
            // The caret goes behind the new text; in the entry branch the position -1 means the
            // same.
            _gtk->gtk_text_buffer_place_cursor(_buffer, &end);
        } else {
            _gtk->gtk_entry_set_text(GTK_ENTRY(_text), text.c_str());
            _gtk->gtk_editable_set_position(GTK_EDITABLE(_text), -1);
        }
        _settingText = false;
    }

    std::string getText() const override
    {
        // The entry keeps ownership of this text, so it is only copied into the result. The
        // buffer's text below is a new allocation that must be released with g_free.
        if (!_multiline) return _gtk->gtk_entry_get_text(GTK_ENTRY(_text));
        // Fetched anew at each call, because a change to the buffer invalidates its iterators.
        GtkTextIter start, end;
        _gtk->gtk_text_buffer_get_bounds(_buffer, &start, &end);
        gchar* text = _gtk->gtk_text_buffer_get_text(_buffer, &start, &end, FALSE);
        std::string out = text ? text : "";
        _gtk->g_free(text);
        return out;
    }

    bool hasMarkedText() const override { return _composing; }

    // GTK's keyboards have no return key kinds: the kind is kept only.
    void setReturnKeyType(ReturnKey type) override { _returnKey = type; }

    void setKeyboardType(Keyboard type) override
    {
        if (_multiline) return;
        // Starts from free form, so going back to the default type clears an earlier purpose. The
        // purpose is a hint for input methods and on-screen keyboards and does not limit what can
        // be typed.
        GtkInputPurpose purpose = GTK_INPUT_PURPOSE_FREE_FORM;
        switch (type) {
        case Keyboard::EmailAddress: purpose = GTK_INPUT_PURPOSE_EMAIL; break;
        case Keyboard::DecimalPad: purpose = GTK_INPUT_PURPOSE_NUMBER; break;
        case Keyboard::URL: purpose = GTK_INPUT_PURPOSE_URL; break;
        case Keyboard::Default: break;
        }
        _gtk->gtk_entry_set_input_purpose(GTK_ENTRY(_text), purpose);
    }

    void setSecureTextEntry(bool secure) override
    {
        // Visibility is the opposite of secure: an invisible entry draws placeholder characters,
        // while getText still returns the real text. A multi-line box ignores the call.
        if (!_multiline) _gtk->gtk_entry_set_visibility(GTK_ENTRY(_text), !secure);
    }

    void setConfirmTitle(const std::string& title) override { _gtk->gtk_button_set_label(GTK_BUTTON(_button), title.c_str()); }

    void addToGameView() override
    {
        const widgets::GameContextScope keep;
        _inView = true;
        // The order matters: the window is shown first, then it takes the keyboard, and last the
        // text widget takes the focus within it.
        _overlay.setShown(true);
        _overlay.takeKeyboardFocus();
        _gtk->gtk_widget_grab_focus(_text);
        // An entry selects its whole text when it takes the focus, so the first key would replace
        // it: the caret goes after the text instead, as setText left it.
        if (!_multiline) _gtk->gtk_editable_set_position(GTK_EDITABLE(_text), -1);
    }

    // Only hides the window: the widgets, text and settings remain, so addToGameView can show the
    // same box again.
    void removeFromGameView() override
    {
        _inView = false;
        _overlay.setShown(false);
    }

    bool isInGameView() const override { return _inView; }

    void typeText(const std::string& text) override
    {
        // Replaces the whole text instead of appending. setText is silent, so the delegate is
        // called by hand below and hears of one change.
        setText(text);
        // Cleared before the delegate runs, so that hasMarkedText() answers false if it is asked
        // from there.
        _composing = false;
        if (_delegate.textDidChange) _delegate.textDidChange();
    }

    void tapConfirm() override
    {
        if (_delegate.buttonTapped) _delegate.buttonTapped();
    }

private:
    // Each handler receives this control as its last argument, which is how the static functions
    // get back to the object. Flags of 0 keep that argument order and run the handler before GTK's
    // default one.
    void connect(gpointer instance, const char* signal, GCallback handler)
    {
        _gtk->g_signal_connect_data(instance, signal, handler, this, nullptr, static_cast<GConnectFlags>(0));
    }

    // The first parameter is untyped because the sender is an entry in one kind of box and a text
    // buffer in the other.
    static void onChanged(gpointer, gpointer self)
    {
        auto* control = static_cast<GtkEditBoxControl*>(self);
        if (!control->_settingText && control->_delegate.textDidChange) control->_delegate.textDidChange();
    }

    static void onActivate(GtkEntry*, gpointer self)
    {
        auto* control = static_cast<GtkEditBoxControl*>(self);
        if (control->_delegate.shouldReturn) control->_delegate.shouldReturn();
    }

    static void onClicked(GtkButton*, gpointer self)
    {
        auto* control = static_cast<GtkEditBoxControl*>(self);
        if (control->_delegate.buttonTapped) control->_delegate.buttonTapped();
    }

    static void onPreedit(GtkWidget*, gchar* preedit, gpointer self)
    {
        auto* control = static_cast<GtkEditBoxControl*>(self);
        // A null or empty string means that the composition has ended.
        const bool composing = preedit && *preedit;
        // The committed text arrives as a change of its own.
        control->_composing = composing;
    }

    static gboolean onPress(GtkWidget*, GdkEvent*, gpointer self)
    {
        static_cast<GtkEditBoxControl*>(self)->_overlay.takeKeyboardFocus();
        // FALSE lets GTK go on handling the click after the window has taken the keyboard.
        return FALSE;
    }

    const GtkLibrary* _gtk;
    bool _multiline;
    // The control's own copy; each of its functions may be empty and is tested before it is
    // called.
    Delegate _delegate;
    widgets::OverlayWindow _overlay;
    GtkWidget* _text = nullptr;        // GtkEntry or GtkTextView
    GtkTextBuffer* _buffer = nullptr;  // of the text view
    GtkWidget* _button = nullptr;
    ReturnKey _returnKey = ReturnKey::Default;
    bool _settingText = false;
    bool _composing = false;
    // Records the last add or remove call and does not ask GTK whether the window is visible.
    bool _inView = false;
};

} // namespace

// Null means that there is no native control to use, so callers must check the result. The window
// is tested first, so a run without a game window does not start GTK from here.
std::unique_ptr<EditBoxControl> makeGtkEditBoxControl(bool multiline, const EditBoxControl::Delegate& delegate)
{
    if (widgets::gameWindowId() == 0) return nullptr;
    const GtkLibrary* gtk = widgets::startGtk();
    if (!gtk) return nullptr;
    return std::make_unique<GtkEditBoxControl>(gtk, multiline, delegate);
}

} // namespace pellum2d
