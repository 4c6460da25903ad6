// The engine's log: formatted lines on standard output, flushed at once.
#pragma once

namespace pellum2d {

// Formats like printf, appends a line end and writes to standard output. Messages longer
// than about 16 KiB are cut.
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace pellum2d
