// The JSON skeleton reader: the fixture with every timeline kind, the parser, and damaged documents.
#include <gtest/gtest.h>

#include <string>

#include "SpineTestSupport.h"

using namespace spine;
using namespace spinetest;

namespace {

// Reads skeletons from JSON text and checks the data, the error message and the parser underneath.
// A test passes text to read(), gets a skeleton or null, and asks error() for the reason; a
// returned skeleton belongs to the test, which deletes it. The fixture's text comes from
// readFixture, and timelineOf picks a timeline by type out of an animation that was read. A
// message does not always mean null: a failed animation leaves one while the skeleton is still
// returned.
struct JsonReader {
    JsonReader() : atlas(String(fixture("hero.atlas").c_str()), nullptr, false), loader(&atlas), json(&loader) {}
    SkeletonData* read(const std::string& text) { return json.readSkeletonData(text.c_str()); }
    // The buffer is null while there is no message, and a std::string must not be built from a
    // null pointer, so that case becomes an empty string.
    std::string error() { return json.getError().buffer() ? json.getError().buffer() : ""; }
    // Members are built in the order declared here, whatever the initializer list says. The loader
    // takes the atlas's address and the reader takes the loader's, so moving one up would break
    // that chain.
    Atlas atlas;
    AtlasAttachmentLoader loader;
    SkeletonJson json;
};

std::string readFixture(const char* name)
{
    int length = 0;
    char* bytes = SpineExtension::readFile(String(fixture(name).c_str()), &length);
    // The length is passed along because the bytes need not end in a zero. The buffer is the
    // caller's to free, through the same extension that allocated it.
    std::string text(bytes, static_cast<size_t>(length));
    SpineExtension::free(bytes, __FILE__, __LINE__);
    return text;
}

// Gives the first timeline whose run-time type is exactly T, or null if there is none. A subclass
// of T does not match, so the cast always fits the object.
template <typename T>
T* timelineOf(Animation* animation)
{
    for (size_t i = 0; i < animation->getTimelines().size(); ++i)
        if (animation->getTimelines()[i]->getRTTI().isExactly(T::rtti)) return static_cast<T*>(animation->getTimelines()[i]);
    return nullptr;
}

} // namespace

