// The binary fixture (written by tools/dbdt from the JSON one) reads into the same data and
// plays the same poses.
#include "DbdtWriter.h"
#include "DragonBonesTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>

using namespace dragonBones;
using namespace dbtest;

namespace {

// Copies the bytes into a heap block made with new[], because the parser is handed a bare char
// pointer and a size. Nothing here deletes a block that parsed, since the data may go on using it;
// a block that was refused is still the test's to free with delete[].
char* newBlock(const std::string& bytes)
{
    char* block = new char[bytes.size()];
    std::memcpy(block, bytes.data(), bytes.size());
    return block;
}

// Copies a raw array into a vector so that EXPECT_EQ compares lengths and values instead of two
// addresses. The length counts elements, not bytes.
template <typename T>
std::vector<T> view(const T* data, unsigned length)
{
    return std::vector<T>(data, data + length);
}

} // namespace

TEST(DragonBonesBinaryParser, FixtureMatchesJSON)
{
    const auto json = readFixture("hero.json");
    const auto binary = readFixture("hero.dbbin");
    // The committed fixture is what the writer makes today.
    EXPECT_EQ(binary, dbdt::writeDbdt(json));

    JSONDataParser jsonParser;
    BinaryDataParser binaryParser;
    // Both parsers get the scale 1, so the float arrays can be compared value for value without a
    // tolerance.
    auto* fromJSON = jsonParser.parseDragonBonesData(json.c_str(), 1.0f);
    char* block = newBlock(binary);
    auto* fromBinary = binaryParser.parseDragonBonesData(block, binary.size(), 1.0f);
    ASSERT_NE(fromJSON, nullptr);
    ASSERT_NE(fromBinary, nullptr);

    // Offsets stored in the data, such as a mesh's vertex offset below, index into shared arrays
    // like these, so equal offsets mean the same thing only while the arrays match element by
    // element.
    EXPECT_EQ(view(fromJSON->floatArray, fromJSON->floatArrayLength), view(fromBinary->floatArray, fromBinary->floatArrayLength));
    EXPECT_EQ(view(fromJSON->frameArray, fromJSON->frameArrayLength), view(fromBinary->frameArray, fromBinary->frameArrayLength));
    EXPECT_EQ(view(fromJSON->frameFloatArray, fromJSON->frameFloatArrayLength),
              view(fromBinary->frameFloatArray, fromBinary->frameFloatArrayLength));
    EXPECT_EQ(view(fromJSON->timelineArray, fromJSON->timelineArrayLength),
              view(fromBinary->timelineArray, fromBinary->timelineArrayLength));

    auto* a = fromJSON->getArmature("hero");
    auto* b = fromBinary->getArmature("hero");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->animationNames, b->animationNames);
    // This has to be an ASSERT: the loop indexes both lists by the first one's size.
    ASSERT_EQ(a->sortedBones.size(), b->sortedBones.size());
    for (std::size_t i = 0; i < a->sortedBones.size(); ++i) EXPECT_EQ(a->sortedBones[i]->name, b->sortedBones[i]->name);
    ASSERT_EQ(a->actions.size(), b->actions.size());
    for (std::size_t i = 0; i < a->actions.size(); ++i) {
        EXPECT_EQ(a->actions[i]->name, b->actions[i]->name);
        EXPECT_EQ(a->actions[i]->type, b->actions[i]->type);
    }
    for (const auto& name : a->animationNames) {
        auto* x = a->getAnimation(name);
        auto* y = b->getAnimation(name);
        ASSERT_NE(y, nullptr) << name;
        EXPECT_EQ(x->frameCount, y->frameCount);
        EXPECT_EQ(x->boneTimelines.size(), y->boneTimelines.size());
        EXPECT_EQ(x->slotTimelines.size(), y->slotTimelines.size());
        EXPECT_EQ(x->constraintTimelines.size(), y->constraintTimelines.size());
        EXPECT_EQ(x->actionTimeline != nullptr, y->actionTimeline != nullptr);
        // The readers build the frame index tables in another order; each table is the same.
        const auto table = [&](DragonBonesData* data, const TimelineData* t) {
            // A missing timeline, or one with a negative offset, gives an empty table. Two such
            // timelines compare equal, while one with a table and one without do not.
            if (t == nullptr || t->frameIndicesOffset < 0) return std::vector<unsigned>();
            const auto begin = data->frameIndices.begin() + t->frameIndicesOffset;
            // Frames 0 to frameCount both count, hence the extra entry: an animation of 24 frames
            // reads 25 indices.
            return std::vector<unsigned>(begin, begin + x->frameCount + 1);
        };
        EXPECT_EQ(table(fromJSON, x->actionTimeline), table(fromBinary, y->actionTimeline)) << name;
        for (const auto& pair : x->boneTimelines) {
            const auto* other = y->getBoneTimelines(pair.first);
            ASSERT_NE(other, nullptr);
            // Timelines of one bone are paired by position, so both readers must also list them in
            // the same order.
            ASSERT_EQ(pair.second.size(), other->size());
            for (std::size_t i = 0; i < pair.second.size(); ++i) {
                EXPECT_EQ(table(fromJSON, pair.second[i]), table(fromBinary, (*other)[i])) << pair.first;
            }
        }
    }
    auto* meshA = a->getMesh("default", "s_body", "bodyMesh");
    auto* meshB = b->getMesh("default", "s_body", "bodyMesh");
    ASSERT_NE(meshB, nullptr);
    ASSERT_NE(meshB->vertices.weight, nullptr);
    EXPECT_EQ(meshA->vertices.offset, meshB->vertices.offset);
    EXPECT_EQ(meshA->vertices.weight->count, meshB->vertices.weight->count);
    // The weight refers to bones of the armature; reading the name shows that the binary reader
    // resolved that reference to the right bone.
    EXPECT_EQ(meshB->vertices.weight->bones[0]->name, "body");
    // Returned last, as the armatures, animations and meshes compared above are reached through
    // these two objects.
    fromJSON->returnToPool();
    fromBinary->returnToPool();
}

