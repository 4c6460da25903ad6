// The frame recorder and its players: lazy recording in 1/60 s steps up to the frame asked for,
// completion and the 120 s limit, segments and colour runs, recorded vertices equal to the real
// time renderer's, and the cache-mode player's queue, loops, listeners and copy into the buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "SpineEngineTestSupport.h"
#include "editor-support/spine-vantor-support/SkeletonCache.h"
#include "editor-support/spine-vantor-support/SkeletonCacheAnimation.h"
#include "editor-support/spine-vantor-support/SkeletonCacheMgr.h"
#include "renderer/renderer/PMInputAssembler.h"

namespace spinetest {
namespace {

using spine::SkeletonCache;
using spine::SkeletonCacheAnimation;
using spine::SkeletonCacheMgr;

// Recording and playback are tested apart and together. The recorder in cache is driven directly:
// buildAnimationData gives the record for a name, updateToFrame fills it, and the tests read its
// frames. Players made by player() drive a recorder of their own or a shared one from update, and
// the tests watch their listeners, frame index and output buffers. Steps are mostly one FrameTime
// long, so the number of updates translates into frames.
class SkeletonCacheTest : public SpineEngineTest {
protected:
    void SetUp() override
    {
        SpineEngineTest::SetUp();
        registerBox("box");
        cache = new SkeletonCache();
        cache->initWithUUID("box");
    }
    void TearDown() override
    {
        cache->release();
        for (SkeletonCacheAnimation* p : players) p->release();
        SpineEngineTest::TearDown();
    }

    // Remembers the player for TearDown, which releases it, so tests must not release it
    // themselves. With share set, the recorder is the one the manager keeps for "box"; otherwise
    // the player has its own.
    SkeletonCacheAnimation* player(bool share = true)
    {
        auto* p = new SkeletonCacheAnimation("box", share);
        players.push_back(p);
        return p;
    }

