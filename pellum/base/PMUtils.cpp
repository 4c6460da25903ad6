// Small free helpers shared across the engine.
#include "base/PMUtils.h"

#include <sys/time.h>

#include <cstdlib>
#include <cstring>

namespace pellum2d {

const std::string STD_STRING_EMPTY;

namespace utils {

double atof(const char* str)
{
    if (str == nullptr) return 0.0;

    constexpr size_t kBufferSize = 256;
    constexpr size_t kMaxDigitsAfterPoint = 7;
    char buf[kBufferSize];
    strncpy(buf, str, kBufferSize - 1);
    buf[kBufferSize - 1] = '\0';

    // Only the first few decimals matter; cutting them keeps the conversion quick and its
    // result stable for texts written with long fractions.
    char* dot = strchr(buf, '.');
    if (dot != nullptr && dot - buf + kMaxDigitsAfterPoint + 1 < kBufferSize) {
        dot[kMaxDigitsAfterPoint + 1] = '\0';
    }
    return ::atof(buf);
}

double gettime()
{
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1000000.0;
}

int nextPOT(int x)
{
    x = x - 1;
    x = x | (x >> 1);
    x = x | (x >> 2);
    x = x | (x >> 4);
    x = x | (x >> 8);
    x = x | (x >> 16);
    return x + 1;
}

} // namespace utils
} // namespace pellum2d
