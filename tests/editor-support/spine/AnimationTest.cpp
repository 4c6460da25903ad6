// Timelines: frame search, curves, and how each kind mixes its keys into the pose.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "SpineTestSupport.h"

using namespace spine;
using namespace spinetest;

namespace {

// Fills a Vector in list order through add, so the tests below can write frame times and key
// values inline.
Vector<float> floats(std::initializer_list<float> values)
{
    Vector<float> out;
    for (float v : values) out.add(v);
    return out;
}

} // namespace

// A wrapped rotation has to meet two conditions: it lies within -180 to 180, and it differs from
// its input by a whole number of turns. The second catches a result that is in range but points
// another way.
TEST(SpineAnimation, RotationWrapStaysWithinAHalfTurnByWholeTurns)
{
    size_t wrong = 0;
    float first = 0;
    // Counts failures instead of expecting on each value, since the loops below call it about two
    // million times. The difference is taken in double so that rounding it to float cannot hide or
    // invent a fraction of a turn.
    auto check = [&](float r) {
        const float w = MathUtil::wrapDegrees(r);
        const double turns = (static_cast<double>(r) - w) / 360;
        // Written as a negated <= so that a NaN result counts as a failure too. The counter is
        // touched only on a failure, and its old value of 0 marks the first one, whose input is
        // kept for the message.
        if ((!(std::fabs(w) <= 180) || turns != std::floor(turns)) && wrong++ == 0) first = r;
    };
    // The floats on either side of every half turn out to 4096 turns, where a quotient rounded
    // the wrong way (as a multiply by the float nearest 1/360 rounds it for 899.99994) gives a
    // result past +-180; and ordinary rotations.
    for (int turn = -4096; turn <= 4096; ++turn) {
        // The largest value, 4096 * 360 + 180 = 1474740, is below 2^24, so every half turn here is
        // exact as a float.
        float r = static_cast<float>(turn * 360.0 + 180.0);
        // Stepping back 64 floats first lets the next loop visit 129 values in a row: 64 below the
        // half turn, the half turn itself and 64 above it.
        for (int step = 0; step < 64; ++step) r = std::nextafter(r, -INFINITY);
        for (int step = 0; step <= 128; ++step, r = std::nextafter(r, INFINITY)) check(r);
    }
    // The fixed seed repeats the same rotations on every run with a given standard library, so a
    // failure can be reproduced.
    std::mt19937 random(360);
    std::uniform_real_distribution<float> degrees(-2000, 2000);
    for (int i = 0; i < 1000000; ++i) check(degrees(random));
    EXPECT_EQ(0u, wrong) << "first at " << first;
    // 899.99994 is the float just below 900, and two turns off leave 179.99994. At exactly 900
    // three turns come off instead, giving -180, so a half turn is expected as -180 whichever sign
    // it came in with.
    EXPECT_EQ(179.99994f, MathUtil::wrapDegrees(899.99994f));
    EXPECT_EQ(-180.0f, MathUtil::wrapDegrees(900.0f));
    EXPECT_EQ(-180.0f, MathUtil::wrapDegrees(180.0f));
    EXPECT_EQ(-180.0f, MathUtil::wrapDegrees(-180.0f));
    EXPECT_TRUE(std::isnan(MathUtil::wrapDegrees(NAN)));
}

// The search returns the index of the first time greater than the target. A time equal to the
// target counts as already reached, which is why 1 in {0, 1, 2} gives 2 and not 1.
TEST(SpineAnimation, BinarySearch)
{
    Vector<float> three = floats({0, 1, 2});
    EXPECT_EQ(1, Animation::binarySearch(three, 0.5f));
    EXPECT_EQ(2, Animation::binarySearch(three, 1));
    // With a step of 2 only entries 0 and 2 are times, and the entries between them are values.
    // The result is an offset into the whole vector, so the second frame is reported as 2, not as
    // 1.
    Vector<float> two = floats({0, 0, 1, 0});
    EXPECT_EQ(2, Animation::binarySearch(two, 0.5f, 2));
}

