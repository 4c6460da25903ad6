// Cameras: projection numbers, views filled for the renderer, the screen/world conversions, a
// camera following a node, and an orthographic camera's edges drawn through GL.
#include <gtest/gtest.h>

#include "GfxTestSupport.h"
#include "SceneTestSupport.h"
#include "renderer/gfx/PMFrameBuffer.h"
#include "renderer/gfx/PMVertexBuffer.h"
#include "renderer/renderer/PMCamera.h"
#include "renderer/renderer/PMView.h"

namespace pellum2d {
namespace test {
namespace {

using renderer::Camera;
using renderer::View;

// The tests configure a Camera, have it compute its matrices through calcMatrices, extractView or
// a conversion call, and compare the results with numbers worked out by hand. The plain tests need
// no GL, the device tests add a frame buffer or a real draw, and the node tests place the camera
// in a scene. Throughout, the camera looks down negative z, screen y grows upwards, and screen
// depth runs from 0 at the near plane to 1 at the far plane. Where expectVec is given screen.z as
// its own expected z, depth is left unchecked.
void expectVec(const Vec3& actual, float x, float y, float z, float tolerance = 1e-3f)
{
    EXPECT_NEAR(actual.x, x, tolerance);
    EXPECT_NEAR(actual.y, y, tolerance);
    EXPECT_NEAR(actual.z, z, tolerance);
}

TEST(CameraTest, DefaultPerspectiveAt960x640)
{
    Owned<Camera> camera(new Camera());
    camera->calcMatrices(960, 640);
    const Mat4& proj = camera->getProjectionMatrix();
    // The matrix is column-major. m[5] is 1 / tan(22.5 degrees) = 2.4142134, a 45 degree vertical
    // field of view, and m[0] is that divided by the aspect ratio 960 / 640 = 1.5. m[10] and m[14]
    // follow from a near plane of 0.01 and a far plane of 1000.
    struct Element {
        int index;
        float value;
    } elements[] = {
        {0, 1.6094756f}, {5, 2.4142134f}, {10, -1.00002f}, {11, -1.0f}, {14, -0.0200002f},
        {1, 0.0f},       {12, 0.0f},      {15, 0.0f},
    };
    for (const Element& e : elements) EXPECT_NEAR(proj.m[e.index], e.value, 1e-5f) << "m[" << e.index << "]";
}

TEST(CameraTest, FieldOfViewOfZeroKeepsThePreviousProjection)
{
    Owned<Camera> camera(new Camera());
    camera->calcMatrices(960, 640);
    camera->setFov(0);
    // A square size would make m[0] equal m[5], about 2.414, if the projection were computed
    // again, so the old 1.609 shows that it was kept.
    camera->calcMatrices(100, 100);
    EXPECT_NEAR(camera->getProjectionMatrix().m[0], 1.6094756f, 1e-5f);
}

TEST(CameraTest, ExtractViewCopiesClearValuesStagesAndMatrices)
{
    Owned<Camera> camera(new Camera());
    camera->setColor(0.1f, 0.2f, 0.3f, 0.4f);
    camera->setDepth(0.5f);
    camera->setStencil(7);
    camera->setClearFlags(5);
    camera->setCullingMask(6);
    camera->setStages({"opaque", "transparent"});
    // The rectangle is given in fractions of the target: on 200x100 it becomes x 50, y 50, width
    // 100 and height 50.
    camera->setRect(0.25f, 0.5f, 0.5f, 0.5f);

    View view;
    // Just a recognisable non-null address, which is compared but not dereferenced. It shows that
    // extractView leaves shadowLight alone.
    renderer::Light* light = reinterpret_cast<renderer::Light*>(&view);
    view.shadowLight = light;
    camera->extractView(view, 200, 100);
    EXPECT_EQ(view.rect.origin.x, 50);
    EXPECT_EQ(view.rect.origin.y, 50);
    EXPECT_EQ(view.rect.size.width, 100);
    EXPECT_EQ(view.rect.size.height, 50);
    EXPECT_FLOAT_EQ(view.color.g, 0.2f);
    EXPECT_FLOAT_EQ(view.color.a, 0.4f);
    // The camera's 0.5 arrives as 0, its fraction dropped.
    EXPECT_EQ(view.depth, 0);
    EXPECT_EQ(view.stencil, 7);
    EXPECT_EQ(view.clearFlags, 5);
    EXPECT_EQ(view.cullingMask, 6);
    EXPECT_EQ(view.stages, (std::vector<std::string>{"opaque", "transparent"}));
    EXPECT_EQ(view.frameBuffer, nullptr);
    EXPECT_EQ(view.shadowLight, light);
    // The elements are compared exactly, since the view should hold copies of the camera's
    // matrices.
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(view.matProj.m[i], camera->getProjectionMatrix().m[i]);
        EXPECT_EQ(view.matViewProj.m[i], camera->getViewProjectionMatrix().m[i]);
        EXPECT_EQ(view.matInvViewProj.m[i], camera->getInverseViewProjectionMatrix().m[i]);
    }
}

TEST(CameraTest, OrthographicVolumeAndConversions)
{
    Owned<Camera> camera(new Camera());
    camera->setType(1);
    Vec3 screen;
    // W/H = 1.5 and ortho height 10: the view spans +-15 by +-10.
    camera->worldToScreen(screen, Vec3(15, 10, -5), 960, 640);
    expectVec(screen, 960, 640, screen.z);
    camera->worldToScreen(screen, Vec3(-15, -10, -5), 960, 640);
    expectVec(screen, 0, 0, screen.z);

    Vec3 world;
    camera->screenToWorld(world, Vec3(960, 640, 0), 960, 640);
    expectVec(world, 15, 10, -0.01f);
    // The middle of the screen at depth 1 lies on the far plane; the wider tolerance allows for
    // float error at that distance.
    camera->screenToWorld(world, Vec3(480, 320, 1), 960, 640);
    expectVec(world, 0, 0, -1000, 0.01f);

    // Back and forth gives the same point in all three coordinates.
    camera->worldToScreen(screen, Vec3(3, -4, -250), 960, 640);
    camera->screenToWorld(world, screen, 960, 640);
    expectVec(world, 3, -4, -250, 0.01f);
}

TEST(CameraTest, PerspectiveConversions)
{
    Owned<Camera> camera(new Camera());
    // The right half of 960x640 starts at x 480 and is 480 wide, so its centre is 480 + 240 = 720,
    // and 320 in y.
    camera->setRect(0.5f, 0, 0.5f, 1);
    Vec3 screen;
    camera->worldToScreen(screen, Vec3(0, 0, -5), 960, 640);
    expectVec(screen, 720, 320, screen.z);
    // Perspective depth is far from linear: at z -5 it is already about 0.998, although the far
    // plane is at -1000.
    EXPECT_GT(screen.z, 0.5f);
    EXPECT_LT(screen.z, 1.0f);
    Vec3 above;
    camera->worldToScreen(above, Vec3(0, 1, -5), 960, 640);
    EXPECT_GT(above.y, screen.y);
    EXPECT_NEAR(above.x, 720, 1e-3f);

    Vec3 world;
    camera->screenToWorld(world, Vec3(720, 320, 1), 960, 640);
    // The far plane through a single-precision inverse: about 1e-3 relative.
    expectVec(world, 0, 0, -1000, 1.0f);
    camera->screenToWorld(world, Vec3(720, 320, 0), 960, 640);
    expectVec(world, 0, 0, -0.01f, 1e-5f);
    // x and y round-trip through the screen for a point in the volume.
    camera->worldToScreen(screen, Vec3(2, 1, -5), 960, 640);
    camera->screenToWorld(world, Vec3(screen.x, screen.y, 1), 960, 640);
    // Depth 1 replaces the point's own depth, so the result is where the same ray meets the far
    // plane. Its x and y differ from 2 and 1, but the ratios to z are the same.
    EXPECT_NEAR(world.x / world.z, 2.0f / -5.0f, 1e-3f);
    EXPECT_NEAR(world.y / world.z, 1.0f / -5.0f, 1e-3f);
}

class CameraDeviceTest : public DeviceTest {};

TEST_F(CameraDeviceTest, FrameBufferSizeReplacesTheScreenSize)
{
    Owned<renderer::FrameBuffer> target(new renderer::FrameBuffer());
    ASSERT_TRUE(target->init(_device, 512, 256));
    Owned<Camera> camera(new Camera());
    camera->setFrameBuffer(target.get());
    // Setting the same frame buffer again must not add a reference: one belongs to Owned and one
    // to the camera.
    camera->setFrameBuffer(target.get());
    EXPECT_EQ(target->getReferenceCount(), 2u);
    camera->setRect(0.5f, 0, 0.5f, 1);
    for (int size : {100, 960, 4000}) {
        View view;
        camera->extractView(view, size, size / 2 + 1);
        // All numbers come from the 512x256 target, whatever size is passed in: half of 512 is
        // 256. The aspect ratio also uses the whole target, 512 / 256 = 2, not the square
        // rectangle.
        EXPECT_EQ(view.rect.origin.x, 256);
        EXPECT_EQ(view.rect.origin.y, 0);
        EXPECT_EQ(view.rect.size.width, 256);
        EXPECT_EQ(view.rect.size.height, 256);
        EXPECT_EQ(view.frameBuffer, target.get());
        // Aspect ratio 2.
        EXPECT_NEAR(view.matProj.m[5] / view.matProj.m[0], 2.0f, 1e-5f);
    }
    camera->setFrameBuffer(nullptr);
    EXPECT_EQ(target->getReferenceCount(), 1u);
}

// The fixed z of -5 puts the vertices between the near and far planes, so the quad is not clipped
// away.
const char* kWorldVertex = R"(
attribute vec2 a_position;
attribute vec4 a_color;
uniform mat4 u_viewProj;
varying vec4 v_color;
void main() {
    gl_Position = u_viewProj * vec4(a_position, -5.0, 1.0);
    v_color = a_color;
})";

const char* kWorldFragment = R"(
precision mediump float;
varying vec4 v_color;
void main() {
    gl_FragColor = v_color;
})";

