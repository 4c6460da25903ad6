// Attachment geometry: region placement and texture coordinates, mesh texture coordinates,
// world vertices of weighted and unweighted attachments, linked meshes and copies, the geometry
// of meshes prepared for drawing, and end slots that clipping attachments outlive.
#include <gtest/gtest.h>

#include "SpineTestSupport.h"

using namespace spine;
using namespace spinetest;

namespace {

// Makes a 100 by 50 region with nothing trimmed, as its original size equals its packed size. The
// caller deletes it.
RegionAttachment* makeRegion()
{
    auto* region = new RegionAttachment(String("r"));
    region->setWidth(100);
    region->setHeight(50);
    region->setRegionWidth(100);
    region->setRegionHeight(50);
    region->setRegionOriginalWidth(100);
    region->setRegionOriginalHeight(50);
    // Has to come after the setters, because the corner offsets are worked out from the sizes at
    // this moment.
    region->updateOffset();
    return region;
}

// Two bones: root at (10, 20) unrotated, child at local (5, 0) rotated 90 degrees.
struct Rig {
    SkeletonData data;
    Skeleton* skeleton;
    Rig()
    {
        BoneData* root = addBone(data, "root", nullptr, 10, 20);
        addBone(data, "child", root, 5, 0, 90);
        addSlot(data, "slot", root);
        skeleton = new Skeleton(&data);
        // Without this the bones would have no world positions for the vertex tests to use.
        skeleton->updateWorldTransform();
    }
    // Runs before the members are destroyed, so the skeleton goes while the data it was built on
    // still exists.
    ~Rig() { delete skeleton; }
    Slot& slot() { return *skeleton->getSlots()[0]; }
};

} // namespace

// Offsets are stored from the bottom left corner, but world vertices start at the bottom right.
// The root only shifts by (10, 20), so the first world vertex is (50 + 10, -25 + 20) = (60, -5).
TEST(SpineRegionAttachment, OffsetsAndWorldVerticesStartBottomRight)
{
    RegionAttachment* region = makeRegion();
    const float expected[8] = {-50, -25, -50, 25, 50, 25, 50, -25};
    for (int i = 0; i < 8; i++) EXPECT_FLOAT_EQ(expected[i], region->getOffset()[i]) << i;

    Rig rig;
    float out[8];
    region->computeWorldVertices(rig.skeleton->getBones()[0][0], out, 0, 2);
    const float world[8] = {60, -5, -40, -5, -40, 45, 60, 45};
    for (int i = 0; i < 8; i++) EXPECT_FLOAT_EQ(world[i], out[i]) << i;
    delete region;
}

// Turning the region moves each coordinate pair one corner along: the straight list's last pair,
// (1, 0), comes first and the others follow in the same order.
TEST(SpineRegionAttachment, UVsByRotation)
{
    RegionAttachment region(String("r"));
    region.setUVs(0, 0, 1, 1, false);
    const float straight[8] = {1, 1, 0, 1, 0, 0, 1, 0};
    for (int i = 0; i < 8; i++) EXPECT_EQ(straight[i], region.getUVs()[i]) << i;
    region.setUVs(0, 0, 1, 1, true);
    const float rotated[8] = {1, 0, 1, 1, 0, 1, 0, 0};
    for (int i = 0; i < 8; i++) EXPECT_EQ(rotated[i], region.getUVs()[i]) << i;
}

// The region spans 0.5 in both u and v, and the vertex is at (0.5, 0) in it. Upright: u = 0.5 +
// 0.5 * 0.5 = 0.75 and v = 0.25. At 90 the axes swap: u = 0.5 + 0 * 0.5 = 0.5 and v = 0.25 + (1 -
// 0.5) * 0.5 = 0.5. An angle such as 45 is treated as upright.
TEST(SpineMeshAttachment, UpdateUVsByDegrees)
{
    MeshAttachment mesh(String("m"));
    mesh.setRegionU(0.5f);
    mesh.setRegionV(0.25f);
    mesh.setRegionU2(1.0f);
    mesh.setRegionV2(0.75f);
    mesh.setRegionWidth(64);
    mesh.setRegionHeight(64);
    mesh.setRegionOriginalWidth(64);
    mesh.setRegionOriginalHeight(64);
    mesh.getRegionUVs().add(0.5f);
    mesh.getRegionUVs().add(0.0f);
    const struct {
        int degrees;
        float u, v;
    } cases[] = {{0, 0.75f, 0.25f}, {45, 0.75f, 0.25f}, {90, 0.5f, 0.5f}, {180, 0.75f, 0.75f}, {270, 1.0f, 0.5f}};
    for (const auto& c : cases) {
        mesh.setRegionDegrees(c.degrees);
        // The coordinates are not refreshed by setting the degrees, so each case updates them
        // before reading.
        mesh.updateUVs();
        ASSERT_EQ(2u, mesh.getUVs().size());
        EXPECT_FLOAT_EQ(c.u, mesh.getUVs()[0]) << c.degrees;
        EXPECT_FLOAT_EQ(c.v, mesh.getUVs()[1]) << c.degrees;
    }
}

