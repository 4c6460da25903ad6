// IK, transform and path constraints, alone and together in one posed skeleton whose world
// transforms were worked out by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "SpineTestSupport.h"

using namespace spine;
using namespace spinetest;

namespace {

// For world values that went through trigonometry. Where a constraint must leave a bone alone,
// most tests ask for 1e-6 instead.
const float kTolerance = 1e-3f;

// The tip of a bone: its bone-space point (length, 0) in world space.
void tip(Bone& bone, float& x, float& y) { bone.localToWorld(bone.getData().getLength(), 0, x, y); }

// An arm of two bones of length 10 from the origin along x, and a target bone.
struct Arm {
    SkeletonData data;
    IkConstraintData* ik;
    // Null until make() runs, so the destructor is harmless for an arm that was never made.
    Skeleton* skeleton = nullptr;
    Arm(float targetX, float targetY, int bones = 2)
    {
        BoneData* root = addBone(data, "root", nullptr);
        BoneData* upper = addBone(data, "upper", root, 0, 0, 0, 10);
        // Placed at x = 10 of the upper bone, on its tip, so the whole arm reaches 20.
        BoneData* lower = addBone(data, "lower", upper, 10, 0, 0, 10);
        BoneData* target = addBone(data, "target", root, targetX, targetY);
        ik = new IkConstraintData(String("ik"));
        ik->getBones().add(upper);
        // With one constrained bone the lower one still follows as a child, but the solver does
        // not turn it.
        if (bones == 2) ik->getBones().add(lower);
        ik->setTarget(target);
        data.getIkConstraints().add(ik);
    }
    // Kept apart from the constructor so that a test can change the constraint data first; the
    // skeleton's own constraint takes its settings from that data when it is built.
    Skeleton& make()
    {
        skeleton = new Skeleton(&data);
        skeleton->updateWorldTransform();
        return *skeleton;
    }
    // The skeleton is deleted before the data member that it was built from.
    ~Arm() { delete skeleton; }
    // The result of the search is used unchecked, so the name has to be one of the four bones
    // above.
    Bone& bone(const char* name) { return *skeleton->findBone(String(name)); }
};

} // namespace

TEST(SpineIkConstraint, TwoBonesPutTheTipOnReachableTargets)
{
    // Every target is nearer than the arm's reach of 20, the farthest at about 19.51, so an exact
    // solution exists for each.
    const struct {
        float x, y;
        // Picks one of the two mirrored elbow positions. Both put the tip on the target, so the
        // same checks hold for 1 and -1.
        int bend;
    } targets[] = {{10, 10, 1}, {12, 5, -1}, {-3, 14, 1}, {19.5f, 0.5f, 1}};
    for (const auto& t : targets) {
        Arm arm(t.x, t.y);
        arm.ik->setBendDirection(t.bend);
        Skeleton& skeleton = arm.make();
        float x, y;
        tip(arm.bone("lower"), x, y);
        EXPECT_NEAR(t.x, x, kTolerance) << t.x << "," << t.y;
        EXPECT_NEAR(t.y, y, kTolerance) << t.x << "," << t.y;
        (void)skeleton;
    }
    // The tip alone does not tell the two elbows apart, so the angles are checked too. With the
    // default bend the elbow is at (10,0); the mirrored solution would have the upper bone at 90
    // and the lower at 0.
    Arm arm(10, 10);
    arm.make();
    EXPECT_NEAR(0, arm.bone("upper").getWorldRotationX(), kTolerance);
    EXPECT_NEAR(90, arm.bone("lower").getWorldRotationX(), kTolerance);
}

TEST(SpineIkConstraint, MixZeroChangesNothing)
{
    // One and two bones are solved in different ways, and both have to leave the pose alone at mix
    // 0.
    for (int bones = 1; bones <= 2; bones++) {
        Arm arm(10, 10, bones);
        arm.ik->setMix(0);
        arm.make();
        for (const char* name : {"upper", "lower"}) {
            Bone& bone = arm.bone(name);
            // A and C are the x and y parts of the bone's x axis in the world: (1, 0) means
            // neither turned nor scaled.
            EXPECT_NEAR(1, bone.getA(), 1e-6) << name;
            EXPECT_NEAR(0, bone.getC(), 1e-6) << name;
            EXPECT_NEAR(0, bone.getWorldY(), 1e-6) << name;
        }
        EXPECT_NEAR(10, arm.bone("lower").getWorldX(), 1e-6);
    }
}