TEST_F(CameraDeviceTest, OrthographicEdgesLandOnTheTargetEdges)
{
    Owned<renderer::Program> program(new renderer::Program());
    program->init(_device, kWorldVertex, kWorldFragment);
    program->link();
    ASSERT_TRUE(program->isLinked());

    Owned<Camera> camera(new Camera());
    camera->setType(1);
    // On a square target this height makes the view span -10 to 10 on both axes, so 64 pixels
    // cover 20 units at 3.2 pixels per unit.
    camera->setOrthoHeight(10);
    View view;
    camera->extractView(view, kSize, kSize);

    // World x -10..-5 is the left quarter, y 5..10 the top quarter of a 64x64 target.
    Owned<renderer::VertexBuffer> buffer(newColorBuffer(quad(-10, 5, -5, 10, {255, 0, 0, 255})));
    _device->setViewport(0, 0, kSize, kSize);
    const Color4F black(0, 0, 0, 1);
    _device->clear(renderer::CLEAR_COLOR, &black, 1, 0);
    _device->setCullMode(renderer::CullMode::NONE);
    _device->setVertexBuffer(0, buffer.get(), 0);
    _device->setProgram(program.get());
    _device->setUniformMat4(renderer::nameHash("u_viewProj"), view.matViewProj);
    _device->draw(0, 6);

    // World x -5 falls on pixel edge 5 * 3.2 = 16 and y 5 on 15 * 3.2 = 48, so red fills x 0 to 15
    // and y 48 to 63. The next two checks look one pixel either side of those edges.
    EXPECT_TRUE(near(readPixel(0, 63), {255, 0, 0, 255}));
    EXPECT_TRUE(near(readPixel(15, 48), {255, 0, 0, 255}));
    EXPECT_TRUE(near(readPixel(16, 48), {0, 0, 0, 255}));
    EXPECT_TRUE(near(readPixel(15, 47), {0, 0, 0, 255}));
    EXPECT_TRUE(near(readPixel(32, 32), {0, 0, 0, 255}));
}

