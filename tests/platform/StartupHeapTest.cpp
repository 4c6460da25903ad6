// The start-up heap: what it touches ahead, when it stops, and that the heap then serves the
// block from huge pages where the system gives them.
#include <gtest/gtest.h>
#include <malloc.h>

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

// The huge-page bytes resident in the mapping that holds an address.
size_t hugePageBytesAt(const void* address)
{
    const auto at = reinterpret_cast<uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        unsigned long start = 0, end = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx ", &start, &end) == 2) {
            inside = start <= at && at < end;
        } else if (inside && line.rfind("AnonHugePages:", 0) == 0) {
            return std::strtoull(line.c_str() + 14, nullptr, 10) * 1024;
        }
    }
    return 0;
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
        {64 * kMiB, 64 * kMiB, 31 * kMiB},   // the largest block the heap serves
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

TEST(StartupHeapTest, TheHeapServesTheBlockFromHugePages)
{
    if (!kSystemAllocator) GTEST_SKIP() << "another allocator stands in for the C library's";
    ASSERT_EQ(prepareStartupHeap(12 * kMiB, 12 * kMiB, [] { return false; }), 12 * kMiB);
    // A block that size now comes from the heap rather than a mapping of its own.
    const int mappedBefore = mallinfo2().hblks;
    auto* block = static_cast<char*>(malloc(10 * kMiB));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(mallinfo2().hblks, mappedBefore);
    const size_t huge = hugePageBytesAt(block + 5 * kMiB);
    free(block);
    if (!hugePagesOnRequest()) GTEST_SKIP() << "the system gives no huge pages on request";
    EXPECT_GE(huge, 4 * kMiB);
}
