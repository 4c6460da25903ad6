// `__gl._flushCommands`: replays a batch of GL calls that the script wrote as float records
// into one buffer, so that a frame's state changes cost one crossing into native code. Every
// record is read in place and must lie wholly inside the buffer; the replay stops at the first
// one that does not.
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "jsb_opengl_internal.h"
#include "renderer/gfx/PMGLStateCache.h"

namespace {

constexpr uint32_t kOperationCount = 98;
// A code no operation has: codes past the table are replayed as this one, which is refused.
constexpr uint32_t kUnknownCode = 2;

// Floats each record has before its code's handler looks at it, the code included: the whole
// record for fixed-size operations; for vector operations the fixed part (code, location or
// index, [transpose,] n), after which the handler reads n and checks the n values. Codes with
// no operation count 1, so that they reach the handler that refuses them.
constexpr uint8_t kRecordLength[kOperationCount] = {
    2, 3, 1, 3, 3, 3, 3, 5, 2, 3,  // 0-9
    3, 5, 1, 1, 2, 5, 2, 2, 5, 1,  // 10-19
    2, 1, 1, 9, 9, 2, 2, 2, 2, 2,  // 20-29
    2, 2, 2, 2, 3, 3, 2, 2, 4, 5,  // 30-39
    2, 2, 1, 1, 5, 6, 2, 2, 3, 2,  // 40-49
    2, 3, 3, 5, 3, 5, 1, 4, 5, 2,  // 50-59
    3, 4, 5, 1, 4, 4, 1, 3, 3, 3,  // 60-69
    3, 4, 3, 4, 3, 5, 3, 5, 3, 6,  // 70-79
    3, 6, 3, 4, 4, 4, 2, 2, 3, 4,  // 80-89
    5, 6, 3, 3, 3, 3, 7, 5,        // 90-97
};

constexpr size_t longestRecord() {
    size_t longest = 0;
    for (uint8_t length : kRecordLength) {
        longest = length > longest ? length : longest;
    }
    return longest;
}
constexpr size_t kLongestRecord = longestRecord();

inline float readFloat(const uint8_t* base, size_t index) {
    float value;
    memcpy(&value, base + index * sizeof(float), sizeof(float));
    return value;
}

// Enums, names, masks and indices: truncated toward zero, negatives and NaN as 0.
GLuint toUnsignedAnyValue(float f) {
    if (!(f > 0.0f)) {
        return 0;
    }
    if (f >= 4294967295.0f) {
        return std::numeric_limits<GLuint>::max();
    }
    return static_cast<GLuint>(f);
}

// Positions, sizes, counts, locations, levels and signed parameters.
GLint toSignedAnyValue(float f) {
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

// The conversions every argument goes through. Where the processor's truncating conversion
// answers for itself (it yields one "indefinite" value for NaN and out-of-range input), only
// that value takes the comparisons above, and ordinary arguments cost one instruction and one
// well-predicted branch.
inline GLuint toUnsigned(float f) {
#if defined(__x86_64__)
    // Values of 2^31 and above take the long way too; GL enums and names are far below.
    const int truncated = _mm_cvttss_si32(_mm_set_ss(f));
    if (__builtin_expect(truncated >= 0, 1)) {
        return static_cast<GLuint>(truncated);
    }
#endif
    return toUnsignedAnyValue(f);
}

inline GLint toSigned(float f) {
#if defined(__x86_64__)
    const int truncated = _mm_cvttss_si32(_mm_set_ss(f));
    if (__builtin_expect(truncated != std::numeric_limits<int>::min(), 1)) {
        return truncated;
    }
#endif
    return toSignedAnyValue(f);
}

inline GLboolean toBoolean(float f) { return toSigned(f) != 0 ? GL_TRUE : GL_FALSE; }

// The operation code of a record, kUnknownCode for any value that names none.
uint32_t toCodeAnyValue(float f) {
    const GLuint code = toUnsignedAnyValue(f);
    return code < kOperationCount ? code : kUnknownCode;
}

// The operation code where the processor's truncation gives it; anything else (NaN, negative,
// too large) comes out as a value past the codes, for which toCodeAnyValue decides.
#if defined(__x86_64__)
using CodeFast = uint64_t;  // as the conversion gives it, spared a widening before the dispatch
#else
using CodeFast = uint32_t;
#endif
inline CodeFast toCodeFast(float f) {
#if defined(__x86_64__)
    return static_cast<uint64_t>(_mm_cvttss_si64(_mm_set_ss(f)));
#else
    return toCodeAnyValue(f);
#endif
}

// The four arguments after the code converted together, true when all four are non-negative
// (so that the truncation is exact and reads the same as GLint or GLuint); otherwise the record
// takes the conversions one by one. The four floats belong to the record itself.
inline bool fourNonNegativeIntegers(const uint8_t* record, int32_t out[4]) {
#if defined(__x86_64__)
    const __m128i truncated = _mm_cvttps_epi32(_mm_loadu_ps(reinterpret_cast<const float*>(record) + 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), truncated);
    return _mm_movemask_ps(_mm_castsi128_ps(truncated)) == 0;
#else
    (void)record;
    (void)out;
    return false;
#endif
}

// Integer uniform vectors need their values as GLint, converted for the one call; the common
// short vectors without a heap allocation.
template <void (*Uniform)(GLint, GLsizei, const GLint*)>
void uniformIntVector(GLint location, GLsizei vectors, const uint8_t* base, size_t first, GLint n) {
    constexpr GLint kOnStack = 64;
    GLint onStack[kOnStack];
    std::vector<GLint> onHeap;
    GLint* values = onStack;
    if (n > kOnStack) {
        onHeap.resize(static_cast<size_t>(n));
        values = onHeap.data();
    }
    for (GLint i = 0; i < n; ++i) {
        values[i] = toSigned(readFloat(base, first + static_cast<size_t>(i)));
    }
    Uniform(location, vectors, values);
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
    // Records start only inside the buffer, whatever `length` claims; a record that starts
    // inside may run past `length` but not past the buffer.
    const uint8_t* const bufferEnd = base + available * sizeof(float);
    const uint8_t* const startEnd = base + (end < available ? end : available) * sizeof(float);
    // Before this point every fixed-size record (and the fixed part of a vector record) lies
    // inside the buffer and before startEnd, so one comparison per record is all the checking
    // until the last few records.
    const uint8_t* const checkFrom =
        available >= kLongestRecord ? bufferEnd - (kLongestRecord - 1) * sizeof(float) : base;
    const uint8_t* const uncheckedEnd = checkFrom < startEnd ? checkFrom : startEnd;
    const uint8_t* record = base;
    CodeFast code;

#define ARG_U(i) toUnsigned(readFloat(record, (i)))
#define ARG_I(i) toSigned(readFloat(record, (i)))
#define ARG_F(i) readFloat(record, (i))
#define ARG_B(i) toBoolean(readFloat(record, (i)))
#define VALUES(i) reinterpret_cast<const GLfloat*>(record + (i) * sizeof(float))
#define REMAINING() (static_cast<size_t>(bufferEnd - record) / sizeof(float))
// A vector record: its fixed part (checked with the record head) ends with n, then n values.
#define VECTOR_RECORD(fixed)                                                      \
    n = ARG_I((fixed) - 1);                                                       \
    REPLAY_CHECK(n >= 0, GL_INVALID_VALUE);                                       \
    REPLAY_CHECK(static_cast<size_t>(n) <= REMAINING() - (fixed), GL_INVALID_VALUE); \
    recordLength = (fixed) + static_cast<size_t>(n)
// An operation that is one call; its record length is the table's, a constant here.
#define OP(c, call)                                \
    case c:                                        \
        call;                                      \
        record += kRecordLength[c] * sizeof(float); \
        continue
// An operation of four integer arguments (A the reader of each), a five-float record.
#define OP4(c, fn, A1, A2, A3, A4)                                                       \
    case c: {                                                                            \
        static_assert(kRecordLength[c] == 5, "four arguments after the code");           \
        int32_t v[4];                                                                    \
        if (__builtin_expect(fourNonNegativeIntegers(record, v), 1)) {                   \
            fn(v[0], v[1], v[2], v[3]);                                                  \
        } else {                                                                         \
            fn(A1(1), A2(2), A3(3), A4(4));                                              \
        }                                                                                \
        record += kRecordLength[c] * sizeof(float);                                      \
        continue;                                                                        \
    }

    for (;;) {
        if (__builtin_expect(record >= uncheckedEnd, 0)) {
            if (record >= startEnd) {
                break;
            }
            REPLAY_CHECK(kRecordLength[toCodeAnyValue(ARG_F(0))] <= REMAINING(), GL_INVALID_VALUE);
        }
        code = toCodeFast(ARG_F(0));
        // Set by the operations that are more than one call.
        size_t recordLength;
        GLint n = 0;

    dispatch:
        switch (code) {
            OP(0, pellum2d::pmActiveTexture(ARG_U(1)));
            OP(1, glAttachShader(ARG_U(1), ARG_U(2)));
            OP(3, pellum2d::pmBindBuffer(ARG_U(1), ARG_U(2)));
            case 4: {
                recordLength = kRecordLength[4];
                REPLAY_CHECK(ARG_U(1) == GL_FRAMEBUFFER, GL_INVALID_ENUM);
                const GLuint name = ARG_U(2);
                pellum2d::pmBindFramebuffer(GL_FRAMEBUFFER, name == 0 ? static_cast<GLuint>(__defaultFbo) : name);
                break;
            }
            OP(5, glBindRenderbuffer(ARG_U(1), ARG_U(2)));
            OP(6, pellum2d::pmBindTexture(ARG_U(1), ARG_U(2)));
            OP(7, glBlendColor(ARG_F(1), ARG_F(2), ARG_F(3), ARG_F(4)));
            OP(8, glBlendEquation(ARG_U(1)));
            OP(9, glBlendEquationSeparate(ARG_U(1), ARG_U(2)));
            OP(10, glBlendFunc(ARG_U(1), ARG_U(2)));
            OP4(11, glBlendFuncSeparate, ARG_U, ARG_U, ARG_U, ARG_U)
            OP(14, glClear(ARG_U(1)));
            OP(15, glClearColor(ARG_F(1), ARG_F(2), ARG_F(3), ARG_F(4)));
            OP(16, glClearDepthf(ARG_F(1)));
            OP(17, glClearStencil(ARG_I(1)));
            OP(18, glColorMask(ARG_B(1), ARG_B(2), ARG_B(3), ARG_B(4)));
            OP(20, glCompileShader(ARG_U(1)));
            case 23:
                recordLength = kRecordLength[23];
                glCopyTexImage2D(ARG_U(1), ARG_I(2), ARG_U(3), ARG_I(4), ARG_I(5), ARG_I(6), ARG_I(7), ARG_I(8));
                break;
            case 24:
                recordLength = kRecordLength[24];
                glCopyTexSubImage2D(ARG_U(1), ARG_I(2), ARG_I(3), ARG_I(4), ARG_I(5), ARG_I(6), ARG_I(7), ARG_I(8));
                break;
            OP(25, glCullFace(ARG_U(1)));
            OP(26, jsb_gl_delete_object(WebGLObject::BUFFER, nullptr, ARG_U(1)));
            OP(27, jsb_gl_delete_object(WebGLObject::FRAMEBUFFER, nullptr, ARG_U(1)));
            OP(28, jsb_gl_delete_object(WebGLObject::PROGRAM, nullptr, ARG_U(1)));
            OP(29, jsb_gl_delete_object(WebGLObject::RENDERBUFFER, nullptr, ARG_U(1)));
            OP(30, jsb_gl_delete_object(WebGLObject::SHADER, nullptr, ARG_U(1)));
            OP(31, jsb_gl_delete_object(WebGLObject::TEXTURE, nullptr, ARG_U(1)));
            OP(32, glDepthFunc(ARG_U(1)));
            OP(33, glDepthMask(ARG_B(1)));
            OP(34, glDepthRangef(ARG_F(1), ARG_F(2)));
            OP(35, glDetachShader(ARG_U(1), ARG_U(2)));
            OP(36, glDisable(ARG_U(1)));
            OP(37, pellum2d::pmDisableVertexAttribArray(ARG_U(1)));
            case 38:
                recordLength = kRecordLength[38];
                // A draw that would read past a buffer is skipped; the rest of the batch runs.
                if (jsb_gl_draw_arrays_in_bounds(ARG_I(2), ARG_I(3))) {
                    glDrawArrays(ARG_U(1), ARG_I(2), ARG_I(3));
                } else {
                    jsb_gl_set_error(GL_INVALID_OPERATION);
                }
                break;
            case 39:
                recordLength = kRecordLength[39];
                if (jsb_gl_draw_elements_in_bounds(ARG_I(2), ARG_U(3), ARG_I(4))) {
                    glDrawElements(ARG_U(1), ARG_I(2), ARG_U(3),
                                   reinterpret_cast<const GLvoid*>(static_cast<intptr_t>(ARG_I(4))));
                } else {
                    jsb_gl_set_error(GL_INVALID_OPERATION);
                }
                break;
            OP(40, glEnable(ARG_U(1)));
            OP(41, pellum2d::pmEnableVertexAttribArray(ARG_U(1)));
            OP(42, glFinish());
            OP(43, glFlush());
            OP4(44, WEBGL_framebufferRenderbuffer, ARG_U, ARG_U, ARG_U, ARG_U)
            OP(45, glFramebufferTexture2D(ARG_U(1), ARG_U(2), ARG_U(3), ARG_U(4), ARG_I(5)));
            OP(46, glFrontFace(ARG_U(1)));
            OP(47, glGenerateMipmap(ARG_U(1)));
            OP(48, glHint(ARG_U(1), ARG_U(2)));
            OP(49, glLineWidth(ARG_F(1)));
            OP(50, glLinkProgram(ARG_U(1)));
            case 51:
                recordLength = kRecordLength[51];
                // A setting pixelStorei refuses ends the replay, as a bad framebuffer target does.
                REPLAY_CHECK(jsb_gl_is_pixel_store_name(ARG_U(1)), GL_INVALID_ENUM);
                pellum2d::pmPixelStorei(ARG_U(1), ARG_I(2));
                break;
            OP(52, glPolygonOffset(ARG_F(1), ARG_F(2)));
            OP4(53, jsb_gl_renderbuffer_storage, ARG_U, ARG_U, ARG_I, ARG_I)
            OP(54, glSampleCoverage(ARG_F(1), ARG_B(2)));
            OP4(55, pellum2d::pmScissor, ARG_I, ARG_I, ARG_I, ARG_I)
            OP(57, glStencilFunc(ARG_U(1), ARG_I(2), ARG_U(3)));
            OP4(58, glStencilFuncSeparate, ARG_U, ARG_U, ARG_I, ARG_U)
            OP(59, glStencilMask(ARG_U(1)));
            OP(60, glStencilMaskSeparate(ARG_U(1), ARG_U(2)));
            OP(61, glStencilOp(ARG_U(1), ARG_U(2), ARG_U(3)));
            OP4(62, glStencilOpSeparate, ARG_U, ARG_U, ARG_U, ARG_U)
            OP(64, glTexParameterf(ARG_U(1), ARG_U(2), ARG_F(3)));
            OP(65, glTexParameteri(ARG_U(1), ARG_U(2), ARG_I(3)));
            OP(67, glUniform1f(ARG_I(1), ARG_F(2)));
            case 68: VECTOR_RECORD(3); glUniform1fv(ARG_I(1), n, VALUES(3)); break;
            OP(69, glUniform1i(ARG_I(1), ARG_I(2)));
            case 70: VECTOR_RECORD(3); uniformIntVector<glUniform1ivCall>(ARG_I(1), n, record, 3, n); break;
            OP(71, glUniform2f(ARG_I(1), ARG_F(2), ARG_F(3)));
            case 72: VECTOR_RECORD(3); glUniform2fv(ARG_I(1), n / 2, VALUES(3)); break;
            OP(73, glUniform2i(ARG_I(1), ARG_I(2), ARG_I(3)));
            case 74: VECTOR_RECORD(3); uniformIntVector<glUniform2ivCall>(ARG_I(1), n / 2, record, 3, n); break;
            OP(75, glUniform3f(ARG_I(1), ARG_F(2), ARG_F(3), ARG_F(4)));
            case 76: VECTOR_RECORD(3); glUniform3fv(ARG_I(1), n / 3, VALUES(3)); break;
            OP4(77, glUniform3i, ARG_I, ARG_I, ARG_I, ARG_I)
            case 78: VECTOR_RECORD(3); uniformIntVector<glUniform3ivCall>(ARG_I(1), n / 3, record, 3, n); break;
            OP(79, glUniform4f(ARG_I(1), ARG_F(2), ARG_F(3), ARG_F(4), ARG_F(5)));
            case 80: VECTOR_RECORD(3); glUniform4fv(ARG_I(1), n / 4, VALUES(3)); break;
            OP(81, glUniform4i(ARG_I(1), ARG_I(2), ARG_I(3), ARG_I(4), ARG_I(5)));
            case 82: VECTOR_RECORD(3); uniformIntVector<glUniform4ivCall>(ARG_I(1), n / 4, record, 3, n); break;
            case 83: VECTOR_RECORD(4); glUniformMatrix2fv(ARG_I(1), n / 4, ARG_B(2), VALUES(4)); break;
            case 84: VECTOR_RECORD(4); glUniformMatrix3fv(ARG_I(1), n / 9, ARG_B(2), VALUES(4)); break;
            case 85: VECTOR_RECORD(4); glUniformMatrix4fv(ARG_I(1), n / 16, ARG_B(2), VALUES(4)); break;
            OP(86, glUseProgram(ARG_U(1)));
            OP(87, glValidateProgram(ARG_U(1)));
            OP(88, glVertexAttrib1f(ARG_U(1), ARG_F(2)));
            OP(89, glVertexAttrib2f(ARG_U(1), ARG_F(2), ARG_F(3)));
            OP(90, glVertexAttrib3f(ARG_U(1), ARG_F(2), ARG_F(3), ARG_F(4)));
            OP(91, glVertexAttrib4f(ARG_U(1), ARG_F(2), ARG_F(3), ARG_F(4), ARG_F(5)));
            case 92:
            case 93:
            case 94:
            case 95: {
                VECTOR_RECORD(3);
                // GL reads its full vector from the values, whatever n says: they must all be
                // inside the buffer.
                const size_t components = code - 91;
                REPLAY_CHECK(3 + components <= REMAINING(), GL_INVALID_VALUE);
                const auto index = static_cast<GLuint>(ARG_I(1));
                if (code == 92) glVertexAttrib1fv(index, VALUES(3));
                else if (code == 93) glVertexAttrib2fv(index, VALUES(3));
                else if (code == 94) glVertexAttrib3fv(index, VALUES(3));
                else glVertexAttrib4fv(index, VALUES(3));
                break;
            }
            case 96:
                recordLength = kRecordLength[96];
                // As the direct call: without an array buffer the offset would be an address.
                if (ARG_U(1) <= 15 && boundArrayBuffer() == 0) {
                    jsb_gl_set_error(GL_INVALID_OPERATION);
                    break;
                }
                pellum2d::pmVertexAttribPointer(ARG_U(1), ARG_I(2), ARG_U(3), ARG_B(4), ARG_I(5),
                                                reinterpret_cast<const GLvoid*>(static_cast<intptr_t>(ARG_I(6))));
                break;
            OP4(97, pellum2d::pmViewport, ARG_I, ARG_I, ARG_I, ARG_I)
            case 2:
            case 12:
            case 13:
            case 19:
            case 21:
            case 22:
            case 56:
            case 63:
            case 66: REPLAY_CHECK(false, GL_INVALID_ENUM);
            default:
                // Not a code as truncated: the exact conversion gives one of the cases above.
                code = toCodeAnyValue(ARG_F(0));
                goto dispatch;
        }
        record += recordLength * sizeof(float);
    }
    REPLAY_CHECK(static_cast<size_t>(record - base) / sizeof(float) >= end, GL_INVALID_VALUE);

#undef ARG_U
#undef ARG_I
#undef ARG_F
#undef ARG_B
#undef VALUES
#undef VECTOR_RECORD
#undef REMAINING
#undef OP
#undef OP4
#undef REPLAY_CHECK
    return true;
}
