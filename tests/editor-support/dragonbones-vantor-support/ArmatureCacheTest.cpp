// The armature frame cache and the cached display: what is recorded and when, caches shared by
// key, playback with passes and events, and frames copied into the middleware buffers.
#include "DBSupportTest.h"

#include "editor-support/dragonbones-vantor-support/ArmatureCache.h"
#include "editor-support/dragonbones-vantor-support/PMArmatureCacheDisplay.h"
#include "renderer/renderer/PMInputAssembler.h"

namespace dbsupport {
namespace {

class CacheTest : public DBSupportTest {
protected:
    void SetUp() override
    {
        DBSupportTest::SetUp();
        loadRobot();
        cache = ArmatureCacheMgr::getInstance()->buildArmatureCache("robot", "robot", "robot");
        // A fatal failure in SetUp keeps the test body from running, so the tests use cache
        // without checking it.
        ASSERT_NE(cache->getArmatureDisplay(), nullptr);
    }
    void TearDown() override
    {
        // Gives up the displays before the base class takes down what they are bound to. The
        // release balances the new in cached().
        for (PMArmatureCacheDisplay* display : displays) {
            display->dispose();
            display->release();
        }
        DBSupportTest::TearDown();
    }
    // Makes a display bound to the fixture's node and notes it for TearDown. It plays nothing
    // until playAnimation is called. With share set to false it gets a cache of its own instead of
    // the manager's.
    PMArmatureCacheDisplay* cached(bool share = true)
    {
        auto* display = new PMArmatureCacheDisplay("robot", "robot", "robot", share);
        display->bindNodeProxy(node);
        display->setEffect(effect);
        displays.push_back(display);
        return display;
    }

