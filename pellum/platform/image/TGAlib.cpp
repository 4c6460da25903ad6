// TGA reader. Every size the header declares is checked against the bytes present before the
// pixel buffer is allocated, so a short or damaged file fails instead of reading past its end.
#include "platform/image/TGAlib.h"

#include "base/PMLog.h"
#include "platform/image/PMImageDeviceSupport.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace pellum2d {

namespace {

constexpr ssize_t kHeaderSize = 18;
constexpr unsigned char kTopLeftOrigin = 0x20;

unsigned readLE16(const unsigned char* p) { return static_cast<unsigned>(p[0]) | (static_cast<unsigned>(p[1]) << 8); }

// Pixel data follows the header, the image-identification field and any colour map.
ssize_t pixelDataOffset(const unsigned char* buffer)
{
    ssize_t offset = kHeaderSize + buffer[0];
    if (buffer[1] == 1) {
        const ssize_t entries = readLE16(buffer + 5);
        const ssize_t entryBytes = (buffer[7] + 7) / 8;
        offset += entries * entryBytes;
    }
    return offset;
}

size_t bytesPerPixel(const sImageTGA* info) { return info->pixelDepth / 8; }

size_t pixelCount(const sImageTGA* info)
{
    return static_cast<size_t>(info->width) * static_cast<size_t>(info->height);
}

// TGA stores blue first; GL wants red first.
void swapRedBlue(unsigned char* pixel, size_t pixelBytes)
{
    if (pixelBytes >= 3) std::swap(pixel[0], pixel[2]);
}

// 16-bit TGA pixels are little-endian A1R5G5B5; the image is labelled RGB5A1, which GL reads as
// native 16-bit values with red in the top bits and alpha in the lowest. Without attribute bits
// (descriptor bits 0-3) the top bit carries nothing and the pixel is opaque.
void convertToRGB5A1(sImageTGA* info, bool hasAlphaBit)
{
    const size_t pixels = pixelCount(info);
    unsigned char* p = info->imageData;
    for (size_t i = 0; i < pixels; ++i, p += 2) {
        const unsigned stored = readLE16(p);
        const unsigned r = (stored >> 10) & 0x1F;
        const unsigned g = (stored >> 5) & 0x1F;
        const unsigned b = stored & 0x1F;
        const unsigned a = hasAlphaBit ? (stored >> 15) & 1 : 1;
        const uint16_t out = static_cast<uint16_t>((r << 11) | (g << 6) | (b << 1) | a);
        memcpy(p, &out, 2);
    }
}

// The fewest bytes a run-length stream needs to produce the image: every packet gives at most
// 128 pixels and costs its header byte plus at least one pixel.
size_t minimumRLEBytes(const sImageTGA* info)
{
    const size_t packets = (pixelCount(info) + 127) / 128;
    return packets * (1 + bytesPerPixel(info));
}

} // namespace

bool tgaLoadHeader(const unsigned char* buffer, ssize_t bufSize, sImageTGA* info)
{
    if (!buffer || bufSize < kHeaderSize) {
        info->status = TGA_ERROR_MEMORY;
        return false;
    }
    info->type = buffer[2];
    info->width = static_cast<int16_t>(readLE16(buffer + 12));
    info->height = static_cast<int16_t>(readLE16(buffer + 14));
    info->pixelDepth = buffer[16];
    info->flipped = (buffer[17] & kTopLeftOrigin) ? 1 : 0;
    if (info->width <= 0 || info->height <= 0) {
        log("TGA: unusable image size %d x %d", info->width, info->height);
        info->status = TGA_ERROR_MEMORY;
        return false;
    }
    return true;
}

bool tgaLoadImageData(const unsigned char* buffer, ssize_t bufSize, sImageTGA* info)
{
    const size_t pixelBytes = bytesPerPixel(info);
    const size_t total = pixelCount(info) * pixelBytes;
    const ssize_t offset = pixelDataOffset(buffer);
    if (offset > bufSize || static_cast<size_t>(bufSize - offset) < total) {
        info->status = TGA_ERROR_READING_FILE;
        return false;
    }
    memcpy(info->imageData, buffer + offset, total);
    if (pixelBytes >= 3) {
        for (size_t i = 0; i < total; i += pixelBytes) swapRedBlue(info->imageData + i, pixelBytes);
    }
    return true;
}

