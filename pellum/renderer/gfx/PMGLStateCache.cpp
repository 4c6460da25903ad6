// The GL state cache: skips redundant buffer binds and attribute enables, and applies the
// WebGL unpack options in software.
#include "renderer/gfx/PMGLStateCache.h"

#include "renderer/gfx/PMGLCall.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace pellum2d {

namespace gfxdetail {
uint64_t g_glCallCount = 0;

void printMessage(const char* format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    const int written = vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    if (written < 0) return;
    const size_t len = std::min(static_cast<size_t>(written), sizeof(buffer) - 1);
    fputs(buffer, stdout);
    if (len == 0 || buffer[len - 1] != '\n') fputc('\n', stdout);
    fflush(stdout);
}
} // namespace gfxdetail

namespace {

constexpr int kMaxTextureUnits = 32;
constexpr GLuint kMaxAttribSlots = kPmAttribSlots;

GLint __currentVertexBuffer = -1;
GLint __currentIndexBuffer = -1;
GLint _currentUnpackAlignment = -1;
BoundTextureInfo __boundTextureInfos[kMaxTextureUnits];
uint8_t __currentActiveTextureUnit = 0;
uint32_t __enabledVertexAttribArrayFlag = 0;
// Moves on every change of the attribute slots, so that a user of the slots can tell whether
// anyone else changed them since it last set them.
uint32_t __attribStateSerial = 0;
VertexAttribPointerInfo __enabledVertexAttribArrayInfo[kMaxAttribSlots];
bool __unpackFlipY = false;
bool __premultiplyAlpha = false;
uint8_t* __premultiplyTable = nullptr;

void resetPointerRecords()
{
    for (auto& info : __enabledVertexAttribArrayInfo) info = VertexAttribPointerInfo();
}

const uint8_t* premultiplyTable()
{
    if (!__premultiplyTable) {
        // Built once and kept for the whole run: one lookup per channel instead of a division.
        __premultiplyTable = new uint8_t[256 * 256];
        for (int a = 0; a < 256; ++a) {
            for (int c = 0; c < 256; ++c) {
                __premultiplyTable[a * 256 + c] = static_cast<uint8_t>((a * c + 254) / 255);
            }
        }
    }
    return __premultiplyTable;
}

size_t flipRowBytes(GLenum format, size_t width)
{
    switch (format) {
    case GL_RGB: return width * 3;
    case GL_RGBA: return width * 4;
    case GL_LUMINANCE: return width;
    case GL_LUMINANCE_ALPHA: return width * 2;
    default: return 0;
    }
}

size_t premultiplyPixelBytes(GLenum format)
{
    switch (format) {
    case GL_RGBA: return 4;
    case GL_LUMINANCE_ALPHA: return 2;
    default: return 0;
    }
}

} // namespace

void pmBindBuffer(GLenum target, GLuint buffer)
{
    if (target == GL_ARRAY_BUFFER) {
        if (__currentVertexBuffer == static_cast<GLint>(buffer)) return;
        __currentVertexBuffer = static_cast<GLint>(buffer);
    } else if (target == GL_ELEMENT_ARRAY_BUFFER) {
        if (__currentIndexBuffer == static_cast<GLint>(buffer)) return;
        __currentIndexBuffer = static_cast<GLint>(buffer);
    }
    PM_GL(glBindBuffer(target, buffer));
}

void pmDeleteBuffers(GLsizei n, const GLuint* buffers)
{
    for (GLsizei i = 0; i < n; ++i) {
        const GLint name = static_cast<GLint>(buffers[i]);
        if (name == __currentVertexBuffer) {
            __currentVertexBuffer = -1;
        } else if (name == __currentIndexBuffer) {
            __currentIndexBuffer = -1;
        }
        for (GLuint slot = 0; slot < kMaxAttribSlots; ++slot) {
            if ((__enabledVertexAttribArrayFlag & (1u << slot)) &&
                __enabledVertexAttribArrayInfo[slot].vertexBuffer == buffers[i]) {
                ++__attribStateSerial;
            }
        }
    }
    PM_GL(glDeleteBuffers(n, buffers));
}

