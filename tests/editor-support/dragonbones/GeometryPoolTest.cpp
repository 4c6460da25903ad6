// Pools, the live-object registry and the geometry arithmetic of the DragonBones runtime.
#include "DragonBonesTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace dragonBones;

namespace {

// Pooled objects of sizes no runtime class has: one that shares blocks with others of its size,
// one too big for a shared block.
template <std::size_t Bytes>
class Filler : public BaseObject {
    DRAGONBONES_TYPE_INDEX(Filler)
public:
    unsigned char bytes[Bytes];
    Filler() { _onClear(); }

protected:
    void _onClear() override { std::fill(std::begin(bytes), std::end(bytes), 0); }
};

} // namespace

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

TEST(DragonBonesPool, ObjectsOfOneSizeFollowEachOtherAndSurviveTheirBlocks)
{
    using Mid = Filler<3000>;
    using Big = Filler<70000>;
    // Enough objects to fill more than one block; made in a row, they lie in a row.
    std::vector<Mid*> mids;
    for (int i = 0; i < 50; ++i) mids.push_back(BaseObject::borrowObject<Mid>());
    const std::ptrdiff_t cell = (sizeof(Mid) + 15) / 16 * 16;
    std::size_t adjacent = 0;
    for (std::size_t i = 1; i < mids.size(); ++i) {
        adjacent += reinterpret_cast<char*>(mids[i]) - reinterpret_cast<char*>(mids[i - 1]) == cell;
    }
    EXPECT_GE(adjacent, 45u);
    for (auto* o : mids) std::fill(std::begin(o->bytes), std::end(o->bytes), 0xAB);
    auto* big = BaseObject::borrowObject<Big>();
    ASSERT_NE(big, nullptr);
    std::fill(std::begin(big->bytes), std::end(big->bytes), 0xCD);

    // Returned objects come back cleared; once every one is deleted their memory goes, and
    // borrowing again starts afresh.
    for (auto* o : mids) o->returnToPool();
    big->returnToPool();
    auto* again = BaseObject::borrowObject<Mid>();
    EXPECT_EQ(again->bytes[0], 0);
    again->returnToPool();
    BaseObject::clearPool(Mid::getTypeIndex());
    BaseObject::clearPool(Big::getTypeIndex());
    for (int round = 0; round < 2; ++round) {
        auto* fresh = BaseObject::borrowObject<Mid>();
        ASSERT_NE(fresh, nullptr);
        EXPECT_EQ(fresh->bytes[2999], 0);
        delete fresh;
    }
}

TEST(DragonBonesPool, TypeIndicesAreSmallNumbersThatSurviveThirtyTwoBits)
{
    const std::uint64_t indices[] = {UserData::getTypeIndex(), BoneData::getTypeIndex(), Armature::getTypeIndex(),
                                     EventObject::getTypeIndex(), Filler<8>::getTypeIndex()};
    for (std::size_t i = 0; i < std::size(indices); ++i) {
        EXPECT_GT(indices[i], 0u);
        EXPECT_LT(indices[i], 1000u);
        for (std::size_t j = 0; j < i; ++j) EXPECT_NE(indices[i], indices[j]);
    }

    // A script receives the index as a 32-bit number and hands it back to clear the pool.
    auto* pooled = BaseObject::borrowObject<UserData>();
    pooled->returnToPool();
    const auto& all = BaseObject::getAllObjects();
    ASSERT_NE(std::find(all.begin(), all.end(), pooled), all.end());
    const auto fromScript = static_cast<std::uint32_t>(UserData::getTypeIndex());
    BaseObject::clearPool(fromScript);
    const auto& after = BaseObject::getAllObjects();
    EXPECT_EQ(std::find(after.begin(), after.end(), pooled), after.end());
}