bool tgaLoadRLEImageData(const unsigned char* buffer, ssize_t bufSize, sImageTGA* info)
{
    const size_t pixelBytes = bytesPerPixel(info);
    const size_t pixels = pixelCount(info);
    size_t pos = static_cast<size_t>(pixelDataOffset(buffer));
    const size_t end = static_cast<size_t>(bufSize);
    unsigned char* out = info->imageData;
    size_t produced = 0;
    while (produced < pixels) {
        if (pos >= end) {
            info->status = TGA_ERROR_READING_FILE;
            return false;
        }
        const unsigned char packet = buffer[pos++];
        // A run never spills past the image, whatever its header says.
        const size_t count = std::min<size_t>((packet & 0x7F) + 1, pixels - produced);
        if (packet & 0x80) {
            if (end - pos < pixelBytes) {
                info->status = TGA_ERROR_READING_FILE;
                return false;
            }
            unsigned char pixel[4] = {0, 0, 0, 0};
            memcpy(pixel, buffer + pos, pixelBytes);
            pos += pixelBytes;
            swapRedBlue(pixel, pixelBytes);
            for (size_t i = 0; i < count; ++i, out += pixelBytes) memcpy(out, pixel, pixelBytes);
        } else {
            if ((end - pos) / pixelBytes < count) {
                info->status = TGA_ERROR_READING_FILE;
                return false;
            }
            for (size_t i = 0; i < count; ++i, out += pixelBytes, pos += pixelBytes) {
                memcpy(out, buffer + pos, pixelBytes);
                swapRedBlue(out, pixelBytes);
            }
        }
        produced += count;
    }
    return true;
}

void tgaFlipImage(sImageTGA* info)
{
    const size_t rowBytes = static_cast<size_t>(info->width) * bytesPerPixel(info);
    auto* row = static_cast<unsigned char*>(malloc(rowBytes));
    if (!row) {
        info->status = TGA_ERROR_MEMORY;
        return;
    }
    for (int y = 0; y < info->height / 2; ++y) {
        unsigned char* top = info->imageData + static_cast<size_t>(y) * rowBytes;
        unsigned char* bottom = info->imageData + static_cast<size_t>(info->height - 1 - y) * rowBytes;
        memcpy(row, top, rowBytes);
        memcpy(top, bottom, rowBytes);
        memcpy(bottom, row, rowBytes);
    }
    free(row);
    info->flipped = 0;
}

sImageTGA* tgaLoadBuffer(const unsigned char* buffer, ssize_t bufSize)
{
    if (!buffer) return nullptr;
    auto* info = static_cast<sImageTGA*>(calloc(1, sizeof(sImageTGA)));
    if (!info) return nullptr;

    if (!tgaLoadHeader(buffer, bufSize, info)) return info;

    const bool rle = info->type == 10;
    if (info->type == 1) {
        info->status = TGA_ERROR_INDEXED_COLOR;
        return info;
    }
    if (info->type != 2 && info->type != 3 && !rle) {
        info->status = TGA_ERROR_COMPRESSED_FILE;
        return info;
    }
    const size_t pixelBytes = bytesPerPixel(info);
    if (pixelBytes == 0 || pixelBytes > 4) {
        log("TGA: unsupported pixel depth %u", info->pixelDepth);
        info->status = TGA_ERROR_MEMORY;
        return info;
    }

    // Checked before allocating, so a small file cannot claim a huge buffer.
    if (!checkImageDecodeSize("TGA", static_cast<uint64_t>(info->width), static_cast<uint64_t>(info->height))) {
        info->status = TGA_ERROR_MEMORY;
        return info;
    }
    const ssize_t offset = pixelDataOffset(buffer);
    const size_t available = offset <= bufSize ? static_cast<size_t>(bufSize - offset) : 0;
    const size_t needed = rle ? minimumRLEBytes(info) : pixelCount(info) * pixelBytes;
    if (offset > bufSize || available < needed) {
        log("TGA: %zu bytes of pixel data present, at least %zu needed", available, needed);
        info->status = TGA_ERROR_READING_FILE;
        return info;
    }

    info->imageData = static_cast<unsigned char*>(malloc(pixelCount(info) * pixelBytes));
    if (!info->imageData) {
        info->status = TGA_ERROR_MEMORY;
        return info;
    }
    const bool loaded = rle ? tgaLoadRLEImageData(buffer, bufSize, info) : tgaLoadImageData(buffer, bufSize, info);
    if (!loaded) return info;

    if (pixelBytes == 2) convertToRGB5A1(info, (buffer[17] & 0x0F) != 0);
    info->status = TGA_OK;
    if (info->flipped) tgaFlipImage(info);
    return info;
}

void tgaDestroy(sImageTGA* info)
{
    if (!info) return;
    free(info->imageData);
    free(info);
}

} // namespace pellum2d
