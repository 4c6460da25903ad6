// The GL state cache: skips redundant buffer binds and attribute enables, and applies the
// WebGL unpack options in software.
#include "renderer/gfx/PMGLStateCache.h"

#include "renderer/gfx/PMGLCall.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace pellum2d {

namespace gfxdetail {
uint64_t g_glCallCount = 0;

// Formats into a fixed buffer, so a message of more than 1023 characters is cut; one that fails to
// format is dropped.
void printMessage(const char* format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    const int written = vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    if (written < 0) return;
    // vsnprintf returns the length the full text would have had. For a 2000-character message this
    // clamps 2000 to 1023, so that buffer[len - 1] below is the last character really stored.
    const size_t len = std::min(static_cast<size_t>(written), sizeof(buffer) - 1);
    fputs(buffer, stdout);
    if (len == 0 || buffer[len - 1] != '\n') fputc('\n', stdout);
    fflush(stdout);
}
} // namespace gfxdetail

namespace {

constexpr int kMaxTextureUnits = 32;
constexpr GLuint kMaxAttribSlots = kPmAttribSlots;

// These three are signed so that -1 can mean unknown. It differs from 0, the name for no buffer,
// so after a reset even a bind of 0 reaches GL.
GLint __currentVertexBuffer = -1;
GLint __currentIndexBuffer = -1;
GLint _currentUnpackAlignment = -1;
BoundTextureInfo __boundTextureInfos[kMaxTextureUnits];
// Index into the texture records, so it has to stay below kMaxTextureUnits; pmActiveTexture checks
// that before storing.
uint8_t __currentActiveTextureUnit = 0;
// One bit per slot: bit 3 set means slot 3 is enabled. A pointer record counts as current only
// while its bit is set.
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

// Table of 65536 bytes, indexed by alpha * 256 + channel. It is built on first use without a lock,
// which relies on the GL-thread-only rule.
const uint8_t* premultiplyTable()
{
    if (!__premultiplyTable) {
        // Built once and kept for the whole run: one lookup per channel instead of a division.
        __premultiplyTable = new uint8_t[256 * 256];
        for (int a = 0; a < 256; ++a) {
            for (int c = 0; c < 256; ++c) {
                // Adding 254 before dividing rounds up: alpha 128 and channel 100 give 13054 / 255
                // = 51, where the exact value is about 50.2. Alpha 255 keeps the channel as it is,
                // alpha 0 gives 0, and no result exceeds 255.
                __premultiplyTable[a * 256 + c] = static_cast<uint8_t>((a * c + 254) / 255);
            }
        }
    }
    return __premultiplyTable;
}

// Bytes of one pixel as GL reads it for the format and type; 0 for what is not pixel data
// the unpack options apply to.
size_t unpackPixelBytes(GLenum format, GLenum type)
{
    // A packed type fixes the pixel size by itself, so the format matters only for
    // GL_UNSIGNED_BYTE.
    switch (type) {
    case GL_UNSIGNED_SHORT_4_4_4_4:
    case GL_UNSIGNED_SHORT_5_5_5_1:
    case GL_UNSIGNED_SHORT_5_6_5: return 2;
    case GL_UNSIGNED_BYTE: break;
    default: return 0;
    }
    switch (format) {
    case GL_RGBA: return 4;
    case GL_RGB: return 3;
    case GL_LUMINANCE_ALPHA: return 2;
    case GL_LUMINANCE: return 1;
    default: return 0;  // GL_ALPHA included: its rows are left as they come
    }
}

// c * a / max in the channel's own range, rounded up as the 8-bit table does.
inline uint16_t premultiplyChannel(uint16_t c, uint16_t a, uint16_t max)
{
    // With c = 10, a = 8 and max = 15 this is (80 + 14) / 15 = 6, where the exact value is about
    // 5.3.
    return static_cast<uint16_t>((c * a + max - 1) / max);
}

// One row of packed 16-bit pixels, each a host-order GLushort as GL reads it.
void premultiplyPackedRow(uint8_t* row, size_t width, GLenum type)
{
    for (size_t x = 0; x < width; ++x) {
        uint16_t v;
        // Copied through memcpy because the row is a byte pointer that need not be aligned for
        // 16-bit access.
        std::memcpy(&v, row + x * 2, 2);
        // Red is in the top four bits and alpha in the lowest four. 0xA5F8 has alpha 8, so 10, 5
        // and 15 become 6, 3 and 8, and the pixel becomes 0x6388.
        if (type == GL_UNSIGNED_SHORT_4_4_4_4) {
            const uint16_t a = v & 0xF;
            const uint16_t r = premultiplyChannel((v >> 12) & 0xF, a, 15);
            const uint16_t g = premultiplyChannel((v >> 8) & 0xF, a, 15);
            const uint16_t b = premultiplyChannel((v >> 4) & 0xF, a, 15);
            v = static_cast<uint16_t>((r << 12) | (g << 8) | (b << 4) | a);
        } else if (type == GL_UNSIGNED_SHORT_5_5_5_1 && (v & 1) == 0) {
            v = 0;  // a one-bit alpha either keeps the colour or clears it
        }
        std::memcpy(row + x * 2, &v, 2);
    }
}

} // namespace

