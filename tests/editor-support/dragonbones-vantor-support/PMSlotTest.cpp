// The engine slot's geometry: image quads and meshes in texture space with y flipped, rotated
// regions, skinned meshes placed by their bones, colours, matrices of nested armatures.
#include "DBSupportTest.h"

#include <cmath>

namespace dbsupport {
namespace {

using SlotGeometryTest = DBSupportTest;

PMSlot* slotOf(PMArmatureDisplay* display, const char* name)
{
    return PMSlot::from(display->getArmature()->getSlot(name));
}

TEST_F(SlotGeometryTest, AnImageIsAQuadOfItsRegionInTextureSpace)
{
    load(imageArmature(), atlas(100, 100, R"({"name":"img","x":10,"y":20,"width":30,"height":40})"),
         solidTexture(100, 100, {255, 255, 255, 255}), "quad");
    PMSlot* slot = slotOf(build("a", "quad"), "s");
    ASSERT_NE(slot, nullptr);
    ASSERT_EQ(slot->triangles.vertCount, 4);
    const SlotVertex* v = slot->triangles.verts;
    struct Expect {
        float x, y, u, v;
    };
    const Expect expected[4] = {{0, 0, 0.1f, 0.6f}, {30, 0, 0.4f, 0.6f}, {0, 40, 0.1f, 0.2f}, {30, 40, 0.4f, 0.2f}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(v[i].x, expected[i].x);
        EXPECT_FLOAT_EQ(v[i].y, expected[i].y);
        EXPECT_FLOAT_EQ(v[i].u, expected[i].u);
        EXPECT_FLOAT_EQ(v[i].v, expected[i].v);
    }
    EXPECT_EQ(std::vector<std::uint16_t>(slot->triangles.indices, slot->triangles.indices + 6),
              (std::vector<std::uint16_t>{0, 1, 2, 1, 3, 2}));
    // The world copy starts as the texture-space one.
    EXPECT_FLOAT_EQ(slot->worldVerts[3].u, 0.4f);
    // Centred on its bone (pivot 0.5, 0.5): the quad's corner at (-15, -20). The armature's y
    // flip and the slot's cancel out.
    EXPECT_FLOAT_EQ(slot->_localMat.m[12], -15.0f);
    EXPECT_FLOAT_EQ(slot->_localMat.m[13], -20.0f);
    EXPECT_FLOAT_EQ(slot->_localMat.m[5], 1.0f);
}

// A mesh slot "m" over region "img": positions, uvs and triangles as given.
std::string meshArmature(const char* vertices, const char* uvs, const char* triangles, const char* extra = "")
{
    return std::string(R"({"version":"5.5","name":"mesh","armature":[{"name":"a","bone":[{"name":"root"},)"
                       R"({"name":"b1","parent":"root","transform":{"x":100}}],"slot":[{"name":"m","parent":"root"}],)"
                       R"("skin":[{"slot":[{"name":"m","display":[{"name":"img","type":"mesh","vertices":)") +
           vertices + R"(,"uvs":)" + uvs + R"(,"triangles":)" + triangles + extra +
           R"(},{"name":"img2"}]}]}],"animation":[{"name":"still","duration":0}]}]})";
}

TEST_F(SlotGeometryTest, MeshVerticesAreFlippedAndRotatedRegionsTurnTheirUVs)
{
    load(meshArmature("[5,7,20,7,5,30]", "[0,0,1,0,0,1]", "[0,1,2]"),
         atlas(100, 100, R"({"name":"img","x":10,"y":20,"width":30,"height":40,"rotated":true},)"
                         R"({"name":"img2","x":0,"y":0,"width":8,"height":8})"),
         solidTexture(100, 100, {255, 255, 255, 255}), "mesh");
    PMSlot* slot = slotOf(build("a", "mesh"), "m");
    ASSERT_EQ(slot->triangles.vertCount, 3);
    const SlotVertex& first = slot->triangles.verts[0];
    EXPECT_FLOAT_EQ(first.x, 5.0f);
    EXPECT_FLOAT_EQ(first.y, -7.0f);
    // uv (0, 0) of a rotated region is its top right corner.
    EXPECT_FLOAT_EQ(first.u, (10.0f + 30.0f) / 100.0f);
    EXPECT_FLOAT_EQ(first.v, 20.0f / 100.0f);
    EXPECT_FLOAT_EQ(slot->boundsRect.getMinX(), 5.0f);
    EXPECT_FLOAT_EQ(slot->boundsRect.getMinY(), -30.0f);
    EXPECT_FLOAT_EQ(slot->boundsRect.size.width, 15.0f);
    EXPECT_FLOAT_EQ(slot->boundsRect.size.height, 23.0f);

    // An image after the mesh lowers the counts and keeps the arrays.
    slot->setDisplayIndex(1);
    EXPECT_EQ(slot->triangles.vertCount, 4);
    EXPECT_EQ(slot->triangles.indexCount, 6);
    EXPECT_GE(slot->vertCapacity(), 3u);
    slot->setDisplayIndex(0);
    EXPECT_EQ(slot->triangles.vertCount, 3);
}

TEST_F(SlotGeometryTest, TriangleIndicesPastTheMeshAreDrawnAsItsFirstVertex)
{
    load(meshArmature("[0,0,10,0,0,10]", "[0,0,1,0,0,1]", "[0,1,9]"),
         atlas(16, 16, R"({"name":"img","x":0,"y":0,"width":16,"height":16})"), solidTexture(16, 16, {0, 0, 0, 255}),
         "mesh");
    PMSlot* slot = slotOf(build("a", "mesh"), "m");
    ASSERT_EQ(slot->triangles.indexCount, 3);
    EXPECT_EQ(slot->triangles.indices[2], 0);
}

TEST_F(SlotGeometryTest, AMeshWithoutVerticesDrawsNoTriangles)
{
    load(meshArmature("[]", "[]", "[0,1,2]"), atlas(16, 16, R"({"name":"img","x":0,"y":0,"width":16,"height":16})"),
         solidTexture(16, 16, {0, 0, 0, 255}), "empty");
    PMSlot* slot = slotOf(build("a", "empty"), "m");
    EXPECT_EQ(slot->triangles.vertCount, 0);
    EXPECT_EQ(slot->triangles.indexCount, 0);
}

TEST_F(SlotGeometryTest, AWeightedMeshIsPlacedByItsBonesAlone)
{
    // Two vertices bound to bone b1 (at x 100), one shared half and half with root.
    load(meshArmature("[110,0,120,0,110,10]", "[0,0,1,0,0,1]", "[0,1,2]",
                      R"(,"slotPose":[1,0,0,1,0,0],"bonePose":[0,1,0,0,1,0,0,1,1,0,0,1,100,0],)"
                      R"("weights":[1,1,1,1,1,1,2,0,0.5,1,0.5])"),
         atlas(16, 16, R"({"name":"img","x":0,"y":0,"width":16,"height":16})"), solidTexture(16, 16, {0, 0, 0, 255}),
         "mesh");
    PMArmatureDisplay* display = build("a", "mesh");
    Bone* b1 = display->getArmature()->getBone("b1");
    b1->offset.y = 5;
    b1->invalidUpdate();
    frame();
    PMSlot* slot = slotOf(display, "m");
    ASSERT_EQ(slot->triangles.vertCount, 3);
    // The slot's own matrix is the identity with y flipped: vertices are in armature space.
    const float identityFlip[6] = {1, 0, -0.0f, -1, 0, 0};
    const int elements[6] = {0, 1, 4, 5, 12, 13};
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(slot->_localMat.m[elements[i]], identityFlip[i]);
    // Where a bone puts a point of its bind space, y flipped into the engine's.
    const auto place = [](const Bone* bone, float x, float y) {
        const Matrix& m = bone->globalTransformMatrix;
        return pellum2d::Vec2(m.a * x + m.c * y + m.tx, -(m.b * x + m.d * y + m.ty));
    };
    const Bone* root = display->getArmature()->getBone("root");
    const pellum2d::Vec2 v0 = place(b1, 10, 0);
    EXPECT_FLOAT_EQ(slot->triangles.verts[0].x, v0.x);
    EXPECT_FLOAT_EQ(slot->triangles.verts[0].y, v0.y);
    EXPECT_FLOAT_EQ(std::fabs(v0.y), 5.0f);  // moved by the bone's offset
    // Half where root puts it, half where b1 does.
    const pellum2d::Vec2 fromRoot = place(root, 110, 10);
    const pellum2d::Vec2 fromB1 = place(b1, 10, 10);
    EXPECT_FLOAT_EQ(slot->triangles.verts[2].x, (fromRoot.x + fromB1.x) / 2);
    EXPECT_FLOAT_EQ(slot->triangles.verts[2].y, (fromRoot.y + fromB1.y) / 2);
}

TEST_F(SlotGeometryTest, ColourMultipliersBecomeBytes)
{
    load(imageArmature(), atlas(16, 16, R"({"name":"img","x":0,"y":0,"width":16,"height":16})"),
         solidTexture(16, 16, {255, 255, 255, 255}), "quad");
    PMSlot* slot = slotOf(build("a", "quad"), "s");
    struct Case {
        float a, r, g, b;
        pellum2d::Color4B bytes;
    };
    const Case cases[] = {
        {0.5f, 1, 1, 1, {255, 255, 255, 127}},
        {1, 0.2f, 0, 1, {51, 0, 255, 255}},
        {2, -1, 1e30f, 0, {1, 0, 0, 254}},  // out of a byte: the low byte, or 0 beyond any integer
    };
    for (const Case& c : cases) {
        slot->_colorTransform.alphaMultiplier = c.a;
        slot->_colorTransform.redMultiplier = c.r;
        slot->_colorTransform.greenMultiplier = c.g;
        slot->_colorTransform.blueMultiplier = c.b;
        slot->_updateColor();
        EXPECT_EQ(slot->color.r, c.bytes.r);
        EXPECT_EQ(slot->color.g, c.bytes.g);
        EXPECT_EQ(slot->color.b, c.bytes.b);
        EXPECT_EQ(slot->color.a, c.bytes.a);
    }
}

// Armature "outer" shows armature "inner" in slot "holder", 50 to the right of its bone.
std::string nestedArmatures()
{
    return R"({"version":"5.5","name":"nest","armature":[)"
           R"({"name":"outer","bone":[{"name":"root"},{"name":"arm","parent":"root","transform":{"x":10}}],)"
           R"("slot":[{"name":"holder","parent":"arm"}],)"
           R"("skin":[{"slot":[{"name":"holder","display":[{"name":"inner","type":"armature","transform":{"x":50}}]}]}]},)"
           R"({"name":"inner","bone":[{"name":"root"}],"slot":[{"name":"s","parent":"root"}],)"
           R"("skin":[{"slot":[{"name":"s","display":[{"name":"img"}]}]}]}]})";
}

TEST_F(SlotGeometryTest, AChildArmaturesSlotsFollowTheirParentSlot)
{
    load(nestedArmatures(), atlas(16, 16, R"({"name":"img","x":0,"y":0,"width":4,"height":2})"),
         solidTexture(16, 16, {255, 255, 255, 255}), "nest");
    PMArmatureDisplay* display = build("outer", "nest");
    frame();
    Armature* outer = display->getArmature();
    PMSlot* holder = PMSlot::from(outer->getSlot("holder"));
    ASSERT_NE(holder->getChildArmature(), nullptr);
    PMSlot* inner = PMSlot::from(holder->getChildArmature()->getSlot("s"));
    inner->updateWorldMatrix();
    // The inner quad's corner: the holder at x 60, the quad centred (2, 1) around it.
    EXPECT_FLOAT_EQ(inner->_worldMat.m[12], 58.0f);
    EXPECT_FLOAT_EQ(inner->_worldMat.m[13], -1.0f);
    EXPECT_EQ(display->convertToRootSpace(pellum2d::Vec2(1, 2)).x, 1.0f);
    auto* innerDisplay = static_cast<PMArmatureDisplay*>(holder->getChildArmature()->getDisplay());
    EXPECT_EQ(innerDisplay->getRootDisplay(), display);
    EXPECT_FLOAT_EQ(innerDisplay->convertToRootSpace(pellum2d::Vec2(1, 2)).x, 61.0f);

    // The parent slot moves: the child's slot matrix follows at its next update.
    outer->getBone("arm")->offset.x = 20;
    outer->getBone("arm")->invalidUpdate();
    outer->advanceTime(0.0f);
    inner->updateWorldMatrix();
    EXPECT_FLOAT_EQ(inner->_worldMat.m[12], 78.0f);
}

// "self" shows itself; "a" and "b" show each other, two slots each (a build without limits
// would never end, or make 2^32 armatures).
std::string armaturesInsideThemselves()
{
    auto armature = [](const char* name, const char* child, int slots) {
        std::string json = std::string(R"({"name":")") + name + R"(","bone":[{"name":"root"}],"slot":[)";
        std::string skin;
        for (int i = 0; i < slots; ++i) {
            const std::string slot = "s" + std::to_string(i);
            json += (i ? "," : "") + std::string(R"({"name":")") + slot + R"(","parent":"root"})";
            skin += (i ? "," : "") + std::string(R"({"name":")") + slot + R"(","display":[{"name":")" + child +
                    R"(","type":"armature"}]})";
        }
        return json + R"(],"skin":[{"slot":[)" + skin + "]}]}";
    };
    return R"({"version":"5.5","name":"loops","armature":[)" + armature("self", "self", 1) + "," +
           armature("a", "b", 2) + "," + armature("b", "a", 2) + "]}";
}

