// Shared fixture of the batcher and assembler tests: the render-scene fixture with a real
// graphics device and a scene, so that the flow's batcher creates GL buffers and closes models;
// effect variants by hash; meshes in script typed arrays of the XY_UV_Color layout.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "SceneTestSupport.h"
#include "base/PMRef.h"
#include "renderer/gfx/PMGfx.h"
#include "renderer/renderer/PMRenderer.h"
#include "renderer/scene/PMAssembler.h"
#include "renderer/scene/PMMeshBuffer.h"
#include "renderer/scene/PMModelBatcher.h"

namespace scenetest {

// One XY_UV_Color vertex: position, texture coordinates, colour bytes.
struct SpriteVertex {
    float x, y, u, v;
    uint8_t r, g, b, a;
};
static_assert(sizeof(SpriteVertex) == 20, "XY_UV_Color is 20 bytes a vertex");

// A mesh shared with the script side: vertex and index typed arrays and views of their bytes.
struct Mesh {
    se::Object* vertexArray = nullptr;
    se::Object* indexArray = nullptr;
    SpriteVertex* vertices = nullptr;
    uint16_t* indices = nullptr;
};

class BatcherTest : public SceneTest {
public:
    void SetUp() override;
    void TearDown() override;

    // Kept until the end of the test (the fixture holds the creation reference).
    template <typename T>
    T* own(T* ref)
    {
        _refs.push_back(ref);
        return ref;
    }
    // A variant with that hash over one pass whose blend source factor is blendSrc.
    EffectVariant* makeEffect(double hash, BlendFactor blendSrc = BlendFactor::SRC_ALPHA);
    // A variant with that hash over one pass of the program "sprite" that setup configures.
    EffectVariant* makeEffect(double hash, const std::function<void(Pass*)>& setup);
    // `vertices` vertices at (i, i) with colour (200, 100, 50, 255), and the given indices.
    Mesh makeMesh(size_t vertices, std::initializer_list<uint16_t> indices);
    // A quad mesh (4 vertices, indices 0 1 2 1 3 2).
    Mesh makeQuad() { return makeMesh(4, {0, 1, 2, 1, 3, 2}); }
    // An XY_UV_Color assembler drawing render data 0 (the mesh) with effect into record 0.
    Assembler* makeAssembler(const Mesh& mesh, EffectVariant* effect);
    // Node i of u with the world translation (x, y).
    static void translateWorld(Unit& u, size_t i, float x, float y);
    static void setCullingMask(Unit& u, size_t i, uint32_t mask);
    // One frame of direct commits: startBatch, the handles in order, terminateBatch.
    void frame(std::initializer_list<std::pair<NodeProxy*, AssemblerBase*>> pieces);
    // Index count of model i of the last frame, -1 when there is no such model.
    int32_t modelIndexCount(size_t i) const;

    DeviceGraphics* device = nullptr;
    std::unique_ptr<Scene> scene;
    ModelBatcher* batcher = nullptr;

private:
    std::vector<pellum2d::Ref*> _refs;
};

} // namespace scenetest
