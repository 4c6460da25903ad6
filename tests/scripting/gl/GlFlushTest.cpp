// `__gl._flushCommands`: the float record format, its replay order, its error reports and the
// limits that keep the replay inside the script's buffer.
#include <limits>

#include "GlScriptTest.h"
#include "renderer/gfx/PMGLStateCache.h"
#include "scripting/js-bindings/manual/jsb_opengl_internal.h"

namespace pellum2d {
namespace test {
namespace {

const char* kUniformVertex = R"(
attribute vec2 a_position;
uniform vec2 u_v2[2];
uniform mat4 u_m4;
uniform ivec3 u_i3;
uniform float u_f;
void main() {
    vec4 p = u_m4 * vec4(a_position + u_v2[0] + u_v2[1], u_f, 1.0);
    gl_Position = p + vec4(float(u_i3.x + u_i3.y + u_i3.z));
})";

const char* kUniformFragment = R"(
precision mediump float;
void main() {
    gl_FragColor = vec4(1.0);
})";

class GLFlushTest : public GLScriptTest {
protected:
    GLenum error() { return static_cast<GLenum>(evalNumber("__gl.getError()")); }
    // Replays the records (a script array literal) with length = their count.
    std::string flush(const std::string& records) {
        return evalStderr("var cmd = new Float32Array(" + records + "); __gl._flushCommands(cmd.length, cmd, 0);");
    }
};

TEST_F(GLFlushTest, ClearThenFlushInOrder) {
    eval("__gl.clearColor(0, 0, 1, 1)");
    flush("[14, 16384, 43]");
    auto p = readPixel(3, 3);
    EXPECT_EQ(p[2], 255);
    // A batch that sets the colour before clearing: records run in buffer order.
    flush("[15, 1, 1, 0, 1, 14, 16384]");
    p = readPixel(3, 3);
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[1], 255);
    EXPECT_EQ(p[2], 0);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLFlushTest, LengthZeroReplaysNothing) {
    eval("__gl.clearColor(1, 0, 0, 1); __gl.clear(0x4000);");
    eval("__gl._flushCommands(0, new Float32Array([15, 0, 1, 0, 1, 14, 16384]), 0)");
    EXPECT_EQ(readPixel(0, 0)[0], 255);
    // A length that covers only the first record.
    eval("__gl._flushCommands(5, new Float32Array([15, 0, 1, 0, 1, 14, 16384]), 0)");
    EXPECT_EQ(readPixel(0, 0)[0], 255);
    // A length that ends inside a record still runs that record.
    eval("__gl._flushCommands(6, new Float32Array([15, 0, 1, 0, 1, 14, 16384]), 0)");
    EXPECT_EQ(readPixel(0, 0)[1], 255);
}

TEST_F(GLFlushTest, BindFramebufferRecord) {
    GLuint other = 0;
    glGenFramebuffers(1, &other);
    flush("[4, 36160, " + std::to_string(other) + "]");
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), other);
    flush("[4, 36160, 0]");  // 0 means the view's framebuffer
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), _fbo);
    // A wrong target stops the batch there: the clear after it never runs.
    eval("__gl.clearColor(0, 0, 0, 1); __gl.clear(0x4000);");
    std::string err = flush("[15, 1, 1, 1, 1, 4, 36009, 7, 14, 16384]");
    EXPECT_NE(err.find("Function: JSB_glFlushCommand\n[ERROR] Failed to invoke JSB_glFlushCommand"), std::string::npos) << err;
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_ENUM));
    EXPECT_EQ(readPixel(0, 0)[0], 0);
    glDeleteFramebuffers(1, &other);
}