GLint pmGetBoundVertexBuffer() { return __currentVertexBuffer; }
GLint pmGetBoundIndexBuffer() { return __currentIndexBuffer; }

void pmActiveTexture(GLenum texture)
{
    const GLenum unit = texture - GL_TEXTURE0;
    if (unit < static_cast<GLenum>(kMaxTextureUnits)) {
        __currentActiveTextureUnit = static_cast<uint8_t>(unit);
    }
    PM_GL(glActiveTexture(texture));
}

void pmBindTexture(GLenum target, GLuint texture)
{
    __boundTextureInfos[__currentActiveTextureUnit].target = target;
    __boundTextureInfos[__currentActiveTextureUnit].texture = texture;
    PM_GL(glBindTexture(target, texture));
}

const BoundTextureInfo* getBoundTextureInfo(uint32_t unit)
{
    if (unit >= static_cast<uint32_t>(kMaxTextureUnits)) return nullptr;
    return &__boundTextureInfos[unit];
}

void pmEnableVertexAttribArray(GLuint index)
{
    if (index >= kMaxAttribSlots) return;
    const uint32_t bit = 1u << index;
    if (__enabledVertexAttribArrayFlag & bit) return;
    __enabledVertexAttribArrayFlag |= bit;
    ++__attribStateSerial;
    PM_GL(glEnableVertexAttribArray(index));
}

void pmDisableVertexAttribArray(GLuint index)
{
    if (index >= kMaxAttribSlots) return;
    const uint32_t bit = 1u << index;
    if (!(__enabledVertexAttribArrayFlag & bit)) return;
    PM_GL(glDisableVertexAttribArray(index));
    __enabledVertexAttribArrayFlag &= ~bit;
    ++__attribStateSerial;
}

void pmVertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized,
                           GLsizei stride, const GLvoid* pointer)
{
    if (index >= kMaxAttribSlots) return;
    VertexAttribPointerInfo& info = __enabledVertexAttribArrayInfo[index];
    info.index = index;
    info.vertexBuffer = static_cast<GLuint>(__currentVertexBuffer);
    info.size = size;
    info.type = type;
    info.normalized = normalized;
    info.stride = stride;
    info.pointer = pointer;
    ++__attribStateSerial;
    PM_GL(glVertexAttribPointer(index, size, type, normalized, stride, pointer));
}

uint32_t pmGetVertexAttribStateSerial() { return __attribStateSerial; }

const VertexAttribPointerInfo* getVertexAttribPointerInfo(GLuint index)
{
    if (index >= kMaxAttribSlots) return nullptr;
    if (!(__enabledVertexAttribArrayFlag & (1u << index))) return nullptr;
    return &__enabledVertexAttribArrayInfo[index];
}

GLint pmGetBufferDataSize()
{
    GLint total = 0;
    for (GLuint i = 0; i < kMaxAttribSlots; ++i) {
        if (!(__enabledVertexAttribArrayFlag & (1u << i))) continue;
        const VertexAttribPointerInfo& info = __enabledVertexAttribArrayInfo[i];
        if (static_cast<GLint>(info.vertexBuffer) != __currentVertexBuffer) continue;
        switch (info.type) {
        case GL_BYTE:
        case GL_UNSIGNED_BYTE: total += info.size; break;
        case GL_SHORT:
        case GL_UNSIGNED_SHORT: total += info.size * 2; break;
        case GL_FLOAT: total += info.size * 4; break;
        default: break;
        }
    }
    return total;
}

void pmViewport(GLint x, GLint y, GLsizei width, GLsizei height)
{
    PM_GL(glViewport(x, y, width, height));
}

void pmScissor(GLint x, GLint y, GLsizei width, GLsizei height)
{
    PM_GL(glScissor(x, y, width, height));
}

void pmBindFramebuffer(GLenum target, GLuint framebuffer)
{
    PM_GL(glBindFramebuffer(target, framebuffer));
}

