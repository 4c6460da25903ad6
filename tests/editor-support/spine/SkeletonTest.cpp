// The posed skeleton: world transforms, y-down, update order, skins, change skins and attachments.
#include <gtest/gtest.h>

#include "SpineTestSupport.h"

using namespace spine;
using namespace spinetest;

namespace {

// Builds a Skeleton from data made in code, changes its skins, slots or settings, and checks the
// pose that comes out. The data is declared before the skeleton that uses it, so it is destroyed
// after it. Update order is compared as text: updateOrder collects what printUpdateCache prints,
// one line per step. YDownGuard restores the y-down flag, which is static and would otherwise
// carry over into later tests.
struct YDownGuard {
    // Doing this in the destructor resets the flag however the test ends, even when a failed
    // assertion returns early.
    ~YDownGuard() { Bone::setYDown(false); }
};

std::string updateOrder(Skeleton& skeleton)
{
    // Only one capture of stdout can be active at a time, so this must not be called between
    // another CaptureStdout and its matching read.
    testing::internal::CaptureStdout();
    skeleton.printUpdateCache();
    return testing::internal::GetCapturedStdout();
}

} // namespace

TEST(SpineSkeleton, EmptySkeleton)
{
    SkeletonData data;
    Skeleton skeleton(&data);
    EXPECT_EQ(nullptr, skeleton.getRootBone());
    // With no bones there is no root to start from, and the update must simply do nothing.
    skeleton.updateWorldTransform();
    EXPECT_EQ(0u, skeleton.getUpdateCacheList().size());
}

TEST(SpineSkeleton, YDownNegatesTheSkeletonScale)
{
    YDownGuard guard;
    SkeletonData data;
    addBone(data, "root", nullptr, 0, 10);
    Skeleton skeleton(&data);
    skeleton.updateWorldTransform();
    EXPECT_FLOAT_EQ(10, skeleton.getRootBone()->getWorldY());

    Bone::setYDown(true);
    // The flag takes effect at the next update, without a new skeleton: the root's y of 10 becomes
    // -10.
    skeleton.updateWorldTransform();
    EXPECT_FLOAT_EQ(-10, skeleton.getRootBone()->getWorldY());
    EXPECT_EQ(-1.0f, skeleton.getScaleY());
    // The sign is applied on top of the value that was set, so 2 reads back as -2. While y is
    // down, passing getScaleY() back to setScaleY() would flip the skeleton.
    skeleton.setScaleY(2);
    EXPECT_EQ(-2.0f, skeleton.getScaleY());
}

