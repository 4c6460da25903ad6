// Format detection, the pixel-format table, ASTC block sizes, device formats, raw pixels,
// the TGA reader's status codes and saving to PNG and JPEG.
#include "ImageTestSupport.h"

#include "platform/image/TGAlib.h"

#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <string>
#include <unistd.h>

namespace pellum2d {
namespace test {
namespace {

using PF = Image::PixelFormat;
using FF = Image::FileFormat;

// Takes int values so that numbers and characters can be mixed without a cast at each call.
// Padding only ever lengthens the result: a smaller padTo, such as the default 0, changes nothing.
std::vector<unsigned char> bytesOf(std::initializer_list<int> values, size_t padTo = 0)
{
    std::vector<unsigned char> out;
    for (int v : values) out.push_back(static_cast<unsigned char>(v));
    if (out.size() < padTo) out.resize(padTo, 0);
    return out;
}

// Gives a zero-filled buffer of the asked length with the values placed at the offset. Offset plus
// number of values must not exceed the length: at(44, four values, 52) fills bytes 44 to 47.
std::vector<unsigned char> at(size_t offset, std::initializer_list<int> values, size_t length)
{
    std::vector<unsigned char> out(length, 0);
    size_t i = offset;
    for (int v : values) out[i++] = static_cast<unsigned char>(v);
    return out;
}

TEST(ImageDetectTest, RecognisesContainersByTheirFirstBytes)
{
    const std::vector<unsigned char> pngSig = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // The signature alone is 8 bytes and is not enough for detection; one more byte of any value
    // makes it a PNG.
    std::vector<unsigned char> png9 = pngSig;
    png9.push_back(0);
    // PKM stores two-byte numbers high byte first: format at 6, padded width and height at 8 and
    // 10, real ones at 12 and 14.
    const std::vector<unsigned char> pkm1 = {'P', 'K', 'M', ' ', '1', '0', 0, 0, 0, 4, 0, 4, 0, 4, 0, 4};
    const std::vector<unsigned char> pkm2 = {'P', 'K', 'M', ' ', '2', '0', 0, 3, 0, 8, 0, 4, 0, 5, 0, 4};
    // Width 4 already fills a whole 4-pixel block, so a padded width of 8 is one block too many.
    // In the valid header above, width 5 rounds up to 8.
    const std::vector<unsigned char> pkm2Padding = {'P', 'K', 'M', ' ', '2', '0', 0, 1, 0, 8, 0, 4, 0, 4, 0, 4};
    const std::vector<unsigned char> astc = {0x13, 0xAB, 0xA1, 0x5C, 8, 8, 1, 1, 0, 0, 1, 0, 0, 1, 0, 0};
    // 7 x 8 is not an ASTC block size, so the right magic number alone does not make an ASTC file.
    const std::vector<unsigned char> astcBadBlock = {0x13, 0xAB, 0xA1, 0x5C, 7, 8, 1, 1, 0, 0, 1, 0, 0, 1, 0, 0};
    // Several cases come in pairs on either side of the shortest accepted length: 9 and 8 bytes
    // for PNG, 5 and 4 for JPEG, 13 and 12 for WebP, 52 and 51 for PVR, 16 and 15 for PKM. The
    // TIFF cases check that the marker 0x2A stands where the byte order puts it.
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        FF expected;
    } cases[] = {
        {"png", png9, FF::PNG},
        {"png_8_bytes", pngSig, FF::UNKNOWN},
        {"jpg", bytesOf({0xFF, 0xD8, 0xFF, 0xE0, 0}), FF::JPG},
        {"jpg_4_bytes", bytesOf({0xFF, 0xD8, 0xFF, 0xE0}), FF::UNKNOWN},
        {"tiff_intel", bytesOf({'I', 'I', 0x2A, 0, 8}), FF::TIFF},
        {"tiff_motorola", bytesOf({'M', 'M', 0, 0x2A, 0}), FF::TIFF},
        {"tiff_wrong_order", bytesOf({'I', 'I', 0, 0x2A, 0}), FF::UNKNOWN},
        {"webp", bytesOf({'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 0}), FF::WEBP},
        {"webp_12_bytes", bytesOf({'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'}), FF::UNKNOWN},
        {"pvr2", at(44, {'P', 'V', 'R', '!'}, 52), FF::PVR},
        {"pvr3", at(0, {0x50, 0x56, 0x52, 0x03}, 52), FF::PVR},
        {"pvr3_51_bytes", at(0, {0x50, 0x56, 0x52, 0x03}, 51), FF::UNKNOWN},
        {"etc1", pkm1, FF::ETC},
        {"etc2", pkm2, FF::ETC2},
        {"etc2_padding_too_large", pkm2Padding, FF::UNKNOWN},
        {"etc2_15_bytes", std::vector<unsigned char>(pkm2.begin(), pkm2.end() - 1), FF::UNKNOWN},
        {"astc", astc, FF::ASTC},
        {"astc_bad_block", astcBadBlock, FF::UNKNOWN},
        {"dds", bytesOf({'D', 'D', 'S'}), FF::S3TC},
        {"other", bytesOf({0, 0, 2, 0, 0}, 18), FF::UNKNOWN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Image::detectFormat(c.bytes.data(), static_cast<ssize_t>(c.bytes.size())), c.expected) << c.name;
    }
}

TEST(ImageFormatTableTest, HoldsOneRowPerUploadableFormat)
{
    // Tries every value from -1 to 33 and counts those with a row. Adding or removing a row in the
    // table changes this number, and a new enum value above 33 needs a wider range.
    int rows = 0;
    for (int v = -1; v <= 33; ++v) {
        if (Image::findPixelFormatInfo(static_cast<PF>(v))) ++rows;
    }
    EXPECT_EQ(rows, 29);
    // These formats exist in the enum but have no row, so callers of the lookup must be ready for
    // a null result.
    for (PF none : {PF::NONE, PF::ETC, PF::S3TC_DXT1, PF::S3TC_DXT3, PF::S3TC_DXT5}) {
        EXPECT_EQ(Image::findPixelFormatInfo(none), nullptr) << static_cast<int>(none);
    }

    // In the rows for compressed formats both format and type hold 0xFFFFFFFF, as only the
    // internal format applies to them.
    struct Row {
        PF format;
        uint32_t internalFormat;
        uint32_t format_;
        uint32_t type;
        int bpp;
        bool compressed;
        bool alpha;
    } expected[] = {
        {PF::BGRA8888, 0x80E1, 0x80E1, 0x1401, 32, false, true},
        {PF::RGB565, 0x1907, 0x1907, 0x8363, 16, false, false},
        {PF::AI88, 0x190A, 0x190A, 0x1401, 16, false, true},
        {PF::RGB5A1, 0x1908, 0x1908, 0x8034, 16, false, true},
        {PF::PVRTC2, 0x8C01, 0xFFFFFFFF, 0xFFFFFFFF, 2, true, false},
        {PF::ETC2_RGBA, 0x9278, 0xFFFFFFFF, 0xFFFFFFFF, 8, true, true},
        {PF::ASTC_6x5, 0x93B3, 0xFFFFFFFF, 0xFFFFFFFF, 4, true, true},
        {PF::ASTC_6x6, 0x93B4, 0xFFFFFFFF, 0xFFFFFFFF, 5, true, true},
        {PF::ASTC_12x12, 0x93BD, 0xFFFFFFFF, 0xFFFFFFFF, 1, true, true},
    };
    for (const Row& r : expected) {
        const Image::PixelFormatInfo* info = Image::findPixelFormatInfo(r.format);
        // An assertion, because the lines below read through the pointer.
        ASSERT_NE(info, nullptr) << static_cast<int>(r.format);
        EXPECT_EQ(info->internalFormat, r.internalFormat) << static_cast<int>(r.format);
        EXPECT_EQ(info->format, r.format_) << static_cast<int>(r.format);
        EXPECT_EQ(info->type, r.type) << static_cast<int>(r.format);
        EXPECT_EQ(info->bpp, r.bpp) << static_cast<int>(r.format);
        EXPECT_EQ(info->compressed, r.compressed) << static_cast<int>(r.format);
        EXPECT_EQ(info->alpha, r.alpha) << static_cast<int>(r.format);
    }
}

TEST(ImageFormatTableTest, AstcFormatFollowsBlockSize)
{
    // Not only exact block sizes get an answer. Width 4 gives 4x4 whatever the height, 10 x 7 ends
    // at 10x10, and 3 x 3 falls through to 12x12. The function never reports a bad size, so that
    // check belongs to detection, which refuses such headers.
    struct Case {
        int bx;
        int by;
        PF expected;
    } cases[] = {
        {4, 12, PF::ASTC_4x4}, {5, 4, PF::ASTC_5x4},   {5, 5, PF::ASTC_5x5},     {6, 5, PF::ASTC_6x5},
        {6, 6, PF::ASTC_6x6},  {8, 6, PF::ASTC_8x6},   {8, 8, PF::ASTC_8x8},     {10, 7, PF::ASTC_10x10},
        {10, 8, PF::ASTC_10x8}, {12, 10, PF::ASTC_12x10}, {12, 12, PF::ASTC_12x12}, {3, 3, PF::ASTC_12x12},
    };
    for (const Case& c : cases) {
        // Bytes 4 and 5 hold the block width and height. The elements not listed are zero.
        const unsigned char header[16] = {0x13, 0xAB, 0xA1, 0x5C, static_cast<unsigned char>(c.bx),
                                          static_cast<unsigned char>(c.by), 1};
        EXPECT_EQ(Image::getASTCFormat(header), c.expected) << c.bx << "x" << c.by;
    }
}

TEST_F(ImageTest, DevicePixelFormatFallsBackWithoutSupport)
{
    EXPECT_EQ(getDevicePixelFormat(PF::PVRTC4A), PF::PVRTC4A);
    // ETC is replaced by RGB888 even on the fixture's own device, while the PVRTC and ASTC formats
    // beside it pass through unchanged.
    EXPECT_EQ(getDevicePixelFormat(PF::ETC), PF::RGB888);
    EXPECT_EQ(getDevicePixelFormat(PF::ASTC_8x8), PF::ASTC_8x8);
    // Without support, each PVRTC variant falls back to RGBA8888, those without alpha included.
    // RGB565 needs no support and stays as it is.
    useDevice(ImageDeviceSupport());
    for (PF pvrtc : {PF::PVRTC4, PF::PVRTC4A, PF::PVRTC2, PF::PVRTC2A}) {
        EXPECT_EQ(getDevicePixelFormat(pvrtc), PF::RGBA8888);
    }
    EXPECT_EQ(getDevicePixelFormat(PF::RGB565), PF::RGB565);
}

// ---------------------------------------------------------------------------------------------
// Raw pixels

TEST(ImageRawTest, CopiesExactlyWidthTimesHeightPixels)
{
    // 2 x 2 pixels of 4 bytes need 16, so the two trailing 99s must not reach the image.
    const std::vector<unsigned char> pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 99, 99};
    Image image;
    // The last argument only sets the premultiplied flag: the bytes compared below are the ones
    // passed in.
    ASSERT_TRUE(image.initWithRawData(pixels.data(), static_cast<ssize_t>(pixels.size()), 2, 2, 8, true));
    EXPECT_EQ(image.getDataLen(), 16);
    EXPECT_EQ(image.getPixelFormat(), PF::RGBA8888);
    EXPECT_TRUE(image.hasPremultipliedAlpha());
    EXPECT_EQ(std::vector<unsigned char>(image.getData(), image.getData() + 16),
              std::vector<unsigned char>(pixels.begin(), pixels.begin() + 16));

    Image zero;
    EXPECT_FALSE(zero.initWithRawData(pixels.data(), 16, 0, 2, 8));
    Image negative;
    // The product of the two sizes is +4, so a check on the area alone would let this through.
    // Each side has to be checked by itself.
    EXPECT_FALSE(negative.initWithRawData(pixels.data(), 16, -2, -2, 8));
    Image tooShort;
    // One byte short of the 16 needed: refused as a whole, not filled up.
    EXPECT_FALSE(tooShort.initWithRawData(pixels.data(), 15, 2, 2, 8));
    EXPECT_EQ(tooShort.getData(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// TGA reader status

TEST(TgaReaderTest, ReportsWhyALoadFailed)
{
    // A null buffer is the case that gives no object back. The failures below do return one, with
    // the reason in its status.
    EXPECT_EQ(tgaLoadBuffer(nullptr, 10), nullptr);
    // Only the low byte of width and height is written, so this helper is good for sizes up to
    // 255.
    auto header = [](int type, int w, int h, int depth, std::vector<unsigned char> tail) {
        std::vector<unsigned char> b(18, 0);
        b[2] = static_cast<unsigned char>(type);
        b[12] = static_cast<unsigned char>(w);
        b[14] = static_cast<unsigned char>(h);
        b[16] = static_cast<unsigned char>(depth);
        b.insert(b.end(), tail.begin(), tail.end());
        return b;
    };
    // A run-length packet byte with the top bit set repeats one pixel, low seven bits plus one
    // times. 0x83 therefore announces 4 pixels, but no colour follows it. 0xFF announces 128
    // pixels for an image of 2, which is accepted and cut.
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        int status;
    } cases[] = {
        {"ok", header(2, 1, 1, 24, {1, 2, 3}), TGA_OK},
        {"short_header", std::vector<unsigned char>(17, 0), TGA_ERROR_MEMORY},
        {"colour_mapped", header(1, 1, 1, 8, {0}), TGA_ERROR_INDEXED_COLOR},
        {"type_9", header(9, 1, 1, 8, {0}), TGA_ERROR_COMPRESSED_FILE},
        {"zero_height", header(2, 1, 0, 24, {}), TGA_ERROR_MEMORY},
        {"raw_short", header(2, 2, 1, 24, {1, 2, 3}), TGA_ERROR_READING_FILE},
        {"rle_cut", header(10, 4, 1, 24, {0x83}), TGA_ERROR_READING_FILE},
        // A run longer than the image is cut at the image's end.
        {"rle_long_run", header(10, 2, 1, 24, {0xFF, 1, 2, 3}), TGA_OK},
    };
    for (const Case& c : cases) {
        sImageTGA* tga = tgaLoadBuffer(c.bytes.data(), static_cast<ssize_t>(c.bytes.size()));
        ASSERT_NE(tga, nullptr) << c.name;
        EXPECT_EQ(tga->status, c.status) << c.name;
        // The object has to be destroyed after a failed load as well as after a good one.
        tgaDestroy(tga);
    }
}

// ---------------------------------------------------------------------------------------------
// Saving

class ImageSaveTest : public ImageTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so its state is there for the whole
        // life of the temporary folder.
        ImageTest::SetUp();
        // mkdtemp() writes the chosen name over the X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/pellum-image-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        _dir = pattern;
    }

    void TearDown() override
    {
        // FTW_DEPTH visits the contents before the folder that holds them, which remove() needs,
        // as it deletes only empty folders. FTW_PHYS keeps the walk from following symbolic links
        // out of the folder.
        nftw(_dir.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return remove(p); }, 8,
             FTW_DEPTH | FTW_PHYS);
        ImageTest::TearDown();
    }

    std::string path(const std::string& name) const { return _dir + "/" + name; }

    // 16 x 16 RGBA in four solid quadrants, so that JPEG keeps the colours closely.
    static std::vector<unsigned char> quadrantPixels()
    {
        // The four alpha values all differ, and one is 0, so a save that drops alpha or multiplies
        // it into the colours shows up in the comparison.
        const unsigned char colours[4][4] = {{250, 10, 10, 255}, {10, 250, 10, 128}, {10, 10, 250, 0}, {200, 200, 50, 64}};
        std::vector<unsigned char> px(16 * 16 * 4);
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                // The comparisons act as 0 or 1: x = 12, y = 3 gives index 1, the top right
                // quadrant, written at byte (3 * 16 + 12) * 4 = 240.
                const unsigned char* c = colours[(y >= 8) * 2 + (x >= 8)];
                std::copy(c, c + 4, px.begin() + (y * 16 + x) * 4);
            }
        }
        return px;
    }

