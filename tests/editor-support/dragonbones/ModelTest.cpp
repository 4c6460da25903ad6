// The data model: registries, bone order, user data, bounding-box tests and the word tables.
#include "DragonBonesTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

using namespace dragonBones;

// Builds data objects directly, without a parser, and checks how they store, order and look up
// their parts. Pooled objects come from borrowObject and are linked through the add calls;
// returning the outermost container to the pool then ends the test. Bone sorting is checked twice,
// by a small traced case and against a plain reference implementation run on random input. User
// data and bounding boxes are ordinary stack objects, and the last test reads the parser's static
// word tables.
TEST(DragonBonesModel, FirstSkinIsDefaultAndDuplicatesIgnored)
{
    auto* armature = BaseObject::borrowObject<ArmatureData>();
    auto* first = BaseObject::borrowObject<SkinData>();
    first->name = "first";
    auto* named = BaseObject::borrowObject<SkinData>();
    named->name = "default";
    auto* duplicate = BaseObject::borrowObject<SkinData>();
    duplicate->name = "first";
    armature->addSkin(first);
    armature->addSkin(named);
    armature->addSkin(duplicate);
    // The first skin added becomes the default, even though a later one is named "default".
    EXPECT_EQ(armature->defaultSkin, first);
    EXPECT_EQ(armature->getSkin("first"), first);
    // The armature ignored this skin because its name was taken, so it has to be returned on its
    // own. The other two go back with the armature.
    duplicate->returnToPool();
    armature->returnToPool();
}

TEST(DragonBonesModel, SortBonesPlacesParentsAndIKTargetsFirst)
{
    auto* armature = BaseObject::borrowObject<ArmatureData>();
    auto* child = BaseObject::borrowObject<BoneData>();
    child->name = "child";
    auto* parent = BaseObject::borrowObject<BoneData>();
    parent->name = "parent";
    auto* target = BaseObject::borrowObject<BoneData>();
    target->name = "target";
    child->parent = parent;
    // The child is added before its parent, so insertion order alone would give the wrong result.
    armature->addBone(child);
    armature->addBone(parent);
    armature->addBone(target);
    auto* ik = BaseObject::borrowObject<IKConstraintData>();
    ik->name = "ik";
    ik->root = parent;
    ik->target = target;
    armature->addConstraint(ik);
    armature->sortBones();
    ASSERT_EQ(armature->sortedBones.size(), 3u);
    // The child waits for its parent, and the parent, as constraint root, waits for the target.
    // The first round therefore places only the target, and the second places the parent and then
    // the child.
    EXPECT_EQ(armature->sortedBones[0], target);
    EXPECT_EQ(armature->sortedBones[1], parent);
    EXPECT_EQ(armature->sortedBones[2], child);

    // A cycle (a root whose target lies below it) still finishes.
    ik->target = child;
    // Now the parent waits for the child and the child for the parent. Only the count is checked:
    // no bone may be lost or doubled when the order cannot be satisfied.
    armature->sortBones();
    EXPECT_EQ(armature->sortedBones.size(), 3u);
    armature->returnToPool();
}

namespace {

// The placement rule as written: walk the bones round and round in the order they were added,
// placing each one met whose parent and constraint targets are placed; after a full round that
// places nothing, the rest follow in that order.
std::vector<BoneData*> roundRobinOrder(const std::vector<BoneData*>& source, const ArmatureData& armature)
{
    std::vector<BoneData*> sorted;
    const auto placed = [&](const BoneData* bone) {
        return std::find(sorted.begin(), sorted.end(), bone) != sorted.end();
    };
    // sincePlaced counts visits since the last placement, including visits to bones already
    // placed. With three bones, the fourth fruitless visit in a row ends the search.
    std::size_t index = 0, sincePlaced = 0;
    while (sorted.size() < source.size()) {
        if (sincePlaced > source.size()) {
            for (auto* bone : source) {
                if (!placed(bone)) sorted.push_back(bone);
            }
            break;
        }
        auto* bone = source[index];
        index = (index + 1) % source.size();
        ++sincePlaced;
        if (placed(bone)) continue;
        // A root bone has no parent to wait for. A bone that is its own parent waits until the
        // fallback above places it.
        bool waits = bone->parent != nullptr && !placed(bone->parent);
        for (const auto& pair : armature.constraints) {
            // A null target never counts as placed, so a root with a missing target also waits for
            // the fallback.
            if (pair.second->root == bone && !placed(pair.second->target)) waits = true;
        }
        if (waits) continue;
        sorted.push_back(bone);
        sincePlaced = 0;
    }
    return sorted;
}

} // namespace

