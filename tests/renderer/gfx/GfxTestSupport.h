// Shared by the graphics device tests: a headless EGL context made current once for the whole
// program, an off-screen target to draw into, pixel read-back and small shader programs.
#pragma once

#include "renderer/gfx/PMGfx.h"
#include "support/HeadlessGL.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace pellum2d {
namespace test {

// Owns one reference on a Ref-counted object.
template <typename T>
class Owned {
public:
    Owned() = default;
    explicit Owned(T* object) : _object(object) {}
    ~Owned()
    {
        if (_object) _object->release();
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    T* get() const { return _object; }
    T* operator->() const { return _object; }

private:
    T* _object = nullptr;
};

// Every channel within tolerance.
::testing::AssertionResult near(const RGBA& actual, const RGBA& expected, int tolerance = 3);

// Runs fn with standard output captured and returns what it printed.
template <typename Fn>
std::string captureStdout(Fn&& fn)
{
    ::testing::internal::CaptureStdout();
    fn();
    return ::testing::internal::GetCapturedStdout();
}

// A linked program over a_position (vec2) and a_color (vec4) with uniform float u_depth.
renderer::Program* newColorProgram(renderer::DeviceGraphics* device);
// A linked program over a_position, a_uv0, a_color sampling uniform sampler2D u_texture.
renderer::Program* newTextureProgram(renderer::DeviceGraphics* device);

// An RGBA8 colour texture with no pixels, linear filters, clamped, no mipmaps.
renderer::Texture2D* newTargetTexture(renderer::DeviceGraphics* device, uint16_t w, uint16_t h);

// Vertices of XY_Color: x, y and a packed RGBA colour.
struct ColorVertex {
    float x, y;
    uint8_t r, g, b, a;
};

// Each test starts with a fresh device drawing into a 64x64 frame buffer whose colour target
// is a texture and whose depth-stencil target is a D24S8 render buffer.
class DeviceTest : public ::testing::Test {
protected:
    static constexpr int kSize = 64;

    void SetUp() override;
    void TearDown() override;

    // A vertex buffer of XY_Color vertices.
    renderer::VertexBuffer* newColorBuffer(const std::vector<ColorVertex>& vertices);
    // Two triangles covering x0..x1, y0..y1 in clip space.
    static std::vector<ColorVertex> quad(float x0, float y0, float x1, float y1, RGBA color);
    // Draws a quad with the colour program; state setters run first through setup.
    template <typename Fn>
    void drawQuad(float x0, float y0, float x1, float y1, RGBA color, float depth, Fn&& setup);
    void drawQuad(float x0, float y0, float x1, float y1, RGBA color, float depth = 0.0f)
    {
        drawQuad(x0, y0, x1, y1, color, depth, [] {});
    }

    renderer::DeviceGraphics* _device = nullptr;
    renderer::Texture2D* _colorTarget = nullptr;
    renderer::RenderBuffer* _depthStencil = nullptr;
    renderer::FrameBuffer* _frameBuffer = nullptr;
    renderer::Program* _colorProgram = nullptr;
};

template <typename Fn>
void DeviceTest::drawQuad(float x0, float y0, float x1, float y1, RGBA color, float depth,
                          Fn&& setup)
{
    Owned<renderer::VertexBuffer> buffer(newColorBuffer(quad(x0, y0, x1, y1, color)));
    _device->setViewport(0, 0, kSize, kSize);
    _device->setCullMode(renderer::CullMode::NONE);
    _device->setVertexBuffer(0, buffer.get(), 0);
    _device->setProgram(_colorProgram);
    _device->setUniformf(renderer::nameHash("u_depth"), depth);
    setup();
    _device->draw(0, 6);
}

} // namespace test
} // namespace pellum2d
