// The JSON and binary readers: versions, defaults, the structure and animations of the fixture.
#include "DragonBonesTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace dragonBones;
using namespace dbtest;

namespace {

// Feeds the JSON and binary readers short inline documents and the hero.json fixture, then
// inspects the data they build. The JSON helper keeps one parser for its calls, so those tests
// also show that a parse is not disturbed by earlier ones, including rejected ones. A successful
// parse hands back an object that the test returns to the pool, while a rejected input gives null.
// Texture atlases work differently: the caller supplies the object, and the parser fills it and
// reports success as a bool.
DragonBonesData* parseJSON(const std::string& text, float scale = 1.0f)
{
    static JSONDataParser parser;
    return parser.parseDragonBonesData(text.c_str(), scale);
}

} // namespace

TEST(DragonBonesJSONParser, VersionsAndDefaults)
{
    const struct { const char* text; bool accepted; } cases[] = {
        {R"({"version":"5.5","armature":[{}]})", true},
        {R"({"version":"6.0","compatibleVersion":"5.5"})", true},
        {R"({"version":"3.0"})", false},
        {R"({"version":"9.9"})", false},
        {"not json", false},
    };
    // Version 6.0 passes because its compatibleVersion is 5.5, whereas 3.0 and 9.9 name no
    // accepted version. Malformed text gives null in the same way.
    for (const auto& c : cases) {
        auto* data = parseJSON(c.text);
        EXPECT_EQ(data != nullptr, c.accepted) << c.text;
        if (data != nullptr) data->returnToPool();
    }
    // With no frame rate in the document, both the data and the armature end up at 24. The scale
    // argument is passed on to the armature.
    auto* data = parseJSON(R"({"version":"5.5","armature":[{"name":"a"}]})", 0.5f);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->frameRate, 24u);
    auto* armature = data->getArmature("a");
    ASSERT_NE(armature, nullptr);
    EXPECT_EQ(armature->frameRate, 24u);
    EXPECT_EQ(armature->type, ArmatureType::Armature);
    EXPECT_FLOAT_EQ(armature->scale, 0.5f);
    EXPECT_EQ(data->arrayBlockSize, 0u);
    data->returnToPool();
}

TEST(DragonBonesJSONParser, AnimationFrameCountsAndTypes)
{
    auto* data = parseJSON(R"({"version":"5.5","armature":[{"name":"a","type":"MovieClip",
        "animation":[{"name":"none"},{"name":"zero","duration":0},{"name":"ten","duration":10}]}]})");
    ASSERT_NE(data, nullptr);
    auto* armature = data->getArmature("a");
    EXPECT_EQ(armature->type, ArmatureType::MovieClip);
    // A missing duration and a duration of 0 both give one frame, so the frame count does not drop
    // to zero.
    EXPECT_EQ(armature->getAnimation("none")->frameCount, 1u);
    EXPECT_EQ(armature->getAnimation("zero")->frameCount, 1u);
    EXPECT_EQ(armature->getAnimation("ten")->frameCount, 10u);
    ASSERT_EQ(armature->animationNames.size(), 3u);
    // The names keep the order of the document.
    EXPECT_EQ(armature->animationNames[0], "none");
    EXPECT_EQ(armature->animationNames[2], "ten");
    data->returnToPool();
}