TEST(SpineVertexAttachment, IdsStepBy2048AndCopiesGetFreshOnes)
{
    BoundingBoxAttachment first(String("a"));
    BoundingBoxAttachment second(String("b"));
    // The mask takes the difference modulo 2^27, so ids that wrap round there still compare as one
    // step apart.
    EXPECT_EQ(2048, (second.getId() - first.getId()) & 0x7FFFFFF);
    EXPECT_EQ(0, first.getId() % 2048);
    Attachment* copy = first.copy();
    EXPECT_NE(first.getId(), static_cast<BoundingBoxAttachment*>(copy)->getId());
    // An original answers for its own deform keys.
    EXPECT_EQ(&first, first.getDeformAttachment());
    delete copy;
}

TEST(SpineVertexAttachment, UnweightedWorldVerticesAndDeform)
{
    Rig rig;
    BoundingBoxAttachment box(String("box"));
    const float local[6] = {0, 0, 1, 0, 0, 2};
    for (float f : local) box.getVertices().add(f);
    box.setWorldVerticesLength(6);

    float out[6] = {-1, -1, -1, -1, -1, -1};
    // A count of 0 must write nothing, so the -1 stays.
    box.computeWorldVertices(rig.slot(), 0, 0, out, 0, 2);
    EXPECT_EQ(-1, out[0]);

    // Start and count are in floats, not vertices: 2 skips the vertex (0, 0), and 4 covers (1, 0)
    // and (0, 2). Output still begins at out[0], and the root adds (10, 20).
    box.computeWorldVertices(rig.slot(), 2, 4, out, 0, 2);
    EXPECT_FLOAT_EQ(11, out[0]);
    EXPECT_FLOAT_EQ(20, out[1]);
    EXPECT_FLOAT_EQ(10, out[2]);
    EXPECT_FLOAT_EQ(22, out[3]);

    // A non-empty deform list replaces the vertices.
    Vector<float>& deform = rig.slot().getDeform();
    for (float f : {5.0f, 5.0f, 6.0f, 5.0f, 5.0f, 6.0f}) deform.add(f);
    // Now the vertices are (5, 5), (6, 5) and (5, 6), so the first lands at (15, 25) and the last
    // y is 20 + 6 = 26. The box's own values play no part.
    box.computeWorldVertices(rig.slot(), 0, 6, out, 0, 2);
    EXPECT_FLOAT_EQ(15, out[0]);
    EXPECT_FLOAT_EQ(25, out[1]);
    EXPECT_FLOAT_EQ(26, out[5]);
}