TEST_F(GLFlushTest, VectorAndMatrixUniformRecords) {
    GLuint program = linkProgram(kUniformVertex, kUniformFragment);
    GLint v2 = glGetUniformLocation(program, "u_v2");
    GLint m4 = glGetUniformLocation(program, "u_m4");
    GLint i3 = glGetUniformLocation(program, "u_i3");
    GLint f = glGetUniformLocation(program, "u_f");
    ASSERT_GE(v2, 0);
    ASSERT_GE(m4, 0);
    ASSERT_GE(i3, 0);
    ASSERT_GE(f, 0);
    const std::string P = std::to_string(program);
    std::string matrix;
    for (int i = 0; i < 16; ++i) {
        matrix += ", " + std::to_string(i + 1);
    }
    // 72 with five values sends two vec2 and consumes all five; the next record follows them.
    flush("[86, " + P + ", 72, " + std::to_string(v2) + ", 5, 1, 2, 3, 4, 99, 67, " + std::to_string(f) +
          ", 0.5, 85, " + std::to_string(m4) + ", 0, 16" + matrix + ", 78, " + std::to_string(i3) +
          ", 3, 7, -8, 9]");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    GLfloat values[16] = {0};
    glGetUniformfv(program, v2, values);
    EXPECT_FLOAT_EQ(values[0], 1);
    EXPECT_FLOAT_EQ(values[1], 2);
    glGetUniformfv(program, v2 + 1, values);
    EXPECT_FLOAT_EQ(values[0], 3);
    EXPECT_FLOAT_EQ(values[1], 4);
    glGetUniformfv(program, f, values);
    EXPECT_FLOAT_EQ(values[0], 0.5f);
    glGetUniformfv(program, m4, values);
    EXPECT_FLOAT_EQ(values[0], 1);
    EXPECT_FLOAT_EQ(values[1], 2);  // untransposed
    EXPECT_FLOAT_EQ(values[15], 16);
    GLint ints[3] = {0};
    glGetUniformiv(program, i3, ints);
    EXPECT_EQ(ints[0], 7);
    EXPECT_EQ(ints[1], -8);
    EXPECT_EQ(ints[2], 9);
    glUseProgram(0);
    glDeleteProgram(program);
}

TEST_F(GLFlushTest, RenderbufferRecords) {
    GLuint fb = 0, rb = 0;
    glGenFramebuffers(1, &fb);
    glGenRenderbuffers(1, &rb);
    const std::string RB = std::to_string(rb), FB = std::to_string(fb);
    flush("[5, 36161, " + RB + ", 53, 36161, 34041, 64, 64, 4, 36160, " + FB + ", 44, 36160, 33306, 36161, " + RB + "]");
    GLint format = 0;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_INTERNAL_FORMAT, &format);
    EXPECT_EQ(format, GL_DEPTH24_STENCIL8);
    for (GLenum attachment : {GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT}) {
        GLint name = 0;
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
        EXPECT_EQ(static_cast<GLuint>(name), rb);
    }
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    flush("[4, 36160, 0, 29, " + RB + ", 27, " + FB + "]");
    EXPECT_FALSE(glIsRenderbuffer(rb));
    EXPECT_FALSE(glIsFramebuffer(fb));
}

TEST_F(GLFlushTest, StateCacheRecords) {
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    const std::string B = std::to_string(buffer);
    flush("[3, 34962, " + B + ", 41, 2, 96, 2, 3, 5126, 0, 12, 4, 97, 1, 2, 3, 4, 51, 3317, 1]");
    EXPECT_EQ(pmGetBoundVertexBuffer(), static_cast<GLint>(buffer));
    const VertexAttribPointerInfo* info = getVertexAttribPointerInfo(2);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->vertexBuffer, buffer);
    EXPECT_EQ(info->stride, 12);
    EXPECT_EQ(info->pointer, reinterpret_cast<const GLvoid*>(4));
    GLint viewport[4] = {0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[3], 4);
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 1);
    flush("[37, 2, 26, " + B + "]");
    EXPECT_NE(pmGetBoundVertexBuffer(), static_cast<GLint>(buffer));
    EXPECT_FALSE(glIsBuffer(buffer));
    eval("__gl.pixelStorei(0x0CF5, 4)");
}

