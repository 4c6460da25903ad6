// Counts the allocations this test program makes while counting is on (the program replaces
// the global operator new).
#pragma once

#include <cstddef>

namespace particletest {

void startCountingAllocations();
// The allocations since the start.
size_t stopCountingAllocations();

} // namespace particletest
