// Whole frames: scripts' node arrays in, RenderFlow::render out, read back from the camera's
// target. The passes compute the nodes' matrices and opacity, the walk hands every node's
// assembler to the batcher and the forward renderer draws the scene: sprites (merged into one
// draw), an opacity fade, a nine-slice sprite, a mask clipping its child, and a tiled layer
// drawing a child node between its two rows.
#include "BatcherTestSupport.h"
#include "editor-support/middleware/MiddlewareManager.h"
#include "GfxTestSupport.h"
#include "renderer/scene/PMMaskAssembler.h"
#include "renderer/scene/PMSimpleSprite2D.h"
#include "renderer/scene/PMSlicedSprite.h"
#include "renderer/scene/PMTiledMapAssembler.h"

namespace scenetest {
namespace {

using pellum2d::test::near;
using pellum2d::test::readPixel;
using pellum2d::test::RGBA;

const char* kSpriteVert = R"(
attribute vec2 a_position;
attribute vec4 a_color;
uniform mat4 pm_matViewProj;
uniform mat4 pm_matWorld;
varying vec4 v_color;
void main() {
    gl_Position = pm_matViewProj * pm_matWorld * vec4(a_position, 0.0, 1.0);
    v_color = a_color;
}
)";

const char* kSpriteFrag = R"(
precision mediump float;
varying vec4 v_color;
void main() { gl_FragColor = v_color; }
)";

struct Color {
    uint8_t r, g, b;
};

// A 64 x 64 target with depth and stencil, a forward renderer with the template "sprite"
// (vertex colours), an orthographic camera over world -32..32 (world x, y is pixel x - 32,
// y - 32), and a render flow drawing through them.
class FrameTest : public BatcherTest {
protected:
    static constexpr int kSize = 64;

    void SetUp() override
    {
        // A fresh device: the last test's programs and targets are gone, its cached state with them.
        pellum2d::test::resetGLState();
        DeviceGraphics::destroy();
        BatcherTest::SetUp();
        target = pellum2d::test::newTargetTexture(device, kSize, kSize);
        depthStencil = new RenderBuffer();
        depthStencil->init(device, RenderBuffer::Format::D24S8, kSize, kSize);
        frameBuffer = new FrameBuffer();
        frameBuffer->init(device, kSize, kSize);
        frameBuffer->setColorBuffer(target, 0);
        frameBuffer->setDepthStencilBuffer(depthStencil);
        templates.resize(1);
        templates[0].name = "sprite";
        templates[0].vert = kSpriteVert;
        templates[0].frag = kSpriteFrag;
        forward = new ForwardRenderer();
        forward->init(device, templates, nullptr, kSize, kSize);
        flow.reset();
        flow.reset(new RenderFlow(device, scene.get(), forward));
        batcher = flow->getBatcher();
        camera = own(new Camera());
        camera->setType(1);
        camera->setOrthoHeight(32);
        camera->setNear(-10);
        camera->setFar(10);
        camera->setFrameBuffer(frameBuffer);
        camera->setStages({"opaque"});
        camera->setColor(0, 0, 0, 1);
        camera->setStencil(0);
        camera->setClearFlags(CLEAR_COLOR | CLEAR_DEPTH | CLEAR_STENCIL);
        u = addUnit(0, 16);
        root = attachProxy(u, 0, -1, "root");
        u.dirty[0] |= DRAW;
    }

    void TearDown() override
    {
        for (NodeProxy* node : nodes) {
            node->clearAssembler();
        }
        flow.reset();
        forward->release();
        frameBuffer->release();
        depthStencil->release();
        target->release();
        BatcherTest::TearDown();
        pellum2d::test::resetGLState();
    }

    // Node `index` under `parent` at (x, y), drawn, seen by the camera.
    NodeProxy* node(size_t index, NodeProxy* parent, const char* name, float x, float y)
    {
        NodeProxy* proxy = attachProxy(u, index, static_cast<long>(parent->getIndex()), name);
        u.setTransform(index, {x, y, 0, 0, 0, 0, 1, 1, 1, 1});
        u.dirty[index] |= DRAW;
        setCullingMask(u, index, 1);
        nodes.push_back(proxy);
        return proxy;
    }

