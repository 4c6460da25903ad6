// `__gl` functions that set fixed-function state, clear, draw, read pixels back and report
// errors. Draws and read-backs are measured against the real buffers and arrays first, so GL
// never reads or writes outside them.
#include <algorithm>
#include <cstring>

#include "jsb_opengl_internal.h"
#include "renderer/gfx/PMGLStateCache.h"

namespace {

// Guards both blend equation bindings. Other modes, including GL_MIN and GL_MAX, are refused even
// on a context whose GL accepts them.
bool isBlendEquation(GLenum mode) {
    return mode == GL_FUNC_ADD || mode == GL_FUNC_SUBTRACT || mode == GL_FUNC_REVERSE_SUBTRACT;
}

// WebGL forbids mixing a constant-colour factor with a constant-alpha factor.
bool isValidBlendFactorPair(GLenum a, GLenum b) {
    // The plain and the one-minus form count as the same kind, so GL_CONSTANT_COLOR with
    // GL_ONE_MINUS_CONSTANT_COLOR is a legal pair.
    auto isColor = [](GLenum f) { return f == GL_CONSTANT_COLOR || f == GL_ONE_MINUS_CONSTANT_COLOR; };
    auto isAlpha = [](GLenum f) { return f == GL_CONSTANT_ALPHA || f == GL_ONE_MINUS_CONSTANT_ALPHA; };
    // Tested in both orders, since either factor may be the source. GL_CONSTANT_COLOR with
    // GL_ONE_MINUS_CONSTANT_ALPHA fails, and so does the same pair swapped.
    return !((isColor(a) && isAlpha(b)) || (isAlpha(a) && isColor(b)));
}

// The capabilities JSB_glEnable lets through. Others, such as GL_PRIMITIVE_RESTART_FIXED_INDEX,
// are turned away, so a script cannot switch them on through that binding.
bool isEnableCap(GLenum cap) {
    switch (cap) {
        case GL_CULL_FACE:
        case GL_DEPTH_TEST:
        case GL_STENCIL_TEST:
        case GL_DITHER:
        case GL_BLEND:
        case GL_SCISSOR_TEST:
        case GL_POLYGON_OFFSET_FILL:
        case GL_SAMPLE_ALPHA_TO_COVERAGE:
        case GL_SAMPLE_COVERAGE:
            return true;
        default:
            return false;
    }
}

// Gives 0 when no program is in use, which is why both draw bindings require a result above 0
// before going on.
GLint currentProgram() {
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    return program;
}

// 0 when nothing is bound to target: GL would refuse the size query and leave an error
// pending that the script never caused.
GLint boundBufferSize(GLenum target) {
    GLint bound = 0;
    // Only the array and element array targets fit here: anything other than GL_ARRAY_BUFFER is
    // looked up through the element array binding.
    glGetIntegerv(target == GL_ARRAY_BUFFER ? GL_ARRAY_BUFFER_BINDING : GL_ELEMENT_ARRAY_BUFFER_BINDING, &bound);
    if (bound == 0) {
        return 0;
    }
    GLint size = 0;
    glGetBufferParameteriv(target, GL_BUFFER_SIZE, &size);
    return size;
}

// Size of a buffer that need not be bound: looked at through the copy-read binding, which
// neither the engine nor scripts keep state on, and put back afterwards.
int64_t bufferSizeOf(GLuint buffer) {
    GLint previous = 0;
    glGetIntegerv(GL_COPY_READ_BUFFER_BINDING, &previous);
    glBindBuffer(GL_COPY_READ_BUFFER, buffer);
    GLint size = 0;
    glGetBufferParameteriv(GL_COPY_READ_BUFFER, GL_BUFFER_SIZE, &size);
    glBindBuffer(GL_COPY_READ_BUFFER, static_cast<GLuint>(previous));
    return size;
}

// Bytes one attribute of `size` components of `type` occupies; 0 for a type GL refuses.
int64_t attributeBytes(GLint size, GLenum type) {
    // The plain types scale with the component count: three GL_FLOAT components take 12 bytes,
    // three GL_SHORT take 6.
    switch (type) {
        case GL_BYTE:
        case GL_UNSIGNED_BYTE:
            return size;
        case GL_SHORT:
        case GL_UNSIGNED_SHORT:
        case GL_HALF_FLOAT:
            return size * 2;
        case GL_INT:
        case GL_UNSIGNED_INT:
        case GL_FLOAT:
        case GL_FIXED:
            return size * 4;
        // Packed types hold all their components in one 32-bit word, so size plays no part in the
        // result.
        case GL_INT_2_10_10_10_REV:
        case GL_UNSIGNED_INT_2_10_10_10_REV:
            return 4;
        default:
            return 0;
    }
}

// Whether every enabled attribute array can feed vertices 0 to lastVertex from a buffer. An
// enabled array without a buffer would make GL read client memory at the recorded offset.
bool enabledAttributesCover(int64_t lastVertex) {
    // The limit comes from the driver, and each slot is asked in turn, because an enabled array
    // counts whether or not the current program uses it.
    GLint maxAttribs = 0;
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &maxAttribs);
    for (GLint i = 0; i < maxAttribs; ++i) {
        const auto index = static_cast<GLuint>(i);
        GLint enabled = 0;
        glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        // A disabled array supplies one constant value and reads no buffer, so it cannot limit the
        // draw.
        if (enabled == 0) {
            continue;
        }
        GLint buffer = 0, size = 0, type = 0, stride = 0, divisor = 0;
        glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer);
        if (buffer == 0) {
            return false;
        }
        glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
        glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_TYPE, &type);
        glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
        glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_DIVISOR, &divisor);
        GLvoid* pointer = nullptr;
        // With a buffer attached, this pointer is really a byte offset into that buffer, which is
        // why it is added as a number below and never dereferenced.
        glGetVertexAttribPointerv(index, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
        const int64_t elementBytes = attributeBytes(size, static_cast<GLenum>(type));
        // A stride of 0 means tightly packed in GL, so the distance between vertices is then the
        // size of the attribute itself.
        const int64_t step = stride != 0 ? stride : elementBytes;
        // A non-zero divisor makes the array advance per instance rather than per vertex. The
        // draws checked here are not instanced, so such an array is only read at element 0.
        const int64_t vertex = divisor != 0 ? 0 : lastVertex;
        // The last vertex needs only its own bytes, not a whole stride. Two floats at offset 12
        // with stride 20 and lastVertex 3 need 12 + 3 * 20 + 8 = 80 bytes, so an 80-byte buffer is
        // just enough. The sum is done in 64 bits because a large vertex number times the stride
        // can exceed 32.
        const int64_t needed = static_cast<int64_t>(reinterpret_cast<uintptr_t>(pointer)) + vertex * step + elementBytes;
        if (needed > bufferSizeOf(static_cast<GLuint>(buffer))) {
            return false;
        }
    }
    return true;
}