    SkeletonCache* cache = nullptr;
    std::vector<SkeletonCacheAnimation*> players;
};

TEST_F(SkeletonCacheTest, RecordsUpToTheFrameAskedForAndNoMore)
{
    SkeletonCache::AnimationData* data = cache->buildAnimationData("move");
    ASSERT_NE(data, nullptr);
    // Building again hands back the same record, so a pointer taken earlier stays good for later
    // checks.
    EXPECT_EQ(cache->buildAnimationData("move"), data);
    EXPECT_EQ(cache->buildAnimationData("nope"), nullptr);
    // Frame indices start at 0, so frame 10 needs eleven frames.
    cache->updateToFrame("move", 10);
    EXPECT_EQ(data->getFrameCount(), 11u);
    // An earlier frame is already there: nothing is recorded anew or cut off.
    cache->updateToFrame("move", 5);
    EXPECT_EQ(data->getFrameCount(), 11u);
    cache->updateToFrame("nope", 5); // nothing to record
    // Frame n is the pose after n + 1 steps: the body's matrix holds x = 30 t.
    EXPECT_NEAR(data->getFrameData(10)->getBones()[1]->m[12], 30.0f * 11 / 60, 1e-4f);
    EXPECT_FALSE(data->_isComplete);

    // To the end: complete at the step that reaches 1 s, that frame included; then no more.
    cache->updateToFrame("move", -1);
    EXPECT_TRUE(data->_isComplete);
    const size_t frames = data->getFrameCount();
    // Adding 1/60 in floating point sixty times may land just below 1 s, and then one more step is
    // needed.
    EXPECT_TRUE(frames == 60u || frames == 61u) << frames;
    // One step moves the body by 30 / 60 = 0.5, so the tolerance allows the last pose to be a
    // single step away from the end.
    EXPECT_NEAR(data->getFrameData(frames - 1)->getBones()[1]->m[12], 30.0f, 0.51f);
    cache->updateToFrame("move", 500);
    EXPECT_EQ(data->getFrameCount(), frames);
}

TEST_F(SkeletonCacheTest, ALongAnimationStopsAfter120Seconds)
{
    SkeletonCache::AnimationData* data = cache->buildAnimationData("long");
    cache->updateToFrame("long", -1);
    // 120 s * 60 frames = 7200. The record stays incomplete because the limit, not the animation's
    // end, stopped it.
    EXPECT_EQ(data->getFrameCount(), 7200u);
    EXPECT_FALSE(data->_isComplete);
    // Being incomplete must not make a further request record past the limit.
    cache->updateToFrame("long", -1);
    EXPECT_EQ(data->getFrameCount(), 7200u);
}

TEST_F(SkeletonCacheTest, SwitchingAnimationsFinishesTheRecordingInProgress)
{
    SkeletonCache::AnimationData* move = cache->buildAnimationData("move");
    SkeletonCache::AnimationData* spin = cache->buildAnimationData("spin");
    cache->updateToFrame("move", 3);
    // Asking for another animation first records move to its end, far beyond the frame 3
    // requested, and then takes one frame of spin.
    cache->updateToFrame("spin", 0);
    EXPECT_TRUE(move->_isComplete);
    EXPECT_EQ(spin->getFrameCount(), 1u);
    // Resetting empties the record but keeps the object, so the pointers move and spin remain
    // usable.
    cache->resetAnimationData("move");
    EXPECT_EQ(move->getFrameCount(), 0u);
    EXPECT_FALSE(move->_isComplete);
    cache->resetAllAnimationData();
    EXPECT_EQ(spin->getFrameCount(), 0u);
}

TEST_F(SkeletonCacheTest, FramesHoldSegmentsColourRunsAndSegmentRelativeIndices)
{
    SkeletonCache::AnimationData* data = cache->buildAnimationData("spin");
    cache->updateToFrame("spin", 0);
    SkeletonCache::FrameData* frame = data->getFrameData(0);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->getBoneCount(), 5u);
    ASSERT_EQ(frame->getSegments().size(), 2u);
    // Three quads of 6 indices and 4 vertices share the first segment; at 6 floats a vertex that
    // makes 72 floats. The fourth quad has another blend mode and so a segment to itself.
    EXPECT_EQ(frame->getSegments()[0]->indexCount, 18);
    EXPECT_EQ(frame->getSegments()[0]->vertexFloatCount, 12 * 6);
    EXPECT_EQ(frame->getSegments()[0]->getTexture(), page);
    EXPECT_EQ(frame->getSegments()[1]->blendMode, 1);
    EXPECT_EQ(frame->getSegments()[1]->indexCount, 6);
    // One colour (white) for all: one run over all 16 vertices.
    ASSERT_EQ(frame->getColors().size(), 1u);
    // The offset marks the end of a run, not its start: 16 vertices * 6 floats = 96.
    EXPECT_EQ(frame->getColors()[0]->vertexFloatOffset, 16 * 6);
    EXPECT_EQ(frame->getColors()[0]->color.a, 255);
    // The second slot's indices continue from the first slot's 4 vertices; the second
    // segment's from 0.
    std::vector<uint16_t> indices(24);
    // 24 indices of two bytes each make 48 bytes.
    memcpy(indices.data(), frame->ib.getBuffer(), 48);
    EXPECT_EQ(std::vector<uint16_t>(indices.begin() + 6, indices.begin() + 12),
              (std::vector<uint16_t>{4, 5, 6, 6, 7, 4}));
    EXPECT_EQ(std::vector<uint16_t>(indices.begin() + 18, indices.end()), (std::vector<uint16_t>{0, 1, 2, 2, 3, 0}));