TEST(SpineSkeletonJson, ReadsTheFixture)
{
    JsonReader reader;
    SkeletonData* data = reader.read(readFixture("hero.json"));
    ASSERT_NE(nullptr, data) << reader.error();
    EXPECT_EQ("", reader.error());
    EXPECT_EQ(String("3.8.99"), data->getVersion());
    EXPECT_EQ(24.0f, data->getFps());
    ASSERT_EQ(4u, data->getBones().size());
    BoneData* body = data->getBones()[1];
    EXPECT_EQ(data->getBones()[0], body->getParent());
    EXPECT_EQ(TransformMode_NoScale, body->getTransformMode());
    EXPECT_EQ(1.5f, body->getScaleX());

    SlotData* head = data->findSlot("head");
    EXPECT_FLOAT_EQ(1, head->getColor().r);
    EXPECT_FLOAT_EQ(0, head->getColor().g);
    EXPECT_NEAR(0.502f, head->getColor().a, 1e-3);
    EXPECT_TRUE(head->hasDarkColor());
    EXPECT_FLOAT_EQ(1, head->getDarkColor().g);
    EXPECT_FLOAT_EQ(1, head->getDarkColor().a);
    EXPECT_EQ(BlendMode_Additive, head->getBlendMode());

    IkConstraintData* ik = data->findIkConstraint("reach");
    EXPECT_EQ(-1, ik->getBendDirection());
    EXPECT_TRUE(ik->getStretch());
    EXPECT_EQ(PositionMode_Fixed, data->findPathConstraint("along")->getPositionMode());
    EXPECT_EQ(RotateMode_ChainScale, data->findPathConstraint("along")->getRotateMode());

    // Attachments are looked up by slot index and by their key in the skin, here slot 1 for the
    // meshes and slot 2 for the path.
    Skin* skin = data->getDefaultSkin();
    ASSERT_NE(nullptr, skin);
    auto* arm = static_cast<MeshAttachment*>(skin->getAttachment(1, "arm"));
    ASSERT_NE(nullptr, arm);
    EXPECT_EQ(4, arm->getHullLength());
    EXPECT_EQ(0u, arm->getBones().size());
    auto* link = static_cast<MeshAttachment*>(skin->getAttachment(1, "armlink"));
    ASSERT_NE(nullptr, link);
    // The link takes its six triangle indices from arm but is its own deform attachment, so deform
    // keys made for arm do not move it.
    EXPECT_EQ(arm, link->getParentMesh());
    EXPECT_EQ(link, link->getDeformAttachment());
    EXPECT_EQ(6u, link->getTriangles().size());
    auto* bent = static_cast<MeshAttachment*>(skin->getAttachment(1, "bent"));
    ASSERT_NE(nullptr, bent);
    // Six world values are three vertices of x and y. Twelve stored values at three per influence
    // are four influences, so one of the three vertices follows two bones.
    EXPECT_EQ(6u, bent->getWorldVerticesLength());
    EXPECT_EQ(12u, bent->getVertices().size()); // four influences of x, y, weight
    auto* rail = static_cast<PathAttachment*>(skin->getAttachment(2, "rail"));
    ASSERT_NE(nullptr, rail);
    EXPECT_EQ(2u, rail->getLengths().size());
    Skin* armored = data->findSkin("armored");
    ASSERT_NE(nullptr, armored);
    EXPECT_EQ(3u, armored->getConstraints().size());
    // The key in the skin and the attachment's own name may differ: this one is found as "helmet"
    // but is called "head".
    Attachment* helmet = armored->getAttachment(0, "helmet");
    ASSERT_NE(nullptr, helmet);
    EXPECT_EQ(String("head"), helmet->getName());

    EXPECT_EQ(String("step.ogg"), data->findEvent("step")->getAudioPath());
    Animation* all = data->findAnimation("all");
    ASSERT_NE(nullptr, all);
    EXPECT_EQ(16u, all->getTimelines().size());
    EXPECT_FLOAT_EQ(2, all->getDuration());
    EXPECT_EQ(2u, data->getAnimations().size());

    auto* drawOrder = timelineOf<DrawOrderTimeline>(all);
    ASSERT_NE(nullptr, drawOrder);
    // Each position holds the setup index of the slot drawn there. 1, 2, 0, 3 moves slot 0 two
    // places later and leaves slot 3 alone. The empty list of the second key means the setup
    // order.
    Vector<int>& order = drawOrder->getDrawOrders()[0];
    ASSERT_EQ(4u, order.size());
    EXPECT_EQ(1, order[0]);
    EXPECT_EQ(2, order[1]);
    EXPECT_EQ(0, order[2]);
    EXPECT_EQ(3, order[3]);
    EXPECT_EQ(0u, drawOrder->getDrawOrders()[1].size());

    auto* events = timelineOf<EventTimeline>(all);
    ASSERT_NE(nullptr, events);
    EXPECT_EQ(3, events->getEvents()[0]->getIntValue());
    EXPECT_EQ(String("bang"), events->getEvents()[0]->getStringValue());
    EXPECT_EQ(9, events->getEvents()[1]->getIntValue());
    EXPECT_EQ(0.25f, events->getEvents()[1]->getVolume());
    EXPECT_EQ(1.0f, events->getEvents()[0]->getVolume());

    auto* color = timelineOf<ColorTimeline>(all);
    EXPECT_EQ(1, color->getCurveType(0));
    auto* rotate = timelineOf<RotateTimeline>(all);
    EXPECT_EQ(2, rotate->getCurveType(0));

    // The whole animation applies to a posed skeleton without complaint.
    Skeleton skeleton(data);
    // The skin is set before the slots are reset, so that their setup attachments are looked up in
    // it.
    skeleton.setSkin("armored");
    skeleton.setSlotsToSetupPose();
    Vector<Event*> fired;
    // Each step applies the span from t - 0.3 to t. The spans meet at 0 and 0.3 but do not
    // overlap, so an event key cannot fire twice. The last step, at 3.0, lies past the duration of
    // 2.
    for (float t : {0.0f, 0.3f, 0.6f, 1.2f, 3.0f}) {
        for (size_t i = 0; i < all->getTimelines().size(); ++i)
            all->getTimelines()[i]->apply(skeleton, t - 0.3f, t, &fired, 1, MixBlend_Setup, MixDirection_In);
        skeleton.updateWorldTransform();
    }
    EXPECT_EQ(2u, fired.size());
    delete data;
}