// Pixel-store records take the WebGL 1 names only, as pixelStorei does: the GLES 3 row,
// skip and image-height settings would make uploads read, and read-backs write, beyond the
// script's arrays, whose size checks measure tightly packed rows.
TEST_F(GLFlushTest, PixelStoreRecordsRefuseSettingsOutsideWebGL) {
    const GLenum refused[] = {
        0x0CF2,  // UNPACK_ROW_LENGTH
        0x0CF3,  // UNPACK_SKIP_ROWS
        0x0CF4,  // UNPACK_SKIP_PIXELS
        0x806D,  // UNPACK_SKIP_IMAGES
        0x806E,  // UNPACK_IMAGE_HEIGHT
        0x0D02,  // PACK_ROW_LENGTH
        0x0D03,  // PACK_SKIP_ROWS
        0x0D04,  // PACK_SKIP_PIXELS
        0x9242,  // the unsupported WebGL name pixelStorei refuses too
    };
    eval("__gl.clearColor(0, 0, 0, 1); __gl.clear(0x4000); __gl.clearColor(1, 1, 1, 1);");
    for (GLenum pname : refused) {
        // The refused record ends the replay: the clear after it never runs.
        std::string err = flush("[51, " + std::to_string(pname) + ", 3, 14, 16384]");
        EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_ENUM)) << std::hex << pname;
        EXPECT_NE(err.find("Failed to invoke JSB_glFlushCommand"), std::string::npos) << std::hex << pname;
        EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR)) << std::hex << pname;
        GLint value = -1;
        glGetIntegerv(pname == 0x9242 ? GL_UNPACK_ALIGNMENT : pname, &value);
        EXPECT_EQ(value, pname == 0x9242 ? 4 : 0) << std::hex << pname;
    }
    EXPECT_EQ(readPixel(0, 0)[0], 0);

    // An 8-byte array holds a 2 x 1 RGBA image; with a row length of 64 pixels GL would read
    // 256 bytes of it. The upload goes ahead and reads only the image.
    eval("var tex = __gl.createTexture(); __gl.bindTexture(0x0DE1, tex);"
         "__gl.texImage2D(0x0DE1, 0, 0x1908, 2, 2, 0, 0x1908, 0x1401, null, 0);");
    flush("[51, 3314, 64]");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_ENUM));
    eval("__gl.texSubImage2D(0x0DE1, 0, 0, 0, 2, 1, 0x1908, 0x1401, new Uint8Array(8), 0);");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));

    // The WebGL names still pass through the records.
    flush("[51, 37440, 1, 51, 3333, 2, 51, 37443, 0]");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(pmIsUnpackFlipY());
    GLint packAlignment = 0;
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    EXPECT_EQ(packAlignment, 2);
    flush("[51, 37440, 0, 51, 3333, 4]");
    EXPECT_FALSE(pmIsUnpackFlipY());
    eval("__gl.deleteTexture(tex);");
}

