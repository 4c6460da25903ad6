// Sprite assemblers: positions generated from the local data and taken to world space in the
// script's array when the sprite or its node changed, copied unchanged otherwise.
#include <functional>

#include "BatcherTestSupport.h"
#include "renderer/scene/PMSimpleSprite2D.h"
#include "renderer/scene/PMSimpleSprite3D.h"
#include "renderer/scene/PMSlicedSprite.h"

namespace scenetest {
namespace {

// Each makeSprite call points `dirty` and `dirtyWord` at the newest sprite's word. A test with
// several sprites must save the pointer before it makes the next one.
class SpriteTest : public BatcherTest {
protected:
    // A sprite of the given class over a mesh of `vertices` vertices, with local data and a
    // dirty word (DIRTY_VERTICES set).
    template <typename T>
    T* makeSprite(size_t vertices, std::initializer_list<float> local, Mesh* mesh,
                  VertexFormat* format = &VertexFormat::XY_UV_Color)
    {
        *mesh = makeMesh(vertices, {0, 1, 2, 1, 3, 2});
        auto* datas = own(new RenderDataList());
        datas->updateMesh(0, mesh->vertexArray, mesh->indexArray);
        auto* sprite = own(new T());
        sprite->setRenderDataList(datas);
        sprite->setVertexFormat(format);
        // A fresh effect of hash 1 for each sprite. Tests that need sprites to share one effect
        // object, or to differ in hash, replace record 0 afterwards.
        sprite->updateEffect(0, makeEffect(1));
        // The array is sized in bytes, four per float: the 4 values of a simple sprite take 16
        // bytes, the 8 of a sliced one take 32.
        se::Object* localArray = makeArray(local.size() * 4, se::Object::TypedArrayType::FLOAT32);
        uint8_t* bytes = nullptr;
        size_t length = 0;
        localArray->getTypedArrayData(&bytes, &length);
        std::copy(local.begin(), local.end(), reinterpret_cast<float*>(bytes));
        EXPECT_TRUE(sprite->setLocalData(localArray));
        dirty = makeArray(4, se::Object::TypedArrayType::UINT32);
        dirty->getTypedArrayData(&bytes, &length);
        dirtyWord = reinterpret_cast<uint32_t*>(bytes);
        *dirtyWord = AssemblerBase::DIRTY_VERTICES;
        EXPECT_TRUE(sprite->setDirty(dirty));
        return sprite;
    }

    // Reads the script's array and not the mesh buffer, so it shows what the assembler wrote back.
    // The points come out in the order of `which`.
    static std::vector<std::pair<float, float>> positions(const Mesh& mesh, std::initializer_list<size_t> which)
    {
        std::vector<std::pair<float, float>> out;
        for (size_t i : which) {
            out.emplace_back(mesh.vertices[i].x, mesh.vertices[i].y);
        }
        return out;
    }