TEST(SpineIkConstraint, OneBoneAimsAndStretches)
{
    // The target is straight up at the bone's own length, so aiming is enough and the scale stays
    // 1.
    Arm aim(0, 10, 1);
    aim.make();
    EXPECT_NEAR(90, aim.bone("upper").getWorldRotationX(), kTolerance);
    EXPECT_NEAR(1, aim.bone("upper").getWorldScaleX(), kTolerance);

    // The target is at 20 and the bone is 10 long, so stretching scales it by 20 / 10 = 2 along
    // its length only; the y scale stays 1.
    Arm stretched(0, 20, 1);
    stretched.ik->setStretch(true);
    stretched.make();
    EXPECT_NEAR(2, stretched.bone("upper").getWorldScaleX(), kTolerance);
    EXPECT_NEAR(1, stretched.bone("upper").getWorldScaleY(), kTolerance);

    // Two bones out of reach with stretch: the parent scales by the missing length.
    Arm far(40, 0);
    far.ik->setStretch(true);
    far.make();
    // The target at 40 is twice the reach of 20. With the upper bone doubled, the elbow moves to
    // 20 and the lower bone covers the other 20.
    EXPECT_NEAR(2, far.bone("upper").getWorldScaleX(), kTolerance);
    float x, y;
    tip(far.bone("lower"), x, y);
    EXPECT_NEAR(40, x, kTolerance); // the child inherits the stretch
}

TEST(SpineTransformConstraint, WorldAndLocalVariants)
{
    const struct {
        // Relative adds the target's values to the follower's: 50 + 10 = 60, 0 + 10 = 10 and 30 +
        // 60 = 90. Absolute replaces them. World and local agree here because the root is at the
        // origin, unrotated and unscaled.
        bool local, relative;
        float worldX, worldY, rotation;
    } cases[] = {
        // Target at (10, 10) rotated 60; follower at (50, 0) rotated 30; translate and rotate mixes 1.
        {false, false, 10, 10, 60},
        {false, true, 60, 10, 90},
        {true, false, 10, 10, 60},
        {true, true, 60, 10, 90},
    };
    for (const auto& c : cases) {
        SkeletonData data;
        BoneData* root = addBone(data, "root", nullptr);
        BoneData* target = addBone(data, "target", root, 10, 10, 60);
        BoneData* follower = addBone(data, "follower", root, 50, 0, 30);
        auto* tc = new TransformConstraintData(String("tc"));
        tc->getBones().add(follower);
        tc->_target = target;
        tc->_rotateMix = 1;
        tc->_translateMix = 1;
        tc->_local = c.local;
        tc->_relative = c.relative;
        data.getTransformConstraints().add(tc);
        Skeleton skeleton(&data);
        skeleton.updateWorldTransform();
        Bone* bone = skeleton.findBone(String("follower"));
        EXPECT_NEAR(c.worldX, bone->getWorldX(), kTolerance) << c.local << c.relative;
        EXPECT_NEAR(c.worldY, bone->getWorldY(), kTolerance) << c.local << c.relative;
        EXPECT_NEAR(c.rotation, bone->getWorldRotationX(), kTolerance) << c.local << c.relative;
        // Turning the axes must not change their length.
        EXPECT_NEAR(1, bone->getWorldScaleX(), kTolerance);
    }

    SkeletonData data;
    BoneData* root = addBone(data, "root", nullptr);
    BoneData* target = addBone(data, "target", root, 10, 10, 60);
    BoneData* follower = addBone(data, "follower", root, 50, 0, 30);
    auto* tc = new TransformConstraintData(String("tc"));
    tc->getBones().add(follower);
    // No mix is set in this second part, so the constraint has nothing to apply and the follower
    // keeps its own position and rotation.
    tc->_target = target;
    data.getTransformConstraints().add(tc);
    Skeleton skeleton(&data);
    skeleton.updateWorldTransform();
    Bone* bone = skeleton.findBone(String("follower"));
    // The flag says that the bone's applied local values still match its world transform. A
    // constraint that writes the world transform clears it, as the straight path test below shows,
    // so true means that this one left the bone alone.
    EXPECT_TRUE(bone->isAppliedValid());
    EXPECT_NEAR(50, bone->getWorldX(), kTolerance);
    EXPECT_NEAR(30, bone->getWorldRotationX(), kTolerance);
}

