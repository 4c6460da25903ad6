// What the readers refuse before allocating: pictures past the decode limits (crafted files that
// claim gigabytes in a few hundred bytes, and the limits as a setting), payloads that do not hold
// the picture they describe, and headers whose level sizes do not fit in any integer.
#include "ImageTestSupport.h"

#include "../../support/Capture.h"
#include "base/ZipUtils.h"

#include <chrono>
#include <cstring>
#include <future>

#include "platform/image/PMImageDecodeBudget.h"

namespace pellum2d {
namespace test {
namespace {

using PF = Image::PixelFormat;

class ImageLimitsTest : public ImageTest {
protected:
    void TearDown() override
    {
        setImageDecodeLimits(ImageDecodeLimits());
        ImageTest::TearDown();
    }
};

std::vector<unsigned char> patched(std::vector<unsigned char> bytes, size_t at, std::initializer_list<unsigned char> with)
{
    std::copy(with.begin(), with.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    return bytes;
}

TEST_F(ImageLimitsTest, CraftedClaimsAreRefusedWithALogLine)
{
    const struct {
        const char* file;
        const char* reader;
    } cases[] = {
        {"huge_claim.jpg", "JPEG: refused a picture of 20000 x 20000 pixels"},
        {"huge_claim_progressive.jpg", "JPEG: refused a picture of 30000 x 30000 pixels"},
        {"huge_claim.tif", "TIFF: refused a picture of 64514 x 3328 pixels"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Image image;
        bool ok = true;
        const Captured printed = capture([&] { ok = decode(image, c.file); });
        EXPECT_FALSE(ok);
        EXPECT_EQ(image.getData(), nullptr);
        EXPECT_NE(printed.out.find(c.reader), std::string::npos) << printed.out;
    }
}

// Every reader takes a picture of exactly the limits and refuses one pixel more.
TEST_F(ImageLimitsTest, LimitsAreASettingThatEveryReaderHonours)
{
    const char* files[] = {"rgb.png",         "rgb.jpg",       "rgba.tif",      "rgba.webp",
                           "raw24.tga",       "rle24.tga",     "rgb.png.gz",    "rgba8888_v3.pvr",
                           "etc2_rgba.pkm", "astc_6x6.astc", "pvrtc4a_3mips.pvr"};
    for (const char* file : files) {
        SCOPED_TRACE(file);
        Image probe;
        ASSERT_TRUE(decode(probe, file));
        const int w = probe.getWidth();
        const int h = probe.getHeight();
        const int side = std::max(w, h);
        const struct {
            ImageDecodeLimits limits;
            bool accepted;
        } steps[] = {
            {{side, int64_t(w) * h}, true},
            {{side - 1, int64_t(w) * h}, false},
            {{side, int64_t(w) * h - 1}, false},
        };
        for (const auto& step : steps) {
            setImageDecodeLimits(step.limits);
            Image image;
            EXPECT_EQ(decode(image, file), step.accepted) << step.limits.maxSide << " " << step.limits.maxPixels;
        }
        setImageDecodeLimits(ImageDecodeLimits());
    }
}

TEST_F(ImageLimitsTest, TheSideLimitDefaultsToTheDeviceTextureSize)
{
    for (const int maxTexture : {15, 16}) {
        ImageDeviceSupport support = capableDevice();
        support.maxTextureSize = maxTexture;
        useDevice(support);
        Image image;
        EXPECT_EQ(decode(image, "rgb.jpg"), maxTexture >= 16) << maxTexture;  // 16 x 16
    }
}

TEST_F(ImageLimitsTest, GzipLayerStopsAtTheInflateLimit)
{
    const std::vector<unsigned char> png = readImageFixture("rgb.png");
    const ssize_t saved = ZipUtils::getMaxInflatedSize();
    for (const ssize_t limit : {static_cast<ssize_t>(png.size()) - 1, static_cast<ssize_t>(png.size())}) {
        ZipUtils::setMaxInflatedSize(limit);
        Image image;
        EXPECT_EQ(decode(image, "rgb.png.gz"), limit == static_cast<ssize_t>(png.size())) << limit;
    }
    ZipUtils::setMaxInflatedSize(saved);
}

TEST_F(ImageLimitsTest, TiffWithAReadErrorFails)
{
    Image image;
    EXPECT_FALSE(decode(image, "damaged_strip.tif"));
    EXPECT_EQ(image.getData(), nullptr);
}

TEST_F(ImageLimitsTest, PayloadsMustHoldThePictureTheyDescribe)
{
    const auto v3 = readImageFixture("rgba8888_v3.pvr");  // 2 x 2 RGBA8888, 16 bytes
    const auto v2 = readImageFixture("rgba8888_v2.pvr");  // 1 x 1 RGBA8888, 4 bytes
    auto shorter = [](std::vector<unsigned char> bytes, size_t by) {
        bytes.resize(bytes.size() - by);
        return bytes;
    };
    const struct {
        const char* name;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"pvr3_rgba_one_byte_short", shorter(v3, 1)},
        {"pvr3_rgba_wider_than_its_data", patched(v3, 28, {4})},
        {"pvr3_rgba_no_levels_short", patched(shorter(v3, 1), 44, {0})},
        {"pvr2_rgba_taller_than_its_data", patched(v2, 4, {2})},
        {"etc2_one_block_short", shorter(readImageFixture("etc2_rgba.pkm"), 16)},
        {"etc2_rgb_one_byte_short", shorter(readImageFixture("etc2_rgb.pkm"), 1)},
        {"astc_one_block_short", shorter(readImageFixture("astc_6x6.astc"), 16)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Image image;
        EXPECT_FALSE(decodeBytes(image, c.bytes));
        EXPECT_EQ(image.getData(), nullptr);
    }
}

// With the limits lifted, headers at the edge of 32 bits: each level lies inside the payload,
// or the load fails; no size wraps round.
TEST_F(ImageLimitsTest, LevelSizesThatOverflowStayInsideThePayload)
{
    setImageDecodeLimits({INT32_MAX, -1});
    ImageDeviceSupport support = capableDevice();
    support.s3tc = true;
    useDevice(support);
    const auto pvrtc = readImageFixture("pvrtc4a_3mips.pvr");
    const auto dds = readImageFixture("dxt1.dds");
    const std::vector<unsigned char> huge = {0xFF, 0xFF, 0xFF, 0x7F};
    auto withSize = [&](std::vector<unsigned char> bytes, size_t widthAt, size_t heightAt) {
        memcpy(&bytes[widthAt], huge.data(), 4);
        memcpy(&bytes[heightAt], huge.data(), 4);
        return bytes;
    };
    const struct {
        const char* name;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"pvrtc_2g_square", withSize(pvrtc, 28, 24)},
        {"pvrtc2_2g_square", patched(withSize(pvrtc, 28, 24), 8, {1})},
        {"dds_2g_square", withSize(dds, 16, 12)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Image image;
        if (!decodeBytes(image, c.bytes)) continue;
        int64_t end = 0;
        for (int i = 0; i < image.getNumberOfMipmaps(); ++i) {
            const MipmapLevel& level = image.getMipmaps()[i];
            EXPECT_GE(level.offset, 0) << i;
            EXPECT_GE(level.length, 0) << i;
            end = std::max<int64_t>(end, int64_t(level.offset) + level.length);
        }
        EXPECT_LE(end, image.getDataLen());
    }
}

// The budget that decodes on worker threads share: a decode that would pass it waits for the
// others, a picture larger than all of it waits until it is alone, and closing wakes everyone.
TEST_F(ImageLimitsTest, DecodesShareOneMemoryBudget)
{
    ImageDecodeLimits limits;
    limits.maxDecodingBytes = 100;
    setImageDecodeLimits(limits);
    ImageDecodeBudget* budget = ImageDecodeBudget::getInstance();
    budget->open();

    ImageDecodeReservation first;
    ASSERT_TRUE(budget->reserve(&first, 60));
    // Growing one's own reservation never waits for itself.
    ASSERT_TRUE(budget->reserve(&first, 90));
    ImageDecodeReservation second;
    auto waiting = std::async(std::launch::async, [&] { return budget->reserve(&second, 60); });
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    first.reset();
    EXPECT_TRUE(waiting.get());
    EXPECT_EQ(budget->heldBytes(), 60u);

    // Alone, a picture larger than the whole budget still decodes; next to it, closing wakes the
    // waiting one with a refusal.
    second.reset();
    ImageDecodeReservation huge;
    ASSERT_TRUE(budget->reserve(&huge, 500));
    ImageDecodeReservation refused;
    auto closing = std::async(std::launch::async, [&] { return budget->reserve(&refused, 10); });
    EXPECT_EQ(closing.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    budget->close();
    EXPECT_FALSE(closing.get());
    EXPECT_EQ(refused.bytes(), 0u);
    huge.reset();
    EXPECT_EQ(budget->heldBytes(), 0u);
    budget->open();

    // Under a scope, the size check reserves the picture's pixels.
    ImageDecodeReservation scoped;
    {
        ImageDecodeBudgetScope scope(&scoped);
        EXPECT_TRUE(checkImageDecodeSize("test", 2, 3));
    }
    EXPECT_EQ(scoped.bytes(), 2 * 3 * kImageDecodeBytesPerPixel);
}

} // namespace
} // namespace test
} // namespace pellum2d