    // A variant of the "sprite" material with alpha blending; each hash its own batch.
    EffectVariant* spriteEffect(double hash)
    {
        return makeEffect(hash, [](Pass* pass) {
            pass->setStage("opaque");
            pass->setCullMode(CullMode::NONE);
            pass->setBlend(true, BlendOp::ADD, BlendFactor::SRC_ALPHA, BlendFactor::ONE_MINUS_SRC_ALPHA,
                           BlendOp::ADD, BlendFactor::ONE, BlendFactor::ONE_MINUS_SRC_ALPHA, 0xFFFFFFFF);
        });
    }

    // A mesh of `vertices` vertices in one colour with the given indices.
    Mesh coloredMesh(size_t vertices, std::initializer_list<uint16_t> indices, Color c)
    {
        Mesh mesh = makeMesh(vertices, indices);
        for (size_t i = 0; i < vertices; ++i) {
            mesh.vertices[i].r = c.r;
            mesh.vertices[i].g = c.g;
            mesh.vertices[i].b = c.b;
            mesh.vertices[i].a = 255;
        }
        return mesh;
    }

    template <typename T>
    T* withMesh(T* assembler, const Mesh& mesh, EffectVariant* effect)
    {
        auto* datas = own(new RenderDataList());
        datas->updateMesh(0, mesh.vertexArray, mesh.indexArray);
        assembler->setRenderDataList(datas);
        assembler->setVertexFormat(&VertexFormat::XY_UV_Color);
        assembler->updateEffect(0, effect);
        return assembler;
    }

    se::Object* floats(std::initializer_list<float> values)
    {
        se::Object* array = makeArray(values.size() * 4, se::Object::TypedArrayType::FLOAT32);
        uint8_t* bytes = nullptr;
        size_t length = 0;
        array->getTypedArrayData(&bytes, &length);
        std::copy(values.begin(), values.end(), reinterpret_cast<float*>(bytes));
        return array;
    }

    // A simple sprite of one colour over the rectangle l, b, r, t of its node.
    SimpleSprite2D* sprite(NodeProxy* at, std::initializer_list<float> rect, Color c, EffectVariant* effect)
    {
        auto* s = withMesh(own(new SimpleSprite2D()), coloredMesh(4, {0, 1, 2, 1, 3, 2}, c), effect);
        s->setLocalData(floats(rect));
        at->setAssembler(s);
        return s;
    }

    // The colour at world point (x, y).
    static RGBA at(int x, int y) { return readPixel(x + 32, y + 32); }

    std::vector<ProgramLib::Template> templates;
    Texture2D* target = nullptr;
    RenderBuffer* depthStencil = nullptr;
    FrameBuffer* frameBuffer = nullptr;
    ForwardRenderer* forward = nullptr;
    Camera* camera = nullptr;
    Unit u;
    NodeProxy* root = nullptr;
    std::vector<NodeProxy*> nodes;
};

TEST_F(FrameTest, TwoSpritesOfOneEffectAreOneDraw)
{
    EffectVariant* effect = spriteEffect(1);
    sprite(node(1, root, "red", -30, -30), {0, 0, 12, 12}, {255, 0, 0}, effect);
    sprite(node(2, root, "green", -14, -30), {0, 0, 12, 12}, {0, 255, 0}, effect);
    device->resetDrawCalls();
    flow->render(root, 0.016f, camera);
    EXPECT_EQ(device->getDrawCalls(), 1);
    EXPECT_TRUE(near(at(-24, -24), {255, 0, 0, 255}));
    EXPECT_TRUE(near(at(-8, -24), {0, 255, 0, 255}));
    EXPECT_TRUE(near(at(-16, -24), {0, 0, 0, 255}));  // the gap between them
    EXPECT_TRUE(near(at(-8, -16), {0, 0, 0, 255}));   // above the green one
}

