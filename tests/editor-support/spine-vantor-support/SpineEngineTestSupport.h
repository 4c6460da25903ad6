// Shared fixture of the Spine engine tests: the batcher fixture (script engine, graphics device,
// render scene and flow) plus the "box" skeleton of fixtures/: a 64 x 64 atlas page whose four
// 16-pixel columns are red, green, blue and white, a node with a custom assembler, a material,
// and the skeleton asset registered by uuid.
#pragma once

#include <string>
#include <vector>

#include "BatcherTestSupport.h"
#include "editor-support/middleware/MeshBuffer.h"
#include "editor-support/middleware/MiddlewareManager.h"
#include "editor-support/middleware/Texture2D.h"
#include "editor-support/spine-vantor-support/AttachmentVertices.h"
#include "editor-support/spine-vantor-support/SkeletonAnimation.h"
#include "editor-support/spine-vantor-support/SkeletonDataMgr.h"
#include "editor-support/spine-vantor-support/spine-pellum2d.h"
#include "renderer/scene/PMCustomAssembler.h"

namespace spinetest {

inline std::string fixture(const char* name) { return std::string(PELLUM_TEST_FIXTURES) + "/" + name; }

// Texture coordinates of the four colour columns of the page (u range).
constexpr float kRedU = 0.0f, kGreenU = 0.25f, kBlueU = 0.5f, kWhiteU = 0.75f;

class SpineEngineTest : public scenetest::BatcherTest {
public:
    void SetUp() override;
    void TearDown() override;

    // Registers the box skeleton under uuid through the engine's loaders (page textures from
    // the fixture's page); the skeleton data.
    spine::SkeletonData* registerBox(const std::string& uuid = "box", const char* json = "box.json");
    // A node with a custom assembler, owned by the fixture.
    scenetest::NodeProxy* makeNode(size_t index, const char* name = "skeleton");
    // A material with a "texture" property, as the renderer expects.
    scenetest::EffectVariant* makeSpineEffect(double hash = 1);
    // One middleware render pass: the mesh buffers are filled anew.
    void renderFrame(float dt = 0);

    pellum2d::middleware::MeshBuffer* buffer(int format = pellum2d::middleware::VF_XYUVC);
    // The vertices and indices written into a format's buffer by the last render.
    std::vector<spine::V2F_T2F_C4B> vertices();
    std::vector<uint16_t> indices(int format = pellum2d::middleware::VF_XYUVC);

    pellum2d::renderer::CustomAssembler* assembler = nullptr;
    scenetest::Unit unit;
    pellum2d::renderer::Texture2D* pageTexture = nullptr;
    pellum2d::middleware::Texture2D* page = nullptr;

    static pellum2d::middleware::Texture2D* s_page;
};

// The vertices of draw i of an assembler, read back from the buffer's bytes.
struct Draw {
    int32_t start = 0;
    int32_t count = 0;
};
Draw drawOf(pellum2d::renderer::CustomAssembler* assembler, size_t i);

} // namespace spinetest
