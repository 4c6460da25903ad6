// The GL state cache: free functions that stand in front of the GL calls repeated most per
// draw. They remember buffer bindings, attribute slots, per-unit textures, the unpack
// alignment and the two WebGL unpack options (flip Y, premultiply alpha) that GL ES lacks and
// that are applied to pixel data in software. The device, the GL resources and the WebGL-style
// API all go through them, so the cached values stay true whoever touches GL. GL thread only.
#pragma once

#include <GLES3/gl3.h>

#include <cstddef>
#include <cstdint>

namespace pellum2d {

// WebGL-only unpack options, kept by pmPixelStorei as flags.
constexpr GLenum PM_UNPACK_FLIP_Y_WEBGL = 0x9240;
constexpr GLenum PM_UNPACK_PREMULTIPLY_ALPHA_WEBGL = 0x9241;
constexpr GLenum PM_UNPACK_COLORSPACE_CONVERSION_WEBGL = 0x9243;

struct BoundTextureInfo {
    GLenum target = GL_TEXTURE_2D;
    GLuint texture = 0;
};

struct VertexAttribPointerInfo {
    GLuint index = 0;
    GLuint vertexBuffer = 0;  // the array buffer bound when the pointer was set
    GLint size = 0;
    GLenum type = GL_UNSIGNED_BYTE;
    GLboolean normalized = GL_FALSE;
    GLsizei stride = 0;
    const GLvoid* pointer = nullptr;
};

// GL_ARRAY_BUFFER and GL_ELEMENT_ARRAY_BUFFER binds are skipped when nothing changes.
void pmBindBuffer(GLenum target, GLuint buffer);
void pmDeleteBuffers(GLsizei n, const GLuint* buffers);
// The cached bindings, -1 when unknown.
GLint pmGetBoundVertexBuffer();
GLint pmGetBoundIndexBuffer();

void pmActiveTexture(GLenum texture);
void pmBindTexture(GLenum target, GLuint texture);
// The last target and texture bound on a unit (0 to 31); null for any other unit.
const BoundTextureInfo* getBoundTextureInfo(uint32_t unit);

// Slots 16 and above are ignored without a GL call.
void pmEnableVertexAttribArray(GLuint index);
void pmDisableVertexAttribArray(GLuint index);
void pmVertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized,
                           GLsizei stride, const GLvoid* pointer);
// Changes whenever a slot is enabled, disabled or pointed, or a buffer a slot reads is deleted.
uint32_t pmGetVertexAttribStateSerial();
// The number of slots the cache keeps.
constexpr GLuint kPmAttribSlots = 16;
// The slot's record while the slot is enabled through the cache, otherwise null.
const VertexAttribPointerInfo* getVertexAttribPointerInfo(GLuint index);
// Bytes of one vertex as the enabled slots read it from the current array buffer.
GLint pmGetBufferDataSize();

void pmViewport(GLint x, GLint y, GLsizei width, GLsizei height);
void pmScissor(GLint x, GLint y, GLsizei width, GLsizei height);
void pmBindFramebuffer(GLenum target, GLuint framebuffer);

void pmPixelStorei(GLenum pname, GLint param);
bool pmIsUnpackFlipY();
bool pmIsPremultiplyAlpha();

// Flips rows and/or premultiplies alpha in place, as the two unpack flags ask, for tightly
// packed bytes (GL_UNSIGNED_BYTE, alignment 1). length is the real byte size of pixels: nothing
// is written past it, and a buffer too short for the given size is left untouched (with an
// error line).
void pmFlipYOrPremultiptyAlphaIfNeeded(GLenum format, GLsizei width, GLsizei height,
                                       size_t length, GLvoid* pixels);
// The same for pixels of any upload type (bytes or packed 16-bit pixels, premultiplied per
// channel) whose rows start at multiples of alignment.
void pmFlipYOrPremultiptyAlphaIfNeeded(GLenum format, GLenum type, GLsizei width, GLsizei height,
                                       GLint alignment, size_t length, GLvoid* pixels);
// Premultiplies width x height pixels of GL_RGBA or GL_LUMINANCE_ALPHA data; other formats are
// left alone. src and dst may be the same memory and must both hold the whole image.
void premultiplyPixels(const uint8_t* src, uint8_t* dst, GLenum format, uint32_t width,
                       uint32_t height);

// Forgets buffer bindings, attribute slots, unpack alignment and the unpack flags (texture
// records and the active unit are kept).
void pmInvalidateStateCache();

// Number of GL calls the graphics module has issued since the program started: a debugging
// aid that shows which state changes reach the driver.
uint64_t pmGetGLCallCount();

} // namespace pellum2d
