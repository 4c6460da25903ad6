// Which GPU texture formats the image readers may keep compressed, and how large a picture
// they accept. By default the answers come from Configuration (the GL context's capabilities);
// a host without a GL context, or a test, can install its own answers instead.
#pragma once

#include <cstdint>

namespace pellum2d {

struct ImageDeviceSupport {
    bool npot = true;
    bool pvrtc = false;
    bool etc = false;
    bool etc2 = false;
    bool astc = false;
    bool s3tc = false;
    bool bgra8888 = false;
    int maxTextureSize = 0; // pixels on each side; 0 when unknown
};

// The answers in force: the installed ones, or Configuration's.
ImageDeviceSupport getImageDeviceSupport();
// Installs answers that replace Configuration's; null goes back to Configuration. Set it
// before any decode starts: the readers only read it.
void setImageDeviceSupport(const ImageDeviceSupport* support);

// The largest picture a reader accepts. Every reader checks the size a file claims against it
// before it allocates pixels, so a few hundred bytes cannot claim gigabytes. maxDecodingBytes
// bounds what the decodes on worker threads hold together (PMImageDecodeBudget.h): by default
// one picture of the largest accepted size.
struct ImageDecodeLimits {
    static constexpr int kFallbackMaxSide = 16384;
    static constexpr int64_t kDefaultMaxPixels = int64_t(8192) * 8192;
    static constexpr int64_t kDefaultMaxDecodingBytes = int64_t(512) << 20;
    int maxSide = 0; // pixels on each side; 0: the device's maximum texture size (kFallbackMaxSide when unknown)
    int64_t maxPixels = kDefaultMaxPixels; // width x height
    int64_t maxDecodingBytes = kDefaultMaxDecodingBytes; // negative: no bound
};

ImageDecodeLimits getImageDecodeLimits();
// Safe to change at any time; a decode already past its size check keeps the old answer.
void setImageDecodeLimits(const ImageDecodeLimits& limits);
// True when a picture of width x height is within the limits; otherwise logs a line naming
// the reader and the limit passed, and returns false. Under an ImageDecodeBudgetScope it also
// reserves the picture's pixel memory, waiting for it when other decodes hold the budget.
bool checkImageDecodeSize(const char* reader, uint64_t width, uint64_t height);

} // namespace pellum2d