TEST_F(FrameTest, SpritesNineSliceFadeMaskAndTiledLayerInOneFrame)
{
    // Opacity fade: white at opacity 128 over opaque blue.
    sprite(node(1, root, "blue", 2, -30), {0, 0, 12, 12}, {0, 0, 255}, spriteEffect(1));
    NodeProxy* fading = node(2, root, "white", 2, -30);
    sprite(fading, {0, 0, 12, 12}, {255, 255, 255}, spriteEffect(1));
    u.opacity[2] = 128;

    // Nine-slice: columns 0, 4, 20, 24 and rows 0, 4, 8, 12 of its node at (-30, -12); only the
    // corner cells and the centre are drawn (cell (c, r) has corners 4r + c, 4r + c + 1, ...).
    NodeProxy* sliced = node(3, root, "sliced", -30, -12);
    auto cell = [](uint16_t c, uint16_t r) {
        const uint16_t v = static_cast<uint16_t>(4 * r + c);
        return std::vector<uint16_t>{v, static_cast<uint16_t>(v + 1), static_cast<uint16_t>(v + 4),
                                     static_cast<uint16_t>(v + 1), static_cast<uint16_t>(v + 5),
                                     static_cast<uint16_t>(v + 4)};
    };
    Mesh grid = coloredMesh(16, {}, {255, 255, 0});
    std::vector<uint16_t> cells;
    for (auto rc : {std::make_pair(0, 0), std::make_pair(2, 0), std::make_pair(1, 1), std::make_pair(0, 2),
                    std::make_pair(2, 2)}) {
        const auto one = cell(static_cast<uint16_t>(rc.first), static_cast<uint16_t>(rc.second));
        cells.insert(cells.end(), one.begin(), one.end());
    }
    grid.indexArray = makeArray(cells.size() * 2, se::Object::TypedArrayType::UINT16);
    uint8_t* bytes = nullptr;
    size_t length = 0;
    grid.indexArray->getTypedArrayData(&bytes, &length);
    std::memcpy(bytes, cells.data(), length);
    auto* nine = withMesh(own(new SlicedSprite2D()), grid, spriteEffect(2));
    nine->setLocalData(floats({0, 0, 4, 4, 20, 8, 24, 12}));
    sliced->setAssembler(nine);

    // Mask: its own 12 x 12 quad at (2, -12) clips a magenta child of 24 x 24.
    NodeProxy* maskNode = node(4, root, "mask", 2, -12);
    u.dirty[4] |= DRAW_AFTER_CHILDREN;
    auto* mask = withMesh(own(new MaskAssembler()), coloredMesh(4, {0, 1, 2, 1, 3, 2}, {9, 9, 9}), spriteEffect(3));
    mask->setLocalData(floats({0, 0, 12, 12}));
    mask->setImageStencil(true);
    Mesh clearMesh = coloredMesh(4, {0, 1, 2, 1, 3, 2}, {9, 9, 9});
    const float clearCorners[4][2] = {{-32, -32}, {32, -32}, {-32, 32}, {32, 32}};
    for (int i = 0; i < 4; ++i) {
        clearMesh.vertices[i].x = clearCorners[i][0];
        clearMesh.vertices[i].y = clearCorners[i][1];
    }
    auto* clearGeometry = withMesh(own(new Assembler()), clearMesh, spriteEffect(4));
    clearGeometry->ignoreWorldMatrix();
    mask->setClearSubHandle(clearGeometry);
    maskNode->setAssembler(mask);
    sprite(node(5, maskNode, "clipped", 0, 0), {-6, -6, 18, 18}, {255, 0, 255}, spriteEffect(5));

    // Tiled layer at (-30, 6): row 0 (cyan, y 0..8) and row 1 (orange, y 6..14); the walker
    // (white, x 8..16, y 4..10) stands between them.
    NodeProxy* layerNode = node(6, root, "layer", -30, 6);
    Mesh rows = coloredMesh(8, {0, 1, 2, 1, 3, 2, 4, 5, 6, 5, 7, 6}, {0, 255, 255});
    const float rowCorners[8][2] = {{0, 0}, {24, 0}, {0, 8}, {24, 8}, {0, 6}, {24, 6}, {0, 14}, {24, 14}};
    for (int i = 0; i < 8; ++i) {
        rows.vertices[i].x = rowCorners[i][0];
        rows.vertices[i].y = rowCorners[i][1];
        if (i >= 4) {
            rows.vertices[i].r = 255, rows.vertices[i].g = 128, rows.vertices[i].b = 0;
        }
    }
    auto* layer = withMesh(own(new TiledMapAssembler()), rows, spriteEffect(6));
    layer->updateVerticesRange(0, 0, 4);
    layer->updateIndicesRange(0, 0, 6);
    layer->updateMeshIndex(1, 0);
    layer->updateVerticesRange(1, 4, 4);
    layer->updateIndicesRange(1, 6, 6);
    layer->updateEffect(1, spriteEffect(6));
    layer->updateNodes(1, {"walker"});
    layerNode->setAssembler(layer);
    sprite(node(7, layerNode, "walker", 0, 0), {8, 4, 16, 10}, {255, 255, 255}, spriteEffect(7));

    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        flow->render(root, 0.016f, camera);
        EXPECT_TRUE(near(at(8, -24), {127, 127, 255, 255}, 4));  // the fade

        EXPECT_TRUE(near(at(-28, -10), {255, 255, 0, 255}));  // corner cell
        EXPECT_TRUE(near(at(-8, -2), {255, 255, 0, 255}));    // the opposite corner
        EXPECT_TRUE(near(at(-18, -6), {255, 255, 0, 255}));   // the stretched centre
        EXPECT_TRUE(near(at(-18, -10), {0, 0, 0, 255}));      // an edge cell left out
        EXPECT_TRUE(near(at(-5, -6), {0, 0, 0, 255}));        // outside the grid

        EXPECT_TRUE(near(at(8, -6), {255, 0, 255, 255}));  // the child inside the mask
        EXPECT_TRUE(near(at(-2, -6), {0, 0, 0, 255}));     // the child outside the mask
        EXPECT_TRUE(near(at(17, 4), {0, 0, 0, 255}));

        EXPECT_TRUE(near(at(-28, 8), {0, 255, 255, 255}));    // row 0 alone
        EXPECT_TRUE(near(at(-18, 11), {255, 255, 255, 255}));  // the walker over row 0
        EXPECT_TRUE(near(at(-18, 15), {255, 128, 0, 255}));    // row 1 over the walker
        EXPECT_TRUE(near(at(-28, 18), {255, 128, 0, 255}));    // row 1 alone
    }
    EXPECT_EQ(StencilManager::getInstance()->getLevelCount(), 0u);
}