// The largest index among count indices of indexSize bytes at offset in the bound element
// buffer (which holds them all), read back through a mapping. -1 when none is read; false when
// the buffer cannot be mapped.
bool largestIndex(GLsizei count, GLint indexSize, GLint offset, int64_t* largest) {
    *largest = -1;
    // Widened before multiplying, so the product is formed in the pointer-sized type that the
    // mapping call takes.
    const GLsizeiptr length = static_cast<GLsizeiptr>(count) * indexSize;
    // The range must lie inside the buffer and must not be empty, or GL refuses the mapping.
    // indicesInBounds checks the range first, and its callers deal with a count of 0 before
    // calling it.
    const void* mapped = glMapBufferRange(GL_ELEMENT_ARRAY_BUFFER, offset, length, GL_MAP_READ_BIT);
    // Nothing was mapped, so there is nothing to unmap on this path. The caller treats the failure
    // as out of bounds and the draw is refused.
    if (mapped == nullptr) {
        return false;
    }
    const bool restart = glIsEnabled(GL_PRIMITIVE_RESTART_FIXED_INDEX) == GL_TRUE;
    // With fixed-index restart, the marker is the highest value of the index type: 255 for bytes,
    // 65535 for shorts.
    const uint32_t restartIndex = indexSize == 1 ? 0xFFu : 0xFFFFu;
    for (GLsizei i = 0; i < count; ++i) {
        uint32_t value;
        if (indexSize == 1) {
            value = static_cast<const uint8_t*>(mapped)[i];
        } else {
            uint16_t v16;
            // Copied rather than read through a cast pointer, which keeps clear of alignment and
            // aliasing rules on the mapped bytes.
            memcpy(&v16, static_cast<const uint8_t*>(mapped) + static_cast<size_t>(i) * 2, 2);
            value = v16;
        }
        // A restart marker starts a new primitive and names no vertex. Counting it would demand
        // 65536 vertices from every array and refuse valid strips. When restart is off, the same
        // value is an ordinary index and does count.
        if (restart && value == restartIndex) {
            continue;
        }
        *largest = std::max<int64_t>(*largest, value);
    }
    // Must happen before the draw that follows, because GL refuses to draw from a buffer that is
    // still mapped.
    glUnmapBuffer(GL_ELEMENT_ARRAY_BUFFER);
    return true;
}

