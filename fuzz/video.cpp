// Fuzz target: a video container and its pictures from bytes in memory, read, decoded and
// converted to BGRA frames as the video player does, then sought into and read on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/image/PMImageDeviceSupport.h"
#include "widgets/linux/PMVideoStream.h"

namespace {

// What the player relies on: whole rows of at least the width, 64-byte aligned, every byte there.
void checkFrame(const pellum2d::VideoFrame& frame)
{
    if (frame.width <= 0 || frame.height <= 0 || frame.bytesPerRow < frame.width * 4 || frame.bytesPerRow % 64 != 0 ||
        frame.pixels.size() != static_cast<size_t>(frame.bytesPerRow) * static_cast<size_t>(frame.height) ||
        !(frame.duration > 0)) {
        abort();
    }
    volatile unsigned sum = 0;
    for (uint8_t byte : frame.pixels) sum += byte;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Small pictures keep each run cheap; the limit check itself is what protects larger ones.
    static const bool limited = (pellum2d::setImageDecodeLimits({512, int64_t(1) << 18}), true);
    (void)limited;
    pellum2d::VideoStream stream;
    std::string error;
    if (!stream.openMemory(data, size, &error)) return 0;
    pellum2d::VideoFrame frame;
    for (int i = 0; i < 32 && stream.next(&frame); ++i) checkFrame(frame);
    if (stream.seek(0.5)) {
        for (int i = 0; i < 4 && stream.next(&frame); ++i) checkFrame(frame);
    }
    return 0;
}
