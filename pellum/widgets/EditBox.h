// The widgets module: native controls laid over the game view and driven by scripts. The edit
// box (here), the video player (VideoPlayer.h) and the web view (WebView.h). The script
// function jsb.showInputBox and the game view's touches call the edit box; the script classes
// jsb.VideoPlayer and jsb.WebView drive the other two. Main thread only.
//
// The edit box is the only native text input: one text control over the bottom edge of the game
// view, a single-line field or a multi-line view (each made the first time a box of its kind is
// shown, then kept for the process), that reports to scripts through jsb.onTextInput(event,
// text): "input" when the text changed, "confirm" when the confirm button was tapped, "complete"
// when editing ended. At most one box is shown at a time.
//
// On Linux, with a game window (gameapp --window), the control is a GTK entry or text view with
// its confirm button inside the game's window, and the person types into it. Headless it is a
// control without a view that the host types into (the event script's "text" and "confirm"
// lines). Does not: show an on-screen keyboard (none is announced, so the box stays at the bottom
// of the safe area), place the box at a requested rectangle (as on the device), or change the
// return key's look (the kind asked for is kept, GTK shows none).
#pragma once

#include <cstdint>
#include <string>

namespace pellum2d {

class EditBox {
public:
    struct ShowInfo {
        std::string defaultValue;
        std::string confirmType;
        std::string inputType;
        int32_t maxLength = 0;   // in UTF-16 code units; negative: no limit
        int32_t x = 0, y = 0, width = 0, height = 0;
        bool confirmHold = false;
        bool isMultiline = false;
    };

    static void show(const ShowInfo& info);
    // Removes the box and gives touches back to the game; reports nothing.
    static void hide();
    // Reports the current control's text as "complete", then hides the box.
    static void complete();
    // No effect: the box always spans the bottom of the safe area.
    static void updateRect(int x, int y, int width, int height);

    // The host's side. The person typed: the shown control's whole text becomes `text` (invalid
    // UTF-8 replaced), reported as typing is. Nothing while no box is shown.
    static void typeText(const std::string& text);
    // The person tapped the shown control's confirm button. Nothing while no box is shown.
    static void tapConfirm();
    static bool isShown();
    // The current control's text; empty before a control of the current kind exists.
    static std::string getText();
    // The request the box was last shown with.
    static const ShowInfo& getShowInfo();
};

} // namespace pellum2d
