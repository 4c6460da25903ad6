// Armatures built by the factory, played by the animation controller and advanced by the clock.
#include "DragonBonesTestSupport.h"

#include <gtest/gtest.h>

using namespace dragonBones;
using namespace dbtest;

namespace {

class DragonBonesPlay : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto text = readFixture("hero.json");
        ASSERT_NE(factory.parseDragonBonesData(text.c_str(), "hero"), nullptr);
        armature = factory.buildArmature("hero", "hero");
        ASSERT_NE(armature, nullptr);
        proxy = factory.lastProxy();
        factory.getClock()->add(armature);
    }
    void TearDown() override
    {
        if (armature != nullptr) armature->dispose();
    }
    // Advances the core object as the engine does each frame; events are dispatched one
    // advance after they are raised.
    void step(float seconds, int frames = 1)
    {
        for (int i = 0; i < frames; ++i) factory.core.advanceTime(seconds);
    }

    TestFactory factory;
    Armature* armature = nullptr;
    TestProxy* proxy = nullptr;
};

} // namespace

TEST_F(DragonBonesPlay, BuildLookups)
{
    EXPECT_EQ(armature->getBone("nope"), nullptr);
    EXPECT_NE(armature->getBone("hand"), nullptr);
    EXPECT_EQ(armature->getSlots().size(), 3u);
    EXPECT_EQ(factory.buildArmature("nope"), nullptr);
    // Both embedded atlases are stored under the data's name, in order.
    ASSERT_NE(factory.getTextureAtlasData("hero"), nullptr);
    EXPECT_EQ(factory.getTextureAtlasData("hero")->size(), 2u);
    auto* image = static_cast<ImageDisplayData*>(armature->getArmatureData()->defaultSkin->getDisplay("s_body", "body_img"));
    ASSERT_NE(image->texture, nullptr);
    EXPECT_EQ(image->texture->name, "body_img");
}

TEST_F(DragonBonesPlay, UnknownSkinFallsBackToDefault)
{
    auto* other = factory.buildArmature("hero", "hero", "no-such-skin");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->getSlot("s_arm")->getRawDisplayDatas(),
              other->getArmatureData()->defaultSkin->getDisplays("s_arm"));
    auto* alt = factory.buildArmature("hero", "hero", "alt");
    EXPECT_EQ(alt->getSlot("s_arm")->getRawDisplayDatas(), alt->getArmatureData()->getSkin("alt")->getDisplays("s_arm"));
    other->dispose();
    alt->dispose();
}

TEST_F(DragonBonesPlay, ClockContainsAndOrders)
{
    auto* clock = factory.getClock();
    EXPECT_TRUE(clock->contains(armature));
    EXPECT_FALSE(clock->contains(clock));
    EXPECT_FALSE(clock->contains(nullptr));
    WorldClock inner;
    clock->add(&inner);
    auto* child = factory.buildArmature("hero", "hero");
    inner.add(child);
    EXPECT_TRUE(clock->contains(child));
    EXPECT_EQ(armature->getClock(), clock);
    child->dispose();
    clock->remove(&inner);

    // A time scale of 0 advances nothing.
    const float before = clock->time;
    clock->timeScale = 0.0f;
    step(0.5f);
    EXPECT_FLOAT_EQ(clock->time, before);
    clock->timeScale = 1.0f;
    step(-1.0f);
    EXPECT_FLOAT_EQ(clock->time, before);
}

TEST_F(DragonBonesPlay, DisplayIndexMinusOneDrawsNothing)
{
    auto* slot = static_cast<TestSlot*>(armature->getSlot("s_body"));
    EXPECT_NE(slot->getDisplay(), nullptr);
    slot->setDisplayIndex(-1);
    EXPECT_EQ(slot->getDisplay(), nullptr);
    const int transforms = slot->transformUpdates;
    slot->invalidUpdate();
    slot->update(-1);
    EXPECT_EQ(slot->transformUpdates, transforms);
    slot->setDisplayIndex(7);
    EXPECT_EQ(slot->getDisplay(), nullptr);
    EXPECT_EQ(slot->getDisplayIndex(), 7);
}

