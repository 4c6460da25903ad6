// Armatures at run time: IK constraints bending bones, mesh deform timelines, child armatures
// shown in a slot, and displays replaced through the factory.
#include "DragonBonesTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace dragonBones;
using namespace dbtest;

namespace {

// Angle of a bone's x axis in engine space.
float direction(const Bone* bone)
{
    const auto& m = bone->globalTransformMatrix;
    return std::atan2(m.b, m.a);
}

class DragonBonesRuntime : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (auto* armature : built) armature->dispose();
    }
    Armature* build(const std::string& text, const std::string& name, const std::string& armatureName)
    {
        if (factory.getDragonBonesData(name) == nullptr) {
            EXPECT_NE(factory.parseDragonBonesData(text.c_str(), name), nullptr);
        }
        auto* armature = factory.buildArmature(armatureName, name);
        if (armature != nullptr) built.push_back(armature);
        return armature;
    }
    void step(float seconds, int frames = 1)
    {
        for (int i = 0; i < frames; ++i) factory.core.advanceTime(seconds);
    }

    TestFactory factory;
    std::vector<Armature*> built;
};

// An upper and a lower bone of length 10 along data x, and a target 100 below the shoulder
// (data y points down; engine y up, so the target lies at engine angle -pi/2).
std::string ikData(int chain, float weight)
{
    return R"({"version":"5.5","name":"ik","armature":[{"name":"arm","bone":[
        {"name":"root"},
        {"name":"upper","parent":"root","length":10},
        {"name":"lower","parent":"upper","length":10,"transform":{"x":10}},
        {"name":"target","parent":"root","transform":{"y":100}}],
        "ik":[{"name":"reach","bone":")" +
           std::string(chain == 0 ? "upper" : "lower") + R"(","target":"target","chain":)" + std::to_string(chain) +
           R"(,"weight":)" + std::to_string(weight) + "}]}]}";
}

} // namespace

TEST_F(DragonBonesRuntime, IKConstraintBendsTowardsTheTarget)
{
    struct Case {
        int chain;
        float weight;
        float upperAngle;
    };
    const float down = -Transform::PI_H;
    // One bone turns by the weight's share of the angle; two bones out of reach straighten
    // along the line to the target.
    const Case cases[] = {{0, 1.0f, down}, {0, 0.5f, down * 0.5f}, {1, 1.0f, down}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "chain " << c.chain << " weight " << c.weight);
        TestFactory local;
        const auto text = ikData(c.chain, c.weight);
        ASSERT_NE(local.parseDragonBonesData(text.c_str(), "ik"), nullptr);
        auto* armature = local.buildArmature("arm", "ik");
        ASSERT_NE(armature, nullptr);
        armature->invalidUpdate();
        armature->advanceTime(0.0f);
        auto* upper = armature->getBone("upper");
        auto* lower = armature->getBone("lower");
        EXPECT_NEAR(direction(upper), c.upperAngle, 1e-4f);
        if (c.chain == 1) {
            EXPECT_NEAR(direction(lower), down, 1e-4f);
            EXPECT_NEAR(lower->globalTransformMatrix.tx, 0.0f, 1e-3f);
            EXPECT_NEAR(lower->globalTransformMatrix.ty, -10.0f, 1e-3f);
        }
        armature->dispose();
    }
}

