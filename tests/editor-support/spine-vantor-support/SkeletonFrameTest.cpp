// Skeletons in a whole render-flow frame: the flow advances the middleware, the batcher takes the
// skeletons' custom assemblers from the node walk and the forward renderer draws them, textured
// from the atlas page, where their pose says.
#include <gtest/gtest.h>

#include "GfxTestSupport.h"
#include "SpineEngineTestSupport.h"
#include "editor-support/spine-vantor-support/SkeletonAnimation.h"
#include "editor-support/spine-vantor-support/SkeletonCacheAnimation.h"
#include "renderer/renderer/PMCamera.h"
#include "renderer/renderer/PMForwardRenderer.h"

namespace spinetest {
namespace {

using namespace pellum2d::renderer;
using pellum2d::test::RGBA;

const char* kSpineVert = R"(
attribute vec2 a_position;
attribute vec2 a_uv0;
attribute vec4 a_color;
uniform mat4 pm_matViewProj;
uniform mat4 pm_matWorld;
varying vec2 v_uv;
varying vec4 v_color;
void main() {
    v_uv = a_uv0;
    v_color = a_color;
    gl_Position = pm_matViewProj * pm_matWorld * vec4(a_position, 0.0, 1.0);
})";

const char* kSpineFrag = R"(
precision mediump float;
uniform sampler2D texture;
varying vec2 v_uv;
varying vec4 v_color;
void main() { gl_FragColor = texture2D(texture, v_uv) * v_color; }
)";

// A 64 x 64 target seen by an orthographic camera whose world units are its pixels, centred on
// the origin: world (x, y) lands on pixel (32 + x, 32 + y).
class SkeletonFrameTest : public SpineEngineTest {
protected:
    static constexpr int kSize = 64;

    void SetUp() override
    {
        SpineEngineTest::SetUp();
        registerBox("box");
        _color = pellum2d::test::newTargetTexture(device, kSize, kSize);
        _depth = new RenderBuffer();
        _depth->init(device, RenderBuffer::Format::D24S8, kSize, kSize);
        _target = new FrameBuffer();
        _target->init(device, kSize, kSize);
        _target->setColorBuffer(_color, 0);
        _target->setDepthStencilBuffer(_depth);
        std::vector<ProgramLib::Template> templates(1);
        templates[0].name = "spine";
        templates[0].vert = kSpineVert;
        templates[0].frag = kSpineFrag;
        _forward = new ForwardRenderer();
        _forward->init(device, templates, nullptr, kSize, kSize);
        flow.reset();
        flow.reset(new RenderFlow(device, scene.get(), _forward));
        _camera = new Camera();
        _camera->setType(1);
        _camera->setOrthoHeight(kSize / 2);
        _camera->setNear(-10);
        _camera->setFar(10);
        _camera->setFrameBuffer(_target);
        _camera->setStages({"transparent"});
        _camera->setColor(0, 0, 0, 1);
        _camera->setClearFlags(CLEAR_COLOR | CLEAR_DEPTH | CLEAR_STENCIL);
    }

    void TearDown() override
    {
        for (pellum2d::Ref* r : _drawn) r->release();
        _camera->release();
        flow.reset();
        _forward->release();
        _target->release();
        _depth->release();
        _color->release();
        SpineEngineTest::TearDown();
    }

    // The skeletons' material: the "spine" program sampling the page, straight alpha.
    EffectVariant* material()
    {
        auto* pass = new Pass("spine", Pass::Properties(), pellum2d::ValueMap());
        pass->setStage("transparent");
        pass->setCullMode(CullMode::NONE);
        pass->setProperty("texture", Technique::Parameter("texture", Technique::Parameter::Type::TEXTURE_2D,
                                                          pageTexture));
        pellum2d::Vector<Pass*> passes;
        passes.pushBack(pass);
        pass->release();
        auto* technique = new Technique("main", passes);
        pellum2d::Vector<Technique*> techniques;
        techniques.pushBack(technique);
        technique->release();
        auto* effect = own(new Effect());
        effect->init(techniques);
        return own(new EffectVariant(effect));
    }

    NodeProxy* drawnNode(size_t index, float x, float y)
    {
        unit.setTransform(index, {x, y, 0, 0, 0, 0, 1, 1, 1, 1});
        unit.dirty[index] |= scenetest::DRAW;
        scenetest::BatcherTest::setCullingMask(unit, index, 1);
        return makeNode(index, "skeleton");
    }

