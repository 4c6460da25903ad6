// Mask and tiled-map assemblers: the stencil steps a mask drives around its children, and the
// child nodes a tiled layer draws between its tile groups.
#include "BatcherTestSupport.h"
#include "renderer/scene/PMMaskAssembler.h"
#include "renderer/scene/PMTiledMapAssembler.h"

namespace scenetest {
namespace {

// Effect hashes of the models the last frame closed, in order.
std::vector<double> modelHashes(const Scene& scene)
{
    std::vector<double> hashes;
    for (const Model* model : scene.getModels()) {
        hashes.push_back(model->getEffect()->getHash());
    }
    return hashes;
}

TEST_F(BatcherTest, MaskDrawsClearAndShapeIntoTheStencilAroundItsChildren)
{
    struct Case {
        const char* what;
        bool imageStencil;
        bool inverted;
        // Every step drawn with one material, as a game with one atlas material draws them.
        bool oneMaterial;
        std::vector<double> hashes;
    };
    // 10 clear geometry, 20 the mask's own quad, 30 the render sub-handle, 40 the child, 50 the
    // sibling after the mask.
    const Case cases[] = {
        {"image mask: its own quad, never the sub-handle", true, false, false, {10, 20, 40, 50}},
        {"vector mask: the render sub-handle", false, false, false, {10, 30, 40, 50}},
        {"inverted vector mask", false, true, false, {10, 30, 40, 50}},
        {"every step of one material", true, false, true, {7, 7, 7, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Unit u = addUnit(0, 3);
        NodeProxy* maskNode = attachProxy(u, 0, -1, "mask");
        NodeProxy* child = attachProxy(u, 1, 0, "child");
        NodeProxy* sibling = attachProxy(u, 2, -1, "sibling");
        EffectVariant* shared = makeEffect(7);
        auto effect = [&](double hash) { return c.oneMaterial ? shared : makeEffect(hash); };
        auto* mask = own(new MaskAssembler());
        Mesh quad = makeQuad();
        auto* datas = own(new RenderDataList());
        datas->updateMesh(0, quad.vertexArray, quad.indexArray);
        mask->setRenderDataList(datas);
        mask->setVertexFormat(&VertexFormat::XY_UV_Color);
        mask->updateEffect(0, effect(20));
        mask->setImageStencil(c.imageStencil);
        mask->setMaskInverted(c.inverted);
        EXPECT_EQ(mask->getMaskInverted(), c.inverted);
        mask->setClearSubHandle(makeAssembler(makeQuad(), effect(10)));
        mask->setRenderSubHandle(makeAssembler(makeQuad(), effect(30)));
        Assembler* content = makeAssembler(makeQuad(), effect(40));
        Assembler* after = makeAssembler(makeQuad(), effect(50));

        batcher->startBatch();
        mask->handle(maskNode, batcher, scene.get());
        content->handle(child, batcher, scene.get());
        mask->postHandle(maskNode, batcher, scene.get());
        EXPECT_EQ(batcher->getCurrentEffect()->getHash(), c.oneMaterial ? 7 : 20);
        after->handle(sibling, batcher, scene.get());
        batcher->terminateBatch();

        ASSERT_EQ(modelHashes(*scene), c.hashes);
        // Each model keeps the state of its own step, whatever effect it shares with the others.
        const auto& models = scene->getModels();
        const StencilOp clearOp = c.inverted ? StencilOp::REPLACE : StencilOp::ZERO;
        const StencilOp writeOp = c.inverted ? StencilOp::ZERO : StencilOp::REPLACE;
        for (int i = 0; i < 2; ++i) {
            const StencilState& s = models[i]->_stencil;
            EXPECT_EQ(s.mode, StencilState::Mode::SET);
            EXPECT_EQ(s.func, ComparisonFunc::NEVER);
            EXPECT_EQ(s.failOp, i == 0 ? clearOp : writeOp);
            EXPECT_EQ(s.ref, 1u);
            EXPECT_EQ(s.writeMask, 1u);
        }
        EXPECT_EQ(models[2]->_stencil.mode, StencilState::Mode::SET);
        EXPECT_EQ(models[2]->_stencil.func, ComparisonFunc::EQUAL);
        EXPECT_EQ(models[3]->_stencil.mode, StencilState::Mode::OFF);
        // The shared passes are left as the material made them.
        EXPECT_EQ(shared->getPasses().at(0)->getState(Pass::STENCIL_FUNC_FRONT),
                  static_cast<uint32_t>(ComparisonFunc::ALWAYS));
        EXPECT_EQ(StencilManager::getInstance()->getLevelCount(), 0u);
    }
}

TEST_F(BatcherTest, MaskWithoutRecordsLeavesNoCurrentEffect)
{
    Unit u = addUnit(0, 1);
    NodeProxy* node = attachProxy(u, 0, -1, "mask");
    auto* mask = own(new MaskAssembler());
    mask->setClearSubHandle(makeAssembler(makeQuad(), makeEffect(10)));
    batcher->startBatch();
    mask->handle(node, batcher, scene.get());
    EXPECT_EQ(StencilManager::getInstance()->getStage(), StencilManager::Stage::TESTING);
    mask->postHandle(node, batcher, scene.get());
    EXPECT_EQ(batcher->getCurrentEffect(), nullptr);
    EXPECT_EQ(StencilManager::getInstance()->getStage(), StencilManager::Stage::OFF);
    batcher->terminateBatch();
}

TEST_F(BatcherTest, MaskReachedThroughItsOwnSubHandleDrawsNoShape)
{
    // Two masks that name each other as the shape: each draws the other's stencil steps once.
    Unit u = addUnit(0, 1);
    NodeProxy* node = attachProxy(u, 0, -1, "mask");
    auto* a = own(new MaskAssembler());
    auto* b = own(new MaskAssembler());
    a->setRenderSubHandle(b);
    b->setRenderSubHandle(a);
    batcher->startBatch();
    a->handle(node, batcher, scene.get());
    EXPECT_EQ(StencilManager::getInstance()->getLevelCount(), 3u);
    batcher->terminateBatch();
    a->setRenderSubHandle(nullptr);
    b->setRenderSubHandle(nullptr);
}

class TiledMapTest : public BatcherTest {
protected:
    // A layer (node 0, moved by (100, 0)) with tile groups of hashes 100, 101, 102 and children
    // 1..4 named c0, c2, c3, c9 with effects of hashes 0, 2, 3, 9.
    void SetUp() override
    {
        BatcherTest::SetUp();
        u = addUnit(0, 5);
        layerNode = attachProxy(u, 0, -1, "layer");
        const char* names[] = {"c0", "c2", "c3", "c9"};
        const double hashes[] = {0, 2, 3, 9};
        for (size_t i = 0; i < 4; ++i) {
            children[i] = attachProxy(u, i + 1, 0, names[i]);
            children[i]->setAssembler(makeAssembler(makeQuad(), makeEffect(hashes[i])));
        }
        for (size_t i = 0; i < 5; ++i) {
            u.dirty[i] |= DRAW;
        }
        u.setTransform(0, {100, 0, 0, 0, 0, 0, 1, 1, 1, 1});
        u.setTransform(3, {0, 7, 0, 0, 0, 0, 1, 1, 1, 1});
        layer = own(new TiledMapAssembler());
        Mesh tiles = makeMesh(12, {0, 1, 2, 4, 5, 6, 8, 9, 10});
        auto* datas = own(new RenderDataList());
        datas->updateMesh(0, tiles.vertexArray, tiles.indexArray);
        layer->setRenderDataList(datas);
        layer->setVertexFormat(&VertexFormat::XY_UV_Color);
        for (size_t i = 0; i < 3; ++i) {
            layer->updateMeshIndex(i, 0);
            layer->updateVerticesRange(i, static_cast<int32_t>(4 * i), 4);
            layer->updateIndicesRange(i, static_cast<int32_t>(3 * i), 3);
            layer->updateEffect(i, makeEffect(100.0 + static_cast<double>(i)));
        }
        layerNode->setAssembler(layer);
    }
    void TearDown() override
    {
        layerNode->clearAssembler();
        for (NodeProxy* child : children) {
            child->clearAssembler();
        }
        BatcherTest::TearDown();
    }

    Unit u;
    NodeProxy* layerNode = nullptr;
    NodeProxy* children[4] = {};
    TiledMapAssembler* layer = nullptr;
};

TEST_F(TiledMapTest, ChildrenAreDrawnBetweenTheirTileGroups)
{
    layer->updateNodes(0, {"c0"});
    layer->updateNodes(2, {"c2", "missing"});
    layer->updateNodes(3, {"c3"});
    flow->render(layerNode, 0.016f);
    EXPECT_EQ(modelHashes(*scene), (std::vector<double>{3, 0, 100, 101, 2, 102, 9}));
    // The child drawn in the layer's walk has the layer's world matrix times its own.
    EXPECT_EQ(u.world[2 * 16 + 12], 100);
    EXPECT_EQ(u.world[3 * 16 + 12], 100);
    EXPECT_EQ(u.world[3 * 16 + 13], 7);

    // The registered children stay out of the regular walk, also once their entry is gone.
    layer->clearNodes(0);
    flow->render(layerNode, 0.016f);
    EXPECT_EQ(modelHashes(*scene), (std::vector<double>{3, 100, 101, 2, 102, 9}));
}

TEST_F(TiledMapTest, EmptyEntryDrawsNothingThere)
{
    layer->updateNodes(1, {});
    flow->render(layerNode, 0.016f);
    EXPECT_EQ(modelHashes(*scene), (std::vector<double>{100, 101, 102, 0, 2, 3, 9}));
}

} // namespace
} // namespace scenetest