TEST(SpineSkeletonJson, ErrorsNameWhatIsMissing)
{
    // Each document is valid up to one fault, and the message must name it exactly. In the first,
    // the parent does exist but comes after its child, and only bones already read can be a
    // parent. In the mesh case, three vertices allow indices 0 to 2, so a triangle using 3 is
    // refused.
    const struct {
        const char* json;
        const char* error;
    } cases[] = {
        {R"({"bones":[{"name":"child","parent":"root"},{"name":"root"}]})", "Parent bone not found: root"},
        {R"({"bones":[{"name":"root"}],"slots":[{"name":"s","bone":"nope"}]})", "Slot bone not found: nope"},
        {R"({"bones":[{"name":"root"}],"ik":[{"name":"i","bones":["x"],"target":"root"}]})", "IK bone not found: x"},
        {R"({"bones":[{"name":"root"}],"ik":[{"name":"i","bones":["root"],"target":"t"}]})",
         "Target bone not found: t"},
        {R"({"bones":[{"name":"root"}],"skins":[{"name":"default","bones":["b"]}]})", "Skin bone not found: b"},
        {R"({"bones":[{"name":"root"}],"slots":[{"name":"s","bone":"root"}],
            "skins":[{"name":"default","attachments":{"s":{"a":{"type":"wobbly"}}}}]})",
         "Unknown attachment type: wobbly"},
        {R"({"bones":[{"name":"root"}],"slots":[{"name":"s","bone":"root"}],
            "skins":[{"name":"default","attachments":{"s":{"m":{"type":"mesh","path":"head","uvs":[0,0,1,0,1,1],
            "triangles":[0,1,3],"vertices":[0,0,1,0,1,1]}}}}]})",
         "Invalid mesh: m"},
        // A bone count read as infinity must be refused before it is made an int.
        {R"({"bones":[{"name":"root"}],"slots":[{"name":"s","bone":"root"}],
            "skins":[{"name":"default","attachments":{"s":{"m":{"type":"mesh","path":"head","uvs":[0,0,1,0,1,1],
            "triangles":[0,1,2],"vertices":[1e999,0,0,0,1,0,0,0]}}}}]})",
         "Invalid weighted vertices: m"},
        {R"({"slots":[]})", "Skeleton has no bones array"},
    };
    for (const auto& c : cases) {
        // A new reader for each case keeps one document's message from being taken for the next
        // one's.
        JsonReader reader;
        EXPECT_EQ(nullptr, reader.read(c.json)) << c.json;
        EXPECT_EQ(c.error, reader.error());
    }
}

TEST(SpineSkeletonJson, NamesFindTheFirstOfTheirKind)
{
    // Bones, slots and constraints named twice: every reference finds the first.
    JsonReader reader;
    // The bones get the indices root 0, a 1, a 2 and c 3. If the last match won, the checks below
    // would meet bone 2 instead of bone 1.
    SkeletonData* data = reader.read(R"({"bones":[{"name":"root"},{"name":"a","parent":"root"},
        {"name":"a","parent":"root"},{"name":"c","parent":"a"}],
        "slots":[{"name":"s","bone":"a"},{"name":"s","bone":"c"}],
        "ik":[{"name":"k","bones":["c"],"target":"a"},{"name":"k","bones":["a"],"target":"root"}],
        "animations":{"move":{"bones":{"a":{"rotate":[{"angle":5}]}},"slots":{"s":{"color":[{"color":"ff0000ff"}]}},
            "ik":{"k":[{"mix":0.5}]}}}})");
    ASSERT_NE(nullptr, data) << reader.error();
    EXPECT_EQ(data->getBones()[1], data->getBones()[3]->getParent());
    EXPECT_EQ(data->getBones()[1], &data->getSlots()[0]->getBoneData());
    EXPECT_EQ(data->getBones()[1], data->getIkConstraints()[0]->getTarget());
    Animation* move = data->findAnimation("move");
    ASSERT_NE(nullptr, move);
    // Timelines store an index, not a pointer, so a wrong match would quietly animate the other
    // bone, slot or constraint of that name.
    EXPECT_EQ(1, timelineOf<RotateTimeline>(move)->getBoneIndex());
    EXPECT_EQ(0, timelineOf<ColorTimeline>(move)->getSlotIndex());
    EXPECT_EQ(0, timelineOf<IkConstraintTimeline>(move)->_ikConstraintIndex);
    delete data;
}