TEST(SpineVertexAttachment, WeightedWorldVerticesAndBadBoneIndex)
{
    Rig rig;
    BoundingBoxAttachment box(String("box"));
    // Vertex 0: bone 0 fully. Vertex 1: half bone 0, half bone 1, both at local (2, 0).
    for (size_t b : {1, 0, 2, 0, 1}) box.getBones().add(b);
    // Three floats per influence: local x, local y and weight. The bone list holds a count and
    // then that many indices for each vertex, so both lists have to be walked together.
    for (float f : {1.0f, 1.0f, 1.0f, 2.0f, 0.0f, 0.5f, 2.0f, 0.0f, 0.5f}) box.getVertices().add(f);
    box.setWorldVerticesLength(4);

    float out[4];
    box.computeWorldVertices(rig.slot(), 0, 4, out, 0, 2);
    EXPECT_FLOAT_EQ(11, out[0]);
    EXPECT_FLOAT_EQ(21, out[1]);
    // Bone 0 puts (2, 0) at (12, 20); the child (at 15, 20, rotated 90) at (15, 22).
    EXPECT_FLOAT_EQ(13.5f, out[2]);
    // The two halves average to x = (12 + 15) / 2 = 13.5 and y = (20 + 22) / 2 = 21.
    EXPECT_FLOAT_EQ(21.0f, out[3]);

    // Skipping the first vertex starts at the second.
    float second[2];
    // Vertices have different numbers of influences, so the start cannot be found by multiplying;
    // the first vertex's entries have to be counted past.
    box.computeWorldVertices(rig.slot(), 2, 2, second, 0, 2);
    EXPECT_FLOAT_EQ(13.5f, second[0]);

    // Weighted deform offsets are added per influence.
    for (float f : {1.0f, 0.0f, 0.0f, 2.0f, 0.0f, 2.0f}) rig.slot().getDeform().add(f);
    // The first vertex moves by (1, 0) to x = 12. The second sits at local (2, 2) for both bones:
    // the root puts it at (12, 22) and the child, turned 90, at (13, 22), so y is 22.
    box.computeWorldVertices(rig.slot(), 0, 4, out, 0, 2);
    EXPECT_FLOAT_EQ(12, out[0]);
    EXPECT_FLOAT_EQ(22.0f, out[3]);
    // Emptied so that the next run works from the plain weighted vertices.
    rig.slot().getDeform().clear();

    // A bone index beyond the skeleton's bones stops the computation instead of reading past it.
    box.getBones()[4] = 7;
    float guarded[4] = {-1, -1, -1, -1};
    // The guard reports on standard output, so that is captured to look for its message.
    testing::internal::CaptureStdout();
    box.computeWorldVertices(rig.slot(), 0, 4, guarded, 0, 2);
    std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, output.find("out of range"));
    // The bad index is the second influence of the second vertex. Nothing is written for that
    // vertex, not even the half its valid bone had added.
    EXPECT_EQ(-1, guarded[2]);
}

TEST(SpineMeshAttachment, LinkedMeshesAndCopies)
{
    // Static so that the dispose function, a lambda without captures, can reach it, and set to 0
    // each time because it outlives a run.
    static int disposed;
    disposed = 0;
    int texture = 0;
    auto* parent = new MeshAttachment(String("m"));
    parent->setRendererObject(&texture, [](void*) { disposed++; });
    for (float f : {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f}) parent->getVertices().add(f);
    for (float f : {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f}) parent->getRegionUVs().add(f);
    for (unsigned short t : {0, 1, 2}) parent->getTriangles().add(t);
    parent->getEdges().add(0);
    parent->getEdges().add(1);
    parent->setWorldVerticesLength(6);
    parent->setRegionU2(1);
    parent->setRegionV2(1);
    parent->setRegionWidth(1);
    parent->setRegionHeight(1);
    parent->setRegionOriginalWidth(1);
    parent->setRegionOriginalHeight(1);
    parent->getColor().set(0.5f, 0.5f, 0.5f, 1);

    // A linked mesh takes over the parent's geometry, color and renderer object. Its texture
    // coordinates are ready as well, although updateUVs is not called here.
    MeshAttachment* linked = parent->newLinkedMesh();
    EXPECT_EQ(parent, linked->getParentMesh());
    EXPECT_EQ(&texture, linked->getRendererObject());
    EXPECT_EQ(3u, linked->getTriangles().size());
    EXPECT_EQ(6u, linked->getUVs().size());
    EXPECT_EQ(0.5f, linked->getColor().r);

    auto* copyOfLinked = static_cast<MeshAttachment*>(linked->copy());
    // Copying a linked mesh links the copy to the same parent, not to the mesh it was copied from.
    EXPECT_EQ(parent, copyOfLinked->getParentMesh());
    auto* copy = static_cast<MeshAttachment*>(parent->copy());
    EXPECT_EQ(nullptr, copy->getParentMesh());
    EXPECT_EQ(2u, copy->getEdges().size());

    linked->setParentMesh(nullptr);
    // Dropping the link leaves the vertices in place; it does not empty the mesh.
    EXPECT_EQ(6u, linked->getVertices().size());

    delete linked;
    delete copyOfLinked;
    delete copy;
    // The other three shared the renderer object but not the duty to dispose of it, which stays
    // with the parent it was given to.
    EXPECT_EQ(0, disposed);
    delete parent;
    EXPECT_EQ(1, disposed);
}

