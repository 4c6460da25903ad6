// Readers for GPU-compressed containers (PVR v2/v3, ETC1/ETC2 PKM, ASTC, DDS) and the hand-over
// of decoded TGA pixels. Compressed payloads are never decoded in software: they are kept, with
// their mipmap levels described, only when the device can upload them. Every size a header
// declares is checked against the bytes present before anything is copied.
#include "platform/image/PMImage.h"

#include "base/PMLog.h"
#include "base/PMUtils.h"
#include "platform/image/PMCompressedHeaders.h"
#include "platform/image/PMImageDeviceSupport.h"
#include "platform/image/TGAlib.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>

namespace pellum2d {

namespace {

using PF = Image::PixelFormat;

// PVR v2 files are never premultiplied by the tools that make them.
bool _PVRHaveAlphaPremultiplied = false;

// PVR v2 and v3 headers have the same length, so both readers share this constant. In a v3 file a
// metadata block of variable length follows the header, and the v3 reader adds it separately.
constexpr ssize_t kPVRHeaderSize = 52;
constexpr ssize_t kPKMHeaderSize = 16;
constexpr ssize_t kASTCHeaderSize = 16;
constexpr ssize_t kDDSHeaderSize = 128;

// Builds the value byte by byte, so the pointer needs no alignment and the host's byte order does
// not matter. The casts come before the shifts because a byte of 0x80 or more shifted by 24 would
// overflow a signed int. The caller must have made sure that four bytes are present.
uint32_t readLE32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

uint64_t readLE64(const unsigned char* p)
{
    return static_cast<uint64_t>(readLE32(p)) | (static_cast<uint64_t>(readLE32(p + 4)) << 32);
}

// PKM headers store their fields high byte first, unlike the PVR, ASTC and DDS fields read in this
// code.
unsigned short readBE16(const unsigned char* p)
{
    return static_cast<unsigned short>((p[0] << 8) | p[1]);
}

// Values of the lowest byte of the v2 flags word; the reader masks off the other bits before it
// looks a code up.
enum class PVR2TexturePixelFormat : unsigned char {
    RGBA4444 = 0x10,
    RGBA5551 = 0x11,
    RGBA8888 = 0x12,
    RGB565 = 0x13,
    RGB888 = 0x15,
    I8 = 0x16,
    AI88 = 0x17,
    PVRTC2BPP_RGBA = 0x18,
    PVRTC4BPP_RGBA = 0x19,
    BGRA8888 = 0x1A,
    A8 = 0x1B,
};

// Matched against the whole 64-bit format field of a v3 header, so a file whose field differs in a
// single bit from the entries here is refused.
enum class PVR3TexturePixelFormat : uint64_t {
    PVRTC2BPP_RGB = 0,
    PVRTC2BPP_RGBA = 1,
    PVRTC4BPP_RGB = 2,
    PVRTC4BPP_RGBA = 3,
    ETC1 = 6,
    BGRA8888 = 0x0808080861726762ULL,
    RGBA8888 = 0x0808080861626772ULL,
    RGBA4444 = 0x0404040461626772ULL,
    RGBA5551 = 0x0105050561626772ULL,
    RGB565 = 0x0005060500626772ULL,
    RGB888 = 0x0008080800626772ULL,
    A8 = 0x0000000800000061ULL,
    L8 = 0x000000080000006CULL,
    LA88 = 0x000008080000616CULL,
};

// Decides which v2 codes can load: a code with no row here makes the v2 reader return false. A new
// format needs an enum value above and a row here.
const std::pair<PVR2TexturePixelFormat, PF> v2_pixel_formathash_value[] = {
    {PVR2TexturePixelFormat::RGBA4444, PF::RGBA4444},
    {PVR2TexturePixelFormat::RGBA5551, PF::RGB5A1},
    {PVR2TexturePixelFormat::RGBA8888, PF::RGBA8888},
    {PVR2TexturePixelFormat::RGB565, PF::RGB565},
    {PVR2TexturePixelFormat::RGB888, PF::RGB888},
    {PVR2TexturePixelFormat::I8, PF::I8},
    {PVR2TexturePixelFormat::AI88, PF::AI88},
    {PVR2TexturePixelFormat::PVRTC2BPP_RGBA, PF::PVRTC2A},
    {PVR2TexturePixelFormat::PVRTC4BPP_RGBA, PF::PVRTC4A},
    {PVR2TexturePixelFormat::BGRA8888, PF::BGRA8888},
    {PVR2TexturePixelFormat::A8, PF::A8},
};

// The v3 counterpart of the table above. Luminance formats take the engine's I8 and AI88 names,
// and ETC1 is listed even though its reader also asks the device for support.
const std::pair<PVR3TexturePixelFormat, PF> v3_pixel_formathash_value[] = {
    {PVR3TexturePixelFormat::PVRTC2BPP_RGB, PF::PVRTC2},
    {PVR3TexturePixelFormat::PVRTC2BPP_RGBA, PF::PVRTC2A},
    {PVR3TexturePixelFormat::PVRTC4BPP_RGB, PF::PVRTC4},
    {PVR3TexturePixelFormat::PVRTC4BPP_RGBA, PF::PVRTC4A},
    {PVR3TexturePixelFormat::ETC1, PF::ETC},
    {PVR3TexturePixelFormat::BGRA8888, PF::BGRA8888},
    {PVR3TexturePixelFormat::RGBA8888, PF::RGBA8888},
    {PVR3TexturePixelFormat::RGBA4444, PF::RGBA4444},
    {PVR3TexturePixelFormat::RGBA5551, PF::RGB5A1},
    {PVR3TexturePixelFormat::RGB565, PF::RGB565},
    {PVR3TexturePixelFormat::RGB888, PF::RGB888},
    {PVR3TexturePixelFormat::A8, PF::A8},
    {PVR3TexturePixelFormat::L8, PF::I8},
    {PVR3TexturePixelFormat::LA88, PF::AI88},
};

// The map is a function-local static, so the first call builds it and later calls return the same
// object. The namespace-level references below make that first call during static initialisation.
const std::map<PVR2TexturePixelFormat, PF>& v2PixelFormatHash()
{
    static const std::map<PVR2TexturePixelFormat, PF> hash(std::begin(v2_pixel_formathash_value),
                                                           std::end(v2_pixel_formathash_value));
    return hash;
}

const std::map<PVR3TexturePixelFormat, PF>& v3PixelFormatHash()
{
    static const std::map<PVR3TexturePixelFormat, PF> hash(std::begin(v3_pixel_formathash_value),
                                                           std::end(v3_pixel_formathash_value));
    return hash;
}

// Built at start-up so that decoder threads only ever read them.
const auto& v2_pixel_formathash = v2PixelFormatHash();
const auto& v3_pixel_formathash = v3PixelFormatHash();

bool isPVRTC(PF format)
{
    return format == PF::PVRTC4 || format == PF::PVRTC4A || format == PF::PVRTC2 || format == PF::PVRTC2A;
}

// a x b, or INT64_MAX when the product does not fit: sizes computed from header fields are
// compared with the bytes present, never wrapped.
int64_t saturatingProduct(int64_t a, int64_t b)
{
    // The builtin reports overflow instead of wrapping. The INT64_MAX returned then is larger than
    // any real payload, so the size comparisons that use it fail as they should.
    int64_t product;
    return __builtin_mul_overflow(a, b, &product) ? INT64_MAX : product;
}

// Bytes of a payload of 4 x 4 (or bx x by) blocks of blockBytes each that covers width x height.
int64_t blockPayloadSize(int64_t width, int64_t height, int64_t bx, int64_t by, int64_t blockBytes)
{
    // Adding the block size less one before dividing rounds partial blocks up. A 10 x 7 picture in
    // 4 x 4 blocks of 8 bytes gives 13 / 4 = 3 across and 10 / 4 = 2 down, so 6 blocks and 48
    // bytes.
    return saturatingProduct(saturatingProduct((width + bx - 1) / bx, (height + by - 1) / by), blockBytes);
}

// True when the payload holds at least `needed` bytes; logs otherwise.
bool payloadHolds(const char* reader, ssize_t payload, int64_t needed)
{
    if (payload >= 0 && static_cast<int64_t>(payload) >= needed) return true;
    log("%s: %lld bytes of data present, %lld needed for the picture", reader, static_cast<long long>(payload),
        static_cast<long long>(needed));
    return false;
}

// Copies a payload into a fresh buffer; null for an empty payload.
unsigned char* copyPayload(const unsigned char* from, ssize_t length)
{
    // Null also results when malloc fails. Callers tell the two apart by testing for a null copy
    // together with a payload above zero. The buffer comes from malloc because takeData promises
    // its callers that free() will release it.
    if (length <= 0) return nullptr;
    auto* copy = static_cast<unsigned char*>(malloc(static_cast<size_t>(length)));
    if (copy) memcpy(copy, from, static_cast<size_t>(length));
    return copy;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Header tests

bool etc1_pkm_is_valid(const unsigned char* header)
{
    // Reads 16 bytes, so the caller checks the length first. The padded size may exceed the real
    // one by 3 at most: width 13 passes with padding to 16 and fails with 17. Testing padded >=
    // real before subtracting matters because the values are unsigned and a negative difference
    // would wrap.
    if (memcmp(header, "PKM ", 4) != 0 || memcmp(header + 4, "10", 2) != 0) return false;
    const unsigned format = readBE16(header + 6);
    const unsigned paddedWidth = readBE16(header + 8);
    const unsigned paddedHeight = readBE16(header + 10);
    const unsigned width = readBE16(header + 12);
    const unsigned height = readBE16(header + 14);
    return format == 0 && paddedWidth >= width && paddedWidth - width < 4 && paddedHeight >= height &&
           paddedHeight - height < 4;
}

unsigned short etc1_pkm_get_width(const unsigned char* header) { return readBE16(header + 12); }

unsigned short etc1_pkm_get_height(const unsigned char* header) { return readBE16(header + 14); }

bool etc2_pkm_is_valid(const unsigned char* header)
{
    if (memcmp(header, "PKM ", 4) != 0 || memcmp(header + 4, "20", 2) != 0) return false;
    const unsigned format = readBE16(header + 6);
    const unsigned paddedWidth = readBE16(header + 8);
    const unsigned paddedHeight = readBE16(header + 10);
    const unsigned width = readBE16(header + 12);
    const unsigned height = readBE16(header + 14);
    // Clearing bit 1 leaves 1 for exactly two format values, 1 and 3. The reader relies on this
    // when it takes everything other than 1 as RGBA.
    return (format & ~2u) == 1 && paddedWidth >= width && paddedWidth - width < 4 && paddedHeight >= height &&
           paddedHeight - height < 4;
}

unsigned short etc2_pkm_get_width(const unsigned char* header) { return readBE16(header + 12); }

unsigned short etc2_pkm_get_height(const unsigned char* header) { return readBE16(header + 14); }

unsigned short etc2_pkm_get_format(const unsigned char* header) { return readBE16(header + 6); }

bool astcIsValid(const unsigned char* header)
{
    static const unsigned char kMagic[] = {0x13, 0xAB, 0xA1, 0x5C};
    if (memcmp(header, kMagic, 4) != 0) return false;
    const int bx = header[4];
    const int by = header[5];
    const int bz = header[6];
    const auto in3to6 = [](int v) { return v >= 3 && v <= 6; };
    const auto is2D = [](int v) { return v == 4 || v == 5 || v == 6 || v == 8 || v == 10 || v == 12; };
    // This accepts more than can be uploaded: 3-D blocks with sides of 3 to 6, and 2-D pairs such
    // as 4 x 12 that have no pixel format. initWithASTCData narrows the choice afterwards.
    return (in3to6(bx) && in3to6(by) && in3to6(bz)) || (bz == 1 && is2D(bx) && is2D(by));
}

// Width and height are 24-bit fields, low byte first, so the result always fits an int and is
// never negative.
int astcGetWidth(const unsigned char* header) { return header[7] | (header[8] << 8) | (header[9] << 16); }

int astcGetHeight(const unsigned char* header) { return header[10] | (header[11] << 8) | (header[12] << 16); }

// ---------------------------------------------------------------------------------------------
// Device formats

Image::PixelFormat getDevicePixelFormat(Image::PixelFormat format)
{
    // Only the format name changes here; no data is converted. Both PVR readers return false
    // without PVRTC support before they copy anything, so compressed blocks are never kept under
    // the RGBA8888 label.
    const ImageDeviceSupport support = getImageDeviceSupport();
    if (isPVRTC(format)) return support.pvrtc ? format : PF::RGBA8888;
    if (format == PF::ETC) return support.etc ? format : PF::RGB888;
    return format;
}

Image::PixelFormat Image::getASTCFormat(const unsigned char* header)
{
    // Does not validate the footprint. A height that does not belong to the width falls into the
    // last choice for that width, and an unknown width falls into the 12-wide formats: 4 x 6
    // yields ASTC_4x4. Callers must compare the result with the header's own numbers, as
    // initWithASTCData does.
    const int bx = header[4];
    const int by = header[5];
    switch (bx) {
    case 4:
        return PF::ASTC_4x4;
    case 5:
        return by == 4 ? PF::ASTC_5x4 : PF::ASTC_5x5;
    case 6:
        return by == 5 ? PF::ASTC_6x5 : PF::ASTC_6x6;
    case 8:
        return by == 5 ? PF::ASTC_8x5 : (by == 6 ? PF::ASTC_8x6 : PF::ASTC_8x8);
    case 10:
        switch (by) {
        case 5:
            return PF::ASTC_10x5;
        case 6:
            return PF::ASTC_10x6;
        case 8:
            return PF::ASTC_10x8;
        default:
            return PF::ASTC_10x10;
        }
    default:
        return by == 10 ? PF::ASTC_12x10 : PF::ASTC_12x12;
    }
}

// ---------------------------------------------------------------------------------------------
// PVR

bool Image::cutPVRMipmaps(int levelLimit, ssize_t bytesLimit, bool untilBytesLimit)
{
    // Walks the levels from the largest down, each starting where the one before ended. The v2
    // reader knows only a byte count and runs until it is used up; the v3 reader knows the number
    // of levels and runs until that many are recorded. _data, _width, _height and _pixelFormat
    // must be set before the call.
    const PixelFormatInfo* info = findPixelFormatInfo(_pixelFormat);
    if (!info) return false;
    int blockWidth = 1;
    int blockHeight = 1;
    int64_t blockSize = 1;
    if (_pixelFormat == PF::PVRTC2 || _pixelFormat == PF::PVRTC2A) {
        blockWidth = 8;
        blockHeight = 4;
        blockSize = 32;
    } else if (_pixelFormat == PF::PVRTC4 || _pixelFormat == PF::PVRTC4A || _pixelFormat == PF::ETC) {
        blockWidth = 4;
        blockHeight = 4;
        blockSize = 16;
    }
    // blockSize counts pixels, not bytes: a PVRTC2 block covers 8 x 4 = 32 pixels, which at 2 bits
    // each makes 8 bytes. Plain formats keep a block of one pixel, so the same formula gives their
    // bytes per pixel.
    const int64_t bytesPerBlock = blockSize * info->bpp / 8;
    const bool compressed = info->compressed;

    int width = _width;
    int height = _height;
    int64_t offset = 0;
    _mipmapCount = 0;
    while (untilBytesLimit ? offset < bytesLimit : _mipmapCount < levelLimit) {
        // Keeps the write into _mipmaps inside the array, and bounds the loop when only bytes
        // limit it.
        if (_mipmapCount >= MAX_MIPMAPS) {
            log("PVR: more than %d mipmap levels", MAX_MIPMAPS);
            return false;
        }
        // The v3 reader has already turned such files away before copying; a v2 file with a
        // declared data length meets the test here.
        if (_mipmapCount == 0 && _pixelFormat == PF::BGRA8888 && !getImageDeviceSupport().bgra8888) {
            return false;
        }
        // PVRTC stores at least 2 x 2 blocks however small the level is. A 4 x 4 level at 4 bits
        // per pixel is one block by division, is raised to 2 x 2, and takes 4 x 8 = 32 bytes.
        const int64_t blocksAcross = std::max(width / blockWidth, 2);
        const int64_t blocksDown = std::max(height / blockHeight, 2);
        const int64_t size = saturatingProduct(saturatingProduct(bytesPerBlock, blocksAcross), blocksDown);
        // Cutting the level to the bytes left keeps offset from ever passing bytesLimit. When
        // levels are counted, a compressed level that starts at the limit is recorded with length
        // 0.
        const int64_t length = std::min<int64_t>(size, std::max<int64_t>(bytesLimit - offset, 0));
        // MipmapLevel holds its offset and length as int, so larger values must be refused before
        // the casts below.
        if (offset > INT_MAX || length > INT_MAX) {
            log("PVR: mipmap level beyond 2 GiB");
            return false;
        }
        // Plain pixels are uploaded as width x height of them, whatever the level's length says:
        // a level that holds fewer would be read past its end.
        if (!compressed) {
            const int64_t needed = saturatingProduct(static_cast<int64_t>(width) * height, info->bpp) / 8;
            if (length < needed) {
                log("PVR: mipmap level %d holds %lld bytes, %lld needed for %d x %d pixels", _mipmapCount,
                    static_cast<long long>(length), static_cast<long long>(needed), width, height);
                return false;
            }
        }
        MipmapLevel& level = _mipmaps[_mipmapCount++];
        // The address points into _data and owns nothing, so it is good only as long as that
        // buffer lives.
        level.address = _data ? _data + offset : nullptr;
        level.offset = static_cast<int>(offset);
        level.length = static_cast<int>(length);
        offset += length;
        // Each side halves on its own and stops at 1: 8 x 2 is followed by 4 x 1, 2 x 1 and 1 x 1.
        width = std::max(width >> 1, 1);
        height = std::max(height >> 1, 1);
    }
    return true;
}

bool Image::plainPayloadHoldsPicture(ssize_t payload) const
{
    const PixelFormatInfo* info = findPixelFormatInfo(_pixelFormat);
    if (!info) return false;
    // For compressed formats the length is not examined here. For plain ones only the full-size
    // picture is, which covers files that declare no levels; cutPVRMipmaps tests each plain level
    // itself.
    if (info->compressed) return true;
    return payloadHolds("PVR", payload, saturatingProduct(static_cast<int64_t>(_width) * _height, info->bpp) / 8);
}

bool Image::initWithPVRData(const unsigned char* data, ssize_t dataLen)
{
    // The tags sit in different places, v2 at byte 44 and v3 at byte 0. A reader whose tag does
    // not match returns before it changes any field, so trying v2 first leaves nothing behind for
    // v3.
    return initWithPVRv2Data(data, dataLen) || initWithPVRv3Data(data, dataLen);
}

bool Image::initWithPVRv2Data(const unsigned char* data, ssize_t dataLen)
{
    if (!data || dataLen < kPVRHeaderSize || memcmp(data + 44, "PVR!", 4) != 0) return false;
    const ImageDeviceSupport support = getImageDeviceSupport();

    _premultipliedAlpha = _PVRHaveAlphaPremultiplied;

    // Height comes before width in both PVR headers and in DDS, so the offsets must not be
    // swapped.
    const uint32_t height = readLE32(data + 4);
    const uint32_t width = readLE32(data + 8);
    if (!checkImageDecodeSize("PVR", width, height)) return false;
    // Where the device lacks support for other sizes, a picture is kept only if each side equals
    // its own nextPOT.
    if (!support.npot && (static_cast<int>(width) != utils::nextPOT(static_cast<int>(width)) ||
                          static_cast<int>(height) != utils::nextPOT(static_cast<int>(height)))) {
        return false;
    }

    const auto code = static_cast<PVR2TexturePixelFormat>(readLE32(data + 16) & 0xFF);
    const auto found = v2_pixel_formathash.find(code);
    if (found == v2_pixel_formathash.end()) return false;
    const PF devicePixelFormat = getDevicePixelFormat(found->second);
    if (!findPixelFormatInfo(devicePixelFormat)) return false;
    _pixelFormat = devicePixelFormat;

    _mipmapCount = 0;
    _width = static_cast<int>(width);
    _height = static_cast<int>(height);

    if (!support.pvrtc) return false;

    const uint32_t declaredLength = readLE32(data + 20);
    const ssize_t payload = dataLen - kPVRHeaderSize;
    // Both sides are widened to 64 bits unsigned so that a large declared length is not read as
    // negative. The payload cannot be negative, because the header length was tested at the top.
    if (static_cast<uint64_t>(declaredLength) > static_cast<uint64_t>(payload)) {
        log("PVR: header declares %u bytes of data, %lld present", declaredLength, static_cast<long long>(payload));
        return false;
    }
    releaseData();
    // Everything after the header is copied, even when the header declares less; the levels
    // recorded below cover only the declared bytes.
    _data = copyPayload(data + kPVRHeaderSize, payload);
    if (payload > 0 && !_data) return false;
    _dataLength = payload;
    if (!plainPayloadHoldsPicture(payload)) return false;

    // A declared length of zero loads the payload with no level list. Otherwise levels are cut
    // until the bytes run out: for 4 x 4 RGBA8888 with 80 bytes declared, level 0 takes 64, level
    // 1 takes 16, and the loop ends with two levels.
    if (declaredLength < 1) return true;
    return cutPVRMipmaps(0, static_cast<ssize_t>(declaredLength), true);
}

bool Image::initWithPVRv3Data(const unsigned char* data, ssize_t dataLen)
{
    static const unsigned char kVersion[] = {0x50, 0x56, 0x52, 0x03};
    if (!data || dataLen < kPVRHeaderSize || memcmp(data, kVersion, 4) != 0) return false;
    const ImageDeviceSupport support = getImageDeviceSupport();

    const auto code = static_cast<PVR3TexturePixelFormat>(readLE64(data + 8));
    const auto found = v3_pixel_formathash.find(code);
    if (found == v3_pixel_formathash.end()) return false;
    if (found->second == PF::BGRA8888 && !support.bgra8888) return false;
    // This has to come before getDevicePixelFormat, which would answer RGB888 for ETC and let the
    // blocks pass as plain pixels.
    if (found->second == PF::ETC && !support.etc) {
        // The blocks would be uploaded as plain RGB; there is no software decoder for them.
        log("PVR: ETC1 data is not supported on this device");
        return false;
    }
    const PF devicePixelFormat = getDevicePixelFormat(found->second);
    if (!findPixelFormatInfo(devicePixelFormat)) return false;
    _pixelFormat = devicePixelFormat;

    // Unlike v2, a v3 file says itself whether its colours are premultiplied, in bit 0x02 of the
    // flags.
    const uint32_t flags = readLE32(data + 4);
    _premultipliedAlpha = (flags & 0x02) != 0;
    const uint32_t height = readLE32(data + 24);
    const uint32_t width = readLE32(data + 28);
    if (!checkImageDecodeSize("PVR", width, height)) return false;
    _width = static_cast<int>(width);
    _height = static_cast<int>(height);

    if (!support.pvrtc) return false;

    const uint32_t metadataLength = readLE32(data + 48);
    const uint32_t mipmapCount = readLE32(data + 44);
    const ssize_t afterHeader = dataLen - kPVRHeaderSize;
    // The metadata lies between header and pixels, so it must fit before it is subtracted, or the
    // payload length would go negative. With 1000 bytes in all and 15 of metadata, 948 follow the
    // header and the payload is 933 bytes starting at byte 67.
    if (static_cast<uint64_t>(metadataLength) > static_cast<uint64_t>(afterHeader)) {
        log("PVR: header declares %u bytes of metadata, %lld present", metadataLength,
            static_cast<long long>(afterHeader));
        return false;
    }
    // Tested while still unsigned, so a huge count cannot turn into a negative int below.
    if (mipmapCount > static_cast<uint32_t>(MAX_MIPMAPS)) {
        log("PVR: %u mipmap levels declared, at most %d supported", mipmapCount, MAX_MIPMAPS);
        return false;
    }

    const ssize_t payload = afterHeader - static_cast<ssize_t>(metadataLength);
    releaseData();
    _data = copyPayload(data + kPVRHeaderSize + metadataLength, payload);
    if (payload > 0 && !_data) return false;
    _dataLength = payload;
    if (!plainPayloadHoldsPicture(payload)) return false;

    _mipmapCount = static_cast<int>(mipmapCount);
    // A file that declares no levels still loads, as a single picture with an empty level list. In
    // the other case cutPVRMipmaps starts the count again from zero and the value set above is
    // replaced.
    if (mipmapCount < 1) return true;
    return cutPVRMipmaps(static_cast<int>(mipmapCount), _dataLength, false);
}

// ---------------------------------------------------------------------------------------------
// ETC, ASTC, DDS

bool Image::initWithETCData(const unsigned char* data, ssize_t dataLen)
{
    if (!data || dataLen < kPKMHeaderSize || !etc1_pkm_is_valid(data)) return false;
    // The size is filled in although the load fails, so width and height after a false result do
    // not mean that pixels exist.
    _width = etc1_pkm_get_width(data);
    _height = etc1_pkm_get_height(data);
    // No device reports ETC1 and there is no software decoder.
    return false;
}

bool Image::initWithETC2Data(const unsigned char* data, ssize_t dataLen)
{
    if (!data || dataLen < kPKMHeaderSize || !etc2_pkm_is_valid(data)) return false;
    _width = etc2_pkm_get_width(data);
    _height = etc2_pkm_get_height(data);
    if (_width <= 0 || _height <= 0) return false;
    if (!checkImageDecodeSize("ETC2", _width, _height)) return false;
    if (!getImageDeviceSupport().etc2) return false;

    _pixelFormat = etc2_pkm_get_format(data) == 1 ? PF::ETC2_RGB : PF::ETC2_RGBA;
    // The whole remainder of the file is kept, including bytes beyond those the picture needs, and
    // _dataLength counts them too.
    const ssize_t payload = dataLen - kPKMHeaderSize;
    // 4 x 4 blocks of 8 bytes (RGB) or 16 (RGBA, with its alpha block).
    const int64_t blockBytes = _pixelFormat == PF::ETC2_RGB ? 8 : 16;
    if (!payloadHolds("ETC2", payload, blockPayloadSize(_width, _height, 4, 4, blockBytes))) return false;
    releaseData();
    _data = copyPayload(data + kPKMHeaderSize, payload);
    if (payload > 0 && !_data) return false;
    _dataLength = payload;
    return true;
}

bool Image::initWithASTCData(const unsigned char* data, ssize_t dataLen)
{
    if (!data || dataLen < kASTCHeaderSize || !astcIsValid(data)) return false;
    _width = astcGetWidth(data);
    _height = astcGetHeight(data);
    if (_width <= 0 || _height <= 0) return false;
    if (!checkImageDecodeSize("ASTC", _width, _height)) return false;
    if (!getImageDeviceSupport().astc) return false;

    // Only the 2-D block footprints GL knows can be uploaded; any other would be read with the
    // wrong block size.
    const PF format = getASTCFormat(data);
    static const struct {
        PF format;
        int width;
        int height;
    } kFootprints[] = {
        {PF::ASTC_4x4, 4, 4},     {PF::ASTC_5x4, 5, 4},     {PF::ASTC_5x5, 5, 5},     {PF::ASTC_6x5, 6, 5},
        {PF::ASTC_6x6, 6, 6},     {PF::ASTC_8x5, 8, 5},     {PF::ASTC_8x6, 8, 6},     {PF::ASTC_8x8, 8, 8},
        {PF::ASTC_10x5, 10, 5},   {PF::ASTC_10x6, 10, 6},   {PF::ASTC_10x8, 10, 8},   {PF::ASTC_10x10, 10, 10},
        {PF::ASTC_12x10, 12, 10}, {PF::ASTC_12x12, 12, 12},
    };
    // Compares the footprint of the chosen format with the header, since getASTCFormat answers for
    // any input. A 4 x 6 header yields ASTC_4x4, whose height of 4 does not match 6, and is
    // refused. Requiring a depth of 1 rules out the 3-D blocks that astcIsValid lets through.
    const bool known = data[6] == 1 && std::any_of(std::begin(kFootprints), std::end(kFootprints), [&](const auto& f) {
                           return f.format == format && f.width == data[4] && f.height == data[5];
                       });
    if (!known) {
        log("ASTC: unsupported block footprint %u x %u x %u", data[4], data[5], data[6]);
        return false;
    }
    _pixelFormat = format;

    // As an example, 100 x 50 pixels in 8 x 6 blocks need 13 x 9 = 117 blocks, or 1872 bytes.
    const ssize_t payload = dataLen - kASTCHeaderSize;
    // Every block is 16 bytes whatever its footprint.
    if (!payloadHolds("ASTC", payload, blockPayloadSize(_width, _height, data[4], data[5], 16))) return false;
    releaseData();
    _data = copyPayload(data + kASTCHeaderSize, payload);
    if (payload > 0 && !_data) return false;
    _dataLength = payload;
    return true;
}

bool Image::initWithS3TCData(const unsigned char* data, ssize_t dataLen)
{
    // No signature is tested here, only the length, so the caller must already have recognised the
    // data as DDS.
    if (!data || dataLen < kDDSHeaderSize) {
        log("DDS: file shorter than its %lld-byte header", static_cast<long long>(kDDSHeaderSize));
        return false;
    }
    const uint32_t height = readLE32(data + 12);
    const uint32_t width = readLE32(data + 16);
    // A count of zero is taken as one level, the picture itself.
    const uint32_t mipmapCount = std::max<uint32_t>(1, readLE32(data + 28));
    if (mipmapCount > INT_MAX || !checkImageDecodeSize("DDS", width, height)) return false;
    _width = static_cast<int>(width);
    _height = static_cast<int>(height);
    _mipmapCount = static_cast<int>(mipmapCount);
    if (!getImageDeviceSupport().s3tc) return false;

    // The level loop writes to _mipmaps without a bounds test of its own and relies on this limit.
    if (mipmapCount > static_cast<uint32_t>(MAX_MIPMAPS)) {
        log("DDS: %u mipmap levels declared, at most %d supported", mipmapCount, MAX_MIPMAPS);
        return false;
    }
    const unsigned char* fourCC = data + 84;
    // Bytes per 4 x 4 block, set together with the pixel format because the level sizes below
    // depend on it.
    int blockBytes;
    if (memcmp(fourCC, "DXT1", 4) == 0) {
        _pixelFormat = PF::S3TC_DXT1;
        blockBytes = 8;
    } else if (memcmp(fourCC, "DXT3", 4) == 0) {
        _pixelFormat = PF::S3TC_DXT3;
        blockBytes = 16;
    } else if (memcmp(fourCC, "DXT5", 4) == 0) {
        _pixelFormat = PF::S3TC_DXT5;
        blockBytes = 16;
    } else {
        log("DDS: unsupported four-character code");
        return false;
    }

    const ssize_t payload = dataLen - kDDSHeaderSize;
    releaseData();
    _data = copyPayload(data + kDDSHeaderSize, payload);
    if (payload > 0 && !_data) return false;
    _dataLength = payload;

    int64_t w = _width;
    int64_t h = _height;
    int64_t offset = 0;
    int recorded = 0;
    // Sides may shift down to 0 and are raised to 1 again while the other side is still above 0.
    // An 8 x 2 DXT1 picture that declares five levels gets 8 x 2, 4 x 1, 2 x 1 and 1 x 1 at
    // offsets 0, 16, 24 and 32; then both sides are 0 and the loop stops at four.
    for (int i = 0; i < _mipmapCount && (w || h); ++i) {
        w = std::max<int64_t>(w, 1);
        h = std::max<int64_t>(h, 1);
        const int64_t size = blockPayloadSize(w, h, 4, 4, blockBytes);
        // Levels never reach past the payload.
        const int64_t length = std::min<int64_t>(size, std::max<int64_t>(_dataLength - offset, 0));
        if (offset > INT_MAX || length > INT_MAX) return false;
        MipmapLevel& level = _mipmaps[recorded++];
        level.address = _data ? _data + offset : nullptr;
        level.offset = static_cast<int>(offset);
        level.length = static_cast<int>(length);
        offset += length;
        w >>= 1;
        h >>= 1;
    }
    // Replaces the declared count, which may be higher, with the number of entries really filled
    // in.
    _mipmapCount = recorded;
    return true;
}

// ---------------------------------------------------------------------------------------------
// TGA

bool Image::initWithTGAData(sImageTGA* tgaData)
{
    // Ownership turns on this line. If it returns, tgaData keeps its pixels and the caller still
    // has to release them. Past it, the buffer is either freed or adopted as _data, and
    // tgaData->imageData is null in both cases so that it cannot be freed twice.
    if (!tgaData || tgaData->status != TGA_OK || !tgaData->imageData) return false;
    PF format = PF::NONE;
    // Types 2 and 10 are true-colour TGA, plain and run-length encoded. The pixels arrive already
    // unpacked, so only the depth matters here.
    if (tgaData->type == 2 || tgaData->type == 10) {
        switch (tgaData->pixelDepth) {
        case 32:
            format = PF::RGBA8888;
            break;
        case 24:
            format = PF::RGB888;
            break;
        case 16:
            format = PF::RGB5A1;
            break;
        default:
            break;
        }
    } else if (tgaData->type == 3 && tgaData->pixelDepth == 8) {
        format = PF::I8;
    }
    if (format == PF::NONE) {
        free(tgaData->imageData);
        tgaData->imageData = nullptr;
        return false;
    }
    // The old pixels have to go before _data is overwritten, or their buffer would leak.
    releaseData();
    _pixelFormat = format;
    _width = tgaData->width;
    _height = tgaData->height;
    _data = tgaData->imageData;
    tgaData->imageData = nullptr;
    // The first factor is widened so that the product is not computed in int. Depth is in bits: 64
    // x 64 pixels at 24 bits give 12288 bytes.
    _dataLength = static_cast<ssize_t>(_width) * _height * tgaData->pixelDepth / 8;
    // The other readers above leave the file format alone; this one records it itself.
    _fileFormat = FileFormat::TGA;
    _premultipliedAlpha = false;
    return true;
}

} // namespace pellum2d
