// Textures, render buffers and frame buffers on a real GL ES context: textures as frame-buffer
// targets, NPOT rules, mipmaps, sub-image uploads with flip, and checked upload sizes.
#include "GfxTestSupport.h"

#include "base/PMAutoreleasePool.h"
#include "math/PMColor.h"

#include <cstring>

namespace pellum2d {
namespace test {
namespace {

using namespace renderer;

// The tests fill a Texture::Options, upload through init, update, updateImage or updateSubImage,
// and then check pixels, GL state or captured messages. There are two ways to see a texture's
// content: drawTextured samples it through a shader into the current frame buffer, while
// bindAsTarget makes it the colour target so that readPixel reads its texels directly. The option
// structs carry raw pointers to pixel memory, so the vectors behind them have to live until the
// upload is done. GL bindings are shared state, and several tests check that an upload leaves them
// as the device expects.
constexpr RGBA kRed = {255, 0, 0, 255};
constexpr RGBA kGreen = {0, 255, 0, 255};
constexpr RGBA kBlue = {0, 0, 255, 255};

// The vertices are uploaded as raw bytes and read as VertexFormat::XY_UV_Color, so field order and
// the 20-byte size (four floats, four colour bytes) must match that format.
struct UVVertex {
    float x, y, u, v;
    uint8_t r, g, b, a;
};

// Gives w * h * 4 tightly packed bytes: 64 for a 4x4 image, 12 for a 3x1 one.
std::vector<uint8_t> solid(int w, int h, RGBA c)
{
    std::vector<uint8_t> pixels;
    for (int i = 0; i < w * h; ++i) {
        for (int k = 0; k < 4; ++k) pixels.push_back(static_cast<uint8_t>(c[k]));
    }
    return pixels;
}

// Stores the address and size of pixels, not a copy, so the vector must outlive the upload and
// must not grow in between. With null, the image list stays empty.
Texture::Options rgbaOptions(uint16_t w, uint16_t h, const std::vector<uint8_t>* pixels)
{
    Texture::Options options;
    options.width = w;
    options.height = h;
    options.glFormat = GL_RGBA;
    if (pixels) options.images.push_back({pixels->data(), pixels->size()});
    return options;
}

// Asks GL rather than the texture's getters, so a value that was recorded but not sent would show
// up. Texture unit 0 is left with no 2D texture bound.
GLint texParameter(Texture2D* texture, GLenum name)
{
    GLint value = 0;
    pmActiveTexture(GL_TEXTURE0);
    pmBindTexture(GL_TEXTURE_2D, texture->getHandle());
    glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
    pmBindTexture(GL_TEXTURE_2D, 0);
    return value;
}

class TextureTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        _textureProgram = newTextureProgram(_device);
    }
    void TearDown() override
    {
        // The device goes first, while the program it last drew with still holds this fixture's
        // reference. The base TearDown comes last, as its SetUp came first.
        renderer::DeviceGraphics::destroy();
        _textureProgram->release();
        DeviceTest::TearDown();
    }

    // Draws texture over the whole viewport.
    void drawTextured(Texture* texture)
    {
        const uint8_t w = 255;
        // v grows with y, so the first uploaded row lands at the bottom of the viewport, where
        // readPixel has its y of 0.
        const std::vector<UVVertex> vertices = {
            {-1, -1, 0, 0, w, w, w, w}, {1, -1, 1, 0, w, w, w, w}, {1, 1, 1, 1, w, w, w, w},
            {-1, -1, 0, 0, w, w, w, w}, {1, 1, 1, 1, w, w, w, w},  {-1, 1, 0, 1, w, w, w, w}};
        Owned<VertexBuffer> buffer(new VertexBuffer());
        buffer->init(_device, &VertexFormat::XY_UV_Color, Usage::STATIC, vertices.data(),
                     vertices.size() * sizeof(UVVertex), 6);
        _device->setCullMode(CullMode::NONE);
        _device->setVertexBuffer(0, buffer.get(), 0);
        _device->setProgram(_textureProgram);
        _device->setTexture(nameHash("u_texture"), texture, 0);
        _device->draw(0, 6);
    }

