// The host event script of gameapp's --events option: one event per line at a frame number,
// standing in for the fingers, the life cycle and the screen of a device. Format (README):
//   <frame> touch began|moved|ended|cancelled <finger> <x> <y> [<finger> <x> <y> ...]
//   <frame> pause | resume | memory-warning | quit
//   <frame> resize <width> <height>
//   <frame> orientation portrait|upside-down|landscape-left|landscape-right|face-up|face-down
//   <frame> text <the rest of the line>   (the shown text-input box's whole text becomes it)
//   <frame> confirm                       (the shown text-input box's confirm button is tapped)
//   <frame> message <one JSON string>   (the host posts it to the scripts' ReceiveMsg)
//   <frame> motion <ux> <uy> <uz> <gx> <gy> <gz> <rx> <ry> <rz>
//                  (a sample of fused device motion: user acceleration and gravity in g,
//                   rotation rate in radians per second)
//   <frame> accelerometer <x> <y> <z>   (a device without fused motion: the raw reading in g)
// Blank lines and lines starting with '#' are ignored. Frames count the display's refresh
// ticks from 1; events of one frame are delivered in file order before that frame runs, each
// after what the one before posted to the main queue has run.
#pragma once

#include <string>
#include <vector>

namespace pellum2d {

struct HostEvent {
    enum class Type {
        TouchBegan, TouchMoved, TouchEnded, TouchCancelled,
        Pause, Resume, Resize, Orientation, MemoryWarning, Text, Quit, Message, Confirm,
        Motion, Accelerometer,
    };
    struct Finger {
        long id;
        float x, y;   // view points
    };

    unsigned long frame = 0;
    Type type = Type::Quit;
    std::vector<Finger> fingers;   // touches
    int width = 0, height = 0;     // resize, in points
    int orientation = 0;           // the platform's device orientation number
    std::string text;              // text, message
    float motion[9] = {};          // motion: user acceleration, gravity, rotation rate;
                                   // accelerometer: the first three
    int line = 0;                  // source line, for messages
};

class HostEventScript {
public:
    // Parses the whole text. On the first bad line returns false with `error` naming the line.
    bool parse(const std::string& text, std::string* error);
    bool load(const std::string& path, std::string* error);

    const std::vector<HostEvent>& events() const { return _events; }
    // The events of `frame` in file order (frames are visited in increasing order).
    std::vector<HostEvent> take(unsigned long frame);

private:
    std::vector<HostEvent> _events;   // sorted by frame, stable
    size_t _next = 0;
};

} // namespace pellum2d