TEST_F(SlotGeometryTest, ArmaturesNestedInThemselvesInTheDataAreBuiltWithinBounds)
{
    load(armaturesInsideThemselves(), atlas(16, 16, R"({"name":"img","x":0,"y":0,"width":4,"height":2})"),
         solidTexture(16, 16, {255, 255, 255, 255}), "loops");
    PMArmatureDisplay* self = build("self", "loops");
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(self->getArmature()->getSlot("s0")->getChildArmature(), nullptr);

    PMArmatureDisplay* a = build("a", "loops");
    ASSERT_NE(a, nullptr);
    // Depth first: each level's first slot holds the next level, down to the nesting limit.
    int depth = 0;
    for (Armature* at = a->getArmature(); at != nullptr; at = at->getSlot("s0")->getChildArmature()) ++depth;
    EXPECT_EQ(depth, PMSlot::kMaxNesting + 1);
    frame();

    // The next build starts a new count.
    PMArmatureDisplay* again = build("a", "loops");
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again->getArmature()->getSlot("s0")->getChildArmature(), nullptr);
}

TEST_F(SlotGeometryTest, AnArmatureShownInsideItselfIsDrawnAndUpdatedWithinBounds)
{
    load(nestedArmatures(), atlas(16, 16, R"({"name":"img","x":0,"y":0,"width":4,"height":2})"),
         solidTexture(16, 16, {255, 255, 255, 255}), "nest");
    PMArmatureDisplay* display = build("outer", "nest");
    Armature* outer = display->getArmature();
    Slot* holder = outer->getSlot("holder");
    Armature* inner = holder->getChildArmature();
    Slot* innerSlot = inner->getSlot("s");
    // The inner armature shows the outer one, which shows the inner one.
    innerSlot->setChildArmature(outer);
    frame();
    PMSlot::from(innerSlot)->updateWorldMatrix();
    EXPECT_NE(display->getRootDisplay(), nullptr);
    innerSlot->setChildArmature(nullptr);
}

