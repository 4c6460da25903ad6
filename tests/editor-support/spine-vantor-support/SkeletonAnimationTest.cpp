// The animated skeleton: its animation state's events reaching the listeners for all entries and
// those of single entries, immediate application of setAnimation, time scales and pausing, and
// listeners that destroy, release or replace what is calling them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "GfxTestSupport.h"
#include "SpineEngineTestSupport.h"
#include "editor-support/spine-vantor-support/SkeletonAnimation.h"

namespace spinetest {
namespace {

using spine::EventType;
using spine::SkeletonAnimation;
using spine::TrackEntry;

// Each test gets a fresh skeleton animation over the data registered as "box", drives it with
// fixed time steps through update, and then compares what came out: strings that listeners wrote
// to a log, track times, bone positions or reference counts. The fixture holds one reference to
// the animation and gives it back in TearDown, so a test that releases it early has to null the
// pointer. The global time scale is static, so TearDown puts it back to 1 before the next test.
class SkeletonAnimationTest : public SpineEngineTest {
protected:
    void SetUp() override
    {
        SpineEngineTest::SetUp();
        registerBox("box");
        animation = new SkeletonAnimation();
        animation->initWithUUID("box");
    }

    void TearDown() override
    {
        if (animation) animation->release();
        SkeletonAnimation::setGlobalTimeScale(1);
        SpineEngineTest::TearDown();
    }

    // Yields "?" for a null entry or one without an animation, so a listener can log any entry it
    // is handed.
    static std::string nameOf(TrackEntry* entry)
    {
        return entry && entry->getAnimation() ? entry->getAnimation()->getName().buffer() : "?";
    }

    // Every listener for all entries logs "<kind> <animation>" into log.
    void listenToAll(std::vector<std::string>* log)
    {
        // The lambdas keep the pointer itself, so the vector has to outlive the last call a
        // listener can get.
        animation->setStartListener([log](TrackEntry* e) { log->push_back("start " + nameOf(e)); });
        animation->setInterruptListener([log](TrackEntry* e) { log->push_back("interrupt " + nameOf(e)); });
        animation->setEndListener([log](TrackEntry* e) { log->push_back("end " + nameOf(e)); });
        animation->setDisposeListener([log](TrackEntry* e) { log->push_back("dispose " + nameOf(e)); });
        animation->setCompleteListener([log](TrackEntry* e) { log->push_back("complete " + nameOf(e)); });
        animation->setEventListener([log](TrackEntry* e, spine::Event* event) {
            log->push_back("event " + nameOf(e) + " " + event->getData().getName().buffer() + " " +
                           std::to_string(event->getIntValue()));
        });
    }

    SkeletonAnimation* animation = nullptr;
};

TEST_F(SkeletonAnimationTest, EntryListenersRunBeforeTheListenersForAllEntries)
{
    std::vector<std::string> log;
    listenToAll(&log);
    // Start is reported inside this call, before any update, so the listeners have to be in place
    // first.
    TrackEntry* move = animation->setAnimation(0, "move", false);
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"start move"}));
    log.clear();
    animation->setTrackCompleteListener(move, [&log](TrackEntry* e) { log.push_back("entry complete " + nameOf(e)); });
    animation->setTrackEventListener(move, [&log](TrackEntry* e, spine::Event*) { log.push_back("entry event"); });
    animation->setTrackInterruptListener(move, [&log](TrackEntry*) { log.push_back("entry interrupt"); });
    animation->setTrackEndListener(move, [&log](TrackEntry*) { log.push_back("entry end"); });
    animation->setTrackDisposeListener(move, [&log](TrackEntry*) { log.push_back("entry dispose"); });
    // A null entry has to be accepted quietly. Were the function attached to the track instead,
    // "never" would turn up in the exact comparison after spin starts.
    animation->setTrackStartListener(nullptr, [&log](TrackEntry*) { log.push_back("never"); });

    // The first 0.25 s stops short of the event; the second brings the track to 0.5 s and fires it
    // with its integer value 7.
    animation->update(0.25f);
    EXPECT_TRUE(log.empty());
    animation->update(0.25f); // the event at 0.5 s
    EXPECT_EQ(log, (std::vector<std::string>{"entry event", "event move hit 7"}));
    log.clear();
    animation->update(0.5f); // the end of the animation
    EXPECT_EQ(log, (std::vector<std::string>{"entry complete move", "complete move"}));
    log.clear();

    // Replacing move on its track reports the interruption before spin's start, all within the
    // call.
    animation->setAnimation(0, "spin", false);
    EXPECT_EQ(log, (std::vector<std::string>{"entry interrupt", "interrupt move", "start spin"}));
    log.clear();
    animation->update(0.01f);
    // The check follows both updates, so it fixes the order of the four reports but not which
    // update made them.
    animation->update(0.01f); // the mix from move is over
    EXPECT_EQ(log, (std::vector<std::string>{"entry end", "end move", "entry dispose", "dispose move"}));
    log.clear();

    // Destroying ends the tracks: their own listeners still hear it, those for all entries not.
    TrackEntry* spin = animation->getCurrent();
    animation->setTrackDisposeListener(spin, [&log](TrackEntry* e) { log.push_back("entry dispose " + nameOf(e)); });
    // This has to happen while log is alive: the entry's listener refers to it, and TearDown runs
    // after the local is gone.
    animation->destroy();
    EXPECT_EQ(log, (std::vector<std::string>{"entry dispose spin"}));
}