using CameraNodeTest = scenetest::SceneTest;

TEST_F(CameraNodeTest, CameraLooksFromItsNode)
{
    scenetest::Unit u = addUnit(0, 1);
    renderer::NodeProxy* node = attachProxy(u, 0, -1, "camera");
    // The first three numbers are the node's position, 100, 50, 0, which the checks below expect
    // as the camera's own position.
    u.setTransform(0, {100, 50, 0, 0, 0, 0, 1, 1, 1, 1});
    Owned<Camera> camera(new Camera());
    camera->setNode(node);
    camera->setType(1);

    Vec3 screen;
    camera->worldToScreen(screen, Vec3(100, 50, -5), 960, 640);
    expectVec(screen, 480, 320, screen.z);
    // 15 right and 10 up from the node is the corner of the default orthographic view at an aspect
    // ratio of 1.5.
    camera->worldToScreen(screen, Vec3(115, 60, -5), 960, 640);
    expectVec(screen, 960, 640, screen.z);

    // A matrix given directly is overwritten from the node before it is used.
    Mat4 elsewhere;
    Mat4::createTranslation(Vec3(999, 0, 0), &elsewhere);
    camera->setWorldMatrix(elsewhere);
    View view;
    camera->extractView(view, 960, 640);
    // Elements 12 to 14 hold the translation. matViewInv carries the node's position and matView
    // its inverse, hence 100 and -100 rather than 999.
    EXPECT_FLOAT_EQ(view.matViewInv.m[12], 100);
    EXPECT_FLOAT_EQ(view.matView.m[12], -100);
    Vec3 position;
    view.getPosition(position);
    expectVec(position, 100, 50, 0);

    // Perspective: screen depth 0 is the near plane in front of the node.
    camera->setType(0);
    Vec3 world;
    camera->screenToWorld(world, Vec3(480, 320, 0), 960, 640);
    expectVec(world, 100, 50, -0.01f);
}

} // namespace
} // namespace test
} // namespace pellum2d
