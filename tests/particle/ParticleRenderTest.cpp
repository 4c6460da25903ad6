// The particle simulator in the middleware manager's render pass: what it writes into the shared
// mesh buffer, how it points the node's custom assembler at it, and the quads on screen.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <cstring>
#include <vector>

#include "AllocationCounter.h"
#include "SceneTestSupport.h"
#include "editor-support/middleware/MiddlewareManager.h"
#include "particle/PMParticleSimulator.h"
#include "renderer/gfx/PMIndexBuffer.h"
#include "renderer/gfx/PMVertexBuffer.h"
#include "renderer/renderer/PMEffectVariant.h"
#include "renderer/renderer/PMInputAssembler.h"
#include "renderer/scene/PMCustomAssembler.h"
#include "support/HeadlessGL.h"

namespace {

using pellum2d::ParticleSimulator;
using pellum2d::Vec3;
using pellum2d::middleware::MeshBuffer;
using pellum2d::middleware::MiddlewareManager;
using pellum2d::renderer::CustomAssembler;
using pellum2d::renderer::EffectVariant;
using pellum2d::renderer::InputAssembler;

// Runs emitters through whole manager frames and reads back three results: the contents of the
// shared mesh buffer, the ranges set on a node's assembler, and the pixels those ranges draw.
// SetUp prepares one emitter on node; a test adds particles by hand or by rate and then calls
// manager->render, which steps the particles and fills the buffer in one go. The expected numbers
// rest on four 20-byte vertices and six 16-bit indices per particle. QuadDrawer replays the
// finished input assembler with a small shader of its own.
class ParticleRenderTest : public scenetest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        unit = addUnit(0, 2);
        // Elements 12 and 13 are the x and y translation in a column-major 4x4 matrix; (32, 32) is
        // the middle of QuadDrawer's target.
        unit.world[12] = 32;
        unit.world[13] = 32;
        node = attachProxy(unit, 0, -1, "emitter");
        assembler = new CustomAssembler();
        node->setAssembler(assembler);
        // Has to exist before makeSimulator runs, which hands it to setEffect.
        effect = new EffectVariant();
        sim = makeSimulator(node);
        manager = MiddlewareManager::getInstance();
    }

    void TearDown() override
    {
        // The simulators go first, while the effect, assembler and manager they were given still
        // exist. The base class, set up first, is taken down last.
        for (ParticleSimulator* s : sims) s->release();
        effect->release();
        assembler->release();
        MiddlewareManager::destroyInstance();
        pellum2d::test::resetGLState();
        SceneTest::TearDown();
    }

    // A registered red emitter of still, unvaried, long-lived particles.
    ParticleSimulator* makeSimulator(pellum2d::renderer::NodeProxy* at)
    {
        auto* s = new ParticleSimulator();
        s->life = 100;
        s->totalParticles = 100;
        s->startSize = 10;
        // -1 keeps the birth size, so a quad stays 10 units large in every frame.
        s->endSize = -1;
        s->setStartColor(255, 0, 0, 255);
        s->setEndColor(255, 0, 0, 255);
        s->setStartColorVar(0, 0, 0, 0);
        s->setEndColorVar(0, 0, 0, 0);
        s->updateUVs({0, 0, 1, 0, 0, 1, 1, 1});
        s->bindNodeProxy(at);
        s->setEffect(effect);
        s->onEnable();
        // TearDown releases what is in this list, so a test must not release a simulator made
        // here.
        sims.push_back(s);
        return s;
    }

    // The 5-word format's shared buffer after a frame.
    MeshBuffer* buffer() { return manager->getMeshBuffer(5); }

    scenetest::Unit unit;
    pellum2d::renderer::NodeProxy* node = nullptr;
    CustomAssembler* assembler = nullptr;
    EffectVariant* effect = nullptr;
    ParticleSimulator* sim = nullptr;
    MiddlewareManager* manager = nullptr;
    std::vector<ParticleSimulator*> sims;
};

