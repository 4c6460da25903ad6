// Start-up heap preparation. Memory fresh from the system costs a page fault for every 4 KiB
// page first written, and on a virtual machine a fault can cost ten microseconds: the software
// GL driver's view buffers (which it zeroes) and its first shader compiles (many small blocks)
// take thousands of them. Transparent huge pages bring 2 MiB in at a fault; the C library asks
// for them on its own heap when its "glibc.malloc.hugetlb" tunable is set, which a program can
// only do for itself before it starts, so this asks for them on the part of the heap the start
// needs. What is touched ahead is done while the thread would otherwise wait.
#include "platform/linux/PMStartupHeap.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace pellum2d {

namespace {

constexpr uintptr_t kPageBytes = 4096;
constexpr uintptr_t kHugePageBytes = 2u << 20;
constexpr uintptr_t kTouchesBetweenStops = 256u << 10;
// The C library's threshold for mapping a block of its own follows the largest mapped block
// freed, up to this size.
constexpr size_t kLargestMappingThreshold = 32u << 20;
constexpr size_t kMappedMargin = 1u << 20;
// The largest block this makes the heap serve: a block a margin larger, with its header, must
// still move the threshold.
constexpr size_t kLargestHeapBlock = kLargestMappingThreshold - 2 * kMappedMargin;

} // namespace

bool hugePagesOnRequest()
{
    std::ifstream file("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    std::getline(file, modes);
    return modes.find("[always]") != std::string::npos || modes.find("[madvise]") != std::string::npos;
}

size_t prepareStartupHeap(size_t bytes, size_t touchBytes, const std::function<bool()>& stop)
{
    bytes = std::min(bytes, kLargestHeapBlock);
    touchBytes = std::min(touchBytes, bytes);
    if (bytes == 0) return 0;
    // A larger block is mapped and handed back first, which moves the mapping threshold above
    // `bytes`: the block below comes from the heap, and the heap keeps it once freed (its trim
    // threshold is twice the mapping one).
    // Volatile stores: the blocks are never read, and the compiler must not drop them.
    if (auto* mapped = static_cast<volatile char*>(malloc(bytes + kMappedMargin))) {
        mapped[0] = 0;
        free(const_cast<char*>(mapped));
    }
    char* block = static_cast<char*>(malloc(bytes));
    if (!block) return 0;
    const uintptr_t start = reinterpret_cast<uintptr_t>(block);
    const uintptr_t hugeStart = (start + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
    const uintptr_t hugeEnd = (start + bytes) & ~(kHugePageBytes - 1);
    const bool huge = hugeEnd > hugeStart && hugePagesOnRequest() &&
                      madvise(reinterpret_cast<void*>(hugeStart), hugeEnd - hugeStart, MADV_HUGEPAGE) == 0;

    // One store a page: a huge page where there are huge pages, else every 4 KiB.
    const uintptr_t end = start + touchBytes;
    uintptr_t at = start;
    uintptr_t sinceStop = kTouchesBetweenStops;
    while (at < end) {
        if (sinceStop >= kTouchesBetweenStops) {
            if (stop()) break;
            sinceStop = 0;
        }
        *reinterpret_cast<volatile char*>(at) = 0;
        const uintptr_t page = huge && at >= hugeStart && at < hugeEnd ? kHugePageBytes : kPageBytes;
        const uintptr_t next = (at & ~(page - 1)) + page;
        sinceStop += next - at;
        at = next;
    }
    free(block);
    return std::min<uintptr_t>(at, end) - start;
}

} // namespace pellum2d