    se::Object* dirty = nullptr;
    uint32_t* dirtyWord = nullptr;
};

using Points = std::vector<std::pair<float, float>>;

TEST_F(SpriteTest, SimpleSprite2DWorldVertices)
{
    struct Case {
        const char* what;
        float tx, ty;
        // Corners in vertex order: left bottom, right bottom, left top, right top. With local data
        // 0, 0, 100, 50 and a shift of (10, 20), vertex 3 is (100 + 10, 50 + 20) = (110, 70).
        Points expected;
    };
    const Case cases[] = {
        {"identity", 0, 0, {{0, 0}, {100, 0}, {0, 50}, {100, 50}}},
        {"translated by (10, 20)", 10, 20, {{10, 20}, {110, 20}, {10, 70}, {110, 70}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case hands new arrays to unit 0, so no flags or matrices carry over from the case
        // before.
        Unit u = addUnit(0, 1);
        NodeProxy* node = attachProxy(u, 0, -1, "n");
        translateWorld(u, 0, c.tx, c.ty);
        Mesh mesh;
        auto* sprite = makeSprite<SimpleSprite2D>(4, {0, 0, 100, 50}, &mesh);
        frame({{node, sprite}});
        EXPECT_EQ(positions(mesh, {0, 1, 2, 3}), c.expected);
        // The fill clears the flag once the positions are written; left set, it would ask for the
        // same work again next frame.
        EXPECT_EQ(*dirtyWord & AssemblerBase::DIRTY_VERTICES, 0u);
        // The mesh buffer holds the same world positions and the script's other floats.
        const auto* copied = reinterpret_cast<const SpriteVertex*>(
            batcher->getBuffer(&VertexFormat::XY_UV_Color)->getVertexData());
        EXPECT_EQ(copied[3].x, c.expected[3].first);
        // The assembler writes only x and y, so the texture coordinate must reach the buffer with
        // the value the script's array had.
        EXPECT_EQ(copied[3].u, 0.5f);
    }
}

TEST_F(SpriteTest, PositionsAreRegeneratedOnlyWhenSomethingChanged)
{
    struct Case {
        const char* what;
        uint32_t spriteDirty;
        uint32_t nodeFlags;
        bool regenerated;
    };
    const Case cases[] = {
        {"nothing changed", 0, 0, false},
        {"DIRTY_VERTICES", AssemblerBase::DIRTY_VERTICES, 0, true},
        {"node's world updated", 0, WORLD_UPDATED, true},
        {"node's opacity updated", 0, OPACITY_UPDATED, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Unit u = addUnit(0, 1);
        NodeProxy* node = attachProxy(u, 0, -1, "n");
        Mesh mesh;
        auto* sprite = makeSprite<SimpleSprite2D>(4, {0, 0, 100, 50}, &mesh);
        *dirtyWord = c.spriteDirty;
        // Assigned, not or-ed: this also removes the flags addUnit sets, so the case's own flag is
        // the only one on the node.
        u.dirty[0] = c.nodeFlags;
        frame({{node, sprite}});
        // The mesh starts with x = 1 at vertex 1, while the local data puts the right edge at 100.
        // The value therefore tells whether the positions were generated or the script's bytes
        // were copied as they stood.
        EXPECT_EQ(mesh.vertices[1].x, c.regenerated ? 100.0f : 1.0f);
    }
}

TEST_F(SpriteTest, DirtyFillWithoutDirtyArrayStillRegenerates)
{
    Unit u = addUnit(0, 1);
    NodeProxy* node = attachProxy(u, 0, -1, "n");
    translateWorld(u, 0, 5, 0);
    u.dirty[0] = WORLD_UPDATED;
    Mesh mesh;
    auto* sprite = makeSprite<SimpleSprite2D>(4, {0, 0, 100, 50}, &mesh);
    sprite->setDirty(nullptr);
    frame({{node, sprite}});
    // The right edge at 100 plus the node's shift of 5. The node's WORLD_UPDATED flag must be
    // enough to cause the fill, and clearing the sprite's flag must cope with having no word to
    // clear.
    EXPECT_EQ(mesh.vertices[1].x, 105.0f);
}

TEST_F(SpriteTest, SimpleSprite2DAlwaysCopiesOneQuad)
{
    Unit u = addUnit(0, 1);
    NodeProxy* node = attachProxy(u, 0, -1, "n");
    Mesh mesh;
    auto* sprite = makeSprite<SimpleSprite2D>(8, {0, 0, 1, 1}, &mesh);
    // The record now asks for 6 vertices from 2, 3 indices from 3 and a mesh the list does not
    // hold. The sprite must ignore all three and still add 4 vertices and 6 indices from mesh 0.
    sprite->updateVerticesRange(0, 2, 6);
    sprite->updateIndicesRange(0, 3, 3);
    sprite->updateMeshIndex(0, 5);
    frame({{node, sprite}});
    MeshBuffer* buffer = batcher->getBuffer(&VertexFormat::XY_UV_Color);
    EXPECT_EQ(buffer->getVertexOffset(), 4u);
    EXPECT_EQ(buffer->getIndexOffset(), 6u);
    ASSERT_EQ(scene->getModels().size(), 1u);
}

// A quad that joins the open batch skips the batcher's commit; whatever the second of two quads
// differs in, a frame through handle must give what committing both gives: the same models, the
// same bytes in the mesh buffer and the same writes into the script's arrays.
TEST_F(SpriteTest, QuadsThroughHandleMatchTheCommit)
{
    // Everything a run leaves behind that a later draw or frame could read, copied out so that it
    // survives the next run.
    struct Result {
        std::vector<int32_t> modelCounts;
        std::vector<uint8_t> vertexBytes;
        std::vector<uint16_t> indices;
        std::vector<uint8_t> scriptBytes;
        uint32_t dirtyWords[2];
    };
    struct Case {
        const char* what;
        // Applied to the second quad alone, after both are set up alike, so each case differs from
        // the joining case in one respect.
        std::function<void(Unit&, SimpleSprite2D*, Mesh&, uint32_t*)> change;
    };
    EffectVariant* first = makeEffect(1);
    // A separate object with the hash of `first`, to tell batching by hash apart from batching by
    // object.
    EffectVariant* sameHash = makeEffect(1);
    EffectVariant* otherHash = makeEffect(2);
    const Case cases[] = {
        {"the same effect", [](Unit&, SimpleSprite2D*, Mesh&, uint32_t*) {}},
        {"another effect of the same hash", [&](Unit&, SimpleSprite2D* s, Mesh&, uint32_t*) { s->updateEffect(0, sameHash); }},
        {"another hash", [&](Unit&, SimpleSprite2D* s, Mesh&, uint32_t*) { s->updateEffect(0, otherHash); }},
        {"no effect", [](Unit&, SimpleSprite2D* s, Mesh&, uint32_t*) { s->updateEffect(0, nullptr); }},
        {"another culling mask", [](Unit& u, SimpleSprite2D*, Mesh&, uint32_t*) { setCullingMask(u, 1, 2); }},
        {"its opacity dirty", [](Unit&, SimpleSprite2D*, Mesh&, uint32_t* w) { *w |= AssemblerBase::DIRTY_OPACITY; }},
        {"its opacity dirty but ignored",
         [](Unit&, SimpleSprite2D* s, Mesh&, uint32_t* w) {
             *w |= AssemblerBase::DIRTY_OPACITY;
             s->ignoreOpacityFlag();
         }},
        {"its node's opacity updated", [](Unit& u, SimpleSprite2D*, Mesh&, uint32_t*) { u.dirty[1] |= OPACITY_UPDATED; }},
        {"its node's world updated",
         [](Unit& u, SimpleSprite2D*, Mesh&, uint32_t*) {
             // The matrix alone would go unnoticed: the flag is what makes the sprite generate its
             // positions again with the shift of (3, 4).
             u.dirty[1] |= WORLD_UPDATED;
             translateWorld(u, 1, 3, 4);
         }},
        {"its vertices dirty", [](Unit&, SimpleSprite2D*, Mesh&, uint32_t* w) { *w |= AssemblerBase::DIRTY_VERTICES; }},
        {"the use-model flag", [](Unit&, SimpleSprite2D* s, Mesh&, uint32_t*) { s->setUseModel(true); }},
        {"a second record", [&](Unit&, SimpleSprite2D* s, Mesh&, uint32_t*) { s->updateEffect(1, first); }},
        {"an index beyond its quad", [](Unit&, SimpleSprite2D*, Mesh& m, uint32_t*) { m.indices[4] = 4; }},
        {"another vertex format",
         [&](Unit&, SimpleSprite2D* s, Mesh&, uint32_t*) { s->setVertexFormat(&VertexFormat::XY_Color); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Builds the unit, meshes and sprites anew on each call. A fill writes into the script's
        // arrays and dirty words, so a second run over the same objects would start from different
        // input.
        auto run = [&](bool throughHandle) {
            Unit u = addUnit(0, 2);
            NodeProxy* nodes[2] = {attachProxy(u, 0, -1, "a"), attachProxy(u, 1, -1, "b")};
            Mesh meshes[2];
            SimpleSprite2D* sprites[2];
            uint32_t* words[2];
            for (size_t i = 0; i < 2; ++i) {
                sprites[i] = makeSprite<SimpleSprite2D>(4, {0, 0, 10, 5}, &meshes[i]);
                // Replaces the separate effects from makeSprite, so that the unchanged case has
                // one effect object in both quads.
                sprites[i]->updateEffect(0, first);
                // Saved now because the next makeSprite call moves dirtyWord on to its own array.
                words[i] = dirtyWord;
                *words[i] = 0;
                setCullingMask(u, i, 1);
                // An alpha the opacity rewrite would change.
                for (size_t v = 0; v < 4; ++v) meshes[i].vertices[v].a = 9;
            }
            c.change(u, sprites[1], meshes[1], words[1]);
            batcher->startBatch();
            for (size_t i = 0; i < 2; ++i) {
                if (throughHandle) {
                    sprites[i]->handle(nodes[i], batcher, scene.get());
                } else {
                    // The reference path: the batcher gets the same node, sprite and mask, but the
                    // sprite's own handle has no chance to take its shortcut.
                    batcher->commit(nodes[i], sprites[i], nodes[i]->getCullingMask());
                }
            }
            // Closes the batch still open, so its model is in the scene before the counts are
            // read.
            batcher->terminateBatch();
            Result r;
            for (size_t m = 0; m < scene->getModels().size(); ++m) r.modelCounts.push_back(modelIndexCount(m));
            MeshBuffer* buffer = batcher->getBuffer(&VertexFormat::XY_UV_Color);
            const auto* bytes = reinterpret_cast<const uint8_t*>(buffer->getVertexData());
            // Only the bytes filled this frame are compared; what lies behind the offset in the
            // store is not part of the result.
            r.vertexBytes.assign(bytes, bytes + buffer->getByteOffset());
            r.indices.assign(buffer->getIndexData(), buffer->getIndexData() + buffer->getIndexOffset());
            for (const Mesh& mesh : meshes) {
                const auto* script = reinterpret_cast<const uint8_t*>(mesh.vertices);
                // Takes whole vertices, not just positions, so an alpha changed from 9 or a
                // touched texture coordinate in the script's array shows up too.
                r.scriptBytes.insert(r.scriptBytes.end(), script, script + 4 * sizeof(SpriteVertex));
            }
            r.dirtyWords[0] = *words[0];
            r.dirtyWords[1] = *words[1];
            return r;
        };
        const Result committed = run(false);
        const Result handled = run(true);
        EXPECT_EQ(handled.modelCounts, committed.modelCounts);
        EXPECT_EQ(handled.vertexBytes, committed.vertexBytes);
        EXPECT_EQ(handled.indices, committed.indices);
        EXPECT_EQ(handled.scriptBytes, committed.scriptBytes);
        EXPECT_EQ(handled.dirtyWords[0], committed.dirtyWords[0]);
        EXPECT_EQ(handled.dirtyWords[1], committed.dirtyWords[1]);
    }
}

// A long run of joining quads passes the stores' first capacity (4,096 quads) and the pair
// limit (16,383 quads of 4 vertices); there the fill goes through the commit, which grows the
// stores or moves to the next pair, exactly as when every quad is committed.
TEST_F(SpriteTest, LongQuadRunsGrowAndSwitchPairsAsCommitsDo)
{
    // More than one pair can hold: 16,383 quads use 65,532 vertices, which leaves 117 quads for
    // the second pair.
    constexpr size_t kQuads = 16500;
    Unit u = addUnit(0, 1);
    NodeProxy* node = attachProxy(u, 0, -1, "n");
    setCullingMask(u, 0, 1);
    Mesh mesh;
    auto* shape = makeSprite<SimpleSprite2D>(4, {0, 0, 10, 5}, &mesh);
    *dirtyWord = 0;
    EffectVariant* effect = makeEffect(1);
    std::vector<SimpleSprite2D*> sprites;
    for (size_t i = 0; i < kQuads; ++i) {
        auto* sprite = own(new SimpleSprite2D());
        // All sprites copy the one mesh of `shape`. They get no local data or dirty word of their
        // own, which keeps the run about joining and growing and not about generating positions.
        sprite->setRenderDataList(shape->getRenderDataList());
        sprite->setVertexFormat(&VertexFormat::XY_UV_Color);
        sprite->updateEffect(0, effect);
        sprites.push_back(sprite);
    }
    struct Result {
        std::vector<int32_t> modelCounts;
        size_t bufferIndex;
        uint32_t vertexOffset, indexOffset;
        size_t vertexWords, indexSlots;
        std::vector<uint16_t> lastIndices;
    };
    // Unlike the run of the test above, this one reuses the same sprites and the batcher's stores.
    // The commits go first, so the handled frames meet stores that have already grown.
    auto run = [&](bool throughHandle) {
        batcher->startBatch();
        for (SimpleSprite2D* sprite : sprites) {
            if (throughHandle) {
                sprite->handle(node, batcher, scene.get());
            } else {
                batcher->commit(node, sprite, node->getCullingMask());
            }
        }
        batcher->terminateBatch();
        MeshBuffer* buffer = batcher->getBuffer(&VertexFormat::XY_UV_Color);
        // The values follow the order of the members. The two vectors start empty and are filled
        // below.
        Result r{{}, buffer->getBufferIndex(), buffer->getVertexOffset(), buffer->getIndexOffset(),
                 buffer->getVertexWords(), buffer->getIndexSlots(), {}};
        for (size_t m = 0; m < scene->getModels().size(); ++m) r.modelCounts.push_back(modelIndexCount(m));
        // The six indices of the final quad. They depend on where its vertices start in the second
        // pair, so a wrong base after the switch would show here.
        r.lastIndices.assign(buffer->getIndexData() + buffer->getIndexOffset() - 6,
                             buffer->getIndexData() + buffer->getIndexOffset());
        return r;
    };
    const Result committed = run(false);
    EXPECT_EQ(committed.bufferIndex, 1u);
    // Changing the pair ends the batch, which gives two models: 16,383 * 6 = 98,298 indices and
    // 117 * 6 = 702.
    EXPECT_EQ(committed.modelCounts, (std::vector<int32_t>{16383 * 6, (kQuads - 16383) * 6}));
    // Twice: the second frame also fetches ahead what the first one read.
    for (int frame = 0; frame < 2; ++frame) {
        const Result handled = run(true);
        EXPECT_EQ(handled.modelCounts, committed.modelCounts);
        EXPECT_EQ(handled.bufferIndex, committed.bufferIndex);
        EXPECT_EQ(handled.vertexOffset, committed.vertexOffset);
        EXPECT_EQ(handled.indexOffset, committed.indexOffset);
        EXPECT_EQ(handled.vertexWords, committed.vertexWords);
        EXPECT_EQ(handled.indexSlots, committed.indexSlots);
        EXPECT_EQ(handled.lastIndices, committed.lastIndices);
    }
}

TEST_F(SpriteTest, SlicedSprite2DGrid)
{
    Unit u = addUnit(0, 1);
    NodeProxy* node = attachProxy(u, 0, -1, "n");
    Mesh mesh;
    // The local data is read as four (x, y) pairs: columns at 0, 10, 90 and 100, rows at 0, 10, 40
    // and 50.
    auto* sprite = makeSprite<SlicedSprite2D>(16, {0, 0, 10, 10, 90, 40, 100, 50}, &mesh);
    frame({{node, sprite}});
    // Vertex 4r + c lies on row r and column c. Vertex 6 is row 1, column 2, so (90, 10); vertex
    // 12 is row 3, column 0, so (0, 50).
    EXPECT_EQ(positions(mesh, {0, 3, 6, 12, 15}), (Points{{0, 0}, {100, 0}, {90, 10}, {0, 50}, {100, 50}}));
    // The float after the position belongs to the script.
    EXPECT_EQ(mesh.vertices[6].u, 0.5f);
    // All 16 grid vertices are copied, although the six indices of this mesh use only the first
    // four.
    EXPECT_EQ(batcher->getBuffer(&VertexFormat::XY_UV_Color)->getVertexOffset(), 16u);
}

TEST_F(SpriteTest, ThreeDSpritesWriteZAndDivideByW)
{
    Unit u = addUnit(0, 1);
    NodeProxy* node = attachProxy(u, 0, -1, "n");
    // Sprite vertices read as a 3-float position (z where the 2D layout has u), a float and
    // the colour.
    auto* xyz = own(new VertexFormat({{"a_position", AttribType::FLOAT32, 3},
                                      {"a_v", AttribType::FLOAT32, 1},
                                      {"a_color", AttribType::UINT8, 4, true}}));
    // w = 0.01 x + 1: the corner at x = 100 has w = 2.
    u.world[3] = 0.01f;
    Mesh quad;
    auto* simple = makeSprite<SimpleSprite3D>(4, {0, 0, 100, 50}, &quad, xyz);
    frame({{node, simple}});
    // At the right edge w = 0.01 * 100 + 1 = 2, so x is 100 / 2 = 50 and, at vertex 3, y is 50 / 2
    // = 25.
    EXPECT_FLOAT_EQ(quad.vertices[1].x, 50.0f);
    EXPECT_FLOAT_EQ(quad.vertices[3].y, 25.0f);
    EXPECT_FLOAT_EQ(quad.vertices[3].u, 0.0f);  // z, written as 0 and divided
    EXPECT_FLOAT_EQ(quad.vertices[2].y, 50.0f);  // w = 1 at x = 0

    // Where w is 0 the transformed point is kept as it is.
    u.world[3] = -0.01f;
    Mesh grid;
    auto* sliced = makeSprite<SlicedSprite3D>(16, {0, 0, 10, 10, 90, 40, 100, 50}, &grid, xyz);
    frame({{node, sliced}});
    // Now w = -0.01 * 100 + 1 = 0 at the right edge, so vertex 15 stays at (100, 50) instead of
    // turning infinite.
    EXPECT_FLOAT_EQ(grid.vertices[15].x, 100.0f);
    EXPECT_FLOAT_EQ(grid.vertices[15].y, 50.0f);
    // Vertex 1 is at x = 10, where w = -0.1 + 1 = 0.9, so the division still applies to the rest
    // of the grid.
    EXPECT_FLOAT_EQ(grid.vertices[1].x, 10.0f / 0.9f);
}

TEST_F(SpriteTest, LocalDataIsHeldUntilReplaced)
{
    Mesh mesh;
    auto* sprite = makeSprite<SimpleSprite2D>(4, {1, 2, 3, 4}, &mesh);
    const float* held = sprite->getLocalData();
    // Null counts as success but replaces nothing, so a caller cannot use it to drop the local
    // data.
    EXPECT_TRUE(sprite->setLocalData(nullptr));
    EXPECT_EQ(sprite->getLocalData(), held);
    se::Object* plain = evalObject("({})");
    // An object that is not a typed array is refused, and the pointer held before stays in use.
    EXPECT_FALSE(sprite->setLocalData(plain));
    EXPECT_EQ(sprite->getLocalData(), held);
}

TEST_F(SpriteTest, AttachingASpriteMarksTheNode)
{
    Unit u = addUnit(0, 1);
    NodeProxy* node = attachProxy(u, 0, -1, "n");
    Mesh mesh;
    // Eight values because a sliced sprite has four (x, y) pairs. They can all be zero, since
    // nothing is drawn here and only the attaching matters.
    node->setAssembler(makeSprite<SlicedSprite2D>(16, {0, 0, 0, 0, 0, 0, 0, 0}, &mesh));
    EXPECT_NE(u.dirty[0] & SPRITE_ATTACHED, 0u);
    node->setAssembler(makeAssembler(makeQuad(), makeEffect(1)));
    // Setting an assembler that is no sprite must take the mark away again; otherwise the node
    // would go on being treated as one that carries a sprite.
    EXPECT_EQ(u.dirty[0] & SPRITE_ATTACHED, 0u);
    // Detaches the assembler while it is still alive, before the fixture takes down the node and
    // the objects it owns.
    node->clearAssembler();
}

} // namespace
} // namespace scenetest