TEST_F(FrameTest, WithoutCameraTheScenesCamerasDraw)
{
    sprite(node(1, root, "red", -30, -30), {0, 0, 12, 12}, {255, 0, 0}, spriteEffect(1));
    scene->addCamera(camera);
    flow->render(root, 0.016f);
    EXPECT_TRUE(near(at(-24, -24), {255, 0, 0, 255}));
    scene->removeCamera(camera);

    // A null root draws nothing at all: the target keeps the last frame.
    camera->setColor(0, 0, 1, 1);
    flow->render(nullptr, 0.016f, camera);
    EXPECT_TRUE(near(at(-24, -24), {255, 0, 0, 255}));
}

// Records what a middleware object sees of the frame when the manager updates and renders it.
class FrameWitness : public pellum2d::middleware::IMiddleware {
public:
    FrameWitness(const float* world, ModelBatcher* batcher) : _world(world), _batcher(batcher) {}
    void update(float dt) override { log.push_back("update " + std::to_string(static_cast<int>(_world[12]))); }
    void render(float dt) override
    {
        log.push_back(std::string("render ") + (_batcher->isBatching() ? "batching " : "idle ") +
                      std::to_string(static_cast<int>(_world[12])) + " order " +
                      std::to_string(NodeProxy::_globalRenderOrder));
    }
    uint32_t getRenderOrder() const override { return 0; }
    std::vector<std::string> log;

private:
    const float* _world;
    ModelBatcher* _batcher;
};

TEST_F(FrameTest, MiddlewareAdvancesBeforeTheMatricesAndRendersInsideTheBatch)
{
    node(1, root, "moving", 5, 0);
    FrameWitness witness(u.world + 16, batcher);
    auto* manager = pellum2d::middleware::MiddlewareManager::getInstance();
    manager->addTimer(&witness);
    NodeProxy::_globalRenderOrder = 7;
    flow->render(nullptr, 0.016f, camera);
    EXPECT_TRUE(witness.log.empty());  // a null root advances nothing
    flow->render(root, 0.016f, camera);
    u.setTransform(1, {9, 0, 0, 0, 0, 0, 1, 1, 1, 1});
    u.dirty[1] |= NEEDS_LOCAL;
    flow->render(root, 0.016f, camera);
    manager->removeTimer(&witness);
    // The update sees last frame's matrices, the render this frame's, before the walk numbers
    // the nodes again.
    EXPECT_EQ(witness.log, (std::vector<std::string>{"update 0", "render batching 5 order 7", "update 5",
                                                     "render batching 9 order 2"}));
}

} // namespace
} // namespace scenetest