TEST(SpineMeshAttachment, GeometryPreparedForDrawingStays)
{
    int prepared = 0;
    auto* mesh = new MeshAttachment(String("m"));
    for (unsigned short t : {0, 1, 2}) mesh->getTriangles().add(t);
    auto* parent = new MeshAttachment(String("p"));
    for (unsigned short t : {0, 1, 2, 2, 3, 0}) parent->getTriangles().add(t);

    // The dispose function is what marks the mesh as having render data, even one that does
    // nothing.
    mesh->setRendererObject(&prepared, [](void*) {});
    // The address is kept as well as the size, because render data may point into this buffer and
    // a reallocation of equal size would break it.
    const unsigned short* triangles = mesh->getTriangles().buffer();
    EXPECT_FALSE(mesh->setParentMesh(parent));
    EXPECT_EQ(nullptr, mesh->getParentMesh());
    EXPECT_EQ(triangles, mesh->getTriangles().buffer());
    EXPECT_EQ(3u, mesh->getTriangles().size());
    // Clearing the parent changes no geometry, so it is still allowed.
    EXPECT_TRUE(mesh->setParentMesh(nullptr));

    // Without render data (a copy's renderer object has no dispose function) it takes the parent.
    mesh->setRendererObject(&prepared);
    EXPECT_TRUE(mesh->setParentMesh(parent));
    EXPECT_EQ(6u, mesh->getTriangles().size());
    delete mesh;
    delete parent;
}

// An end slot has to know every clipping attachment that points at it, so that it can clear them
// when its data is deleted. The four here cover a plain one, a copy, one moved to another slot and
// one deleted early.
TEST(SpineClippingAttachment, ForgetsAnEndSlotWhoseDataIsDeleted)
{
    auto* data = new SkeletonData();
    SlotData* end = addSlot(*data, "end", addBone(*data, "root", nullptr));
    SkeletonData other;
    SlotData* otherEnd = addSlot(other, "end", addBone(other, "root", nullptr));

    auto* clip = new ClippingAttachment(String("c"));
    clip->setEndSlot(end);
    // The copy takes the end slot without a call to setEndSlot here, and still has to be told when
    // the slot goes.
    auto* copy = static_cast<ClippingAttachment*>(clip->copy());
    auto* moved = new ClippingAttachment(String("m"));
    moved->setEndSlot(end);
    // Moving on has to undo the tie to the first slot, or deleting that slot would clear the new
    // one.
    moved->setEndSlot(otherEnd);
    auto* gone = new ClippingAttachment(String("g"));
    gone->setEndSlot(end);
    // Gone before its end slot is, so the deletion below must not write to it.
    delete gone;

    delete data;
    EXPECT_EQ(nullptr, clip->getEndSlot());
    EXPECT_EQ(nullptr, copy->getEndSlot());
    EXPECT_EQ(otherEnd, moved->getEndSlot());
    delete copy;
    delete clip;
    delete moved;
}

TEST(SpineAttachment, PlainCopies)
{
    auto* path = new PathAttachment(String("p"));
    path->setClosed(true);
    path->getLengths().add(3);
    path->getVertices().add(1);
    auto* pathCopy = static_cast<PathAttachment*>(path->copy());
    EXPECT_TRUE(pathCopy->isClosed());
    EXPECT_EQ(1u, pathCopy->getLengths().size());
    EXPECT_EQ(1u, pathCopy->getVertices().size());
    // A copy starts with no holders of its own, whatever the count on the original.
    EXPECT_EQ(0, pathCopy->getRefCount());

    SkeletonData data;
    SlotData* endSlot = addSlot(data, "end", addBone(data, "root", nullptr));
    auto* clip = new ClippingAttachment(String("c"));
    clip->setEndSlot(endSlot);
    auto* clipCopy = static_cast<ClippingAttachment*>(clip->copy());
    EXPECT_EQ(endSlot, clipCopy->getEndSlot());

    RegionAttachment* region = makeRegion();
    // The offsets are not recomputed after this, so they still belong to x = 0. The copy is
    // expected to carry both as they are, 3 and -50, rather than work out -47.
    region->setX(3);
    auto* regionCopy = static_cast<RegionAttachment*>(region->copy());
    EXPECT_EQ(3.0f, regionCopy->getX());
    EXPECT_FLOAT_EQ(-50.0f, regionCopy->getOffset()[0]);

    // A copy of a vertex attachment follows the original's deform keys and holds it: copies go first.
    for (Attachment* a : std::initializer_list<Attachment*>{pathCopy, path, clipCopy, clip, regionCopy, region})
        delete a;
}