TEST_F(ParticleRenderTest, QuadsGoIntoTheSharedBufferOneRangePerEmitter)
{
    auto* other = attachProxy(unit, 1, -1, "second");
    auto* otherAssembler = new CustomAssembler();
    other->setAssembler(otherAssembler);
    ParticleSimulator* second = makeSimulator(other);
    // emitParticle adds a particle at once and needs no reset, so the counts below are exact and
    // depend on no rate.
    for (int i = 0; i < 3; ++i) sim->emitParticle(Vec3(32, 32, 0));
    second->emitParticle(Vec3(10, 10, 0));
    manager->render(0.016f);

    ASSERT_EQ(assembler->getIACount(), 1u);
    InputAssembler* ia = assembler->getIA(0);
    EXPECT_EQ(ia->getVertexBuffer(), buffer()->getGLVB());
    EXPECT_EQ(ia->getIndexBuffer(), buffer()->getGLIB());
    EXPECT_EQ(ia->getStart(), 0);
    EXPECT_EQ(ia->getCount(), 18);
    EXPECT_EQ(assembler->getEffect(0), effect);
    ASSERT_EQ(otherAssembler->getIACount(), 1u);
    EXPECT_EQ(otherAssembler->getIA(0)->getStart(), 18); // appended after the first emitter
    EXPECT_EQ(otherAssembler->getIA(0)->getCount(), 6);
    EXPECT_EQ(buffer()->getVB().getCurPos(), 4u * 80);
    // The second emitter's indices continue from the first one's vertices.
    uint16_t first[6];
    // 36 bytes skip the first emitter's 18 two-byte indices. Its three quads took vertices 0 to
    // 11, so the quad pattern 0, 1, 2, 1, 3, 2 appears here shifted by 12.
    std::memcpy(first, buffer()->getIB().getBuffer() + 36, sizeof(first));
    EXPECT_EQ(std::vector<uint16_t>(first, first + 6), (std::vector<uint16_t>{12, 13, 14, 13, 15, 14}));
    // Local to this test, unlike the second simulator, which TearDown releases.
    otherAssembler->release();
}

TEST_F(ParticleRenderTest, WithoutDrawableUVsNothingIsSteppedAndTheAssemblerKept)
{
    // A quad needs exactly eight floats, a u and a v for each of four corners; these counts lie on
    // both sides of that.
    for (size_t count : {0u, 6u, 7u, 9u}) {
        SCOPED_TRACE(count);
        // A marker range: start 4 is still there after the frame only if the assembler was left
        // alone.
        assembler->updateIARange(0, 4, 6);
        std::vector<float> uv(count, 0.5f);
        sim->updateUVs(uv);
        sim->emissionRate = 1000;
        // Drops the previous pass's particle and starts emission. At rate 1000 a stepped 0.016 s
        // frame would add 15 particles, so the count of 1 below shows that no time passed.
        sim->reset();
        sim->emitParticle(Vec3());
        manager->render(0.016f);
        EXPECT_EQ(sim->getParticleCount(), 1u);
        ASSERT_EQ(assembler->getIACount(), 1u);
        EXPECT_EQ(assembler->getIA(0)->getStart(), 4);
        EXPECT_EQ(buffer()->getVB().getCurPos(), 0u);
    }
}

TEST_F(ParticleRenderTest, OutsideTheRenderPassOnlyTheAssemblerIsReset)
{
    sim->emissionRate = 1024; // an interval and a step that floats hold exactly
    sim->reset();
    assembler->updateIARange(0, 0, 6);
    // Called directly, not by the manager: the old range is cleared and the effect set, but no
    // time passes. Had this call advanced the clock too, the manager's frame would end with 31
    // particles instead of 15.
    sim->render(0.015625f);
    EXPECT_EQ(assembler->getIACount(), 0u);
    EXPECT_EQ(assembler->getEffect(0), effect);
    EXPECT_EQ(sim->getParticleCount(), 0u);
    manager->render(0.015625f);
    EXPECT_EQ(sim->getParticleCount(), 15u); // the accumulator had not moved: 16 intervals, 15 passed
}

TEST_F(ParticleRenderTest, ANodeWithoutCustomAssemblerDrawsNothing)
{
    auto* plain = new pellum2d::renderer::AssemblerBase();
    node->setAssembler(plain);
    sim->emitParticle(Vec3());
    manager->render(0.016f);
    EXPECT_EQ(buffer()->getVB().getCurPos(), 0u);
    // Put back before plain is released, so that the node no longer refers to it.
    node->setAssembler(assembler);
    plain->release();
}

TEST_F(ParticleRenderTest, SteadyEmissionAllocatesNothing)
{
    sim->life = 0.25f;
    sim->emissionRate = 400;
    sim->setGravity(0, -50, 0);
    sim->reset();
    // 3.2 s of warm-up, many times the 0.25 s life, brings the live count to its steady level of
    // about 100 and lets the storage reach its final size before counting starts.
    for (int i = 0; i < 200; ++i) manager->render(0.016f);
    ASSERT_GT(sim->getParticleCount(), 50u);
    particletest::startCountingAllocations();
    for (int i = 0; i < 200; ++i) manager->render(0.016f);
    EXPECT_EQ(particletest::stopCountingAllocations(), 0u);
}