TEST(DragonBonesJSONParser, FixtureStructure)
{
    auto* data = parseJSON(readFixture("hero.json"));
    ASSERT_NE(data, nullptr);
    auto* armature = data->getArmature("hero");
    ASSERT_NE(armature, nullptr);
    // Bones listed child first still get their parents; the update order puts parents first.
    EXPECT_EQ(armature->getBone("arm")->parent, armature->getBone("body"));
    const auto& sorted = armature->sortedBones;
    // Gives a bone's index in the update order; a smaller index means an earlier update.
    const auto position = [&](const char* name) {
        return std::find(sorted.begin(), sorted.end(), armature->getBone(name)) - sorted.begin();
    };
    EXPECT_LT(position("body"), position("arm"));
    EXPECT_LT(position("target"), position("arm"));
    // skX 30, skY 10: rotation 10 degrees, skew 20 degrees.
    EXPECT_NEAR(armature->getBone("arm")->transform.rotation, 10 * Transform::DEG_RAD, 1e-5f);
    // The skew is the difference of the two angles, 30 - 10 = 20 degrees.
    EXPECT_NEAR(armature->getBone("arm")->transform.skew, 20 * Transform::DEG_RAD, 1e-5f);
    // Only the constraint whose target exists.
    EXPECT_EQ(armature->constraints.size(), 1u);
    EXPECT_EQ(armature->getSlot("s_arm")->blendMode, BlendMode::Multiply);
    EXPECT_EQ(armature->getSlot("s_box")->blendMode, BlendMode::Add);
    EXPECT_FLOAT_EQ(armature->getSlot("s_arm")->color->alphaMultiplier, 0.5f);
    EXPECT_EQ(armature->getSlot("s_arm")->color->redOffset, -20);
    EXPECT_EQ(armature->defaultSkin->name, "default");
    // An unknown slot name gives null instead of an empty list.
    EXPECT_EQ(armature->defaultSkin->getDisplays("nope_slot"), nullptr);
    auto* image = armature->defaultSkin->getDisplay("s_body", "body_img");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->path, "body_img");
    auto* mesh = armature->getMesh("default", "s_body", "bodyMesh");
    ASSERT_NE(mesh, nullptr);
    ASSERT_NE(mesh->vertices.weight, nullptr);
    // Five weights are spread over four vertices and two bones, so at least one vertex is bound to
    // both bones.
    EXPECT_EQ(mesh->vertices.weight->count, 5u);
    EXPECT_EQ(mesh->vertices.weight->bones.size(), 2u);
    // The mesh keeps only an offset; its vertex count is read from the shared integer array at
    // that place.
    EXPECT_EQ(data->intArray[mesh->vertices.offset + MeshVertexCount], 4);
    // The default actions name the default animation.
    EXPECT_EQ(armature->defaultAnimation, armature->getAnimation("idle"));

    auto* run = armature->getAnimation("run");
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->frameCount, 24u);
    // 24 frames lasting one second correspond to 24 frames a second.
    EXPECT_FLOAT_EQ(run->duration, 1.0f);
    ASSERT_NE(run->getBoneTimelines("body"), nullptr);
    // The null check above has to be an ASSERT, since this line dereferences the result.
    ASSERT_EQ(run->getBoneTimelines("body")->size(), 2u);
    EXPECT_EQ((*run->getBoneTimelines("body"))[0]->type, TimelineType::BoneTranslate);
    EXPECT_EQ(run->getBoneTimelines("ghost_bone"), nullptr);
    ASSERT_EQ(run->getSlotTimelines("s_box")->size(), 2u);
    EXPECT_EQ(run->getSlotTimelines("s_body")->size(), 1u);
    EXPECT_NE(run->actionTimeline, nullptr);
    EXPECT_NE(run->zOrderTimeline, nullptr);
    // Frame events and sounds became armature actions.
    ASSERT_EQ(armature->actions.size(), 2u);
    EXPECT_EQ(armature->actions[0]->type, ActionType::Frame);
    EXPECT_EQ(armature->actions[0]->name, "step");
    EXPECT_EQ(armature->actions[1]->type, ActionType::Sound);
    // The four 16-bit arrays have even lengths.
    EXPECT_EQ(data->intArrayLength % 2, 0u);
    EXPECT_EQ(data->frameArrayLength % 2, 0u);
    EXPECT_EQ(data->timelineArrayLength % 2, 0u);

    // The z-order key frame with the pair (1, 1) over three slots draws 0, 2, 1.
    const auto* z = run->zOrderTimeline;
    // The timeline stores key frame positions relative to the animation's frameOffset, so the two
    // are added. TimelineFrameOffset is the entry of the first key frame, and one more selects the
    // second.
    const unsigned keyFrame1 = run->frameOffset + data->timelineArray[z->offset + TimelineFrameOffset + 1];
    // The entry after the key frame's start holds the number of slots, and the draw order follows
    // it. Slot 1 moves one place to position 2, and slot 2 fills the gap at position 1.
    ASSERT_EQ(data->frameArray[keyFrame1 + 1], 3);
    EXPECT_EQ(data->frameArray[keyFrame1 + 2], 0);
    EXPECT_EQ(data->frameArray[keyFrame1 + 3], 2);
    EXPECT_EQ(data->frameArray[keyFrame1 + 4], 1);
    data->returnToPool();
}

TEST(DragonBonesJSONParser, TextureAtlases)
{
    JSONDataParser parser;
    TestAtlas atlas;
    // The document's scale is inverted: 1 / 0.5 = 2.
    ASSERT_TRUE(parser.parseTextureAtlasData(
        R"({"name":"a","scale":0.5,"SubTexture":[{"name":"t","width":4,"frameWidth":0,"frameHeight":3},
            {"name":"t","width":8}]})", &atlas, 1.0f));
    EXPECT_FLOAT_EQ(atlas.scale, 2.0f);
    ASSERT_NE(atlas.getTexture("t"), nullptr);
    // A frameWidth of 0 means no frame, even with a frameHeight of 3.
    EXPECT_EQ(atlas.getTexture("t")->frame, nullptr);
    // Of two textures with the same name the first is kept, so the width is 4 and not 8.
    EXPECT_FLOAT_EQ(atlas.getTexture("t")->region.width, 4);
    // A null text or a null atlas is refused with false.
    EXPECT_FALSE(parser.parseTextureAtlasData(nullptr, &atlas));
    EXPECT_FALSE(parser.parseTextureAtlasData("{}", nullptr));
}

TEST(DragonBonesBinaryParser, RejectsDamagedBlocks)
{
    BinaryDataParser parser;
    // The explicit length is needed because the text contains zero bytes; without it the string
    // would end after the four-letter tag.
    std::string empty("DBDT\0\0\0\0\0\0\0\0", 12);
    EXPECT_EQ(parser.parseDragonBonesData(empty.data(), empty.size(), 1.0f), nullptr);
    // The four bytes before the braces give a header length of 255, but only two bytes follow
    // them.
    std::string longHeader("DBDT\0\0\0\0\xff\0\0\0{}", 14);
    EXPECT_EQ(parser.parseDragonBonesData(longHeader.data(), longHeader.size(), 1.0f), nullptr);
    EXPECT_EQ(parser.parseDragonBonesData("JSON", 4, 1.0f), nullptr);
    // This overload is given no block length, and it returns null even though the tag matches.
    EXPECT_EQ(parser.parseDragonBonesData("DBDT", 1.0f), nullptr);
}