    // Makes texture the colour target of a new frame buffer and binds it for reading.
    FrameBuffer* bindAsTarget(Texture2D* texture)
    {
        // The caller receives the new frame buffer's reference and has to release it; the tests
        // wrap it in Owned. Some call readPixel straight afterwards, so setFrameBuffer must bind
        // at once rather than at the next draw.
        auto* fb = new FrameBuffer();
        fb->init(_device, texture->getWidth(), texture->getHeight());
        fb->setColorBuffer(texture, 0);
        _device->setFrameBuffer(fb);
        return fb;
    }

    Program* _textureProgram = nullptr;
};

TEST_F(TextureTest, ATextureRenderedIntoIsSampledLater)
{
    const Color4F red(1, 0, 0, 1);
    _device->clear(CLEAR_COLOR, &red, 1.0, 0);  // into _colorTarget

    Owned<Texture2D> other(newTargetTexture(_device, 16, 16));
    // The target has to change before the draw: sampling a texture that is attached to the bound
    // frame buffer is undefined in GL.
    Owned<FrameBuffer> fb(bindAsTarget(other.get()));
    _device->setViewport(0, 0, 16, 16);
    drawTextured(_colorTarget);
    EXPECT_TRUE(near(readPixel(8, 8), kRed));
    EXPECT_TRUE(near(readPixel(0, 15), kRed));
}

TEST_F(TextureTest, NPOTTexturesClampAndDropMipmapFilters)
{
    std::string out = captureStdout([&] {
        Texture::Options options = rgbaOptions(100, 60, nullptr);
        options.wrapS = GL_REPEAT;
        Owned<Texture2D> texture(new Texture2D());
        texture->init(_device, options);
        EXPECT_EQ(texParameter(texture.get(), GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
        EXPECT_EQ(texParameter(texture.get(), GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
        // The getter reports the clamped mode too, so the texture's own record is corrected along
        // with the GL state.
        EXPECT_EQ(texture->getWrapS(), static_cast<GLenum>(GL_CLAMP_TO_EDGE));
    });
    EXPECT_NE(out.find("W/renderer (270): WebGL1 doesn't support all wrap modes with NPOT "
                       "textures\n"),
              std::string::npos);
    // No mipmaps were asked for here, so the mipmap warning must stay silent.
    EXPECT_EQ(out.find("(278)"), std::string::npos);

    out = captureStdout([&] {
        Texture::Options options = rgbaOptions(100, 60, nullptr);
        options.hasMipmap = true;
        options.mipFilter = Texture::LINEAR;
        Owned<Texture2D> texture(new Texture2D());
        texture->init(_device, options);
        // Dropping the mipmap part of the filter leaves plain GL_LINEAR; a mipmap filter without a
        // full chain would make the texture incomplete.
        EXPECT_EQ(texParameter(texture.get(), GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    });
    EXPECT_NE(out.find("W/renderer (278): NPOT textures do not support mipmap filter\n"),
              std::string::npos);
}

TEST_F(TextureTest, GeneratedMipmapsAverageTheImage)
{
    // Blue in the leftmost quarter, red elsewhere: level 0 sampled at the centre is red, the
    // 1x1 level is three quarters red and one quarter blue.
    std::vector<uint8_t> pixels;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const RGBA c = x < 16 ? kBlue : kRed;
            for (int k = 0; k < 4; ++k) pixels.push_back(static_cast<uint8_t>(c[k]));
        }
    }
    for (bool mipmaps : {false, true}) {
        Texture::Options options = rgbaOptions(64, 64, &pixels);
        options.hasMipmap = mipmaps;
        options.mipFilter = Texture::LINEAR;
        Owned<Texture2D> texture(new Texture2D());
        texture->init(_device, options);
        // Squeezing 64 texels into one pixel gives a level of detail of log2(64) = 6, which is the
        // 1x1 level (64 >> 6 = 1). Without mipmaps the same draw samples level 0 at its centre.
        _device->setViewport(0, 0, 1, 1);
        drawTextured(texture.get());
        // Three quarters of 255 is 191.25 and one quarter is 63.75, hence 191 and 64. The
        // tolerance is 4 because each generated level may round again.
        EXPECT_TRUE(near(readPixel(0, 0), mipmaps ? RGBA{191, 0, 64, 255} : kRed, 4))
            << (mipmaps ? "with" : "without") << " mipmaps";
    }
}

TEST_F(TextureTest, SuppliedMipLevelsAreUploadedAsGiven)
{
    // 4x2 with two levels: 4 >> 1 is 2, not 1, so the chain is reported, yet uploaded.
    const std::vector<uint8_t> level0 = solid(4, 2, kGreen);
    const std::vector<uint8_t> level1 = solid(2, 1, kBlue);
    Texture::Options options = rgbaOptions(4, 2, &level0);
    // Level 1 is half of level 0 on each side. A full chain for 4x2 would need a third image,
    // since 4 >> 2 is 1.
    options.images.push_back({level1.data(), level1.size()});
    options.hasMipmap = true;
    Owned<Texture2D> texture(new Texture2D());
    const std::string out = captureStdout([&] { texture->init(_device, options); });
    EXPECT_NE(out.find("E/renderer (86): texture-2d mipmap is invalid, should have a 1x1 "
                       "mipmap.\n"),
              std::string::npos);
    // Level 1 holds the blue pixels (made the base level so it can be a read target).
    pmActiveTexture(GL_TEXTURE0);
    pmBindTexture(GL_TEXTURE_2D, texture->getHandle());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 1);
    pmBindTexture(GL_TEXTURE_2D, 0);
    // setColorBuffer takes a texture and a slot but no mip level, so level 1 is attached through
    // plain GL calls.
    GLuint fb = 0;
    glGenFramebuffers(1, &fb);
    glBindFramebuffer(GL_FRAMEBUFFER, fb);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                           texture->getHandle(), 1);
    EXPECT_TRUE(near(readPixel(1, 0), kBlue));
    // The device did not see the direct bind above, so the fixture's frame buffer is bound again
    // by hand to keep GL and the device in agreement.
    glBindFramebuffer(GL_FRAMEBUFFER, _frameBuffer->getHandle());
    glDeleteFramebuffers(1, &fb);

    // No images: level 0 is still allocated, and the caller's options get the empty image.
    Texture::Options empty = rgbaOptions(8, 8, nullptr);
    Owned<Texture2D> blank(new Texture2D());
    EXPECT_TRUE(blank->init(_device, empty));
    ASSERT_EQ(empty.images.size(), 1u);
    EXPECT_EQ(empty.images[0].data, nullptr);
}

TEST_F(TextureTest, SubImageFromAScriptArrayFlipsRowsInPlace)
{
    const std::vector<uint8_t> blue = solid(4, 4, kBlue);
    Texture::Options options = rgbaOptions(4, 4, &blue);
    Owned<Texture2D> texture(new Texture2D());
    texture->init(_device, options);

    // Header words: x 0, y 0, 2x2, level 0, flip 2 (any non-zero), no premultiply, 16 bytes.
    const uint32_t header[8] = {0, 0, 2, 2, 0, 2, 0, 16};
    // Eight 32-bit words make a 32-byte header; the pixels are appended behind it, giving 48 bytes
    // in all.
    std::vector<uint8_t> array(32);
    memcpy(array.data(), header, sizeof(header));
    for (const RGBA& c : {kRed, kRed, kGreen, kGreen}) {
        for (int k = 0; k < 4; ++k) array.push_back(static_cast<uint8_t>(c[k]));
    }
    Texture::SubImageOption option;
    // The array's address is taken after the last push_back, because growing the vector could move
    // its storage.
    ASSERT_TRUE(Texture::readSubImageOption(array.data(), array.size(), &option));
    EXPECT_TRUE(option.flipY);
    // The option points into the array instead of holding a copy, which is why the flip during the
    // upload changes the array itself.
    EXPECT_EQ(option.data, array.data() + 32);
    texture->updateSubImage(option);

    // The script's own array was flipped: green rows first now.
    EXPECT_EQ(array[32 + 1], 255);
    Owned<FrameBuffer> fb(bindAsTarget(texture.get()));
    // Red was the first row before the flip, so green now sits in row 0 and red in row 1. Texels
    // outside the 2x2 rectangle keep the blue from init.
    EXPECT_TRUE(near(readPixel(0, 0), kGreen));
    EXPECT_TRUE(near(readPixel(1, 1), kRed));
    EXPECT_TRUE(near(readPixel(3, 3), kBlue));
    EXPECT_TRUE(near(readPixel(2, 0), kBlue));
}

TEST_F(TextureTest, UploadsShorterThanDeclaredAreRefused)
{
    const std::vector<uint8_t> blue = solid(4, 4, kBlue);
    Texture::Options options = rgbaOptions(4, 4, &blue);
    Owned<Texture2D> texture(new Texture2D());
    texture->init(_device, options);

    // The header's last word is the declared pixel byte count, while arrayBytes is the real length
    // of the whole array, header included. The cases set these two at odds with each other or with
    // the rectangle.
    struct Case {
        uint32_t header[8];
        size_t arrayBytes;
        const char* message;
    };
    const std::vector<Case> cases = {
        // the array ends inside its own header
        {{0, 0, 2, 2, 0, 0, 0, 16}, 24, "E/renderer (184): Sub-image data of 24 bytes is "
                                        "shorter than its 32-byte header."},
        // declares 16 bytes of pixels, holds 8
        {{0, 0, 2, 2, 0, 0, 0, 16}, 40, "E/renderer (185): Sub-image declares 16 bytes of "
                                        "pixels, only 8 given."},
        // declares 8 bytes, honestly, but a flipped 2x2 RGBA rectangle needs 16
        {{0, 0, 2, 2, 0, 1, 0, 8}, 40, "E/renderer (174): Texture upload of 2x2 needs 16 "
                                       "bytes, only 8 given."},
    };
    for (const Case& c : cases) {
        // The vector starts with at least 32 bytes so that the whole header can be copied in, and
        // is then cut to size. A length of 24 cuts off the last two words; 40 leaves 8 pixel bytes
        // of 0xEE.
        std::vector<uint8_t> array(std::max<size_t>(c.arrayBytes, 32), 0xEE);
        memcpy(array.data(), c.header, 32);
        array.resize(c.arrayBytes);
        const std::vector<uint8_t> before = array;
        const std::string out = captureStdout([&] {
            Texture::SubImageOption option;
            // Reading and uploading are both inside the capture, so a case passes whichever of the
            // two steps refuses it.
            if (Texture::readSubImageOption(array.data(), array.size(), &option)) {
                texture->updateSubImage(option);
            }
        });
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        EXPECT_EQ(array, before) << c.message;  // no flip ran over a short array
    }

    // A whole-level upload with too few bytes is refused as well.
    const std::vector<uint8_t> shortPixels(10, 0);
    Texture::ImageOption image;
    // The 4x4 RGBA level needs 4 * 4 * 4 = 64 bytes.
    image.image = {shortPixels.data(), shortPixels.size()};
    const std::string out = captureStdout([&] { texture->updateImage(image); });
    EXPECT_NE(out.find("E/renderer (174): Texture upload of 4x4 needs 64 bytes, only 10 given."),
              std::string::npos);

    // Nothing reached the texture: it is still all blue.
    Owned<FrameBuffer> fb(bindAsTarget(texture.get()));
    EXPECT_TRUE(near(readPixel(0, 0), kBlue));
    EXPECT_TRUE(near(readPixel(3, 3), kBlue));
}

TEST_F(TextureTest, RowAlignmentComesFromBitsPerPixel)
{
    for (bool mipmaps : {false, true}) {
        Texture::Options options = rgbaOptions(4, 4, nullptr);
        options.bpp = 32;
        options.hasMipmap = mipmaps;
        Owned<Texture2D> texture(new Texture2D());
        texture->init(_device, options);
        const std::vector<uint8_t> pixels = solid(3, 1, kRed);
        Texture::SubImageOption option;
        option.width = 3;
        option.height = 1;
        option.data = pixels.data();
        option.length = static_cast<uint32_t>(pixels.size());
        texture->updateSubImage(option);
        GLint alignment = 0;
        // The unpack alignment is context state that stays set after an upload, so it can be read
        // back here.
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        // Three 32-bit pixels make a 12-byte row, which divides by 4 but not by 8, hence 4. A
        // texture with mipmaps uses 1, which fits rows of any length.
        EXPECT_EQ(alignment, mipmaps ? 1 : 4);
    }
}

TEST_F(TextureTest, FilterTableAndUnknownFilters)
{
    struct Case {
        int8_t filter, mip;
        GLenum expected;
        const char* message;
    };
    // A mip value of -1 means no mipmaps and is accepted, while a filter of -1 is unknown. Unknown
    // values fall back to linear. The -1 is printed as 4294967295 because it is widened to an
    // unsigned 32-bit number.
    const std::vector<Case> cases = {
        {0, -1, GL_NEAREST, ""},
        {0, 0, GL_NEAREST_MIPMAP_NEAREST, ""},
        {0, 1, GL_NEAREST_MIPMAP_LINEAR, ""},
        {1, -1, GL_LINEAR, ""},
        {1, 0, GL_LINEAR_MIPMAP_NEAREST, ""},
        {1, 1, GL_LINEAR_MIPMAP_LINEAR, ""},
        {-1, 0, GL_LINEAR_MIPMAP_LINEAR, "W/renderer (106): Unknown filter: 4294967295\n"},
        {5, -1, GL_LINEAR, "W/renderer (106): Unknown filter: 5\n"},
        {1, 7, GL_LINEAR_MIPMAP_LINEAR, "W/renderer (112): Unknown mipFilter: 7\n"},
    };
    for (const Case& c : cases) {
        GLenum result = 0;
        const std::string out =
            captureStdout([&] { result = Texture::glFilter(c.filter, c.mip); });
        // int8_t streams as a character, so both values are cast to int to be readable.
        EXPECT_EQ(result, c.expected) << int(c.filter) << "/" << int(c.mip);
        // The whole output is compared, so a known pair of filters must print nothing.
        EXPECT_EQ(out, c.message);
    }
}

TEST_F(TextureTest, ATextureWithoutAGLNameReportsItself)
{
    Texture::Options options;
    // Held by a plain pointer because the release itself has to run inside the capture.
    auto* texture = new Texture2D();
    EXPECT_FALSE(texture->init(nullptr, options));
    // Init stops before it adds the empty image that a successful call without images puts into
    // the options.
    EXPECT_TRUE(options.images.empty());
    const std::string out = captureStdout([&] { texture->release(); });
    // rfind with position 0 tests for a prefix; the rest of the message is an address that differs
    // between runs.
    EXPECT_EQ(out.rfind("E/renderer (68): Invalid texture: 0x", 0), 0u) << out;
}

// The device may be destroyed while textures and index buffers live on. Their uploads restore
// the bindings of whichever device exists then, so that device's view of GL stays true, and
// never reach the destroyed one.
TEST_F(TextureTest, UploadsAfterTheDeviceIsDestroyedKeepTheLiveDeviceTrue)
{
    const std::vector<uint8_t> green = solid(4, 4, kGreen);
    const std::vector<uint8_t> red = solid(4, 4, kRed);
    const std::vector<uint8_t> blue = solid(1, 1, kBlue);
    Owned<Texture2D> texture(new Texture2D());
    Texture::Options options = rgbaOptions(4, 4, &green);
    ASSERT_TRUE(texture->init(_device, options));
    const uint16_t indices[] = {0, 1, 2, 3, 4, 5};
    Owned<IndexBuffer> oldIndices(new IndexBuffer());
    oldIndices->init(_device, IndexFormat::UINT16, Usage::STATIC, indices, sizeof(indices), 6);

    // From here until _device is assigned again it refers to a destroyed device, so the calls in
    // between go through the texture and index buffer alone.
    DeviceGraphics::destroy();
    // The three uploads overlap: green everywhere, then red over it, then one blue texel at 0, 0.
    // Green or red in the wrong place later shows which upload was lost.
    texture->update(options);
    Texture::ImageOption image;
    image.image = {red.data(), red.size()};
    texture->updateImage(image);
    Texture::SubImageOption sub;
    sub.width = 1;
    sub.height = 1;
    sub.data = blue.data();
    sub.length = static_cast<uint32_t>(blue.size());
    texture->updateSubImage(sub);
    oldIndices->update(0, indices, sizeof(indices));
    // This accessor does not create a device, so null shows that no upload brought one into being.
    EXPECT_EQ(DeviceGraphics::getExistingInstance(), nullptr);

    // A new device samples what the uploads left.
    _device = DeviceGraphics::getInstance();
    ASSERT_NE(_device, nullptr);
    Owned<Texture2D> target(newTargetTexture(_device, 4, 4));
    Owned<FrameBuffer> fb(bindAsTarget(target.get()));
    // With a 4x4 viewport and a 4x4 texture, each pixel shows exactly one texel.
    _device->setViewport(0, 0, 4, 4);
    drawTextured(texture.get());
    EXPECT_TRUE(near(readPixel(0, 0), kBlue));
    EXPECT_TRUE(near(readPixel(3, 3), kRed));

    // Now the new device holds its own texture on unit 0 and its own index buffer.
    Owned<Texture2D> other(newTargetTexture(_device, 4, 4));
    Owned<IndexBuffer> newIndices(new IndexBuffer());
    newIndices->init(_device, IndexFormat::UINT16, Usage::STATIC, indices, sizeof(indices), 6);
    _device->setIndexBuffer(newIndices.get());
    // The draw makes the device apply its texture and index buffer to GL; the two uploads that
    // follow bind other objects and must put these back.
    drawTextured(other.get());
    texture->updateImage(image);
    oldIndices->update(0, indices, sizeof(indices));
    GLint boundTexture = 0, boundIndices = 0;
    // GL reports the 2D binding of the active unit, so unit 0 is selected before the query.
    pmActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundTexture);
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &boundIndices);
    EXPECT_EQ(static_cast<GLuint>(boundTexture), other->getHandle());
    EXPECT_EQ(static_cast<GLuint>(boundIndices), newIndices->getHandle());
}

TEST_F(TextureTest, FrameBufferHoldsItsTargets)
{
    Owned<Texture2D> a(newTargetTexture(_device, 4, 4));
    Owned<Texture2D> b(newTargetTexture(_device, 4, 4));
    auto* fb = new FrameBuffer();
    fb->init(_device, 4, 4);
    // A null entry leaves its slot empty. Each filled slot holds one reference, so a and b stand
    // at 2 with the ones their Owned wrappers hold.
    fb->setColorBuffers({a.get(), nullptr, b.get()});
    fb->setColorBuffer(a.get(), 0);  // the same target again stays alive
    EXPECT_EQ(a->getReferenceCount(), 2u);
    EXPECT_EQ(b->getReferenceCount(), 2u);
    // Slot 4 lies past the end, so the list grows to five entries. b now sits in slots 2 and 4,
    // which makes three references.
    fb->setColorBuffer(b.get(), 4);
    EXPECT_EQ(fb->getColorBuffers().size(), 5u);
    EXPECT_EQ(b->getReferenceCount(), 3u);
    // Destroy gives up the GL name and the references of all slots, but the object itself lives
    // until release.
    fb->destroy();
    EXPECT_EQ(fb->getHandle(), 0u);
    EXPECT_EQ(a->getReferenceCount(), 1u);
    EXPECT_EQ(b->getReferenceCount(), 1u);
    fb->release();

    RenderBuffer* rb = RenderBuffer::create(_device, RenderBuffer::Format::D16, 8, 8);
    ASSERT_NE(rb, nullptr);
    // Starting at -1 keeps a query that wrote nothing from passing as 0.
    GLint bound = -1;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);  // update restores the previous binding
    // create hands over an object whose one reference belongs to the autorelease pool. Without
    // this retain, clearing the pool would delete it before the count is read.
    rb->retain();
    PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(rb->getReferenceCount(), 1u);
    rb->release();
}

} // namespace
} // namespace test
} // namespace pellum2d