    std::string _dir;
};

TEST_F(ImageSaveTest, PngKeepsAlphaUnlessAskedForRgb)
{
    const std::vector<unsigned char> px = quadrantPixels();
    Image image;
    ASSERT_TRUE(image.initWithRawData(px.data(), static_cast<ssize_t>(px.size()), 16, 16, 8));

    // The extension test ignores case.
    ASSERT_TRUE(image.saveToFile(path("alpha.PNG"), false));
    Image rgba;
    ASSERT_TRUE(rgba.initWithImageFile(path("alpha.PNG")));
    EXPECT_EQ(rgba.getFileType(), FF::PNG);
    EXPECT_EQ(rgba.getPixelFormat(), PF::RGBA8888);
    // The match must be exact, so even the quadrant with alpha 0 keeps its colour bytes through
    // saving and loading.
    EXPECT_EQ(std::vector<unsigned char>(rgba.getData(), rgba.getData() + rgba.getDataLen()), px);

    ASSERT_TRUE(image.saveToFile(path("opaque.png"), true));
    Image rgb;
    ASSERT_TRUE(rgb.initWithImageFile(path("opaque.png")));
    EXPECT_EQ(rgb.getPixelFormat(), PF::RGB888);
    ASSERT_EQ(rgb.getDataLen(), 16 * 16 * 3);
    for (int i = 0; i < 16 * 16; ++i) {
        // The saved pixels take 3 bytes and the originals 4, so the same index needs two strides.
        // The colours must be copied unchanged, not blended with the alpha that is dropped.
        ASSERT_EQ(0, memcmp(rgb.getData() + i * 3, px.data() + i * 4, 3)) << "pixel " << i;
    }

    // An RGB image saves as it is.
    Image decoded;
    ASSERT_TRUE(decode(decoded, "rgb.png"));
    // Passing false asks to keep alpha, but this source has none, so the file must still come back
    // as RGB888.
    ASSERT_TRUE(decoded.saveToFile(path("again.png"), false));
    Image again;
    ASSERT_TRUE(again.initWithImageFile(path("again.png")));
    EXPECT_EQ(again.getPixelFormat(), PF::RGB888);
    EXPECT_EQ(0, memcmp(again.getData(), decoded.getData(), static_cast<size_t>(decoded.getDataLen())));
}

TEST_F(ImageSaveTest, JpegKeepsTheColourChannels)
{
    const std::vector<unsigned char> px = quadrantPixels();
    Image image;
    ASSERT_TRUE(image.initWithRawData(px.data(), static_cast<ssize_t>(px.size()), 16, 16, 8));
    ASSERT_TRUE(image.saveToFile(path("photo.jpg"), false));
    Image jpeg;
    ASSERT_TRUE(jpeg.initWithImageFile(path("photo.jpg")));
    EXPECT_EQ(jpeg.getFileType(), FF::JPG);
    EXPECT_EQ(jpeg.getPixelFormat(), PF::RGB888);
    ASSERT_EQ(jpeg.getWidth(), 16);
    ASSERT_EQ(jpeg.getHeight(), 16);
    // The samples at 3 and 12 lie well inside the four quadrants, away from the edges where JPEG
    // blurs colours. Strides are 3 bytes for the loaded image and 4 for the source, whose alpha is
    // ignored.
    for (int y : {3, 12}) {
        for (int x : {3, 12}) {
            const unsigned char* got = jpeg.getData() + (y * 16 + x) * 3;
            const unsigned char* want = px.data() + (y * 16 + x) * 4;
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], 6) << x << "," << y << " channel " << c;
        }
    }

    // ".png" anywhere in the lower-cased path means PNG.
    ASSERT_TRUE(image.saveToFile(path("x.png.jpg"), false));
    // The file is read directly, as its name says JPEG and only its first bytes show which encoder
    // wrote it.
    const std::vector<unsigned char> sig = {0x89, 'P', 'N', 'G'};
    FILE* f = fopen(path("x.png.jpg").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    unsigned char head[4] = {0};
    ASSERT_EQ(fread(head, 1, 4, f), 4u);
    fclose(f);
    EXPECT_EQ(std::vector<unsigned char>(head, head + 4), sig);
}

TEST_F(ImageSaveTest, RefusesWhatCannotBeSaved)
{
    Image empty;
    // An image without data must be refused before the file is opened, so no empty file is left
    // behind.
    EXPECT_FALSE(empty.saveToFile(path("empty.png"), false));
    EXPECT_NE(access(path("empty.png").c_str(), F_OK), 0);

    // Grey pixels do not have the layout the encoders take.
    Image grey;
    ASSERT_TRUE(decode(grey, "gray8.png"));
    EXPECT_FALSE(grey.saveToFile(path("grey.png"), false));
    EXPECT_NE(access(path("grey.png").c_str(), F_OK), 0);

    const std::vector<unsigned char> px(16, 7);
    Image image;
    // This image is 2 x 2 RGBA and could be saved, so the failure below comes from the folder
    // alone: saving does not create missing ones.
    ASSERT_TRUE(image.initWithRawData(px.data(), 16, 2, 2, 8));
    EXPECT_FALSE(image.saveToFile(path("missing-folder/x.png"), false));
}

} // namespace
} // namespace test
} // namespace pellum2d