TEST_F(DragonBonesPlay, PlayByFrameAndUnknownNames)
{
    auto* animation = armature->getAnimation();
    EXPECT_EQ(animation->play("nope"), nullptr);
    EXPECT_EQ(animation->gotoAndPlayByTime("nope", 0.1f), nullptr);
    auto* state = animation->gotoAndPlayByFrame("run", 12);
    ASSERT_NE(state, nullptr);
    EXPECT_FLOAT_EQ(state->getCurrentTime(), 0.5f);
    // A negative position counts back from the end.
    state = animation->gotoAndPlayByTime("run", -0.25f);
    EXPECT_NEAR(state->getCurrentTime(), 0.75f, 1e-5f);
}

TEST_F(DragonBonesPlay, FadeOutPausesThePlayhead)
{
    auto* state = armature->getAnimation()->play("run");
    ASSERT_NE(state, nullptr);
    step(0.1f, 2);
    EXPECT_TRUE(state->isPlaying());
    state->fadeOut(0.3f);
    const float time = state->getCurrentTime();
    step(0.1f);
    EXPECT_TRUE(state->isFadeOut());
    EXPECT_FLOAT_EQ(state->getCurrentTime(), time);
}

TEST_F(DragonBonesPlay, TimelineScaleSlowsTheTimeline)
{
    // "idle" moves the body x from 0 to 12 over 12 frames, with a timeline scale of 2.
    auto* state = armature->getAnimation()->play("idle");
    ASSERT_NE(state, nullptr);
    step(0.25f);
    auto* body = armature->getBone("body");
    // After 0.25 s the timeline is at 0.125 s: 3 frames in, half way through the first key frame.
    EXPECT_NEAR(body->animationPose.x, 6.0f, 0.05f);
}

TEST_F(DragonBonesPlay, PlayTimesEvents)
{
    proxy->listened = {EventObject::START, EventObject::LOOP_COMPLETE, EventObject::COMPLETE};
    armature->getAnimation()->play("idle", 2);
    step(1.0f / 24.0f, 40);
    EXPECT_EQ(proxy->count("start"), 1);
    EXPECT_EQ(proxy->count("loopComplete"), 2);
    EXPECT_EQ(proxy->count("complete"), 1);
}

TEST_F(DragonBonesPlay, FrameEventTimeAndSound)
{
    proxy->listened = {EventObject::FRAME_EVENT};
    armature->getAnimation()->play("run", 1);
    step(1.0f / 24.0f, 20);
    ASSERT_EQ(proxy->count("frameEvent"), 1);
    ASSERT_EQ(proxy->count("soundEvent"), 1);
    for (const auto& e : proxy->events) {
        if (e.type == "frameEvent") {
            EXPECT_EQ(e.name, "step");
            EXPECT_FLOAT_EQ(e.time, 0.625f);
        }
    }
}

TEST_F(DragonBonesPlay, ZOrderKeyFrameReordersSlots)
{
    armature->getAnimation()->play("run");
    step(0.6f);
    const auto& slots = armature->getSlots();
    ASSERT_EQ(slots.size(), 3u);
    EXPECT_EQ(slots[0]->getName(), "s_body");
    EXPECT_EQ(slots[1]->getName(), "s_box");
    EXPECT_EQ(slots[2]->getName(), "s_arm");
}

TEST_F(DragonBonesPlay, RenderOrderSortsTheClock)
{
    auto* second = factory.buildArmature("hero", "hero");
    auto* secondProxy = factory.lastProxy();
    auto* clock = factory.getClock();
    clock->add(second);
    proxy->renderOrder = 3;
    secondProxy->renderOrder = 1;
    clock->render();
    EXPECT_EQ(proxy->renders, 1);
    clock->render();
    const auto& list = clock->getAnimatables();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], static_cast<IAnimatable*>(second));
    second->dispose();
}

namespace {

// One child bone animated by "a" (x 0 to 4, rotation 0 to 20 degrees, scale x 1 to 2 over the
// first half second and back over the second) and by "b" (8, 40 degrees, 1.5).
const char* const kTwoLayers = R"({"version":"5.5","name":"layers","frameRate":24,"armature":[{"name":"arm","bone":[
{"name":"root"},{"name":"child","parent":"root","transform":{"x":10}}],"animation":[
{"name":"a","duration":24,"playTimes":0,"bone":[{"name":"child","frame":[
{"duration":12,"tweenEasing":0,"transform":{}},{"duration":12,"tweenEasing":0,"transform":{"x":4,"rotate":20,"scX":2}}]}]},
{"name":"b","duration":24,"playTimes":0,"bone":[{"name":"child","frame":[
{"duration":12,"tweenEasing":0,"transform":{}},{"duration":12,"tweenEasing":0,"transform":{"x":8,"rotate":40,"scX":1.5}}]}]}]}]})";

