// The GL state cache: which calls reach GL, and the software flip and premultiply.
#include "GfxTestSupport.h"

#include <vector>

namespace pellum2d {
namespace {

using test::captureStdout;

// Counts how many calls the cache passes on to GL and compares its records with what GL reports.
// The cache is global, so SetUp and TearDown both invalidate it; without that, the flags and
// bindings of one test would change the counts of the next. The pixel tests use the same flags,
// set through pmPixelStorei, to choose between flipping and premultiplying.
class GLStateCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These direct GL calls bypass the cache. The invalidation comes after them, so cache and
        // context both start with the slots off.
        for (GLuint i = 0; i < 16; ++i) glDisableVertexAttribArray(i);
        pmInvalidateStateCache();
        glGenBuffers(2, _buffers);
    }
    void TearDown() override
    {
        // Unbinds before deleting, so that no deleted name stays bound.
        pmBindBuffer(GL_ARRAY_BUFFER, 0);
        pmDeleteBuffers(2, _buffers);
        pmInvalidateStateCache();
    }

    // GL calls the cache issues while fn runs.
    template <typename Fn>
    uint64_t callsDuring(Fn&& fn)
    {
        // The counter keeps growing across tests, so just the difference means anything.
        const uint64_t before = pmGetGLCallCount();
        fn();
        return pmGetGLCallCount() - before;
    }

    GLuint _buffers[2] = {0, 0};
};

TEST_F(GLStateCacheTest, RepeatedBufferBindReachesGLOnceUntilTheBufferIsDeleted)
{
    const GLuint name = _buffers[0];
    EXPECT_EQ(callsDuring([&] {
                  pmBindBuffer(GL_ARRAY_BUFFER, name);
                  pmBindBuffer(GL_ARRAY_BUFFER, name);
              }),
              1u);
    GLint bound = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(bound, static_cast<GLint>(name));
    EXPECT_EQ(pmGetBoundVertexBuffer(), static_cast<GLint>(name));

    // GL may hand out a deleted name again. If the cache kept the old record, binding a new buffer
    // with the same name would be skipped and nothing would be bound.
    pmDeleteBuffers(1, &name);
    EXPECT_EQ(pmGetBoundVertexBuffer(), -1);
    // Stored in the fixture's array, so TearDown deletes the replacement.
    glGenBuffers(1, &_buffers[0]);
    EXPECT_EQ(callsDuring([&] { pmBindBuffer(GL_ARRAY_BUFFER, _buffers[0]); }), 1u);

    // The index binding is cached apart from the vertex binding.
    EXPECT_EQ(callsDuring([&] {
                  pmBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffers[1]);
                  pmBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffers[1]);
              }),
              1u);
    EXPECT_EQ(pmGetBoundIndexBuffer(), static_cast<GLint>(_buffers[1]));
    pmBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// The cache keeps no record for this target, so the repeated bind must be sent as well, giving two
// calls.
TEST_F(GLStateCacheTest, OtherBufferTargetsAlwaysReachGL)
{
    EXPECT_EQ(callsDuring([&] {
                  pmBindBuffer(GL_COPY_READ_BUFFER, _buffers[0]);
                  pmBindBuffer(GL_COPY_READ_BUFFER, _buffers[0]);
              }),
              2u);
    glBindBuffer(GL_COPY_READ_BUFFER, 0);
}

TEST_F(GLStateCacheTest, PixelStoreKeepsWebGLFlagsAndCachesAlignment)
{
    // The three WEBGL parameters do not exist in GL ES, so they must not be passed on. The value 2
    // shows that the flag need not be exactly 1 to count as set.
    EXPECT_EQ(callsDuring([] { pmPixelStorei(PM_UNPACK_FLIP_Y_WEBGL, 2); }), 0u);
    EXPECT_TRUE(pmIsUnpackFlipY());
    EXPECT_EQ(callsDuring([] { pmPixelStorei(PM_UNPACK_PREMULTIPLY_ALPHA_WEBGL, 1); }), 0u);
    EXPECT_TRUE(pmIsPremultiplyAlpha());
    EXPECT_EQ(callsDuring([] { pmPixelStorei(PM_UNPACK_COLORSPACE_CONVERSION_WEBGL, 0); }), 0u);

    EXPECT_EQ(callsDuring([] {
                  pmPixelStorei(GL_UNPACK_ALIGNMENT, 2);
                  pmPixelStorei(GL_UNPACK_ALIGNMENT, 2);
              }),
              1u);
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 2);

    // Invalidating clears both flags and forgets the alignment, so setting the same value 2 must
    // reach GL again.
    pmInvalidateStateCache();
    EXPECT_FALSE(pmIsUnpackFlipY());
    EXPECT_FALSE(pmIsPremultiplyAlpha());
    EXPECT_EQ(callsDuring([] { pmPixelStorei(GL_UNPACK_ALIGNMENT, 2); }), 1u);
    // Puts back 4, GL's default, for later uploads.
    pmPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