TEST(SpineSkeletonJson, FailingAnimationIsDroppedAndTheRestKept)
{
    JsonReader reader;
    // The failing animation comes first, which shows that reading goes on after it and that its
    // message survives the good one that follows.
    SkeletonData* data = reader.read(R"({"bones":[{"name":"root"}],"animations":{
        "bad":{"slots":{"ghost":{"color":[{"time":0,"color":"ffffffff"}]}}},
        "good":{"bones":{"root":{"rotate":[{"time":0,"angle":1}]}}}}})");
    // The skeleton is returned in spite of the error, so a caller that looks only for null misses
    // the dropped animation.
    ASSERT_NE(nullptr, data);
    EXPECT_EQ("Slot not found: ghost", reader.error());
    ASSERT_EQ(1u, data->getAnimations().size());
    EXPECT_EQ(String("good"), data->getAnimations()[0]->getName());
    delete data;
}

TEST(SpineSkeletonJson, ParserDetails)
{
    Json json(R"({"A":"\u00e9\ud83d\ude00","n":-1.5e2,"t":true,"s":"true","d":[1,2]})");
    const char* text = Json::getString(&json, "a", nullptr);
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(std::string("\xC3\xA9\xF0\x9F\x98\x80"), text);
    EXPECT_EQ(-150.0f, Json::getFloat(&json, "n", 0));
    EXPECT_EQ(-150, Json::getInt(&json, "n", 0));
    EXPECT_TRUE(Json::getBoolean(&json, "t", false));
    EXPECT_TRUE(Json::getBoolean(&json, "s", false));
    EXPECT_TRUE(Json::getBoolean(&json, "d", true));
    // The default covers only a missing key. A key that holds a number gives null instead of "x",
    // so a caller must still be ready for null.
    EXPECT_EQ(nullptr, Json::getString(&json, "n", "x"));
    EXPECT_STREQ("x", Json::getString(&json, "missing", "x"));

    // Keys ignore case, keywords do not; a document without "skeleton" keeps fps 0.
    JsonReader reader;
    SkeletonData* data = reader.read(R"({"bones":[{"Name":"root","ScaleX":2}],
        "slots":[{"name":"s","bone":"root","blend":"Additive","color":"ffffff"}]})");
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(2.0f, data->getBones()[0]->getScaleX());
    EXPECT_EQ(BlendMode_Normal, data->getSlots()[0]->getBlendMode());
    // Six hex digits cover red, green and blue. The missing alpha pair reads as -1, not as opaque.
    EXPECT_EQ(-1.0f, data->getSlots()[0]->getColor().a);
    EXPECT_EQ(0.0f, data->getFps());
    delete data;
}

TEST(SpineSkeletonJson, DeeplyNestedDocumentDoesNotOverflow)
{
    std::string deep(100000, '[');
    // A parser that calls itself for each bracket would need 100000 nested calls here, so it has
    // to stop with an error before the stack runs out. The error is a static member, so it is
    // checked before another document is parsed.
    Json json(deep.c_str());
    EXPECT_NE(nullptr, Json::_error);
    // What parsed before the error is read as the document.
    JsonReader reader;
    // Either a skeleton or null will do, since deleting null does nothing. The point is that the
    // call returns.
    delete reader.read("{\"bones\":" + deep);
}

TEST(SpineSkeletonJson, UnreadableFile)
{
    JsonReader reader;
    // read() takes text, so this goes to the reader directly with a path.
    EXPECT_EQ(nullptr, reader.json.readSkeletonDataFile("/nonexistent/x.json"));
    EXPECT_EQ("Unable to read skeleton file: /nonexistent/x.json", reader.error());
}
