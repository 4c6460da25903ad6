// The audio log line form shared by the engine, caches, players and decoder.
#include "audio/linux/AudioMacros.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "base/PMLog.h"

namespace pellum2d {
namespace audio {

void logLine(char level, const char* unit, int line, const char* format, ...)
{
    char buffer[2048];
    va_list args;
    va_start(args, format);
    int written = vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    if (written < 0) {
        return;
    }
    std::string text(buffer);
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    pellum2d::log("%c/%s(%d): %s", level, unit, line, text.c_str());
}

} // namespace audio
} // namespace pellum2d
