// Generic assembler: records and their defaults, the fill into the mesh buffer (slices, world
// transform, index rebasing), the opacity written into the script's colours, and geometry that
// cannot be drawn.
#include "BatcherTestSupport.h"
#include "GfxTestSupport.h"
#include "renderer/scene/PMParticle3DAssembler.h"

namespace scenetest {
namespace {

using pellum2d::test::captureStdout;

// The vertices a model of the last frame drew, read back from the mesh buffer's CPU store.
const SpriteVertex* bufferVertices(ModelBatcher* batcher)
{
    // The cast requires SpriteVertex to match the XY_UV_Color layout byte for byte. Index 0 is the
    // start of the whole buffer, so anything requested before the assembler ran comes first.
    return reinterpret_cast<const SpriteVertex*>(batcher->getBuffer(&VertexFormat::XY_UV_Color)->getVertexData());
}

const uint16_t* bufferIndices(ModelBatcher* batcher)
{
    // These indices are already rebased: they count from the start of the buffer, not from the
    // start of the mesh.
    return batcher->getBuffer(&VertexFormat::XY_UV_Color)->getIndexData();
}

TEST_F(BatcherTest, RecordsGrowWithDefaultsAndHoldTheirEffects)
{
    auto* assembler = own(new Assembler());
    EffectVariant* effect = makeEffect(1);
    const unsigned before = effect->getReferenceCount();
    // Naming record 3 in an empty assembler creates records 0 to 3. The three in between get the
    // defaults, where a count of -1 means everything from the start on.
    assembler->updateEffect(3, effect);
    ASSERT_EQ(assembler->getIACount(), 4u);
    EXPECT_EQ(effect->getReferenceCount(), before + 1);
    for (size_t i = 0; i < 3; ++i) {
        const Assembler::IARenderData* record = assembler->getIARenderData(i);
        EXPECT_EQ(record->getEffect(), nullptr);
        EXPECT_EQ(record->meshIndex, -1);
        EXPECT_EQ(record->verticesStart, 0);
        EXPECT_EQ(record->verticesCount, -1);
        EXPECT_EQ(record->indicesStart, 0);
        EXPECT_EQ(record->indicesCount, -1);
    }
    // Reset drops the records and, with them, the effect reference that record 3 held.
    assembler->reset();
    EXPECT_EQ(assembler->getIACount(), 0u);
    EXPECT_EQ(effect->getReferenceCount(), before);

    // An index from script cannot ask for unbounded memory.
    const std::string out = captureStdout([&] {
        // The first index past the limit is tried, and then the largest possible one, for which
        // index + 1 would wrap round to 0 and look like a small size.
        assembler->updateEffect(Assembler::MAX_IA_COUNT, effect);
        assembler->updateVerticesRange(SIZE_MAX, 0, 4);
        // A new assembler has no render data list, so the left side is true and updateMesh runs;
        // its refusal makes the whole expression false. The third line of the log shows that the
        // call was reached.
        EXPECT_FALSE(assembler->getRenderDataList() == nullptr &&
                     own(new RenderDataList())->updateMesh(RenderDataList::MAX_MESH_COUNT, nullptr, nullptr));
    });
    EXPECT_EQ(out, "Assembler: input assembler index 65536 is out of range\n"
                   "Assembler: input assembler index 18446744073709551615 is out of range\n"
                   "RenderDataList: mesh index 65536 is out of range\n");
    // Refused calls create no records, not even the ones below the limit.
    EXPECT_EQ(assembler->getIACount(), 0u);
}

// Each index is written as its mesh value, minus the slice's first vertex, plus the vertices
// already in the buffer. For the slice at vertex 4, mesh index 7 becomes 7 - 4 + 100 = 103.
TEST_F(BatcherTest, FillCopiesTheSliceAndRebasesItsIndices)
{
    struct Case {
        const char* what;
        // A count of -1 takes what is left after the start: from vertex 4 that is 8 - 4 = 4
        // vertices, and from index 3 it is 9 - 3 = 6 indices.
        int32_t vStart, vCount, iStart, iCount;
        uint32_t vertices;
        std::vector<uint16_t> indices;
    };
    // Mesh of 8 vertices; indices 0 1 2 | 4 5 6 | 5 7 6.
    const Case cases[] = {
        {"default counts: everything", 0, -1, 0, -1, 8, {0, 1, 2, 4, 5, 6, 5, 7, 6}},
        {"slice from vertex 4", 4, 4, 3, 6, 4, {0, 1, 2, 1, 3, 2}},
        {"start with a default count takes the rest", 4, -1, 3, -1, 4, {0, 1, 2, 1, 3, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Unit u = addUnit(0, 1);
        NodeProxy* node = attachProxy(u, 0, -1, "n");
        Assembler* assembler = makeAssembler(makeMesh(8, {0, 1, 2, 4, 5, 6, 5, 7, 6}), makeEffect(1));
        assembler->updateVerticesRange(0, c.vStart, c.vCount);
        assembler->updateIndicesRange(0, c.iStart, c.iCount);
        // 100 vertices already in the buffer: the slice's first vertex is number 100.
        batcher->startBatch();
        // The space is requested after startBatch and before handle, so that the assembler finds a
        // buffer in use. The frame helper has no place for this step, which is why the batch is
        // run by hand.
        batcher->getBuffer(&VertexFormat::XY_UV_Color)->request(100, 0);
        assembler->handle(node, batcher, scene.get());
        batcher->terminateBatch();
        MeshBuffer* buffer = batcher->getBuffer(&VertexFormat::XY_UV_Color);
        EXPECT_EQ(buffer->getVertexOffset(), 100 + c.vertices);
        // An assertion, so that the loop below does not read indices that were never written.
        ASSERT_EQ(buffer->getIndexOffset(), c.indices.size());
        for (size_t k = 0; k < c.indices.size(); ++k) {
            EXPECT_EQ(bufferIndices(batcher)[k], 100 + c.indices[k]) << k;
        }
        // Vertex i of the test mesh lies at (i, i), so its x tells which mesh vertex was copied
        // first.
        EXPECT_EQ(bufferVertices(batcher)[100].x, static_cast<float>(c.vStart));
    }
}

TEST_F(BatcherTest, FillTransformsCopiedPositionsOnly)
{
    struct Case {
        const char* what;
        bool useModel;
        bool ignoreWorld;
        // The node moves by (10, 20), so a transformed vertex 3 lands at (13, 23). The other two
        // modes copy it unchanged.
        float x;  // of vertex 3 (at (3, 3)) in the buffer
    };
    const Case cases[] = {
        {"world matrix applied", false, false, 13},
        {"use-model keeps local space", true, false, 3},
        {"ignored world matrix", false, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Unit u = addUnit(0, 1);
        NodeProxy* node = attachProxy(u, 0, -1, "n");
        translateWorld(u, 0, 10, 20);
        Mesh mesh = makeQuad();
        Assembler* assembler = makeAssembler(mesh, makeEffect(1));
        assembler->setUseModel(c.useModel);
        if (c.ignoreWorld) {
            assembler->ignoreWorldMatrix();
        }
        frame({{node, assembler}});
        EXPECT_EQ(bufferVertices(batcher)[3].x, c.x);
        // The expected y follows from x: 3 means that no transform took place, otherwise it is 3 +
        // 20.
        EXPECT_EQ(bufferVertices(batcher)[3].y, c.x == 3 ? 3.0f : 23.0f);
        // The script's array and everything after the position stay as they were.
        EXPECT_EQ(mesh.vertices[3].x, 3.0f);
        EXPECT_EQ(bufferVertices(batcher)[3].u, 0.5f);
    }
}

TEST_F(BatcherTest, ThreeComponentPositionsDivideByW)
{
    // Position and a_w are four floats, 16 bytes a vertex, so the 32 bytes below hold two
    // vertices. The extra float sits right behind the position, where a write of four components
    // would show.
    auto* format = own(new VertexFormat({{"a_position", AttribType::FLOAT32, 3}, {"a_w", AttribType::FLOAT32, 1}}));
    Unit u = addUnit(0, 1);
    NodeProxy* node = attachProxy(u, 0, -1, "n");
    // w = 0.5 z + 1: the point at z = 2 has w = 2; the one at z = -2 has w = 0 and is not divided.
    u.world[3 + 8] = 0.5f;
    u.world[12] = 4;
    se::Object* vertices = makeArray(32, se::Object::TypedArrayType::FLOAT32);
    // Six bytes are three 16-bit indices. They are left at the zeros a new typed array starts
    // with, so all of them name vertex 0 and pass the range check.
    se::Object* indices = makeArray(6, se::Object::TypedArrayType::UINT16);
    uint8_t* bytes = nullptr;
    size_t length = 0;
    vertices->getTypedArrayData(&bytes, &length);
    // With x moved by 4, the first point becomes (6, 6, 2) with w = 2 and the second (6, 6, -2)
    // with w = 0.
    const float values[8] = {2, 6, 2, 9, 2, 6, -2, 9};
    std::memcpy(bytes, values, sizeof(values));
    auto* datas = own(new RenderDataList());
    datas->updateMesh(0, vertices, indices);
    auto* assembler = own(new Assembler());
    assembler->setRenderDataList(datas);
    assembler->setVertexFormat(format);
    assembler->updateEffect(0, makeEffect(1));
    frame({{node, assembler}});
    const float* out = batcher->getBuffer(format)->getVertexData();
    EXPECT_FLOAT_EQ(out[0], 3);  // (2 + 4) / 2
    EXPECT_FLOAT_EQ(out[1], 3);
    EXPECT_FLOAT_EQ(out[2], 1);
    EXPECT_FLOAT_EQ(out[3], 9);  // the float after the position is not touched
    EXPECT_FLOAT_EQ(out[4], 6);  // w = 0: no division
    EXPECT_FLOAT_EQ(out[6], -2);
}

// An opacity of 128 scales the alpha: 255 * 128 / 255 = 128. With a blend source of ONE the colour
// is scaled too, so 200 becomes 200 * 128 / 255 = 100, rounded down. Otherwise the colour keeps
// its value.
TEST_F(BatcherTest, OpacityGoesIntoTheScriptColours)
{
    struct Case {
        const char* what;
        BlendFactor blendSrc;
        std::array<int, 4> color;
    };
    const Case cases[] = {
        {"premultiplied (blend source ONE)", BlendFactor::ONE, {100, 50, 25, 128}},
        {"straight alpha", BlendFactor::SRC_ALPHA, {200, 100, 50, 128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Unit u = addUnit(0, 1);
        NodeProxy* node = attachProxy(u, 0, -1, "n");
        u.opacity[0] = 128;
        node->updateRealOpacity();  // the node's dirty word now has OPACITY_UPDATED
        Mesh mesh = makeMesh(6, {0, 1, 2});
        Assembler* assembler = makeAssembler(mesh, makeEffect(1, c.blendSrc));
        // Only part of the mesh is drawn, but every vertex of it receives the opacity.
        assembler->updateVerticesRange(0, 0, 3);
        frame({{node, assembler}});
        // Vertex 5 lies outside the drawn slice of three. Covering the whole mesh means that a
        // later change of range does not bring up vertices with a stale opacity.
        const SpriteVertex& v = mesh.vertices[5];
        EXPECT_EQ((std::array<int, 4>{v.r, v.g, v.b, v.a}), c.color);
        // The copy already carries the new alpha, so the colours are written before the vertices
        // are copied into the buffer.
        EXPECT_EQ(bufferVertices(batcher)[0].a, 128);
    }
}

// Opacity is rewritten when either the node's OPACITY_UPDATED flag or the assembler's
// DIRTY_OPACITY bit asks for it. Each part below leaves a different combination in place.
TEST_F(BatcherTest, DirtyOpacityBitIsClearedAndHonoured)
{
    Unit u = addUnit(0, 1);
    NodeProxy* node = attachProxy(u, 0, -1, "n");
    Mesh mesh = makeQuad();
    Assembler* assembler = makeAssembler(mesh, makeEffect(1));
    se::Object* dirty = makeArray(4, se::Object::TypedArrayType::UINT32);
    ASSERT_TRUE(assembler->setDirty(dirty));
    u.opacity[0] = 77;
    node->updateRealOpacity();
    // Updating the opacity raised the node's flag. Taking it away again leaves neither request, so
    // the new value of 77 must not reach the vertices.
    u.dirty[0] &= ~OPACITY_UPDATED;
    frame({{node, assembler}});
    EXPECT_EQ(mesh.vertices[0].a, 255);  // nothing asked for the opacity
    assembler->updateVerticesRange(0, 0, -1);  // sets DIRTY_OPACITY
    EXPECT_TRUE(assembler->isDirty(AssemblerBase::DIRTY_OPACITY));
    // The node's flag is still down, so the assembler's own bit is what triggers this write, and
    // it is cleared once served.
    frame({{node, assembler}});
    EXPECT_EQ(mesh.vertices[0].a, 77);
    EXPECT_FALSE(assembler->isDirty(AssemblerBase::DIRTY_OPACITY));
    assembler->updateVerticesRange(0, 0, -1);
    // Now both requests are present, the node's flag and the assembler's bit, yet the opacity of
    // 10 is not written: ignoring the flag overrides them both.
    assembler->ignoreOpacityFlag();
    u.opacity[0] = 10;
    node->updateRealOpacity();
    frame({{node, assembler}});
    EXPECT_EQ(mesh.vertices[0].a, 77);
}

TEST_F(BatcherTest, GeometryThatCannotBeDrawnIsLeftOutAndReported)
{
    struct Case {
        const char* what;
        // Each mesh has 4 vertices and 3 indices. Ranges are checked against those sizes, as in 2
        // + 4 > 4 or 1 + 3 > 3. Indices are checked against the slice: index 0 lies before a slice
        // that starts at 1, and index 2 lies after a slice of two.
        int32_t vStart, vCount, iStart, iCount;
        std::initializer_list<uint16_t> indices;
        const char* message;
    };
    const Case cases[] = {
        {"vertex range past the data", 2, 4, 0, -1, {0, 1, 2}, "its ranges lie outside its render data"},
        {"negative vertex start", -1, 2, 0, -1, {0, 1, 2}, "its ranges lie outside its render data"},
        {"index range past the data", 0, -1, 1, 3, {0, 1, 2}, "its ranges lie outside its render data"},
        {"index before the slice", 1, 3, 0, -1, {0, 1, 2}, "an index points outside its vertices"},
        {"index after the slice", 0, 2, 0, -1, {0, 1, 2}, "an index points outside its vertices"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Unit u = addUnit(0, 1);
        NodeProxy* node = attachProxy(u, 0, -1, "n");
        Assembler* assembler = makeAssembler(makeMesh(4, c.indices), makeEffect(1));
        assembler->updateVerticesRange(0, c.vStart, c.vCount);
        assembler->updateIndicesRange(0, c.iStart, c.iCount);
        // The assembler is drawn twice in the frame but the message is expected once, so a bad
        // record does not flood the log.
        std::string out = captureStdout([&] { frame({{node, assembler}, {node, assembler}}); });
        EXPECT_EQ(out, std::string("Assembler: input assembler 0 is not drawn: ") + c.message + "\n");
        EXPECT_TRUE(scene->getModels().empty());
        // Nothing remains in the mesh buffer, so a rejected record leaves no gap for the geometry
        // that follows.
        EXPECT_EQ(batcher->getBuffer(&VertexFormat::XY_UV_Color)->getVertexOffset(), 0u);
    }
}

TEST_F(BatcherTest, MeshIndexChoosesTheRenderData)
{
    Unit u = addUnit(0, 1);
    NodeProxy* node = attachProxy(u, 0, -1, "n");
    Mesh first = makeQuad();
    Mesh second = makeMesh(3, {0, 1, 2});
    second.vertices[0].x = 42;
    Assembler* assembler = makeAssembler(first, makeEffect(1));
    assembler->getRenderDataList()->updateMesh(1, second.vertexArray, second.indexArray);
    // Record and mesh indices are separate: record 0 now draws mesh 1. Its 3 vertices, against the
    // 4 of the first mesh, and the marked x of 42 show which data was used.
    assembler->updateMeshIndex(0, 1);
    EXPECT_EQ(assembler->getRenderDataList()->getRenderData(2), nullptr);
    frame({{node, assembler}});
    EXPECT_EQ(batcher->getBuffer(&VertexFormat::XY_UV_Color)->getVertexOffset(), 3u);
    EXPECT_EQ(bufferVertices(batcher)[0].x, 42);
}

TEST_F(BatcherTest, RenderDataHoldsItsArraysUntilCleared)
{
    Mesh mesh = makeQuad();
    auto* datas = own(new RenderDataList());
    datas->updateMesh(0, mesh.vertexArray, mesh.indexArray);
    RenderData* data = datas->getRenderData(0);
    EXPECT_TRUE(mesh.vertexArray->isRooted());
    // Four vertices of 20 bytes make 80, and six 16-bit indices make 12.
    EXPECT_EQ(data->getVBytes(), 80u);
    EXPECT_EQ(data->getIBytes(), 12u);
    data->setVertices(nullptr);  // null keeps the held array
    EXPECT_EQ(data->getVertices(), reinterpret_cast<uint8_t*>(mesh.vertices));
    // Indices are read in place as 16-bit numbers: bytes at an odd address are refused.
    se::Object* odd = evalObject("new Uint8Array(new ArrayBuffer(13), 1)");
    EXPECT_EQ(captureStdout([&] { EXPECT_FALSE(data->setIndices(odd)); }),
              "RenderData::setIndices: not a typed array of 2-byte aligned elements\n");
    EXPECT_EQ(data->getIBytes(), 12u);
    // Clearing unroots both arrays, after which the collector may free them. The data pointer was
    // borrowed from the list and is not used past this point.
    datas->clear();
    EXPECT_EQ(datas->getMeshCount(), 0u);
    EXPECT_FALSE(mesh.vertexArray->isRooted());
    EXPECT_FALSE(mesh.indexArray->isRooted());
}

TEST_F(BatcherTest, EntriesKeepTheirArraysWhenTheListGrows)
{
    Mesh first = makeQuad();
    Mesh fourth = makeQuad();
    auto* datas = own(new RenderDataList());
    datas->updateMesh(0, first.vertexArray, first.indexArray);
    // Jumping from one entry to four makes the list grow. Entry 0 must bring its array and its
    // root along, and entries 1 and 2 are created empty, with 0 bytes.
    datas->updateMesh(3, fourth.vertexArray, fourth.indexArray);
    ASSERT_EQ(datas->getMeshCount(), 4u);
    EXPECT_EQ(datas->getRenderData(0)->getVertices(), reinterpret_cast<uint8_t*>(first.vertices));
    EXPECT_EQ(datas->getRenderData(1)->getVBytes(), 0u);
    EXPECT_EQ(datas->getRenderData(3)->getVertices(), reinterpret_cast<uint8_t*>(fourth.vertices));
    EXPECT_EQ(datas->getRenderData(4), nullptr);
    datas->clear();
    EXPECT_EQ(datas->getRenderData(0), nullptr);
    // Each array was rooted by one entry, so a root lost or doubled during the growth would show
    // up here or in the pointer checks above.
    EXPECT_FALSE(first.vertexArray->isRooted());
    EXPECT_FALSE(fourth.vertexArray->isRooted());
}

// Record 0 holds the particles and uses the vertex format; record 1 holds the trail and uses the
// trail format. Each is filled into the mesh buffer of its own format.
TEST_F(BatcherTest, Particle3DFillsTrailsInTheirOwnFormat)
{
    Unit u = addUnit(0, 1);
    NodeProxy* node = attachProxy(u, 0, -1, "n");
    // The node is moved so that a transform, if one were applied, would turn the x of 3 into 103.
    translateWorld(u, 0, 100, 100);
    auto* particles = own(new Particle3DAssembler());
    Mesh mesh = makeQuad();
    Mesh trail = makeMesh(3, {0, 1, 2});
    auto* datas = own(new RenderDataList());
    datas->updateMesh(0, mesh.vertexArray, mesh.indexArray);
    datas->updateMesh(1, trail.vertexArray, trail.indexArray);
    particles->setRenderDataList(datas);
    particles->setVertexFormat(&VertexFormat::XY_UV_Color);
    // The trail's vertices are read as 12-byte XY_Color vertices: 60 bytes are 5 of them.
    particles->setTrailVertexFormat(&VertexFormat::XY_Color);
    EffectVariant* effect = makeEffect(1);
    particles->updateEffect(0, effect);
    particles->updateEffect(1, effect);
    frame({{node, particles}});
    EXPECT_EQ(batcher->getBuffer(&VertexFormat::XY_UV_Color)->getVertexOffset(), 4u);
    EXPECT_EQ(batcher->getBuffer(&VertexFormat::XY_Color)->getVertexOffset(), 5u);
    EXPECT_EQ(bufferVertices(batcher)[3].x, 3.0f);  // no transform
    // Both records share the node and the effect, but their vertices lie in different buffers, so
    // they cannot be merged into one model.
    EXPECT_EQ(scene->getModels().size(), 2u);
}

} // namespace
} // namespace scenetest