TEST_F(DragonBonesRuntime, WeightedIKHoldsItsPoseFrameAfterFrame)
{
    // No timeline moves the bones, so every frame must bend them alike: at weight 0.5 one bone
    // turns half way to the target, -pi/4, every frame; it must not creep on towards -pi/2.
    const float down = -Transform::PI_H;
    for (int chain = 0; chain <= 1; ++chain) {
        SCOPED_TRACE(testing::Message() << "chain " << chain);
        TestFactory local;
        const auto text = ikData(chain, 0.5f);
        ASSERT_NE(local.parseDragonBonesData(text.c_str(), "ik"), nullptr);
        auto* armature = local.buildArmature("arm", "ik");
        ASSERT_NE(armature, nullptr);
        auto* upper = armature->getBone("upper");
        auto* lower = armature->getBone("lower");
        std::vector<float> upperAngles, lowerAngles;
        for (int frame = 0; frame < 6; ++frame) {
            armature->advanceTime(1.0f / 24.0f);
            upperAngles.push_back(direction(upper));
            lowerAngles.push_back(direction(lower));
        }
        if (chain == 0) EXPECT_NEAR(upperAngles[0], down * 0.5f, 1e-4f);
        for (int frame = 1; frame < 6; ++frame) {
            SCOPED_TRACE(testing::Message() << "frame " << frame);
            EXPECT_NEAR(upperAngles[frame], upperAngles[0], 1e-5f);
            EXPECT_NEAR(lowerAngles[frame], lowerAngles[0], 1e-5f);
        }
        armature->dispose();
    }
}

TEST_F(DragonBonesRuntime, IKTimelineChangesTheWeight)
{
    // The fixture's "run" moves the weight of "reach" from 0.5 at frame 0 to 0.255 at frame 12,
    // kept in hundredths: 0.26.
    const auto text = readFixture("hero.json");
    auto* armature = build(text, "hero", "hero");
    ASSERT_NE(armature, nullptr);
    factory.getClock()->add(armature);
    armature->getAnimation()->play("run");
    step(0.25f);
    auto* ik = static_cast<IKConstraint*>(armature->_constraints.front());
    EXPECT_NEAR(ik->_weight, 0.38f, 1e-4f);
    step(0.5f);
    EXPECT_NEAR(ik->_weight, 0.26f, 1e-4f);
    EXPECT_FALSE(ik->_bendPositive);
}

TEST_F(DragonBonesRuntime, DeformTimelineOffsetsMeshVertices)
{
    const std::string text = R"({"version":"5.5","name":"mesh","frameRate":24,"armature":[{"name":"m",
        "bone":[{"name":"root"}],"slot":[{"name":"s","parent":"root"}],
        "skin":[{"slot":[{"name":"s","display":[{"name":"quad","type":"mesh",
            "vertices":[0,0,10,0,10,10,0,10],"uvs":[0,0,1,0,1,1,0,1],"triangles":[0,1,2,0,2,3]}]}]}],
        "animation":[{"name":"bend","duration":24,"playTimes":0,"ffd":[{"name":"quad","slot":"s","frame":[
            {"duration":12,"tweenEasing":0},{"duration":12,"offset":2,"vertices":[1,2,3,4]}]}]}]}]})";
    auto* armature = build(text, "mesh", "m");
    ASSERT_NE(armature, nullptr);
    factory.getClock()->add(armature);
    auto* slot = static_cast<TestSlot*>(armature->getSlot("s"));
    auto* deform = slot->getDeformVertices();
    ASSERT_NE(deform, nullptr);
    ASSERT_EQ(deform->vertices.size(), 8u);
    armature->getAnimation()->play("bend");

    struct Case {
        float advance;
        std::vector<float> offsets;
    };
    // Half way through the tweened first key frame, then on the untweened second one.
    const Case cases[] = {{0.25f, {0, 0, 0.5f, 1, 1.5f, 2, 0, 0}}, {0.5f, {0, 0, 1, 2, 3, 4, 0, 0}}};
    for (const auto& c : cases) {
        const int meshUpdates = slot->meshUpdates;
        step(c.advance);
        for (std::size_t i = 0; i < c.offsets.size(); ++i) {
            EXPECT_NEAR(deform->vertices[i], c.offsets[i], 1e-4f) << "vertex value " << i << " after " << c.advance;
        }
        // The slot hands the changed vertices to the engine's mesh.
        EXPECT_GT(slot->meshUpdates, meshUpdates);
    }
}

