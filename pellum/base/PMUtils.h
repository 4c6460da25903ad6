// Small free helpers used across the engine: locale-independent-length number parsing,
// wall-clock time and rounding up to a power of two; plus the shared empty string.
#pragma once

#include <string>

namespace pellum2d {

// An empty string for functions that return a const reference and have nothing to give.
extern const std::string STD_STRING_EMPTY;

namespace utils {

// Parses a decimal number. Reads at most the first 255 bytes and at most 7 decimals, so
// very long texts cannot overflow the parser's buffer. A null text gives 0.
double atof(const char* str);

// Wall-clock seconds (with microseconds) since the epoch.
double gettime();

// The smallest power of two not below x, for 1 <= x <= 2^30; 0 for 0.
int nextPOT(int x);

} // namespace utils
} // namespace pellum2d
