// The native text-input box over the game view. Until the widget subsystem lands, a headless
// box holds the shown state and the text the host types into it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace pellum2d {

class EditBox {
public:
    struct ShowInfo {
        std::string defaultValue;
        std::string confirmType;
        std::string inputType;
        int32_t maxLength = 0;
        int32_t x = 0, y = 0, width = 0, height = 0;
        bool confirmHold = false;
        bool isMultiline = false;
    };

    static void show(const ShowInfo& info);
    static void hide();
    // Sends "complete" with the current text to the script callback, then hides the box.
    static void complete();
    static void updateRect(int x, int y, int width, int height);

    // Host side: what the user typed so far, and whether the box is on screen.
    static void setText(const std::string& text);
    static const std::string& getText();
    static bool isShown();
    // The request the box was last shown with.
    static const ShowInfo& getShowInfo();
    // The script text-input callback (event name, text); set by the script globals.
    static void setTextInputCallback(const std::function<void(const std::string&, const std::string&)>& callback);
};

} // namespace pellum2d