TEST(SpineAnimation, Curves)
{
    RotateTimeline timeline(3);
    EXPECT_EQ(3u, timeline.getFrameCount());
    // The numbers are two control points, (0.25, 0.1) and (0.25, 1), of a curve running from (0,
    // 0) to (1, 1). The curve types seen in these tests are 0 for linear, 1 for stepped and 2 for
    // this kind.
    timeline.setCurve(0, 0.25f, 0.1f, 0.25f, 1);
    EXPECT_EQ(2, timeline.getCurveType(0));
    EXPECT_FLOAT_EQ(0, timeline.getCurvePercent(0, 0));
    EXPECT_FLOAT_EQ(1, timeline.getCurvePercent(0, 1));
    float mid = timeline.getCurvePercent(0, 0.5f);
    EXPECT_GT(mid, 0.5f); // eases out: more than half the value at half the time
    EXPECT_LT(mid, 1.0f);
    timeline.setStepped(1);
    // A stepped curve gives 0 even at 1.0: the value jumps only when the next frame itself takes
    // over, not at the end of this one.
    for (float p : {0.0f, 0.3f, 0.99f, 1.0f}) EXPECT_EQ(0, timeline.getCurvePercent(1, p));
    // Replaces the stepped curve just set on the same frame, so the percent follows time again.
    timeline.setLinear(1);
    EXPECT_FLOAT_EQ(0.3f, timeline.getCurvePercent(1, 0.3f));
}

// A property id packs the kind of timeline above bit 24 and the bone or slot index below it.
// Rotation adds nothing for its kind, so bone 3 is plain 3, while slot 2 of a color timeline is (5
// << 24) + 2.
TEST(SpineAnimation, PropertyIdsAndHasTimeline)
{
    auto* rotate = new RotateTimeline(1);
    rotate->setBoneIndex(3);
    auto* color = new ColorTimeline(1);
    color->setSlotIndex(2);
    Vector<Timeline*> timelines;
    timelines.add(rotate);
    timelines.add(color);
    Animation animation("a", timelines, 1);
    EXPECT_EQ(3, rotate->getPropertyId());
    EXPECT_EQ((5 << 24) + 2, color->getPropertyId());
    EXPECT_TRUE(animation.hasTimeline(3));
    EXPECT_TRUE(animation.hasTimeline((5 << 24) + 2));
    // The bare slot index must not match, or a color key on slot 2 would pass for a rotation of
    // bone 2.
    EXPECT_FALSE(animation.hasTimeline(2));
}

// Gives each test its own skeleton of one bone and one slot, already in the setup pose. Timelines
// are applied to it directly, and the test then reads the bone or slot back. Their bone and slot
// indices are mostly left unset, so those tests rely on the default reaching entry 0.
class SpineTimelineTest : public testing::Test {
protected:
    void SetUp() override
    {
        BoneData* root = addBone(data, "root", nullptr);
        // The scale test mixes from this setup scale of 1 and later expects it restored.
        root->setScaleX(1);
        root->setScaleY(1);
        SlotData* slot = addSlot(data, "slot", root, "a");
        // The two color test measures against this setup pair: light color opaque white, dark
        // color black.
        slot->getColor().set(1, 1, 1, 1);
        slot->getDarkColor().set(0, 0, 0, 1);
        slot->setHasDarkColor(true);
        Skin* skin = addSkin(data, "default");
        // Both are stored for slot 0, where an attachment key finds them by name.
        skin->setAttachment(0, "a", point("a"));
        skin->setAttachment(0, "b", point("b"));
        skeleton = new Skeleton(&data);
        skeleton->setToSetupPose();
    }
    // The skeleton was built on the address of data, so it is deleted here, while that member
    // still exists.
    void TearDown() override { delete skeleton; }

    Bone& bone() { return *skeleton->getBones()[0]; }
    Slot& slot() { return *skeleton->getSlots()[0]; }

    SkeletonData data;
    Skeleton* skeleton = nullptr;
};

// From 170 to -170 the short way is +20 degrees through 180, not -340 back through 0. A quarter of
// the way is 170 + 5 = 175, and half way is 180.
TEST_F(SpineTimelineTest, RotateTakesTheShortWay)
{
    RotateTimeline timeline(2);
    timeline.setFrame(0, 0, 170);
    timeline.setFrame(1, 1, -170);
    timeline.apply(*skeleton, 0, 0.5f, nullptr, 1, MixBlend_Setup, MixDirection_In);
    // The sign is dropped because 180 and -180 are the same angle and either may come out.
    EXPECT_NEAR(180, std::fabs(bone().getRotation()), 1e-3);
    timeline.apply(*skeleton, 0, 0.25f, nullptr, 1, MixBlend_Setup, MixDirection_In);
    EXPECT_NEAR(175, bone().getRotation(), 1e-3);
}

