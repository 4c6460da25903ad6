// Nodes that follow bones: finding the "ATTACHED_NODE_TREE" / "ATTACHED_NODE:<bone>" nodes,
// writing their world matrices from live bones or from a recorded frame at the end of a render,
// and dropping nodes the script side destroyed. Also the vertex effect delegate's life cycle.
#include <gtest/gtest.h>

#include "SpineEngineTestSupport.h"
#include "editor-support/spine-vantor-support/AttachUtil.h"
#include "editor-support/spine-vantor-support/SkeletonCacheAnimation.h"
#include "editor-support/spine-vantor-support/VertexEffectDelegate.h"
#include "renderer/scene/PMNodeProxy.h"

namespace spinetest {
namespace {

using scenetest::NodeProxy;
using spine::CacheModeAttachUtil;
using spine::RealTimeAttachUtil;

class AttachUtilTest : public SpineEngineTest {
protected:
    void SetUp() override
    {
        SpineEngineTest::SetUp();
        registerBox("box");
        skeletonNode = makeNode(0);
        animation = new spine::SkeletonAnimation();
        animation->initWithUUID("box");
        animation->bindNodeProxy(skeletonNode);
        animation->setEffect(makeSpineEffect());
        util = new RealTimeAttachUtil();
    }
    void TearDown() override
    {
        util->release();
        animation->release();
        SpineEngineTest::TearDown();
    }

    // The tree node and bone nodes under the skeleton's node: for each name given, the node of
    // that bone (parented by the bone hierarchy of the box skeleton).
    NodeProxy* addTree()
    {
        return attachProxy(unit, 1, 0, "ATTACHED_NODE_TREE");
    }
    NodeProxy* addBoneNode(size_t index, long parent, const char* bone)
    {
        return attachProxy(unit, index, parent, (std::string("ATTACHED_NODE:") + bone).c_str());
    }
    const float* world(size_t index) const { return unit.world + index * 16; }

    NodeProxy* skeletonNode = nullptr;
    spine::SkeletonAnimation* animation = nullptr;
    RealTimeAttachUtil* util = nullptr;
};

TEST_F(AttachUtilTest, WithoutTheTreeNodeNothingIsAttached)
{
    util->associateAttachedNode(animation->getSkeleton(), skeletonNode);
    EXPECT_EQ(util->getAttachedRootNode(), nullptr);
    EXPECT_TRUE(util->getAttachedNodes().empty());
    util->syncAttachedNode(skeletonNode, animation->getSkeleton());
    util->associateAttachedNode(nullptr, skeletonNode);
    util->associateAttachedNode(animation->getSkeleton(), nullptr);
}

TEST_F(AttachUtilTest, AMissingBoneNodeBreaksTheChainForItsChildren)
{
    addTree();
    addBoneNode(2, 1, "root");
    addBoneNode(3, 2, "body");
    addBoneNode(4, 3, "hand"); // under body, not under an "arm" node: not found
    util->associateAttachedNode(animation->getSkeleton(), skeletonNode);
    const auto& nodes = util->getAttachedNodes();
    ASSERT_EQ(nodes.size(), 5u); // root, body, arm, hand, target
    EXPECT_NE(nodes[0], nullptr);
    EXPECT_NE(nodes[1], nullptr);
    EXPECT_EQ(nodes[2], nullptr);
    EXPECT_EQ(nodes[3], nullptr);
    EXPECT_EQ(nodes[4], nullptr);
}

TEST_F(AttachUtilTest, BoneNodesFollowTheirBonesAndTheSkeletonsNode)
{
    addTree();
    addBoneNode(2, 1, "root");
    addBoneNode(3, 2, "body");
    NodeProxy* arm = addBoneNode(4, 3, "arm");
    util->associateAttachedNode(animation->getSkeleton(), skeletonNode);
    animation->setAttachUtil(util);
    unit.world[12] = 100; // the skeleton's node moved
    animation->setAnimation(0, "move", false);
    animation->update(0.5f);
    renderFrame();
    // body at x 15 (half of 30), arm 20 further: world x 135.
    EXPECT_FLOAT_EQ(world(4)[12], 135);
    EXPECT_FLOAT_EQ(world(3)[12], 115);
    EXPECT_FLOAT_EQ(world(1)[12], 100);
    EXPECT_FLOAT_EQ(world(4)[0], 1);

    // A bone node the script destroyed is dropped; the list shrinks to the last live one.
    arm->destroyImmediately();
    renderFrame();
    EXPECT_EQ(util->getAttachedNodes().size(), 2u);
    EXPECT_EQ(arm->getReferenceCount(), 1u); // only the fixture's reference is left
}

TEST_F(AttachUtilTest, CacheModeNodesTakeTheRecordedBoneMatrices)
{
    addTree();
    addBoneNode(2, 1, "root");
    addBoneNode(3, 2, "body");
    auto* player = new spine::SkeletonCacheAnimation("box", true);
    NodeProxy* playerNode = skeletonNode;
    animation->bindNodeProxy(nullptr);
    player->bindNodeProxy(playerNode);
    player->setEffect(makeSpineEffect());
    auto* cacheUtil = new CacheModeAttachUtil();
    cacheUtil->associateAttachedNode(player->getSkeleton(), playerNode);
    player->setAttachUtil(cacheUtil);
    cacheUtil->release();
    player->setAnimation("move", false);
    for (int i = 0; i < 30; ++i) renderFrame(spine::SkeletonCache::FrameTime);
    // Frame 29 or 30: the pose after about half a second.
    EXPECT_NEAR(world(3)[12], 15, 0.6f);
    EXPECT_EQ(cacheUtil->getAttachedNodes().size(), 2u);
    player->destroy();
    player->release();
}

TEST(VertexEffectDelegateTest, EachInitialisationReplacesTheEffectHeld)
{
    auto* delegate = new spine::VertexEffectDelegate();
    EXPECT_EQ(delegate->getEffectType(), "none");
    EXPECT_EQ(delegate->getVertexEffect(), nullptr);
    spine::SwirlVertexEffect* swirl = delegate->initSwirlWithPow(10, 2);
    EXPECT_EQ(delegate->getEffectType(), "swirl");
    EXPECT_EQ(delegate->getSwirlVertexEffect(), swirl);
    EXPECT_EQ(delegate->getJitterVertexEffect(), nullptr);
    spine::JitterVertexEffect* jitter = delegate->initJitter(1, 2);
    EXPECT_EQ(delegate->getEffectType(), "jitter");
    EXPECT_EQ(delegate->getSwirlVertexEffect(), nullptr);
    EXPECT_EQ(delegate->getJitterVertexEffect(), jitter);
    EXPECT_EQ(delegate->getVertexEffect(), jitter);
    EXPECT_FLOAT_EQ(jitter->getJitterY(), 2);
    EXPECT_NE(delegate->initSwirlWithPowOut(5, 3), nullptr);
    delegate->clear();
    EXPECT_EQ(delegate->getEffectType(), "none");
    EXPECT_EQ(delegate->getVertexEffect(), nullptr);
    delegate->initJitter(1, 1);
    delegate->release(); // the destructor clears what is held
}

} // namespace
} // namespace spinetest