TEST(SpineTransformConstraint, AbsoluteLocalScaleMixesTowardsTheTarget)
{
    const struct {
        // The result is own + (target - own) * mix: 1 + (3 - 1) * 0.5 = 2, and 4 + (2 - 4) * 1 =
        // 2. The first row has equal scales, which must stay at 2, and a mix of 0 keeps the
        // follower's own.
        float own, target, mix, expected;
    } cases[] = {{2, 2, 1, 2}, {1, 3, 0.5f, 2}, {4, 2, 1, 2}, {1, 2, 0, 1}};
    for (const auto& c : cases) {
        SkeletonData data;
        BoneData* root = addBone(data, "root", nullptr);
        // Both bones hang from an unscaled root, so the world scale read at the end equals the
        // local scale that was mixed.
        BoneData* target = addBone(data, "target", root, 10, 0);
        target->setScaleX(c.target);
        BoneData* follower = addBone(data, "follower", root, 0, 10);
        follower->setScaleX(c.own);
        auto* tc = new TransformConstraintData(String("tc"));
        tc->getBones().add(follower);
        tc->_target = target;
        tc->_scaleMix = c.mix;
        tc->_local = true;
        data.getTransformConstraints().add(tc);
        Skeleton skeleton(&data);
        skeleton.updateWorldTransform();
        EXPECT_NEAR(c.expected, skeleton.findBone(String("follower"))->getWorldScaleX(), kTolerance)
            << c.own << " towards " << c.target << " by " << c.mix;
    }
}

TEST(SpinePathConstraint, TargetWithoutPathDoesNothing)
{
    SkeletonData data;
    BoneData* root = addBone(data, "root", nullptr);
    BoneData* rider = addBone(data, "rider", root, 3, 4);
    SlotData* slot = addSlot(data, "track", root, "track");
    Skin* skin = addSkin(data, "default");
    // The slot does show an attachment, but a point and not a path. Both mixes are 1, so only the
    // kind of attachment keeps the rider where it is.
    skin->setAttachment(0, String("track"), point("track"));
    auto* pc = new PathConstraintData(String("pc"));
    pc->getBones().add(rider);
    pc->setTarget(slot);
    pc->setTranslateMix(1);
    pc->setRotateMix(1);
    data.getPathConstraints().add(pc);
    Skeleton skeleton(&data);
    skeleton.updateWorldTransform();
    EXPECT_NEAR(3, skeleton.findBone(String("rider"))->getWorldX(), 1e-6);
    EXPECT_NEAR(4, skeleton.findBone(String("rider"))->getWorldY(), 1e-6);
    EXPECT_TRUE(skeleton.findBone(String("rider"))->isAppliedValid());
}

namespace {

// A straight open path from (0, -20) to (30, -20), handles at the thirds, in root space.
PathAttachment* straightPath(bool constantSpeed)
{
    auto* path = new PathAttachment(String("path"));
    // Six points, each anchor between its two handles. The curve runs from the anchor at 0 to the
    // one at 30; the outermost handles at -10 and 40 lie outside it. Even spacing makes x grow
    // linearly with the curve parameter, so positions can be worked out by hand.
    for (float f : {-10.0f, -20.0f, 0.0f, -20.0f, 10.0f, -20.0f, 20.0f, -20.0f, 30.0f, -20.0f, 40.0f, -20.0f})
        path->getVertices().add(f);
    // Counts floats: six points make 12.
    path->setWorldVerticesLength(12);
    // The length of the single curve is entered by hand and is not derived from the vertices, so
    // it has to agree with them: 30 - 0.
    path->getLengths().add(30);
    path->setConstantSpeed(constantSpeed);
    return path;
}

} // namespace