TEST_F(DragonBonesRuntime, ChildArmatureFollowsItsParent)
{
    const std::string text = R"({"version":"5.5","name":"nest","frameRate":10,"armature":[
        {"name":"child","bone":[{"name":"b"}],
         "animation":[{"name":"wave","duration":10,"playTimes":0,"bone":[{"name":"b","frame":[
             {"duration":10,"tweenEasing":0,"transform":{"x":0}},{"duration":0,"transform":{"x":10}}]}]}]},
        {"name":"parent","bone":[{"name":"root"}],"slot":[{"name":"holder","parent":"root"}],
         "skin":[{"slot":[{"name":"holder","display":[{"name":"child","type":"armature"}]}]}],
         "animation":[{"name":"idle","duration":10}]}]})";
    auto* parent = build(text, "nest", "parent");
    ASSERT_NE(parent, nullptr);
    auto* holder = parent->getSlot("holder");
    auto* child = holder->getChildArmature();
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->getName(), "child");
    EXPECT_EQ(child->getParent(), holder);
    EXPECT_EQ(holder->getDisplay(), child->getDisplay());

    // The child joins the clock its parent joins, and plays its first animation.
    auto* clock = factory.getClock();
    clock->add(parent);
    EXPECT_TRUE(clock->contains(child));
    EXPECT_EQ(child->getAnimation()->getLastAnimationName(), "wave");

    // Its animation runs at the parent's time scale.
    parent->getAnimation()->timeScale = 0.5f;
    step(0.4f);
    EXPECT_NEAR(child->getAnimation()->getState("wave")->getCurrentTime(), 0.2f, 1e-5f);
    EXPECT_NEAR(child->getBone("b")->animationPose.x, 2.0f, 1e-3f);

    // Hiding the display takes the child off the clock.
    holder->setDisplayIndex(-1);
    EXPECT_EQ(holder->getChildArmature(), nullptr);
    EXPECT_FALSE(clock->contains(child));
}

TEST_F(DragonBonesRuntime, DisplaysReplacedThroughTheFactory)
{
    const auto text = readFixture("hero.json");
    auto* armature = build(text, "hero", "hero");
    ASSERT_NE(armature, nullptr);
    auto* arm = armature->getSlot("s_arm");

    // The mesh of another slot replaces the arm's image: the slot shows the mesh display
    // and gets deform vertices for it.
    EXPECT_TRUE(factory.replaceSlotDisplay("hero", "hero", "s_body", "bodyMesh", arm, 0));
    ASSERT_NE(arm->getDisplayData(), nullptr);
    EXPECT_EQ(arm->getDisplayData()->name, "bodyMesh");
    EXPECT_EQ(arm->getDisplayList()[0].second, DisplayType::Mesh);
    EXPECT_EQ(arm->getDisplay(), arm->getMeshDisplay());
    ASSERT_NE(arm->getDeformVertices(), nullptr);

    // Unknown names change nothing; a null display data leaves the index empty.
    EXPECT_FALSE(factory.replaceSlotDisplay("hero", "hero", "s_body", "nope", arm, 0));
    EXPECT_FALSE(factory.replaceSlotDisplay("hero", "nope", "s_body", "bodyMesh", arm, 0));
    EXPECT_EQ(arm->getDisplayData()->name, "bodyMesh");
    factory.replaceDisplay(arm, nullptr, 0);
    EXPECT_EQ(arm->getDisplay(), nullptr);
    factory.replaceDisplay(nullptr, nullptr, 0);

    // A skin puts its own displays back, by slot name.
    auto* alt = armature->getArmatureData()->getSkin("alt");
    ASSERT_NE(alt, nullptr);
    EXPECT_TRUE(factory.replaceSkin(armature, alt));
    EXPECT_EQ(arm->getRawDisplayDatas(), alt->getDisplays("s_arm"));
    ASSERT_NE(arm->getDisplayData(), nullptr);
    EXPECT_EQ(arm->getDisplayData()->name, "arm_alt");
    EXPECT_EQ(arm->getDisplay(), arm->getRawDisplay());
}