TEST(SpineSkeleton, WorldTransformsByTransformMode)
{
    SkeletonData data;
    BoneData* root = addBone(data, "root", nullptr, 100, 50, 90);
    root->setScaleX(2);
    root->setScaleY(2);
    // The child's offset of 10 is scaled to 20 and turned by 90 degrees to (0, 20), which gives
    // (100, 70) from the root at (100, 50) in every mode. The modes differ only in the child's x
    // axis (a, c): Normal keeps turn and scale as (0, 2), OnlyTranslation neither as (1, 0),
    // NoRotationOrReflection the scale as (2, 0), and the two without scale the turn as (0, 1).
    const struct {
        TransformMode mode;
        float worldX, worldY, a, c;
    } cases[] = {
        // Child at local (10, 0) rotated 0: the parent rotates it 90 and scales it 2.
        {TransformMode_Normal, 100, 70, 0, 2},
        {TransformMode_OnlyTranslation, 100, 70, 1, 0},
        {TransformMode_NoRotationOrReflection, 100, 70, 2, 0},
        {TransformMode_NoScale, 100, 70, 0, 1},
        {TransformMode_NoScaleOrReflection, 100, 70, 0, 1},
    };
    for (int i = 0; i < 5; i++) {
        char name[8];
        snprintf(name, sizeof(name), "c%d", i);
        addBone(data, name, root, 10, 0)->setTransformMode(cases[i].mode);
    }
    Skeleton skeleton(&data);
    skeleton.updateWorldTransform();
    for (int i = 0; i < 5; i++) {
        // The root has index 0, so case i is bone i + 1.
        Bone* bone = skeleton.getBones()[i + 1];
        EXPECT_NEAR(cases[i].worldX, bone->getWorldX(), 1e-4) << "mode " << cases[i].mode;
        EXPECT_NEAR(cases[i].worldY, bone->getWorldY(), 1e-4) << "mode " << cases[i].mode;
        EXPECT_NEAR(cases[i].a, bone->getA(), 1e-4) << "mode " << cases[i].mode;
        EXPECT_NEAR(cases[i].c, bone->getC(), 1e-4) << "mode " << cases[i].mode;
    }

    // The applied pose comes back from the world transform.
    Bone* child = skeleton.getBones()[1];
    // This works backwards from the world values to local ones. For the Normal child it must
    // return the x of 10, rotation 0 and scale 1 it was set up with, although its world rotation
    // is 90 and its world scale 2.
    child->updateAppliedTransform();
    EXPECT_NEAR(10, child->getAX(), 1e-4);
    EXPECT_NEAR(0, child->getAppliedRotation(), 1e-4);
    EXPECT_NEAR(1, child->getAScaleX(), 1e-4);
    EXPECT_NEAR(90, child->getWorldRotationX(), 1e-4);
    EXPECT_NEAR(2, child->getWorldScaleX(), 1e-4);
    float wx, wy;
    // One unit along the child's x axis adds (a, c) = (0, 2) to its origin at (100, 70), giving
    // (100, 72).
    child->localToWorld(1, 0, wx, wy);
    EXPECT_NEAR(100, wx, 1e-4);
    EXPECT_NEAR(72, wy, 1e-4);
    // Only the world matrix is turned: the axis (0, 2) becomes (-2, 0). The applied values no
    // longer match it, so they are marked invalid until they are worked out again.
    child->rotateWorld(90);
    EXPECT_FALSE(child->isAppliedValid());
    EXPECT_NEAR(-2, child->getA(), 1e-4);
}

TEST(SpineSkeleton, SlotsAttachmentsAndMessages)
{
    SkeletonData data;
    BoneData* root = addBone(data, "root", nullptr);
    addSlot(data, "body", root, "torso");
    Skin* defaultSkin = addSkin(data, "default");
    Attachment* torso = point("torso");
    defaultSkin->setAttachment(0, String("torso"), torso);
    Attachment* other = point("other");
    defaultSkin->setAttachment(0, String("other"), other);

    Skeleton skeleton(&data);
    Slot* slot = skeleton.findSlot(String("body"));
    ASSERT_NE(nullptr, slot);
    // Building the skeleton already resolves the slot's setup attachment, through the default skin
    // as no other skin is set.
    EXPECT_EQ(torso, slot->getAttachment());
    EXPECT_EQ(0, skeleton.findSlotIndex(String("body")));
    EXPECT_EQ(-1, skeleton.findBoneIndex(String("nope")));
    EXPECT_EQ(other, skeleton.getAttachment(String("body"), String("other")));
    EXPECT_EQ(nullptr, skeleton.getAttachment(String("nope"), String("other")));

    testing::internal::CaptureStdout();
    // An unknown slot name is reported on stdout and nothing else happens, so the slot keeps what
    // it shows.
    skeleton.setAttachment(String("nope"), String("other"));
    EXPECT_EQ("Slot not found: nope", testing::internal::GetCapturedStdout());
    EXPECT_EQ(torso, slot->getAttachment());

    skeleton.update(0.5f);
    EXPECT_FLOAT_EQ(0.5f, slot->getAttachmentTime());
    slot->getDeform().add(1);
    // Setting the attachment already shown must change nothing, so the time of 0.5 and the deform
    // value stay. Switching to another one below resets both, since deform values belong to the
    // mesh they were made for.
    slot->setAttachment(torso);
    EXPECT_FLOAT_EQ(0.5f, slot->getAttachmentTime());
    EXPECT_EQ(1u, slot->getDeform().size());
    skeleton.setAttachment(String("body"), String("other"));
    EXPECT_EQ(other, slot->getAttachment());
    EXPECT_EQ(0.0f, slot->getAttachmentTime());
    EXPECT_EQ(0u, slot->getDeform().size());
    skeleton.setAttachment(String("body"), String(""));
    EXPECT_EQ(nullptr, slot->getAttachment());
    skeleton.setSlotsToSetupPose();
    EXPECT_EQ(torso, slot->getAttachment());
}

