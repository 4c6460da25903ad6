// Decoding real image files: size, pixel format and sample pixels per container, the scramble
// and compression layers, and clean failure on damaged input.
#include "ImageTestSupport.h"

#include <atomic>
#include <cstring>
#include <initializer_list>
#include <thread>

namespace pellum2d {
namespace test {
namespace {

using PF = Image::PixelFormat;
using FF = Image::FileFormat;

// One pixel to check. The row is counted as it lies in the decoded buffer, and the list must hold
// exactly one value per byte of the pixel format.
struct Probe {
    int x;
    int y;
    std::vector<int> bytes;
};

struct DecodeCase {
    const char* file;
    FF fileFormat;
    PF pixelFormat;
    int width;
    int height;
    bool premultiplied;
    // Largest difference allowed per byte. Most rows use 0, which demands exact bytes; the lossy
    // JPEG rows allow 8 or 4, and the premultiplied TIFF and WebP rows with varying alpha allow 1.
    int tolerance;
    std::vector<Probe> probes;
};

// gtest finds this overload through the namespace of its argument, so it has to stay beside the
// struct. Failures then show the file name instead of a dump of the struct's bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.file; }

class ImageDecodeTest : public ImageTest, public ::testing::WithParamInterface<DecodeCase> {};

TEST_P(ImageDecodeTest, DecodesSizeFormatAndPixels)
{
    const DecodeCase& c = GetParam();
    Image image;
    ASSERT_TRUE(decode(image, c.file));
    EXPECT_EQ(image.getFileType(), c.fileFormat);
    EXPECT_EQ(image.getPixelFormat(), c.pixelFormat);
    EXPECT_EQ(image.getWidth(), c.width);
    EXPECT_EQ(image.getHeight(), c.height);
    EXPECT_EQ(image.hasPremultipliedAlpha(), c.premultiplied);
    // A format of less than 8 bits per pixel would give 0 here, so the assertion below ends the
    // test before the size is used in lengths and offsets.
    const int bytesPerPixel = image.getBitPerPixel() / 8;
    ASSERT_GT(bytesPerPixel, 0);
    // The rows must be packed without padding. The probe offsets below depend on it, which is why
    // this is an assertion: a shorter buffer would be read past its end.
    ASSERT_EQ(image.getDataLen(), static_cast<ssize_t>(c.width) * c.height * bytesPerPixel);
    ASSERT_NE(image.getData(), nullptr);
    for (const Probe& p : c.probes) {
        ASSERT_EQ(static_cast<int>(p.bytes.size()), bytesPerPixel);
        // For a 3 x 2 RGB888 image the probe at 2,1 starts at byte (1 * 3 + 2) * 3 = 15, the last
        // three of 18 bytes.
        const unsigned char* px = image.getData() + (static_cast<size_t>(p.y) * c.width + p.x) * bytesPerPixel;
        for (int i = 0; i < bytesPerPixel; ++i) {
            EXPECT_NEAR(px[i], p.bytes[i], c.tolerance) << "pixel " << p.x << "," << p.y << " byte " << i;
        }
    }
}

// Each row gives file, container, pixel format, width, height, premultiplied flag, tolerance and
// probes. Grey with alpha is stored as grey, then alpha. The 16-bit rows list bytes in
// little-endian order: 0x00, 0xF8 is 0xF800, full red with the alpha bit clear; 0x01, 0xF8 is the
// same red with alpha set; 0x3F, 0x00 is 0x003F, full blue with alpha set.
const DecodeCase kDecodeCases[] = {
    {"gray8.png", FF::PNG, PF::I8, 4, 2, false, 0, {{3, 0, {255}}, {1, 1, {20}}}},
    {"gray1.png", FF::PNG, PF::I8, 9, 2, false, 0, {{0, 0, {255}}, {1, 0, {0}}, {8, 0, {255}}, {8, 1, {0}}, {1, 1, {255}}}},
    {"gray_alpha.png", FF::PNG, PF::AI88, 3, 1, false, 0, {{1, 0, {20, 128}}, {2, 0, {30, 0}}}},
    {"gray_trns.png", FF::PNG, PF::AI88, 3, 1, false, 0, {{0, 0, {0, 255}}, {1, 0, {64, 0}}, {2, 0, {200, 255}}}},
    {"palette.png", FF::PNG, PF::RGB888, 3, 2, false, 0, {{2, 0, {0, 0, 255}}, {0, 1, {17, 34, 51}}}},
    {"palette_trns.png", FF::PNG, PF::RGBA8888, 3, 2, false, 0,
     {{0, 0, {255, 0, 0, 255}}, {1, 0, {0, 255, 0, 128}}, {2, 0, {0, 0, 255, 0}}, {0, 1, {17, 34, 51, 255}}}},
    {"rgb.png", FF::PNG, PF::RGB888, 3, 2, false, 0, {{1, 0, {0, 255, 0}}, {2, 1, {7, 8, 9}}}},
    // Colour bytes stay as stored: premultiplication at decode time is off.
    {"rgba.png", FF::PNG, PF::RGBA8888, 2, 2, false, 0, {{0, 0, {200, 100, 50, 128}}, {1, 0, {0, 0, 0, 0}}}},
    {"rgb16.png", FF::PNG, PF::RGB888, 2, 1, false, 0, {{0, 0, {0x12, 0xAB, 0xFF}}, {1, 0, {0x00, 0x80, 0x7F}}}},
    {"rgb.jpg", FF::JPG, PF::RGB888, 16, 16, false, 8,
     {{4, 4, {255, 0, 0}}, {12, 4, {0, 255, 0}}, {4, 12, {0, 0, 255}}, {12, 12, {255, 255, 255}}}},
    {"gray.jpg", FF::JPG, PF::I8, 16, 16, false, 4, {{4, 4, {0}}, {12, 4, {85}}, {4, 12, {170}}, {12, 12, {255}}}},
    // TIFF comes out premultiplied.
    {"rgba.tif", FF::TIFF, PF::RGBA8888, 4, 2, true, 1,
     {{0, 0, {100, 50, 25, 128}}, {1, 0, {10, 20, 30, 255}}, {2, 0, {0, 0, 0, 0}}, {1, 1, {10, 20, 30, 64}}}},
    {"rgb_msb.tif", FF::TIFF, PF::RGBA8888, 3, 2, true, 0, {{2, 0, {0, 0, 255, 255}}, {2, 1, {33, 66, 99, 255}}}},
    {"rgba.webp", FF::WEBP, PF::RGBA8888, 4, 2, true, 1,
     {{0, 0, {100, 50, 25, 128}}, {1, 0, {10, 20, 30, 255}}, {2, 0, {0, 0, 0, 0}}}},
    {"rgb.webp", FF::WEBP, PF::RGB888, 3, 2, false, 0, {{0, 0, {255, 0, 0}}, {2, 1, {33, 66, 99}}}},
    // Stored bottom row first, after an identification field and a colour map.
    {"raw24.tga", FF::TGA, PF::RGB888, 3, 2, false, 0, {{0, 0, {255, 0, 0}}, {2, 1, {7, 8, 9}}}},
    // Stored top row first: the rows are turned round.
    {"raw32_topleft.tga", FF::TGA, PF::RGBA8888, 2, 2, false, 0,
     {{0, 0, {90, 100, 110, 120}}, {1, 1, {50, 60, 70, 80}}}},
    {"gray8.tga", FF::TGA, PF::I8, 3, 1, false, 0, {{1, 0, {77}}}},
    // A1R5G5B5 on disk, native R5G5B5A1 in memory; alpha only where the header gives it a bit.
    {"raw16.tga", FF::TGA, PF::RGB5A1, 2, 1, false, 0, {{0, 0, {0x00, 0xF8}}, {1, 0, {0x3F, 0x00}}}},
    {"raw16_opaque.tga", FF::TGA, PF::RGB5A1, 2, 1, false, 0, {{0, 0, {0x01, 0xF8}}, {1, 0, {0x3F, 0x00}}}},
    {"rle24.tga", FF::TGA, PF::RGB888, 4, 2, false, 0,
     {{0, 0, {255, 0, 0}}, {2, 0, {255, 0, 0}}, {3, 0, {0, 255, 0}}, {0, 1, {9, 9, 9}}, {3, 1, {0, 0, 255}}}},
    // Written by another tool: run-length with mixed packets, bottom-left origin, so the rows keep
    // the order they are stored in.
    {"magick_rle.tga", FF::TGA, PF::RGB888, 4, 3, false, 0,
     {{0, 0, {0, 0, 255}}, {1, 0, {10, 5, 245}}, {3, 2, {110, 55, 145}}}},
    // The same PNG behind each container and the scramble layer.
    {"rgb.png.gz", FF::PNG, PF::RGB888, 3, 2, false, 0, {{2, 1, {7, 8, 9}}}},
    {"rgb.pmz", FF::PNG, PF::RGB888, 3, 2, false, 0, {{2, 1, {7, 8, 9}}}},
    {"rgb.png.encode", FF::PNG, PF::RGB888, 3, 2, false, 0, {{2, 1, {7, 8, 9}}}},
    {"rgb_layers.bin", FF::PNG, PF::RGB888, 3, 2, false, 0, {{2, 1, {7, 8, 9}}}},
};

INSTANTIATE_TEST_SUITE_P(Files, ImageDecodeTest, ::testing::ValuesIn(kDecodeCases));

// Compressed payloads are kept byte for byte after their header.
struct CompressedCase {
    const char* file;
    FF fileFormat;
    PF pixelFormat;
    int width;
    int height;
    bool premultiplied;
    // Number of bytes in front of the payload. A PVR file has a 52-byte header, plus its metadata
    // in version 3, so 52 + 15 = 67 for the first row; PKM and ASTC headers take 16.
    size_t payloadOffset;
    // Expected byte length of each level, largest first. An empty list means the image must report
    // no mipmaps at all, not one.
    std::vector<int> mipmapLengths;
};

void PrintTo(const CompressedCase& c, std::ostream* os) { *os << c.file; }

class CompressedDecodeTest : public ImageTest, public ::testing::WithParamInterface<CompressedCase> {};

TEST_P(CompressedDecodeTest, KeepsPayloadAndLevels)
{
    const CompressedCase& c = GetParam();
    // The test reads the file itself as well, so the decoded payload can be compared with the
    // bytes on disk.
    const std::vector<unsigned char> file = readImageFixture(c.file);
    Image image;
    ASSERT_TRUE(decodeBytes(image, file));
    EXPECT_EQ(image.getFileType(), c.fileFormat);
    EXPECT_EQ(image.getPixelFormat(), c.pixelFormat);
    EXPECT_EQ(image.getWidth(), c.width);
    EXPECT_EQ(image.getHeight(), c.height);
    EXPECT_EQ(image.hasPremultipliedAlpha(), c.premultiplied);
    // Everything after the header must be kept, so the expected length comes from the file size
    // and not from the pixel size. It must match before memcmp reads both buffers.
    ASSERT_EQ(image.getDataLen(), static_cast<ssize_t>(file.size() - c.payloadOffset));
    EXPECT_EQ(memcmp(image.getData(), file.data() + c.payloadOffset, file.size() - c.payloadOffset), 0);
    ASSERT_EQ(image.getNumberOfMipmaps(), static_cast<int>(c.mipmapLengths.size()));
    // Levels must lie back to back. For lengths 2048, 512 and 128 the offsets are 0, 2048 and
    // 2560.
    int offset = 0;
    for (size_t i = 0; i < c.mipmapLengths.size(); ++i) {
        const MipmapLevel& level = image.getMipmaps()[i];
        EXPECT_EQ(level.offset, offset) << "level " << i;
        EXPECT_EQ(level.length, c.mipmapLengths[i]) << "level " << i;
        // A level's address points into the image's own buffer, so it is valid only as long as the
        // image holds that data.
        EXPECT_EQ(level.address, image.getData() + offset) << "level " << i;
        offset += c.mipmapLengths[i];
    }
}

// Width and height stay as the header gives them, even where the blocks cover more. A 13 x 7 image
// in 6 x 6 blocks needs 3 x 2 blocks of 16 bytes, 96 in all, but still reports 13 x 7. The PVRTC
// levels are 16 x 16, 8 x 8 and 4 x 4 blocks of 8 bytes: 2048, 512 and 128.
const CompressedCase kCompressedCases[] = {
    // 64 x 64 PVRTC 4 bpp: 8-byte blocks of 4 x 4 pixels; 15 bytes of metadata are skipped.
    {"pvrtc4a_3mips.pvr", FF::PVR, PF::PVRTC4A, 64, 64, true, 52 + 15, {2048, 512, 128}},
    {"rgba8888_v3.pvr", FF::PVR, PF::RGBA8888, 2, 2, false, 52, {16}},
    // A 1 x 1 level counts as 2 x 2 (16 bytes) but is clipped to the 4 bytes the header declares.
    {"rgba8888_v2.pvr", FF::PVR, PF::RGBA8888, 1, 1, false, 52, {4}},
    {"etc2_rgba.pkm", FF::ETC2, PF::ETC2_RGBA, 8, 4, false, 16, {}},
    {"etc2_rgb.pkm", FF::ETC2, PF::ETC2_RGB, 5, 5, false, 16, {}},
    {"astc_6x6.astc", FF::ASTC, PF::ASTC_6x6, 13, 7, false, 16, {}},
    // Written by Arm's encoder: 3 x 2 blocks of 5 x 4 pixels, 2 x 1 blocks of 8 x 8.
    {"astcenc_5x4.astc", FF::ASTC, PF::ASTC_5x4, 13, 7, false, 16, {}},
    {"astcenc_8x8.astc", FF::ASTC, PF::ASTC_8x8, 13, 7, false, 16, {}},
};

INSTANTIATE_TEST_SUITE_P(Files, CompressedDecodeTest, ::testing::ValuesIn(kCompressedCases));

// ---------------------------------------------------------------------------------------------
// Failures

std::vector<unsigned char> cut(std::vector<unsigned char> bytes, size_t length)
{
    // Taking the smaller length matters because resize() would otherwise pad a short input with
    // zeros instead of leaving it alone.
    bytes.resize(std::min(length, bytes.size()));
    return bytes;
}

// Overwrites bytes in place on a copy, so the length never changes. The caller must make sure that
// the offset plus the number of new bytes fits inside the input, as nothing here checks it.
std::vector<unsigned char> patched(std::vector<unsigned char> bytes, size_t at, std::initializer_list<unsigned char> with)
{
    std::copy(with.begin(), with.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    return bytes;
}

// Builds the 18-byte TGA header. Fields left at zero mean no identification field, no colour map
// and a bottom-left origin. The types used below are 1 for colour-mapped, 2 for true colour, 3 for
// grey and 10 for run-length true colour; 9 is run-length colour-mapped.
std::vector<unsigned char> tgaHeader(unsigned char type, int width, int height, unsigned char depth)
{
    std::vector<unsigned char> h(18, 0);
    h[2] = type;
    // Sizes are stored low byte first: 30000 is 0x7530, so byte 12 becomes 0x30 and byte 13
    // becomes 0x75.
    h[12] = static_cast<unsigned char>(width & 0xFF);
    h[13] = static_cast<unsigned char>(width >> 8);
    h[14] = static_cast<unsigned char>(height & 0xFF);
    h[15] = static_cast<unsigned char>(height >> 8);
    h[16] = depth;
    return h;
}

std::vector<unsigned char> withTail(std::vector<unsigned char> head, std::initializer_list<unsigned char> tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

struct FailureCase {
    // Also used as the test's name in the instantiation below, so it must be unique and hold only
    // letters, digits and underscores.
    const char* name;
    std::vector<unsigned char> bytes;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// gtest evaluates this list while it registers the tests, before any SetUp() runs, so the fixture
// files must be readable without help from a test fixture.
std::vector<FailureCase> failureCases()
{
    const auto png = readImageFixture("rgb.png");
    const auto jpg = readImageFixture("rgb.jpg");
    const auto tif = readImageFixture("rgba.tif");
    const auto webp = readImageFixture("rgba.webp");
    const auto pvr3 = readImageFixture("pvrtc4a_3mips.pvr");
    const auto pvr2 = readImageFixture("rgba8888_v2.pvr");
    const auto astc = readImageFixture("astc_6x6.astc");
    const auto rle = readImageFixture("rle24.tga");
    const auto pmz = readImageFixture("rgb.pmz");
    const auto gz = readImageFixture("rgb.png.gz");
    // The offsets follow each container's layout. A PNG has 8 signature bytes, then 4 of length, 4
    // of type and 13 of IHDR data, so the checksum sits at 29 and the header ends at 33. In PVR
    // version 3 the pixel format is at 8, the mipmap count at 44 and the metadata size at 48. In
    // version 2 the data length is at 20: it says 5 where 4 bytes follow. The short raw TGA needs
    // 2 * 1 * 3 = 6 bytes and gets 5.
    return {
        {"one_byte", {0x89}},
        // Seven bytes are too few for the scramble layer: left alone, they reach the TGA reader.
        {"short_encode", {'e', 'n', 'c', 'o', 'd', 'e', 0x01}},
        {"truncated_png", cut(png, png.size() - 20)},
        {"png_header_only", cut(png, 33)},
        {"png_bad_ihdr_crc", patched(png, 29, {0x00, 0x00, 0x00, 0x00})},
        {"truncated_jpeg_header", cut(jpg, 20)},
        {"truncated_tiff", cut(tif, 16)},
        {"tiff_bad_directory_offset", patched(cut(tif, 64), 4, {0xF0, 0xFF, 0x00, 0x00})},
        {"truncated_webp", cut(webp, 20)},
        {"pvr3_metadata_past_end", patched(pvr3, 48, {0xFF, 0xFF, 0x00, 0x00})},
        {"pvr3_17_mipmaps", patched(pvr3, 44, {17, 0, 0, 0})},
        // Half-float RGBA: not one of the supported formats.
        {"pvr3_unlisted_format", patched(pvr3, 8, {'r', 'g', 'b', 'a', 16, 16, 16, 16})},
        {"pvr3_etc1_payload", patched(pvr3, 8, {6, 0, 0, 0, 0, 0, 0, 0})},
        {"pvr2_data_length_past_end", patched(pvr2, 20, {5, 0, 0, 0})},
        {"pvr2_unknown_code", patched(pvr2, 16, {0x14})},
        {"pvr2_bgra_without_support", patched(pvr2, 16, {0x1A})},
        {"etc1_pkm", readImageFixture("etc1.pkm")},
        {"astc_3d_blocks", patched(astc, 4, {3, 3, 3})},
        {"astc_zero_width", patched(astc, 7, {0, 0, 0})},
        {"dds_header_only_magic", {'D', 'D', 'S'}},
        {"tga_short_header", std::vector<unsigned char>(16, 0)},
        {"tga_colour_mapped", withTail(tgaHeader(1, 1, 1, 8), {0})},
        {"tga_type_9", withTail(tgaHeader(9, 1, 1, 8), {0})},
        {"tga_zero_width", withTail(tgaHeader(2, 0, 1, 24), {0, 0, 0})},
        {"tga_raw_short", withTail(tgaHeader(2, 2, 1, 24), {1, 2, 3, 4, 5})},
        {"tga_depth_12", withTail(tgaHeader(2, 1, 1, 12), {0, 0})},
        {"tga_grey_depth_16", withTail(tgaHeader(3, 1, 1, 16), {0, 0})},
        {"tga_rle_cut_short", cut(rle, rle.size() - 3)},
        // Claims 30000 x 30000 pixels with a handful of bytes: refused before allocating.
        {"tga_rle_huge_claim", withTail(tgaHeader(10, 30000, 30000, 32), {0xFF, 1, 2, 3, 4})},
        {"pmz_wrong_length", patched(pmz, 12, {0x00, 0x00, 0x10, 0x00})},
        {"gzip_corrupt", patched(gz, 12, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
    };
}

class ImageFailureTest : public ImageTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ImageFailureTest, FailsCleanly)
{
    Image image;
    // Some inputs break only after a valid header, so a decoder may already have begun its work.
    // Whatever the stage, a failed image must hold no buffer and report length 0.
    EXPECT_FALSE(decodeBytes(image, GetParam().bytes));
    EXPECT_EQ(image.getData(), nullptr);
    EXPECT_EQ(image.getDataLen(), 0);
}

// The last argument names each test after its case instead of its index, so a failure in the log
// points straight at the damaged input.
INSTANTIATE_TEST_SUITE_P(Damaged, ImageFailureTest, ::testing::ValuesIn(failureCases()),
                         [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(ImageTest, NullOrEmptyDataFails)
{
    Image image;
    const unsigned char byte = 0;
    // The length is signed, so a negative value has to be refused as such; taken as an unsigned
    // size, -1 would become the largest one.
    EXPECT_FALSE(image.initWithImageData(nullptr, 10));
    EXPECT_FALSE(image.initWithImageData(&byte, 0));
    EXPECT_FALSE(image.initWithImageData(&byte, -1));
}

// ---------------------------------------------------------------------------------------------
// Files, flags and device capabilities

TEST_F(ImageTest, ReadsFilesThroughTheFileService)
{
    const std::string path = imageFixture("rgb_layers.bin");
    Image image;
    // The file name has no image extension, so the format has to come from the bytes once the
    // layers around the PNG are undone.
    ASSERT_TRUE(image.initWithImageFile(path));
    EXPECT_EQ(image.getFilePath(), path);
    EXPECT_EQ(image.getPixelFormat(), PF::RGB888);

    Image missing;
    EXPECT_FALSE(missing.initWithImageFile(imageFixture("no-such-file.png")));
    // The path is kept even when loading fails, so a caller cannot take a filled path as a sign of
    // success.
    EXPECT_EQ(missing.getFilePath(), imageFixture("no-such-file.png"));
}

TEST_F(ImageTest, PremultipliesPngOnlyWhenEnabled)
{
    // The flag is static and so applies to every image decoded from here on, not just to the one
    // below.
    Image::PNG_PREMULTIPLIED_ALPHA_ENABLED = true;
    Image image;
    ASSERT_TRUE(decode(image, "rgba.png"));
    EXPECT_TRUE(image.hasPremultipliedAlpha());
    // The stored pixel is 200, 100, 50 with alpha 128. 200 * 129 = 25800, shifted right by 8 gives
    // 100; 100 gives 12900 and 50; 50 gives 6450 and 25. Alpha itself is not scaled.
    const unsigned char* p = image.getData();
    // c * (a + 1) >> 8 with a = 128.
    EXPECT_EQ(p[0], 100);
    EXPECT_EQ(p[1], 50);
    EXPECT_EQ(p[2], 25);
    EXPECT_EQ(p[3], 128);

    // An RGB PNG is never premultiplied.
    Image rgb;
    ASSERT_TRUE(decode(rgb, "rgb.png"));
    EXPECT_FALSE(rgb.hasPremultipliedAlpha());
}

TEST_F(ImageTest, CompressedFormatsNeedDeviceSupport)
{
    // A default-constructed support record stands for a device with none of these formats. The two
    // PVR files with plain RGBA8888 pixels must be refused too, so the check covers the container
    // and not only compressed pixels.
    useDevice(ImageDeviceSupport());
    for (const char* file : {"pvrtc4a_3mips.pvr", "rgba8888_v3.pvr", "rgba8888_v2.pvr", "etc2_rgba.pkm",
                             "astc_6x6.astc"}) {
        Image image;
        EXPECT_FALSE(decode(image, file)) << file;
        EXPECT_EQ(image.getData(), nullptr) << file;
    }
}

TEST_F(ImageTest, Pvr3BgraNeedsBgraSupport)
{
    std::vector<unsigned char> bgra = readImageFixture("rgba8888_v3.pvr");
    // The 64-bit pixel format at offset 8 is four channel letters followed by four bit counts.
    // Replacing it leaves file size and payload as they were, so only the channel order differs
    // between this input and one that decodes.
    const unsigned char code[] = {'b', 'g', 'r', 'a', 8, 8, 8, 8};
    std::copy(std::begin(code), std::end(code), bgra.begin() + 8);
    Image refused;
    EXPECT_FALSE(decodeBytes(refused, bgra));

    // Starting from the capable device and setting one flag shows that this flag alone decides the
    // outcome.
    ImageDeviceSupport support = capableDevice();
    support.bgra8888 = true;
    useDevice(support);
    Image accepted;
    ASSERT_TRUE(decodeBytes(accepted, bgra));
    EXPECT_EQ(accepted.getPixelFormat(), PF::BGRA8888);
}

TEST_F(ImageTest, DdsFailsButKeepsItsHeaderFacts)
{
    Image image;
    // The header is read before support is checked. After this failure type, size and level count
    // are filled in although the decode returned false, so callers must go by the return value.
    EXPECT_FALSE(decode(image, "dxt1.dds"));
    EXPECT_EQ(image.getFileType(), FF::S3TC);
    EXPECT_EQ(image.getWidth(), 8);
    EXPECT_EQ(image.getHeight(), 8);
    EXPECT_EQ(image.getNumberOfMipmaps(), 3);
}

TEST_F(ImageTest, DdsLevelsAreClippedToThePayload)
{
    ImageDeviceSupport support = capableDevice();
    support.s3tc = true;
    useDevice(support);
    Image image;
    ASSERT_TRUE(decode(image, "dxt1.dds"));
    EXPECT_EQ(image.getPixelFormat(), PF::S3TC_DXT1);
    ASSERT_EQ(image.getDataLen(), 40);
    ASSERT_EQ(image.getNumberOfMipmaps(), 3);
    // 8 x 8, 4 x 4 and 2 x 2 DXT1 levels need 32, 8 and 8 bytes; only 40 are there.
    const int offsets[] = {0, 32, 40};
    // The last level stays in the list with length 0. Its offset of 40 equals the data length, so
    // its address is one past the payload and must not be read.
    const int lengths[] = {32, 8, 0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(image.getMipmaps()[i].offset, offsets[i]) << i;
        EXPECT_EQ(image.getMipmaps()[i].length, lengths[i]) << i;
    }
}

TEST_F(ImageTest, Pvr3LevelsAreClippedToThePayload)
{
    std::vector<unsigned char> bytes = readImageFixture("pvrtc4a_3mips.pvr");
    bytes.resize(bytes.size() - 600);  // the second level loses 472 bytes, the third all 128
    Image image;
    ASSERT_TRUE(decodeBytes(image, bytes));
    // The full payload is 2048 + 512 + 128 = 2688 bytes, and 2088 remain after the cut. The first
    // level takes 2048, which leaves 40 for the second and nothing for the third. The level count
    // still comes from the header.
    ASSERT_EQ(image.getNumberOfMipmaps(), 3);
    EXPECT_EQ(image.getMipmaps()[0].length, 2048);
    EXPECT_EQ(image.getMipmaps()[1].length, 40);
    EXPECT_EQ(image.getMipmaps()[2].length, 0);
}

// The script image loader decodes on several worker threads at once.
TEST_F(ImageTest, DecodesOnSeveralThreadsAtOnce)
{
    const char* files[] = {"rgba.png", "rgb.jpg", "rgba.tif", "rgba.webp", "rle24.tga", "rgb_layers.bin"};
    std::vector<std::vector<unsigned char>> inputs;
    std::vector<std::vector<unsigned char>> expected;
    // Each file is decoded once on this thread to get the reference bytes. Both lists are complete
    // before the workers start and are only read afterwards, so they need no lock.
    for (const char* file : files) {
        inputs.push_back(readImageFixture(file));
        Image image;
        ASSERT_TRUE(decodeBytes(image, inputs.back())) << file;
        expected.emplace_back(image.getData(), image.getData() + image.getDataLen());
    }
    // Workers only count mismatches, and the one assertion on the result runs after all of them
    // have joined.
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                // Each thread starts at a different file, so in any one round the four work on
                // four different inputs. Over 20 rounds every thread passes through all six files
                // at least three times.
                const size_t i = static_cast<size_t>(t + round) % inputs.size();
                Image image;
                // A failed decode ends the condition here, so the buffer of an image that holds no
                // data is never read.
                if (!decodeBytes(image, inputs[i]) ||
                    std::vector<unsigned char>(image.getData(), image.getData() + image.getDataLen()) != expected[i]) {
                    ++mismatches;
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

} // namespace
} // namespace test
} // namespace pellum2d
