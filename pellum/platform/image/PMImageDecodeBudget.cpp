// The pixel-memory budget of decodes on worker threads.
#include "platform/image/PMImageDecodeBudget.h"

#include <utility>

#include "base/PMLog.h"
#include "platform/image/PMImageDeviceSupport.h"

namespace pellum2d {

namespace {

// Bounds the pixel memory that decodes hold together. A scope publishes its reservation through
// t_reservation, where checkImageDecodeSize finds it and calls reserve(), which blocks on _freed
// until the growth fits. The reservation's reset(), also run by its destructor, returns the bytes
// and wakes the waiters. _held and _closed are guarded by _mutex.
thread_local ImageDecodeReservation* t_reservation = nullptr;

uint64_t mebibytes(uint64_t bytes)
{
    // Rounds up: 1,048,577 bytes give 2.
    return (bytes + (1u << 20) - 1) >> 20;
}

} // namespace

// The source is left at zero, so its destructor gives nothing back and the bytes stay counted
// once.
ImageDecodeReservation::ImageDecodeReservation(ImageDecodeReservation&& other) noexcept
    : _bytes(std::exchange(other._bytes, 0))
{
}

ImageDecodeReservation& ImageDecodeReservation::operator=(ImageDecodeReservation&& other) noexcept
{
    if (this != &other) {
        // The old share goes back first; overwriting it would leave its bytes counted in _held.
        reset();
        _bytes = std::exchange(other._bytes, 0);
    }
    return *this;
}

ImageDecodeReservation::~ImageDecodeReservation()
{
    reset();
}

void ImageDecodeReservation::reset()
{
    if (_bytes > 0) ImageDecodeBudget::getInstance()->giveBack(std::exchange(_bytes, 0));
}

ImageDecodeBudget* ImageDecodeBudget::getInstance()
{
    static auto* budget = new ImageDecodeBudget();
    return budget;
}

bool ImageDecodeBudget::reserve(ImageDecodeReservation* reservation, uint64_t bytes)
{
    // Reservations only grow here: a request already covered succeeds without the lock, even when
    // closed.
    if (reservation == nullptr || bytes <= reservation->_bytes) return true;
    const uint64_t more = bytes - reservation->_bytes;
    const int64_t limit = getImageDecodeLimits().maxDecodingBytes;
    std::unique_lock<std::mutex> lock(_mutex);
    // What others hold: a picture waits for them, never for its own reservation.
    auto fits = [&] {
        // With a 512 MiB limit, a 300 MiB decode waits while another holds 300; once others is 0,
        // even 600 MiB goes ahead.
        const uint64_t others = _held - reservation->_bytes;
        return _closed || others == 0 || limit < 0 || _held + more <= static_cast<uint64_t>(limit);
    };
    if (!fits()) {
        log("Image decoding: a picture of %llu MiB waits for %llu MiB that other decodes hold",
            static_cast<unsigned long long>(mebibytes(bytes)),
            static_cast<unsigned long long>(mebibytes(_held - reservation->_bytes)));
        _freed.wait(lock, fits);
    }
    // fits() also holds after close(), so a wake-up alone does not mean there is room.
    if (_closed) return false;
    _held += more;
    reservation->_bytes = bytes;
    return true;
}

void ImageDecodeBudget::giveBack(uint64_t bytes)
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _held = bytes <= _held ? _held - bytes : 0;
    }
    // Waiters need different amounts; waking just one could pick a decode that still does not fit.
    _freed.notify_all();
}

void ImageDecodeBudget::close()
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _closed = true;
    }
    _freed.notify_all();
}

void ImageDecodeBudget::open()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _closed = false;
}

uint64_t ImageDecodeBudget::heldBytes() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _held;
}

ImageDecodeBudgetScope::ImageDecodeBudgetScope(ImageDecodeReservation* reservation)
{
    t_reservation = reservation;
}

ImageDecodeBudgetScope::~ImageDecodeBudgetScope()
{
    // Only the pointer goes; the reservation keeps its bytes until it is reset or destroyed.
    t_reservation = nullptr;
}

ImageDecodeReservation* ImageDecodeBudgetScope::current()
{
    return t_reservation;
}

} // namespace pellum2d
