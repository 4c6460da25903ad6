// Sprite assemblers: positions generated from the local data and taken to world space in the
// script's array when the sprite or its node changed, copied unchanged otherwise.
#include "BatcherTestSupport.h"
#include "renderer/scene/PMSimpleSprite2D.h"
#include "renderer/scene/PMSimpleSprite3D.h"
#include "renderer/scene/PMSlicedSprite.h"

namespace scenetest {
namespace {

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
        sprite->updateEffect(0, makeEffect(1));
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
        Points expected;
    };
    const Case cases[] = {
        {"identity", 0, 0, {{0, 0}, {100, 0}, {0, 50}, {100, 50}}},
        {"translated by (10, 20)", 10, 20, {{10, 20}, {110, 20}, {10, 70}, {110, 70}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Unit u = addUnit(0, 1);
        NodeProxy* node = attachProxy(u, 0, -1, "n");
        translateWorld(u, 0, c.tx, c.ty);
        Mesh mesh;
        auto* sprite = makeSprite<SimpleSprite2D>(4, {0, 0, 100, 50}, &mesh);
        frame({{node, sprite}});
        EXPECT_EQ(positions(mesh, {0, 1, 2, 3}), c.expected);
        EXPECT_EQ(*dirtyWord & AssemblerBase::DIRTY_VERTICES, 0u);
        // The mesh buffer holds the same world positions and the script's other floats.
        const auto* copied = reinterpret_cast<const SpriteVertex*>(
            batcher->getBuffer(&VertexFormat::XY_UV_Color)->getVertexData());
        EXPECT_EQ(copied[3].x, c.expected[3].first);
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
        u.dirty[0] = c.nodeFlags;
        frame({{node, sprite}});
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
    EXPECT_EQ(mesh.vertices[1].x, 105.0f);
}

TEST_F(SpriteTest, SimpleSprite2DAlwaysCopiesOneQuad)
{
    Unit u = addUnit(0, 1);
    NodeProxy* node = attachProxy(u, 0, -1, "n");
    Mesh mesh;
    auto* sprite = makeSprite<SimpleSprite2D>(8, {0, 0, 1, 1}, &mesh);
    sprite->updateVerticesRange(0, 2, 6);
    sprite->updateIndicesRange(0, 3, 3);
    sprite->updateMeshIndex(0, 5);
    frame({{node, sprite}});
    MeshBuffer* buffer = batcher->getBuffer(&VertexFormat::XY_UV_Color);
    EXPECT_EQ(buffer->getVertexOffset(), 4u);
    EXPECT_EQ(buffer->getIndexOffset(), 6u);
    ASSERT_EQ(scene->getModels().size(), 1u);
}

TEST_F(SpriteTest, SlicedSprite2DGrid)
{
    Unit u = addUnit(0, 1);
    NodeProxy* node = attachProxy(u, 0, -1, "n");
    Mesh mesh;
    auto* sprite = makeSprite<SlicedSprite2D>(16, {0, 0, 10, 10, 90, 40, 100, 50}, &mesh);
    frame({{node, sprite}});
    EXPECT_EQ(positions(mesh, {0, 3, 6, 12, 15}), (Points{{0, 0}, {100, 0}, {90, 10}, {0, 50}, {100, 50}}));
    // The float after the position belongs to the script.
    EXPECT_EQ(mesh.vertices[6].u, 0.5f);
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
    EXPECT_FLOAT_EQ(quad.vertices[1].x, 50.0f);
    EXPECT_FLOAT_EQ(quad.vertices[3].y, 25.0f);
    EXPECT_FLOAT_EQ(quad.vertices[3].u, 0.0f);  // z, written as 0 and divided
    EXPECT_FLOAT_EQ(quad.vertices[2].y, 50.0f);  // w = 1 at x = 0

    // Where w is 0 the transformed point is kept as it is.
    u.world[3] = -0.01f;
    Mesh grid;
    auto* sliced = makeSprite<SlicedSprite3D>(16, {0, 0, 10, 10, 90, 40, 100, 50}, &grid, xyz);
    frame({{node, sliced}});
    EXPECT_FLOAT_EQ(grid.vertices[15].x, 100.0f);
    EXPECT_FLOAT_EQ(grid.vertices[15].y, 50.0f);
    EXPECT_FLOAT_EQ(grid.vertices[1].x, 10.0f / 0.9f);
}

TEST_F(SpriteTest, LocalDataIsHeldUntilReplaced)
{
    Mesh mesh;
    auto* sprite = makeSprite<SimpleSprite2D>(4, {1, 2, 3, 4}, &mesh);
    const float* held = sprite->getLocalData();
    EXPECT_TRUE(sprite->setLocalData(nullptr));
    EXPECT_EQ(sprite->getLocalData(), held);
    se::Object* plain = evalObject("({})");
    EXPECT_FALSE(sprite->setLocalData(plain));
    EXPECT_EQ(sprite->getLocalData(), held);
}

TEST_F(SpriteTest, AttachingASpriteMarksTheNode)
{
    Unit u = addUnit(0, 1);
    NodeProxy* node = attachProxy(u, 0, -1, "n");
    Mesh mesh;
    node->setAssembler(makeSprite<SlicedSprite2D>(16, {0, 0, 0, 0, 0, 0, 0, 0}, &mesh));
    EXPECT_NE(u.dirty[0] & SPRITE_ATTACHED, 0u);
    node->setAssembler(makeAssembler(makeQuad(), makeEffect(1)));
    EXPECT_EQ(u.dirty[0] & SPRITE_ATTACHED, 0u);
    node->clearAssembler();
}

} // namespace
} // namespace scenetest