TEST(SpineSkeleton, SkinsAndSkinRequiredBones)
{
    SkeletonData data;
    BoneData* root = addBone(data, "root", nullptr);
    BoneData* cape = addBone(data, "cape", root, 5, 0);
    // A bone marked this way is active only while the current skin asks for it.
    cape->setSkinRequired(true);
    BoneData* capeTip = addBone(data, "capeTip", cape, 5, 0);
    capeTip->setSkinRequired(true);
    addSlot(data, "body", root, "torso");
    Skin* defaultSkin = addSkin(data, "default");
    Attachment* plain = point("torso");
    defaultSkin->setAttachment(0, String("torso"), plain);
    Skin* armored = addSkin(data, "armored");
    Attachment* armor = point("torso");
    armored->setAttachment(0, String("torso"), armor);
    // Only the tip is listed. Its parent cape has to become active with it, because the tip's
    // world transform is worked out from the parent's.
    armored->getBones().add(capeTip);

    Skeleton skeleton(&data);
    skeleton.updateWorldTransform();
    Bone* capeBone = skeleton.findBone(String("cape"));
    EXPECT_FALSE(capeBone->isActive());
    EXPECT_EQ("bone root\n", updateOrder(skeleton));
    // An inactive bone is left out of the update, so its world x stays 0 although its local x is
    // 5.
    EXPECT_EQ(0.0f, capeBone->getWorldX());

    skeleton.setSkin(String("armored"));
    EXPECT_EQ(armored, skeleton.getSkin());
    EXPECT_TRUE(capeBone->isActive());
    EXPECT_EQ("bone root\nbone cape\nbone capeTip\n", updateOrder(skeleton));
    skeleton.updateWorldTransform();
    // The cape's 5 and the tip's own 5 add up to 10, which shows that the parent was updated
    // first.
    EXPECT_FLOAT_EQ(10, skeleton.findBone(String("capeTip"))->getWorldX());
    // With no skin before, the new skin's attachments replace those named by the setup pose.
    EXPECT_EQ(armor, skeleton.getSlots()[0]->getAttachment());

    // Taking the skin away does not touch the slots, so the armor stays on show. The cast chooses
    // the overload that takes a skin over the one that takes a name.
    skeleton.setSkin(static_cast<Skin*>(nullptr));
    EXPECT_EQ(armor, skeleton.getSlots()[0]->getAttachment());
    skeleton.setSkin(armored);
    // The slot shows the old skin's "torso", so it switches to the new skin's attachment under the
    // same key.
    skeleton.setSkin(defaultSkin);
    EXPECT_EQ(plain, skeleton.getSlots()[0]->getAttachment());
    // A name that no skin has clears the current skin; it does not keep the previous one.
    skeleton.setSkin(String("missing"));
    EXPECT_EQ(nullptr, skeleton.getSkin());
}

TEST(SpineSkeleton, ChangeSkinsComeFirstAndReResolveByShownName)
{
    SkeletonData data;
    BoneData* root = addBone(data, "root", nullptr);
    addSlot(data, "face", root, "head");
    Skin* base = addSkin(data, "base");
    Attachment* a2 = point("head");
    base->setAttachment(0, String("head"), a2);
    Skin* change = addSkin(data, "change");
    Attachment* a1 = point("head");
    change->setAttachment(0, String("head"), a1);
    Skin* renamed = addSkin(data, "renamed");
    Attachment* a3 = point("helmet");
    // The key is "head" but the attachment is named "helmet". The last steps of this test depend
    // on that difference.
    renamed->setAttachment(0, String("head"), a3);
    Skin* empty = addSkin(data, "empty");

    Skeleton skeleton(&data);
    skeleton.setSkin(base);
    Slot* slot = skeleton.getSlots()[0];
    EXPECT_EQ(a2, slot->getAttachment());

    // A change skin without a matching entry lets the lookup go on to the base skin, so a2 stays.
    skeleton.addChangeSkin(empty);
    EXPECT_EQ(a2, slot->getAttachment());
    // The slot switches at once, with no call to reset the pose.
    skeleton.addChangeSkin(change);
    EXPECT_EQ(a1, slot->getAttachment());
    skeleton.setToSetupPose();
    EXPECT_EQ(a1, slot->getAttachment());
    // This skin was never added, so removing it must leave the slot alone.
    skeleton.removeChangeSkin(renamed);
    EXPECT_EQ(a1, slot->getAttachment());
    skeleton.removeChangeSkin(change);
    EXPECT_EQ(a2, slot->getAttachment());

    // The shown attachment is named "helmet": re-resolving looks up that name, which no skin has.
    skeleton.addChangeSkin(renamed);
    skeleton.setToSetupPose();
    EXPECT_EQ(a3, slot->getAttachment());
    // When the lookup finds nothing, the slot keeps what it shows and is not emptied. Resetting
    // the pose would go by the slot's setup name "head" again.
    skeleton.removeChangeSkin(renamed);
    EXPECT_EQ(a3, slot->getAttachment());
}