struct KeyValues {
    float x, rotation, scaleX;
};

// A linear tween to the second key frame and back, at time t of the one-second animation.
KeyValues sample(const KeyValues& key, float t)
{
    const float p = t < 0.5f ? t / 0.5f : 1.0f - (t - 0.5f) / 0.5f;
    return {key.x * p, key.rotation * Transform::DEG_RAD * p, 1.0f + (key.scaleX - 1.0f) * p};
}

} // namespace

TEST(DragonBonesBlend, LayersShareABoneByWeight)
{
    TestFactory factory;
    ASSERT_NE(factory.parseDragonBonesData(kTwoLayers, "layers"), nullptr);
    auto* armature = factory.buildArmature("arm", "layers");
    ASSERT_NE(armature, nullptr);
    factory.getClock()->add(armature);
    auto* child = armature->getBone("child");
    const KeyValues a{4.0f, 20.0f, 2.0f}, b{8.0f, 40.0f, 1.5f};

    // "b" on layer 1 at weight 0.6 takes its share first; "a" on layer 0 adds the 0.4 left.
    armature->getAnimation()->play("a");
    auto* upper = armature->getAnimation()->fadeIn("b", 0.0f, -1, 1);
    ASSERT_NE(upper, nullptr);
    upper->weight = 0.6f;
    int frames = 0;
    for (const int frame : {3, 6, 9, 15, 23}) {
        for (; frames < frame; ++frames) factory.core.advanceTime(1.0f / 24.0f);
        const float t = frame / 24.0f;
        const auto pa = sample(a, t), pb = sample(b, t);
        const auto& pose = child->animationPose;
        EXPECT_NEAR(pose.x, 0.6f * pb.x + 0.4f * pa.x, 1e-4f) << "frame " << frame;
        EXPECT_NEAR(pose.rotation, 0.6f * pb.rotation + 0.4f * pa.rotation, 1e-5f) << "frame " << frame;
        EXPECT_NEAR(pose.scaleX, (pb.scaleX - 1.0f) * 0.6f + 1.0f + (pa.scaleX - 1.0f) * 0.4f, 1e-5f) << "frame " << frame;
        // The child sits 10 along its root, whose y the data's downward axis flips.
        const auto& m = child->globalTransformMatrix;
        EXPECT_NEAR(m.tx, 10.0f + pose.x, 1e-4f) << "frame " << frame;
        EXPECT_NEAR(m.a, std::cos(pose.rotation) * pose.scaleX, 1e-5f) << "frame " << frame;
        EXPECT_NEAR(m.b, -std::sin(pose.rotation) * pose.scaleX, 1e-5f) << "frame " << frame;
    }

    armature->dispose();

    // Fading "b" in over half a second: its playhead waits at 0 meanwhile, so it adds nothing
    // but takes 0.6 of its fade progress from "a".
    armature = factory.buildArmature("arm", "layers");
    factory.getClock()->add(armature);
    child = armature->getBone("child");
    armature->getAnimation()->play("a");
    upper = armature->getAnimation()->fadeIn("b", 0.5f, -1, 1);
    ASSERT_NE(upper, nullptr);
    upper->weight = 0.6f;
    for (int step = 1; step <= 6; ++step) {
        factory.core.advanceTime(1.0f / 24.0f);
        const float fade = step / 24.0f / 0.5f;
        const auto pa = sample(a, step / 24.0f);
        EXPECT_NEAR(child->animationPose.x, (1.0f - 0.6f * fade) * pa.x, 1e-4f) << "step " << step;
        EXPECT_NEAR(child->animationPose.scaleX, 1.0f + (1.0f - 0.6f * fade) * (pa.scaleX - 1.0f), 1e-5f)
            << "step " << step;
    }
    armature->dispose();
}