// Only the array and element array bindings are remembered; a bind to another target goes to GL
// each time. The skip is right only while binds of these two targets come through here.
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
        // GL drops the binding of a deleted buffer and may hand its name out again. If the old
        // name stayed cached, binding a new buffer with the same name would be skipped.
        if (name == __currentVertexBuffer) {
            __currentVertexBuffer = -1;
        } else if (name == __currentIndexBuffer) {
            __currentIndexBuffer = -1;
        }
        for (GLuint slot = 0; slot < kMaxAttribSlots; ++slot) {
            // An enabled slot that reads the deleted buffer no longer has a valid source. Moving
            // the serial tells a user of the slots to set them again, even if the name is reused.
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
    // The subtraction is unsigned, so a value below GL_TEXTURE0 wraps to a huge unit and fails the
    // range check too.
    const GLenum unit = texture - GL_TEXTURE0;
    if (unit < static_cast<GLenum>(kMaxTextureUnits)) {
        __currentActiveTextureUnit = static_cast<uint8_t>(unit);
    }
    PM_GL(glActiveTexture(texture));
}

// Records the binding under the active unit, whatever the target: a unit has one record, so the
// last bind on it wins. Binds are not skipped when they repeat.
void pmBindTexture(GLenum target, GLuint texture)
{
    __boundTextureInfos[__currentActiveTextureUnit].target = target;
    __boundTextureInfos[__currentActiveTextureUnit].texture = texture;
    PM_GL(glBindTexture(target, texture));
}

// Points into the live records, so what the caller sees changes with the next bind on that unit;
// copy it to keep an earlier binding.
const BoundTextureInfo* getBoundTextureInfo(uint32_t unit)
{
    if (unit >= static_cast<uint32_t>(kMaxTextureUnits)) return nullptr;
    return &__boundTextureInfos[unit];
}

void pmEnableVertexAttribArray(GLuint index)
{
    if (index >= kMaxAttribSlots) return;
    const uint32_t bit = 1u << index;
    // A repeated enable leaves both GL and the serial alone, so it does not look like a change to
    // users of the slots.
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
    // GL ties the pointer to the array buffer bound at this moment, so the wanted buffer has to be
    // bound through pmBindBuffer before this call. The record is written for a disabled slot as
    // well, but stays hidden until the slot is enabled.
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

// Adds up component sizes, not strides, so padding between attributes is not counted. Three
// floats, four unsigned bytes and two floats in the current buffer give 12 + 4 + 8 = 24. Slots
// that read another buffer are left out.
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

// Viewport, scissor and frame buffer calls are counted but not remembered, so a repeated value
// reaches GL again.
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
    // GL ES does not know the WebGL options and would raise an error for them, so they stop here.
    // Flip and premultiply become flags that act on later uploads, and the colour space option has
    // no effect.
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
    pmFlipYOrPremultiptyAlphaIfNeeded(format, GL_UNSIGNED_BYTE, width, height, 1, length, pixels);
}