TEST_F(SkeletonAnimationTest, AnUnknownAnimationIsLoggedAndTheCurrentOneGoesOn)
{
    TrackEntry* move = animation->setAnimation(0, "move", true);
    std::string out = pellum2d::test::captureStdout([&] {
        EXPECT_EQ(animation->setAnimation(0, "nope", true), nullptr);
        EXPECT_EQ(animation->addAnimation(0, "nope", true, 1), nullptr);
    });
    EXPECT_NE(out.find("Spine: Animation not found: nope"), std::string::npos) << out;
    // Comparing the entry, not its name, shows that the failed calls did not replace move with a
    // new entry.
    EXPECT_EQ(animation->getCurrent(), move);
    EXPECT_EQ(animation->findAnimation("nope"), nullptr);
    EXPECT_NE(animation->findAnimation("spin"), nullptr);
}

TEST_F(SkeletonAnimationTest, SetAnimationShowsItsFirstPoseAtOnceAddAnimationDoesNot)
{
    spine::Slot* arm = animation->findSlot("arm");
    // On an empty track the spine runtime makes a queued entry current at once, yet the slot keeps
    // its attachment because nothing has applied the animation.
    animation->addAnimation(1, "hide", false, 0);
    EXPECT_NE(arm->getAttachment(), nullptr);
    // Empties the track again so that setAnimation starts from the same state as addAnimation did.
    animation->clearTrack(1);
    // No update follows, so the attachment can only have gone because the call itself applied the
    // pose.
    animation->setAnimation(1, "hide", false);
    EXPECT_EQ(arm->getAttachment(), nullptr);
}

TEST_F(SkeletonAnimationTest, TimeScalesAndPausing)
{
    // A second instance tells the global scale, which reaches both, from the scale and pause of a
    // single one.
    auto* other = new SkeletonAnimation();
    other->initWithUUID("box");
    animation->setAnimation(0, "move", true);
    other->setAnimation(0, "move", true);

    SkeletonAnimation::setGlobalTimeScale(0);
    animation->update(0.5f);
    other->update(0.5f);
    EXPECT_EQ(animation->getCurrent()->getTrackTime(), 0);
    EXPECT_EQ(other->getCurrent()->getTrackTime(), 0);

    SkeletonAnimation::setGlobalTimeScale(2);
    animation->setTimeScale(0.5f);
    other->paused(true);
    // The scales multiply: 0.25 s * 2 * 0.5 = 0.25 s of track time, where move has the body at x =
    // 30 * 0.25 = 7.5. Unpaused, the other animation would have advanced by 0.5 s.
    animation->update(0.25f);
    other->update(0.25f);
    EXPECT_FLOAT_EQ(animation->getCurrent()->getTrackTime(), 0.25f);
    EXPECT_FLOAT_EQ(animation->getSkeleton()->getTime(), 0.25f);
    EXPECT_FLOAT_EQ(animation->findBone("body")->getWorldX(), 7.5f);
    EXPECT_EQ(other->getCurrent()->getTrackTime(), 0);
    EXPECT_EQ(other->getSkeleton()->getTime(), 0); // the skeleton clock stops too
    other->release();
}

