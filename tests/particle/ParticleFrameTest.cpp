// Emitters in a whole render-flow frame: the flow advances the middleware, the batcher takes the
// emitters' custom assemblers from the node walk and the forward renderer draws them.
#include <gtest/gtest.h>

#include <memory>

#include "BatcherTestSupport.h"
#include "GfxTestSupport.h"
#include "editor-support/middleware/MiddlewareManager.h"
#include "particle/PMParticleSimulator.h"
#include "renderer/renderer/PMCamera.h"
#include "renderer/renderer/PMForwardRenderer.h"
#include "renderer/scene/PMCustomAssembler.h"

namespace scenetest {
namespace {

using pellum2d::ParticleSimulator;
using pellum2d::ValueMap;
using pellum2d::Vector;
using pellum2d::middleware::MiddlewareManager;
using pellum2d::test::RGBA;

const char* kParticleVert = R"(
attribute vec2 a_position;
attribute vec4 a_color;
uniform mat4 pm_matViewProj;
uniform mat4 pm_matWorld;
varying vec4 v_color;
void main() {
    v_color = a_color;
    gl_Position = pm_matViewProj * pm_matWorld * vec4(a_position, 0.0, 1.0);
})";

const char* kParticleFrag = R"(
precision mediump float;
varying vec4 v_color;
void main() { gl_FragColor = v_color; }
)";

// A 64 x 64 target seen by an orthographic camera whose world units are its pixels, centred on
// the origin: world (x, y) lands on pixel (32 + x, 32 + y).
class ParticleFrameTest : public BatcherTest {
protected:
    static constexpr int kSize = 64;

    void SetUp() override
    {
        BatcherTest::SetUp();
        _color = pellum2d::test::newTargetTexture(device, kSize, kSize);
        _depth = new RenderBuffer();
        _depth->init(device, RenderBuffer::Format::D24S8, kSize, kSize);
        _target = new FrameBuffer();
        _target->init(device, kSize, kSize);
        _target->setColorBuffer(_color, 0);
        _target->setDepthStencilBuffer(_depth);
        std::vector<ProgramLib::Template> templates(1);
        templates[0].name = "particle";
        templates[0].vert = kParticleVert;
        templates[0].frag = kParticleFrag;
        _forward = new ForwardRenderer();
        _forward->init(device, templates, nullptr, kSize, kSize);
        flow.reset();
        flow.reset(new RenderFlow(device, scene.get(), _forward));
        _camera = new Camera();
        _camera->setType(1);
        _camera->setOrthoHeight(kSize / 2);
        _camera->setNear(-10); // the particles lie in the plane z = 0, where the camera is
        _camera->setFar(10);
        _camera->setFrameBuffer(_target);
        _camera->setStages({"transparent"});
        _camera->setColor(0, 0, 0, 1);
        _camera->setClearFlags(CLEAR_COLOR | CLEAR_DEPTH | CLEAR_STENCIL);
    }

    void TearDown() override
    {
        for (ParticleSimulator* s : _sims) s->release();
        _camera->release();
        flow.reset();
        _forward->release();
        _target->release();
        _depth->release();
        _color->release();
        MiddlewareManager::destroyInstance();
        pellum2d::test::resetGLState();
        BatcherTest::TearDown();
    }

