// The start-up heap: what it touches ahead, when it stops, and that the heap then serves the
// block, from huge pages where the system gives them.
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/linux/PMStartupHeap.h"

using namespace pellum2d;

namespace {

constexpr size_t kMiB = 1u << 20;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSystemAllocator = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSystemAllocator = false;
#else
constexpr bool kSystemAllocator = true;
#endif
#else
constexpr bool kSystemAllocator = true;
#endif

// Whether the mapping that holds an address is marked for huge pages.
bool markedForHugePages(const void* address)
{
    const auto at = reinterpret_cast<uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        unsigned long start = 0, end = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx ", &start, &end) == 2) {
            inside = start <= at && at < end;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            return line.find(" hg") != std::string::npos;
        }
    }
    return false;
}

// What a start sees: the first preparation in the process, asked for more than it can give,
// leaves the largest block it can ready in the heap. Exits 0 when it does.
[[noreturn]] void prepareTheLargestBlock()
{
    const size_t ready = 30 * kMiB;
    if (prepareStartupHeap(64 * kMiB, 64 * kMiB, [] { return false; }) != ready) _exit(1);
    // A block that size now comes from the heap rather than a mapping of its own, from the
    // part of it marked for huge pages.
    const int mappedBefore = mallinfo2().hblks;
    auto* block = static_cast<char*>(malloc(ready - kMiB));
    if (!block || mallinfo2().hblks != mappedBefore) _exit(2);
    if (hugePagesOnRequest() && !markedForHugePages(block + ready / 2)) _exit(3);
    _exit(0);
}

} // namespace

TEST(StartupHeapTest, TouchesWhatItIsAskedUpToItsLargestBlock)
{
    struct Case {
        size_t bytes, touch, expected;
    };
    const Case cases[] = {
        {8 * kMiB, 3 * kMiB + 123, 3 * kMiB + 123},
        {8 * kMiB, 20 * kMiB, 8 * kMiB},     // never more than the block
        {64 * kMiB, 64 * kMiB, 30 * kMiB},   // the largest block the heap serves
        {0, 4 * kMiB, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(prepareStartupHeap(c.bytes, c.touch, [] { return false; }), c.expected) << c.bytes << " " << c.touch;
    }
}

TEST(StartupHeapTest, StopsWhenAsked)
{
    EXPECT_EQ(prepareStartupHeap(8 * kMiB, 8 * kMiB, [] { return true; }), 0u);
    int asked = 0;
    const size_t touched = prepareStartupHeap(8 * kMiB, 8 * kMiB, [&asked] { return ++asked > 2; });
    EXPECT_GT(touched, 0u);
    EXPECT_LT(touched, 8 * kMiB);
}

TEST(StartupHeapDeathTest, AStartGetsTheLargestBlockFromTheHeap)
{
    if (!kSystemAllocator) GTEST_SKIP() << "another allocator stands in for the C library's";
    // In a process of its own, whose heap no earlier test has moved.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(prepareTheLargestBlock(), ::testing::ExitedWithCode(0), "");
}
