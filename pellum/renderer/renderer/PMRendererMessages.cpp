// Printing of the renderer's fixed diagnostics.
#include "renderer/renderer/PMRendererMessages.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace pellum2d {
namespace renderer {

void rendererMessage(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vfprintf(stdout, format, args);
    va_end(args);
    const size_t length = strlen(format);
    if (length == 0 || format[length - 1] != '\n') fputc('\n', stdout);
    fflush(stdout);
}

} // namespace renderer
} // namespace pellum2d