// Whether count (> 0) indices of indexSize bytes at offset (aligned, not negative) lie inside
// the bound element buffer, and the vertices they name exist in every enabled array.
bool indicesInBounds(GLsizei count, GLint indexSize, GLint offset) {
    // Bytes left after offset. With no element buffer bound the size is 0, so the result is zero
    // or negative and the test below fails.
    const int64_t remaining = boundBufferSize(GL_ELEMENT_ARRAY_BUFFER) - offset;
    // Dividing the space avoids multiplying count, and drops a trailing partial index. A 10-byte
    // buffer with offset 4 and 2-byte indices leaves 6 bytes, so a count of 3 passes and 4 does
    // not.
    if (remaining <= 0 || count > remaining / indexSize) {
        return false;
    }
    int64_t largest = -1;
    // The mapping runs only once the range is known to fit. A largest value still at -1 means
    // every index was a restart marker, so no vertex is fetched and the arrays need no check.
    return largestIndex(count, indexSize, offset, &largest) && (largest < 0 || enabledAttributesCover(largest));
}

// Bytes of one pixel read back as format and type; 0 for a type the read-back does not know.
int64_t packedPixelBytes(GLenum format, GLenum type) {
    // Anything other than GL_RGBA and GL_RGB counts as one component. JSB_glReadPixels narrows the
    // format first, so there that case means GL_ALPHA.
    const int64_t components = format == GL_RGBA ? 4 : format == GL_RGB ? 3 : 1;
    switch (type) {
        case GL_UNSIGNED_BYTE:
        case GL_BYTE:
            return components;
        case GL_UNSIGNED_SHORT:
        case GL_SHORT:
        case GL_HALF_FLOAT:
            return components * 2;
        case GL_UNSIGNED_INT:
        case GL_INT:
        case GL_FLOAT:
            return components * 4;
        // Packed types store the whole pixel in one value, so the number of components does not
        // matter here or in the 4-byte group below.
        case GL_UNSIGNED_SHORT_5_6_5:
        case GL_UNSIGNED_SHORT_4_4_4_4:
        case GL_UNSIGNED_SHORT_5_5_5_1:
            return 2;
        case GL_UNSIGNED_INT_2_10_10_10_REV:
        case GL_UNSIGNED_INT_10F_11F_11F_REV:
        case GL_UNSIGNED_INT_5_9_9_9_REV:
            return 4;
        default:
            return 0;
    }
}

