// Model batcher: which consecutive pieces share a model, the models' ranges and matrices, the
// growth of the mesh buffers' stores and the move to a new buffer pair at 65,535 vertices.
#include <cstring>

#include "BatcherTestSupport.h"
#include "GfxTestSupport.h"
#include "renderer/scene/PMCustomAssembler.h"

namespace scenetest {
namespace {

using pellum2d::Mat4;

// Draws two quads of six indices in each case. A shared model shows as one model with 12 indices,
// a split as two with 6 each. The first piece always has effect hash 7 and culling mask 1, so a
// row needs to name only the second's values.
TEST_F(BatcherTest, ConsecutiveCompatibleSpritesShareOneModel)
{
    // SAME leaves the assembler's format as it is, SAME_LAYOUT gives it another object with equal
    // attributes, and OTHER a format with different attributes.
    enum Format { SAME, SAME_LAYOUT, OTHER };
    struct Case {
        const char* what;
        double secondHash;
        uint32_t secondMask;
        bool firstUsesModel;
        bool secondUsesModel;
        Format secondFormat;
        size_t models;
    };
    const Case cases[] = {
        {"same effect hash and culling mask", 7, 1, false, false, SAME, 1},
        {"different culling masks", 7, 2, false, false, SAME, 2},
        {"different effect hashes", 8, 1, false, false, SAME, 2},
        {"second with its own model matrix", 7, 1, false, true, SAME, 2},
        {"first with its own model matrix", 7, 1, true, false, SAME, 2},
        {"second in another vertex format", 7, 1, false, false, OTHER, 2},
        {"second in another format object of the same layout", 7, 1, false, false, SAME_LAYOUT, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Unit u = addUnit(0, 2);
        NodeProxy* first = attachProxy(u, 0, -1, "first");
        NodeProxy* second = attachProxy(u, 1, -1, "second");
        setCullingMask(u, 0, 1);
        setCullingMask(u, 1, c.secondMask);
        // The two x positions differ, so element 12 of a model's matrix, its x translation, tells
        // whose matrix it carries: 10 for the first node, 30 for the second, 0 for neither.
        translateWorld(u, 0, 10, 20);
        translateWorld(u, 1, 30, 40);
        Assembler* a = makeAssembler(makeQuad(), makeEffect(7));
        Assembler* b = makeAssembler(makeQuad(), makeEffect(c.secondHash));
        a->setUseModel(c.firstUsesModel);
        b->setUseModel(c.secondUsesModel);
        if (c.secondFormat == OTHER) {
            b->setVertexFormat(&VertexFormat::XY_Color);
        } else if (c.secondFormat == SAME_LAYOUT) {
            // Formats are compared by their attributes and not by address, so this separate object
            // must not break the batch.
            b->setVertexFormat(own(new VertexFormat({{"a_position", AttribType::FLOAT32, 2},
                                                     {"a_uv0", AttribType::FLOAT32, 2},
                                                     {"a_color", AttribType::UINT8, 4, true}})));
        }
        frame({{first, a}, {second, b}});

        ASSERT_EQ(scene->getModels().size(), c.models);
        EXPECT_EQ(batcher->getModelCount(), static_cast<int32_t>(c.models));
        if (c.models == 1) {
            EXPECT_EQ(modelIndexCount(0), 12);
            // There is no second model to look at in the merged cases.
            continue;
        }
        EXPECT_EQ(modelIndexCount(0), 6);
        EXPECT_EQ(scene->getModels()[0]->_worldMatrix.m[12], c.firstUsesModel ? 10.0f : 0.0f);
        const Model* model = scene->getModels()[1];
        EXPECT_EQ(model->_cullingMask, static_cast<int32_t>(c.secondMask));
        // Only a model of its own carries the node's world matrix (and the node).
        EXPECT_EQ(model->_worldMatrix.m[12], c.secondUsesModel ? 30.0f : 0.0f);
        EXPECT_EQ(model->getNode(), c.secondUsesModel ? second : nullptr);
    }
}

TEST_F(BatcherTest, FormatsOfOneLayoutShareOneMeshBufferWhichKeepsItsFormat)
{
    const std::vector<VertexFormat::Info> layout = {{"a_position", AttribType::FLOAT32, 2},
                                                    {"a_uv0", AttribType::FLOAT32, 2},
                                                    {"a_color", AttribType::UINT8, 4, true}};
    auto* first = new VertexFormat(layout);
    MeshBuffer* buffer = batcher->getBuffer(first);
    first->release();  // the buffer holds the format it was made for
    // Each round frees its format again, so a later one may be given the same address. The lookup
    // has to go by layout, and must not keep a pointer to a format that only the caller held.
    for (int i = 0; i < 100; ++i) {
        auto* again = new VertexFormat(layout);
        EXPECT_EQ(batcher->getBuffer(again), buffer);
        again->release();
    }
    // Two floats, two floats and four bytes: 8 + 8 + 4 = 20. Reading it here also needs the first
    // format to be alive still, after its maker released it.
    EXPECT_EQ(buffer->getFormat()->getBytes(), 20);
    EXPECT_EQ(batcher->getBuffer(&VertexFormat::XY_UV_Color), buffer);
    EXPECT_NE(batcher->getBuffer(&VertexFormat::XY_Color), buffer);
    // Only the second attribute's name differs, with sizes and types equal. Names are part of the
    // layout, so this makes a buffer of its own.
    EXPECT_NE(batcher->getBuffer(own(new VertexFormat({{"a_position", AttribType::FLOAT32, 2},
                                                       {"a_uv1", AttribType::FLOAT32, 2},
                                                       {"a_color", AttribType::UINT8, 4, true}}))),
              buffer);
    // One buffer for the shared layout, one for XY_Color and one for the format with a_uv1. The
    // hundred temporary formats added none.
    EXPECT_EQ(batcher->getMeshBufferCount(), 3u);
}

TEST_F(BatcherTest, FormatsGLCannotFeedAreRefusedAndDrawNothing)
{
    std::vector<VertexFormat::Info> tooMany;
    // Seventeen attributes are one more than the limit; the last check of this test shows that
    // sixteen are accepted.
    for (int i = 0; i < 17; ++i) tooMany.push_back({"a_" + std::to_string(i), AttribType::FLOAT32, 1});
    // A single attribute may have up to four components in GL, so the first three rows are all too
    // wide. The second also checks that the size is not judged after it has wrapped round to 0.
    const std::vector<std::vector<VertexFormat::Info>> cases = {
        {{"a_position", AttribType::FLOAT32, 1000000}},
        {{"a_position", AttribType::FLOAT32, 1u << 30}},  // 2^32 bytes: 0 in 32 bits
        {{"a_position", AttribType::FLOAT32, 5}},
        tooMany,
    };
    for (const auto& infos : cases) {
        auto* format = own(new VertexFormat(infos));
        // A refused format is left empty, with no bytes and no elements, so nothing can be laid
        // out from a half-filled one.
        EXPECT_FALSE(format->isValid());
        EXPECT_EQ(format->getBytes(), 0);
        EXPECT_EQ(format->getElement(ATTRIB_NAME_POSITION_HASH), nullptr);
        Unit u = addUnit(0, 1);
        NodeProxy* node = attachProxy(u, 0, -1, "node");
        Assembler* a = makeAssembler(makeQuad(), makeEffect(7));
        a->setVertexFormat(format);
        // Quad and effect are the usual good ones, so the format alone keeps the piece from
        // becoming a model.
        frame({{node, a}});
        EXPECT_EQ(scene->getModels().size(), 0u);
    }
    // The largest format accepted: sixteen attributes of four floats, 256 bytes for a vertex. The
    // repeated name does not make it invalid.
    EXPECT_TRUE(VertexFormat(std::vector<VertexFormat::Info>(16, {"a_x", AttribType::FLOAT32, 4})).isValid());
}

TEST_F(BatcherTest, VertexAndInputAssemblerBatchesNeverMerge)
{
    Unit u = addUnit(0, 2);
    NodeProxy* first = attachProxy(u, 0, -1, "first");
    NodeProxy* second = attachProxy(u, 1, -1, "second");
    // Both pieces use this one effect, so nothing but the kind of batch can keep them apart.
    EffectVariant* effect = makeEffect(3);
    Assembler* vertices = makeAssembler(makeQuad(), effect);
    auto* custom = own(new CustomAssembler());
    pellum2d::test::Owned<VertexBuffer> vb(new VertexBuffer());
    // No vertex data is needed, as the test only looks at which buffers the model refers to.
    vb->init(device, &VertexFormat::XY_UV_Color, Usage::STATIC, nullptr, 0, 0);
    pellum2d::test::Owned<IndexBuffer> ib(new IndexBuffer());
    const uint16_t indices[6] = {0, 1, 2, 1, 3, 2};
    ib->init(device, IndexFormat::UINT16, Usage::STATIC, indices, sizeof(indices), 6);
    custom->updateIABuffer(0, vb.get(), ib.get());
    custom->updateIARange(0, 0, 6);
    custom->updateEffect(0, effect);
    frame({{first, vertices}, {second, custom}});
    ASSERT_EQ(scene->getModels().size(), 2u);
    // The second model draws straight from the index buffer it was given, not from a copy in the
    // batcher's mesh buffer.
    EXPECT_EQ(scene->getModels()[1]->getInputAssembler().getIndexBuffer(), ib.get());
}

TEST_F(BatcherTest, ModelsArePooledAcrossFrames)
{
    Unit u = addUnit(0, 20);
    std::vector<std::pair<NodeProxy*, AssemblerBase*>> pieces;
    for (size_t i = 0; i < 20; ++i) {
        // Every piece has an effect hash of its own, so none can merge and twenty pieces make
        // twenty models.
        pieces.emplace_back(attachProxy(u, i, -1, "n"), makeAssembler(makeQuad(), makeEffect(static_cast<double>(i))));
    }
    for (int frameNumber = 0; frameNumber < 2; ++frameNumber) {
        // The frame is written out step by step to look at the scene between the calls: starting a
        // batch must already have taken the last frame's models away.
        batcher->startBatch();
        EXPECT_TRUE(scene->getModels().empty());
        for (auto& piece : pieces) {
            piece.second->handle(piece.first, batcher, scene.get());
        }
        batcher->terminateBatch();
        EXPECT_EQ(scene->getModels().size(), 20u);
        // Still twenty after the second frame, which would have brought the pool to forty had it
        // made new models instead of using the returned ones.
        EXPECT_EQ(batcher->getModelPoolSize(), 20u);
    }
}

TEST_F(BatcherTest, MeshBufferStoresGrowByDoubling)
{
    struct Case {
        const char* what;
        uint32_t vertices;
        uint32_t indices;
        size_t vertexBytes;
        size_t indexSlots;
    };
    // A store doubles until the request fits. 20,000 vertices need 400,000 bytes, so 327,680
    // becomes 655,360; 30,000 indices take 24,576 slots to 49,152. Five times the initial indices,
    // 122,880, pass 49,152 and 98,304 and end at 196,608.
    const Case cases[] = {
        {"initial capacity", 16384, 24576, 327680, 24576},
        {"20,000 vertices of 20 bytes", 20000, 0, 655360, 24576},
        {"30,000 indices", 0, 30000, 327680, 49152},
        {"three doublings at once", 16384 * 5, 24576 * 5, 327680 * 8, 24576 * 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MeshBuffer buffer(batcher, &VertexFormat::XY_UV_Color);
        ASSERT_EQ(buffer.getVertexWords() * 4, 327680u);
        ASSERT_EQ(buffer.getIndexSlots(), 24576u);
        // Marks the first slot of each store. Growing has to carry the old contents over, so both
        // marks are read back at the end.
        buffer.getVertexData()[0] = 1.5f;
        buffer.getIndexData()[0] = 9;
        if (c.vertices <= MeshBuffer::MAX_VERTICES_PER_PAIR) {
            buffer.requestStatic(c.vertices, c.indices);
        } else {
            // 81,920 vertices are more than one pair may hold, so they cannot be asked for in one
            // request. The indices can, and this single request is what needs three doublings.
            buffer.requestStatic(0, c.indices);
            // Five parts of 16,384. Three make 49,152, and a fourth would reach 65,536, one past
            // the limit of a pair. The vertex store's size then no longer follows from the total,
            // so it is checked only for the cases that fit one pair.
            for (uint32_t left = c.vertices; left > 0;) {
                const uint32_t part = left > 16384 ? 16384 : left;
                buffer.requestStatic(part, 0);
                left -= part;
            }
        }
        if (c.vertices <= MeshBuffer::MAX_VERTICES_PER_PAIR) {
            EXPECT_EQ(buffer.getVertexWords() * 4, c.vertexBytes);
        }
        EXPECT_EQ(buffer.getIndexSlots(), c.indexSlots);
        EXPECT_EQ(buffer.getVertexData()[0], 1.5f);
        EXPECT_EQ(buffer.getIndexData()[0], 9);
    }
}

TEST_F(BatcherTest, BufferPairHoldsAtMost65535Vertices)
{
    struct Case {
        uint32_t second;
        size_t pair;
        uint32_t firstVertex;
        size_t modelsClosedBySwitch;
    };
    // The first request always takes 65,000 vertices and 6 indices. The columns give the second
    // request's vertices, the pair it lands in, its first vertex there and the models closed on
    // the way.
    const Case cases[] = {
        {535, 0, 65000, 0},  // brings the offset to exactly 65,535
        {536, 1, 0, 1},      // would bring it to 65,536
        {65535, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second);
        batcher->startBatch();
        // No assembler takes part here, so the commit state and the effect are set by hand before
        // the buffer is asked for room.
        batcher->changeCommitState(ModelBatcher::COMMIT_VERTICES);
        batcher->setCurrentEffect(makeEffect(1));
        MeshBuffer* buffer = batcher->getBuffer(&VertexFormat::XY_UV_Color);
        buffer->request(65000, 6);
        const RequestOffsets offsets = *buffer->request(c.second, 6);
        EXPECT_EQ(buffer->getBufferIndex(), c.pair);
        EXPECT_EQ(offsets.firstVertex, c.firstVertex);
        // Offsets count from the start of the current pair: 65,000 x 20 = 1,300,000 bytes when the
        // request fits, 0 after a move. The index offset starts again with the pair in the same
        // way.
        EXPECT_EQ(offsets.vertexByte, c.firstVertex * 20);
        EXPECT_EQ(offsets.indexSlot, c.pair == 0 ? 6u : 0u);
        EXPECT_EQ(scene->getModels().size(), c.modelsClosedBySwitch);
        if (c.modelsClosedBySwitch == 1) {
            // The earlier geometry went up with its pair and was closed into a model there.
            EXPECT_EQ(modelIndexCount(0), 6);
            EXPECT_NE(scene->getModels()[0]->getInputAssembler().getVertexBuffer(), buffer->getCurrentVB());
            EXPECT_GE(scene->getModels()[0]->getInputAssembler().getVertexBuffer()->getBytes(), 65000u * 20);
        }
        batcher->terminateBatch();
        // Ending the batch closes what the second request left open, which adds one model to those
        // closed by the move.
        EXPECT_EQ(scene->getModels().size(), c.modelsClosedBySwitch + 1);
        EXPECT_LE(buffer->getVertexOffset(), MeshBuffer::MAX_VERTICES_PER_PAIR);
    }
}

// Tests the limit through an assembler. 65,535 is not a multiple of 4, so the sprite that does not
// fit must move as a whole: 16,383 sprites take 65,532 vertices, and the three places left stay
// empty.
TEST_F(BatcherTest, GeometryPastAPairMovesOnWithItsIndicesWhole)
{
    // 16,384 sprites of 4 vertices need two pairs; every index stays below the pair's vertices.
    Unit u = addUnit(0, 1);
    NodeProxy* node = attachProxy(u, 0, -1, "n");
    Mesh mesh = makeMesh(4, {0, 1, 2, 1, 3, 2});
    // The same assembler and node are used throughout, so only the change of pair can divide the
    // batch.
    Assembler* quad = makeAssembler(mesh, makeEffect(5));
    batcher->startBatch();
    for (int i = 0; i < 16384; ++i) {
        quad->handle(node, batcher, scene.get());
    }
    batcher->terminateBatch();
    ASSERT_EQ(scene->getModels().size(), 2u);
    EXPECT_EQ(modelIndexCount(0), 16383 * 6);  // 65,532 vertices fit the first pair
    EXPECT_EQ(modelIndexCount(1), 6);
    MeshBuffer* buffer = batcher->getBuffer(&VertexFormat::XY_UV_Color);
    EXPECT_EQ(buffer->getPairCount(), 2u);
    // The index store now belongs to the second pair, which holds a single sprite. Its indices are
    // the mesh's own, 0, 1, 2, 1, 3, 2; without a fresh vertex offset they would start at 65,532.
    const uint16_t* last = buffer->getIndexData();
    EXPECT_EQ(last[0], 0);
    EXPECT_EQ(last[4], 3);
}

} // namespace
} // namespace scenetest
