// Where the emitter stands: the bound node's origin, angle and model settings per position type.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ParticleTestAccess.h"
#include "SceneTestSupport.h"
#include "math/Mat4.h"

namespace {

using pellum2d::Mat4;
using pellum2d::ParticleSimulator;
using pellum2d::Vec3;
using Access = pellum2d::ParticleSimulatorTestAccess;

// Checks where a particle simulator places its emitter for several position types, and how it
// holds the node bound to it. Both tests build a small unit of node data and attach proxies to it.
// The first runs the locate step through the test access class and reads back the origin, the
// angle and the assembler's model settings; the second follows the node's reference count through
// binding, unbinding and release.
class ParticleEmitterNodeTest : public scenetest::SceneTest {};

// A rotation of `degrees` about z as the node's quaternion entries.
void setNode(scenetest::Unit& u, size_t i, float x, float y, float degrees)
{
    // A quaternion for a turn about z holds the sine and cosine of half the angle: 90 degrees
    // gives 45, so both entries are about 0.7071.
    const float half = degrees * 0.017453292f * 0.5f;
    u.setTransform(i, {x, y, 0, 0, 0, std::sin(half), std::cos(half), 1, 1, 1});
}

TEST_F(ParticleEmitterNodeTest, PositionTypesTakeOriginAngleAndModelFromTheNode)
{
    scenetest::Unit u = addUnit(0, 2);
    auto* parent = attachProxy(u, 0, -1, "parent");
    auto* node = attachProxy(u, 1, 0, "node");
    setNode(u, 0, 100, 200, 90);
    setNode(u, 1, 5, 6, 30);
    u.world[12] = 100; // parent's world translation
    u.world[13] = 200;
    // Each world matrix takes 16 floats, so the second node's starts at 16. Its 7 and 8 differ
    // from the local 5 and 6, so the origin tells which of the two was read.
    u.world[16 + 12] = 7; // node's
    u.world[16 + 13] = 8;
    Mat4 parentWorld;
    std::copy(u.world, u.world + 16, parentWorld.m);

    enum class Custom { None, Parent, Identity };
    struct Case {
        int positionType;
        bool bindParent; // bind the node without a parent instead
        Vec3 origin;
        float angle;
        bool useModel;
        Custom custom;
    };
    const Case cases[] = {
        // World rotation 120 degrees: the Euler z is 180 - 120.
        {0, false, Vec3(7, 8, 0), 60, false, Custom::None},
        {1, false, Vec3(5, 6, 0), 30, true, Custom::Parent},
        {1, true, Vec3(100, 200, 0), 90, true, Custom::Identity},
        {2, false, Vec3(0, 0, 0), 0, true, Custom::None},
        {5, false, Vec3(0, 0, 0), 0, true, Custom::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "position type " << c.positionType << " parent " << c.bindParent);
        auto* sim = new ParticleSimulator();
        sim->positionType = c.positionType;
        sim->bindNodeProxy(c.bindParent ? parent : node);
        auto* assembler = new pellum2d::renderer::AssemblerBase();
        // Both settings start out wrong where possible: the flag is the opposite of the expected
        // one, and types 2 and 5 pass only if this matrix is taken away again.
        assembler->setCustomWorldMatrix(Mat4::IDENTITY);
        assembler->setUseModel(!c.useModel);
        Vec3 origin(-1, -1, -1);
        ASSERT_TRUE(Access::locate(*sim, assembler, &origin));
        EXPECT_NEAR(origin.x, c.origin.x, 1e-4);
        EXPECT_NEAR(origin.y, c.origin.y, 1e-4);
        EXPECT_NEAR(origin.z, c.origin.z, 1e-4);
        EXPECT_NEAR(Access::emitterAngle(*sim), c.angle, 1e-3);
        EXPECT_EQ(assembler->getUseModel(), c.useModel);
        const Mat4* custom = assembler->getCustomWorldMatrix();
        // For type 0 the matrix is not checked at all, only that the model is not used.
        if (c.custom == Custom::None && c.positionType != 0) {
            EXPECT_EQ(custom, nullptr);
        } else if (c.custom == Custom::Parent) {
            ASSERT_NE(custom, nullptr);
            EXPECT_EQ(0, std::memcmp(custom->m, parentWorld.m, sizeof(parentWorld.m)));
        } else if (c.custom == Custom::Identity) {
            ASSERT_NE(custom, nullptr);
            EXPECT_EQ(0, std::memcmp(custom->m, Mat4::IDENTITY.m, sizeof(parentWorld.m)));
        }
        assembler->release();
        sim->release();
    }
}

TEST_F(ParticleEmitterNodeTest, BoundNodeIsHeldOnceAndGivesTheRenderOrder)
{
    scenetest::Unit u = addUnit(0, 1);
    auto* node = attachProxy(u, 0, -1, "node");
    const unsigned before = node->getReferenceCount();
    auto* sim = new ParticleSimulator();
    EXPECT_EQ(sim->getRenderOrder(), 0u);
    sim->bindNodeProxy(node);
    // Binding the same node again must not add a second reference, or the count would be before +
    // 2.
    sim->bindNodeProxy(node);
    EXPECT_EQ(node->getReferenceCount(), before + 1);
    EXPECT_EQ(sim->getRenderOrder(), static_cast<uint32_t>(node->getRenderOrder()));
    sim->bindNodeProxy(nullptr);
    EXPECT_EQ(node->getReferenceCount(), before);
    sim->bindNodeProxy(node);
    // Releasing the simulator while the node is still bound must give its reference back too.
    sim->release();
    EXPECT_EQ(node->getReferenceCount(), before);
}

} // namespace