TEST(SpinePathConstraint, PositionsAlongAndBeyondAStraightPath)
{
    const struct {
        bool constantSpeed;
        PositionMode mode;
        // A fixed position is a distance and a percentage is a share of the length: 0.5 * 30 = 15
        // and 0.25 * 30 = 7.5. Before the start and past the end the path goes on in a straight
        // line, so -5 gives -5 and 40 gives 40.
        float position, x;
    } cases[] = {
        {false, PositionMode_Fixed, 15, 15},
        {true, PositionMode_Fixed, 15, 15},
        {false, PositionMode_Percent, 0.5f, 15},
        {true, PositionMode_Percent, 0.25f, 7.5f},
        {false, PositionMode_Fixed, -5, -5},
        {false, PositionMode_Fixed, 40, 40},
        {true, PositionMode_Fixed, 35, 35},
    };
    for (const auto& c : cases) {
        SkeletonData data;
        BoneData* root = addBone(data, "root", nullptr);
        // The rider starts at the origin, turned by 45, so neither y = -20 nor rotation 0 can come
        // from the setup pose.
        BoneData* rider = addBone(data, "rider", root, 0, 0, 45, 5);
        SlotData* slot = addSlot(data, "track", root, "path");
        Skin* skin = addSkin(data, "default");
        skin->setAttachment(0, String("path"), straightPath(c.constantSpeed));
        auto* pc = new PathConstraintData(String("pc"));
        pc->getBones().add(rider);
        pc->setTarget(slot);
        pc->setTranslateMix(1);
        pc->setRotateMix(1);
        pc->setPositionMode(c.mode);
        pc->setPosition(c.position);
        data.getPathConstraints().add(pc);
        Skeleton skeleton(&data);
        skeleton.updateWorldTransform();
        Bone* bone = skeleton.findBone(String("rider"));
        EXPECT_NEAR(c.x, bone->getWorldX(), kTolerance) << c.constantSpeed << " " << c.position;
        EXPECT_NEAR(-20, bone->getWorldY(), kTolerance) << c.constantSpeed << " " << c.position;
        EXPECT_NEAR(0, bone->getWorldRotationX(), kTolerance) << c.constantSpeed << " " << c.position;
        // The constraint wrote the world transform directly, so the applied local values no longer
        // match it.
        EXPECT_FALSE(bone->isAppliedValid());
    }
}

// A path of zero length (all its points equal, or its slot's bone scaled to 0) divides by that
// length; the pose must stay finite for every way of following it.
TEST(SpinePathConstraint, ZeroLengthPathKeepsThePoseFinite)
{
    const struct {
        // Chooses where the zero comes from: flat gives the path itself no length, otherwise the
        // path keeps its 30 units and the scale of its bone shrinks it to a point in the world.
        bool constantSpeed, flat;
        RotateMode rotate;
        SpacingMode spacing;
    } cases[] = {
        {false, true, RotateMode_Tangent, SpacingMode_Percent},  {false, true, RotateMode_Chain, SpacingMode_Length},
        {false, false, RotateMode_ChainScale, SpacingMode_Fixed}, {true, true, RotateMode_Tangent, SpacingMode_Percent},
        {true, false, RotateMode_Chain, SpacingMode_Percent},     {true, false, RotateMode_Tangent, SpacingMode_Length},
    };
    for (const auto& c : cases) {
        SkeletonData data;
        BoneData* root = addBone(data, "root", nullptr);
        // Only the path's slot hangs from this bone. Scaling it to 0 therefore leaves the two
        // constrained bones, which hang from the root, with their own size.
        BoneData* holder = addBone(data, "holder", root);
        if (!c.flat) {
            holder->setScaleX(0);
            holder->setScaleY(0);
        }
        BoneData* first = addBone(data, "first", root, 0, 0, 45, 5);
        BoneData* second = addBone(data, "second", first, 5, 0, 0, 5);
        SlotData* slot = addSlot(data, "track", holder, "path");
        Skin* skin = addSkin(data, "default");
        PathAttachment* path = straightPath(c.constantSpeed);
        if (c.flat) {
            for (size_t i = 0; i < path->getVertices().size(); ++i) path->getVertices()[i] = 7;
            // The stored length is separate from the vertices and has to be cleared with them, or
            // a path without constant speed would still claim a length of 30.
            path->getLengths()[0] = 0;
        }
        skin->setAttachment(0, String("path"), path);
        auto* pc = new PathConstraintData(String("pc"));
        pc->getBones().add(first);
        // A parent and its child, so that the spacing between bones and the chained rotations come
        // into play.
        pc->getBones().add(second);
        pc->setTarget(slot);
        pc->setTranslateMix(1);
        pc->setRotateMix(1);
        pc->setPositionMode(PositionMode_Percent);
        pc->setPosition(0.5f);
        pc->setSpacingMode(c.spacing);
        // The unit depends on the mode: a share of the path for percent, otherwise a plain number,
        // so 2 would mean twice the path's length in percent mode.
        pc->setSpacing(c.spacing == SpacingMode_Percent ? 0.25f : 2);
        pc->setRotateMode(c.rotate);
        data.getPathConstraints().add(pc);
        Skeleton skeleton(&data);
        skeleton.updateWorldTransform();
        for (const char* name : {"first", "second"}) {
            Bone* bone = skeleton.findBone(String(name));
            // Position and all four matrix values are checked, since a division by zero may reach
            // just one of them.
            for (float v : {bone->getWorldX(), bone->getWorldY(), bone->getA(), bone->getB(), bone->getC(), bone->getD()})
                EXPECT_TRUE(std::isfinite(v)) << name << " constant speed " << c.constantSpeed << " flat " << c.flat
                                              << " rotate " << c.rotate << " spacing " << c.spacing;
        }
    }
}

