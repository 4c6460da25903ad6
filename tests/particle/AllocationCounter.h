// Counts the allocations this test program makes while counting is on (the program replaces
// the global operator new). Sanitizer builds keep their own operator new, and count nothing.
#pragma once

#include <cstddef>

namespace particletest {

// False when this build cannot count (the sanitizers own operator new).
bool canCountAllocations();
void startCountingAllocations();
// The allocations since the start.
size_t stopCountingAllocations();

} // namespace particletest
