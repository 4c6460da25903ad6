// `__gl._flushCommands`: replays a batch of GL calls that the script wrote as float records
// into one buffer, so that a frame's state changes cost one crossing into native code. Every
// record is read in place and must lie wholly inside the buffer; the replay stops at the first
// one that does not.
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "jsb_opengl_internal.h"
#include "renderer/gfx/PMGLStateCache.h"

namespace {

// Record lengths by operation code, the code included. 0: no such operation. A negative value
// -k marks a vector record: k fixed floats (code, location or index, [transpose,] n) then n
// values.
constexpr int kRecordLength[98] = {
    2,  3,  0,  3,  3,  3,  3,  5,  2,  3,   // 0-9
    3,  5,  0,  0,  2,  5,  2,  2,  5,  0,   // 10-19
    2,  0,  0,  9,  9,  2,  2,  2,  2,  2,   // 20-29
    2,  2,  2,  2,  3,  3,  2,  2,  4,  5,   // 30-39
    2,  2,  1,  1,  5,  6,  2,  2,  3,  2,   // 40-49
    2,  3,  3,  5,  3,  5,  0,  4,  5,  2,   // 50-59
    3,  4,  5,  0,  4,  4,  0,  3,  -3, 3,   // 60-69
    -3, 4,  -3, 4,  -3, 5,  -3, 5,  -3, 6,   // 70-79
    -3, 6,  -3, -4, -4, -4, 2,  2,  3,  4,   // 80-89
    5,  6,  -3, -3, -3, -3, 7,  5,           // 90-97
};

inline float readFloat(const uint8_t* base, size_t index) {
    float value;
    memcpy(&value, base + index * sizeof(float), sizeof(float));
    return value;
}

// Enums, names, masks and indices: truncated toward zero, negatives and NaN as 0.
inline GLuint toUnsigned(float f) {
    if (!(f > 0.0f)) {
        return 0;
    }
    if (f >= 4294967295.0f) {
        return std::numeric_limits<GLuint>::max();
    }
    return static_cast<GLuint>(f);
}

// Positions, sizes, counts, locations, levels and signed parameters.
inline GLint toSigned(float f) {
    if (std::isnan(f)) {
        return 0;
    }
    if (f >= 2147483647.0f) {
        return std::numeric_limits<GLint>::max();
    }
    if (f <= -2147483648.0f) {
        return std::numeric_limits<GLint>::min();
    }
    return static_cast<GLint>(f);
}

inline GLboolean toBoolean(float f) { return toSigned(f) != 0 ? GL_TRUE : GL_FALSE; }

// Integer uniform vectors need their values as GLint, converted for the one call.
template <void (*Uniform)(GLint, GLsizei, const GLint*)>
void uniformIntVector(GLint location, GLsizei vectors, const uint8_t* base, size_t first, GLint n) {
    std::vector<GLint> values(static_cast<size_t>(n));
    for (GLint i = 0; i < n; ++i) {
        values[static_cast<size_t>(i)] = toSigned(readFloat(base, first + static_cast<size_t>(i)));
    }
    Uniform(location, vectors, values.data());
}

void glUniform1ivCall(GLint l, GLsizei c, const GLint* v) { glUniform1iv(l, c, v); }
void glUniform2ivCall(GLint l, GLsizei c, const GLint* v) { glUniform2iv(l, c, v); }
void glUniform3ivCall(GLint l, GLsizei c, const GLint* v) { glUniform3iv(l, c, v); }
void glUniform4ivCall(GLint l, GLsizei c, const GLint* v) { glUniform4iv(l, c, v); }

} // namespace

bool JSB_glFlushCommand(se::State& s) {
    const se::ValueArray& args = s.args();
    JSB_GL_CHECK_ARGC(s, 3);
    SE_PRECONDITION2(args[0].isNumber(), false, "arg0 isn't a number!");
    const uint32_t length = args[0].toUint32();
    GLView view;
    SE_PRECONDITION2(jsb_gl_read(args[1], &view), false, "Convert arg1 as typed array failed!");
    SE_PRECONDITION2(args[2].isNumber(), false, "arg2 isn't a number!");
    if (length == 0) {
        return true;
    }
    return jsb_gl_replay_commands(static_cast<const uint8_t*>(view.data), static_cast<size_t>(view.byteLength),
                                  length);
}
SE_BIND_FUNC(JSB_glFlushCommand)

