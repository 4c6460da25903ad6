// Attach utilities: script nodes named after bones follow them after each render, live or from
// a recorded frame; nodes destroyed and bones recycled are let go.
#include "DBSupportTest.h"

#include "editor-support/dragonbones-vantor-support/AttachUtil.h"
#include "editor-support/dragonbones-vantor-support/PMArmatureCacheDisplay.h"
#include "math/Mat4.h"

namespace dbsupport {
namespace {

using pellum2d::Mat4;

// Attaches node proxies named after bones below the robot's node and checks where the attach
// utilities put them. The fixture nests three proxies under node 0: the tree at index 1, root at 2
// and body at 3. Each test builds a display, then calls associateAttachedNode() to pair nodes with
// bones. Results are read from the utility's two parallel lists or from the unit's world matrices,
// which are written with the render, so frame() comes before those checks.
class AttachTest : public DBSupportTest {
protected:
    void SetUp() override
    {
        DBSupportTest::SetUp();
        loadRobot();
        // Node 0 draws the armature 10 right and 20 up.
        unit.world[12] = 10;
        unit.world[13] = 20;
        tree = attachProxy(unit, 1, 0, "ATTACHED_NODE_TREE");
        root = attachProxy(unit, 2, 1, "ATTACHED_NODE:root");
        body = attachProxy(unit, 3, 2, "ATTACHED_NODE:body");
    }
    // A matrix takes 16 floats, so node 3 starts at float 48; floats 12 and 13 of each are its
    // translation.
    const float* world(std::size_t index) const { return unit.world + index * 16; }
    // Where the utility keeps the bone.
    static std::size_t slotOf(const AttachUtilBase* util, const Bone* bone)
    {
        // Bones and nodes share their indices, so the result also picks the bone's entry in
        // getAttachedNodes(). A bone not in the list gives the list's size, one past the end.
        const auto& bones = util->getAttachedBones();
        return static_cast<std::size_t>(std::find(bones.begin(), bones.end(), bone) - bones.begin());
    }
    // The node's world matrix is the tree's (node 0's) times the bone's in engine form.
    void expectFollows(std::size_t index, const Matrix& m, float dx = 10, float dy = 20)
    {
        SCOPED_TRACE(index);
        EXPECT_FLOAT_EQ(world(index)[0], m.a);
        // Engine form negates d. The defaults 10 and 20 are node 0's translation, so a bone with
        // tx 5 is expected at 15; adding is enough because node 0 is only moved.
        EXPECT_FLOAT_EQ(world(index)[5], -m.d);
        EXPECT_FLOAT_EQ(world(index)[12], m.tx + dx);
        EXPECT_FLOAT_EQ(world(index)[13], m.ty + dy);
    }