// A skeleton with slots, two skins and one constraint of each kind, moved to (100, 0). Worked
// out by hand:
// - IK: upper (length 10) and lower (length 10) reach the target at root (10, 10): the triangle
//   of sides 10, 10 and sqrt(200) has a right angle at the elbow, so upper points along x and
//   lower straight up; the lower tip lies on the target at world (110, 10).
// - Transform: follower (at 50, 0 rotated 30) takes the target's position and rotation 0.
// - Path: rider sits 15 along the straight path from (0, -20) to (30, -20) and turns to its
//   tangent: world (115, -20), rotation 0.
TEST(SpinePose, AllConstraintKindsTogether)
{
    SkeletonData data;
    BoneData* root = addBone(data, "root", nullptr);
    // The setup angles of 20 and -30 here, and 30 and 45 below, differ from the expected ones, so
    // a constraint that did not run would show.
    BoneData* upper = addBone(data, "upper", root, 0, 0, 20, 10);
    BoneData* lower = addBone(data, "lower", upper, 10, 0, -30, 10);
    BoneData* target = addBone(data, "target", root, 10, 10);
    BoneData* follower = addBone(data, "follower", root, 50, 0, 30);
    BoneData* rider = addBone(data, "rider", root, 0, 0, 45, 5);
    BoneData* hat = addBone(data, "hat", root, 0, 30);
    // Such a bone takes part only when the active skin lists it, which the fancy skin does further
    // down.
    hat->setSkinRequired(true);
    addSlot(data, "body", root, "body");
    SlotData* track = addSlot(data, "track", root, "path");
    addSlot(data, "hat", hat, "hat");

    Skin* defaultSkin = addSkin(data, "default");
    Attachment* body = point("body");
    defaultSkin->setAttachment(0, String("body"), body);
    // Only the default skin has the path. With the fancy skin active, the track slot has to fall
    // back to the default one, or the path constraint would find nothing to follow.
    defaultSkin->setAttachment(1, String("path"), straightPath(false));
    Skin* fancy = addSkin(data, "fancy");
    // Same slot and same name as in the default skin but another object, so comparing pointers
    // tells which skin was used.
    Attachment* fancyBody = point("body");
    fancy->setAttachment(0, String("body"), fancyBody);
    Attachment* hatAttachment = point("hat");
    // The 2 is the place of the hat slot among the slots added above, after body and track.
    fancy->setAttachment(2, String("hat"), hatAttachment);
    fancy->getBones().add(hat);

    auto* ik = new IkConstraintData(String("ik"));
    ik->getBones().add(upper);
    ik->getBones().add(lower);
    ik->setTarget(target);
    // The three orders run on from 0 without a gap across the kinds of constraint.
    ik->setOrder(0);
    data.getIkConstraints().add(ik);
    auto* tc = new TransformConstraintData(String("tc"));
    tc->getBones().add(follower);
    // The same bone is the target of the IK constraint; both only read it, so it stays at world
    // (110, 10).
    tc->_target = target;
    tc->_rotateMix = 1;
    tc->_translateMix = 1;
    tc->setOrder(1);
    data.getTransformConstraints().add(tc);
    auto* pc = new PathConstraintData(String("pc"));
    pc->getBones().add(rider);
    pc->setTarget(track);
    pc->setPosition(15);
    pc->setTranslateMix(1);
    pc->setRotateMix(1);
    pc->setOrder(2);
    data.getPathConstraints().add(pc);

    Skeleton skeleton(&data);
    skeleton.setPosition(100, 0);
    // The order matters: the skin must be set before the slots look up their attachments, and the
    // slots must hold the path before the world transforms run the path constraint.
    skeleton.setSkin(fancy);
    skeleton.setSlotsToSetupPose();
    skeleton.updateWorldTransform();

    const struct {
        const char* bone;
        float worldX, worldY, rotation;
    } expected[] = {
        {"root", 100, 0, 0},      {"upper", 100, 0, 0},     {"lower", 110, 0, 90}, {"target", 110, 10, 0},
        {"follower", 110, 10, 0}, {"rider", 115, -20, 0},   {"hat", 100, 30, 0},
    };
    for (const auto& e : expected) {
        Bone* bone = skeleton.findBone(String(e.bone));
        // Stops the test at a missing bone, before the lines below use the pointer.
        ASSERT_NE(nullptr, bone) << e.bone;
        EXPECT_NEAR(e.worldX, bone->getWorldX(), kTolerance) << e.bone;
        EXPECT_NEAR(e.worldY, bone->getWorldY(), kTolerance) << e.bone;
        EXPECT_NEAR(e.rotation, bone->getWorldRotationX(), kTolerance) << e.bone;
        // No constraint here stretches or mixes scale, so every bone must keep a length factor of
        // 1.
        EXPECT_NEAR(1, bone->getWorldScaleX(), kTolerance) << e.bone;
    }
    float x, y;
    // The lower bone starts at (110, 0) and points straight up with length 10, which puts its tip
    // on the target.
    tip(*skeleton.findBone(String("lower")), x, y);
    EXPECT_NEAR(110, x, kTolerance);
    EXPECT_NEAR(10, y, kTolerance);

    EXPECT_EQ(fancyBody, skeleton.findSlot(String("body"))->getAttachment());
    EXPECT_EQ(hatAttachment, skeleton.findSlot(String("hat"))->getAttachment());

    // Back to the setup values: the constraints take their data's mixes again.
    skeleton.findIkConstraint(String("ik"))->setMix(0.25f);
    skeleton.findPathConstraint(String("pc"))->setPosition(3);
    // Resets bones, constraints and slots but keeps the skin, so the body slot gets the fancy
    // attachment again and not the default one.
    skeleton.setToSetupPose();
    EXPECT_EQ(1.0f, skeleton.findIkConstraint(String("ik"))->getMix());
    EXPECT_EQ(15.0f, skeleton.findPathConstraint(String("pc"))->getPosition());
    EXPECT_EQ(fancyBody, skeleton.findSlot(String("body"))->getAttachment());
}