TEST(SpineSkeleton, ConstraintOrderValuesDecideTheUpdateCache)
{
    SkeletonData data;
    BoneData* root = addBone(data, "root", nullptr);
    BoneData* a = addBone(data, "a", root, 10, 0, 0, 10);
    BoneData* b = addBone(data, "b", a, 10, 0, 0, 10);
    BoneData* target = addBone(data, "target", root, 5, 5);

    auto* ik = new IkConstraintData(String("ik"));
    ik->getBones().add(a);
    ik->getBones().add(b);
    ik->setTarget(target);
    ik->setOrder(1);
    data.getIkConstraints().add(ik);
    auto* tc = new TransformConstraintData(String("tc"));
    tc->getBones().add(b);
    tc->_target = target;
    tc->setOrder(1); // same order as the IK constraint: never sorted
    data.getTransformConstraints().add(tc);
    auto* late = new IkConstraintData(String("late"));
    late->getBones().add(a);
    late->setTarget(target);
    late->setOrder(5); // beyond the constraint count: never sorted
    data.getIkConstraints().add(late);

    Skeleton skeleton(&data);
    // Three constraints mean that orders 0, 1 and 2 are tried, and each takes at most one
    // constraint. Order 0 has none, 1 goes to ik, which is looked at before tc, and 2 has none.
    // Bone b has no line of its own because it ends the IK chain and the constraint works out its
    // transform.
    EXPECT_EQ("bone root\nbone target\nbone a\nik constraint ik\n", updateOrder(skeleton));
    // A constraint that is never sorted stays inactive, but it still exists and can be found by
    // name among its own kind.
    EXPECT_FALSE(skeleton.findTransformConstraint(String("tc"))->isActive());
    EXPECT_NE(nullptr, skeleton.findIkConstraint(String("late")));
    EXPECT_EQ(nullptr, skeleton.findPathConstraint(String("late")));
}

TEST(SpineSkeleton, IndicesOutOfRangeAreReportedNotFollowed)
{
    SkeletonData data;
    BoneData* root = addBone(data, "root", nullptr);
    // This bone is not in the data and only lends out its index 7. The skeleton finds parents and
    // slot bones by index, so 7 must be checked against the bones it really has.
    BoneData stray(7, String("stray"), nullptr);
    auto* orphan = new BoneData(1, String("orphan"), &stray); // parent index beyond the bones before it
    data.getBones().add(orphan);
    addSlot(data, "good", root);
    addSlot(data, "bad", &stray); // bone index beyond the bones

    testing::internal::CaptureStdout();
    Skeleton skeleton(&data);
    std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, output.find("Bone orphan: parent index 7 out of range"));
    EXPECT_NE(std::string::npos, output.find("Slot bad: bone index 7 out of range"));
    // The two faults are handled differently. The orphan is kept without a parent, so bone indices
    // still match the data, while the slot has no bone to sit on and is left out.
    ASSERT_EQ(2u, skeleton.getBones().size());
    EXPECT_EQ(nullptr, skeleton.getBones()[1]->getParent());
    ASSERT_EQ(1u, skeleton.getSlots().size());
    skeleton.updateWorldTransform();

    // A path attachment naming a bone the skeleton lacks is reported while ordering, not followed.
    auto* path = new PathAttachment(String("path"));
    // The list holds a count followed by that many bone indices, so 1 and 9 mean one bone, number
    // 9. The skeleton has only bones 0 and 1.
    path->getBones().add(1);
    path->getBones().add(9);
    Skin* skin = addSkin(data, "default");
    skin->setAttachment(0, String("path"), path);
    auto* pc = new PathConstraintData(String("pc"));
    pc->getBones().add(root);
    pc->setTarget(data.getSlots()[0]);
    data.getPathConstraints().add(pc);
    testing::internal::CaptureStdout();
    // The constraint was added after the first skeleton was built, so a second one is needed to
    // sort it.
    Skeleton withPath(&data);
    output = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, output.find("bone index 9 out of range"));
}

