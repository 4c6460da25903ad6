// The engine's log function.
#include "base/PMLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pellum2d {

namespace {
constexpr int kLogBufferSize = 16 * 1024;
}

void log(const char* format, ...)
{
    int bufferSize = kLogBufferSize;
    char* buffer = nullptr;
    while (true) {
        buffer = static_cast<char*>(malloc(bufferSize));
        if (!buffer) return;
        va_list args;
        va_start(args, format);
        // Leave room for the line end and the terminator; a longer message is cut.
        int written = vsnprintf(buffer, bufferSize - 3, format, args);
        va_end(args);
        if (written >= 0) break;
        // Only a formatting error makes the buffer grow.
        free(buffer);
        bufferSize *= 2;
        if (bufferSize > 64 * kLogBufferSize) return;
    }
    strcat(buffer, "\n");
    fputs(buffer, stdout);
    fflush(stdout);
    free(buffer);
}

} // namespace pellum2d
