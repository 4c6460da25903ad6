// Views, input assemblers, models and the scene lists: defaults, references held and given
// back, range merging, camera order.
#include <gtest/gtest.h>

#include "GfxTestSupport.h"
#include "renderer/gfx/PMIndexBuffer.h"
#include "renderer/gfx/PMVertexBuffer.h"
#include "renderer/renderer/PMCamera.h"
#include "renderer/renderer/PMEffectVariant.h"
#include "renderer/renderer/PMInputAssembler.h"
#include "renderer/renderer/PMLight.h"
#include "renderer/renderer/PMModel.h"
#include "renderer/renderer/PMScene.h"
#include "renderer/renderer/PMView.h"

namespace pellum2d {
namespace test {
namespace {

using renderer::Camera;
using renderer::IndexBuffer;
using renderer::InputAssembler;
using renderer::Light;
using renderer::Model;
using renderer::Scene;
using renderer::VertexBuffer;
using renderer::View;

// Only the count is set, which is all that the range and reference tests read. The caller receives
// the creation reference and must hold it in an Owned, so each reference count below starts at 1.
VertexBuffer* vertices(uint32_t count)
{
    auto* buffer = new VertexBuffer();
    buffer->setCount(count);
    return buffer;
}

IndexBuffer* indices(uint32_t count)
{
    auto* buffer = new IndexBuffer();
    buffer->setCount(count);
    return buffer;
}

TEST(ViewTest, NewViewHasTheDefaultClearValues)
{
    Owned<View> view(new View());
    EXPECT_EQ(view->rect.origin.x, 0);
    EXPECT_EQ(view->rect.origin.y, 0);
    EXPECT_EQ(view->rect.size.width, 1);
    EXPECT_EQ(view->rect.size.height, 1);
    EXPECT_FLOAT_EQ(view->color.r, 0.3f);
    EXPECT_FLOAT_EQ(view->color.g, 0.3f);
    EXPECT_FLOAT_EQ(view->color.b, 0.3f);
    EXPECT_FLOAT_EQ(view->color.a, 1.0f);
    EXPECT_EQ(view->depth, 1);
    EXPECT_EQ(view->stencil, 1);
    EXPECT_EQ(view->cullingMask, 1);
    EXPECT_EQ(view->clearFlags, 3);
    // A new view has no stages, and its frame buffer and shadow light are null, so code that takes
    // a view must be ready for all three.
    EXPECT_TRUE(view->stages.empty());
    EXPECT_EQ(view->frameBuffer, nullptr);
    EXPECT_EQ(view->shadowLight, nullptr);
}

TEST(ViewTest, ForwardAndPositionComeFromTheViewMatrix)
{
    View view;
    Vec3 forward;
    // Starting from 9 shows that getPosition overwrites all three components, even when the result
    // is the origin.
    Vec3 position(9, 9, 9);
    view.getForward(forward);
    view.getPosition(position);
    EXPECT_EQ(forward.x, 0);
    EXPECT_EQ(forward.y, 0);
    EXPECT_EQ(forward.z, 1);
    EXPECT_EQ(position.x, 0);
    EXPECT_EQ(position.y, 0);
    EXPECT_EQ(position.z, 0);

    // A view matrix maps world space to eye space, so the eye position comes from its inverse:
    // moving the world by -10 along z puts the eye at z = +10.
    Mat4::createTranslation(Vec3(0, 0, -10), &view.matView);
    view.getPosition(position);
    EXPECT_FLOAT_EQ(position.z, 10);
    EXPECT_FLOAT_EQ(position.x, 0);
}

// The sources are tried in order: an explicit count, then the index buffer, then the vertex
// buffer, then 0. Each step below adds the next stronger source, so 40 gives way to 600 and 600 to
// 6.
TEST(InputAssemblerTest, PrimitiveCountFallsBackToTheBuffers)
{
    Owned<VertexBuffer> vb(vertices(40));
    Owned<IndexBuffer> ib(indices(600));
    InputAssembler ia;
    EXPECT_EQ(ia.getPrimitiveCount(), 0);
    ia.setVertexBuffer(vb.get());
    EXPECT_EQ(ia.getPrimitiveCount(), 40);
    ia.setIndexBuffer(ib.get());
    EXPECT_EQ(ia.getPrimitiveCount(), 600);
    ia.setCount(6);
    EXPECT_EQ(ia.getPrimitiveCount(), 6);
}

// Two assemblers merge when they share both buffers and the second starts where the first ends.
// Here the first covers 0 to 5, so only a start of 0 + 6 = 6 continues it; 7 leaves a gap and 5
// overlaps.
TEST(InputAssemblerTest, MergeableWhenTheNextRangeContinuesThisOne)
{
    Owned<VertexBuffer> vb(vertices(40));
    Owned<VertexBuffer> otherVb(vertices(40));
    Owned<IndexBuffer> ib(indices(600));
    struct Case {
        int start;
        VertexBuffer* vertexBuffer;
        renderer::PrimitiveType type;
        bool mergeable;
    } cases[] = {
        {6, vb.get(), renderer::PrimitiveType::TRIANGLES, true},
        {7, vb.get(), renderer::PrimitiveType::TRIANGLES, false},
        {5, vb.get(), renderer::PrimitiveType::TRIANGLES, false},
        {6, otherVb.get(), renderer::PrimitiveType::TRIANGLES, false},
        // The primitive type is not compared.
        {6, vb.get(), renderer::PrimitiveType::LINES, true},
    };
    InputAssembler first;
    first.setVertexBuffer(vb.get());
    first.setIndexBuffer(ib.get());
    first.setStart(0);
    first.setCount(6);
    for (const Case& c : cases) {
        InputAssembler second;
        second.setVertexBuffer(c.vertexBuffer);
        second.setIndexBuffer(ib.get());
        second.setStart(c.start);
        // The second range's length differs from the first one's and plays no part in the
        // decision.
        second.setCount(12);
        second.setPrimitiveType(c.type);
        EXPECT_EQ(first.isMergeable(second), c.mergeable) << "start " << c.start;
    }
    // The start would fit, but one side has an index buffer and the other has none, so the buffers
    // differ.
    InputAssembler withoutIndices;
    withoutIndices.setVertexBuffer(vb.get());
    withoutIndices.setStart(6);
    EXPECT_FALSE(first.isMergeable(withoutIndices));
}

// Counts are traced from 1, held by the Owned. Each assembler adds one reference per buffer,
// whether it got the buffer from a setter or by assignment.
TEST(InputAssemblerTest, CopiesHoldTheirOwnReferencesAndClearGivesThemBack)
{
    Owned<VertexBuffer> vb(vertices(4));
    Owned<IndexBuffer> ib(indices(6));
    {
        InputAssembler a;
        a.setVertexBuffer(vb.get());
        a.setIndexBuffer(ib.get());
        // Setting the buffer already held must not count it twice, so the total stays at 2.
        a.setVertexBuffer(vb.get());
        EXPECT_EQ(vb->getReferenceCount(), 2u);
        a.setStart(3);
        a.setCount(3);
        a.setPrimitiveType(renderer::PrimitiveType::LINES);

        InputAssembler b;
        b = a;
        // Self-assignment must neither drop nor add a reference: one for the Owned, one for a and
        // one for b make 3.
        b = b;
        EXPECT_EQ(vb->getReferenceCount(), 3u);
        EXPECT_EQ(ib->getReferenceCount(), 3u);
        EXPECT_EQ(b.getStart(), 3);
        EXPECT_EQ(b.getCount(), 3);
        EXPECT_EQ(b.getPrimitiveType(), renderer::PrimitiveType::LINES);

        // Clear gives back b's references and restores the defaults. The count returns to -1, not
        // 0, because -1 is what makes getPrimitiveCount fall back to the buffers.
        b.clear();
        EXPECT_EQ(vb->getReferenceCount(), 2u);
        EXPECT_EQ(b.getVertexBuffer(), nullptr);
        EXPECT_EQ(b.getIndexBuffer(), nullptr);
        EXPECT_EQ(b.getStart(), 0);
        EXPECT_EQ(b.getCount(), -1);
        EXPECT_EQ(b.getPrimitiveType(), renderer::PrimitiveType::TRIANGLES);
    }
    // Both assemblers are gone. The cleared b had nothing left to give back, so a released the
    // last extra reference.
    EXPECT_EQ(vb->getReferenceCount(), 1u);
    EXPECT_EQ(ib->getReferenceCount(), 1u);
}

TEST(ModelTest, ResetDropsNodeEffectAndGeometryButKeepsTheMask)
{
    Owned<VertexBuffer> vb(vertices(4));
    Owned<renderer::EffectVariant> effect(new renderer::EffectVariant());
    {
        Model model;
        EXPECT_EQ(model._cullingMask, -1);
        model.setEffect(effect.get());
        // Setting the same effect again leaves one reference for the model beside the Owned's.
        model.setEffect(effect.get());
        EXPECT_EQ(effect->getReferenceCount(), 2u);
        InputAssembler ia;
        ia.setVertexBuffer(vb.get());
        ia.setCount(4);
        model.setInputAssembler(ia);
        // The model keeps a copy of the assembler, not a pointer to it: Owned, ia and the model's
        // copy hold one reference each.
        EXPECT_EQ(vb->getReferenceCount(), 3u);
        model._cullingMask = 4;
        Mat4::createScale(2, 2, 2, &model._worldMatrix);

        model.reset();
        EXPECT_EQ(model.getEffect(), nullptr);
        EXPECT_EQ(model.getNode(), nullptr);
        EXPECT_EQ(model.getInputAssembler().getVertexBuffer(), nullptr);
        EXPECT_EQ(model.getInputAssembler().getCount(), -1);
        EXPECT_EQ(model._cullingMask, 4);
        // The world matrix survives the reset along with the mask, so whoever reuses a model must
        // set both again.
        EXPECT_EQ(model._worldMatrix.m[0], 2);
        EXPECT_EQ(effect->getReferenceCount(), 1u);
        // Only the model's copy let go of the buffer; ia still holds it.
        EXPECT_EQ(vb->getReferenceCount(), 2u);

        // Reset already dropped the effect, so it is set again to give the destructor a reference
        // to release.
        model.setEffect(effect.get());
    }
    // The destructor gives the effect back.
    EXPECT_EQ(effect->getReferenceCount(), 1u);
}

TEST(RenderSceneTest, CamerasSortByPriority)
{
    Scene scene;
    // Each Owned drops its reference at the end of the iteration, so the scene's own reference is
    // what keeps the camera alive for the sort.
    for (int priority : {3, 1, 2, -1}) {
        Owned<Camera> camera(new Camera());
        camera->setPriority(priority);
        scene.addCamera(camera.get());
    }
    scene.sortCameras();
    ASSERT_EQ(scene.getCameraCount(), 4);
    std::vector<int> order;
    for (Camera* camera : scene.getCameras()) order.push_back(camera->getPriority());
    EXPECT_EQ(order, (std::vector<int>{-1, 1, 2, 3}));
}

// Adding does not look for duplicates: a light added twice has two entries and two references, and
// removing it takes out one of each. Null is ignored by add and remove.
TEST(RenderSceneTest, ListsHoldOneReferencePerEntry)
{
    Owned<Light> light(new Light());
    Owned<Camera> camera(new Camera());
    Owned<View> view(new View());
    {
        Scene scene;
        scene.addLight(light.get());
        scene.addLight(light.get());
        scene.removeLight(light.get());
        EXPECT_EQ(scene.getLightCount(), 1);
        EXPECT_EQ(light->getReferenceCount(), 2u);
        scene.removeLight(nullptr);
        scene.addLight(nullptr);
        EXPECT_EQ(scene.getLightCount(), 1);

        scene.addCamera(camera.get());
        // The debug camera slot holds a reference of its own, apart from the camera list: Owned,
        // list and slot make 3. Setting the same camera again does not add another.
        scene.setDebugCamera(camera.get());
        scene.setDebugCamera(camera.get());
        EXPECT_EQ(camera->getReferenceCount(), 3u);
        scene.removeCamera(nullptr);
        EXPECT_EQ(scene.getCameraCount(), 1);

        scene.addView(view.get());
        EXPECT_EQ(view->getReferenceCount(), 2u);

        // Out of range reads give null.
        EXPECT_EQ(scene.getCamera(0), camera.get());
        EXPECT_EQ(scene.getCamera(1), nullptr);
        EXPECT_EQ(scene.getCamera(-1), nullptr);
        EXPECT_EQ(scene.getLight(1), nullptr);
        EXPECT_EQ(scene.getLight(-5), nullptr);
    }
    // Destroying the scene gives back its list entries and the debug camera.
    EXPECT_EQ(light->getReferenceCount(), 1u);
    EXPECT_EQ(camera->getReferenceCount(), 1u);
    EXPECT_EQ(view->getReferenceCount(), 1u);
}

// Unlike lights, cameras and views, models are kept as plain pointers. These live on the stack, so
// a release by the scene would be wrong, and callers must keep a model alive for as long as it is
// listed.
TEST(RenderSceneTest, ModelsAreListedNotOwnedAndResetShowsThemEverywhere)
{
    Scene scene;
    Model a;
    Model b;
    a._cullingMask = 2;
    b._cullingMask = 0;
    scene.addModel(&a);
    scene.addModel(&b);
    ASSERT_EQ(scene.getModels().size(), 2u);
    // The list has room for at least 500 models after the first additions, so filling it up to
    // that size does not move it.
    EXPECT_GE(scene.getModels().capacity(), 500u);
    // Reset writes -1, with every bit set, into each listed model, whether its mask was 2 or 0.
    scene.reset();
    EXPECT_EQ(a._cullingMask, -1);
    EXPECT_EQ(b._cullingMask, -1);
    // The models are declared after the scene and so are destroyed first; emptying the list leaves
    // no pointers to them behind.
    scene.removeModels();
    EXPECT_TRUE(scene.getModels().empty());
    // Still alive and usable: the scene never released them.
    a._cullingMask = 1;
    EXPECT_EQ(a._cullingMask, 1);
}

} // namespace
} // namespace test
} // namespace pellum2d
