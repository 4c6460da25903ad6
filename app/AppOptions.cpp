// Parsing of gameapp's command line.
#include "app/AppOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace pellum2d {

namespace {

// Turns the command line into an AppOptions value in one pass over argv. Each argument is split
// into a name and an optional inline value, matched against the known options and, where it is a
// number, converted by toLong or toFloat, which also enforce the range. The values gather in a
// local result that reaches the caller only when every argument was accepted, so a refused command
// line changes nothing but the error text.
bool toLong(const char* text, long min, long max, long* out)
{
    if (!text || !*text) return false;
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so a stale value would refuse a good
    // number.
    errno = 0;
    long v = strtol(text, &end, 10);
    // Leftover text is refused as well as overflow: for "60x" end points at the x. On failure *out
    // stays untouched.
    if (errno || *end || v < min || v > max) return false;
    *out = v;
    return true;
}

bool toFloat(const char* text, float min, float max, float* out)
{
    // Without this check an empty part, as in "1,,2,3", would read as 0 and pass for an inset.
    if (!text || !*text) return false;
    char* end = nullptr;
    errno = 0;
    float v = strtof(text, &end);
    // strtof accepts "nan" and "inf", and NaN would slip through both range comparisons, as each
    // is false for it.
    if (errno || *end || !std::isfinite(v) || v < min || v > max) return false;
    *out = v;
    return true;
}

} // namespace

const char* appUsage()
{
    // The defaults quoted here repeat the initialisers in AppOptions and have to change with them.
    return "usage: gameapp [--root DIR] [--writable DIR] [--size WxH] [--scale S] [--safe-area T,L,B,R]\n"
           "               [--frames N] [--fps N] [--screenshot FILE] [--events FILE] [--window] [--first-frame-time]\n"
           "               [--help]\n"
           "  --root DIR         the game folder (default: the sample game)\n"
           "  --writable DIR     the writable folder (default: ~/.local/share/pellum2d/)\n"
           "  --size WxH         screen size in points (default 375x667)\n"
           "  --scale S          screen scale, pixels per point (default 2)\n"
           "  --safe-area T,L,B,R  safe-area insets in points (default 0,0,0,0)\n"
           "  --frames N         stop after N display refreshes (headless refreshes then come back to back)\n"
           "  --fps N            display refresh rate (default 60; paces headless frames too)\n"
           "  --screenshot FILE  write the last frame as PNG\n"
           "  --events FILE      host event script (see README)\n"
           "  --window           show an X11 window (the mouse is finger 0) instead of running headless\n"
           "  --first-frame-time print the monotonic clock's time when the first frame has been presented\n";
}

int parseAppOptions(int argc, const char* const* argv, AppOptions* options, std::string* error)
{
    AppOptions result;
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return 2;
    };
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        std::string value;
        bool hasValue = false;
        size_t equals = name.find('=');
        // The split is at the first '=', so "--root=a=b" gives the value "a=b".
        if (name.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
            hasValue = true;
        }
        // Takes the inline value or else the next argument, moving i past it; value is meaningful
        // only after this has returned true.
        auto needValue = [&]() -> bool {
            if (hasValue) return true;
            if (i + 1 >= argc) return false;
            value = argv[++i];
            return true;
        };
        if (name == "--help" || name == "-h") {
            // Parsing goes on after help, so a bad option later on the line still returns 2.
            result.help = true;
        } else if (name == "--window") {
            result.window = true;
        } else if (name == "--first-frame-time") {
            result.firstFrameTime = true;
        } else if (name == "--root" || name == "--writable" || name == "--screenshot" || name == "--events") {
            if (!needValue() || value.empty()) return fail(name + " needs a value");
            if (name == "--root") result.root = value;
            else if (name == "--writable") result.writable = value;
            else if (name == "--screenshot") result.screenshot = value;
            else result.events = value;
        } else if (name == "--size") {
            if (!needValue()) return fail("--size needs WxH");
            size_t x = value.find('x');
            long w = 0, h = 0;
            if (x == std::string::npos || !toLong(value.substr(0, x).c_str(), 1, 8192, &w) ||
                !toLong(value.substr(x + 1).c_str(), 1, 8192, &h))
                return fail("--size needs WxH in points, each 1 to 8192: '" + value + "'");
            result.width = static_cast<int>(w);
            result.height = static_cast<int>(h);
        } else if (name == "--scale") {
            if (!needValue() || !toFloat(value.c_str(), 1, 8, &result.scale))
                return fail("--scale needs a number from 1 to 8");
        } else if (name == "--safe-area") {
            if (!needValue()) return fail("--safe-area needs T,L,B,R");
            float v[4];
            size_t start = 0;
            for (int k = 0; k < 4; ++k) {
                size_t comma = value.find(',', start);
                // The first three numbers must be followed by a comma and the fourth must not:
                // "1,2,3" fails at k = 2, "1,2,3,4,5" at k = 3.
                if ((k < 3) != (comma != std::string::npos)) return fail("--safe-area needs four numbers T,L,B,R");
                std::string part = value.substr(start, k < 3 ? comma - start : std::string::npos);
                if (!toFloat(part.c_str(), 0, 8192, &v[k])) return fail("--safe-area needs four numbers T,L,B,R");
                // For "44,0,34,0" start goes 0, 3, 5, 8. On the last pass comma is npos and the
                // sum wraps to 0, which nothing reads.
                start = comma + 1;
            }
            result.safeTop = v[0];
            result.safeLeft = v[1];
            result.safeBottom = v[2];
            result.safeRight = v[3];
        } else if (name == "--frames") {
            long n = 0;
            if (!needValue() || !toLong(value.c_str(), 1, 1000000000L, &n)) return fail("--frames needs a positive count");
            result.frames = static_cast<unsigned long>(n);
        } else if (name == "--fps") {
            long n = 0;
            if (!needValue() || !toLong(value.c_str(), 1, 1000, &n)) return fail("--fps needs a rate from 1 to 1000");
            result.fps = static_cast<int>(n);
            // Tells an explicit --fps 60 from the default of 60.
            result.fpsGiven = true;
        } else {
            return fail("unknown option '" + std::string(argv[i]) + "'");
        }
    }
    if (options) *options = result;
    return result.help ? 1 : 0;
}

} // namespace pellum2d