// Bytes glReadPixels writes for a width x height rectangle under the current pack state.
int64_t readPixelsBytes(GLsizei width, GLsizei height, int64_t pixelBytes) {
    // An empty rectangle writes nothing. A negative size also needs no room, since GL rejects it
    // itself when the call is made.
    if (width <= 0 || height <= 0) {
        return 0;
    }
    // All four pack settings change where GL puts the rows. Scripts can set only the alignment
    // through JSB_glPixelStorei, but the others are read as well because they are part of the same
    // context state.
    GLint alignment = 4, rowLength = 0, skipRows = 0, skipPixels = 0;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glGetIntegerv(GL_PACK_ROW_LENGTH, &rowLength);
    glGetIntegerv(GL_PACK_SKIP_ROWS, &skipRows);
    glGetIntegerv(GL_PACK_SKIP_PIXELS, &skipPixels);
    // Keeps the division below from ever dividing by zero.
    alignment = std::max(alignment, 1);
    // A row length set in the pack state replaces the rectangle's width as the distance between
    // rows.
    const int64_t rowPixels = rowLength > 0 ? rowLength : width;
    const int64_t rowBytes = rowPixels * pixelBytes;
    // Rounds each row up to the alignment. Three GL_RGB byte pixels take 9 bytes, which becomes 12
    // with an alignment of 4.
    const int64_t stride = (rowBytes + alignment - 1) / alignment * alignment;
    // The last row is counted without its padding, as GL does not write past the final pixel. For
    // that 3-pixel row and a height of 2, this gives 1 * 12 + 9 = 21 bytes, not 24.
    return (skipRows + static_cast<int64_t>(height) - 1) * stride + (skipPixels + static_cast<int64_t>(width)) * pixelBytes;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// One conversion, one call

bool JSB_glActiveTexture(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 1);
    GLenum texture;
    JSB_GL_READ_ARGS(s, &texture);
    // Texture unit, attribute array switches, pixel store and scissor go through the pellum2d
    // functions, while the other setters here call GL directly. Keep to that split when changing
    // one of them.
    pellum2d::pmActiveTexture(texture);
    return true;
}
SE_BIND_FUNC(JSB_glActiveTexture)

bool JSB_glBlendColor(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 4);
    GLfloat red, green, blue, alpha;
    JSB_GL_READ_ARGS(s, &red, &green, &blue, &alpha);
    glBlendColor(red, green, blue, alpha);
    return true;
}
SE_BIND_FUNC(JSB_glBlendColor)

bool JSB_glBlendEquation(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 1);
    GLenum mode;
    JSB_GL_READ_ARGS(s, &mode);
    JSB_GL_CHECK_ERROR(isBlendEquation(mode), GL_INVALID_ENUM);
    glBlendEquation(mode);
    return true;
}
SE_BIND_FUNC(JSB_glBlendEquation)

bool JSB_glBlendEquationSeparate(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 2);
    GLenum modeRGB, modeAlpha;
    JSB_GL_READ_ARGS(s, &modeRGB, &modeAlpha);
    JSB_GL_CHECK_ERROR(isBlendEquation(modeRGB), GL_INVALID_ENUM);
    // Both modes are checked before GL is called, so a bad alpha mode does not leave the RGB
    // equation changed.
    JSB_GL_CHECK_ERROR(isBlendEquation(modeAlpha), GL_INVALID_ENUM);
    glBlendEquationSeparate(modeRGB, modeAlpha);
    return true;
}
SE_BIND_FUNC(JSB_glBlendEquationSeparate)

bool JSB_glBlendFunc(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 2);
    GLenum sfactor, dfactor;
    JSB_GL_READ_ARGS(s, &sfactor, &dfactor);
    JSB_GL_CHECK_ERROR(isValidBlendFactorPair(sfactor, dfactor), GL_INVALID_OPERATION);
    glBlendFunc(sfactor, dfactor);
    return true;
}
SE_BIND_FUNC(JSB_glBlendFunc)

bool JSB_glBlendFuncSeparate(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 4);
    GLenum srcRGB, dstRGB, srcAlpha, dstAlpha;
    JSB_GL_READ_ARGS(s, &srcRGB, &dstRGB, &srcAlpha, &dstAlpha);
    // The mixing rule is applied to the RGB pair only; the alpha factors go to GL as they come.
    JSB_GL_CHECK_ERROR(isValidBlendFactorPair(srcRGB, dstRGB), GL_INVALID_OPERATION);
    glBlendFuncSeparate(srcRGB, dstRGB, srcAlpha, dstAlpha);
    return true;
}
SE_BIND_FUNC(JSB_glBlendFuncSeparate)

