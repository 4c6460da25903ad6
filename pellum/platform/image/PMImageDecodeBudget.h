// The pixel memory that decodes on worker threads may hold at once. Each picture's limit alone
// (ImageDecodeLimits) does not bound a burst: eight small files that each claim the largest
// picture would all be decoded side by side. A decode under an ImageDecodeBudgetScope reserves
// what its pixels need before the reader allocates them (checkImageDecodeSize does it) and keeps
// the reservation until its pixels are handed over; a decode that does not fit waits.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace pellum2d {

// Bytes a decode reserves per pixel: the decoded pixels and their widening to RGBA.
constexpr uint64_t kImageDecodeBytesPerPixel = 8;

// A share of the budget; given back when destroyed (on any thread).
class ImageDecodeReservation {
public:
    ImageDecodeReservation() = default;
    ImageDecodeReservation(ImageDecodeReservation&& other) noexcept;
    ImageDecodeReservation& operator=(ImageDecodeReservation&& other) noexcept;
    ImageDecodeReservation(const ImageDecodeReservation&) = delete;
    ImageDecodeReservation& operator=(const ImageDecodeReservation&) = delete;
    ~ImageDecodeReservation();

    uint64_t bytes() const { return _bytes; }
    void reset();

private:
    friend class ImageDecodeBudget;
    uint64_t _bytes = 0;
};

class ImageDecodeBudget {
public:
    // Lives for the process, so that a reservation may end at any time.
    static ImageDecodeBudget* getInstance();

    // Grows the reservation to `bytes`, waiting while that would pass the budget
    // (ImageDecodeLimits::maxDecodingBytes) and other reservations are held: a picture larger than
    // the whole budget waits until it is alone. False, reserving nothing more, when the budget is
    // closed (or closes while waiting).
    bool reserve(ImageDecodeReservation* reservation, uint64_t bytes);
    // Wakes every waiting decode and refuses reservations until open(); held ones stay valid.
    void close();
    void open();
    uint64_t heldBytes() const;

private:
    friend class ImageDecodeReservation;
    ImageDecodeBudget() = default;
    void giveBack(uint64_t bytes);

    mutable std::mutex _mutex;
    std::condition_variable _freed;
    uint64_t _held = 0;
    bool _closed = false;
};

// While alive, the image readers on this thread reserve into `reservation` before they allocate
// a picture's pixels. Scopes do not nest.
class ImageDecodeBudgetScope {
public:
    explicit ImageDecodeBudgetScope(ImageDecodeReservation* reservation);
    ~ImageDecodeBudgetScope();
    ImageDecodeBudgetScope(const ImageDecodeBudgetScope&) = delete;
    ImageDecodeBudgetScope& operator=(const ImageDecodeBudgetScope&) = delete;

    // The reservation of this thread's scope, or null outside any.
    static ImageDecodeReservation* current();
};

} // namespace pellum2d
