// The skeleton renderer in the middleware manager's render pass: the vertices and indices it
// writes into the shared mesh buffers, its render segments and their materials, colours, slot
// ranges, clipping, vertex effects, the batch transform, debug records and bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GfxTestSupport.h"
#include "SpineEngineTestSupport.h"
#include "editor-support/spine-vantor-support/SkeletonRenderer.h"
#include "editor-support/spine-vantor-support/VertexEffectDelegate.h"
#include "renderer/renderer/PMEffectVariant.h"
#include "renderer/renderer/PMInputAssembler.h"
#include "renderer/renderer/PMPass.h"

namespace spinetest {
namespace {

using pellum2d::middleware::MeshBuffer;
using spine::SkeletonRenderer;
using spine::V2F_T2F_C4B;
using spine::V2F_T2F_C4B_C4B;

class SkeletonRendererTest : public SpineEngineTest {
protected:
    void SetUp() override
    {
        SpineEngineTest::SetUp();
        registerBox("box");
        node = makeNode(0);
        effect = makeSpineEffect(5);
        renderer = make();
    }

    void TearDown() override
    {
        for (SkeletonRenderer* r : renderers) r->release();
        SpineEngineTest::TearDown();
    }

    SkeletonRenderer* make(scenetest::NodeProxy* at = nullptr)
    {
        auto* r = new SkeletonRenderer();
        r->initWithUUID("box");
        r->bindNodeProxy(at ? at : node);
        r->setEffect(effect);
        renderers.push_back(r);
        return r;
    }

    // The floats of the debug array up to and with its end marker.
    std::vector<float> debugData(SkeletonRenderer* r)
    {
        std::vector<float> out;
        se::Object* array = r->getDebugData();
        if (!array) return out;
        uint8_t* bytes = nullptr;
        size_t length = 0;
        array->getTypedArrayData(&bytes, &length);
        const auto* floats = reinterpret_cast<const float*>(bytes);
        for (size_t i = 0; i < length / 4; ++i) {
            out.push_back(floats[i]);
            if (floats[i] == 0 && (i == 0 || out.size() > 1)) {
                // Records start with 1, 2 or 3; a 0 where a record would start ends the list.
            }
        }
        return out;
    }

    // Which colour column of the page a vertex samples (by its u).
    static char column(const V2F_T2F_C4B& v)
    {
        if (v.u < 0.25f) return 'r';
        if (v.u < 0.5f || (v.u == 0.5f && v.x < 10)) return 'g';
        if (v.u < 0.75f || (v.u == 0.75f && v.x < 20)) return 'b';
        return 'w';
    }

    scenetest::NodeProxy* node = nullptr;
    scenetest::EffectVariant* effect = nullptr;
    SkeletonRenderer* renderer = nullptr;
    std::vector<SkeletonRenderer*> renderers;
};

TEST_F(SkeletonRendererTest, SlotsSharingTextureAndBlendModeShareOneSegment)
{
    renderFrame();
    // back, body and arm (normal) make one segment; top (additive) the second.
    ASSERT_EQ(assembler->getIACount(), 2u);
    EXPECT_EQ(drawOf(assembler, 0).start, 0);
    EXPECT_EQ(drawOf(assembler, 0).count, 18);
    EXPECT_EQ(drawOf(assembler, 1).start, 18);
    EXPECT_EQ(drawOf(assembler, 1).count, 6);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(assembler->getIA(i)->getVertexBuffer(), buffer()->getGLVB());
        EXPECT_EQ(assembler->getIA(i)->getIndexBuffer(), buffer()->getGLIB());
    }
    EXPECT_TRUE(assembler->getUseModel());