// Time 2 is past the only key, so x mixes toward the full key value of 10 in every case, and only
// the blend and alpha differ.
TEST_F(SpineTimelineTest, TranslateBlends)
{
    TranslateTimeline timeline(1);
    timeline.setFrame(0, 0, 10, 20);
    const struct {
        // Setup ignores the current x and starts from the setup 0: 0 + 10 * 0.5 = 5. Replace
        // starts from the current value: 4 + (10 - 4) * 0.5 = 7. Add puts the scaled key on top of
        // it: 4 + 10 * 0.5 = 9.
        MixBlend blend;
        float alpha, startX, x;
    } cases[] = {
        {MixBlend_Setup, 1, 7, 10},   {MixBlend_Setup, 0.5f, 7, 5},   {MixBlend_Replace, 0.5f, 4, 7},
        {MixBlend_Add, 0.5f, 4, 9},   {MixBlend_First, 1, 4, 10},
    };
    for (const auto& c : cases) {
        // Each apply leaves its result in the bone, so the starting value is written again for
        // every case.
        bone().setX(c.startX);
        timeline.apply(*skeleton, 0, 2, nullptr, c.alpha, c.blend, MixDirection_In);
        EXPECT_FLOAT_EQ(c.x, bone().getX()) << c.blend << " " << c.alpha;
    }
}

// Scale mixes magnitudes and takes the sign from the key. For x, 1 toward |-1| stays 1 and becomes
// -1, where a plain mix would collapse the bone to 0. For y, 1 + (2 - 1) * 0.5 = 1.5.
TEST_F(SpineTimelineTest, ScaleTakesTheKeySignAtOnce)
{
    ScaleTimeline timeline(1);
    timeline.setFrame(0, 0, -1, 2);
    timeline.apply(*skeleton, 0, 0, nullptr, 0.5f, MixBlend_Replace, MixDirection_In);
    EXPECT_FLOAT_EQ(-1, bone().getScaleX());
    EXPECT_FLOAT_EQ(1.5f, bone().getScaleY());
    // Before the first key: setup restores, replace leaves alone.
    ScaleTimeline later(1);
    later.setFrame(0, 1, 3, 3);
    // The -1 left by the first timeline shows whether this call touched the pose.
    later.apply(*skeleton, 0, 0, nullptr, 1, MixBlend_Replace, MixDirection_In);
    EXPECT_FLOAT_EQ(-1, bone().getScaleX());
    later.apply(*skeleton, 0, 0, nullptr, 1, MixBlend_Setup, MixDirection_In);
    EXPECT_FLOAT_EQ(1, bone().getScaleX());
}

TEST_F(SpineTimelineTest, TwoColorBeforeFirstFrameMovesTowardSetup)
{
    TwoColorTimeline timeline(1);
    timeline.setFrame(0, 1, 0, 0, 0, 0, 1, 1, 1);
    slot().getColor().set(0, 0, 0, 0);
    slot().getDarkColor().set(1, 1, 1, 1);
    // Time 0 is before the key at 1, so alpha moves the current colors toward setup: light 0 + (1
    // - 0) * 0.5 = 0.5 and dark 1 + (0 - 1) * 0.5 = 0.5.
    timeline.apply(*skeleton, 0, 0, nullptr, 0.5f, MixBlend_First, MixDirection_In);
    EXPECT_FLOAT_EQ(0.5f, slot().getColor().r);
    EXPECT_FLOAT_EQ(0.5f, slot().getColor().a);
    EXPECT_FLOAT_EQ(0.5f, slot().getDarkColor().g);
    // The same call at full alpha lands exactly on the setup colors, whatever the slot held
    // before.
    timeline.apply(*skeleton, 0, 0, nullptr, 1, MixBlend_First, MixDirection_In);
    EXPECT_FLOAT_EQ(1, slot().getColor().r);
    EXPECT_FLOAT_EQ(0, slot().getDarkColor().b);
    // Past the key its own colors apply, light all zero and dark all one, the reverse of the setup
    // pair.
    timeline.apply(*skeleton, 0, 2, nullptr, 1, MixBlend_First, MixDirection_In);
    EXPECT_FLOAT_EQ(0, slot().getColor().g);
    EXPECT_FLOAT_EQ(1, slot().getDarkColor().r);
}