TEST(DragonBonesModel, SortBonesMatchesTheRoundRobinRule)
{
    // Random forests with random constraints, cycles and missing targets among them.
    std::srand(7);
    // The fixed seed makes a failing round repeatable with the same C library, and the trace names
    // that round.
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        auto* armature = BaseObject::borrowObject<ArmatureData>();
        const int count = 1 + std::rand() % 12;
        std::vector<BoneData*> bones;
        for (int i = 0; i < count; ++i) {
            auto* bone = BaseObject::borrowObject<BoneData>();
            bone->name = "b" + std::to_string(i);
            bones.push_back(bone);
        }
        // Parents are drawn in a second loop because they may be bones created later. The draw can
        // also pick the bone itself or close a loop.
        for (auto* bone : bones) {
            if (std::rand() % 3 != 0) bone->parent = bones[std::rand() % count];
            armature->addBone(bone);
        }
        for (int c = std::rand() % 4; c > 0; --c) {
            auto* ik = BaseObject::borrowObject<IKConstraintData>();
            // The countdown gives each constraint of one armature its own name.
            ik->name = "ik" + std::to_string(c);
            ik->root = bones[std::rand() % count];
            ik->target = std::rand() % 5 == 0 ? nullptr : bones[std::rand() % count];
            armature->addConstraint(ik);
        }
        // Until sortBones runs, sortedBones holds the insertion order. The expected order must be
        // taken from it first, because sorting rewrites that same list.
        const auto expected = roundRobinOrder(armature->sortedBones, *armature);
        armature->sortBones();
        EXPECT_EQ(armature->sortedBones, expected);
        armature->returnToPool();
    }
}

TEST(DragonBonesModel, UserDataOutOfRange)
{
    UserData data;
    data.addInt(1);
    data.addInt(2);
    EXPECT_EQ(data.getInt(1), 2);
    // Reading past the end gives 0 or an empty string, so callers need no length check.
    EXPECT_EQ(data.getInt(5), 0);
    EXPECT_EQ(data.getString(0), "");
}

TEST(DragonBonesModel, CacheFrameRecords)
{
    auto* data = BaseObject::borrowObject<DragonBonesData>();
    auto* armature = BaseObject::borrowObject<ArmatureData>();
    armature->name = "a";
    data->addArmature(armature);
    Matrix m;
    Transform t;
    // The return value is the offset of the new record. The first starts at 0 and the second at
    // 10, so one record takes ten entries.
    EXPECT_EQ(armature->setCacheFrame(m, t), 0);
    m.tx = 7;
    EXPECT_EQ(armature->setCacheFrame(m, t), 10);
    Transform back;
    armature->getCacheFrame(m, back, 10);
    // The transform passed in was never changed, so the 7 comes from the matrix's tx.
    EXPECT_FLOAT_EQ(back.x, 7);
    data->returnToPool();
}

TEST(DragonBonesModel, CacheFramesOnceWithinTheBudget)
{
    struct Case {
        float scale, duration;
        unsigned entries; // cached frames, 0 when the animation stays uncached
    };
    const float infinity = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {1.0f, 2.0f, 49},        // 48 frames at 24 a second, and one more
        {0.5f, 2.0f, 25},        // half speed: cached at 12 a second
        {-1.0f, 2.0f, 3},        // the rate is at least 1
        {1.0f, 0.0f, 1},
        {infinity, 2.0f, 0},     // a scale of 1e39 reads as infinity
        {std::nanf(""), 2.0f, 0},
        {1.0f, std::nanf(""), 0},
        {1.0f, 100000.0f, 0},    // 2.4 million frames for the animation and its bone and slot
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << ", duration " << c.duration);
        auto* armature = BaseObject::borrowObject<ArmatureData>();
        auto* bone = BaseObject::borrowObject<BoneData>();
        bone->name = "b";
        armature->addBone(bone);
        auto* slot = BaseObject::borrowObject<SlotData>();
        slot->name = "s";
        armature->addSlot(slot);
        auto* animation = BaseObject::borrowObject<AnimationData>();
        animation->name = "walk";
        animation->scale = c.scale;
        animation->duration = c.duration;
        armature->addAnimation(animation);

        armature->cacheFrames(24);
        // The armature takes over the rate even when the animation itself stays uncached.
        EXPECT_EQ(armature->cacheFrameRate, 24u);
        EXPECT_EQ(animation->cachedFrames.size(), c.entries);
        EXPECT_EQ(animation->cacheFrameRate > 0.0f, c.entries > 0);
        const auto* indices = animation->getBoneCachedFrameIndices("b");
        // A missing table and an empty one both count as uncached.
        EXPECT_EQ(indices != nullptr ? indices->size() : 0u, c.entries);
        indices = animation->getSlotCachedFrameIndices("s");
        EXPECT_EQ(indices != nullptr ? indices->size() : 0u, c.entries);

        // An animation is cached once; a lower rate changes nothing at all.
        const float rate = animation->cacheFrameRate;
        // The armature's rate rises from 24 to 30, while the animation keeps the rate of its first
        // caching.
        armature->cacheFrames(30);
        EXPECT_EQ(armature->cacheFrameRate, 30u);
        if (c.entries > 0) EXPECT_EQ(animation->cacheFrameRate, rate);
        armature->cacheFrames(10);
        EXPECT_EQ(armature->cacheFrameRate, 30u);
        armature->returnToPool();
    }
}

