// The graphics device drawing on a real headless GL ES context: clears, vertex and index
// buffers, blending, depth and stencil, redundant-state elimination and misuse messages.
#include "GfxTestSupport.h"

#include "math/PMColor.h"

namespace pellum2d {
namespace test {
namespace {

using namespace renderer;

constexpr RGBA kRed = {255, 0, 0, 255};
constexpr RGBA kGreen = {0, 255, 0, 255};
constexpr RGBA kBlue = {0, 0, 255, 255};
constexpr RGBA kClear = {0, 0, 0, 255};

// Draws small scenes through the device and checks them by reading pixels back, querying GL or
// counting GL calls. Setters fill a pending state, draw() sends what differs from the current
// state, and the pending state then falls back to its defaults. So a test must set buffer, program
// and modes again before each draw, while uniforms keep their values. DeviceTest supplies a fresh
// device and an off-screen target for each test.
class DeviceGraphicsTest : public DeviceTest {
protected:
    void clearTo(float r, float g, float b, float a)
    {
        // Depth goes back to 1.0, the far end, and stencil to 0 along with the colour, so depth
        // and stencil tests start from known values.
        const Color4F color(r, g, b, a);
        _device->clear(CLEAR_COLOR | CLEAR_DEPTH | CLEAR_STENCIL, &color, 1.0, 0);
    }
};

TEST_F(DeviceGraphicsTest, ClearFillsTheFrameBuffer)
{
    clearTo(0.0f, 1.0f, 0.0f, 1.0f);
    EXPECT_TRUE(near(readPixel(0, 0), kGreen));
    EXPECT_TRUE(near(readPixel(63, 63), kGreen));

    // Flags 0 clears nothing and leaves the depth state alone.
    const uint64_t before = pmGetGLCallCount();
    _device->clear(CLEAR_NONE, nullptr, 1.0, 0);
    EXPECT_EQ(pmGetGLCallCount() - before, 1u);  // glClear(0) only
    EXPECT_TRUE(near(readPixel(10, 10), kGreen));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
}

TEST_F(DeviceGraphicsTest, DrawsATriangleFromAVertexBuffer)
{
    clearTo(0, 0, 0, 1);
    // The corners run counter-clockwise, which is a front face under GL's default winding. The
    // long edge is the line x + y = 0, which cuts the target from upper left to lower right.
    Owned<VertexBuffer> buffer(newColorBuffer({{-1, -1, 255, 0, 0, 255},
                                               {1, -1, 255, 0, 0, 255},
                                               {-1, 1, 255, 0, 0, 255}}));
    _device->setVertexBuffer(0, buffer.get(), 0);
    _device->setProgram(_colorProgram);
    _device->setUniformf(nameHash("u_depth"), 0.0f);
    _device->draw(0, 3);
    EXPECT_TRUE(near(readPixel(8, 8), kRed));      // below the diagonal
    EXPECT_TRUE(near(readPixel(56, 56), kClear));  // above it
    // The count can be compared with 1 because SetUp replaced the device, so no draw of an earlier
    // test is included.
    EXPECT_EQ(_device->getDrawCalls(), 1);
    // After a draw the pending state is back to its defaults.
    EXPECT_EQ(_device->getNextState()->maxStream, -1);
    EXPECT_EQ(_device->getNextState()->getProgram(), nullptr);
}

// Attribute slots turned off behind the device (the state reset of an engine restart, a
// script's own GL call) are turned on again by the next draw that feeds them.
TEST_F(DeviceGraphicsTest, SlotsTurnedOffBehindTheDeviceAreTurnedOnAgain)
{
    // The label goes into the failure message. A plain function pointer is enough for turnOff
    // because the lambdas capture nothing.
    struct Case {
        const char* what;
        void (*turnOff)();
    };
    const Case cases[] = {
        {"state reset", [] { pmInvalidateStateCache(); }},
        {"script call", [] {
             // Sixteen slots, 0 to 15, are what the state cache tracks. These calls go through the
             // cache, so it knows the slots are off while the device has not been told.
             for (GLuint slot = 0; slot < 16; ++slot) pmDisableVertexAttribArray(slot);
         }},
    };
    for (const Case& c : cases) {
        clearTo(0, 0, 0, 1);
        // The red quad gets the slots switched on, and the check on it proves that they were.
        drawQuad(-1, -1, 1, 1, kRed);
        ASSERT_TRUE(near(readPixel(32, 32), kRed)) << c.what;
        c.turnOff();
        // No clear comes between the two quads. A slot that stayed off would feed one constant to
        // all vertices, the quad would collapse to nothing and the pixel would still be red.
        drawQuad(-1, -1, 1, 1, kGreen);
        EXPECT_TRUE(near(readPixel(32, 32), kGreen)) << c.what;
    }
}

TEST_F(DeviceGraphicsTest, IndexedDrawsHonourTheBaseIndex)
{
    const std::vector<ColorVertex> vertices = {{-1, -1, 0, 0, 255, 255},
                                               {1, -1, 0, 0, 255, 255},
                                               {1, 1, 0, 0, 255, 255},
                                               {-1, 1, 0, 0, 255, 255}};
    // The first three indices form the lower right triangle and the last three the upper left one,
    // so the two probed pixels tell which part of the list was drawn.
    const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
    Owned<VertexBuffer> vb(newColorBuffer(vertices));
    Owned<IndexBuffer> ib(new IndexBuffer());
    // The data size is in bytes, 6 indices of 2 bytes = 12, and the last argument is the number of
    // indices.
    ib->init(_device, IndexFormat::UINT16, Usage::STATIC, indices, sizeof(indices), 6);

    struct Case {
        size_t base;
        int32_t count;
        bool lowerRight;
        bool upperLeft;
    };
    // The base counts indices, not bytes. Base 3 with count 3 starts at the second triangle, 3 x 2
    // = 6 bytes into the buffer, so the upper left pixel turns blue and the lower right one keeps
    // the clear colour.
    for (const Case& c : {Case{0, 6, true, true}, Case{3, 3, false, true}, Case{0, 3, true, false}}) {
        clearTo(0, 0, 0, 1);
        // Buffers, program and cull mode are set inside the loop because the previous draw reset
        // the pending state.
        _device->setVertexBuffer(0, vb.get(), 0);
        _device->setIndexBuffer(ib.get());
        _device->setProgram(_colorProgram);
        _device->setCullMode(CullMode::NONE);
        _device->draw(c.base, c.count);
        EXPECT_TRUE(near(readPixel(56, 8), c.lowerRight ? kBlue : kClear)) << "base " << c.base;
        EXPECT_TRUE(near(readPixel(8, 56), c.upperLeft ? kBlue : kClear)) << "base " << c.base;
    }
    // The index upload leaves the element binding as the device's current state has it.
    EXPECT_EQ(pmGetBoundIndexBuffer(), static_cast<GLint>(ib->getHandle()));
}

// Source alpha is 128/255, about one half. Red becomes 255 x 128/255 = 128 and blue 255 x 127/255
// = 127. Alpha is blended with the same factors: 128 x 128/255 + 127 gives about 191.
TEST_F(DeviceGraphicsTest, BlendingMixesWithTheFrameBuffer)
{
    clearTo(0, 0, 1, 1);
    drawQuad(-1, -1, 1, 1, {255, 0, 0, 128}, 0.0f, [&] {
        _device->enableBlend();
        _device->setBlendFunc(BlendFactor::SRC_ALPHA, BlendFactor::ONE_MINUS_SRC_ALPHA);
    });
    EXPECT_TRUE(near(readPixel(32, 32), {128, 0, 127, 191}, 4));

    // Constant-colour blending sends the blend colour before the function.
    clearTo(0, 0, 0, 1);
    drawQuad(-1, -1, 1, 1, kRed, 0.0f, [&] {
        _device->enableBlend();
        // The constant 0x80 is 128/255, so red 255 becomes 128. The constant's alpha is 0xFF,
        // which keeps alpha at 255, and the ZERO factor drops what was in the frame buffer.
        _device->setBlendColor(0x80, 0x80, 0x80, 0xFF);
        _device->setBlendFunc(BlendFactor::CONSTANT_COLOR, BlendFactor::ZERO);
    });
    EXPECT_TRUE(near(readPixel(32, 32), {128, 0, 0, 255}, 4));

    // Blending is off again unless switched on for the draw.
    clearTo(0, 0, 1, 1);
    // The same half-transparent red as above, but without enableBlend. The colour must arrive
    // unmixed, with its alpha of 128 written as it stands.
    drawQuad(-1, -1, 1, 1, {255, 0, 0, 128});
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(near(readPixel(32, 32), {255, 0, 0, 128}));
}

// Nothing is drawn here; the test looks at the pending state, where the setters leave their flags
// before any GL call is made.
TEST_F(DeviceGraphicsTest, SeparateFlagsFollowTheLastSetter)
{
    _device->setBlendFuncSeparate(BlendFactor::ONE, BlendFactor::ZERO, BlendFactor::ONE,
                                  BlendFactor::ONE);
    // The non-separate equation setter clears the flag, although the functions set just before
    // differ between colour and alpha.
    _device->setBlendEquation(BlendOp::ADD);
    EXPECT_FALSE(_device->getNextState()->blendSeparation);

    _device->setStencilFuncFront(ComparisonFunc::EQUAL, 1, 0xFF);
    // For stencil the flag stays set: the front function given before still makes the faces
    // differ. The operations and the write mask go to both faces, as the two checks on a back and
    // a front field show.
    _device->setStencilOp(StencilOp::KEEP, StencilOp::KEEP, StencilOp::REPLACE, 0x0F);
    EXPECT_TRUE(_device->getNextState()->stencilSeparation);
    EXPECT_EQ(_device->getNextState()->stencilZPassOpBack, StencilOp::REPLACE);
    EXPECT_EQ(_device->getNextState()->stencilWriteMaskFront, 0x0Fu);
}

// The depth passed to drawQuad is in clip space, where -1 is near and 1 is far. With the default
// range, -0.5 is stored as 0.25, while 0.5 gives 0.75 and fails LESS. The last quad at -0.9 gives
// 0.05 and passes.
TEST_F(DeviceGraphicsTest, DepthTestKeepsTheNearerSurface)
{
    clearTo(0, 0, 0, 1);
    drawQuad(-1, -1, 1, 1, kRed, -0.5f, [&] {
        _device->enableDepthTest();
        // Writing must be enabled as well, or the buffer would keep the cleared 1.0 and the
        // farther green quad would pass.
        _device->enableDepthWrite();
    });
    drawQuad(-1, -1, 0, 1, kGreen, 0.5f, [&] {
        _device->enableDepthTest();
        _device->setDepthFunc(ComparisonFunc::LESS);
    });
    EXPECT_TRUE(near(readPixel(16, 32), kRed));  // the farther green quad lost
    // No comparison is set here, so this draw also checks that the default one lets a nearer
    // surface through.
    drawQuad(-1, -1, 0, 1, kGreen, -0.9f, [&] { _device->enableDepthTest(); });
    EXPECT_TRUE(near(readPixel(16, 32), kGreen));
    EXPECT_TRUE(near(readPixel(48, 32), kRed));
}

// GL does not write depth while the depth test is disabled. The device therefore enables the test
// with ALWAYS, which lets all fragments pass and still stores their depth.
TEST_F(DeviceGraphicsTest, DepthWriteWithoutTestTurnsTheTestOnWithAlways)
{
    clearTo(0, 0, 0, 1);
    drawQuad(-1, -1, 1, 1, kRed, 0.5f, [&] { _device->enableDepthWrite(); });
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    GLint func = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &func);
    EXPECT_EQ(func, GL_ALWAYS);
    // The current state must record the test as on too, because the next draw is compared with it
    // to decide what to send.
    EXPECT_TRUE(_device->getCurrentState()->depthTest);
    // The depth written lets a nearer quad through and stops a farther one.
    drawQuad(-1, -1, 0, 1, kGreen, 0.8f, [&] { _device->enableDepthTest(); });
    // The red quad stored (0.5 + 1) / 2 = 0.75. Green at 0.8 gives 0.9 and is stopped; blue at 0.2
    // gives 0.6 and passes.
    drawQuad(0, -1, 1, 1, kBlue, 0.2f, [&] { _device->enableDepthTest(); });
    EXPECT_TRUE(near(readPixel(16, 32), kRed));
    EXPECT_TRUE(near(readPixel(48, 32), kBlue));
}

// The draws build on each other: the first leaves stencil 1 on the left and 0 on the right, and
// the later ones read that pattern. Pixel 16 probes the left half, pixel 48 the right.
TEST_F(DeviceGraphicsTest, StencilMasksLaterDraws)
{
    clearTo(0, 0, 0, 1);
    // Write stencil 1 over the left half.
    drawQuad(-1, -1, 0, 1, kRed, 0.0f, [&] {
        _device->enableStencilTest();
        _device->setStencilFunc(ComparisonFunc::ALWAYS, 1, 0xFF);
        // REPLACE writes the reference value 1 where the fragment passes, and the mask 0xFF lets
        // all eight bits through.
        _device->setStencilOp(StencilOp::KEEP, StencilOp::KEEP, StencilOp::REPLACE, 0xFF);
    });
    // Draw green everywhere, only where stencil equals 1.
    drawQuad(-1, -1, 1, 1, kGreen, 0.0f, [&] {
        _device->enableStencilTest();
        _device->setStencilFunc(ComparisonFunc::EQUAL, 1, 0xFF);
        // KEEP in all three places leaves the pattern intact for the blue draw that follows.
        _device->setStencilOp(StencilOp::KEEP, StencilOp::KEEP, StencilOp::KEEP, 0xFF);
    });
    EXPECT_TRUE(near(readPixel(16, 32), kGreen));
    EXPECT_TRUE(near(readPixel(48, 32), kClear));

    // Separate faces: front faces pass only where stencil is 0, back faces never.
    drawQuad(-1, -1, 1, 1, kBlue, 0.0f, [&] {
        _device->enableStencilTest();
        _device->setStencilFuncFront(ComparisonFunc::EQUAL, 0, 0xFF);
        // quad() winds its triangles counter-clockwise, so they count as front faces and this
        // function must not apply. If the faces were mixed up, no blue would appear on the right.
        _device->setStencilFuncBack(ComparisonFunc::NEVER, 0, 0xFF);
    });
    EXPECT_TRUE(near(readPixel(16, 32), kGreen));
    EXPECT_TRUE(near(readPixel(48, 32), kBlue));
    // The stencil test is not asked for here, so the draw has to switch it off in GL.
    drawQuad(-1, -1, 1, 1, kRed, 0.0f, [&] { _device->setCullMode(CullMode::NONE); });
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
}

TEST_F(DeviceGraphicsTest, RepeatedStateIssuesOnlyTheDrawCall)
{
    Owned<VertexBuffer> buffer(newColorBuffer(quad(-1, -1, 1, 1, kRed)));
    Owned<Texture2D> texture(newTargetTexture(_device, 4, 4));
    const size_t depthHash = nameHash("u_depth");
    // Rebuilds the whole pending state, since each draw clears it. The uniform is left out on
    // purpose: it outlives the draw, and setting it again would mark it for sending.
    auto setUp = [&] {
        _device->enableBlend();
        _device->setBlendFuncSeparate(BlendFactor::SRC_ALPHA, BlendFactor::ONE_MINUS_SRC_ALPHA,
                                      BlendFactor::ONE, BlendFactor::ONE);
        _device->enableDepthTest();
        _device->enableStencilTest();
        _device->setStencilFuncFront(ComparisonFunc::ALWAYS, 1, 0xFF);
        _device->setCullMode(CullMode::FRONT);
        _device->setVertexBuffer(0, buffer.get(), 0);
        _device->setProgram(_colorProgram);
        // The colour program declares no such sampler. The call still occupies unit 2, and
        // repeating it must not add a GL call.
        _device->setTexture(nameHash("u_unused"), texture.get(), 2);
    };
    _device->setUniformf(depthHash, 0.0f);
    setUp();
    // Not counted: this first draw brings GL to the wanted state, so that the next one finds
    // nothing to change.
    _device->draw(0, 6);

    setUp();
    // Read after setUp(), so the difference covers draw() alone.
    uint64_t before = pmGetGLCallCount();
    _device->draw(0, 6);
    EXPECT_EQ(pmGetGLCallCount() - before, 1u);  // glDrawArrays alone

    // A dirty uniform is sent, and only it.
    _device->setUniformf(depthHash, 0.25f);
    setUp();
    before = pmGetGLCallCount();
    _device->draw(0, 6);
    // One call for the uniform and one for the draw.
    EXPECT_EQ(pmGetGLCallCount() - before, 2u);
    GLfloat depth = 0;
    // Reads the value back from GL, because the call count alone would not show which value was
    // sent.
    glGetUniformfv(_colorProgram->getHandle(),
                   glGetUniformLocation(_colorProgram->getHandle(), "u_depth"), &depth);
    EXPECT_FLOAT_EQ(depth, 0.25f);

    // Viewport and scissor are cached; the same frame buffer again does nothing.
    before = pmGetGLCallCount();
    // The same viewport that SetUp chose. The scissor box of zeros has to match what a fresh
    // device already holds.
    _device->setViewport(0, 0, kSize, kSize);
    _device->setScissor(0, 0, 0, 0);
    _device->setFrameBuffer(_frameBuffer);
    EXPECT_EQ(pmGetGLCallCount() - before, 0u);
}

// Each block leaves out or breaks one thing and looks for its warning in the captured standard
// output. Searching for a part of the text lets other messages of the same draw appear beside it.
TEST_F(DeviceGraphicsTest, MisuseIsReportedAndTheDrawGoesOn)
{
    Owned<VertexBuffer> buffer(newColorBuffer(quad(-1, -1, 1, 1, kRed)));
    std::string out = captureStdout([&] {
        // The program is set but no vertex buffer, and a fresh device has none from an earlier
        // draw either.
        _device->setProgram(_colorProgram);
        _device->draw(0, 6);
    });
    EXPECT_NE(out.find("W/renderer (1012): VertexBuffer not assigned, please call setVertexBuffer "
                       "before every draw.\n"),
              std::string::npos);

    Owned<Program> unlinked(new Program());
    // init() without link() leaves the program unusable, which is the state this block needs.
    unlinked->init(_device, "void main(){}", "void main(){}");
    out = captureStdout([&] {
        _device->setVertexBuffer(0, buffer.get(), 0);
        _device->setProgram(unlinked.get());
        _device->draw(0, 6);
    });
    EXPECT_NE(out.find("W/renderer (406): Failed to use program: has not linked yet.\n"),
              std::string::npos);

    // The texture program reads a_uv0, but the vertex buffer carries just position and colour, so
    // the lookup by attribute name fails.
    Owned<Program> textured(newTextureProgram(_device));
    out = captureStdout([&] {
        _device->setVertexBuffer(0, buffer.get(), 0);
        _device->setProgram(textured.get());
        _device->draw(0, 6);
    });
    EXPECT_NE(out.find("W/renderer (1056): Can not find vertex attribute: a_uv0\n"),
              std::string::npos);

    // Units count from 0, so the limit itself is the first bad stage: with 8 units, 0 to 7 are
    // valid and 8 is refused. The array call is refused with exactly maxUnits entries.
    const int maxUnits = _device->getCapacity().maxTextureUnits;
    out = captureStdout([&] {
        _device->setTexture(99, nullptr, maxUnits);
        std::vector<Texture*> textures(static_cast<size_t>(maxUnits), nullptr);
        std::vector<int32_t> slots(static_cast<size_t>(maxUnits), 0);
        _device->setTextureArray(98, textures, slots);
    });
    EXPECT_NE(out.find("W/renderer (352): Can not set texture 99 at stage " +
                       std::to_string(maxUnits) +
                       ", max texture exceed: " + std::to_string(maxUnits) + "\n"),
              std::string::npos);
    EXPECT_NE(out.find("W/renderer (366): Can not set " + std::to_string(maxUnits) +
                       " textures for 98, max texture exceed: " + std::to_string(maxUnits)),
              std::string::npos);
    // A refused call must leave nothing behind: no uniform is stored under either name.
    EXPECT_EQ(_device->getUniform(99), nullptr);
    EXPECT_EQ(_device->getUniform(98), nullptr);
}

TEST_F(DeviceGraphicsTest, IncompleteFrameBufferIsReportedAndStaysBound)
{
    // A frame buffer without any attachment is incomplete.
    Owned<FrameBuffer> none(new FrameBuffer());
    none->init(_device, 8, 8);
    const std::string out = captureStdout([&] { _device->setFrameBuffer(none.get()); });
    // Compares the whole output, so the error must appear once and with no other message.
    EXPECT_EQ(out, "E/renderer (127): Framebuffer status error: 0x8cd7\n");
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    // GL and the device must agree on the bound frame buffer even after the error, or a later
    // switch would be judged against the wrong one.
    EXPECT_EQ(bound, static_cast<GLint>(none->getHandle()));
    EXPECT_EQ(_device->getFrameBuffer(), none.get());

    // Null selects the default frame buffer. Its name comes from the device, as a platform may use
    // one other than 0. The switch also happens before the local frame buffer goes out of scope.
    _device->setFrameBuffer(nullptr);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(bound, _device->getDefaultFrameBuffer());
}

} // namespace
} // namespace test
} // namespace pellum2d