    // A slot of another colour starts a new run where its vertices start.
    cache->resetAllAnimationData();
    // Frames already recorded would keep the old colour, hence the reset before this change.
    cache->findSlot("arm")->getColor().set(1, 0, 0, 1);
    cache->updateToFrame("spin", 0);
    frame = data->getFrameData(0);
    // White, red, white: the first run ends after 8 vertices at float 48, the arm's 4 vertices end
    // at 72, and the last run covers the rest.
    ASSERT_EQ(frame->getColors().size(), 3u);
    EXPECT_EQ(frame->getColors()[0]->vertexFloatOffset, 8 * 6);
    EXPECT_EQ(frame->getColors()[1]->color.g, 0);
    EXPECT_EQ(frame->getColors()[1]->vertexFloatOffset, 12 * 6);
}

TEST_F(SkeletonCacheTest, RecordedVerticesEqualTheRealTimeRenderers)
{
    auto* live = new spine::SkeletonAnimation();
    live->initWithUUID("box");
    // Tinting gives the live vertices a second colour, matching the six-float layout that the
    // recorder writes.
    live->setUseTint(true);
    live->bindNodeProxy(makeNode(0));
    live->setEffect(makeSpineEffect());
    live->setAnimation(0, "move", false);
    SkeletonCache::AnimationData* data = cache->buildAnimationData("move");
    for (int frame = 0; frame < 40; ++frame) {
        // The live skeleton steps before the comparison because recorded frame n is the pose after
        // n + 1 steps.
        live->update(SkeletonCache::FrameTime);
        renderFrame();
        cache->updateToFrame("move", frame);
        const pellum2d::middleware::IOBuffer& recorded = data->getFrameData(static_cast<size_t>(frame))->vb;
        const pellum2d::middleware::IOBuffer& drawn = buffer(pellum2d::middleware::VF_XYUVCC)->getVB();
        // Equal lengths have to be established first, since memcmp reads that many bytes from both
        // buffers.
        ASSERT_EQ(recorded.getCurPos(), drawn.getCurPos());
        EXPECT_EQ(memcmp(recorded.getBuffer(), drawn.getBuffer(), drawn.getCurPos()), 0) << "frame " << frame;
    }
    live->release();
}

TEST_F(SkeletonCacheTest, ThePlayerStartsEndsAndCompletesOnceWithoutLoop)
{
    SkeletonCacheAnimation* p = player();
    std::vector<std::string> log;
    p->setStartListener([&log](std::string name) { log.push_back("start " + name); });
    p->setEndListener([&log](std::string name) { log.push_back("end " + name); });
    p->setCompleteListener([&log](std::string name) { log.push_back("complete " + name); });
    p->setAnimation("spin", false); // 0.5 s: 30 or 31 frames
    p->update(SkeletonCache::FrameTime);
    EXPECT_EQ(log, (std::vector<std::string>{"start spin"}));
    // Forty more steps run well past the 30 or 31 frames, so a repeated end or complete would show
    // up in the log.
    for (int i = 0; i < 40; ++i) p->update(SkeletonCache::FrameTime);
    EXPECT_EQ(log, (std::vector<std::string>{"start spin", "end spin", "complete spin"}));
    SkeletonCache::AnimationData* data = p->getSkeletonCache()->buildAnimationData("spin");
    // After completing, the player stays on its last frame.
    EXPECT_EQ(p->getCurrentFrameIndex(), static_cast<int>(data->getFrameCount()) - 1);

    // Looping: end and complete at the end of every pass, start only at the first.
    log.clear();
    p->setAnimation("spin", true);
    // Two passes of at most 31 frames are over by update 62, and a third would need at least 90,
    // so 75 updates see exactly two ends.
    for (int i = 0; i < 75; ++i) p->update(SkeletonCache::FrameTime);
    EXPECT_EQ(log, (std::vector<std::string>{"start spin", "end spin", "complete spin", "end spin", "complete spin"}));
    // The listeners refer to the local log, while the player lives on until TearDown.
    p->setEndListener(nullptr);
    p->setStartListener(nullptr);
    p->setCompleteListener(nullptr);
}

TEST_F(SkeletonCacheTest, QueuedAnimationsFollowWhenTheCurrentOneIsDone)
{
    SkeletonCacheAnimation* p = player();
    std::vector<std::string> log;
    p->setStartListener([&log](std::string name) { log.push_back("start " + name); });
    p->setAnimation("spin", false);
    p->addAnimation("move", false);
    int updates = 0;
    // The bound of 100 ends the loop if move never starts, leaving the comparison below to fail.
    while (log.size() < 2 && updates < 100) {
        p->update(SkeletonCache::FrameTime);
        ++updates;
    }
    EXPECT_EQ(log, (std::vector<std::string>{"start spin", "start move"}));
    // spin's last frame (n - 1) is shown at update n - 1; the next update starts move and the one
    // after that reports it.
    const int frames = static_cast<int>(p->getSkeletonCache()->buildAnimationData("spin")->getFrameCount());
    // With 30 frames, for example, frame 29 shows at update 29, move is taken up at 30 and its
    // start is reported at 31.
    EXPECT_EQ(updates, frames + 1);
    p->setStartListener(nullptr);
}

TEST_F(SkeletonCacheTest, SharingPlayersUseOneRecorderThatASkinChangeRecordsAgain)
{
    SkeletonCacheAnimation* a = player(true);
    SkeletonCacheAnimation* b = player(true);
    SkeletonCacheAnimation* own = player(false);
    EXPECT_EQ(a->getSkeletonCache(), b->getSkeletonCache());
    EXPECT_NE(own->getSkeletonCache(), a->getSkeletonCache());
    EXPECT_EQ(SkeletonCacheMgr::getInstance()->buildSkeletonCache("box"), a->getSkeletonCache());
    a->setAnimation("spin", false);
    b->setAnimation("spin", false);
    // Only a is updated, yet the frames it records belong to b as well.
    for (int i = 0; i < 5; ++i) a->update(SkeletonCache::FrameTime);
    SkeletonCache::AnimationData* data = a->getSkeletonCache()->buildAnimationData("spin");
    EXPECT_GT(data->getFrameCount(), 0u);
    // The skin is changed through b, but the record emptied is the one a is playing from.
    b->setSkin("alt");
    EXPECT_EQ(data->getFrameCount(), 0u);

    // An unknown animation leaves the player with nothing to do.
    a->setAnimation("nope", true);
    a->update(1);
    EXPECT_EQ(a->getCurrentFrameIndex(), 0);
    // Without registered data there is no shared recorder.
    EXPECT_EQ(SkeletonCacheMgr::getInstance()->buildSkeletonCache("unknown"), nullptr);
    // The manager forgets its recorder and builds another on the next request, while a goes on
    // with the one it had.
    SkeletonCacheMgr::getInstance()->removeSkeletonCache("box");
    EXPECT_NE(SkeletonCacheMgr::getInstance()->buildSkeletonCache("box"), a->getSkeletonCache());
}

TEST_F(SkeletonCacheTest, ThePlayerCopiesFramesWithItsColoursIntoTheBuffers)
{
    SkeletonCacheAnimation* p = player();
    scenetest::NodeProxy* node = makeNode(0);
    p->bindNodeProxy(node);
    p->setEffect(makeSpineEffect());
    p->setAnimation("spin", false);
    renderFrame(SkeletonCache::FrameTime);
    // One draw for each recorded segment; the second starts after the first one's 18 indices.
    ASSERT_EQ(assembler->getIACount(), 2u);
    EXPECT_EQ(drawOf(assembler, 1).start, 18);
    EXPECT_EQ(drawOf(assembler, 1).count, 6);
    std::vector<uint16_t> drawn = indices();
    ASSERT_EQ(drawn.size(), 24u);
    // Recorded from each segment's first vertex, rebased to the buffer's.
    EXPECT_EQ(std::vector<uint16_t>(drawn.begin() + 18, drawn.end()), (std::vector<uint16_t>{12, 13, 14, 14, 15, 12}));
    const SkeletonCache::FrameData* frame =
        p->getSkeletonCache()->buildAnimationData("spin")->getFrameData(static_cast<size_t>(p->getCurrentFrameIndex()));
    // A white node without premultiplication copies the recorded bytes (the first 20 of 24).
    const std::vector<spine::V2F_T2F_C4B> v = vertices();
    // Recorded vertices are 24 bytes apart but drawn ones take 20: position, texture coordinates
    // and one colour. The last 4 recorded bytes, the second colour, are left out.
    for (size_t i = 0; i < v.size(); ++i) {
        EXPECT_EQ(memcmp(&v[i], frame->vb.getBuffer() + i * 24, 20), 0) << i;
    }

    // A node at 40% opacity with premultiplied alpha rewrites the colours.
    struct Case {
        bool premultiplied;
        std::vector<int> bytes;
    };
    // 102 / 255 is 0.4, so white at full alpha becomes alpha 102, and premultiplying scales red,
    // green and blue to 102 too.
    for (const Case& c : {Case{false, {255, 255, 255, 102}}, Case{true, {102, 102, 102, 102}}}) {
        unit.opacity[0] = 102;
        // The node takes up the new opacity through this flag and the call after it, before the
        // frame is drawn.
        unit.dirty[0] |= scenetest::NEEDS_OPACITY;
        node->updateRealOpacity();
        p->setOpacityModifyRGB(c.premultiplied);
        // A step of 0 keeps the pose, so only the colours can differ from the previous frame.
        renderFrame(0);
        const spine::V2F_T2F_C4B first = vertices()[0];
        EXPECT_EQ((std::vector<int>{first.r, first.g, first.b, first.a}), c.bytes);
    }
}

TEST_F(SkeletonCacheTest, AListenerMayDestroyThePlayer)
{
    SkeletonCacheAnimation* p = player();
    // destroy empties the player without giving up the fixture's reference, so the object remains
    // for the calls below and for TearDown.
    p->setStartListener([p](std::string) { p->destroy(); });
    p->setAnimation("spin", false);
    // The start is reported from within this update, which then has to finish without its
    // recorder.
    p->update(SkeletonCache::FrameTime);
    EXPECT_EQ(p->getSkeletonCache(), nullptr);
    p->update(SkeletonCache::FrameTime);
    p->setSkin("alt");
    EXPECT_EQ(p->findBone("arm"), nullptr);
    EXPECT_FALSE(p->setAttachment("arm", ""));
}

} // namespace
} // namespace spinetest
