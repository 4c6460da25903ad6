// Lights: uniform values, depth getters, the shadow map's objects over frames, shadow views per
// light type, and a light following a scaled node.
#include <gtest/gtest.h>

#include <cmath>

#include "GfxTestSupport.h"
#include "SceneTestSupport.h"
#include "math/PMColor.h"
#include "renderer/gfx/PMFrameBuffer.h"
#include "renderer/gfx/PMRenderBuffer.h"
#include "renderer/gfx/PMTexture2D.h"
#include "renderer/renderer/PMLight.h"
#include "renderer/renderer/PMView.h"

namespace pellum2d {
namespace test {
namespace {

using renderer::Light;
using renderer::View;
using ShadowType = Light::ShadowType;

// Compares each component with an absolute tolerance of 1e-5, so values that went through float
// multiplication need not match bit for bit. A failure is reported at the lines below, not at the
// caller's line.
void expectVec(const Vec3& actual, float x, float y, float z)
{
    EXPECT_NEAR(actual.x, x, 1e-5f);
    EXPECT_NEAR(actual.y, y, 1e-5f);
    EXPECT_NEAR(actual.z, z, 1e-5f);
}

TEST(LightTest, DefaultsAndUniformSetters)
{
    Owned<Light> light(new Light());
    expectVec(light->getColorUniform(), 1, 1, 1);
    // 0.8660254 is cos(pi/6). As the uniform is the cosine of half the cone angle, the default
    // angle is pi/3.
    EXPECT_FLOAT_EQ(light->getSpotAngleUniform(), 0.8660254f);
    EXPECT_EQ(light->getShadowResolution(), 1024u);
    EXPECT_EQ(light->getShadowType(), ShadowType::NONE);
    EXPECT_EQ(light->getShadowMap(), nullptr);

    light->setColor(1, 0.5f, 0);
    light->setIntensity(2);
    // The uniform is the colour times the intensity: (1, 0.5, 0) * 2 = (2, 1, 0). The plain colour
    // getter stays unscaled.
    expectVec(light->getColorUniform(), 2, 1, 0);
    EXPECT_FLOAT_EQ(light->getColor().g, 0.5f);
    light->setColor(0, 0, 1);
    // The intensity of 2 outlives the colour change, so the order of the two setters does not
    // matter.
    expectVec(light->getColorUniform(), 0, 0, 2);

    light->setSpotAngle(1.0f);
    EXPECT_FLOAT_EQ(light->getSpotAngleUniform(), std::cos(0.5f));
}

TEST(LightTest, DirectionalLightReportsUnitDepths)
{
    Owned<Light> light(new Light());
    light->setShadowMinDepth(0.5f);
    light->setShadowMaxDepth(20);
    struct Case {
        int type;
        float min, max;
    } cases[] = {{0, 1, 1}, {1, 0.5f, 20}, {2, 0.5f, 20}};
    // One light goes through all the types, so the depths set above must survive the pass through
    // type 0, which reports 1 and 1 without overwriting them.
    for (const Case& c : cases) {
        light->setType(c.type);
        EXPECT_EQ(light->getShadowMinDepth(), c.min) << "type " << c.type;
        EXPECT_EQ(light->getShadowMaxDepth(), c.max) << "type " << c.type;
    }
}

TEST(LightTest, ShadowViewsByType)
{
    Owned<Light> light(new Light());
    light->setShadowMinDepth(1);
    light->setShadowMaxDepth(101);
    View view;
    // Set to something other than -1 so that the check below shows extractView writing the mask.
    view.cullingMask = 1;

    // Directional: a 50-wide orthographic volume.
    light->extractView(view, {"shadowcast"});
    EXPECT_EQ(view.shadowLight, light.get());
    // The rectangle takes its size from the shadow resolution, still at its default of 1024.
    EXPECT_EQ(view.rect.size.width, 1024);
    EXPECT_EQ(view.rect.size.height, 1024);
    EXPECT_EQ(view.clearFlags, 3);
    EXPECT_EQ(view.cullingMask, -1);
    EXPECT_EQ(view.stages, (std::vector<std::string>{"shadowcast"}));
    // An orthographic scale is 2 / extent, here 0.04 on both axes. The depth term is 2 / (near -
    // far) = 2 / (1 - 101) = -0.02, which shows the minimum depth used as the near plane and the
    // maximum as the far plane.
    EXPECT_FLOAT_EQ(view.matProj.m[0], 2.0f / 50.0f);
    EXPECT_FLOAT_EQ(view.matProj.m[5], 2.0f / 50.0f);
    EXPECT_FLOAT_EQ(view.matProj.m[10], 2.0f / (1 - 101));
    EXPECT_FLOAT_EQ(view.matProj.m[15], 1);
    // The light keeps the same view-projection matrix that it writes into the view, so what is
    // drawn into the map and what is looked up later agree.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(light->getViewProjMatrix().m[i], view.matViewProj.m[i]);

    // Spot of pi/3: a 60 degree perspective, aspect 1.
    light->setType(2);
    light->setSpotAngle(1.0471976f);
    light->extractView(view, {"shadowcast"});
    // The spot angle is the full field of view in radians, so the scale is 1 / tan(30 degrees),
    // about 1.732.
    EXPECT_NEAR(view.matProj.m[5], 1.0f / std::tan(30.0f * 3.14159265f / 180.0f), 1e-4f);
    EXPECT_NEAR(view.matProj.m[0], view.matProj.m[5], 1e-6f);
    // The -1 puts -z into w, which makes the matrix a perspective one.
    EXPECT_EQ(view.matProj.m[11], -1);

    // Kinds 1 and 3 write no projection and print nothing; an unknown kind warns.
    view.matProj.m[0] = 42;
    for (int type : {1, 3}) {
        light->setType(type);
        EXPECT_EQ(captureStdout([&] { light->extractView(view, {}); }), "");
        EXPECT_EQ(view.matProj.m[0], 42);
    }
    light->setType(7);
    EXPECT_EQ(captureStdout([&] { light->extractView(view, {}); }),
              "W/renderer (167): Shadow of this light type is not supported\n");
    EXPECT_EQ(view.matProj.m[0], 42);
}

// A suite of its own, because gtest does not let TEST and TEST_F share a suite name and LightTest
// uses plain TEST.
class LightDeviceTest : public DeviceTest {};

TEST_F(LightDeviceTest, ShadowMapIsBuiltKeptReplacedAndDropped)
{
    Owned<Light> light(new Light());
    // With the shadow type still NONE, update builds nothing.
    light->update(_device);
    EXPECT_EQ(light->getShadowMap(), nullptr);

    light->setShadowType(static_cast<ShadowType>(1));
    light->update(_device);
    renderer::Texture2D* map = light->getShadowMap();
    renderer::FrameBuffer* frameBuffer = light->getShadowFrameBuffer();
    ASSERT_NE(map, nullptr);
    ASSERT_NE(frameBuffer, nullptr);
    ASSERT_NE(light->getShadowDepthBuffer(), nullptr);
    EXPECT_EQ(map->getWidth(), 1024);
    EXPECT_EQ(map->getHeight(), 1024);
    EXPECT_EQ(light->getShadowDepthBuffer()->getWidth(), 1024);
    // The frame buffer must draw into the very texture and depth buffer that the light hands out,
    // so these checks compare pointers.
    EXPECT_EQ(frameBuffer->getColorBuffers().at(0), map);
    EXPECT_EQ(frameBuffer->getDepthBuffer(), light->getShadowDepthBuffer());

    // The map is a real target: clearing it through its frame buffer reads back.
    _device->setFrameBuffer(frameBuffer);
    _device->setViewport(0, 0, 1024, 1024);
    const Color4F red(1, 0, 0, 1);
    _device->clear(renderer::CLEAR_COLOR | renderer::CLEAR_DEPTH, &red, 1, 0);
    EXPECT_TRUE(near(readPixel(1000, 3), {255, 0, 0, 255}));
    // Binds the fixture's own target again before the steps below make the light replace and drop
    // its frame buffer.
    _device->setFrameBuffer(_frameBuffer);

    light->update(_device);
    EXPECT_EQ(light->getShadowMap(), map);

    light->setShadowType(static_cast<ShadowType>(2));
    light->update(_device);
    // Going from one shadow type to another keeps the map, as both need the same target.
    EXPECT_EQ(light->getShadowMap(), map);

    light->setShadowResolution(256);
    light->update(_device);
    // The size is compared here rather than the pointer, since a new texture may be allocated at
    // the address of the freed one.
    ASSERT_NE(light->getShadowMap(), nullptr);
    EXPECT_EQ(light->getShadowMap()->getWidth(), 256);
    EXPECT_EQ(light->getShadowFrameBuffer()->getWidth(), 256);
    map = light->getShadowMap();
    // Setting the resolution it already has must not cause a rebuild.
    light->setShadowResolution(256);
    light->update(_device);
    EXPECT_EQ(light->getShadowMap(), map);

    light->setShadowType(ShadowType::NONE);
    light->update(_device);
    EXPECT_EQ(light->getShadowMap(), nullptr);
    EXPECT_EQ(light->getShadowFrameBuffer(), nullptr);
    EXPECT_EQ(light->getShadowDepthBuffer(), nullptr);
}

TEST(LightTest, ShadowMapSizeIsClampedNeverWrapped)
{
    // The result is the smallest of the request, the device limit and 65535. With a limit of 1 <<
    // 20 the 16-bit bound decides, so 65600 gives 65535; a limit of 0 counts as no limit, so 2048
    // stays 2048.
    struct Case {
        uint32_t resolution;
        int32_t maxTextureSize;
        uint16_t size;
    } cases[] = {
        {1024, 16384, 1024},
        // 65600 cut to 16 bits would be 64.
        {65600, 16384, 16384},
        {65600, 1 << 20, 65535},
        {16385, 16384, 16384},
        {2048, 0, 2048},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Light::shadowMapSize(c.resolution, c.maxTextureSize), c.size) << c.resolution;
    }
}

using LightNodeTest = scenetest::SceneTest;

TEST_F(LightNodeTest, UniformsFollowTheNode)
{
    scenetest::Unit u = addUnit(0, 1);
    renderer::NodeProxy* node = attachProxy(u, 0, -1, "light");
    Mat4 world;
    Mat4::createTranslation(Vec3(3, 4, 5), &world);
    // The scale is applied on the node's side of the translation, so the position stays (3, 4, 5)
    // and is not doubled.
    world.scale(2, 2, 2);
    node->updateWorldMatrix(world);

    Owned<Light> light(new Light());
    light->setNode(node);
    // A null device is enough here: the shadow type is NONE, so there is no map to build.
    light->update(nullptr);
    expectVec(light->getPositionUniform(), 3, 4, 5);
    // Not normalised: the node's scale of 2 shows in the direction's length.
    expectVec(light->getDirectionUniform(), 0, 0, -2);
    EXPECT_EQ(light->getWorldMatrix().m[12], 3);
}

} // namespace
} // namespace test
} // namespace pellum2d
