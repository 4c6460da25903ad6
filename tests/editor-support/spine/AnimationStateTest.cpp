// Track playback: the order of listener events, queued delays, mixing and empty animations.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "SpineTestSupport.h"

using namespace spine;
using namespace spinetest;

namespace {

// Counts the runtime's allocations, so that a test can see that steady work makes none.
class CountingExtension : public DefaultSpineExtension {
public:
    // Counts calls, not bytes, and frees are not subtracted, so an unchanged count means that no
    // allocation was requested at all.
    void* _alloc(size_t size, const char* file, int line) override
    {
        ++allocations;
        return DefaultSpineExtension::_alloc(size, file, line);
    }
    void* _calloc(size_t size, const char* file, int line) override
    {
        ++allocations;
        return DefaultSpineExtension::_calloc(size, file, line);
    }
    void* _realloc(void* ptr, size_t size, const char* file, int line) override
    {
        // Counted even if the block could grow in place.
        ++allocations;
        return DefaultSpineExtension::_realloc(ptr, size, file, line);
    }
    // Never reset, so a test has to compare the values before and after the work it measures.
    size_t allocations = 0;
};

// Created on first use, so it is ready even for allocations made during static initialisation. It
// is never deleted, so memory released while the program exits still finds its extension.
CountingExtension* countingExtension()
{
    static CountingExtension* extension = new CountingExtension();
    return extension;
}

} // namespace

// This test program's runtime allocates through the counting extension.
SpineExtension* spine::getDefaultExtension() { return countingExtension(); }

namespace {

// Indexed by EventType, so the order here must match the enum's.
const char* const kTypeNames[] = {"start", "interrupt", "end", "complete", "dispose", "event"};

// Two one-second animations hold the root bone at 90 and -90 degrees, so its rotation shows how
// far a mix has come. The log records the order of events.
class SpineAnimationStateTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The bone and the animations must be in the data before the skeleton and the state are
        // built from it.
        addBone(data, "root", nullptr);
        walk = addAnimation("walk", 1, 90);
        run = addAnimation("run", 1, -90);
        skeleton = new Skeleton(&data);
        stateData = new AnimationStateData(&data);
        state = new AnimationState(stateData);
        state->setListener([this](AnimationState*, EventType type, TrackEntry* entry, Event* event) {
            // A line reads "type animation", followed by the event's name if there is one. An
            // entry without an animation is logged as "?".
            std::string line = kTypeNames[type];
            line += " " + std::string(entry->getAnimation() ? entry->getAnimation()->getName().buffer() : "?");
            if (event) line += " " + std::string(event->getData().getName().buffer());
            log.push_back(line);
        });
    }
    void TearDown() override
    {
        // Deleted in reverse order of creation, since the state refers to stateData. The data
        // member they all build on is destroyed after this.
        delete state;
        delete stateData;
        delete skeleton;
    }

    // The single key at time 0 makes the rotation constant, so expected angles do not depend on
    // the track time. The duration is passed separately and decides only when the animation loops
    // or completes.
    Animation* addAnimation(const char* name, float duration, float degrees)
    {
        auto* rotate = new RotateTimeline(1);
        rotate->setFrame(0, 0, degrees);
        Vector<Timeline*> timelines;
        timelines.add(rotate);
        auto* animation = new Animation(name, timelines, duration);
        data.getAnimations().add(animation);
        return animation;
    }

    // Time advances first, then the pose is applied. Tests that need an entry to count as applied
    // must go through here.
    void step(float delta)
    {
        state->update(delta);
        state->apply(*skeleton);
    }

    SkeletonData data;
    Animation* walk = nullptr;
    Animation* run = nullptr;
    Skeleton* skeleton = nullptr;
    AnimationStateData* stateData = nullptr;
    AnimationState* state = nullptr;
    std::vector<std::string> log;
};

} // namespace

TEST_F(SpineAnimationStateTest, SetOverAppliedEntryInterruptsThenEndsAfterTheMix)
{
    stateData->setMix("walk", "run", 0.2f);
    state->setAnimation(0, "walk", true);
    // This step applies walk. Without it, run would replace walk at once instead of mixing from
    // it.
    step(0.1f);
    log.clear();
    state->setAnimation(0, "run", true);
    EXPECT_EQ((std::vector<std::string>{"interrupt walk", "start run"}), log);
    log.clear();
    step(0.1f);
    EXPECT_TRUE(log.empty());
    // The mix has run 0.1 of its 0.2 seconds, so the angle is 90 + 0.5 * (-90 - 90) = 0.
    EXPECT_NEAR(0, skeleton->getBones()[0]->getRotation(), 1e-3); // half way from 90 to -90
    // The mix time reaches 0.1 + 0.15 = 0.25, past the 0.2 duration. The short step after it gives
    // the state another update in which to let go of walk.
    step(0.15f);
    step(0.01f);
    EXPECT_EQ((std::vector<std::string>{"end walk", "dispose walk"}), log);
    EXPECT_NEAR(-90, skeleton->getBones()[0]->getRotation(), 1e-3);
}