    // Each slot's indices count from the start of the buffer.
    EXPECT_EQ(indices(), (std::vector<uint16_t>{0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4, 8, 9, 10, 10, 11, 8, 12, 13,
                                                 14, 14, 15, 12}));
    const std::vector<V2F_T2F_C4B> v = vertices();
    ASSERT_EQ(v.size(), 16u);
    // The red region around (-20, 0), 10 wide: bottom right, bottom left, upper left, upper right.
    const float expected[4][4] = {{-15, -5, 0.25f, 0.25f}, {-25, -5, 0, 0.25f}, {-25, 5, 0, 0}, {-15, 5, 0.25f, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(v[i].x, expected[i][0]);
        EXPECT_FLOAT_EQ(v[i].y, expected[i][1]);
        EXPECT_FLOAT_EQ(v[i].u, expected[i][2]);
        EXPECT_FLOAT_EQ(v[i].v, expected[i][3]);
        EXPECT_EQ((std::vector<int>{v[i].r, v[i].g, v[i].b, v[i].a}), (std::vector<int>{255, 255, 255, 255}));
    }
    // The mesh, the blue region on the arm bone at 20, the white one on the hand at 30.
    EXPECT_FLOAT_EQ(v[4].x, -5);
    EXPECT_FLOAT_EQ(v[6].y, 5);
    EXPECT_FLOAT_EQ(v[9].x, 15);
    EXPECT_FLOAT_EQ(v[13].x, 27);

    // The two materials are copies of the renderer's, differing only in the destination factor.
    pellum2d::renderer::EffectVariant* normal = assembler->getEffect(0);
    pellum2d::renderer::EffectVariant* additive = assembler->getEffect(1);
    ASSERT_NE(normal, nullptr);
    ASSERT_NE(additive, nullptr);
    EXPECT_NE(normal, effect);
    const pellum2d::renderer::Pass* first = normal->getPasses().at(0);
    const pellum2d::renderer::Pass* second = additive->getPasses().at(0);
    using Pass = pellum2d::renderer::Pass;
    EXPECT_EQ(first->getState(Pass::BLEND_SRC), 0x0302u);
    EXPECT_EQ(first->getState(Pass::BLEND_DST), 0x0303u);
    EXPECT_EQ(first->getState(Pass::BLEND_DST_ALPHA), 0x0303u);
    EXPECT_EQ(second->getState(Pass::BLEND_SRC), 0x0302u);
    EXPECT_EQ(second->getState(Pass::BLEND_DST), 1u);
    EXPECT_DOUBLE_EQ(normal->getHash(), pageTexture->getHandle() + 5.0 * (1 << 26));
    EXPECT_DOUBLE_EQ(additive->getHash(), pageTexture->getHandle() + 65536.0 + 5.0 * (1 << 26));

    // The next frame keeps the same materials.
    renderFrame();
    EXPECT_EQ(assembler->getEffect(0), normal);
    EXPECT_EQ(assembler->getEffect(1), additive);
}

TEST_F(SkeletonRendererTest, ColoursFollowSkeletonSlotNodeAndPremultiplication)
{
    struct Case {
        const char* name;
        float slotAlpha;
        uint8_t nodeOpacity;
        bool premultiplied;
        bool tint;
        std::vector<int> light; // the back slot's colour bytes
        int darkAlpha;
    };
    const Case cases[] = {
        {"plain", 1, 255, false, false, {255, 255, 255, 255}, -1},
        {"half slot alpha", 0.5f, 255, false, false, {255, 255, 255, 127}, -1},
        {"half slot alpha, premultiplied", 0.5f, 255, true, true, {127, 127, 127, 127}, 255},
        {"node opacity 128", 1, 128, false, true, {255, 255, 255, 128}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renderer->setOpacityModifyRGB(c.premultiplied);
        renderer->setUseTint(c.tint);
        renderer->findSlot("back")->getColor().a = c.slotAlpha;
        unit.opacity[0] = c.nodeOpacity;
        unit.dirty[0] |= scenetest::NEEDS_OPACITY;
        node->updateRealOpacity();
        renderFrame();
        const int format = c.tint ? pellum2d::middleware::VF_XYUVCC : pellum2d::middleware::VF_XYUVC;
        const uint8_t* bytes = buffer(format)->getVB().getBuffer();
        const size_t vs = c.tint ? 24 : 20;
        ASSERT_GE(buffer(format)->getVB().getCurPos(), 4 * vs);
        EXPECT_EQ((std::vector<int>{bytes[16], bytes[17], bytes[18], bytes[19]}), c.light);
        if (c.tint) EXPECT_EQ(bytes[23], c.darkAlpha);
    }
}

TEST_F(SkeletonRendererTest, NodeOpacityZeroDrawsNothingButStillWritesDebugRecords)
{
    renderer->setDebugSlotsEnabled(true);
    unit.opacity[0] = 0;
    unit.dirty[0] |= scenetest::NEEDS_OPACITY;
    node->updateRealOpacity();
    renderFrame();
    EXPECT_EQ(buffer()->getVB().getCurPos(), 0u);
    const std::vector<float> debug = debugData(renderer);
    ASSERT_GE(debug.size(), 31u);
    EXPECT_EQ(debug[0], 1); // back
    EXPECT_EQ(debug[1], 8);
    EXPECT_EQ(debug[10], 1); // arm
    EXPECT_EQ(debug[20], 1); // top
    EXPECT_EQ(debug[30], 0); // end marker
}

TEST_F(SkeletonRendererTest, DebugRecordsListSlotsMeshesAndBones)
{
    renderer->setDebugSlotsEnabled(true);
    renderer->setDebugMeshEnabled(true);
    renderer->setDebugBonesEnabled(true);
    renderFrame();
    const std::vector<float> d = debugData(renderer);
    // back (10), body mesh (2 + 12 * ... pairs), arm (10), top (10), bones (2 + 20), end marker.
    ASSERT_GE(d.size(), 10u + 14u + 10u + 10u + 22u + 1u);
    EXPECT_EQ((std::vector<float>(d.begin(), d.begin() + 4)), (std::vector<float>{1, 8, -15, -5}));
    EXPECT_EQ(d[10], 2);
    EXPECT_EQ(d[11], 12);
    const float mesh[6] = {-5, -5, 5, -5, 5, 5};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(d[12 + i], mesh[i], 1e-5f);
    size_t bones = 10 + 14 + 10 + 10;
    EXPECT_EQ(d[bones], 3);
    EXPECT_EQ(d[bones + 1], 20);
    // The arm bone (index 2): world (20, 0), length 10 along x.
    const float arm[4] = {20, 0, 30, 0};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(d[bones + 2 + 8 + i], arm[i], 1e-5f);
    EXPECT_EQ(d[bones + 22], 0);

    // Debug off: the list is not refilled, the end marker still follows.
    renderer->setDebugSlotsEnabled(false);
    renderer->setDebugMeshEnabled(false);
    renderer->setDebugBonesEnabled(false);
    renderFrame();
    EXPECT_EQ(debugData(renderer)[bones + 23], 0);
}

TEST_F(SkeletonRendererTest, SlotRangesDrawFromTheStartSlotToTheEndSlot)
{
    struct Case {
        int start, end;
        size_t vertices;
    };
    // Slot data indices: back 0, body 1, arm 2, top 3.
    const Case cases[] = {{-1, -1, 16}, {1, 2, 8}, {1, -1, 12}, {-1, 2, 0}, {3, 3, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end));
        renderer->setSlotsRange(c.start, c.end);
        renderFrame();
        EXPECT_EQ(vertices().size(), c.vertices);
    }
}

TEST_F(SkeletonRendererTest, BatchPutsVerticesInWorldSpace)
{
    unit.world[12] = 100;
    unit.world[13] = 50;
    renderFrame();
    EXPECT_FLOAT_EQ(vertices()[0].x, -15);
    EXPECT_TRUE(assembler->getUseModel());
    renderer->setBatchEnabled(true);
    renderFrame();
    EXPECT_FLOAT_EQ(vertices()[0].x, 85);
    EXPECT_FLOAT_EQ(vertices()[0].y, 45);
    EXPECT_FLOAT_EQ(vertices()[0].u, 0.25f);
    EXPECT_FALSE(assembler->getUseModel());
}

TEST_F(SkeletonRendererTest, ClippingKeepsWhatLiesInsideThePolygonUpToTheEndSlot)
{
    spine::Skeleton* skeleton = renderer->getSkeleton();
    // A clip from x 10 to 20 on the back slot, ending at the arm: the mesh (-5..5) is clipped
    // away, the arm (15..25) keeps its left half, the top (27..33) is not clipped.
    auto* clip = new spine::ClippingAttachment("clip");
    float polygon[8] = {10, -10, 20, -10, 20, 10, 10, 10};
    for (float f : polygon) clip->getVertices().add(f);
    clip->setWorldVerticesLength(8);
    clip->setEndSlot(&skeleton->findSlot("arm")->getData());
    skeleton->findSlot("back")->setAttachment(clip);
    renderFrame();
    std::vector<V2F_T2F_C4B> v = vertices();
    ASSERT_GT(v.size(), 6u);
    for (size_t i = 0; i + 4 < v.size(); ++i) {
        EXPECT_GE(v[i].x, 14.9999f) << i;
        EXPECT_LE(v[i].x, 20.0001f) << i;
        EXPECT_GE(v[i].u, kBlueU) << i;
    }
    EXPECT_FLOAT_EQ(v[v.size() - 4].x, 33); // the top, whole
    EXPECT_FLOAT_EQ(v[v.size() - 3].x, 27);

    // A polygon far away clips the mesh and the arm away entirely: they add nothing and start
    // no segment.
    for (size_t i = 0; i < 8; i += 2) clip->getVertices()[i] += 500;
    renderFrame();
    EXPECT_EQ(vertices().size(), 4u);
    ASSERT_EQ(assembler->getIACount(), 1u);
    EXPECT_EQ(drawOf(assembler, 0).count, 6);
    skeleton->findSlot("back")->setAttachment(nullptr);
    delete clip;
}

TEST_F(SkeletonRendererTest, JitterStaysInItsBoundsAndSwirlKeepsDistances)
{
    renderFrame();
    const std::vector<V2F_T2F_C4B> plain = vertices();
    auto* delegate = new spine::VertexEffectDelegate();
    renderer->setVertexEffectDelegate(delegate);
    delegate->release();

    delegate->initJitter(2, 3);
    bool moved = false;
    for (int frame = 0; frame < 5; ++frame) {
        renderFrame();
        const std::vector<V2F_T2F_C4B> v = vertices();
        ASSERT_EQ(v.size(), plain.size());
        for (size_t i = 0; i < v.size(); ++i) {
            EXPECT_LE(std::fabs(v[i].x - plain[i].x), 2.0001f);
            EXPECT_LE(std::fabs(v[i].y - plain[i].y), 3.0001f);
            EXPECT_EQ(v[i].u, plain[i].u);
            moved = moved || v[i].x != plain[i].x;
        }
    }
    EXPECT_TRUE(moved);

    spine::SwirlVertexEffect* swirl = delegate->initSwirlWithPow(12, 2);
    swirl->setAngle(90);
    swirl->setCenterX(20);
    renderFrame();
    const std::vector<V2F_T2F_C4B> v = vertices();
    for (size_t i = 0; i < v.size(); ++i) {
        const float before = std::hypot(plain[i].x - 20, plain[i].y);
        const float after = std::hypot(v[i].x - 20, v[i].y);
        EXPECT_NEAR(before, after, 0.001f) << i;
        if (before >= 12) EXPECT_EQ(v[i].x, plain[i].x) << i; // outside the radius nothing moves
    }
    EXPECT_NE(v[8].x, plain[8].x); // the arm's corners turn

    delegate->clear();
    renderFrame();
    EXPECT_EQ(vertices()[8].x, plain[8].x);
}

TEST_F(SkeletonRendererTest, BoundsCoverEveryRegionAndMesh)
{
    const pellum2d::Rect box = renderer->getBoundingBox();
    EXPECT_FLOAT_EQ(box.origin.x, -25);
    EXPECT_FLOAT_EQ(box.origin.y, -5);
    EXPECT_FLOAT_EQ(box.size.width, 58);
    EXPECT_FLOAT_EQ(box.size.height, 10);
    for (const char* slot : {"back", "body", "arm", "top"}) renderer->setAttachment(slot, "");
    const pellum2d::Rect empty = renderer->getBoundingBox();
    EXPECT_EQ(empty.size.width, 0);
    EXPECT_EQ(empty.origin.x, 0);
}

TEST_F(SkeletonRendererTest, SkinsAndAttachmentsChangeWhatIsDrawn)
{
    renderer->setSkin("alt");
    renderFrame();
    EXPECT_FLOAT_EQ(vertices()[1].u, kGreenU); // the back slot now shows the green region
    EXPECT_TRUE(renderer->setAttachment("arm", ""));
    EXPECT_TRUE(renderer->setAttachment("arm", static_cast<const char*>(nullptr)));
    renderFrame();
    EXPECT_EQ(vertices().size(), 12u);
    EXPECT_EQ(renderer->findBone("hand")->getData().getName(), "hand");
    EXPECT_EQ(renderer->findBone("nope"), nullptr);
    EXPECT_NE(renderer->getAttachment("arm", "blue"), nullptr);
}

TEST_F(SkeletonRendererTest, WithoutSkeletonNothingIsDrawnAndThatIsLoggedOnce)
{
    auto* empty = new SkeletonRenderer();
    renderers.push_back(empty);
    empty->initWithUUID("never registered");
    EXPECT_EQ(empty->getSkeleton(), nullptr);
    empty->bindNodeProxy(makeNode(1, "empty"));
    empty->setEffect(effect);
    const std::string out = pellum2d::test::captureStdout([&] {
        renderFrame();
        renderFrame();
    });
    size_t count = 0;
    for (size_t at = out.find("has no skeleton"); at != std::string::npos; at = out.find("has no skeleton", at + 1)) {
        ++count;
    }
    EXPECT_EQ(count, 1u) << out;
    // Calls that need a skeleton do nothing.
    empty->setSkin("alt");
    empty->setToSetupPose();
    EXPECT_EQ(empty->findSlot("back"), nullptr);
    EXPECT_EQ(empty->getBoundingBox().size.width, 0);
    empty->initialize();
}

TEST_F(SkeletonRendererTest, DestroyFreesWhatItOwnsAndCanBeRepeated)
{
    renderer->setDebugBonesEnabled(true);
    renderFrame();
    ASSERT_NE(renderer->getDebugData(), nullptr);
    renderer->destroy();
    renderer->destroy();
    EXPECT_EQ(renderer->getSkeleton(), nullptr);
    EXPECT_EQ(renderer->getDebugData(), nullptr);
    EXPECT_EQ(renderer->findBone("arm"), nullptr);
    renderFrame();
    EXPECT_EQ(vertices().size(), 0u);
    // The asset lost this renderer as a user: the registration is the last one.
    int calls = 0;
    spine::SkeletonDataMgr::getInstance()->setDestroyCallback([&calls](int) { ++calls; });
    spine::SkeletonDataMgr::getInstance()->releaseByUUID("box");
    EXPECT_EQ(calls, 2);
}

// Releases past the registration's and the script's own uses are refused while renderers still
// draw the asset; the asset goes with the last renderer.
TEST_F(SkeletonRendererTest, ScriptReleasesNeverTakeTheAssetFromItsRenderers)
{
    SkeletonRenderer* second = make();
    auto* manager = spine::SkeletonDataMgr::getInstance();
    int calls = 0;
    manager->setDestroyCallback([&calls](int) { ++calls; });
    ASSERT_NE(manager->retainByUUID("box"), nullptr);
    EXPECT_TRUE(manager->releaseByUUID("box"));  // the retain
    EXPECT_TRUE(manager->releaseByUUID("box"));  // the registration
    EXPECT_FALSE(manager->releaseByUUID("box")); // one more: the renderers' uses stay
    EXPECT_FALSE(manager->releaseByUUID("box"));
    EXPECT_TRUE(manager->hasSkeletonData("box"));
    renderFrame();
    EXPECT_GT(vertices().size(), 0u);
    renderer->destroy();
    EXPECT_EQ(calls, 0);
    second->destroy();
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(manager->hasSkeletonData("box"));
}

TEST_F(SkeletonRendererTest, InitialisingAgainLetsGoOfTheFirstSkeleton)
{
    renderer->initWithUUID("box");
    renderer->initWithJsonFile(fixture("box.json"), fixture("missing.atlas"));
    ASSERT_NE(renderer->getSkeleton(), nullptr);
    renderFrame();
    EXPECT_EQ(vertices().size(), 0u); // no regions without an atlas
    int calls = 0;
    spine::SkeletonDataMgr::getInstance()->setDestroyCallback([&calls](int) { ++calls; });
    spine::SkeletonDataMgr::getInstance()->releaseByUUID("box");
    EXPECT_EQ(calls, 2);
}

// Skeleton data with one mesh of n vertices (a strip of triangles) on the box page; with
// `clipped`, a white region before it, a clipping attachment far away that removes the mesh, and
// a white region after it.
std::string bigMesh(int n, bool clipped = false)
{
    std::string uvs, vertices, triangles;
    for (int i = 0; i < n; ++i) {
        const char* sep = i ? "," : "";
        uvs += std::string(sep) + std::to_string(i % 2) + "," + std::to_string((i / 2) % 2);
        vertices += std::string(sep) + std::to_string(i % 100) + "," + std::to_string(i / 100);
        if (i + 2 < n) triangles += std::string(i ? "," : "") + std::to_string(i) + "," + std::to_string(i + 1) + "," +
                                    std::to_string(i + 2);
    }
    const std::string mesh = "\"s\":{\"m\":{\"type\":\"mesh\",\"path\":\"white\",\"uvs\":[" + uvs +
                             "],\"triangles\":[" + triangles + "],\"vertices\":[" + vertices + "]}}";
    if (!clipped) {
        return "{\"bones\":[{\"name\":\"root\"}],\"slots\":[{\"name\":\"s\",\"bone\":\"root\",\"attachment\":\"m\"}],"
               "\"skins\":[{\"name\":\"default\",\"attachments\":{" + mesh + "}}]}";
    }
    return "{\"bones\":[{\"name\":\"root\"}],\"slots\":["
           "{\"name\":\"a\",\"bone\":\"root\",\"attachment\":\"w\"},{\"name\":\"c\",\"bone\":\"root\",\"attachment\":\"clip\"},"
           "{\"name\":\"s\",\"bone\":\"root\",\"attachment\":\"m\"},{\"name\":\"b\",\"bone\":\"root\",\"attachment\":\"w\"}],"
           "\"skins\":[{\"name\":\"default\",\"attachments\":{" + mesh + ","
           "\"a\":{\"w\":{\"path\":\"white\",\"width\":4,\"height\":4}},\"b\":{\"w\":{\"path\":\"white\",\"width\":4,\"height\":4}},"
           "\"c\":{\"clip\":{\"type\":\"clipping\",\"end\":\"s\",\"vertexCount\":3,\"vertices\":[5000,5000,5010,5000,5000,5010]}}}}]}";
}

// Registers skeleton data of the box page from JSON text under uuid.
void registerText(const std::string& uuid, const std::string& json)
{
    static spine::Pellum2dTextureLoader loader; // outlives the registered atlases
    spine::spAtlasPage_setCustomTextureLoader([](const char*) { return SpineEngineTest::s_page; });
    auto* atlas = new spine::Atlas(fixture("box.atlas").c_str(), &loader, true);
    spine::spAtlasPage_setCustomTextureLoader(nullptr);
    auto* attachments = new spine::Pellum2dAtlasAttachmentLoader(atlas);
    spine::SkeletonJson reader(attachments);
    spine::SkeletonData* data = reader.readSkeletonData(json.c_str());
    ASSERT_NE(data, nullptr) << reader.getError().buffer();
    spine::SkeletonDataMgr::getInstance()->setSkeletonData(uuid, data, atlas, attachments, {});
}

TEST_F(SkeletonRendererTest, GeometryBeyondOneBufferPairMovesToTheNextPair)
{
    renderer->onDisable();
    registerText("big", bigMesh(40000));
    registerText("clipped", bigMesh(40000, true));

    std::vector<pellum2d::renderer::CustomAssembler*> assemblers;
    for (const char* uuid : {"big", "big", "clipped"}) {
        auto* r = new SkeletonRenderer();
        renderers.push_back(r);
        r->initWithUUID(uuid);
        r->bindNodeProxy(makeNode(assemblers.size() + 1, uuid));
        assemblers.push_back(assembler);
        r->setEffect(effect);
    }
    renderers.back()->onDisable();
    renderFrame();
    MeshBuffer* mb = buffer();
    ASSERT_EQ(mb->getBufferPos(), 1u);
    ASSERT_EQ(assemblers[0]->getIACount(), 1u);
    ASSERT_EQ(assemblers[1]->getIACount(), 1u);
    EXPECT_NE(assemblers[0]->getIA(0)->getVertexBuffer(), assemblers[1]->getIA(0)->getVertexBuffer());
    EXPECT_EQ(assemblers[1]->getIA(0)->getVertexBuffer(), mb->getGLVB());
    EXPECT_EQ(drawOf(assemblers[1], 0).start, 0);
    EXPECT_EQ(drawOf(assemblers[1], 0).count, 3 * 39998);
    // The second skeleton's indices start again at 0 in the new pair, none past its vertices.
    const std::vector<uint16_t> second = indices();
    ASSERT_EQ(second.size(), 3u * 39998);
    EXPECT_EQ(second[0], 0);
    EXPECT_EQ(*std::max_element(second.begin(), second.end()), 39999);

    // A slot that moves the buffers on and is then clipped away entirely: the region after it
    // starts a segment of its own on the new pair instead of continuing the one before.
    renderers[1]->onDisable();
    renderers.back()->onEnable();
    renderFrame();
    pellum2d::renderer::CustomAssembler* clipped = assemblers.back();
    ASSERT_EQ(mb->getBufferPos(), 1u);
    ASSERT_EQ(clipped->getIACount(), 2u);
    EXPECT_NE(clipped->getIA(0)->getVertexBuffer(), clipped->getIA(1)->getVertexBuffer());
    EXPECT_EQ(clipped->getIA(1)->getVertexBuffer(), mb->getGLVB());
    EXPECT_EQ(drawOf(clipped, 1).start, 0);
    EXPECT_EQ(drawOf(clipped, 1).count, 6);
    EXPECT_EQ(indices(), (std::vector<uint16_t>{0, 1, 2, 2, 3, 0}));
}

} // namespace
} // namespace spinetest