bool JSB_glClear(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 1);
    GLenum mask;
    JSB_GL_READ_ARGS(s, &mask);
    glClear(mask);
    return true;
}
SE_BIND_FUNC(JSB_glClear)

bool JSB_glClearColor(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 4);
    GLfloat red, green, blue, alpha;
    JSB_GL_READ_ARGS(s, &red, &green, &blue, &alpha);
    glClearColor(red, green, blue, alpha);
    return true;
}
SE_BIND_FUNC(JSB_glClearColor)

bool JSB_glClearDepthf(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 1);
    GLfloat depth;
    JSB_GL_READ_ARGS(s, &depth);
    glClearDepthf(depth);
    return true;
}
SE_BIND_FUNC(JSB_glClearDepthf)

bool JSB_glClearStencil(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 1);
    GLint stencil;
    JSB_GL_READ_ARGS(s, &stencil);
    glClearStencil(stencil);
    return true;
}
SE_BIND_FUNC(JSB_glClearStencil)

bool JSB_glColorMask(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 4);
    GLboolean red, green, blue, alpha;
    JSB_GL_READ_ARGS(s, &red, &green, &blue, &alpha);
    glColorMask(red, green, blue, alpha);
    return true;
}
SE_BIND_FUNC(JSB_glColorMask)

bool JSB_glCullFace(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 1);
    GLenum mode;
    JSB_GL_READ_ARGS(s, &mode);
    glCullFace(mode);
    return true;
}
SE_BIND_FUNC(JSB_glCullFace)

bool JSB_glDepthFunc(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 1);
    GLenum func;
    JSB_GL_READ_ARGS(s, &func);
    glDepthFunc(func);
    return true;
}
SE_BIND_FUNC(JSB_glDepthFunc)

bool JSB_glDepthMask(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 1);
    GLboolean flag;
    JSB_GL_READ_ARGS(s, &flag);
    glDepthMask(flag);
    return true;
}
SE_BIND_FUNC(JSB_glDepthMask)

bool JSB_glDepthRangef(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 2);
    GLfloat zNear, zFar;
    JSB_GL_READ_ARGS(s, &zNear, &zFar);
    // This is a WebGL rule that GL itself does not enforce. Equal values pass, so a range of 0.5
    // to 0.5 is accepted.
    JSB_GL_CHECK_ERROR(zNear <= zFar, GL_INVALID_OPERATION);
    glDepthRangef(zNear, zFar);
    return true;
}
SE_BIND_FUNC(JSB_glDepthRangef)

bool JSB_glDisable(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 1);
    GLenum cap;
    JSB_GL_READ_ARGS(s, &cap);
    glDisable(cap);
    return true;
}
SE_BIND_FUNC(JSB_glDisable)

bool JSB_glDisableVertexAttribArray(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 1);
    GLuint index;
    JSB_GL_READ_ARGS(s, &index);
    pellum2d::pmDisableVertexAttribArray(index);
    return true;
}
SE_BIND_FUNC(JSB_glDisableVertexAttribArray)

bool JSB_glEnable(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 1);
    // Tested on the raw value before conversion, so a missing constant is reported as a bad enum
    // whatever the conversion would make of null or undefined.
    JSB_GL_CHECK_ERROR(!s.args()[0].isNullOrUndefined(), GL_INVALID_ENUM);
    GLenum cap;
    JSB_GL_READ_ARGS(s, &cap);
    JSB_GL_CHECK_ERROR(isEnableCap(cap), GL_INVALID_ENUM);
    glEnable(cap);
    return true;
}
SE_BIND_FUNC(JSB_glEnable)

bool JSB_glEnableVertexAttribArray(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 1);
    GLuint index;
    JSB_GL_READ_ARGS(s, &index);
    pellum2d::pmEnableVertexAttribArray(index);
    return true;
}
SE_BIND_FUNC(JSB_glEnableVertexAttribArray)

bool JSB_glFinish(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 0);
    glFinish();
    return true;
}
SE_BIND_FUNC(JSB_glFinish)

bool JSB_glFlush(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 0);
    glFlush();
    return true;
}
SE_BIND_FUNC(JSB_glFlush)

