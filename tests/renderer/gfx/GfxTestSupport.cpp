// A headless EGL context for the graphics tests, and the helpers they share.
#include "GfxTestSupport.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>
#include <cstdlib>

namespace pellum2d {
namespace test {

namespace {

// Makes one GL ES 3 context current for the whole test program: surfaceless Mesa when it is
// there, otherwise a small pbuffer on the default display. Tests draw into their own FBOs.
class GLEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
            eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay) {
            _display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY,
                                          nullptr);
        }
        bool surfaceless = _display != EGL_NO_DISPLAY && eglInitialize(_display, nullptr, nullptr);
        if (!surfaceless) {
            _display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
            if (!eglInitialize(_display, nullptr, nullptr)) fail("eglInitialize");
        }
        eglBindAPI(EGL_OPENGL_ES_API);
        const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_SURFACE_TYPE,
                                        EGL_PBUFFER_BIT,     EGL_RED_SIZE,        8,
                                        EGL_GREEN_SIZE,      8,                   EGL_BLUE_SIZE,
                                        8,                   EGL_ALPHA_SIZE,      8,
                                        EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        if (!eglChooseConfig(_display, configAttribs, &config, 1, &count) || count < 1) {
            fail("eglChooseConfig");
        }
        const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_NONE};
        _context = eglCreateContext(_display, config, EGL_NO_CONTEXT, contextAttribs);
        if (_context == EGL_NO_CONTEXT) fail("eglCreateContext");
        EGLSurface surface = EGL_NO_SURFACE;
        if (!surfaceless) {
            const EGLint pbufferAttribs[] = {EGL_WIDTH, 16, EGL_HEIGHT, 16, EGL_NONE};
            surface = eglCreatePbufferSurface(_display, config, pbufferAttribs);
        }
        if (!eglMakeCurrent(_display, surface, surface, _context)) fail("eglMakeCurrent");
    }

    void TearDown() override
    {
        renderer::DeviceGraphics::destroy();
        eglMakeCurrent(_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(_display, _context);
        eglTerminate(_display);
    }

private:
    [[noreturn]] static void fail(const char* what)
    {
        fprintf(stderr, "No headless GL ES 3 context: %s failed (0x%x)\n", what, eglGetError());
        exit(1);
    }

    EGLDisplay _display = EGL_NO_DISPLAY;
    EGLContext _context = EGL_NO_CONTEXT;
};

[[maybe_unused]] ::testing::Environment* const g_glEnvironment =
    ::testing::AddGlobalTestEnvironment(new GLEnvironment);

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

renderer::Program* newProgram(renderer::DeviceGraphics* device, const char* vs, const char* fs)
{
    auto* program = new renderer::Program();
    program->init(device, vs, fs);
    program->link();
    EXPECT_TRUE(program->isLinked());
    return program;
}

} // namespace

RGBA readPixel(int x, int y)
{
    uint8_t p[4] = {0, 0, 0, 0};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2], p[3]};
}

::testing::AssertionResult near(const RGBA& actual, const RGBA& expected, int tolerance)
{
    for (size_t i = 0; i < 4; ++i) {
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
    for (GLuint i = 0; i < 16; ++i) glDisableVertexAttribArray(i);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glUseProgram(0);
    while (glGetError() != GL_NO_ERROR) {
    }
    pmInvalidateStateCache();
    renderer::DeviceGraphics::destroy();
    _device = renderer::DeviceGraphics::getInstance();
    ASSERT_NE(_device, nullptr);

    _colorTarget = newTargetTexture(_device, kSize, kSize);
    _depthStencil = new renderer::RenderBuffer();
    _depthStencil->init(_device, renderer::RenderBuffer::Format::D24S8, kSize, kSize);
    _frameBuffer = new renderer::FrameBuffer();
    _frameBuffer->init(_device, kSize, kSize);
    _frameBuffer->setColorBuffer(_colorTarget, 0);
    _frameBuffer->setDepthStencilBuffer(_depthStencil);
    _device->setFrameBuffer(_frameBuffer);
    _device->setViewport(0, 0, kSize, kSize);
    _colorProgram = newColorProgram(_device);
}

void DeviceTest::TearDown()
{
    renderer::DeviceGraphics::destroy();
    _device = nullptr;
    _colorProgram->release();
    _frameBuffer->release();
    _depthStencil->release();
    _colorTarget->release();
}

renderer::VertexBuffer* DeviceTest::newColorBuffer(const std::vector<ColorVertex>& vertices)
{
    static_assert(sizeof(ColorVertex) == 12, "XY_Color vertices are 12 bytes");
    auto* buffer = new renderer::VertexBuffer();
    buffer->init(_device, &renderer::VertexFormat::XY_Color, renderer::Usage::STATIC,
                 vertices.data(), vertices.size() * sizeof(ColorVertex),
                 static_cast<uint32_t>(vertices.size()));
    return buffer;
}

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
