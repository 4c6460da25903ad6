// The view's context made ahead on another thread: the next create() of the same kind takes it
// over, and it draws on the thread that takes it. Versions are tried from the highest down. Other
// libraries' use of EGL on the same thread never takes the context away for good.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include "platform/linux/PMGLContextLinux.h"

using namespace pellum2d;

namespace {

// Clears a small framebuffer of its own and reads the colour back.
void expectDraws(GLContextLinux& context)
{
    ASSERT_TRUE(context.makeCurrent());
    ASSERT_TRUE(context.isCurrent());
    GLuint framebuffer = 0, colour = 0;
    glGenFramebuffers(1, &framebuffer);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 4, 4);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glClearColor(1, 0.5f, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    uint8_t pixel[4] = {};
    glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_NEAR(pixel[1], 128, 1);
    EXPECT_EQ(pixel[2], 0);
    glDeleteRenderbuffers(1, &colour);
    glDeleteFramebuffers(1, &framebuffer);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    context.clearCurrent();
}

TEST(GLContextLinuxTest, APreparedContextIsTakenOverAndDrawsHere)
{
    GLContextLinux::prepareAsync(false, 32, 32);
    GLContextLinux::prepareAsync(false, 32, 32);   // one is on its way: nothing more
    std::unique_ptr<GLContextLinux> context = GLContextLinux::create(3, false, 32, 32);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->getMajorVersion(), 3);
    EXPECT_FALSE(context->hasWindow());
    expectDraws(*context);
    // Taken: the next one is made afresh, and both live side by side.
    std::unique_ptr<GLContextLinux> second = GLContextLinux::create(3, false, 32, 32);
    ASSERT_NE(second, nullptr);
    expectDraws(*second);
    expectDraws(*context);
}

TEST(GLContextLinuxTest, ALowerVersionIsMadeAsAskedAndLeavesThePreparedOne)
{
    GLContextLinux::prepareAsync(false, 32, 32);
    std::unique_ptr<GLContextLinux> two = GLContextLinux::create(2, false, 32, 32);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->getMajorVersion(), 2);
    std::unique_ptr<GLContextLinux> three = GLContextLinux::create(3, false, 32, 32);
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(three->getMajorVersion(), 3);
    expectDraws(*three);
    expectDraws(*two);
}

// What WebKitGTK does on the main thread when it makes its first view: binds an API, makes
// contexts of its own current on the default surfaceless display, releases them and terminates
// that display.
TEST(GLContextLinuxTest, AnotherLibraryTerminatingTheDefaultDisplayLeavesTheContextDrawing)
{
    std::unique_ptr<GLContextLinux> context = GLContextLinux::create(3, false, 32, 32);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(context->makeCurrent());
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    ASSERT_NE(getPlatformDisplay, nullptr);
    EGLDisplay other = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    ASSERT_NE(other, EGL_NO_DISPLAY);
    ASSERT_TRUE(eglInitialize(other, nullptr, nullptr));
    ASSERT_TRUE(eglBindAPI(EGL_OPENGL_API));
    EXPECT_FALSE(context->isCurrent());
    eglMakeCurrent(other, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglTerminate(other);
    EXPECT_FALSE(context->isCurrent());
    expectDraws(*context);
}

} // namespace
