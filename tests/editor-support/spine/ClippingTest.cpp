// Clipping, triangulation, bounds and the vertex effects.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "SpineTestSupport.h"

using namespace spine;
using namespace spinetest;

namespace {

// Takes a flat list of x, y pairs, the layout that the clipping and triangulation calls below work
// on.
Vector<float> polygon(std::initializer_list<float> values)
{
    Vector<float> v;
    for (float f : values) v.add(f);
    return v;
}

std::vector<float> toStd(const Vector<float>& v) { return std::vector<float>(v.buffer(), v.buffer() + v.size()); }

// A skeleton whose single slot holds a clipping attachment, the square (0,0)-(10,10).
struct ClipRig {
    SkeletonData data;
    Skeleton* skeleton;
    // The attachment belongs to the rig and is put in no skin; the tests hand it to clipStart
    // themselves.
    ClippingAttachment clip{String("clip")};
    ClipRig(std::initializer_list<float> vertices)
    {
        BoneData* root = addBone(data, "root", nullptr);
        SlotData* clipSlot = addSlot(data, "clip", root);
        addSlot(data, "inner", root);
        // The second slot, "inner", ends the clipping: clipEnd has an effect only when it is given
        // that slot, or no slot at all.
        clip.setEndSlot(data.getSlots()[1]);
        for (float f : vertices) clip.getVertices().add(f);
        // The length counts floats, not points: four corners make 8.
        clip.setWorldVerticesLength(vertices.size());
        skeleton = new Skeleton(&data);
        skeleton->updateWorldTransform();
        (void)clipSlot;
    }
    // Runs before the members are destroyed, so the skeleton goes while the data it was built from
    // still exists.
    ~ClipRig() { delete skeleton; }
    Slot& slot(int i) { return *skeleton->getSlots()[i]; }
};

} // namespace

TEST(SpineClipping, MakeClockwiseReversesCounterClockwise)
{
    // With y pointing up these corners run counter-clockwise. The reversal turns the order of the
    // points round but keeps each x before its y.
    Vector<float> square = polygon({0, 0, 1, 0, 1, 1, 0, 1});
    SkeletonClipping::makeClockwise(square);
    EXPECT_EQ((std::vector<float>{0, 1, 1, 1, 1, 0, 0, 0}), toStd(square));
    // A polygon that is already clockwise must come back unchanged.
    SkeletonClipping::makeClockwise(square);
    EXPECT_EQ((std::vector<float>{0, 1, 1, 1, 1, 0, 0, 0}), toStd(square));
}

TEST(SpineTriangulator, EarClippingAndConvexMerge)
{
    Triangulator triangulator;
    Vector<float> square = polygon({0, 0, 0, 1, 1, 1, 1, 0});
    Vector<int>& triangles = triangulator.triangulate(square);
    // The call returns a reference, so the result is copied before the triangulator is used again.
    std::vector<int> got(triangles.buffer(), triangles.buffer() + triangles.size());
    // The values are point numbers, not float offsets. Point 0 is cut off first with its
    // neighbours 3 and 1, which leaves 3, 1, 2; n points give n - 2 triangles.
    EXPECT_EQ((std::vector<int>{3, 0, 1, 3, 1, 2}), got);

    Vector<float> triangle = polygon({0, 0, 0, 1, 1, 1});
    Vector<int>& single = triangulator.triangulate(triangle);
    EXPECT_EQ((std::vector<int>{2, 0, 1}), std::vector<int>(single.buffer(), single.buffer() + single.size()));

    // A convex hexagon merges back into one polygon holding all its points.
    Vector<float> hexagon = polygon({2, 0, 1, 0, 0, 1, 1, 2, 2, 2, 3, 1});
    SkeletonClipping::makeClockwise(hexagon);
    Vector<Vector<float>*>& convex = triangulator.decompose(hexagon, triangulator.triangulate(hexagon));
    ASSERT_EQ(1u, convex.size());
    // Six points of two floats each, so no point was lost or doubled in the merge.
    EXPECT_EQ(12u, convex[0]->size());

    // A concave L shape needs more than one convex piece.
    Vector<float> ell = polygon({0, 0, 2, 0, 2, 1, 1, 1, 1, 2, 0, 2});
    // These points run counter-clockwise and are reversed here; the hexagon above was clockwise
    // already.
    SkeletonClipping::makeClockwise(ell);
    Vector<Vector<float>*>& pieces = triangulator.decompose(ell, triangulator.triangulate(ell));
    // Only a lower bound, because an L can be cut into convex pieces in several ways.
    EXPECT_GE(pieces.size(), 2u);
}