    RGBA pixel(int x, int y)
    {
        device->setFrameBuffer(_target);
        return pellum2d::test::readPixel(x, y);
    }

    std::vector<pellum2d::Ref*> _drawn;
    Texture2D* _color = nullptr;
    RenderBuffer* _depth = nullptr;
    FrameBuffer* _target = nullptr;
    ForwardRenderer* _forward = nullptr;
    Camera* _camera = nullptr;
};

const RGBA kBlack{0, 0, 0, 255};
const RGBA kRed{255, 0, 0, 255};
const RGBA kGreen{0, 255, 0, 255};
const RGBA kBlue{0, 0, 255, 255};
const RGBA kWhite{255, 255, 255, 255};

TEST_F(SkeletonFrameTest, RegionsAndMeshesAreDrawnWhereThePoseSays)
{
    NodeProxy* root = attachProxy(unit, 0, -1, "root");
    unit.setTransform(1, {0, 0, 0, 0, 0, 0, 1, 1, 1, 1});
    NodeProxy* skeletonNode = drawnNode(1, -4, 0);
    unit.setParent(1, 0, 0);
    skeletonNode->notifyUpdateParent();
    auto* animation = new spine::SkeletonAnimation();
    _drawn.push_back(animation);
    animation->initWithUUID("box");
    animation->bindNodeProxy(skeletonNode);
    animation->setEffect(material());
    // The arm turns a quarter circle in 0.5 s: after the frame the hand (and the white region on
    // it) stands above the arm's origin instead of right of it.
    animation->setAnimation(0, "spin", false);

    flow->render(root, 0.5f, _camera);

    // Node at x -4: back (red) around (-24, 0), body mesh (green) around (-4, 0), the arm (blue)
    // around (16, 0), the hand's white region now around (16, 10).
    EXPECT_EQ(pixel(32 - 24, 32), kRed);
    EXPECT_EQ(pixel(32 - 4, 32), kGreen);
    EXPECT_EQ(pixel(32 + 16, 32), kBlue);
    EXPECT_EQ(pixel(32 + 16, 32 + 10), kWhite);
    EXPECT_EQ(pixel(32 + 26, 32), kBlack); // where the white region was in the setup pose
    EXPECT_EQ(pixel(32 - 14, 32), kBlack); // between back and body
}

TEST_F(SkeletonFrameTest, CachedAndRealTimeCopiesOfOneSkeletonLookTheSame)
{
    NodeProxy* root = attachProxy(unit, 0, -1, "root");
    NodeProxy* upper = drawnNode(1, 0, 14);
    NodeProxy* lower = drawnNode(2, 0, -14);
    for (size_t i : {1u, 2u}) unit.setParent(i, 0, 0);
    upper->notifyUpdateParent();
    lower->notifyUpdateParent();
    auto* live = new spine::SkeletonAnimation();
    _drawn.push_back(live);
    live->initWithUUID("box");
    live->bindNodeProxy(upper);
    live->setEffect(material());
    live->setAnimation(0, "move", true);
    auto* cached = new spine::SkeletonCacheAnimation("box", true);
    _drawn.push_back(cached);
    cached->bindNodeProxy(lower);
    cached->setEffect(material());
    cached->setAnimation("move", true);

    // Ten frames of 1/60 s: the cache shows its frame 10, the pose after eleven steps, like the
    // live skeleton (updated once ahead).
    live->update(spine::SkeletonCache::FrameTime);
    for (int frame = 0; frame < 10; ++frame) flow->render(root, spine::SkeletonCache::FrameTime, _camera);
    EXPECT_EQ(cached->getCurrentFrameIndex(), 10);
    int differences = 0, drawn = 0;
    for (int x = 0; x < kSize; ++x) {
        for (int y = 0; y < 14; ++y) {
            const RGBA top = pixel(x, 32 + 14 + y - 7);
            const RGBA bottom = pixel(x, 32 - 14 + y - 7);
            differences += top != bottom;
            drawn += top != kBlack;
        }
    }
    EXPECT_GT(drawn, 250); // red, green and blue squares (the white one has moved off the target)
    EXPECT_EQ(differences, 0);
}

} // namespace
} // namespace spinetest