// Attachment keys do not mix; each holds until the next. At 0.5 the first key rules, at 1.5 the
// second has left the slot empty, and at 5 the last one still holds.
TEST_F(SpineTimelineTest, AttachmentKeys)
{
    AttachmentTimeline timeline(3);
    timeline.setFrame(0, 0, "b");
    timeline.setFrame(1, 1, "");
    timeline.setFrame(2, 2, "a");
    const struct {
        float time;
        const char* name;
    } cases[] = {{0.5f, "b"}, {1.5f, nullptr}, {5, "a"}};
    for (const auto& c : cases) {
        timeline.apply(*skeleton, 0, c.time, nullptr, 1, MixBlend_Replace, MixDirection_In);
        // A null name in the table stands for a slot that must have no attachment.
        if (c.name)
            ASSERT_TRUE(slot().getAttachment() && slot().getAttachment()->getName() == String(c.name)) << c.time;
        else
            EXPECT_EQ(nullptr, slot().getAttachment()) << c.time;
    }
}

TEST_F(SpineTimelineTest, EventsFireOncePerCrossingIncludingLoops)
{
    EventData eventData("hit");
    EventTimeline timeline(3);
    timeline.setFrame(0, new Event(0.5f, eventData));
    timeline.setFrame(1, new Event(0.5f, eventData));
    timeline.setFrame(2, new Event(0.8f, eventData));
    Vector<Event*> fired;
    timeline.apply(*skeleton, 0.2f, 0.6f, &fired, 1, MixBlend_Replace, MixDirection_In);
    EXPECT_EQ(2u, fired.size());
    // Emptied before each call so that the next count covers that call alone.
    fired.clear();
    timeline.apply(*skeleton, 0.6f, 0.7f, &fired, 1, MixBlend_Replace, MixDirection_In);
    EXPECT_EQ(0u, fired.size());
    fired.clear();
    // Looped from 0.7 back to 0.55: the key at 0.8 and both at 0.5.
    timeline.apply(*skeleton, 0.7f, 0.55f, &fired, 1, MixBlend_Replace, MixDirection_In);
    ASSERT_EQ(3u, fired.size());
    // Order matters after a loop: the key at 0.8 ends the old pass, so it comes before the two at
    // 0.5 from the new one.
    EXPECT_FLOAT_EQ(0.8f, fired[0]->getTime());
    EXPECT_FLOAT_EQ(0.5f, fired[2]->getTime());
}

TEST_F(SpineTimelineTest, DeformOnlyTouchesItsAttachment)
{
    MeshAttachment mine("mine"), other("other");
    mine.getVertices().add(0);
    mine.getVertices().add(0);
    DeformTimeline timeline(1);
    timeline.setAttachment(&mine);
    Vector<float> key = floats({3, 4});
    timeline.setFrame(0, 0, key);
    // With a different attachment in the slot the key must not apply, or its offsets would bend a
    // mesh they were not made for.
    slot().setAttachment(&other);
    timeline.apply(*skeleton, 0, 1, nullptr, 1, MixBlend_Replace, MixDirection_In);
    EXPECT_EQ(0u, slot().getDeform().size());
    slot().setAttachment(&mine);
    // The mesh's own vertices are 0, so half alpha toward the key gives 3 * 0.5 = 1.5 and 4 * 0.5
    // = 2.
    timeline.apply(*skeleton, 0, 1, nullptr, 0.5f, MixBlend_Replace, MixDirection_In);
    ASSERT_EQ(2u, slot().getDeform().size());
    EXPECT_FLOAT_EQ(1.5f, slot().getDeform()[0]);
    // Both meshes are locals that die before TearDown deletes the skeleton, so the slot lets go of
    // them first.
    slot().setAttachment(nullptr);
}

