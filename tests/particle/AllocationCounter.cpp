// The counting operator new of the particle tests.
#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define PARTICLE_TEST_COUNTS_ALLOCATIONS 0
#else
#define PARTICLE_TEST_COUNTS_ALLOCATIONS 1
#endif

namespace {
std::atomic<bool> g_counting{false};
std::atomic<size_t> g_allocations{0};
} // namespace

#if PARTICLE_TEST_COUNTS_ALLOCATIONS
namespace {

void* counted(size_t size) noexcept
{
    if (g_counting) ++g_allocations;
    return std::malloc(size == 0 ? 1 : size);
}

} // namespace

// Every form that a plain delete may free is replaced together: a nothrow or array new left to
// the library (or to a sanitizer's allocator) would hand our free() memory it did not allocate.
void* operator new(size_t size)
{
    if (void* p = counted(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size)
{
    if (void* p = counted(size)) return p;
    throw std::bad_alloc();
}
void* operator new(size_t size, const std::nothrow_t&) noexcept { return counted(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return counted(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#endif

namespace particletest {

bool canCountAllocations() { return PARTICLE_TEST_COUNTS_ALLOCATIONS != 0; }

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