    // An enabled emitter on `node` drawing in an opaque colour with its own material.
    ParticleSimulator* emitter(NodeProxy* node, uint8_t r, uint8_t g, uint8_t b)
    {
        auto* pass = new Pass("particle", Pass::Properties(), ValueMap());
        pass->setStage("transparent");
        pass->setCullMode(CullMode::NONE);
        pass->setBlend(true, BlendOp::ADD, BlendFactor::SRC_ALPHA, BlendFactor::ONE_MINUS_SRC_ALPHA, BlendOp::ADD,
                       BlendFactor::ONE, BlendFactor::ONE_MINUS_SRC_ALPHA, 0xFFFFFFFF);
        Vector<Pass*> passes;
        passes.pushBack(pass);
        pass->release();
        auto* technique = new Technique("main", passes);
        Vector<Technique*> techniques;
        techniques.pushBack(technique);
        technique->release();
        pellum2d::test::Owned<Effect> effect(new Effect());
        effect->init(techniques);
        pellum2d::test::Owned<EffectVariant> variant(new EffectVariant(effect.get()));

        auto* assembler = own(new CustomAssembler());
        node->setAssembler(assembler);
        auto* s = new ParticleSimulator();
        s->life = 10;
        s->totalParticles = 1;
        s->emissionRate = 50; // one particle in the first 0.0333 s step
        s->startSize = 6;
        s->endSize = -1;
        s->setStartColor(r, g, b, 255);
        s->setEndColor(r, g, b, 255);
        s->setStartColorVar(0, 0, 0, 0);
        s->setEndColorVar(0, 0, 0, 0);
        s->updateUVs({0, 0, 1, 0, 0, 1, 1, 1});
        s->bindNodeProxy(node);
        s->setEffect(variant.get());
        s->onEnable();
        s->reset();
        _sims.push_back(s);
        return s;
    }

    RGBA pixel(int x, int y)
    {
        device->setFrameBuffer(_target);
        return pellum2d::test::readPixel(x, y);
    }

    Texture2D* _color = nullptr;
    RenderBuffer* _depth = nullptr;
    FrameBuffer* _target = nullptr;
    ForwardRenderer* _forward = nullptr;
    Camera* _camera = nullptr;
    std::vector<ParticleSimulator*> _sims;
};

TEST_F(ParticleFrameTest, GravityAndRadiusEmittersAreDrawnByTheFrame)
{
    Unit u = addUnit(0, 3);
    u.setTransform(1, {-16, 0, 0, 0, 0, 0, 1, 1, 1, 1});
    u.setTransform(2, {16, 0, 0, 0, 0, 0, 1, 1, 1, 1});
    for (size_t i = 0; i < 3; ++i) {
        u.dirty[i] |= DRAW;
        setCullingMask(u, i, 1);
    }
    NodeProxy* root = attachProxy(u, 0, -1, "root");
    NodeProxy* left = attachProxy(u, 1, 0, "gravity");
    NodeProxy* right = attachProxy(u, 2, 0, "radius");

    // Gravity: straight up at 300 units a second, so 9.99 above the emitter after the step.
    ParticleSimulator* gravity = emitter(left, 0, 255, 0);
    gravity->angle = 90;
    gravity->speed = 300;
    // Radius: born on the orbit 10 units out at angle 0, which puts it on the emitter's left.
    ParticleSimulator* radius = emitter(right, 0, 0, 255);
    radius->emitterMode = 1;
    radius->startRadius = 10;
    radius->endRadius = -1;

    flow->render(root, 0.5f, _camera); // stepped as 0.0333 s
    ASSERT_EQ(gravity->getParticleCount(), 1u);
    ASSERT_EQ(radius->getParticleCount(), 1u);

    const RGBA black{0, 0, 0, 255};
    EXPECT_EQ(pixel(16, 42), (RGBA{0, 255, 0, 255}));  // gravity particle: (-16, 10), 6 wide
    EXPECT_EQ(pixel(14, 40), (RGBA{0, 255, 0, 255}));
    EXPECT_EQ(pixel(16, 32), black);                     // not at its emitter any more
    EXPECT_EQ(pixel(16, 46), black);
    EXPECT_EQ(pixel(38, 32), (RGBA{0, 0, 255, 255}));  // radius particle: (6, 0)
    EXPECT_EQ(pixel(40, 34), (RGBA{0, 0, 255, 255}));
    EXPECT_EQ(pixel(48, 32), black);
    EXPECT_EQ(pixel(42, 32), black);
}

} // namespace
} // namespace scenetest