TEST_F(SpineAnimationStateTest, SetTwiceBeforeApplyDropsTheFirst)
{
    // Nothing is applied between the two calls, so walk has no pose to mix from. Its interrupt,
    // end and dispose all come before run starts, and run has no mixingFrom entry.
    state->setAnimation(0, walk, false);
    state->setAnimation(0, run, false);
    EXPECT_EQ((std::vector<std::string>{"start walk", "interrupt walk", "end walk", "dispose walk", "start run"}), log);
    EXPECT_EQ(nullptr, state->getCurrent(0)->getMixingFrom());
}

TEST_F(SpineAnimationStateTest, AddAnimationDelayEndsTheMixAtTheLoop)
{
    stateData->setMix(walk, run, 0.2f);
    TrackEntry* current = state->setAnimation(0, walk, true);
    current->setTrackTime(1.5f);
    TrackEntry* next = state->addAnimation(0, run, false, 0);
    // With a delay of 0 the mix is timed to finish when the current loop does. At track time 1.5
    // the one-second loop ends at 2, and 2 - 0.2 = 1.8.
    EXPECT_FLOAT_EQ(1.8f, next->getDelay());
    EXPECT_FLOAT_EQ(0.2f, next->getMixDuration());
}

TEST_F(SpineAnimationStateTest, LoopCompletesAndEmptyAnimationClearsTheTrack)
{
    state->setAnimation(0, walk, true);
    // The two steps reach 1.2 seconds and cross the loop point at 1 once, so exactly one complete
    // is expected.
    step(0.6f);
    step(0.6f);
    EXPECT_EQ((std::vector<std::string>{"start walk", "complete walk"}), log);
    log.clear();
    state->setEmptyAnimation(0, 0.5f);
    // One second in all, enough for the 0.5 second mix to finish and for the empty entry to be
    // removed. The bone is then back at its setup rotation of 0.
    for (int i = 0; i < 10; ++i) step(0.1f);
    EXPECT_EQ(nullptr, state->getCurrent(0));
    EXPECT_EQ("interrupt walk", log.front());
    EXPECT_EQ("dispose <empty>", log.back());
    EXPECT_NEAR(0, skeleton->getBones()[0]->getRotation(), 1e-3);
}

TEST_F(SpineAnimationStateTest, ListenerMayChangeTheStateDuringDrain)
{
    state->setAnimation(0, walk, false);
    log.clear();
    bool switched = false;
    // Replaces the fixture's logging listener. It changes the track from inside a callback, and
    // the events this causes are expected after the complete being delivered. The switched flag
    // limits the change to once.
    state->setListener([&](AnimationState* s, EventType type, TrackEntry* entry, Event*) {
        log.push_back(std::string(kTypeNames[type]) + " " + entry->getAnimation()->getName().buffer());
        if (type == EventType_Complete && !switched) {
            switched = true;
            s->setAnimation(0, run, false);
        }
    });
    step(0.5f);
    // Track time becomes 1.1, past walk's duration of 1, which triggers the complete.
    step(0.6f);
    EXPECT_EQ((std::vector<std::string>{"complete walk", "interrupt walk", "start run"}), log);
}

TEST_F(SpineAnimationStateTest, ClearTracksEndsEverything)
{
    state->setAnimation(0, walk, true);
    state->addAnimation(0, run, true, 1);
    state->setAnimation(2, run, true);
    log.clear();
    state->clearTracks();
    // The queued run on track 0 never started, so it is disposed without an end. Track 1 was never
    // filled and adds no events.
    EXPECT_EQ((std::vector<std::string>{"end walk", "dispose walk", "dispose run", "end run", "dispose run"}), log);
    EXPECT_EQ(0u, state->getTracks().size());
}