    NodeProxy* tree = nullptr;
    NodeProxy* root = nullptr;
    NodeProxy* body = nullptr;
};

TEST_F(AttachTest, NodesNestedLikeTheirBonesFollowThem)
{
    NodeProxy* arm = attachProxy(unit, 4, 3, "ATTACHED_NODE:arm");
    NodeProxy* hand = attachProxy(unit, 5, 4, "ATTACHED_NODE:hand");
    PMArmatureDisplay* display = build("robot", "robot");
    auto* util = new RealTimeAttachUtil();
    display->setAttachUtil(util);
    // setAttachUtil() gave the display its own reference, so the one from new can go and util
    // stays usable while the display holds it.
    util->release();
    util->associateAttachedNode(display->getArmature(), node);
    Armature* armature = display->getArmature();
    armature->getAnimation()->play("wave");
    frame();
    frame();
    EXPECT_FLOAT_EQ(world(1)[12], 10.0f);  // the tree: node 0's world matrix
    expectFollows(3, armature->getBone("body")->globalTransformMatrix);
    expectFollows(4, armature->getBone("arm")->globalTransformMatrix);
    expectFollows(5, armature->getBone("hand")->globalTransformMatrix);
    EXPECT_EQ(util->getAttachedNodes()[slotOf(util, armature->getBone("arm"))], arm);
    EXPECT_EQ(util->getAttachedNodes()[slotOf(util, armature->getBone("hand"))], hand);
    EXPECT_EQ(util->getAttachedNodes()[slotOf(util, armature->getBone("target"))], nullptr);  // no node
}

TEST_F(AttachTest, ANodeOutsideItsParentBonesNodeIsNotFound)
{
    // Lookup goes down the bones' nesting: body has no arm node below it, so the search ends there
    // and does not reach this hand node.
    attachProxy(unit, 4, 1, "ATTACHED_NODE:hand");  // directly under the tree
    PMArmatureDisplay* display = build("robot", "robot");
    auto* util = new RealTimeAttachUtil();
    util->associateAttachedNode(display->getArmature(), node);
    Armature* armature = display->getArmature();
    EXPECT_EQ(util->getAttachedNodes()[slotOf(util, armature->getBone("arm"))], nullptr);
    EXPECT_EQ(util->getAttachedNodes()[slotOf(util, armature->getBone("hand"))], nullptr);
    EXPECT_EQ(util->getAttachedNodes()[slotOf(util, armature->getBone("body"))], body);
    util->release();
}

TEST_F(AttachTest, DestroyedNodesAndRecycledBonesAreLetGo)
{
    PMArmatureDisplay* display = build("robot", "robot");
    auto* util = new RealTimeAttachUtil();
    display->setAttachUtil(util);
    util->associateAttachedNode(display->getArmature(), node);
    frame();
    const unsigned held = body->getReferenceCount();
    body->destroyImmediately();
    frame();
    EXPECT_EQ(util->getAttachedNodes()[1], nullptr);
    EXPECT_LT(body->getReferenceCount(), held);
    // The armature goes back to the pool: its bones' nodes are let go at the next sync.
    ASSERT_NE(util->getAttachedNodes()[0], nullptr);
    Armature* armature = display->getArmature();
    // Keeps util valid whatever the display does with its reference; the two release() calls at
    // the end match new and this.
    util->retain();
    display->dispose();
    // dispose() only queues the armature; the runtime returns it to the pool as it advances, so
    // frames must run before the check.
    frame();
    frame();
    EXPECT_TRUE(armature->isInPool());
    util->syncAttachedNode(node);
    EXPECT_TRUE(util->getAttachedNodes().empty());
    util->release();
    util->release();
}

TEST_F(AttachTest, BonesDeletedByTheRuntimeAreForgotten)
{
    PMArmatureDisplay* display = build("robot", "robot");
    auto* util = new RealTimeAttachUtil();
    util->associateAttachedNode(display->getArmature(), node);
    Bone* bone = display->getArmature()->getBone("root");
    ASSERT_EQ(util->getAttachedBones()[0], bone);
    // The bone's entry is null at once and its node's entry after the next sync. Entries are not
    // erased, so body keeps its index and its pairing.
    AttachUtilBase::forgetObject(bone);
    EXPECT_EQ(util->getAttachedBones()[0], nullptr);
    util->syncAttachedNode(node);
    EXPECT_EQ(util->getAttachedNodes()[0], nullptr);
    EXPECT_EQ(util->getAttachedNodes()[slotOf(util, display->getArmature()->getBone("body"))], body);
    util->release();
}

TEST_F(AttachTest, AChildArmaturesBonesHangUnderTheNodeOfTheBoneCarryingIt)
{
    // A second node with the name root: its place under the robot's root node, whose bone carries
    // s_gem, pairs it with the gem's bone.
    NodeProxy* gemRoot = attachProxy(unit, 4, 2, "ATTACHED_NODE:root");
    PMArmatureDisplay* display = build("robot", "robot");
    auto* util = new RealTimeAttachUtil();
    display->setAttachUtil(util);
    util->release();
    util->associateAttachedNode(display->getArmature(), node);
    frame();
    // Five bones of the robot, then the gem's root bone.
    ASSERT_EQ(util->getAttachedBones().size(), 6u);
    EXPECT_EQ(util->getAttachedNodes()[5], gemRoot);
    Armature* gem = display->getArmature()->getSlot("s_gem")->getChildArmature();
    const Matrix& robotRoot = display->getArmature()->getBone("root")->globalTransformMatrix;
    const Matrix& gemBone = gem->getBone("root")->globalTransformMatrix;
    // Under the robot's root bone node: its translation plus the gem bone's.
    EXPECT_FLOAT_EQ(world(4)[12], 10 + robotRoot.tx + gemBone.tx);
}

TEST_F(AttachTest, CachedFramesPlaceTheNodesAndFramesWithFewerBonesKeepTheRest)
{
    // build() makes real-time displays, so this one is built by hand; TearDown() does not know it,
    // and the test must dispose and release it itself.
    auto* display = new PMArmatureCacheDisplay("robot", "robot", "robot", true);
    display->bindNodeProxy(node);
    display->setEffect(effect);
    auto* util = new CacheModeAttachUtil();
    display->setAttachUtil(util);
    util->associateAttachedNode(display->getArmature(), node);
    display->playAnimation("wave", 0);
    frame();
    const ArmatureCache::FrameData* recorded =
        display->getArmatureCache()->getAnimationData("wave")->getFrameData(display->getCurrentFrameIndex());
    // Index 1 is body. Recorded matrices are already in engine form, so m[12] and m[13] are the
    // translation.
    const Mat4& bodyMatrix = recorded->getBone(1)->globalTransformMatrix;
    EXPECT_FLOAT_EQ(world(3)[12], 10 + bodyMatrix.m[12]);
    EXPECT_FLOAT_EQ(world(3)[13], 20 + bodyMatrix.m[13]);

    ArmatureCache::FrameData shortFrame;
    // Gives the frame bone 0 alone, so body at index 1 lies past its end.
    shortFrame.buildBoneData(0);
    util->syncAttachedNode(node, &shortFrame);
    EXPECT_EQ(util->getAttachedNodes()[1], body);  // past the frame's bones: kept, not placed
    util->release();
    display->dispose();
    display->release();
}

} // namespace
} // namespace dbsupport