// An armature has one owner: a disposed child armature leaves the slot that shows it, one taken
// over from its own display leaves it when that display is disposed, and another slot may not
// show an armature a slot holds. The pools then never hand out an armature a slot still shows.
TEST_F(SlotGeometryTest, AnArmatureShownByASlotHasThatSlotAsItsOnlyOwner)
{
    load(nestedArmatures(), atlas(16, 16, R"({"name":"img","x":0,"y":0,"width":4,"height":2})"),
         solidTexture(16, 16, {255, 255, 255, 255}), "nest");
    Slot* holder = build("outer", "nest")->getArmature()->getSlot("holder");
    Slot* other = build("outer", "nest")->getArmature()->getSlot("holder");
    Armature* built = holder->getChildArmature();
    ASSERT_NE(built, nullptr);

    // Another slot may not show it; that slot keeps what it shows.
    Armature* otherChild = other->getChildArmature();
    other->setChildArmature(built);
    EXPECT_EQ(other->getChildArmature(), otherChild);
    EXPECT_FALSE(PMSlot::canShowChildArmature(other, built));

    built->dispose();
    EXPECT_EQ(holder->getChildArmature(), nullptr);
    EXPECT_EQ(holder->getDisplayList()[0].first, nullptr);
    frame();

    // Taken over from the display that built it; disposing that display takes it out again.
    PMArmatureDisplay* single = build("inner", "nest");
    holder->setChildArmature(single->getArmature());
    ASSERT_EQ(holder->getChildArmature(), single->getArmature());
    single->dispose();
    EXPECT_EQ(holder->getChildArmature(), nullptr);
    frame();
    BaseObject::clearPool(0);
    frame();
    PMArmatureDisplay* fresh = build("inner", "nest");
    EXPECT_EQ(holder->getChildArmature(), nullptr);
    EXPECT_EQ(fresh->getArmature()->_holderSlot, nullptr);
    frame();
}

// An armature the core is to return at its next advance, returned and deleted by another way
// first (a pool that keeps nothing): the core does not return it again.
TEST_F(SlotGeometryTest, TheCoreForgetsAnArmatureReturnedBeforeItsTurn)
{
    load(nestedArmatures(), atlas(16, 16, R"({"name":"img","x":0,"y":0,"width":4,"height":2})"),
         solidTexture(16, 16, {255, 255, 255, 255}), "nest");
    PMArmatureDisplay* display = build("outer", "nest");
    Armature* outer = display->getArmature();
    Armature* inner = outer->getSlot("holder")->getChildArmature();
    ASSERT_NE(inner, nullptr);
    BaseObject::setMaxCount(Armature::getTypeIndex(), 0);
    outer->dispose();
    inner->returnToPool();  // leaves its slot and is deleted at once
    outer->returnToPool();
    frame();
    BaseObject::setMaxCount(Armature::getTypeIndex(), 3000);
    EXPECT_EQ(display->getArmature(), nullptr);
}

} // namespace
} // namespace dbsupport