// As JSB_GL_CHECK_ERROR, naming the binding the script called in the log line.
#define REPLAY_CHECK(condition, errorCode)                                                        \
    do {                                                                                          \
        if (!(condition)) {                                                                       \
            SE_LOGE("jsb: ERROR: File %s: Line: %d, Function: %s\n", __FILE__, __LINE__, "JSB_glFlushCommand"); \
            jsb_gl_set_error(errorCode);                                                          \
            return false;                                                                         \
        }                                                                                         \
    } while (0)

bool jsb_gl_replay_commands(const uint8_t* base, size_t byteLength, uint32_t length) {
    const size_t available = base != nullptr ? byteLength / sizeof(float) : 0;
    const size_t end = length;
    size_t cursor = 0;

#define ARG_U(i) toUnsigned(readFloat(base, cursor + (i)))
#define ARG_I(i) toSigned(readFloat(base, cursor + (i)))
#define ARG_F(i) readFloat(base, cursor + (i))
#define ARG_B(i) toBoolean(readFloat(base, cursor + (i)))
#define VALUES(i) reinterpret_cast<const GLfloat*>(base + (cursor + (i)) * sizeof(float))

    while (cursor < end) {
        // Every record must lie inside the buffer, whatever `length` claims.
        REPLAY_CHECK(cursor < available, GL_INVALID_VALUE);
        const GLuint code = ARG_U(0);
        REPLAY_CHECK(code < 98 && kRecordLength[code] != 0, GL_INVALID_ENUM);
        const int shape = kRecordLength[code];
        size_t recordLength;
        GLint n = 0;
        if (shape > 0) {
            recordLength = static_cast<size_t>(shape);
        } else {
            const size_t fixed = static_cast<size_t>(-shape);
            REPLAY_CHECK(cursor + fixed <= available, GL_INVALID_VALUE);
            n = ARG_I(fixed - 1);
            REPLAY_CHECK(n >= 0, GL_INVALID_VALUE);
            recordLength = fixed + static_cast<size_t>(n);
        }
        REPLAY_CHECK(recordLength <= available - cursor, GL_INVALID_VALUE);

        switch (code) {
            case 0: pellum2d::pmActiveTexture(ARG_U(1)); break;
            case 1: glAttachShader(ARG_U(1), ARG_U(2)); break;
            case 3: pellum2d::pmBindBuffer(ARG_U(1), ARG_U(2)); break;
            case 4: {
                REPLAY_CHECK(ARG_U(1) == GL_FRAMEBUFFER, GL_INVALID_ENUM);
                const GLuint name = ARG_U(2);
                pellum2d::pmBindFramebuffer(GL_FRAMEBUFFER, name == 0 ? static_cast<GLuint>(__defaultFbo) : name);
                break;
            }
            case 5: glBindRenderbuffer(ARG_U(1), ARG_U(2)); break;
            case 6: pellum2d::pmBindTexture(ARG_U(1), ARG_U(2)); break;
            case 7: glBlendColor(ARG_F(1), ARG_F(2), ARG_F(3), ARG_F(4)); break;
            case 8: glBlendEquation(ARG_U(1)); break;
            case 9: glBlendEquationSeparate(ARG_U(1), ARG_U(2)); break;
            case 10: glBlendFunc(ARG_U(1), ARG_U(2)); break;
            case 11: glBlendFuncSeparate(ARG_U(1), ARG_U(2), ARG_U(3), ARG_U(4)); break;
            case 14: glClear(ARG_U(1)); break;
            case 15: glClearColor(ARG_F(1), ARG_F(2), ARG_F(3), ARG_F(4)); break;
            case 16: glClearDepthf(ARG_F(1)); break;
            case 17: glClearStencil(ARG_I(1)); break;
            case 18: glColorMask(ARG_B(1), ARG_B(2), ARG_B(3), ARG_B(4)); break;
            case 20: glCompileShader(ARG_U(1)); break;
            case 23:
                glCopyTexImage2D(ARG_U(1), ARG_I(2), ARG_U(3), ARG_I(4), ARG_I(5), ARG_I(6), ARG_I(7), ARG_I(8));
                break;
            case 24:
                glCopyTexSubImage2D(ARG_U(1), ARG_I(2), ARG_I(3), ARG_I(4), ARG_I(5), ARG_I(6), ARG_I(7), ARG_I(8));
                break;
            case 25: glCullFace(ARG_U(1)); break;
            case 26: jsb_gl_delete_object(WebGLObject::BUFFER, nullptr, ARG_U(1)); break;
            case 27: jsb_gl_delete_object(WebGLObject::FRAMEBUFFER, nullptr, ARG_U(1)); break;
            case 28: jsb_gl_delete_object(WebGLObject::PROGRAM, nullptr, ARG_U(1)); break;
            case 29: jsb_gl_delete_object(WebGLObject::RENDERBUFFER, nullptr, ARG_U(1)); break;
            case 30: jsb_gl_delete_object(WebGLObject::SHADER, nullptr, ARG_U(1)); break;
            case 31: jsb_gl_delete_object(WebGLObject::TEXTURE, nullptr, ARG_U(1)); break;
            case 32: glDepthFunc(ARG_U(1)); break;
            case 33: glDepthMask(ARG_B(1)); break;
            case 34: glDepthRangef(ARG_F(1), ARG_F(2)); break;
            case 35: glDetachShader(ARG_U(1), ARG_U(2)); break;
            case 36: glDisable(ARG_U(1)); break;
            case 37: pellum2d::pmDisableVertexAttribArray(ARG_U(1)); break;
            case 38:
                // A draw that would read past a buffer is skipped; the rest of the batch runs.
                if (jsb_gl_draw_arrays_in_bounds(ARG_I(2), ARG_I(3))) {
                    glDrawArrays(ARG_U(1), ARG_I(2), ARG_I(3));
                } else {
                    jsb_gl_set_error(GL_INVALID_OPERATION);
                }
                break;
            case 39:
                if (jsb_gl_draw_elements_in_bounds(ARG_I(2), ARG_U(3), ARG_I(4))) {
                    glDrawElements(ARG_U(1), ARG_I(2), ARG_U(3),
                                   reinterpret_cast<const GLvoid*>(static_cast<intptr_t>(ARG_I(4))));
                } else {
                    jsb_gl_set_error(GL_INVALID_OPERATION);
                }
                break;
            case 40: glEnable(ARG_U(1)); break;
            case 41: pellum2d::pmEnableVertexAttribArray(ARG_U(1)); break;
            case 42: glFinish(); break;
            case 43: glFlush(); break;
            case 44: WEBGL_framebufferRenderbuffer(ARG_U(1), ARG_U(2), ARG_U(3), ARG_U(4)); break;
            case 45: glFramebufferTexture2D(ARG_U(1), ARG_U(2), ARG_U(3), ARG_U(4), ARG_I(5)); break;
            case 46: glFrontFace(ARG_U(1)); break;
            case 47: glGenerateMipmap(ARG_U(1)); break;
            case 48: glHint(ARG_U(1), ARG_U(2)); break;
            case 49: glLineWidth(ARG_F(1)); break;
            case 50: glLinkProgram(ARG_U(1)); break;
            case 51:
                // A setting pixelStorei refuses ends the replay, as a bad framebuffer target does.
                REPLAY_CHECK(jsb_gl_is_pixel_store_name(ARG_U(1)), GL_INVALID_ENUM);
                pellum2d::pmPixelStorei(ARG_U(1), ARG_I(2));
                break;
            case 52: glPolygonOffset(ARG_F(1), ARG_F(2)); break;
            case 53: jsb_gl_renderbuffer_storage(ARG_U(1), ARG_U(2), ARG_I(3), ARG_I(4)); break;
            case 54: glSampleCoverage(ARG_F(1), ARG_B(2)); break;
            case 55: pellum2d::pmScissor(ARG_I(1), ARG_I(2), ARG_I(3), ARG_I(4)); break;
            case 57: glStencilFunc(ARG_U(1), ARG_I(2), ARG_U(3)); break;
            case 58: glStencilFuncSeparate(ARG_U(1), ARG_U(2), ARG_I(3), ARG_U(4)); break;
            case 59: glStencilMask(ARG_U(1)); break;
            case 60: glStencilMaskSeparate(ARG_U(1), ARG_U(2)); break;
            case 61: glStencilOp(ARG_U(1), ARG_U(2), ARG_U(3)); break;
            case 62: glStencilOpSeparate(ARG_U(1), ARG_U(2), ARG_U(3), ARG_U(4)); break;
            case 64: glTexParameterf(ARG_U(1), ARG_U(2), ARG_F(3)); break;
            case 65: glTexParameteri(ARG_U(1), ARG_U(2), ARG_I(3)); break;
            case 67: glUniform1f(ARG_I(1), ARG_F(2)); break;
            case 68: glUniform1fv(ARG_I(1), n, VALUES(3)); break;
            case 69: glUniform1i(ARG_I(1), ARG_I(2)); break;
            case 70: uniformIntVector<glUniform1ivCall>(ARG_I(1), n, base, cursor + 3, n); break;
            case 71: glUniform2f(ARG_I(1), ARG_F(2), ARG_F(3)); break;
            case 72: glUniform2fv(ARG_I(1), n / 2, VALUES(3)); break;
            case 73: glUniform2i(ARG_I(1), ARG_I(2), ARG_I(3)); break;
            case 74: uniformIntVector<glUniform2ivCall>(ARG_I(1), n / 2, base, cursor + 3, n); break;
            case 75: glUniform3f(ARG_I(1), ARG_F(2), ARG_F(3), ARG_F(4)); break;
            case 76: glUniform3fv(ARG_I(1), n / 3, VALUES(3)); break;
            case 77: glUniform3i(ARG_I(1), ARG_I(2), ARG_I(3), ARG_I(4)); break;
            case 78: uniformIntVector<glUniform3ivCall>(ARG_I(1), n / 3, base, cursor + 3, n); break;
            case 79: glUniform4f(ARG_I(1), ARG_F(2), ARG_F(3), ARG_F(4), ARG_F(5)); break;
            case 80: glUniform4fv(ARG_I(1), n / 4, VALUES(3)); break;
            case 81: glUniform4i(ARG_I(1), ARG_I(2), ARG_I(3), ARG_I(4), ARG_I(5)); break;
            case 82: uniformIntVector<glUniform4ivCall>(ARG_I(1), n / 4, base, cursor + 3, n); break;
            case 83: glUniformMatrix2fv(ARG_I(1), n / 4, ARG_B(2), VALUES(4)); break;
            case 84: glUniformMatrix3fv(ARG_I(1), n / 9, ARG_B(2), VALUES(4)); break;
            case 85: glUniformMatrix4fv(ARG_I(1), n / 16, ARG_B(2), VALUES(4)); break;
            case 86: glUseProgram(ARG_U(1)); break;
            case 87: glValidateProgram(ARG_U(1)); break;
            case 88: glVertexAttrib1f(ARG_U(1), ARG_F(2)); break;
            case 89: glVertexAttrib2f(ARG_U(1), ARG_F(2), ARG_F(3)); break;
            case 90: glVertexAttrib3f(ARG_U(1), ARG_F(2), ARG_F(3), ARG_F(4)); break;
            case 91: glVertexAttrib4f(ARG_U(1), ARG_F(2), ARG_F(3), ARG_F(4), ARG_F(5)); break;
            case 92:
            case 93:
            case 94:
            case 95: {
                // GL reads its full vector from the values, whatever n says: they must all be
                // inside the buffer.
                const size_t components = code - 91;
                REPLAY_CHECK(cursor + 3 + components <= available, GL_INVALID_VALUE);
                const auto index = static_cast<GLuint>(ARG_I(1));
                if (code == 92) glVertexAttrib1fv(index, VALUES(3));
                else if (code == 93) glVertexAttrib2fv(index, VALUES(3));
                else if (code == 94) glVertexAttrib3fv(index, VALUES(3));
                else glVertexAttrib4fv(index, VALUES(3));
                break;
            }
            case 96:
                // As the direct call: without an array buffer the offset would be an address.
                if (ARG_U(1) <= 15 && boundArrayBuffer() == 0) {
                    jsb_gl_set_error(GL_INVALID_OPERATION);
                    break;
                }
                pellum2d::pmVertexAttribPointer(ARG_U(1), ARG_I(2), ARG_U(3), ARG_B(4), ARG_I(5),
                                                reinterpret_cast<const GLvoid*>(static_cast<intptr_t>(ARG_I(6))));
                break;
            case 97: pellum2d::pmViewport(ARG_I(1), ARG_I(2), ARG_I(3), ARG_I(4)); break;
            default: break;
        }
        cursor += recordLength;
    }

#undef ARG_U
#undef ARG_I
#undef ARG_F
#undef ARG_B
#undef VALUES
#undef REPLAY_CHECK
    return true;
}
