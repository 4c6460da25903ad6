// Internal to the graphics device: every GL call the module issues goes through PM_GL, so
// that tests and tools can see how many calls a draw or an upload really sent to the driver;
// and the module's "E/renderer" / "W/renderer" messages go to standard output through one
// function that ends each message with exactly one line break.
#pragma once

#include <cstdint>

namespace pellum2d {
namespace gfxdetail {
extern uint64_t g_glCallCount;

void printMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
} // namespace gfxdetail
} // namespace pellum2d

#define PM_GL(call) (++::pellum2d::gfxdetail::g_glCallCount, call)