bool JSB_glFrontFace(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 1);
    GLenum mode;
    JSB_GL_READ_ARGS(s, &mode);
    glFrontFace(mode);
    return true;
}
SE_BIND_FUNC(JSB_glFrontFace)

bool JSB_glHint(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 2);
    GLenum target, mode;
    JSB_GL_READ_ARGS(s, &target, &mode);
    glHint(target, mode);
    return true;
}
SE_BIND_FUNC(JSB_glHint)

bool JSB_glIsEnabled(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 1);
    GLenum cap;
    JSB_GL_READ_ARGS(s, &cap);
    // The capability is not filtered through isEnableCap. For one GL does not know, the answer is
    // false and GL's own error stays pending until JSB_glGetError fetches it.
    s.rval().setBoolean(glIsEnabled(cap) != 0);
    return true;
}
SE_BIND_FUNC(JSB_glIsEnabled)

bool JSB_glLineWidth(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 1);
    GLfloat width;
    JSB_GL_READ_ARGS(s, &width);
    glLineWidth(width);
    return true;
}
SE_BIND_FUNC(JSB_glLineWidth)

bool JSB_glPixelStorei(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 2);
    // As in JSB_glEnable, a null or undefined name is caught before conversion and reported as a
    // bad enum.
    JSB_GL_CHECK_ERROR(!s.args()[0].isNullOrUndefined(), GL_INVALID_ENUM);
    GLenum pname;
    GLint param;
    JSB_GL_READ_ARGS(s, &pname, &param);
    JSB_GL_CHECK_ERROR(jsb_gl_is_pixel_store_name(pname), GL_INVALID_ENUM);
    pellum2d::pmPixelStorei(pname, param);
    return true;
}
SE_BIND_FUNC(JSB_glPixelStorei)

bool JSB_glPolygonOffset(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 2);
    GLfloat factor, units;
    JSB_GL_READ_ARGS(s, &factor, &units);
    glPolygonOffset(factor, units);
    return true;
}
SE_BIND_FUNC(JSB_glPolygonOffset)

bool JSB_glSampleCoverage(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 2);
    GLfloat value;
    GLboolean invert;
    JSB_GL_READ_ARGS(s, &value, &invert);
    glSampleCoverage(value, invert);
    return true;
}
SE_BIND_FUNC(JSB_glSampleCoverage)

bool JSB_glScissor(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 4);
    GLint x, y;
    GLsizei width, height;
    JSB_GL_READ_ARGS(s, &x, &y, &width, &height);
    pellum2d::pmScissor(x, y, width, height);
    return true;
}
SE_BIND_FUNC(JSB_glScissor)

bool JSB_glStencilFunc(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 3);
    GLenum func, mask;
    GLint ref;
    JSB_GL_READ_ARGS(s, &func, &ref, &mask);
    glStencilFunc(func, ref, mask);
    return true;
}
SE_BIND_FUNC(JSB_glStencilFunc)

bool JSB_glStencilFuncSeparate(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 4);
    GLenum face, func, mask;
    GLint ref;
    JSB_GL_READ_ARGS(s, &face, &func, &ref, &mask);
    glStencilFuncSeparate(face, func, ref, mask);
    return true;
}
SE_BIND_FUNC(JSB_glStencilFuncSeparate)

bool JSB_glStencilMask(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 1);
    GLuint mask;
    JSB_GL_READ_ARGS(s, &mask);
    glStencilMask(mask);
    return true;
}
SE_BIND_FUNC(JSB_glStencilMask)

bool JSB_glStencilMaskSeparate(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 2);
    GLenum face;
    GLuint mask;
    JSB_GL_READ_ARGS(s, &face, &mask);
    glStencilMaskSeparate(face, mask);
    return true;
}
SE_BIND_FUNC(JSB_glStencilMaskSeparate)

bool JSB_glStencilOp(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 3);
    GLenum fail, zfail, zpass;
    JSB_GL_READ_ARGS(s, &fail, &zfail, &zpass);
    glStencilOp(fail, zfail, zpass);
    return true;
}
SE_BIND_FUNC(JSB_glStencilOp)