TEST_F(SpineTimelineTest, CheckedCallsRefuseIndicesOutsideTheirTables)
{
    // Each kind's setFrame, just past either end of two frames and far beyond.
    RotateTimeline rotate(2);
    TranslateTimeline translate(2);
    ScaleTimeline scale(2);
    ShearTimeline shear(2);
    ColorTimeline color(2);
    TwoColorTimeline twoColor(2);
    AttachmentTimeline attachment(2);
    DeformTimeline deform(2);
    DrawOrderTimeline drawOrder(2);
    IkConstraintTimeline ik(2);
    TransformConstraintTimeline transform(2);
    PathConstraintPositionTimeline position(2);
    PathConstraintSpacingTimeline spacing(2);
    PathConstraintMixTimeline pathMix(2);
    Vector<float> vertices = floats({1, 2});
    Vector<int> order;
    for (int index : {-1, 2, 1 << 30}) {
        SCOPED_TRACE(index);
        // Some setters take size_t, where -1 turns into the largest value, so one upper bound
        // check has to cover it.
        auto at = static_cast<size_t>(index);
        EXPECT_FALSE(rotate.setFrame(index, 1, 1));
        EXPECT_FALSE(translate.setFrame(index, 1, 1, 1));
        EXPECT_FALSE(scale.setFrame(index, 1, 1, 1));
        EXPECT_FALSE(shear.setFrame(index, 1, 1, 1));
        EXPECT_FALSE(color.setFrame(index, 1, 1, 1, 1, 1));
        EXPECT_FALSE(twoColor.setFrame(index, 1, 1, 1, 1, 1, 1, 1, 1));
        EXPECT_FALSE(attachment.setFrame(index, 1, "a"));
        EXPECT_FALSE(deform.setFrame(index, 1, vertices));
        EXPECT_FALSE(drawOrder.setFrame(at, 1, order));
        EXPECT_FALSE(ik.setFrame(index, 1, 1, 1, 1, false, false));
        EXPECT_FALSE(transform.setFrame(at, 1, 1, 1, 1, 1));
        EXPECT_FALSE(position.setFrame(index, 1, 1));
        EXPECT_FALSE(spacing.setFrame(index, 1, 1));
        EXPECT_FALSE(pathMix.setFrame(index, 1, 1, 1));
        EXPECT_FALSE(rotate.setLinear(at));
        EXPECT_FALSE(rotate.setStepped(at));
        EXPECT_FALSE(rotate.setCurve(at, 0.25f, 0, 0.75f, 1));
        // A frame without a curve of its own is treated as linear, with the percent capped at 1:
        // 0.3 stays 0.3 and 1.5 becomes 1.
        EXPECT_FLOAT_EQ(0.3f, rotate.getCurvePercent(at, 0.3f));
        EXPECT_FLOAT_EQ(1, rotate.getCurvePercent(at, 1.5f));
        EXPECT_EQ(0, rotate.getCurveType(at));
    }
    // The refused calls all carried ones, so a frame array still full of zeros proves that none of
    // them wrote anything.
    for (size_t i = 0; i < rotate.getFrames().size(); ++i) EXPECT_EQ(0, rotate.getFrames()[i]);
    // The last frame has no curve; the one before it has.
    EXPECT_FALSE(rotate.hasCurve(1));
    EXPECT_TRUE(rotate.setStepped(0));
    EXPECT_EQ(1, rotate.getCurveType(0));
    // The last frame takes a key although it has no curve, so the two kinds of call have different
    // upper bounds.
    EXPECT_TRUE(rotate.setFrame(1, 1, 1));

    // An event timeline takes events only at its frames, only real ones, each at one frame.
    EventData eventData("e");
    EventTimeline events(2);
    auto* event = new Event(0.5f, eventData);
    EXPECT_FALSE(events.setFrame(0, nullptr));
    // A refused event must stay alive and belong to the caller, since the next line stores the
    // same one.
    EXPECT_FALSE(events.setFrame(2, event));
    EXPECT_TRUE(events.setFrame(0, event));
    EXPECT_FALSE(events.setFrame(1, event));
    // Both refusals for the second frame left its entry null rather than half set.
    EXPECT_EQ(nullptr, events.getEvents()[1]);
}