TEST(DragonBonesBoundingBox, Rectangle)
{
    RectangleBoundingBoxData box;
    box.width = 100;
    box.height = 50;
    // The box is centred on the origin, spanning -50 to 50 by -25 to 25, and its corner counts as
    // inside.
    EXPECT_TRUE(box.containsPoint(50, 25));
    EXPECT_FALSE(box.containsPoint(50.1f, 0));
    Point a, b, n;
    // A result of 3 means that the segment enters and leaves. n.x holds the normal's angle at the
    // entry point, PI for the left side, and n.y the angle at the exit, 0 for the right.
    EXPECT_EQ(box.intersectsSegment(-100, 0, 100, 0, &a, &b, &n), 3);
    EXPECT_FLOAT_EQ(a.x, -50);
    EXPECT_FLOAT_EQ(b.x, 50);
    EXPECT_FLOAT_EQ(n.x, Transform::PI);
    EXPECT_FLOAT_EQ(n.y, 0);
    // Starting inside gives 2: there is only an exit, and both points receive it.
    EXPECT_EQ(box.intersectsSegment(0, 0, 100, 0, &a, &b, &n), 2);
    EXPECT_FLOAT_EQ(a.x, 50);
    EXPECT_FLOAT_EQ(b.x, 50);
    EXPECT_FLOAT_EQ(n.y, 0);
    EXPECT_FLOAT_EQ(n.x, Transform::PI);
    // With both ends inside no side is crossed, which gives -1, distinct from the 0 of a complete
    // miss. The output pointers may be left out.
    EXPECT_EQ(box.intersectsSegment(-10, 0, 10, 0), -1);
    EXPECT_EQ(box.intersectsSegment(-100, 100, 100, 100), 0);
}

TEST(DragonBonesBoundingBox, EllipseAndPolygon)
{
    EllipseBoundingBoxData ellipse;
    ellipse.width = 100;
    ellipse.height = 50;
    EXPECT_TRUE(ellipse.containsPoint(0, 25));
    // Inside the surrounding rectangle but outside the ellipse: (40/50)² + (20/25)² = 1.28, which
    // is above 1.
    EXPECT_FALSE(ellipse.containsPoint(40, 20));
    EXPECT_EQ(ellipse.intersectsSegment(-1, 0, 1, 0), -1);
    EXPECT_EQ(ellipse.intersectsSegment(-100, 0, 100, 0), 3);

    PolygonBoundingBoxData polygon;
    // The vertices are x, y pairs of a square from 0 to 10, so this shape is not centred on the
    // origin.
    polygon.vertices = {0, 0, 10, 0, 10, 10, 0, 10};
    polygon.width = 10;
    polygon.height = 10;
    EXPECT_TRUE(polygon.containsPoint(5, 5));
    EXPECT_FALSE(polygon.containsPoint(11, 5));
    Point a, b;
    EXPECT_EQ(polygon.intersectsSegment(-5, 5, 15, 5, &a, &b), 3);
    EXPECT_NEAR(a.x, 0, 1e-3f);
    EXPECT_NEAR(b.x, 10, 1e-3f);
    // A segment wholly inside a polygon gives 0, where the rectangle and the ellipse give -1.
    EXPECT_EQ(polygon.intersectsSegment(2, 5, 8, 5, &a, &b), 0);
}

TEST(DragonBonesParserWords, EnumerationWords)
{
    // Casting to int lets words of different enumerations share one table. Letter case is ignored
    // for blend modes, but the whole word must match: one extra letter falls back to 0.
    const struct { int got, want; } cases[] = {
        {static_cast<int>(DataParser::_getBlendMode("MULTIPLY")), 10},
        {static_cast<int>(DataParser::_getBlendMode("Multiply")), 10},
        {static_cast<int>(DataParser::_getBlendMode("multiplyx")), 0},
        {static_cast<int>(DataParser::_getArmatureType("MovieClip")), 1},
        {static_cast<int>(DataParser::_getTextureFormat("RGBA8888")), 1},
        {static_cast<int>(DataParser::_getTextureFormat("")), 0},
        {static_cast<int>(DataParser::_getDisplayType("boundingBox")), 3},
        {static_cast<int>(DataParser::_getActionType("Sound")), 11},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
    EXPECT_STREQ(DataParser::SKEW_X, "skX");
    EXPECT_STREQ(DataParser::IMAGE_PATH, "imagePath");
}