bool JSB_glStencilOpSeparate(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 4);
    GLenum face, fail, zfail, zpass;
    JSB_GL_READ_ARGS(s, &face, &fail, &zfail, &zpass);
    glStencilOpSeparate(face, fail, zfail, zpass);
    return true;
}
SE_BIND_FUNC(JSB_glStencilOpSeparate)

bool JSB_glGetError(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 0);
    // Errors recorded by the bindings are reported before GL's own and cleared once read. If both
    // are pending, the first call returns the recorded code and the next one asks GL.
    if (__glErrorCode != GL_NO_ERROR) {
        s.rval().setUint32(__glErrorCode);
        __glErrorCode = GL_NO_ERROR;
    } else {
        s.rval().setUint32(glGetError());
    }
    return true;
}
SE_BIND_FUNC(JSB_glGetError)

// ---------------------------------------------------------------------------------------------
// Draws and read-back

bool JSB_glDrawArrays(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 3);
    GLenum mode;
    GLint first;
    GLsizei count;
    JSB_GL_READ_ARGS(s, &mode, &first, &count);
    // Checked first because the later bounds helper lets a negative first through instead of
    // reporting it.
    JSB_GL_CHECK_ERROR(first >= 0, GL_INVALID_VALUE);
    JSB_GL_CHECK_ERROR(currentProgram() > 0, GL_INVALID_OPERATION);
    const int64_t bufferSize = boundBufferSize(GL_ARRAY_BUFFER);
    const int64_t vertexSize = pellum2d::pmGetBufferDataSize();
    // For a positive count, the vertices before first are included: with a vertexSize of 12, first
    // 2 and count 3 need 12 * 5 = 60 bytes. A zero or negative count gives nothing positive, so it
    // passes both measures and GL answers for it.
    const int64_t needed = count > 0 ? vertexSize * (static_cast<int64_t>(count) + first)
                                     : vertexSize * static_cast<int64_t>(count);
    JSB_GL_CHECK_ERROR(needed <= bufferSize, GL_INVALID_OPERATION);
    // The measure above ignores strides, offsets and other buffers; this one does not.
    JSB_GL_CHECK_ERROR(jsb_gl_draw_arrays_in_bounds(first, count), GL_INVALID_OPERATION);
    glDrawArrays(mode, first, count);
    return true;
}
SE_BIND_FUNC(JSB_glDrawArrays)

bool JSB_glDrawElements(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 4);
    const se::ValueArray& args = s.args();
    GLenum mode, type;
    GLsizei count;
    GLint offset = 0;
    // Only three arguments are read here. The offset is handled apart because it may be something
    // other than a number, in which case it stays 0.
    bool ok = jsb_gl_read_args(args, &mode, &count, &type);
    if (args[3].isNumber()) {
        // The read stands on the left of && so that it runs even when an earlier conversion has
        // failed.
        ok = jsb_gl_read(args[3], &offset) && ok;
    }
    JSB_GL_CHECK_CONVERSION(ok);
    // 32-bit indices are refused here, which lets largestIndex deal with one- and two-byte indices
    // only.
    JSB_GL_CHECK_ERROR(type == GL_UNSIGNED_BYTE || type == GL_UNSIGNED_SHORT, GL_INVALID_ENUM);
    const GLint indexSize = type == GL_UNSIGNED_BYTE ? 1 : 2;
    // This and the alignment test below set up what indicesInBounds takes for granted: an offset
    // that is aligned and not negative.
    JSB_GL_CHECK_ERROR(count >= 0 && offset >= 0, GL_INVALID_VALUE);
    JSB_GL_CHECK_ERROR(offset % indexSize == 0, GL_INVALID_OPERATION);
    JSB_GL_CHECK_ERROR(currentProgram() > 0, GL_INVALID_OPERATION);
    GLint elementBuffer = 0;
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elementBuffer);
    // Without an element buffer, GL would take the offset as a client memory address and read
    // indices from there.
    JSB_GL_CHECK_ERROR(elementBuffer > 0, GL_INVALID_OPERATION);
    // A count of 0 skips the check, because it reads no indices and an empty range cannot be
    // mapped.
    JSB_GL_CHECK_ERROR(count == 0 || indicesInBounds(count, indexSize, offset), GL_INVALID_OPERATION);
    // Widened to pointer size first, since GL takes the byte offset in the form of a pointer.
    glDrawElements(mode, count, type, reinterpret_cast<const GLvoid*>(static_cast<intptr_t>(offset)));
    return true;
}
SE_BIND_FUNC(JSB_glDrawElements)