void pmFlipYOrPremultiptyAlphaIfNeeded(GLenum format, GLenum type, GLsizei width, GLsizei height,
                                       GLint alignment, size_t length, GLvoid* pixels)
{
    // Without either flag the pixels are not touched, so the call costs next to nothing in the
    // usual case.
    if (!pixels || width <= 0 || height <= 0 || (!__unpackFlipY && !__premultiplyAlpha)) return;
    auto* bytes = static_cast<uint8_t*>(pixels);
    const size_t w = static_cast<size_t>(width);
    const size_t h = static_cast<size_t>(height);
    const size_t pixelBytes = unpackPixelBytes(format, type);
    if (pixelBytes == 0) return;
    // Rows start at multiples of the unpack alignment, as GL reads them.
    const size_t rowBytes = pixelBytes * w;
    const size_t align = alignment > 1 ? static_cast<size_t>(alignment) : 1;
    // Rounds the row up to the alignment: five GL_RGB pixels take 15 bytes, and with alignment 4
    // the next row starts at 16.
    const size_t stride = (rowBytes + align - 1) / align * align;
    // The last row needs no padding after it: three such rows need 16 * 2 + 15 = 47 bytes, not 48.
    // Both steps below depend on this check to stay inside the buffer.
    const bool enough = stride * (h - 1) + rowBytes <= length;

    if (__unpackFlipY && h >= 2) {
        if (!enough) {
            gfxdetail::printMessage(
                "E/renderer (150): Can not flip %dx%d pixels, only %zu bytes given.", width,
                height, length);
        } else {
            // Swaps rows from the outside in. With five rows, 0 and 4 then 1 and 3 change places,
            // and row 2 stays. Only rowBytes are swapped, so padding bytes are left as they are.
            for (size_t i = 0; i < h / 2; ++i) {
                uint8_t* top = bytes + i * stride;
                uint8_t* bottom = bytes + (h - 1 - i) * stride;
                std::swap_ranges(top, top + rowBytes, bottom);
            }
        }
    }

    // The packed types are taken by type alone, while for bytes the format decides.
    // GL_UNSIGNED_SHORT_5_6_5 has no alpha, so such pixels can be flipped but are not
    // premultiplied.
    const bool hasAlpha = type == GL_UNSIGNED_SHORT_4_4_4_4 || type == GL_UNSIGNED_SHORT_5_5_5_1 ||
                          (type == GL_UNSIGNED_BYTE && (format == GL_RGBA || format == GL_LUMINANCE_ALPHA));
    if (__premultiplyAlpha && hasAlpha) {
        if (!enough) {
            gfxdetail::printMessage(
                "E/renderer (160): Can not premultiply %dx%d pixels, only %zu bytes given.",
                width, height, length);
            return;
        }
        for (size_t y = 0; y < h; ++y) {
            uint8_t* row = bytes + y * stride;
            if (type == GL_UNSIGNED_BYTE) {
                // Called for one row at a time, since premultiplyPixels expects pixels without
                // gaps and would take row padding for pixel data.
                premultiplyPixels(row, row, format, static_cast<uint32_t>(width), 1);
            } else {
                premultiplyPackedRow(row, w, type);
            }
        }
    }
}

// Works in place because each pixel is computed from its own bytes alone and alpha is written back
// unchanged. Running it twice on the same data would darken the colours twice.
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
            // Picks the 256 table entries for this pixel's alpha once, so the three colour
            // channels share the offset.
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

// For use when GL may have changed behind the cache: the next bind or alignment call is then sent
// even if it repeats the old value.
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
    // The serial moves on rather than returning to 0, so a value saved before the reset does not
    // match by accident.
    ++__attribStateSerial;
    resetPointerRecords();
    __unpackFlipY = false;
    __premultiplyAlpha = false;
}

uint64_t pmGetGLCallCount() { return gfxdetail::g_glCallCount; }

} // namespace pellum2d