// A constraint finds the bones and slot made from the data it names; data that belongs to other
// skeleton data (a copy of a bone, say) is matched by name instead.
TEST(SpineConstraints, FindTheirBonesFromTheDataThenByName)
{
    SkeletonData data;
    BoneData* root = addBone(data, "root", nullptr);
    BoneData* arm = addBone(data, "arm", root, 0, 0, 0, 10);
    BoneData* target = addBone(data, "target", root, 5, 5);
    SlotData* slot = addSlot(data, "slot", root);
    SkeletonData other;
    // This extra bone makes the foreign target the second bone of its own data, the place that arm
    // has in the first. A lookup by position would give arm, so only a match by name finds the
    // right bone.
    addBone(other, "x", nullptr);
    BoneData* foreignTarget = addBone(other, "target", nullptr);

    auto* ik = new IkConstraintData(String("ik"));
    ik->getBones().add(arm);
    ik->setTarget(foreignTarget);
    data.getIkConstraints().add(ik);
    auto* transform = new TransformConstraintData(String("transform"));
    transform->getBones().add(target);
    data.getTransformConstraints().add(transform);
    auto* path = new PathConstraintData(String("path"));
    path->getBones().add(arm);
    path->setTarget(slot);
    data.getPathConstraints().add(path);

    // The skeleton is only built and not posed: the links between constraints, bones and slots are
    // made in its constructor.
    Skeleton skeleton(&data);
    IkConstraint* madeIk = skeleton.getIkConstraints()[0];
    // Checked with ASSERT because the next line reads the first element.
    ASSERT_EQ(1u, madeIk->getBones().size());
    EXPECT_EQ(skeleton.getBones()[1], madeIk->getBones()[0]);
    // The bones follow the order in which they were added: 0 is root, 1 is arm and 2 is target.
    // The constraint must hold this skeleton's own target, although its data names the bone of the
    // other one.
    EXPECT_EQ(skeleton.getBones()[2], madeIk->getTarget());
    EXPECT_EQ(skeleton.getBones()[2], skeleton.getTransformConstraints()[0]->getBones()[0]);
    EXPECT_EQ(skeleton.getBones()[1], skeleton.getPathConstraints()[0]->getBones()[0]);
    EXPECT_EQ(skeleton.getSlots()[0], skeleton.getPathConstraints()[0]->getTarget());
}