TEST_F(SkeletonAnimationTest, AListenerMayDestroyOrReleaseTheAnimation)
{
    animation->setAnimation(0, "move", false);
    bool called = false;
    animation->setEventListener([this, &called](TrackEntry*, spine::Event*) {
        called = true;
        animation->destroy();
        animation->release(); // the last reference, while the state reports
        // Nulled so that TearDown does not release the reference given up here a second time.
        animation = nullptr;
    });
    SkeletonAnimation* held = animation;
    // Keeps the object alive past the listener's release, so the checks after update can still
    // read it.
    held->retain();
    // 0.6 s passes the event at 0.5 s, so the listener runs in the middle of this update.
    held->update(0.6f);
    EXPECT_TRUE(called);
    EXPECT_EQ(held->getSkeleton(), nullptr);
    EXPECT_EQ(held->getState(), nullptr);
    held->update(0.1f);
    EXPECT_EQ(held->setAnimation(0, "move", false), nullptr);
    held->release();
}

TEST_F(SkeletonAnimationTest, AListenerMayReplaceItselfAndEntryListenersGoWithTheirEntry)
{
    auto token = std::make_shared<int>(0);
    int calls = 0;
    animation->setCompleteListener([this, &calls, token](TrackEntry*) {
        ++calls;
        animation->setCompleteListener(nullptr); // destroys this very function's copy
        // Reads the captured token after the listener was replaced, so the function being run has
        // to stay alive until it returns.
        EXPECT_EQ(*token, 0);
    });
    TrackEntry* entry = animation->setAnimation(0, "spin", false);
    animation->setTrackEndListener(entry, [token](TrackEntry*) {});
    // The count tells which listeners still exist: one for the local, one for the complete
    // listener and one for the end listener on spin's entry.
    EXPECT_EQ(token.use_count(), 3);
    animation->update(0.6f);
    EXPECT_EQ(calls, 1);
    // The complete listener's copy is gone; the entry still holds its own, because spin stays on
    // the track after completing.
    EXPECT_EQ(token.use_count(), 2);
    animation->setAnimation(0, "move", false);
    animation->update(0.1f);
    animation->update(0.1f); // spin ends and is disposed
    EXPECT_EQ(token.use_count(), 1);
    animation->setCompleteListener(nullptr);
}

TEST_F(SkeletonAnimationTest, TracksOutOfRangeAndMissingStateAreRefused)
{
    std::string out = pellum2d::test::captureStdout([&] {
        EXPECT_EQ(animation->setAnimation(-1, "move", false), nullptr);
        // Accepting such an index would mean growing the track list to over a billion places.
        EXPECT_EQ(animation->setAnimation(1 << 30, "move", false), nullptr);
        EXPECT_EQ(animation->addEmptyAnimation(-2, 0.1f, 0), nullptr);
        EXPECT_EQ(animation->setEmptyAnimation(1 << 20, 0.1f), nullptr);
    });
    EXPECT_NE(out.find("track index -1 is out of range"), std::string::npos) << out;
    EXPECT_EQ(animation->getCurrent(-1), nullptr);
    animation->clearTrack(-1);
    // Refused indices must leave the track list ungrown, not merely return null.
    EXPECT_EQ(animation->getState()->getTracks().size(), 0u);

    // setAnimationStateData needs data; given some, the animation plays over it.
    animation->setAnimationStateData(nullptr);
    ASSERT_NE(animation->getState(), nullptr);
    auto* data = new spine::AnimationStateData(animation->getSkeleton()->getData());
    animation->setAnimationStateData(data);
    // Set by name through the animation and read back by pointer from data, which shows that the
    // state uses this very object.
    animation->setMix("move", "spin", 0.25f);
    EXPECT_FLOAT_EQ(data->getMix(animation->findAnimation("move"), animation->findAnimation("spin")), 0.25f);
    // The state refers to data, so it has to go before data is deleted.
    animation->destroy();
    delete data; // not owned by the animation

    // Without initialisation there is no state or skeleton, and each call has to return without
    // touching them.
    auto* empty = new SkeletonAnimation();
    EXPECT_EQ(empty->setAnimation(0, "move", false), nullptr);
    EXPECT_EQ(empty->getCurrent(), nullptr);
    empty->clearTracks();
    empty->setMix("a", "b", 1);
    empty->update(1);
    empty->release();
}

} // namespace
} // namespace spinetest