namespace {

// A root at (5, 0) turned 30 degrees, a child 10 along it turned 20 degrees and scaled 2 in x,
// and a child that does not inherit its parent's rotation.
const char* const kPoseData = R"({"version":"5.5","name":"pose","armature":[{"name":"arm","bone":[
    {"name":"root","transform":{"x":5,"skX":30,"skY":30}},
    {"name":"child","parent":"root","transform":{"x":10,"skX":20,"skY":20,"scX":2}},
    {"name":"free","parent":"root","inheritRotation":false,"transform":{"x":10}}]}]})";

// The matrix of a decomposed pose, and one followed by another, as the runtime defines them.
Matrix matrixOf(float x, float y, float rotation, float skew, float scaleX, float scaleY)
{
    Matrix m;
    m.a = std::cos(rotation) * scaleX;
    m.b = std::sin(rotation) * scaleX;
    m.c = -std::sin(skew + rotation) * scaleY;
    m.d = std::cos(skew + rotation) * scaleY;
    m.tx = x;
    m.ty = y;
    return m;
}

Matrix followedBy(const Matrix& m, const Matrix& p)
{
    Matrix r;
    r.a = m.a * p.a + m.b * p.c;
    r.b = m.a * p.b + m.b * p.d;
    r.c = m.c * p.a + m.d * p.c;
    r.d = m.c * p.b + m.d * p.d;
    r.tx = m.tx * p.a + m.ty * p.c + p.tx;
    r.ty = m.tx * p.b + m.ty * p.d + p.ty;
    return r;
}

} // namespace

TEST_F(DragonBonesRuntime, BonePosesComposeWithTheParent)
{
    const float pi = Transform::PI, deg = Transform::DEG_RAD;
    // The data's y axis points down: an unflipped root negates y and rotation and turns its
    // skew by pi, and every child inherits that mirror through the root's matrix.
    const Matrix root = matrixOf(5.0f, 0.0f, -30.0f * deg, pi, 1.0f, 1.0f);
    struct Case {
        const char* what;
        const char* bone;
        OffsetMode mode;
        Transform offset;
        Matrix expected;
    };
    Transform moved;
    moved.y = 10.0f;
    Transform turned;
    turned.rotation = 0.5f;
    turned.scaleX = 3.0f;
    Transform placed;
    placed.x = 3.0f;
    placed.y = 4.0f;
    placed.rotation = 0.25f;
    const Case cases[] = {
        {"root", "root", OffsetMode::Additive, Transform(), root},
        {"child", "child", OffsetMode::Additive, Transform(),
         followedBy(matrixOf(10.0f, 0.0f, 20.0f * deg, 0.0f, 2.0f, 1.0f), root)},
        // An offset's y and rotation count in engine space: against the data's axis.
        {"child moved by its offset", "child", OffsetMode::Additive, moved,
         followedBy(matrixOf(10.0f, -10.0f, 20.0f * deg, 0.0f, 2.0f, 1.0f), root)},
        {"child turned and scaled by its offset", "child", OffsetMode::Additive, turned,
         followedBy(matrixOf(10.0f, 0.0f, 20.0f * deg - 0.5f, 0.0f, 6.0f, 1.0f), root)},
        {"child with its offset ignored", "child", OffsetMode::None, turned,
         followedBy(matrixOf(10.0f, 0.0f, 20.0f * deg, 0.0f, 2.0f, 1.0f), root)},
        // Override takes the offset alone, parent and setup pose ignored, flipped like a root.
        {"child overridden", "child", OffsetMode::Override, placed, matrixOf(3.0f, 4.0f, 0.25f, pi, 1.0f, 1.0f)},
        // Without the parent's rotation the child turns back by it, and keeps its direction.
        {"child not inheriting rotation", "free", OffsetMode::Additive, Transform(),
         followedBy(matrixOf(10.0f, 0.0f, -30.0f * deg, 0.0f, 1.0f, 1.0f), root)},
    };
    auto* armature = build(kPoseData, "pose", "arm");
    ASSERT_NE(armature, nullptr);
    for (const auto& c : cases) {
        auto* bone = armature->getBone(c.bone);
        ASSERT_NE(bone, nullptr) << c.what;
        bone->offsetMode = c.mode;
        bone->offset = c.offset;
        armature->invalidUpdate();
        armature->advanceTime(0.0f);
        const auto& m = bone->globalTransformMatrix;
        EXPECT_NEAR(m.a, c.expected.a, 1e-5f) << c.what;
        EXPECT_NEAR(m.b, c.expected.b, 1e-5f) << c.what;
        EXPECT_NEAR(m.c, c.expected.c, 1e-5f) << c.what;
        EXPECT_NEAR(m.d, c.expected.d, 1e-5f) << c.what;
        EXPECT_NEAR(m.tx, c.expected.tx, 1e-4f) << c.what;
        EXPECT_NEAR(m.ty, c.expected.ty, 1e-4f) << c.what;
        bone->offsetMode = OffsetMode::Additive;
        bone->offset.identity();
    }
}