namespace {

// A path attachment that follows the listed bones (none: the slot's bone).
PathAttachment* pathOver(const char* name, std::initializer_list<size_t> bones)
{
    auto* path = new PathAttachment(String(name));
    if (bones.size() > 0) {
        // The indices follow their count, so {3, 2} is stored as 2, 3, 2. Without indices the list
        // stays empty, which marks the path as unweighted.
        path->getBones().add(bones.size());
        for (size_t bone : bones) path->getBones().add(bone);
    }
    return path;
}

} // namespace

TEST(SpineSkeleton, PathConstraintsFollowEveryPathTheirSlotMayShow)
{
    SkeletonData data;
    BoneData* root = addBone(data, "root", nullptr);
    BoneData* a = addBone(data, "a", root);
    addBone(data, "b", a);                     // 2
    addBone(data, "c", root);                  // 3
    addBone(data, "d", root);                  // 4
    BoneData* e = addBone(data, "e", root);    // 5
    addBone(data, "f", e);                     // 6
    BoneData* g = addBone(data, "g", root);    // 7
    addBone(data, "h", root);                  // 8
    BoneData* k = addBone(data, "k", root);    // 9
    SlotData* track = addSlot(data, "track", g);
    addSlot(data, "other", root);

    // Each place a path may come from adds bones of its own, so the order shows the walk's.
    Skin* defaultSkin = addSkin(data, "default");
    defaultSkin->setAttachment(0, String("p1"), pathOver("p1", {4}));
    Skin* x = addSkin(data, "x");
    x->setAttachment(0, String("p2"), pathOver("p2", {}));
    // This path belongs to slot 1, not to track, so its bone k must not appear among the bones of
    // the first constraint.
    x->setAttachment(1, String("elsewhere"), pathOver("elsewhere", {9}));
    Skin* current = addSkin(data, "current");
    // A point is not a path and adds no bones, even though it sits in the right slot.
    current->setAttachment(0, String("point"), point("point"));
    current->setAttachment(0, String("p5"), pathOver("p5", {6}));
    // This skin is not in the data, so its paths can be reached only through addChangeSkin(). It
    // is declared before the skeleton and so outlives it.
    Skin change(String("change"));
    // Bone c comes first as listed. Bone b needs its parent, so a is sorted just before it.
    change.setAttachment(0, String("p4"), pathOver("p4", {3, 2}));
    PathAttachment* shown = pathOver("shown", {8});
    // Stored under slot 1, this path is kept alive by the skin without being found there for
    // track. Bone h can then come only from the slot's own attachment.
    change.setAttachment(1, String("shown"), shown);

    // Two constraints on one slot; the first resets the bone below its own, which the second
    // finds on the paths again and sorts anew.
    size_t order = 0;
    for (auto [name, bone] : {std::make_pair("first", a), std::make_pair("second", k)}) {
        auto* constraint = new PathConstraintData(String(name));
        constraint->getBones().add(bone);
        constraint->setTarget(track);
        constraint->setOrder(order++);
        data.getPathConstraints().add(constraint);
    }

    Skeleton skeleton(&data);
    skeleton.setSkin(current);
    // Adding the change skin next looks for "shown" in slot 0, where no skin has it, so the slot
    // keeps this path.
    skeleton.getSlots()[0]->setAttachment(shown);
    skeleton.addChangeSkin(&change);
    // The order is rebuilt once everything is in place, so the result does not depend on which of
    // the calls above already did so.
    skeleton.updateCache();
    // Change skin (c, then a and b), current skin (e, f), default skin (d), the data's skins
    // (x: the slot's bone g), the slot's own attachment (h); then the constrained bone a.
    EXPECT_EQ("bone root\nbone c\nbone a\nbone b\nbone e\nbone f\nbone d\nbone g\nbone h\n"
              "path constraint first\nbone b\nbone k\npath constraint second\n",
              updateOrder(skeleton));
}
