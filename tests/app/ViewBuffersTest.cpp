// The view's frame buffer, which every frame draws into, has a depth buffer and 8 stencil bits
// (nested masks take one bit each) whether the context is headless or behind an X11 window.
// PELLUM_TEST_WINDOW set in the environment selects the window path (run under Xvfb).
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/PMAutoreleasePool.h"
#include "jswrapper/SeApi.h"
#include "platform/PMApplication.h"
#include "platform/PMEAGLView.h"
#include "platform/linux/PMGLContextLinux.h"
#include "platform/linux/PMHost.h"
#include "platform/linux/PMRunLoop.h"

using namespace pellum2d;

namespace {

class BuffersApp : public Application {
public:
    BuffersApp() : Application("buffers", 64, 48) {}
    bool applicationDidFinishLaunching() override { return true; }
};

TEST(ViewBuffersTest, FrameBufferHasDepthAndEightStencilBits)
{
    Host::reset();
    Host::get().screenScale = 1;
    Host::get().useWindow = std::getenv("PELLUM_TEST_WINDOW") != nullptr;
    auto* app = new BuffersApp();
    PMEAGLView* view = app->getView();
    ASSERT_NE(view->getContext(), nullptr);
    EXPECT_EQ(view->getContext()->hasWindow(), Host::get().useWindow);
    view->layoutSubviews();
    ASSERT_TRUE(view->isReady());

    glBindFramebuffer(GL_FRAMEBUFFER, view->getDefaultFramebuffer());
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    GLint depthBits = 0;
    GLint stencilBits = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE,
                                          &depthBits);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT,
                                          GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE, &stencilBits);
    EXPECT_GE(depthBits, 16);
    EXPECT_EQ(stencilBits, 8);

    // What the renderer's device sees while the view's frame buffer is bound.
    glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    EXPECT_EQ(stencilBits, 8);
    EXPECT_GE(depthBits, 16);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    delete app;
    RunLoop::destroyInstance();
    PoolManager::getInstance()->getCurrentPool()->clear();
    Host::reset();
}

} // namespace
