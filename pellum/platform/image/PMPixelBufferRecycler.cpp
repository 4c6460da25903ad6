// PixelBufferRecycler: a bounded list of freed pixel buffers, oldest first, under one lock; and
// the allocation of pixel buffers that takes from it.
#include "platform/image/PMPixelBufferRecycler.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

namespace pellum2d {

namespace {

void freeAll(std::vector<void*>& buffers)
{
    for (void* buffer : buffers) free(buffer);
    buffers.clear();
}

// Faulting fresh memory in one page at a time costs more than a decode on a virtualised
// machine; huge pages (one fault per 2 MiB) or one request for the whole range (where huge
// pages are not to be had) cost a fraction of it. Both are hints: the memory stays plain
// malloc memory.
constexpr size_t kPrefaultMinimum = 256 * 1024;
constexpr size_t kHugePage = 2 * 1024 * 1024;

} // namespace

unsigned char* allocatePixelBuffer(size_t size)
{
    // Pages of a buffer a script freed are already in place: no fault, no clearing.
    if (unsigned char* kept = PixelBufferRecycler::getInstance()->take(size)) return kept;
    void* memory = nullptr;
    if (size < kPrefaultMinimum || posix_memalign(&memory, kHugePage, size) != 0) {
        return static_cast<unsigned char*>(malloc(size));
    }
    // Only whole pages inside the allocation are advised; the tail page may hold other data.
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t whole = page > 0 ? size / page * page : 0;
    if (whole > 0) {
#ifdef MADV_HUGEPAGE
        madvise(memory, whole, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
        madvise(memory, whole, MADV_POPULATE_WRITE);
#endif
    }
    return static_cast<unsigned char*>(memory);
}

template <typename Drop>
void PixelBufferRecycler::takeOldestWhile(Drop drop, std::vector<void*>* evicted)
{
    size_t count = 0;
    while (count < _kept.size() && drop(_kept[count])) {
        _heldBytes -= _kept[count].size;
        evicted->push_back(_kept[count].data);
        ++count;
    }
    _kept.erase(_kept.begin(), _kept.begin() + static_cast<std::ptrdiff_t>(count));
}

PixelBufferRecycler* PixelBufferRecycler::getInstance()
{
    static auto* instance = new PixelBufferRecycler(kDefaultCapacity);
    return instance;
}

PixelBufferRecycler::PixelBufferRecycler(size_t capacity) : _capacity(capacity) {}

PixelBufferRecycler::~PixelBufferRecycler() { close(); }

unsigned char* PixelBufferRecycler::take(size_t size)
{
    if (size < kMinimumSize) return nullptr;
    std::lock_guard<std::mutex> lock(_mutex);
    // The newest first: its pages are the likeliest still in the caches.
    for (size_t i = _kept.size(); i-- > 0;) {
        if (_kept[i].size != size) continue;
        unsigned char* data = _kept[i].data;
        _heldBytes -= size;
        _kept.erase(_kept.begin() + static_cast<std::ptrdiff_t>(i));
        return data;
    }
    return nullptr;
}

void PixelBufferRecycler::give(void* data, size_t size)
{
    if (!data) return;
    std::vector<void*> evicted;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // A block smaller than it claims would hand a later picture too little room.
        if (!_open || size < kMinimumSize || size > _capacity || malloc_usable_size(data) < size) {
            evicted.push_back(data);
        } else {
            takeOldestWhile([&](const Kept&) { return _heldBytes + size > _capacity; }, &evicted);
            _kept.push_back(Kept{static_cast<unsigned char*>(data), size, Clock::now()});
            _heldBytes += size;
        }
    }
    // Outside the lock: giving memory back to the system may take a while.
    freeAll(evicted);
}

void PixelBufferRecycler::releaseIdle(Clock::time_point now)
{
    std::vector<void*> evicted;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Kept in the order given, so the idle ones lead.
        takeOldestWhile([&](const Kept& kept) { return now - kept.keptSince > kIdleLimit; }, &evicted);
    }
    freeAll(evicted);
}

void PixelBufferRecycler::open()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _open = true;
}

void PixelBufferRecycler::close()
{
    std::vector<void*> evicted;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _open = false;
        takeOldestWhile([](const Kept&) { return true; }, &evicted);
    }
    freeAll(evicted);
}

size_t PixelBufferRecycler::heldBytes() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _heldBytes;
}

size_t PixelBufferRecycler::heldCount() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _kept.size();
}

} // namespace pellum2d
