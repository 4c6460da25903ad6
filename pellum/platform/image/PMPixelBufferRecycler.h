// Freed pixel buffers kept for the next decodes of the same size. A picture handed to a script
// lives on as an array buffer until the garbage collector frees it, usually together with many
// others; the allocator then gives that memory back to the system, and the next decode gets
// fresh pages that the kernel must clear first, which costs a good part of a decode. Keeping a
// bounded number of bytes of freed buffers lets the next pictures of the same size (atlases
// and textures mostly share a few sizes) reuse them. Any thread may take and give: decoders
// run on worker threads, and array buffers are freed on the script thread or on the garbage
// collector's own threads.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <vector>

namespace pellum2d {

class PixelBufferRecycler {
public:
    // Smaller buffers come cheaply from malloc's own free lists and are never kept.
    static constexpr size_t kMinimumSize = 256 * 1024;
    // What the shared recycler holds at most.
    static constexpr size_t kDefaultCapacity = 64 * 1024 * 1024;
    // A buffer no decode has taken for this long goes: what a burst of loading leaves behind
    // must not stay for the rest of the game.
    static constexpr std::chrono::milliseconds kIdleLimit{2000};
    using Clock = std::chrono::steady_clock;

    // The recycler the image decoders take from and the script image loader gives to. It is
    // closed until the script engine opens it, and never destroyed (decoder threads may still
    // be running at exit); closing it frees what it holds.
    static PixelBufferRecycler* getInstance();

    // Closed at first: nothing is kept until open().
    explicit PixelBufferRecycler(size_t capacity);
    ~PixelBufferRecycler();

    PixelBufferRecycler(const PixelBufferRecycler&) = delete;
    PixelBufferRecycler& operator=(const PixelBufferRecycler&) = delete;

    // A kept buffer of exactly `size` bytes, which the caller now owns and frees with free()
    // or gives back; null when there is none. Its bytes are left over from an earlier picture.
    unsigned char* take(size_t size);
    // Takes over `data`, a block from malloc or posix_memalign used for `size` bytes (null is
    // ignored). Kept when the recycler is open, the size is at least kMinimumSize and within
    // the bound (the oldest kept buffers make room for it); freed otherwise.
    void give(void* data, size_t size);

    // Frees the buffers kept for longer than kIdleLimit before `now`; the frame loop calls it.
    void releaseIdle(Clock::time_point now);

    // Starts keeping buffers.
    void open();
    // Frees every kept buffer; until the next open(), given buffers are freed at once.
    void close();

    size_t heldBytes() const;
    size_t heldCount() const;

private:
    // Takes the oldest kept buffers off the list while `drop(kept)` holds; the caller frees them
    // outside the lock. Called with the lock held.
    template <typename Drop>
    void takeOldestWhile(Drop drop, std::vector<void*>* evicted);

    struct Kept {
        unsigned char* data;
        size_t size;
        Clock::time_point keptSince;
    };

    const size_t _capacity;
    mutable std::mutex _mutex;
    // Oldest first.
    std::vector<Kept> _kept;
    size_t _heldBytes = 0;
    bool _open = false;
};

// Memory for `size` bytes of pixels that a decoder writes once from top to bottom: a kept
// buffer of that size from the shared recycler, or else fresh malloc memory (faulted in at once,
// in huge pages where the system allows, when it is large). Freed with free() or given to the
// recycler.
unsigned char* allocatePixelBuffer(size_t size);

} // namespace pellum2d