TEST_F(SpineTimelineTest, IndicesOutsideTheSkeletonApplyNothing)
{
    // Scripts may set any bone or slot index; constraint timelines of a skeleton without
    // constraints have none to find either.
    auto* rotate = new RotateTimeline(2);
    rotate->setFrame(0, 0, 30);
    rotate->setFrame(1, 1, 60);
    auto* translate = new TranslateTimeline(1);
    // The index is written straight into the field here, so only the check made in apply can catch
    // it.
    translate->_boneIndex = -1;
    auto* color = new ColorTimeline(1);
    color->setSlotIndex(3);
    auto* attachment = new AttachmentTimeline(1);
    attachment->setSlotIndex(1);
    auto* deform = new DeformTimeline(1);
    deform->setSlotIndex(-2);
    auto* drawOrder = new DrawOrderTimeline(1);
    Vector<int> order;
    // The skeleton has a single slot, so 4 names no slot to draw.
    order.add(4);
    drawOrder->setFrame(0, 0, order);
    auto* ik = new IkConstraintTimeline(1);
    auto* transform = new TransformConstraintTimeline(1);
    auto* position = new PathConstraintPositionTimeline(1);
    auto* pathMix = new PathConstraintMixTimeline(1);
    Vector<Timeline*> timelines;
    for (Timeline* t : std::initializer_list<Timeline*>{rotate, translate, color, attachment, deform, drawOrder, ik,
                                                        transform, position, pathMix})
        timelines.add(t);
    // One animation holds all ten timelines, so the loop below can run the same ones both directly
    // and through an AnimationState.
    auto* animation = new Animation("stray", timelines, 1);
    data.getAnimations().add(animation);

    // The skeleton has one bone: 1 is just past it, -1 is before it and 1 << 20 is far outside.
    for (int boneIndex : {1, -1, 1 << 20}) {
        rotate->setBoneIndex(boneIndex);
        for (Timeline* t : std::initializer_list<Timeline*>{rotate, translate, color, attachment, deform, drawOrder,
                                                            ik, transform, position, pathMix})
            t->apply(*skeleton, 0, 0.5f, nullptr, 1, MixBlend_Setup, MixDirection_In);
        // The animation state mixes rotations its own way when a track is partly transparent.
        AnimationStateData stateData(&data);
        AnimationState state(&stateData);
        state.setAnimation(0, animation, true)->setAlpha(0.5f);
        // Moves the track to 0.25, between the rotate keys at 0 and 1, so there is a rotation that
        // could be mixed.
        state.update(0.25f);
        state.apply(*skeleton);
    }
    // Setup values left in place show that no timeline fell back to the first bone or slot.
    EXPECT_EQ(0, bone().getRotation());
    EXPECT_EQ(0, bone().getX());
    EXPECT_EQ(&slot(), skeleton->getDrawOrder()[0]);
}

TEST_F(SpineTimelineTest, FrameTimesThatAreNotNumbersCountAsTheLastFrame)
{
    // Damaged binary data can carry such times; the search between frames must not be asked.
    const float nan = std::nanf("");
    RotateTimeline rotate(1);
    // Each <, <=, > and >= with NaN is false, so the time is neither before this key nor past it
    // by comparison. It must still take effect, which the rotation of 5 shows.
    rotate.setFrame(0, nan, 5);
    rotate.apply(*skeleton, 0, 0.5f, nullptr, 1, MixBlend_Setup, MixDirection_In);
    EXPECT_FLOAT_EQ(5, bone().getRotation());
    ColorTimeline color(1);
    color.setFrame(0, nan, 1, 0, 0, 1);
    color.apply(*skeleton, 0, 0.5f, nullptr, 1, MixBlend_Setup, MixDirection_In);
    // The setup green is 1, so 0 can only have come from the key.
    EXPECT_FLOAT_EQ(0, slot().getColor().g);
    EventData eventData("e");
    EventTimeline events(1);
    events.setFrame(0, new Event(nan, eventData));
    Vector<Event*> fired;
    events.apply(*skeleton, 0.25f, 0.5f, &fired, 1, MixBlend_Setup, MixDirection_In);
    // Here the last time is NaN as well as the key, and still nothing may fire.
    events.apply(*skeleton, nan, 0.5f, &fired, 1, MixBlend_Setup, MixDirection_In);
    EXPECT_EQ(0u, fired.size());
}