// Draws input assembler 0 of the emitter's assembler into a 64 x 64 target, one unit per pixel.
class QuadDrawer {
public:
    QuadDrawer()
    {
        glGenTextures(1, &_texture);
        glBindTexture(GL_TEXTURE_2D, _texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &_fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, _fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _texture, 0);
        _program = glCreateProgram();
        // Positions from 0 to 64 map to clip space -1 to 1, for example 32 / 32 - 1 = 0, the
        // centre. That makes one unit one pixel in the 64-pixel viewport.
        attach(GL_VERTEX_SHADER,
               "attribute vec2 a_position; attribute vec4 a_color; varying vec4 v_color;\n"
               "void main() { v_color = a_color; gl_Position = vec4(a_position / 32.0 - 1.0, 0.0, 1.0); }");
        attach(GL_FRAGMENT_SHADER,
               "precision mediump float; varying vec4 v_color; void main() { gl_FragColor = v_color; }");
        // Attribute locations take effect at link time, so both are bound before glLinkProgram;
        // draw relies on 0 and 1.
        glBindAttribLocation(_program, 0, "a_position");
        glBindAttribLocation(_program, 1, "a_color");
        glLinkProgram(_program);
    }
    ~QuadDrawer()
    {
        glDeleteProgram(_program);
        glDeleteFramebuffers(1, &_fbo);
        glDeleteTextures(1, &_texture);
    }

    void draw(const InputAssembler& ia)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, _fbo);
        glViewport(0, 0, 64, 64);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glUseProgram(_program);
        glBindBuffer(GL_ARRAY_BUFFER, ia.getVertexBuffer()->getHandle());
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ia.getIndexBuffer()->getHandle());
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        // Of the 20 bytes per vertex, the position takes 0 to 7 and the colour 16 to 19; the
        // texture coordinates between them are not needed here. Normalizing turns a colour byte of
        // 255 into 1.0.
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<void*>(0));
        glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, 20, reinterpret_cast<void*>(16));
        // The last argument is a byte offset into the bound index buffer, hence start times 2. The
        // framebuffer stays bound afterwards for the pixel reads.
        glDrawElements(GL_TRIANGLES, ia.getCount(), GL_UNSIGNED_SHORT,
                       reinterpret_cast<void*>(static_cast<uintptr_t>(ia.getStart()) * 2));
        glFinish();
    }

private:
    void attach(GLenum type, const char* source)
    {
        GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        glAttachShader(_program, shader);
        // Only marks the shader for deletion: it lives on while attached and goes with the
        // program.
        glDeleteShader(shader);
    }

    GLuint _texture = 0;
    GLuint _fbo = 0;
    GLuint _program = 0;
};

TEST_F(ParticleRenderTest, AspectRatioShapesTheQuadOnScreen)
{
    struct Point {
        int x, y;
    };
    struct Case {
        float aspect;
        std::vector<Point> inside;
        std::vector<Point> outside;
    };
    // A particle of size 10 at (32, 32).
    const Case cases[] = {
        {2, {{27, 30}, {36, 33}, {32, 32}}, {{26, 32}, {37, 32}, {32, 28}, {32, 35}}},    // 10 x 5
        {0.5f, {{30, 27}, {33, 36}, {32, 32}}, {{28, 32}, {35, 32}, {32, 26}, {32, 37}}}, // 5 x 10
    };
    QuadDrawer drawer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.aspect);
        sim->aspectRatio = c.aspect;
        // Removes the previous case's particle, so that a single quad is drawn.
        sim->reset();
        sim->emitParticle(Vec3(32, 32, 0));
        manager->render(0.016f);
        ASSERT_EQ(assembler->getIACount(), 1u);
        drawer.draw(*assembler->getIA(0));
        for (const Point& p : c.inside) {
            EXPECT_EQ(pellum2d::test::readPixel(p.x, p.y), (pellum2d::test::RGBA{255, 0, 0, 255}))
                << "inside " << p.x << "," << p.y;
        }
        for (const Point& p : c.outside) {
            EXPECT_EQ(pellum2d::test::readPixel(p.x, p.y), (pellum2d::test::RGBA{0, 0, 0, 255}))
                << "outside " << p.x << "," << p.y;
        }
    }
}

} // namespace