// An entry taken again from the pool starts as a new one: the additive blend and the alpha its
// previous use had are gone.
TEST_F(SpineAnimationStateTest, PooledEntryStartsWithReplaceBlend)
{
    addAnimation("ten", 1, 10);
    addAnimation("added", 1, 5);
    addAnimation("forty", 1, 40);
    state->setAnimation(0, "ten", true);
    TrackEntry* added = state->setAnimation(1, "added", true);
    added->setMixBlend(MixBlend_Add);
    step(0.1f);
    // The additive entry puts its 5 degrees on top of track 0's 10.
    EXPECT_NEAR(15, skeleton->getBones()[0]->getRotation(), 1e-3);
    state->clearTrack(1);
    TrackEntry* forty = state->setAnimation(1, "forty", true);
    ASSERT_EQ(added, forty); // the same record, from the pool
    EXPECT_EQ(MixBlend_Replace, forty->getMixBlend());
    step(0.1f);
    // Replace gives 40. A leftover additive blend would give 10 + 40 = 50.
    EXPECT_NEAR(40, skeleton->getBones()[0]->getRotation(), 1e-3);
}

TEST(SpineAnimationStateModes, ChangingAnimationsAllocatesNothingOnceWarm)
{
    // Forty bones, each rotated and translated by two animations: more property identifiers than
    // the mode computation's first table holds.
    SkeletonData data;
    // Two timelines on each of 40 bones make 80 distinct property identifiers per animation.
    for (int i = 0; i < 40; ++i) {
        char name[8];
        snprintf(name, sizeof(name), "b%d", i);
        addBone(data, name, i ? data.getBones()[0] : nullptr);
    }
    for (const char* name : {"walk", "run"}) {
        Vector<Timeline*> timelines;
        for (int i = 0; i < 40; ++i) {
            auto* rotate = new RotateTimeline(2);
            rotate->setBoneIndex(i);
            rotate->setFrame(0, 0, 0);
            rotate->setFrame(1, 1, 90);
            timelines.add(rotate);
            auto* translate = new TranslateTimeline(2);
            translate->_boneIndex = i;
            translate->setFrame(0, 0, 0, 0);
            translate->setFrame(1, 1, 5, 5);
            timelines.add(translate);
        }
        data.getAnimations().add(new Animation(name, timelines, 1));
    }
    Skeleton skeleton(&data);
    AnimationStateData stateData(&data);
    stateData.setDefaultMix(0.1f);
    AnimationState state(&stateData);
    Animation* walk = data.getAnimations()[0];
    Animation* run = data.getAnimations()[1];
    // A second track at half alpha stays active throughout, so each change on track 0 is worked
    // out with another track above it.
    state.setAnimation(1, run, true)->setAlpha(0.5f);
    // A new animation on track 0 every sixth frame, each mixed in over six frames: the modes are
    // worked out again after every change.
    auto play = [&](int frames) {
        for (int f = 0; f < frames; ++f) {
            // Frame 0 sets walk, frame 6 run, frame 12 walk again. Both calls of play last a
            // multiple of 12 frames, so the alternation carries on across them.
            if (f % 6 == 0) state.setAnimation(0, f % 12 ? run : walk, true);
            state.update(1.0f / 60);
            state.apply(skeleton);
        }
    };
    // Warm-up: ten changes let the pools and tables reach their full size. The 120 frames after it
    // make twenty more changes and must allocate nothing.
    play(60);
    const size_t before = countingExtension()->allocations;
    play(120);
    EXPECT_EQ(before, countingExtension()->allocations);
}

TEST(SpinePropertyIdSet, AddsOnceKeepsWhatItHoldsWhileGrowingAndClearsForReuse)
{
    PropertyIdSet set;
    // Timeline identifiers (type << 24 | index) of several kinds, negatives and ids that share
    // their low bits, well past the first table's size.
    std::vector<int> ids;
    // For example, i = 7 gives 2 << 24 | 7 = 33554439.
    for (int i = 0; i < 300; ++i) ids.push_back((i % 5) << 24 | i);
    // Subtracting multiples of 65536 from -1 leaves the low 16 bits all set, so these 40 ids
    // differ only in their upper half.
    for (int i = 0; i < 40; ++i) ids.push_back(-1 - i * 65536);
    // All ids are added before the second loop looks for them again, so one lost while the table
    // grew would show up as new. Later rounds expect each id to be new once more, which holds only
    // if clear removed everything.
    for (int round = 0; round < 3; ++round) {
        for (int id : ids) EXPECT_TRUE(set.add(id)) << id;
        for (int id : ids) EXPECT_FALSE(set.add(id)) << id;
        EXPECT_TRUE(set.add(12345678));
        set.clear();
    }
}