TEST_F(GLFlushTest, ArgumentFailures) {
    struct Case {
        const char* code;
        const char* message;
    };
    const Case cases[] = {
        {"__gl._flushCommands(1, new Float32Array([43]))", "Invalid number of arguments"},
        {"__gl._flushCommands('1', new Float32Array([43]), 0)", "arg0 isn't a number!"},
        {"__gl._flushCommands(1, [43], 0)", "Convert arg1 as typed array failed!"},
        {"__gl._flushCommands(1, new Float32Array([43]), null)", "arg2 isn't a number!"},
    };
    for (const Case& c : cases) {
        std::string err = evalStderr(c.code);
        EXPECT_NE(err.find(std::string(c.message) + "[ERROR] Failed to invoke JSB_glFlushCommand"), std::string::npos)
            << c.code << ": " << err;
    }
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLFlushTest, BrokenRecordsEndTheReplayInsideTheBuffer) {
    struct Case {
        const char* code;
        GLenum error;
    };
    const Case cases[] = {
        // An undefined code.
        {"__gl._flushCommands(3, new Float32Array([2, 14, 16384]), 0)", GL_INVALID_ENUM},
        {"__gl._flushCommands(2, new Float32Array([98, 0]), 0)", GL_INVALID_ENUM},
        // A record longer than the buffer, a length beyond it, a negative count.
        {"__gl._flushCommands(2, new Float32Array([15, 1, 1]), 0)", GL_INVALID_VALUE},
        {"__gl._flushCommands(9, new Float32Array([43]), 0)", GL_INVALID_VALUE},
        {"__gl._flushCommands(4, new Float32Array([68, 0, 1000, 1]), 0)", GL_INVALID_VALUE},
        {"__gl._flushCommands(4, new Float32Array([68, 0, -1, 14]), 0)", GL_INVALID_VALUE},
        {"__gl._flushCommands(3, null, 0)", GL_INVALID_VALUE},
        // vertexAttrib4fv reads four values whatever n says: they must be in the buffer.
        {"__gl._flushCommands(4, new Float32Array([95, 0, 1, 1]), 0)", GL_INVALID_VALUE},
        // A view of part of a buffer: the replay stops at the view's end.
        {"__gl._flushCommands(2, new Float32Array(new Float32Array([43, 43]).buffer, 0, 1), 0)", GL_INVALID_VALUE},
        // The same faults after a run of good records, near the end of a longer buffer.
        {"var a = new Array(40).fill(43).concat([15, 1, 1]); __gl._flushCommands(a.length, new Float32Array(a), 0)",
         GL_INVALID_VALUE},
        {"var a = new Array(40).fill(43).concat([68, 0, 1000, 1, 14, 16384]);"
         "__gl._flushCommands(a.length, new Float32Array(a), 0)",
         GL_INVALID_VALUE},
        {"var a = new Array(40).fill(43).concat([95, 0, 1, 1]); __gl._flushCommands(a.length, new Float32Array(a), 0)",
         GL_INVALID_VALUE},
        {"__gl._flushCommands(100, new Float32Array(new Array(40).fill(43)), 0)", GL_INVALID_VALUE},
        // Codes beyond any operation, however far.
        {"var a = new Array(40).fill(43).concat([1e10, 14, 16384]); __gl._flushCommands(a.length, new Float32Array(a), 0)",
         GL_INVALID_ENUM},
        {"var a = [Infinity, 14, 16384].concat(new Array(40).fill(43)); __gl._flushCommands(a.length, new Float32Array(a), 0)",
         GL_INVALID_ENUM},
        {"__gl._flushCommands(3, new Float32Array([98.5, 14, 16384]), 0)", GL_INVALID_ENUM},
    };
    eval("__gl.clearColor(0, 0, 0, 1); __gl.clear(0x4000); __gl.clearColor(1, 1, 1, 1);");
    for (const Case& c : cases) {
        std::string err = evalStderr(c.code);
        EXPECT_EQ(error(), c.error) << c.code;
        EXPECT_NE(err.find("Failed to invoke JSB_glFlushCommand"), std::string::npos) << c.code;
    }
    EXPECT_EQ(readPixel(0, 0)[0], 0);  // no clear slipped through
    // A whole vertexAttrib4fv record whose values follow inside the buffer runs.
    eval("__gl._flushCommands(3, new Float32Array([95, 1, 1, 5, 6, 7, 8]), 0)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    GLfloat current[4];
    glGetVertexAttribfv(1, GL_CURRENT_VERTEX_ATTRIB, current);
    EXPECT_FLOAT_EQ(current[0], 5);
    EXPECT_FLOAT_EQ(current[3], 8);
    // A record that ends exactly at the end of a longer buffer runs.
    eval("var a = new Array(40).fill(43).concat([15, 0, 1, 0, 1, 14, 16384]);"
         "__gl._flushCommands(a.length, new Float32Array(a), 0)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(readPixel(0, 0)[1], 255);
}

// Codes and arguments are numbers converted as the single calls convert them: truncated toward
// zero, NaN as 0, beyond the type's range the nearest end; an enum, name or mask below zero is 0.
TEST_F(GLFlushTest, RecordValuesConvertAsTheCallsDo) {
    struct Case {
        const char* records;
        GLenum query;
        int index;
        GLint64 expected;
    };
    const Case cases[] = {
        // Codes: NaN, just below zero and fractions name the operation they truncate to.
        {"[NaN, 33985]", GL_ACTIVE_TEXTURE, 0, GL_TEXTURE1},
        {"[-0.5, 33986]", GL_ACTIVE_TEXTURE, 0, GL_TEXTURE2},
        {"[0.9, 33984]", GL_ACTIVE_TEXTURE, 0, GL_TEXTURE0},
        // Unsigned arguments.
        {"[59, 3e9]", GL_STENCIL_WRITEMASK, 0, 3000000000},
        {"[59, 4294967295]", GL_STENCIL_WRITEMASK, 0, 4294967295},
        {"[59, 1e30]", GL_STENCIL_WRITEMASK, 0, 4294967295},
        {"[59, -1]", GL_STENCIL_WRITEMASK, 0, 0},
        {"[59, NaN]", GL_STENCIL_WRITEMASK, 0, 0},
        {"[59, 255.9]", GL_STENCIL_WRITEMASK, 0, 255},
        // Signed arguments, four to a record, negative or not.
        {"[55, 1.5, 2, 3, 4]", GL_SCISSOR_BOX, 0, 1},
        {"[55, -5.7, 2, 3, 4]", GL_SCISSOR_BOX, 0, -5},
        {"[55, NaN, 2, 3, 4]", GL_SCISSOR_BOX, 0, 0},
        {"[55, -1e20, 2, 3, 4]", GL_SCISSOR_BOX, 0, std::numeric_limits<GLint>::min()},
        {"[55, 0, 0, 3, 3e9]", GL_SCISSOR_BOX, 3, std::numeric_limits<GLint>::max()},
        {"[55, 0, -2147483648, 3, 4]", GL_SCISSOR_BOX, 1, std::numeric_limits<GLint>::min()},
        {"[97, 0, -7.9, 3, 4]", GL_VIEWPORT, 1, -7},
    };
    for (const Case& c : cases) {
        flush(c.records);
        EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR)) << c.records;
        GLint64 values[4] = {0};
        glGetInteger64v(c.query, values);
        EXPECT_EQ(values[c.index], c.expected) << c.records;
    }
}

} // namespace
} // namespace test
} // namespace pellum2d