TEST(DragonBonesBinaryParser, PlaysTheSamePoses)
{
    const auto json = readFixture("hero.json");
    const auto binary = readFixture("hero.dbbin");
    TestFactory factory;
    // The two data sets share one factory under different names, and buildArmature picks between
    // them by that name.
    ASSERT_NE(factory.parseDragonBonesData(json.c_str(), json.size(), "json", 1.0f), nullptr);
    {
        // Bytes the caller keeps, as a script's string: overwritten and freed right after the
        // call, while the data read from them plays on.
        std::string bytes = binary;
        ASSERT_NE(factory.parseDragonBonesData(bytes.data(), bytes.size(), "binary", 1.0f), nullptr);
        // Freeing alone could leave the old bytes readable and hide a pointer kept into them;
        // zeroing first makes such a pointer yield wrong data.
        std::fill(bytes.begin(), bytes.end(), '\0');
    }
    auto* a = factory.buildArmature("hero", "json");
    auto* b = factory.buildArmature("hero", "binary");
    ASSERT_NE(b, nullptr);
    a->getAnimation()->play("run");
    b->getAnimation()->play("run");
    // Thirty steps of 1/24 second play 1.25 seconds. Both armatures are advanced directly by equal
    // steps, so their poses stay comparable at every frame.
    for (int frame = 0; frame < 30; ++frame) {
        a->advanceTime(1.0f / 24.0f);
        b->advanceTime(1.0f / 24.0f);
        for (auto* bone : a->getBones()) {
            const auto& m = bone->globalTransformMatrix;
            // The partner bone is looked up by name, so the comparison does not depend on list
            // order. ASSERT stops at the first frame that differs, which is the one the message
            // gives.
            const auto& n = b->getBone(bone->getName())->globalTransformMatrix;
            ASSERT_FLOAT_EQ(m.tx, n.tx) << bone->getName() << " frame " << frame;
            ASSERT_FLOAT_EQ(m.a, n.a) << bone->getName() << " frame " << frame;
        }
    }
    a->dispose();
    b->dispose();
}

TEST(DragonBonesBinaryParser, DamagedArraysAreRejected)
{
    auto binary = readFixture("hero.dbbin");
    std::uint32_t headerLength = 0;
    // The header's length is stored at byte 8, and the header itself starts at byte 12.
    std::memcpy(&headerLength, binary.data() + 8, 4);
    // Cutting the array area short puts the arrays outside the data.
    const std::string cut = binary.substr(0, 12 + headerLength + 8);
    BinaryDataParser parser;
    char* block = newBlock(cut);
    EXPECT_EQ(parser.parseDragonBonesData(block, cut.size(), 1.0f), nullptr);
    // A refused parse leaves the block with the caller.
    delete[] block;
}