TEST_F(GLStateCacheTest, AttributeSlotsAreCachedAndSlotsAbove15Ignored)
{
    // GL ties an attribute pointer to the buffer bound at that moment, so the bind has to come
    // before the pointers.
    pmBindBuffer(GL_ARRAY_BUFFER, _buffers[0]);
    EXPECT_EQ(callsDuring([] {
                  pmEnableVertexAttribArray(0);
                  pmEnableVertexAttribArray(0);
                  pmEnableVertexAttribArray(1);
              }),
              2u);
    EXPECT_EQ(callsDuring([] {
                  // Slots 0 to 15 are tracked and 16 is the first one outside. All three calls are
                  // dropped before they reach GL.
                  pmEnableVertexAttribArray(16);
                  pmDisableVertexAttribArray(16);
                  pmVertexAttribPointer(16, 2, GL_FLOAT, GL_FALSE, 12, nullptr);
              }),
              0u);

    pmVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 12, nullptr);
    // Two floats take 8 bytes, so the colour starts at offset 8 and its four bytes end at 12. That
    // equals both the stride and the expected data size.
    pmVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, 12, reinterpret_cast<void*>(8));
    EXPECT_EQ(pmGetBufferDataSize(), 12);

    const VertexAttribPointerInfo* info = getVertexAttribPointerInfo(1);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->vertexBuffer, _buffers[0]);
    EXPECT_EQ(info->size, 4);
    EXPECT_EQ(info->pointer, reinterpret_cast<void*>(8));

    // A slot set up on another buffer does not count towards the current one.
    pmBindBuffer(GL_ARRAY_BUFFER, _buffers[1]);
    EXPECT_EQ(pmGetBufferDataSize(), 0);

    EXPECT_EQ(callsDuring([] {
                  pmDisableVertexAttribArray(1);
                  pmDisableVertexAttribArray(1);
              }),
              1u);
    // A disabled slot has no pointer info to offer, although it was filled in before.
    EXPECT_EQ(getVertexAttribPointerInfo(1), nullptr);
    pmDisableVertexAttribArray(0);
}

TEST_F(GLStateCacheTest, TextureRecordsFollowTheActiveUnit)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    pmActiveTexture(GL_TEXTURE3);
    pmBindTexture(GL_TEXTURE_2D, texture);
    ASSERT_NE(getBoundTextureInfo(3), nullptr);
    EXPECT_EQ(getBoundTextureInfo(3)->texture, texture);
    EXPECT_EQ(getBoundTextureInfo(32), nullptr);
    // A unit outside 0..31 is not recorded; the previous unit stays active in the cache.
    pmActiveTexture(GL_TEXTURE0 + 40);
    // Discards the error GL may raise for a unit beyond the driver's limit, so that it cannot
    // surface in a later check.
    glGetError();
    pmActiveTexture(GL_TEXTURE0);
    // Bound on unit 0, so the record of unit 3 must still hold the texture.
    pmBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(getBoundTextureInfo(0)->texture, 0u);
    EXPECT_EQ(getBoundTextureInfo(3)->texture, texture);
    // Unit 3 is made active again to unbind there, before the texture is deleted.
    pmActiveTexture(GL_TEXTURE3);
    pmBindTexture(GL_TEXTURE_2D, 0);
    pmActiveTexture(GL_TEXTURE0);
    glDeleteTextures(1, &texture);
}

// One flip with its expected result. Rows are tight, with no padding: a row takes width times the
// bytes per pixel of the format.
struct FlipCase {
    GLenum format;
    int width;
    int height;
    std::vector<uint8_t> in;
    std::vector<uint8_t> out;
};