bool JSB_glReadPixels(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 7);
    GLint x, y;
    GLsizei width, height;
    GLenum format, type;
    GLView pixels;
    JSB_GL_READ_ARGS(s, &x, &y, &width, &height, &format, &type, &pixels);
    JSB_GL_CHECK_ERROR(format == GL_ALPHA || format == GL_RGB || format == GL_RGBA, GL_INVALID_ENUM);
    // GL writes straight into the script's memory: it must be there and large enough.
    const int64_t pixelBytes = packedPixelBytes(format, type);
    // A result of 0 means the type is unknown to packedPixelBytes. It has to be refused here,
    // since a pixel size of 0 would make the size test below pass for any view.
    JSB_GL_CHECK_ERROR(pixelBytes > 0, GL_INVALID_ENUM);
    JSB_GL_CHECK_ERROR(pixels.data != nullptr, GL_INVALID_VALUE);
    // Compares what GL will write, with row padding and skips included, against the length of the
    // view. An exact fit is allowed.
    JSB_GL_CHECK_ERROR(readPixelsBytes(width, height, pixelBytes) <= pixels.byteLength, GL_INVALID_OPERATION);
    glReadPixels(x, y, width, height, format, type, pixels.data);
    return true;
}
SE_BIND_FUNC(JSB_glReadPixels)

bool jsb_gl_is_pixel_store_name(GLenum pname) {
    // The first three names are pellum2d constants for WebGL-only settings. Row length and skip
    // settings are left out, so scripts cannot set them through JSB_glPixelStorei.
    switch (pname) {
        case pellum2d::PM_UNPACK_FLIP_Y_WEBGL:
        case pellum2d::PM_UNPACK_PREMULTIPLY_ALPHA_WEBGL:
        case pellum2d::PM_UNPACK_COLORSPACE_CONVERSION_WEBGL:
        case GL_UNPACK_ALIGNMENT:
        case GL_PACK_ALIGNMENT:
            return true;
        default:
            return false;
    }
}

// Used by the command flush, which replays draws without the WebGL checks but must still keep
// GL inside the bound buffers.
bool jsb_gl_draw_arrays_in_bounds(GLint first, GLsizei count) {
    // Turns a start and a count into the last vertex read: first 4 and count 3 read vertices 4, 5
    // and 6. The sum is widened first so that it cannot overflow, and a count of 0 or less reads
    // no vertex at all.
    return count <= 0 || first < 0 || enabledAttributesCover(static_cast<int64_t>(first) + count - 1);
}

// Counterpart of the tests in JSB_glDrawElements for callers outside the bindings. It answers true
// or false and records no error, and leaves the current program unchecked.
bool jsb_gl_draw_elements_in_bounds(GLsizei count, GLenum type, GLint offset) {
    if (count <= 0) {
        return true;
    }
    // Settled before the size is derived, because the line below takes every type other than
    // GL_UNSIGNED_BYTE to be two bytes wide.
    if ((type != GL_UNSIGNED_BYTE && type != GL_UNSIGNED_SHORT) || offset < 0) {
        return false;
    }
    const GLint indexSize = type == GL_UNSIGNED_BYTE ? 1 : 2;
    GLint elementBuffer = 0;
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elementBuffer);
    // With 2-byte indices an offset of 3 is refused, and so is any draw without an element buffer,
    // whose offset would otherwise be read as an address.
    if (elementBuffer <= 0 || offset % indexSize != 0) {
        return false;
    }
    // By now count is positive and offset is aligned and not negative, as indicesInBounds
    // requires.
    return indicesInBounds(count, indexSize, offset);
}
