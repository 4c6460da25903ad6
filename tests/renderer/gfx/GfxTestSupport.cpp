// The graphics tests' context set-up, device fixture and shader programs.
#include "GfxTestSupport.h"

#include <cstdlib>

namespace pellum2d {
namespace test {

namespace {

// The graphics device outlives every test; it goes before the context it draws with.
class GfxGLEnvironment : public HeadlessGLEnvironment {
public:
    // Drops the device while the context is still current, then lets the base class take the
    // context down.
    void TearDown() override
    {
        renderer::DeviceGraphics::destroy();
        HeadlessGLEnvironment::TearDown();
    }
};

// Runs during static initialisation, so the environment is registered before the tests start. The
// variable exists just to carry that call, and googletest takes ownership of the object.
[[maybe_unused]] ::testing::Environment* const g_glEnvironment =
    ::testing::AddGlobalTestEnvironment(new GfxGLEnvironment);

// The attribute names must match those of the vertex format, since the device looks them up by
// name. With w = 1, u_depth goes unchanged into normalised depth, from -1 near to 1 far.
const char* kColorVertex = R"(
attribute vec2 a_position;
attribute vec4 a_color;
uniform float u_depth;
varying vec4 v_color;
void main() {
    gl_Position = vec4(a_position, u_depth, 1.0);
    v_color = a_color;
})";

const char* kColorFragment = R"(
precision mediump float;
varying vec4 v_color;
void main() {
    gl_FragColor = v_color;
})";

// Needs a_uv0, which the position and colour format does not supply; the misuse test depends on
// that.
const char* kTextureVertex = R"(
attribute vec2 a_position;
attribute vec2 a_uv0;
attribute vec4 a_color;
varying vec2 v_uv;
varying vec4 v_color;
void main() {
    gl_Position = vec4(a_position, 0.0, 1.0);
    v_uv = a_uv0;
    v_color = a_color;
})";

const char* kTextureFragment = R"(
precision mediump float;
uniform sampler2D u_texture;
varying vec2 v_uv;
varying vec4 v_color;
void main() {
    gl_FragColor = texture2D(u_texture, v_uv) * v_color;
})";

// Returns a linked program that the caller owns. The check is EXPECT because ASSERT returns
// without a value and cannot be used in a function that returns one.
renderer::Program* newProgram(renderer::DeviceGraphics* device, const char* vs, const char* fs)
{
    auto* program = new renderer::Program();
    program->init(device, vs, fs);
    program->link();
    EXPECT_TRUE(program->isLinked());
    return program;
}

} // namespace

::testing::AssertionResult near(const RGBA& actual, const RGBA& expected, int tolerance)
{
    for (size_t i = 0; i < 4; ++i) {
        // The limit is inclusive: with tolerance 4, 128 against 124 passes and 123 fails. The
        // first channel outside it ends the comparison, and the message shows both pixels in full.
        if (std::abs(actual[i] - expected[i]) > tolerance) {
            return ::testing::AssertionFailure()
                   << "pixel (" << actual[0] << ", " << actual[1] << ", " << actual[2] << ", "
                   << actual[3] << ") is not within " << tolerance << " of (" << expected[0]
                   << ", " << expected[1] << ", " << expected[2] << ", " << expected[3] << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

renderer::Program* newColorProgram(renderer::DeviceGraphics* device)
{
    return newProgram(device, kColorVertex, kColorFragment);
}

renderer::Program* newTextureProgram(renderer::DeviceGraphics* device)
{
    return newProgram(device, kTextureVertex, kTextureFragment);
}

// Creates an RGBA texture with 8 bits per channel and no image data, so its contents are undefined
// until something is drawn or cleared into it. The caller owns it.
renderer::Texture2D* newTargetTexture(renderer::DeviceGraphics* device, uint16_t w, uint16_t h)
{
    auto* texture = new renderer::Texture2D();
    renderer::Texture::Options options;
    options.width = w;
    options.height = h;
    options.glInternalFormat = GL_RGBA;
    options.glFormat = GL_RGBA;
    options.glType = GL_UNSIGNED_BYTE;
    options.minFilter = renderer::Texture::LINEAR;
    options.magFilter = renderer::Texture::LINEAR;
    texture->init(device, options);
    return texture;
}

void DeviceTest::SetUp()
{
    // Start every test from the same GL state, whatever the previous one left behind.
    resetGLState();
    // Destroying first makes getInstance() build a new device whose records start at their
    // defaults, in step with the GL state just reset.
    renderer::DeviceGraphics::destroy();
    _device = renderer::DeviceGraphics::getInstance();
    ASSERT_NE(_device, nullptr);

    _colorTarget = newTargetTexture(_device, kSize, kSize);
    _depthStencil = new renderer::RenderBuffer();
    // Holds depth and stencil in one buffer, of the same size as the colour target.
    _depthStencil->init(_device, renderer::RenderBuffer::Format::D24S8, kSize, kSize);
    _frameBuffer = new renderer::FrameBuffer();
    _frameBuffer->init(_device, kSize, kSize);
    _frameBuffer->setColorBuffer(_colorTarget, 0);
    _frameBuffer->setDepthStencilBuffer(_depthStencil);
    // The attachments are in place by now. Setting the frame buffer checks its status and would
    // report an error without them.
    _device->setFrameBuffer(_frameBuffer);
    _device->setViewport(0, 0, kSize, kSize);
    _colorProgram = newColorProgram(_device);
}

void DeviceTest::TearDown()
{
    // The device goes first, while the objects it may still refer to are alive. The rest are
    // released in the reverse order of their creation.
    renderer::DeviceGraphics::destroy();
    _device = nullptr;
    _colorProgram->release();
    _frameBuffer->release();
    _depthStencil->release();
    _colorTarget->release();
}

// The vertices are uploaded as they lie in memory, so the struct must match the format: two floats
// (8 bytes) and four colour bytes make 12, without padding. The caller owns the buffer.
renderer::VertexBuffer* DeviceTest::newColorBuffer(const std::vector<ColorVertex>& vertices)
{
    static_assert(sizeof(ColorVertex) == 12, "XY_Color vertices are 12 bytes");
    auto* buffer = new renderer::VertexBuffer();
    buffer->init(_device, &renderer::VertexFormat::XY_Color, renderer::Usage::STATIC,
                 vertices.data(), vertices.size() * sizeof(ColorVertex),
                 static_cast<uint32_t>(vertices.size()));
    return buffer;
}

// Two triangles share the diagonal from (x0, y0) to (x1, y1), which makes six vertices and draws
// without an index buffer. With x0 < x1 and y0 < y1 both run counter-clockwise and face the front;
// swapping one pair would turn them round. Channels must lie in 0 to 255, as the casts keep just
// the low 8 bits.
std::vector<ColorVertex> DeviceTest::quad(float x0, float y0, float x1, float y1, RGBA c)
{
    const auto r = static_cast<uint8_t>(c[0]);
    const auto g = static_cast<uint8_t>(c[1]);
    const auto b = static_cast<uint8_t>(c[2]);
    const auto a = static_cast<uint8_t>(c[3]);
    return {{x0, y0, r, g, b, a}, {x1, y0, r, g, b, a}, {x1, y1, r, g, b, a},
            {x0, y0, r, g, b, a}, {x1, y1, r, g, b, a}, {x0, y1, r, g, b, a}};
}

} // namespace test
} // namespace pellum2d