TEST_F(GLStateCacheTest, FlipSwapsTightRowsOfKnownFormats)
{
    const std::vector<FlipCase> cases = {
        // one row: nothing moves
        {GL_RGBA, 1, 1, {1, 2, 3, 4}, {1, 2, 3, 4}},
        // three RGB rows: rows 0 and 2 swap, row 1 stays
        {GL_RGB, 1, 3, {1, 1, 1, 2, 2, 2, 3, 3, 3}, {3, 3, 3, 2, 2, 2, 1, 1, 1}},
        {GL_LUMINANCE_ALPHA, 1, 2, {1, 2, 3, 4}, {3, 4, 1, 2}},
        {GL_LUMINANCE, 2, 2, {1, 2, 3, 4}, {3, 4, 1, 2}},
        // GL_ALPHA is never flipped
        {GL_ALPHA, 1, 2, {1, 2}, {1, 2}},
    };
    pmPixelStorei(PM_UNPACK_FLIP_Y_WEBGL, 1);
    for (const FlipCase& c : cases) {
        // The function works in place, so each case gets its own copy and the input stays as
        // written.
        std::vector<uint8_t> pixels = c.in;
        pmFlipYOrPremultiptyAlphaIfNeeded(c.format, c.width, c.height, pixels.size(),
                                          pixels.data());
        EXPECT_EQ(pixels, c.out) << "format 0x" << std::hex << c.format;
    }
}

// A colour is multiplied by alpha / 255 and rounded up: 128 x 128/255 = 64.25 gives 65, and 1 x
// 128/255 = 0.5 gives 1. Alpha itself is unchanged, and alpha 0 turns the colour to 0.
TEST_F(GLStateCacheTest, PremultiplyRoundsUpThroughTheTable)
{
    pmPixelStorei(PM_UNPACK_PREMULTIPLY_ALPHA_WEBGL, 1);
    std::vector<uint8_t> rgba = {255, 128, 1, 128, 10, 20, 30, 0};
    pmFlipYOrPremultiptyAlphaIfNeeded(GL_RGBA, 2, 1, rgba.size(), rgba.data());
    EXPECT_EQ(rgba, (std::vector<uint8_t>{128, 65, 1, 128, 0, 0, 0, 0}));

    // Luminance 200 stays at alpha 255. At alpha 51, one fifth of 255, it becomes exactly 40.
    std::vector<uint8_t> la = {200, 255, 200, 51};
    pmFlipYOrPremultiptyAlphaIfNeeded(GL_LUMINANCE_ALPHA, 2, 1, la.size(), la.data());
    EXPECT_EQ(la, (std::vector<uint8_t>{200, 255, 40, 51}));

    // RGB has no alpha to multiply with, so the pixels must come back unchanged.
    std::vector<uint8_t> rgb = {100, 100, 100};
    pmFlipYOrPremultiptyAlphaIfNeeded(GL_RGB, 1, 1, rgb.size(), rgb.data());
    EXPECT_EQ(rgb, (std::vector<uint8_t>{100, 100, 100}));
}

TEST_F(GLStateCacheTest, ShortPixelArraysAreLeftUntouched)
{
    pmPixelStorei(PM_UNPACK_FLIP_Y_WEBGL, 1);
    pmPixelStorei(PM_UNPACK_PREMULTIPLY_ALPHA_WEBGL, 1);
    // Claims 2x2 RGBA (16 bytes) over an 8-byte array: neither pass may touch it.
    std::vector<uint8_t> pixels = {1, 2, 3, 4, 5, 6, 7, 8};
    // Both flags are on, so each pass checks the size for itself and reports its own error.
    const std::string out = captureStdout([&] {
        pmFlipYOrPremultiptyAlphaIfNeeded(GL_RGBA, 2, 2, pixels.size(), pixels.data());
    });
    EXPECT_EQ(pixels, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_NE(out.find("E/renderer (150): Can not flip 2x2 pixels, only 8 bytes given."),
              std::string::npos);
    EXPECT_NE(out.find("E/renderer (160): Can not premultiply 2x2 pixels, only 8 bytes given."),
              std::string::npos);
}

} // namespace
} // namespace pellum2d