TEST_F(DragonBonesRuntime, BonesAndSlotsAreFoundByNameFirstInListOrder)
{
    const std::string text = R"({"version":"5.5","name":"names","armature":[{"name":"a",
        "bone":[{"name":"root"},{"name":"x","parent":"root"},{"name":"y","parent":"root"}],
        "slot":[{"name":"s","parent":"x"},{"name":"t","parent":"y"}],"skin":[{"name":"default"}]}]})";
    auto* armature = build(text, "names", "a");
    ASSERT_NE(armature, nullptr);
    auto* x = armature->getBone("x");
    auto* s = armature->getSlot("s");
    ASSERT_NE(x, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(x->getParent(), armature->getBone("root"));
    EXPECT_EQ(armature->getBone("nobody"), nullptr);

    // Scripts can add a bone and a slot of names the armature has: the ones listed first win,
    // and adding one again lists it once.
    auto* otherBoneData = BaseObject::borrowObject<BoneData>();
    otherBoneData->name = "x";
    auto* otherSlotData = BaseObject::borrowObject<SlotData>();
    otherSlotData->name = "s";
    otherSlotData->parent = otherBoneData;
    otherSlotData->zOrder = -1;
    auto* otherBone = BaseObject::borrowObject<Bone>();
    otherBone->init(otherBoneData, armature);
    auto* otherSlot = BaseObject::borrowObject<TestSlot>();
    otherSlot->init(otherSlotData, armature, otherSlot, otherSlot);
    armature->_addSlot(otherSlot);
    ASSERT_EQ(armature->getBones().size(), 4u);
    ASSERT_EQ(armature->getSlots().size(), 3u);
    EXPECT_EQ(armature->getBone("x"), x);
    EXPECT_EQ(otherSlot->getParent(), x);
    EXPECT_EQ(armature->getSlot("s"), s);

    // Slots are kept in draw order: once the added slot is drawn first, it is the first "s".
    armature->_slotsDirty = true;
    armature->advanceTime(0.0f);
    EXPECT_EQ(armature->getSlots().front(), otherSlot);
    EXPECT_EQ(armature->getSlot("s"), otherSlot);

    // A bone renamed through its data is no longer found under its old name, and is found under
    // the new one.
    auto* y = armature->getBone("y");
    ASSERT_NE(y, nullptr);
    const_cast<BoneData*>(y->getBoneData())->name = "renamed";
    EXPECT_EQ(armature->getBone("y"), nullptr);
    EXPECT_EQ(armature->getBone("renamed"), y);

    armature->dispose();
    built.clear();
    factory.core.advanceTime(0.0f);
    otherSlotData->returnToPool();
    otherBoneData->returnToPool();
}
