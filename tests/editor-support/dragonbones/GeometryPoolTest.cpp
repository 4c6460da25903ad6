// Pools, the live-object registry and the geometry arithmetic of the DragonBones runtime.
#include "DragonBonesTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace dragonBones;

TEST(DragonBonesGeometry, NormalizeRadian)
{
    const float pi = Transform::PI;
    const struct { float in, out; } cases[] = {
        {pi, pi}, {-pi, pi}, {4.0f, 4.0f - 2.0f * pi}, {0.0f, 0.0f}, {3.0f * pi / 2.0f, -pi / 2.0f},
    };
    for (const auto& c : cases) EXPECT_NEAR(Transform::normalizeRadian(c.in), c.out, 1e-5f) << c.in;
}

TEST(DragonBonesGeometry, TransformMatrixRoundTrip)
{
    Transform t;
    t.x = 10;
    t.y = 20;
    t.scaleX = 2;
    t.scaleY = 3;
    Matrix m;
    t.toMatrix(m);
    EXPECT_FLOAT_EQ(m.a, 2);
    EXPECT_FLOAT_EQ(m.b, 0);
    EXPECT_FLOAT_EQ(m.c, 0);
    EXPECT_FLOAT_EQ(m.d, 3);
    EXPECT_FLOAT_EQ(m.tx, 10);
    EXPECT_FLOAT_EQ(m.ty, 20);
    Transform back;
    back.fromMatrix(m);
    EXPECT_FLOAT_EQ(back.scaleX, 2);
    EXPECT_FLOAT_EQ(back.scaleY, 3);
    EXPECT_FLOAT_EQ(back.rotation, 0);
    EXPECT_FLOAT_EQ(back.x, 10);

    // A mirrored matrix: the previous scale decides between a mirror and a half turn.
    Matrix mirror;
    mirror.a = -1;
    Transform turned;
    turned.fromMatrix(mirror);
    EXPECT_NEAR(turned.rotation, -Transform::PI, 1e-5f);
    EXPECT_NEAR(turned.skew, Transform::PI, 1e-5f);
    EXPECT_FLOAT_EQ(turned.scaleX, 1);
    Transform mirrored;
    mirrored.scaleX = -1;
    mirrored.fromMatrix(mirror);
    EXPECT_NEAR(mirrored.rotation, 0, 1e-5f);
    EXPECT_FLOAT_EQ(mirrored.scaleX, -1);
}

TEST(DragonBonesPool, RecycleLimitAndCallback)
{
    std::vector<std::pair<BaseObject*, int>> heard;
    BaseObject::setObjectRecycleOrDestroyCallback([&](BaseObject* o, int kind) { heard.emplace_back(o, kind); });
    BaseObject::clearPool(UserData::getTypeIndex());
    BaseObject::setMaxCount(UserData::getTypeIndex(), 2);

    std::vector<UserData*> objects;
    for (int i = 0; i < 3; ++i) objects.push_back(BaseObject::borrowObject<UserData>());
    objects[0]->addInt(5);
    for (auto* o : objects) o->returnToPool();
    // Two are kept, the third is deleted at once and leaves the registry.
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0].second, 0);
    EXPECT_EQ(heard[2].second, 1);
    const auto& all = BaseObject::getAllObjects();
    EXPECT_EQ(std::count(all.begin(), all.end(), heard[2].first), 0);

    // Borrowing takes the last returned, cleared.
    auto* again = BaseObject::borrowObject<UserData>();
    EXPECT_EQ(again, objects[1]);
    EXPECT_TRUE(again->ints.empty());
    again->returnToPool();

    // A second return of a pooled object changes nothing.
    heard.clear();
    again->returnToPool();
    EXPECT_TRUE(heard.empty());

    BaseObject::setObjectRecycleOrDestroyCallback(nullptr);
    BaseObject::setMaxCount(UserData::getTypeIndex(), 3000);
    BaseObject::clearPool(UserData::getTypeIndex());
}

TEST(DragonBonesPool, UncheckedPoolsKeepEverything)
{
    BaseObject::clearPool(ActionData::getTypeIndex());
    DragonBones::checkInPool = false;
    std::vector<ActionData*> objects;
    for (int i = 0; i < 3100; ++i) objects.push_back(BaseObject::borrowObject<ActionData>());
    for (auto* o : objects) o->returnToPool();
    DragonBones::checkInPool = true;
    const auto before = BaseObject::getAllObjects().size();
    BaseObject::clearPool(ActionData::getTypeIndex());
    EXPECT_EQ(before - BaseObject::getAllObjects().size(), 3100u);
}