TEST(SpineClipping, TrianglesOutsideInsideAndAcross)
{
    ClipRig rig({0, 0, 10, 0, 10, 10, 0, 10});
    SkeletonClipping clipping;
    // The return value is the number of convex pieces in the clip polygon, one for a square.
    EXPECT_EQ(1u, clipping.clipStart(rig.slot(0), &rig.clip));
    EXPECT_TRUE(clipping.isClipping());
    ClippingAttachment other(String("other"));
    // A clip that starts while another is active is refused with 0, and the square stays in force
    // for the triangles below.
    EXPECT_EQ(0u, clipping.clipStart(rig.slot(0), &other));

    // Three triangles: wholly outside, wholly inside, and across the right edge.
    float vertices[] = {20, 20, 30, 20, 20, 30, 1, 1, 4, 1, 1, 4, 5, 2, 15, 2, 5, 8};
    float uvs[] = {0, 0, 1, 0, 0, 1, 0.1f, 0.1f, 0.4f, 0.1f, 0.1f, 0.4f, 0, 0, 1, 0, 0, 1};
    unsigned short outside[] = {0, 1, 2};
    // The 3 counts indices, not triangles, and the 2 is the step in floats from one vertex to the
    // next.
    clipping.clipTriangles(vertices, outside, 3, uvs, 2);
    EXPECT_EQ(0u, clipping.getClippedVertices().size());
    EXPECT_EQ(0u, clipping.getClippedTriangles().size());

    unsigned short insideThenAcross[] = {3, 4, 5, 6, 7, 8};
    clipping.clipTriangles(vertices, insideThenAcross, 6, uvs, 2);
    Vector<float>& clipped = clipping.getClippedVertices();
    Vector<unsigned short>& clippedTriangles = clipping.getClippedTriangles();
    // The inner triangle keeps 3 points, 6 floats. The other loses its right corner at x = 10 and
    // becomes the four-sided (5,2), (10,2), (10,5), (5,8), at least 8 floats.
    ASSERT_GE(clipped.size(), 6u + 8u);
    // The inner triangle begins at float 6 of the input, after the three points of the outside
    // one.
    for (int i = 0; i < 6; i++) EXPECT_FLOAT_EQ(vertices[6 + i], clipped[i]) << i;
    EXPECT_FLOAT_EQ(0.4f, clipping.getClippedUVs()[2]);
    // Indices are numbered anew for the output: input points 3 to 5 become 0 to 2, and the cut
    // triangle starts at 3.
    EXPECT_EQ(0, clippedTriangles[0]);
    EXPECT_EQ(2, clippedTriangles[2]);
    EXPECT_EQ(3, clippedTriangles[3]);
    for (size_t i = 6; i < clipped.size(); i += 2) {
        EXPECT_LE(clipped[i], 10.0f + 1e-4f);
        // The texture coordinates follow the triangle's own mapping: u = (x - 5) / 10.
        EXPECT_NEAR((clipped[i] - 5) / 10, clipping.getClippedUVs()[i], 1e-4);
    }
    // The last index names the last vertex, so the indices and the vertex array end together.
    EXPECT_EQ(clipped.size() / 2, static_cast<size_t>(clippedTriangles[clippedTriangles.size() - 1]) + 1);

    // Slot 0 is not the end slot, so clipping goes on; slot 1 is, and it also empties the results.
    clipping.clipEnd(rig.slot(0));
    EXPECT_TRUE(clipping.isClipping());
    clipping.clipEnd(rig.slot(1));
    EXPECT_FALSE(clipping.isClipping());
    EXPECT_EQ(0u, clipping.getClippedVertices().size());
}

TEST(SpineClipping, ConcaveClipPolygon)
{
    // An L shape: the square (0,0)-(10,10) without its upper-right quarter.
    ClipRig rig({0, 0, 10, 0, 10, 5, 5, 5, 5, 10, 0, 10});
    SkeletonClipping clipping;
    EXPECT_GE(clipping.clipStart(rig.slot(0), &rig.clip), 2u);
    // A triangle in the removed quarter gives nothing; one in the lower-left quarter keeps its
    // whole area, however the convex pieces cut it.
    float vertices[] = {6, 6, 9, 6, 6, 9, 1, 1, 3, 1, 1, 3};
    float uvs[12] = {};
    unsigned short cut[] = {0, 1, 2};
    clipping.clipTriangles(vertices, cut, 3, uvs, 2);
    EXPECT_EQ(0u, clipping.getClippedVertices().size());
    unsigned short kept[] = {3, 4, 5};
    clipping.clipTriangles(vertices, kept, 3, uvs, 2);
    Vector<float>& v = clipping.getClippedVertices();
    Vector<unsigned short>& t = clipping.getClippedTriangles();
    float area = 0;
    for (size_t i = 0; i + 2 < t.size(); i += 3) {
        float ax = v[t[i] * 2], ay = v[t[i] * 2 + 1], bx = v[t[i + 1] * 2], by = v[t[i + 1] * 2 + 1];
        float cx = v[t[i + 2] * 2], cy = v[t[i + 2] * 2 + 1];
        // Half the cross product is the triangle's area, and fabs makes the winding irrelevant.
        // The kept triangle has legs of 2, so the pieces must add up to 2 * 2 / 2 = 2; an overlap
        // or a gap would change the sum.
        area += std::fabs((bx - ax) * (cy - ay) - (cx - ax) * (by - ay)) / 2;
    }
    EXPECT_NEAR(2.0f, area, 1e-4);
    clipping.clipEnd();
}

