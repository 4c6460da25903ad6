// The headless GL context, state reset and read-back shared by the drawing tests.
#include "support/HeadlessGL.h"

#include <GLES3/gl3.h>

#include <cstdio>
#include <cstdlib>

#include "platform/linux/PMGLContextLinux.h"
#include "renderer/gfx/PMGLStateCache.h"

namespace pellum2d {
namespace test {

HeadlessGLEnvironment::HeadlessGLEnvironment() = default;
HeadlessGLEnvironment::~HeadlessGLEnvironment() = default;

// Ends the whole process when there is no context, since GL calls in the tests would have nothing
// to act on.
void HeadlessGLEnvironment::SetUp()
{
    constexpr int kSurfaceSize = 16;
    _context = GLContextLinux::create(3, false, kSurfaceSize, kSurfaceSize);
    if (!_context || !_context->makeCurrent()) {
        fprintf(stderr, "No headless GL ES 3 context for the tests\n");
        exit(1);
    }
}

void HeadlessGLEnvironment::TearDown() { _context.reset(); }

void resetGLState()
{
    // Unbound before the loop because glVertexAttribPointer records the buffer bound at that
    // moment. With 0 bound, no attribute keeps pointing into an old test's buffer.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    for (GLuint i = 0; i < 16; ++i) {
        glDisableVertexAttribArray(i);
        glVertexAttribPointer(i, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glUseProgram(0);
    glDisable(GL_BLEND);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Each call returns one pending error, so this loops until none is left for the next test to
    // trip over.
    while (glGetError() != GL_NO_ERROR) {
    }
    // Has to come last: the direct GL calls above bypass the cache, which could otherwise skip a
    // bind it believes is still in place.
    pmInvalidateStateCache();
}

RGBA readPixel(int x, int y)
{
    const GLenum packNames[] = {GL_PACK_ALIGNMENT, GL_PACK_ROW_LENGTH, GL_PACK_SKIP_PIXELS, GL_PACK_SKIP_ROWS};
    const GLint packDefaults[] = {4, 0, 0, 0};
    GLint saved[4] = {4, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        glGetIntegerv(packNames[i], &saved[i]);
        // A leftover skip of one pixel would make the read land behind the four bytes of `p`.
        glPixelStorei(packNames[i], packDefaults[i]);
    }
    uint8_t p[4] = {0, 0, 0, 0};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);

    for (int i = 0; i < 4; ++i) glPixelStorei(packNames[i], saved[i]);
    return {p[0], p[1], p[2], p[3]};
}

} // namespace test
} // namespace pellum2d
