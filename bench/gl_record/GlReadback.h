// The frame bench_startup compares between gameapp and its replaying floor: the RGBA pixels of
// the framebuffer bound for reading right after the frame was presented, read the same way on
// both sides (the recorder calls the driver through the pointers it found, the floor directly).
#pragma once

#include <GLES3/gl3.h>

#include <cstdint>
#include <vector>

namespace glrec {

struct ReadbackCalls {
    void (*getIntegerv)(GLenum, GLint*);
    void (*pixelStorei)(GLenum, GLint);
    void (*readPixels)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*);
    GLenum (*getError)();
};

// Leaves the pack state as it found it; false when the read failed or a pack buffer is bound.
inline bool readFrame(const ReadbackCalls& gl, int width, int height, std::vector<uint8_t>* rgba)
{
    GLint packBuffer = 0, alignment = 4, rowLength = 0, skipRows = 0, skipPixels = 0;
    gl.getIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
    if (packBuffer != 0) return false;
    gl.getIntegerv(GL_PACK_ALIGNMENT, &alignment);
    gl.getIntegerv(GL_PACK_ROW_LENGTH, &rowLength);
    gl.getIntegerv(GL_PACK_SKIP_ROWS, &skipRows);
    gl.getIntegerv(GL_PACK_SKIP_PIXELS, &skipPixels);
    gl.pixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.pixelStorei(GL_PACK_ROW_LENGTH, 0);
    gl.pixelStorei(GL_PACK_SKIP_ROWS, 0);
    gl.pixelStorei(GL_PACK_SKIP_PIXELS, 0);
    while (gl.getError() != GL_NO_ERROR) {}
    rgba->assign(static_cast<size_t>(width) * height * 4, 0);
    gl.readPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba->data());
    const bool ok = gl.getError() == GL_NO_ERROR;
    gl.pixelStorei(GL_PACK_ALIGNMENT, alignment);
    gl.pixelStorei(GL_PACK_ROW_LENGTH, rowLength);
    gl.pixelStorei(GL_PACK_SKIP_ROWS, skipRows);
    gl.pixelStorei(GL_PACK_SKIP_PIXELS, skipPixels);
    return ok;
}

} // namespace glrec
