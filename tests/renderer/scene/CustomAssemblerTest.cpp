// Custom and mesh assemblers: the input-assembler pool, the effect list and their messages,
// the batches of ready-made input assemblers, and script meshes turned into GPU buffers.
#include "BatcherTestSupport.h"
#include "GfxTestSupport.h"
#include "renderer/scene/PMCustomAssembler.h"
#include "renderer/scene/PMMeshAssembler.h"

namespace scenetest {
namespace {

using pellum2d::test::captureStdout;
using pellum2d::test::Owned;

// Runs the steps in order on one assembler, so each row's expected count and pool size build on
// what the rows before it left behind.
TEST_F(BatcherTest, CustomAssemblerPoolsItsInputAssemblers)
{
    // run is a plain function pointer, which the lambdas convert to because they capture nothing.
    // log is the exact expected output, so an empty string demands that the step prints nothing.
    struct Step {
        const char* what;
        void (*run)(CustomAssembler*);
        size_t count;
        size_t pool;
        const char* log;
    };
    // An index may be at most the current count, which appends. Range 2 is refused while the count
    // is 1, and leaves both numbers unchanged; range 1 is then accepted. After the reset the count
    // restarts at 0 while the pool stays at 2, so buffer 0 takes a pooled object instead of making
    // a third.
    const Step steps[] = {
        {"range 0 creates IA 0", [](CustomAssembler* a) { a->updateIARange(0, 0, 6); }, 1, 1, ""},
        {"range 2 is out of range", [](CustomAssembler* a) { a->updateIARange(2, 0, 6); }, 1, 1,
         "CustomAssembler:updateIA index:2 is out of range\n"},
        {"range 1 appends", [](CustomAssembler* a) { a->updateIARange(1, 6, 6); }, 2, 2, ""},
        {"reset empties but keeps the pool", [](CustomAssembler* a) { a->reset(); }, 0, 2, ""},
        {"buffer 0 reuses the pooled IA", [](CustomAssembler* a) { a->updateIABuffer(0, nullptr, nullptr); }, 1, 2, ""},
    };
    auto* assembler = own(new CustomAssembler());
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(captureStdout([&] { step.run(assembler); }), step.log);
        EXPECT_EQ(assembler->getIACount(), step.count);
        EXPECT_EQ(assembler->getIAPoolSize(), step.pool);
    }
    // IA 1 is pooled but not in use after the reset.
    EXPECT_EQ(assembler->getIA(1), nullptr);
    ASSERT_NE(assembler->getIA(0), nullptr);
    // IA 0 had the range (0, 6) before the reset. Coming back from the pool it must not keep that
    // count, hence -1 here rather than 6.
    EXPECT_EQ(assembler->getIA(0)->getStart(), 0);
    EXPECT_EQ(assembler->getIA(0)->getCount(), -1);
}

// Follows the effect list through a refused index, appends, a replacement, a reset and a clear,
// using the reference count of a to show how many slots hold it.
TEST_F(BatcherTest, CustomAssemblerEffectsAppendReplaceAndSurviveReset)
{
    auto* assembler = own(new CustomAssembler());
    EffectVariant* a = makeEffect(1);
    EffectVariant* b = makeEffect(2);
    // The list is empty, so only index 0 could append; index 1 is refused with a message and no
    // gap is created.
    EXPECT_EQ(captureStdout([&] { assembler->updateEffect(1, a); }),
              "CustomAssembler:updateEffect index:1 out of range\n");
    EXPECT_EQ(assembler->getEffectCount(), 0u);
    assembler->updateEffect(0, a);
    assembler->updateEffect(1, b);
    EXPECT_EQ(assembler->getEffect(1), b);
    // Taken while a sits in slot 0 only. Replacing b in slot 1 adds one reference, and clearing
    // both slots removes two, which ends at held - 1.
    const unsigned held = a->getReferenceCount();
    assembler->updateEffect(1, a);
    EXPECT_EQ(assembler->getEffect(1), a);
    EXPECT_EQ(a->getReferenceCount(), held + 1);
    assembler->reset();
    EXPECT_EQ(assembler->getEffectCount(), 2u);
    assembler->clearEffect();
    EXPECT_EQ(assembler->getEffectCount(), 0u);
    EXPECT_EQ(a->getReferenceCount(), held - 1);
}

// Gives custom assemblers one common vertex and index buffer, so whether their draws merge depends
// on the ranges and effects a test chooses. The vertex buffer is empty and the indices are zeros,
// because the tests look at the models and not at drawn pixels.
class InputAssemblerBatches : public BatcherTest {
protected:
    void SetUp() override
    {
        BatcherTest::SetUp();
        vb.reset(new VertexBuffer());
        vb->init(device, &VertexFormat::XY_UV_Color, Usage::STATIC, nullptr, 0, 0);
        ib.reset(new IndexBuffer());
        // 24 indices leave room for the furthest range used by the tests, (12, 6), which ends at
        // 18.
        std::vector<uint16_t> indices(24, 0);
        ib->init(device, IndexFormat::UINT16, Usage::STATIC, indices.data(), indices.size() * 2, 24);
    }
    void TearDown() override
    {
        vb.reset();
        ib.reset();
        BatcherTest::TearDown();
    }
    // A custom assembler drawing the shared buffers' ranges with the given effects.
    CustomAssembler* makeCustom(std::initializer_list<std::pair<int32_t, int32_t>> ranges,
                                std::initializer_list<EffectVariant*> effects)
    {
        // Slots are filled in ascending order from 0, as the assembler accepts an index only up to
        // its current count. The effects are numbered separately, so a list shorter than the
        // ranges leaves the later IAs without an effect.
        auto* assembler = own(new CustomAssembler());
        size_t i = 0;
        for (const auto& range : ranges) {
            assembler->updateIABuffer(i, vb.get(), ib.get());
            assembler->updateIARange(i++, range.first, range.second);
        }
        i = 0;
        for (EffectVariant* effect : effects) {
            assembler->updateEffect(i++, effect);
        }
        return assembler;
    }
    // The buffers are reference counted, so the unique_ptr gives up its reference with release()
    // instead of deleting the object.
    struct Released {
        void operator()(pellum2d::Ref* ref) const { ref->release(); }
    };
    std::unique_ptr<VertexBuffer, Released> vb;
    std::unique_ptr<IndexBuffer, Released> ib;
};

// Draws two assemblers on two different nodes in one frame and compares the index counts of the
// resulting models. One model holding 12 means the second range joined the first, even though the
// node changed.
TEST_F(InputAssemblerBatches, ContinuingRangesOfOneEffectMerge)
{
    Unit u = addUnit(0, 2);
    NodeProxy* first = attachProxy(u, 0, -1, "first");
    NodeProxy* second = attachProxy(u, 1, -1, "second");
    EffectVariant* e = makeEffect(4);
    struct Case {
        const char* what;
        CustomAssembler* a;
        CustomAssembler* b;
        std::vector<int32_t> counts;
    };
    // In the gap case the first range ends at 6 and the next starts at 12, so they stay apart.
    // With two IAs, 6..12 continues 0..6 but still opens a new batch, which 12..18 then joins,
    // giving 6 and 12. A skipped IA does not move the end of the batch: it stays at 6, so the
    // second assembler's range from 6 still merges. In the last row one start and one count are
    // negative, and no model results.
    const Case cases[] = {
        {"second continues the first", makeCustom({{0, 6}}, {e}), makeCustom({{6, 6}}, {e}), {12}},
        {"a gap between the ranges", makeCustom({{0, 6}}, {e}), makeCustom({{12, 6}}, {e}), {6, 6}},
        {"another effect hash", makeCustom({{0, 6}}, {e}), makeCustom({{6, 6}}, {makeEffect(5)}), {6, 6}},
        // An IA after the first of one assembler always opens a batch of its own; the next
        // assembler's first IA may join it.
        {"two IAs in one assembler", makeCustom({{0, 6}, {6, 6}}, {e, e}), makeCustom({{12, 6}}, {e}), {6, 12}},
        {"an IA without effect is skipped", makeCustom({{0, 6}, {6, 6}}, {e}), makeCustom({{6, 6}}, {e}), {12}},
        {"no first effect draws nothing", makeCustom({{0, 6}}, {}), makeCustom({{6, 6}}, {e}), {6}},
        {"a negative range is left out", makeCustom({{-6, 6}}, {e}), makeCustom({{6, -5}}, {e}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        frame({{first, c.a}, {second, c.b}});
        std::vector<int32_t> counts;
        for (const Model* model : scene->getModels()) {
            counts.push_back(model->getInputAssembler().getCount());
        }
        EXPECT_EQ(counts, c.counts);
    }
}

// With useModel set, the model carries a world matrix: the node's at first, then the custom one
// once it is given. The custom matrix replaces the node's and is not combined with it, so the x
// translation becomes -1 and not 5 - 1 = 4.
TEST_F(InputAssemblerBatches, UseModelTakesTheCustomOrNodeMatrix)
{
    Unit u = addUnit(0, 1);
    NodeProxy* node = attachProxy(u, 0, -1, "n");
    translateWorld(u, 0, 5, 6);
    CustomAssembler* custom = makeCustom({{0, 6}}, {makeEffect(1)});
    custom->setUseModel(true);
    frame({{node, custom}});
    ASSERT_EQ(scene->getModels().size(), 1u);
    EXPECT_EQ(scene->getModels()[0]->_worldMatrix.m[12], 5);
    EXPECT_EQ(scene->getModels()[0]->getNode(), node);
    pellum2d::Mat4 parent;
    parent.translate(-1, -2, 0);
    custom->setCustomWorldMatrix(parent);
    frame({{node, custom}});
    EXPECT_EQ(scene->getModels()[0]->_worldMatrix.m[12], -1);
}

// Checks that a second upload to the same index keeps the GPU buffers of the first, and which node
// supplies which part of the model when the assembler is bound to a node other than the one being
// handled.
TEST_F(BatcherTest, MeshAssemblerCreatesBuffersOnceThenUpdatesThem)
{
    Unit u = addUnit(0, 2);
    NodeProxy* walked = attachProxy(u, 0, -1, "walked");
    NodeProxy* other = attachProxy(u, 1, -1, "other");
    // The two nodes get different values, mask 4 on walked and translation (7, 8) on other, so the
    // model shows where each value came from.
    setCullingMask(u, 0, 4);
    translateWorld(u, 1, 7, 8);
    auto* mesh = own(new MeshAssembler());
    Mesh data = makeQuad();
    mesh->updateIAData(0, &VertexFormat::XY_UV_Color, data.vertexArray, data.indexArray);
    InputAssembler* ia = mesh->getIA(0);
    ASSERT_NE(ia, nullptr);
    VertexBuffer* vb = ia->getVertexBuffer();
    IndexBuffer* ib = ia->getIndexBuffer();
    ASSERT_NE(vb, nullptr);
    ASSERT_NE(ib, nullptr);
    // Both counts are derived from the array sizes: 80 bytes at 20 a vertex give 4, and 12 bytes
    // at 2 an index give 6. The input assembler then covers the 6 indices.
    EXPECT_EQ(vb->getCount(), 4u);
    EXPECT_EQ(ib->getCount(), 6u);
    EXPECT_EQ(ia->getCount(), 6);
    mesh->updateIAData(0, &VertexFormat::XY_UV_Color, data.vertexArray, data.indexArray);
    EXPECT_EQ(ia->getVertexBuffer(), vb);
    EXPECT_EQ(ia->getIndexBuffer(), ib);

    mesh->updateEffect(0, makeEffect(1));
    mesh->setNode(other);
    // The same mesh, effect and node are handled twice, and two models are still expected.
    frame({{walked, mesh}, {walked, mesh}});
    // A batch of its own each time, with the other node's matrix and the walked node's mask.
    ASSERT_EQ(scene->getModels().size(), 2u);
    const Model* model = scene->getModels()[0];
    EXPECT_EQ(model->_worldMatrix.m[12], 7);
    EXPECT_EQ(model->_cullingMask, 4);
    EXPECT_EQ(model->getNode(), other);

    // A root left on the script array would keep the garbage collector from freeing it, so reset
    // has to leave the array unrooted as well as empty the IA list.
    mesh->reset();
    EXPECT_FALSE(data.vertexArray->isRooted());
    EXPECT_EQ(mesh->getIA(0), nullptr);
}

} // namespace
} // namespace scenetest