void pmPixelStorei(GLenum pname, GLint param)
{
    switch (pname) {
    case GL_UNPACK_ALIGNMENT:
        if (param != _currentUnpackAlignment) {
            PM_GL(glPixelStorei(GL_UNPACK_ALIGNMENT, param));
            _currentUnpackAlignment = param;
        }
        break;
    case PM_UNPACK_FLIP_Y_WEBGL:
        __unpackFlipY = param != 0;
        break;
    case PM_UNPACK_PREMULTIPLY_ALPHA_WEBGL:
        __premultiplyAlpha = param != 0;
        break;
    case PM_UNPACK_COLORSPACE_CONVERSION_WEBGL:
        break;
    default:
        PM_GL(glPixelStorei(pname, param));
        break;
    }
}

bool pmIsUnpackFlipY() { return __unpackFlipY; }
bool pmIsPremultiplyAlpha() { return __premultiplyAlpha; }

void pmFlipYOrPremultiptyAlphaIfNeeded(GLenum format, GLsizei width, GLsizei height,
                                       size_t length, GLvoid* pixels)
{
    if (!pixels || width <= 0 || height <= 0) return;
    auto* bytes = static_cast<uint8_t*>(pixels);
    const size_t w = static_cast<size_t>(width);
    const size_t h = static_cast<size_t>(height);

    if (__unpackFlipY) {
        const size_t rowBytes = flipRowBytes(format, w);
        if (rowBytes > 0 && h >= 2) {
            if (rowBytes * h > length) {
                gfxdetail::printMessage(
                    "E/renderer (150): Can not flip %dx%d pixels, only %zu bytes given.", width,
                    height, length);
            } else {
                for (size_t i = 0; i < h / 2; ++i) {
                    uint8_t* top = bytes + i * rowBytes;
                    uint8_t* bottom = bytes + (h - 1 - i) * rowBytes;
                    std::swap_ranges(top, top + rowBytes, bottom);
                }
            }
        }
    }

    if (__premultiplyAlpha) {
        const size_t pixelBytes = premultiplyPixelBytes(format);
        if (pixelBytes > 0) {
            if (pixelBytes * w * h > length) {
                gfxdetail::printMessage(
                    "E/renderer (160): Can not premultiply %dx%d pixels, only %zu bytes given.",
                    width, height, length);
            } else {
                premultiplyPixels(bytes, bytes, format, static_cast<uint32_t>(width),
                                  static_cast<uint32_t>(height));
            }
        }
    }
}

void premultiplyPixels(const uint8_t* src, uint8_t* dst, GLenum format, uint32_t width,
                       uint32_t height)
{
    if (!src || !dst) return;
    const size_t count = static_cast<size_t>(width) * height;
    if (format == GL_RGBA) {
        const uint8_t* table = premultiplyTable();
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* s = src + i * 4;
            uint8_t* d = dst + i * 4;
            const size_t row = static_cast<size_t>(s[3]) * 256;
            const uint8_t a = s[3];
            d[0] = table[row + s[0]];
            d[1] = table[row + s[1]];
            d[2] = table[row + s[2]];
            d[3] = a;
        }
    } else if (format == GL_LUMINANCE_ALPHA) {
        const uint8_t* table = premultiplyTable();
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* s = src + i * 2;
            uint8_t* d = dst + i * 2;
            const uint8_t a = s[1];
            d[0] = table[static_cast<size_t>(a) * 256 + s[0]];
            d[1] = a;
        }
    }
}

void pmInvalidateStateCache()
{
    __currentVertexBuffer = -1;
    __currentIndexBuffer = -1;
    _currentUnpackAlignment = -1;
    // Slots enabled before (by an earlier run of the scripts) must not stay enabled unseen.
    for (GLuint slot = 0; slot < kMaxAttribSlots; ++slot) {
        glDisableVertexAttribArray(slot);
    }
    __enabledVertexAttribArrayFlag = 0;
    ++__attribStateSerial;
    resetPointerRecords();
    __unpackFlipY = false;
    __premultiplyAlpha = false;
}

uint64_t pmGetGLCallCount() { return gfxdetail::g_glCallCount; }

} // namespace pellum2d