    // Obtained from the manager and not released by the fixture.
    ArmatureCache* cache = nullptr;
    // Each entry holds the reference from its creation until TearDown, so tests may dispose a
    // display but must not release it.
    std::vector<PMArmatureCacheDisplay*> displays;
};

TEST_F(CacheTest, FramesAreRecordedOneStepApartUpToTheAskedFrame)
{
    EXPECT_EQ(cache->buildAnimationData("nothing"), nullptr);
    ArmatureCache::AnimationData* wave = cache->buildAnimationData("wave");
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(cache->buildAnimationData("wave"), wave);
    // The number is a frame index, not a count: asking for 0 records one frame, which accounts for
    // one FrameTime of total time.
    cache->updateToFrame("wave", 0);
    ASSERT_EQ(wave->getFrameCount(), 1u);
    EXPECT_FLOAT_EQ(wave->getTotalTime(), ArmatureCache::FrameTime);
    // Every bone of the armature, then the child armature's.
    EXPECT_EQ(wave->getFrameData(0)->getBoneCount(), 6u);
    EXPECT_EQ(wave->getFrameData(1), nullptr);

    // Another animation first finishes the one partly recorded.
    ArmatureCache::AnimationData* idle = cache->buildAnimationData("idle");
    // Index 4 means five frames of idle. wave had just one frame until now, and this call is what
    // completes it.
    cache->updateToFrame("idle", 4);
    EXPECT_TRUE(wave->isComplete());
    EXPECT_NEAR(static_cast<double>(wave->getFrameCount()), 30.0, 1.0);
    EXPECT_EQ(idle->getFrameCount(), 5u);
    const std::size_t frames = wave->getFrameCount();
    // -1 asks for the whole animation; on a complete recording it adds nothing.
    cache->updateToFrame("wave", -1);
    EXPECT_EQ(wave->getFrameCount(), frames);

    // Recorded once through, whatever the data's play times.
    cache->updateToFrame("idle", -1);
    EXPECT_TRUE(idle->isComplete());
    EXPECT_NEAR(static_cast<double>(idle->getFrameCount()), 60.0, 1.0);

    cache->resetAnimationData("wave");
    // The reset empties the same AnimationData object, so the pointer taken earlier stays usable
    // and the animation can be recorded again.
    EXPECT_EQ(wave->getFrameCount(), 0u);
    EXPECT_FALSE(wave->isComplete());
}

TEST_F(CacheTest, RecordingStopsAtTheFirstFramePastTwoMinutes)
{
    // 3,000 frames at 24 a second: 125 seconds.
    const std::string json = R"({"version":"5.5","name":"long","armature":[{"name":"a","bone":[{"name":"root"}],)"
                             R"("animation":[{"name":"long","duration":3000,"bone":[{"name":"root","translateFrame":[)"
                             R"({"duration":3000,"tweenEasing":0,"x":0},{"duration":0,"x":100}]}]}]}]})";
    load(json, "", nullptr, "long");
    ArmatureCache* longCache = ArmatureCacheMgr::getInstance()->buildArmatureCache("a", "long", "");
    ArmatureCache::AnimationData* data = longCache->buildAnimationData("long");
    // Asks for everything, but the length limit wins and the data stays incomplete.
    longCache->updateToFrame("long", -1);
    EXPECT_FALSE(data->isComplete());
    EXPECT_GT(data->getTotalTime(), ArmatureCache::MaxCacheTime);
    // Together with the check above this pins the stopping point: the total is past the limit, yet
    // without its last frame it is not, so recording overshoots by one frame at most.
    EXPECT_LE(data->getTotalTime() - ArmatureCache::FrameTime, ArmatureCache::MaxCacheTime);
    const std::size_t frames = data->getFrameCount();
    // Asking for more after the limit must not extend the recording, although it never became
    // complete.
    longCache->updateToFrame("long", static_cast<int>(frames) + 10);
    EXPECT_EQ(data->getFrameCount(), frames);
}

TEST_F(CacheTest, AFrameHoldsSegmentsAndColourRunsInArmatureSpace)
{
    // The armature that does the recording. After frame 0 is recorded its slots still hold that
    // pose, so they can be compared with the stored vertices.
    Armature* armature = cache->getArmatureDisplay()->getArmature();
    cache->buildAnimationData("wave");
    cache->updateToFrame("wave", 0);
    const ArmatureCache::FrameData* frame = cache->getAnimationData("wave")->getFrameData(0);
    // Same segments as the real-time display: body and arm, glow, mesh and gem.
    ASSERT_EQ(frame->getSegments().size(), 3u);
    // Body and arm share a segment: two quads with 6 indices each make 12, and 2 * 4 vertices of 5
    // floats make 40.
    EXPECT_EQ(frame->getSegments()[0]->indexCount, 12u);
    EXPECT_EQ(frame->getSegments()[0]->vertexFloatCount, 40u);
    EXPECT_EQ(frame->getSegments()[1]->blendMode, static_cast<int>(BlendMode::Add));
    // Body white, arm half green (its setup colour), glow and the rest white again.
    const auto& colors = frame->getColors();
    ASSERT_EQ(colors.size(), 3u);
    // The offset of a colour run is where it ends, in floats: the body covers 0 to 20, the arm 20
    // to 40 and the last run 40 to 100.
    EXPECT_EQ(colors[0]->vertexFloatOffset, 20u);
    EXPECT_EQ(colors[1]->color.g, 127.0f);
    EXPECT_EQ(colors[1]->vertexFloatOffset, 40u);
    EXPECT_EQ(colors[2]->vertexFloatOffset, 100u);
    // Indices of a segment count from its own first vertex.
    const auto* indices = reinterpret_cast<const std::uint16_t*>(frame->ib.getBuffer());
    // Index 6 opens the arm's quad, which follows the body's four vertices in the same segment.
    // Index 12 opens the next segment, where counting starts again at 0.
    EXPECT_EQ(indices[6], 4);
    EXPECT_EQ(indices[12], 0);
    // Vertices are where the slot's world matrix puts them.
    PMSlot* body = PMSlot::from(armature->getSlot("s_body"));
    const auto* v = reinterpret_cast<const SlotVertex*>(frame->vb.getBuffer());
    // Elements 12 and 13 of the matrix are its translation, which is where a corner at the slot's
    // local origin ends up.
    EXPECT_FLOAT_EQ(v[0].x, body->_worldMat.m[12]);
    EXPECT_FLOAT_EQ(v[0].y, body->_worldMat.m[13]);
}

TEST_F(CacheTest, CachesAreSharedByKey)
{
    ArmatureCacheMgr* manager = ArmatureCacheMgr::getInstance();
    drainPool();
    EXPECT_EQ(manager->buildArmatureCache("robot", "robot", "robot"), cache);
    // One differing part of the key is enough for a separate cache.
    ArmatureCache* longer = manager->buildArmatureCache("robot", "robot-2", "robot");
    EXPECT_NE(longer, cache);
    PMArmatureCacheDisplay* shared = cached(true);
    PMArmatureCacheDisplay* own = cached(false);
    EXPECT_EQ(shared->getArmatureCache(), cache);
    EXPECT_NE(own->getArmatureCache(), cache);
    // One reference is the manager's and one the shared display's; the unshared display adds none.
    EXPECT_EQ(cache->getReferenceCount(), 2u);
    // The key is part of both: both go, the display keeps its own.
    manager->removeArmatureCache("robot");
    EXPECT_NE(manager->buildArmatureCache("robot", "robot", "robot"), nullptr);
    // The manager's reference is gone and the display's remains, so the armature it plays stays
    // valid even though the manager has built a new cache under the same key.
    EXPECT_EQ(cache->getReferenceCount(), 1u);
    EXPECT_EQ(shared->getArmature(), cache->getArmatureDisplay()->getArmature());
}

TEST_F(CacheTest, PlaybackCountsPassesAndRaisesItsEvents)
{
    PMArmatureCacheDisplay* display = cached();
    std::vector<std::string> events;
    for (const char* type : {"start", "complete", "loopComplete"}) display->addDBEventListener(type);
    display->setDBEventCallback([&](EventObject* e) { events.push_back(e->type); });
    display->playAnimation("wave", 2);
    int completes = 0;
    // The bound of 200 updates keeps a playback that never completes from hanging the test.
    for (int i = 0; i < 200 && !display->isAnimationComplete(); ++i) {
        frame();
        // loopComplete stays the last event until the next one is raised, so the counter goes up
        // on many updates; the comparison with 1 picks the update that raised it first, when
        // playback has wrapped to frame 0.
        if (!events.empty() && events.back() == "loopComplete" && ++completes == 1) {
            EXPECT_EQ(display->getCurrentFrameIndex(), 0);
        }
    }
    // start is raised once for the whole playback, not for each pass, and every pass ends with
    // complete followed by loopComplete.
    EXPECT_EQ(events, (std::vector<std::string>{"start", "complete", "loopComplete", "complete", "loopComplete"}));
    const int last = static_cast<int>(cache->getAnimationData("wave")->getFrameCount()) - 1;
    // After the final pass the display rests on the last frame instead of wrapping, and a further
    // update raises nothing.
    EXPECT_EQ(display->getCurrentFrameIndex(), last);
    frame();
    EXPECT_EQ(events.size(), 5u);

    // A time scale of 0 never leaves the start, which is raised again every update.
    events.clear();
    display->playAnimation("wave", 0);
    display->setTimeScale(0.0f);
    frame();
    frame();
    EXPECT_EQ(events, (std::vector<std::string>{"start", "start"}));

    // An animation the armature lacks plays nothing.
    events.clear();
    display->playAnimation("nothing", 1);
    // Back to normal speed, so that the silence below is due to the missing animation and not to
    // the time scale.
    display->setTimeScale(1.0f);
    frame();
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(assembler->getIACount(), 0u);
}

TEST_F(CacheTest, AListenerMayDisposeTheDisplayWhileItPlays)
{
    PMArmatureCacheDisplay* display = cached();
    display->addDBEventListener("start");
    // The display is disposed in the middle of its own update, which then has to stop without
    // touching the cache. The second frame() updates a disposed display, and TearDown disposes it
    // once more, so repeated calls must be harmless.
    display->setDBEventCallback([&](EventObject*) { display->dispose(); });
    display->playAnimation("wave", 1);
    frame();
    frame();
    EXPECT_EQ(display->getArmatureCache(), nullptr);
    EXPECT_EQ(assembler->getIACount(), 0u);
}

TEST_F(CacheTest, FramesAreCopiedWithTheNodesColourAndMatrix)
{
    PMArmatureCacheDisplay* display = cached();
    display->playAnimation("wave", 0);
    frame();
    ASSERT_EQ(assembler->getIACount(), 3u);
    // Looked up by the current index because the update may have moved past frame 0; the
    // comparison needs the frame that was actually copied.
    const ArmatureCache::FrameData* recorded = cache->getAnimationData("wave")->getFrameData(display->getCurrentFrameIndex());
    const auto* source = reinterpret_cast<const SlotVertex*>(recorded->vb.getBuffer());
    EXPECT_FLOAT_EQ(vertices()[0].x, source[0].x);
    EXPECT_EQ(vertices()[0].color.a, 255);
    // The segments lie one after another in a shared index buffer: the first takes 12 indices, so
    // the second starts at 12.
    EXPECT_EQ(assembler->getIA(1)->getStart(), 12);
    EXPECT_EQ(assembler->getIA(2)->getCount(), 12);
    EXPECT_EQ(indices()[12], 8);  // the glow's quad starts at vertex 8
    EXPECT_EQ(assembler->getEffect(1)->getHash(),
              static_cast<double>(PMSlot::from(display->getArmature()->getSlot("s_glow"))
                                      ->getTexture()
                                      ->getNativeTexture()
                                      ->getHandle() +
                                  (1u << 16) + (3u << 25)));

    display->setColor(pellum2d::Color4B(255, 0, 255, 255));
    display->setOpacityModifyRGB(true);
    unit.world[12] = 10;
    // In batch mode the node's matrix is applied while copying, which adds its x translation of 10
    // to each vertex. The model matrix must then be off, or the shift would be applied twice.
    display->setBatchEnabled(true);
    frame();
    EXPECT_FALSE(assembler->getUseModel());
    // Fetched again, since the second update may have moved on to another recorded frame.
    recorded = cache->getAnimationData("wave")->getFrameData(display->getCurrentFrameIndex());
    source = reinterpret_cast<const SlotVertex*>(recorded->vb.getBuffer());
    EXPECT_FLOAT_EQ(vertices()[0].x, source[0].x + 10);
    EXPECT_EQ(vertices()[0].color.r, 255);
    EXPECT_EQ(vertices()[0].color.g, 0);
}

} // namespace
} // namespace dbsupport
