// The counting operator new of the particle tests.
#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<bool> g_counting{false};
std::atomic<size_t> g_allocations{0};
} // namespace

void* operator new(size_t size)
{
    if (g_counting) ++g_allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace particletest {

void startCountingAllocations()
{
    g_allocations = 0;
    g_counting = true;
}

size_t stopCountingAllocations()
{
    g_counting = false;
    return g_allocations;
}

} // namespace particletest