TEST(SpineSkeletonBounds, PolygonTestsAndQueries)
{
    // Bounds that were never updated report a size of zero and find nothing, and a polygon without
    // points contains nothing.
    SkeletonBounds empty;
    EXPECT_EQ(0.0f, empty.getWidth());
    EXPECT_EQ(0.0f, empty.getHeight());
    EXPECT_EQ(nullptr, empty.containsPoint(1, 1));
    Polygon none;
    EXPECT_FALSE(empty.containsPoint(&none, 0, 0));

    SkeletonData data;
    // The root stands at x = 10, so the box from (0,0) to (4,4) lies at (10,0) to (14,4) in the
    // world. All queries below use world coordinates.
    BoneData* root = addBone(data, "root", nullptr, 10, 0);
    addSlot(data, "box", root, "box");
    Skin* skin = addSkin(data, "default");
    auto* box = new BoundingBoxAttachment(String("box"));
    for (float f : {0.0f, 0.0f, 4.0f, 0.0f, 4.0f, 4.0f, 0.0f, 4.0f}) box->getVertices().add(f);
    box->setWorldVerticesLength(8);
    skin->setAttachment(0, String("box"), box);
    Skeleton skeleton(&data);
    skeleton.updateWorldTransform();

    SkeletonBounds bounds;
    bounds.update(skeleton, true);
    EXPECT_FLOAT_EQ(4, bounds.getWidth());
    EXPECT_FLOAT_EQ(4, bounds.getHeight());
    EXPECT_TRUE(bounds.aabbcontainsPoint(12, 2));
    EXPECT_FALSE(bounds.aabbcontainsPoint(2, 2));
    // This segment enters through the left side at (10,2). The next one stops at x = 9, short of
    // the box.
    EXPECT_TRUE(bounds.aabbintersectsSegment(8, 1, 12, 3));
    EXPECT_FALSE(bounds.aabbintersectsSegment(0, 0, 9, 9));
    EXPECT_EQ(box, bounds.containsPoint(12, 2));
    EXPECT_EQ(nullptr, bounds.containsPoint(15, 2));
    // The segment passes right through at y = 2 with both ends outside, so it is the crossing of
    // the edges that counts.
    EXPECT_EQ(box, bounds.intersectsSegment(8, 2, 16, 2));
    EXPECT_EQ(nullptr, bounds.intersectsSegment(0, 10, 20, 10));
    Polygon* polygon = bounds.getPolygon(box);
    ASSERT_NE(nullptr, polygon);
    // Half-open in y: a point on the top edge is inside, one on the bottom edge outside.
    EXPECT_FALSE(bounds.containsPoint(polygon, 12, 0));
    EXPECT_TRUE(bounds.containsPoint(polygon, 12, 4));
    EXPECT_EQ(nullptr, bounds.getPolygon(nullptr));
}

TEST(SpineVertexEffects, JitterAndSwirl)
{
    JitterVertexEffect jitter(2, 0);
    Color light(1, 1, 1, 1), dark(0, 0, 0, 0);
    // The offsets are random, so only the range 5 - 2 to 5 + 2 can be checked, over many draws.
    // The y jitter of 0 must leave y exactly as it was.
    for (int i = 0; i < 50; i++) {
        float x = 5, y = 7, u = 0.5f, v = 0.25f;
        jitter.transform(x, y, u, v, light, dark);
        EXPECT_GE(x, 3.0f);
        EXPECT_LE(x, 7.0f);
        EXPECT_EQ(7.0f, y);
        EXPECT_EQ(0.5f, u);
    }

    // Declared before the effect that is given it, so it is destroyed after that effect.
    PowOutInterpolation interpolation(2);
    SwirlVertexEffect swirl(10, interpolation);
    // The setter takes degrees and the getter returns radians.
    swirl.setAngle(90);
    EXPECT_NEAR(1.5707964f, swirl.getAngle(), 1e-6);
    swirl.setCenterX(1);
    SkeletonData data;
    Skeleton skeleton(&data);
    skeleton.setPosition(100, 0);
    // The world centre is worked out here from the skeleton's position, 100 + 1, so begin has to
    // come after setPosition and before any transform.
    swirl.begin(skeleton);
    EXPECT_EQ(101.0f, swirl.getWorldX());

    // Exactly 10 from the centre at 101, on the edge of the radius, where the vertex must not
    // move.
    float x = 111, y = 0, u = 0, v = 0;
    swirl.transform(x, y, u, v, light, dark);
    EXPECT_EQ(111.0f, x);
    EXPECT_EQ(0.0f, y);
    // Half way to the edge: a turn of angle * interpolation(0.5) = 90 * 0.75 degrees.
    x = 106;
    y = 0;
    swirl.transform(x, y, u, v, light, dark);
    const float turn = 67.5f * MathUtil::Deg_Rad;
    // The turn keeps the distance of 5 from the centre and changes only the direction.
    EXPECT_NEAR(101 + 5 * std::cos(turn), x, 1e-4);
    EXPECT_NEAR(5 * std::sin(turn), y, 1e-4);
    swirl.end();
}
