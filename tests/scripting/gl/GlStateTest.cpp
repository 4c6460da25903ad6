// `__gl` state, clear, draw and read-back functions: their WebGL checks and what reaches GL.
#include "GlScriptTest.h"
#include "renderer/gfx/PMGLStateCache.h"

namespace pellum2d {
namespace test {
namespace {

// The position goes out unchanged as clip coordinates and the colour is handed on as it is, so a
// draw test can work out from its vertex data which pixels change and to what.
const char* kVertex = R"(
attribute vec2 a_position;
attribute vec4 a_color;
varying vec4 v_color;
void main() {
    gl_Position = vec4(a_position, 0.0, 1.0);
    v_color = a_color;
})";

const char* kFragment = R"(
precision mediump float;
varying vec4 v_color;
void main() {
    gl_FragColor = v_color;
})";

class GLStateTest : public GLScriptTest {
protected:
    // Reads the error through the binding and not with glGetError, because the codes stored by the
    // WebGL checks are the binding's own. Reading takes the error away, which the tests use to
    // show that a single one was stored.
    GLenum error() { return static_cast<GLenum>(evalNumber("__gl.getError()")); }
};

// The snippet and the one error it must leave; GL_NO_ERROR marks a call that has to be accepted.
struct ErrorCase {
    const char* code;
    GLenum error;
};

TEST_F(GLStateTest, WebGLChecksStoreTheirErrorCodes) {
    // The rows share one context and run in order, so what an accepted row sets stays set for the
    // later ones. Some rows fix the order of the checks: with no program in use, a first vertex of
    // -1 still gives GL_INVALID_VALUE, not the GL_INVALID_OPERATION of the missing program. The
    // blend rows show that the rule about mixed factors covers the first two arguments of
    // blendFuncSeparate and leaves the last two alone.
    const ErrorCase cases[] = {
        {"__gl.enable(null)", GL_INVALID_ENUM},
        {"__gl.enable(undefined)", GL_INVALID_ENUM},
        {"__gl.enable(0x0DE1)", GL_INVALID_ENUM},
        {"__gl.enable(0x0BE2)", GL_NO_ERROR},
        {"__gl.disable(0x0DE1)", GL_INVALID_ENUM},  // reaches GL, which refuses it
        {"__gl.pixelStorei(0x9242, 1)", GL_INVALID_ENUM},
        {"__gl.pixelStorei(undefined, 1)", GL_INVALID_ENUM},
        {"__gl.pixelStorei(0x9243, 0)", GL_NO_ERROR},
        {"__gl.pixelStorei(0x0D05, 1)", GL_NO_ERROR},
        {"__gl.pixelStorei(0x0CF2, 64)", GL_INVALID_ENUM},  // GLES 3 row length: not WebGL 1
        {"__gl.pixelStorei(0x0D03, 1)", GL_INVALID_ENUM},
        {"__gl.blendFunc(0x8003, 0x8002)", GL_INVALID_OPERATION},
        {"__gl.blendFunc(0x8001, 0x8004)", GL_INVALID_OPERATION},
        {"__gl.blendFunc(0x8001, 0x8002)", GL_NO_ERROR},
        {"__gl.blendFuncSeparate(1, 1, 0x8001, 0x8003)", GL_NO_ERROR},
        {"__gl.blendFuncSeparate(0x8004, 0x8001, 1, 1)", GL_INVALID_OPERATION},
        {"__gl.blendEquation(0x8007)", GL_INVALID_ENUM},
        {"__gl.blendEquation(0x800B)", GL_NO_ERROR},
        {"__gl.blendEquationSeparate(0x8006, 0x8008)", GL_INVALID_ENUM},
        {"__gl.depthRange(1, 0)", GL_INVALID_OPERATION},
        {"__gl.depthRange(0.5, 0.5)", GL_NO_ERROR},
        {"__gl.enableVertexAttribArray(16)", GL_NO_ERROR},
        {"__gl.disableVertexAttribArray(16)", GL_NO_ERROR},
        {"__gl.readPixels(0, 0, 1, 1, 0x1909, 0x1401, new Uint8Array(4))", GL_INVALID_ENUM},
        {"__gl.drawArrays(4, 0, 3)", GL_INVALID_OPERATION},  // no program
        {"__gl.drawArrays(4, -1, 3)", GL_INVALID_VALUE},
        {"__gl.drawElements(4, 3, 0x1403, 1)", GL_INVALID_OPERATION},
        {"__gl.drawElements(4, 3, 0x1405, 0)", GL_INVALID_ENUM},
        {"__gl.drawElements(4, -1, 0x1403, 0)", GL_INVALID_VALUE},
        {"__gl.drawElements(4, 3, 0x1403, 0)", GL_INVALID_OPERATION},  // no program
    };
    for (const ErrorCase& c : cases) {
        ::testing::internal::CaptureStderr();
        eval(c.code);
        std::string err = ::testing::internal::GetCapturedStderr();
        // The first read must give the expected code and the second must give nothing, so each row
        // stores at most one error and cannot pass it on to the next row.
        EXPECT_EQ(error(), c.error) << c.code;
        EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR)) << c.code;
        // The code has to come from the WebGL check. Even null and undefined must get through
        // argument conversion here, unlike the strings in BadArgumentsMakeNoGLCall.
        EXPECT_EQ(err.find("Error processing arguments"), std::string::npos) << c.code;
    }
    // Switches off the capability that the accepted enable in the table left on.
    eval("__gl.disable(0x0BE2)");
}

TEST_F(GLStateTest, BadArgumentsMakeNoGLCall) {
    const char* cases[] = {
        "__gl.enable('x')",        "__gl.clearColor(NaN, 0, 0, 1)", "__gl.scissor(0, 0, 1)",
        "__gl.clear(16384, 1)",          "__gl.lineWidth('2')",
        "__gl.colorMask(1, 1, 1)", "__gl.getError(1)",              "__gl.readPixels(0, 0, 1, 1, 0x1908, 0x1401, [0, 0, 0, 0])",
    };
    for (const char* code : cases) {
        // An accepted GL call would leave no error behind, so glGetError alone could not show that
        // one was made. The unchanged call count does.
        uint64_t before = pmGetGLCallCount();
        std::string err = evalStderr(code);
        // Either text will do, since the table mixes both kinds of mistake: scissor gets three of
        // its four arguments, while lineWidth gets a string where it needs a number.
        EXPECT_TRUE(err.find("Invalid number of arguments") != std::string::npos ||
                    err.find("Error processing arguments") != std::string::npos)
            << code << ": " << err;
        EXPECT_EQ(pmGetGLCallCount(), before) << code;
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << code;
    }
}

TEST_F(GLStateTest, StateReachesGL) {
    // Booleans and numbers are mixed on purpose: true and 1 must both arrive as GL_TRUE, 0 and
    // false as GL_FALSE.
    eval("__gl.colorMask(true, 1, 0, false)");
    GLboolean mask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_EQ(mask[0], GL_TRUE);
    EXPECT_EQ(mask[1], GL_TRUE);
    EXPECT_EQ(mask[2], GL_FALSE);
    EXPECT_EQ(mask[3], GL_FALSE);
    eval("__gl.colorMask(256, 1, 1, 1)");  // the low 8 bits only
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    // 256 is 0x100 and its low byte is 0, so red is switched off although a script would treat 256
    // as true.
    EXPECT_EQ(mask[0], GL_FALSE);
    eval("__gl.colorMask(1, 1, 1, 1)");

    eval("__gl.scissor(1, 2, 3, 4); __gl.depthRange(0.25, 0.75); __gl.clearStencil(3); __gl.stencilMaskSeparate(0x0404, 7);");
    GLint box[4];
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(box[2], 3);
    EXPECT_EQ(box[3], 4);
    GLfloat range[2];
    glGetFloatv(GL_DEPTH_RANGE, range);
    EXPECT_FLOAT_EQ(range[0], 0.25f);
    GLint value = 0;
    glGetIntegerv(GL_STENCIL_CLEAR_VALUE, &value);
    EXPECT_EQ(value, 3);
    // This query reports the front-face mask, so the 7 shows that the separate call reached that
    // face.
    glGetIntegerv(GL_STENCIL_WRITEMASK, &value);
    EXPECT_EQ(value, 7);
    // The value of a snippet is that of its last statement, so one eval both changes the
    // capability and reads it back.
    EXPECT_TRUE(evalBool("__gl.enable(0x0B71); __gl.isEnabled(0x0B71)"));
    EXPECT_FALSE(evalBool("__gl.disable(0x0B71); __gl.isEnabled(0x0B71)"));
    eval("__gl.activeTexture(0x84C1)");
    glGetIntegerv(GL_ACTIVE_TEXTURE, &value);
    EXPECT_EQ(value, GL_TEXTURE1);
    eval("__gl.activeTexture(0x84C0); __gl.pixelStorei(0x9240, 1)");
    // GL ES has no flip parameter for uploads, so the flag is looked up in the state cache instead
    // of with a GL query. Handing it to GL would leave an error for the glGetError check at the
    // end.
    EXPECT_TRUE(pmIsUnpackFlipY());
    eval("__gl.pixelStorei(0x9240, 0)");
    EXPECT_FALSE(pmIsUnpackFlipY());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLStateTest, ClearAndReadPixelsIntoTheScriptArray) {
    // The whole target is cleared to red, then the scissor box limits a blue clear to columns 0 to
    // 7. In the bottom row, pixel 0 must therefore be blue and pixel 12, at byte 48, still red.
    eval("var px = new Uint8Array(16 * 16 * 4);"
         "__gl.clearColor(1, 0, 0, 1); __gl.clear(0x4000);"
         "__gl.enable(0x0C11); __gl.scissor(0, 0, 8, 16); __gl.clearColor(0, 0, 1, 1); __gl.clear(0x4000);"
         "__gl.disable(0x0C11);"
         "__gl.readPixels(0, 0, 16, 16, 0x1908, 0x1401, px);");
    EXPECT_EQ(evalString("Array.prototype.slice.call(px, 0, 4).join()"), "0,0,255,255");
    EXPECT_EQ(evalString("Array.prototype.slice.call(px, 12 * 4, 12 * 4 + 4).join()"), "255,0,0,255");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLStateTest, ReadPixelsNeverWritesOutsideTheArray) {
    eval("__gl.clearColor(0, 1, 0, 1); __gl.clear(0x4000);");
    // Four RGBA pixels need 16 bytes and the array has 15. The clear colour consists of 0 and 255,
    // so even a partial write would replace some of the 9s.
    eval("var small = new Uint8Array(15); small.fill(9);"
         "__gl.readPixels(0, 0, 2, 2, 0x1908, 0x1401, small);");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
    EXPECT_TRUE(evalBool("small.every(function (b) { return b === 9; })"));
    // A null array passes argument conversion and is reported as a WebGL error, whereas the plain
    // script array in BadArgumentsMakeNoGLCall is refused as an argument.
    eval("__gl.readPixels(0, 0, 1, 1, 0x1908, 0x1401, null)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_VALUE));
    // Rows of 4 bytes padded to the pack alignment of 8: two rows need 8 + 4 bytes.
    eval("__gl.pixelStorei(0x0D05, 8);"
         "__gl.readPixels(0, 0, 1, 2, 0x1908, 0x1401, new Uint8Array(11));");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
    // Twelve bytes are just enough, because the last row needs no padding. Bytes 0 to 3 and 8 to
    // 11 receive the green pixels; bytes 4 to 7 are padding and keep their 0. The alignment then
    // goes back to 4.
    eval("var padded = new Uint8Array(12); __gl.readPixels(0, 0, 1, 2, 0x1908, 0x1401, padded);"
         "__gl.pixelStorei(0x0D05, 4);");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(evalString("Array.prototype.join.call(padded)"), "0,255,0,255,0,0,0,0,0,255,0,255");
}

// Adds a linked program and two buffers to the state fixture: _buffers[0] holds vertices and
// _buffers[1] holds indices.
class GLDrawTest : public GLStateTest {
protected:
    void SetUp() override {
        GLStateTest::SetUp();
        _program = linkProgram(kVertex, kFragment);
        glGenBuffers(2, _buffers);
    }
    void TearDown() override {
        // A program in use would only be marked for deletion, so it is released first. The base
        // class comes last because it shuts down the engine and removes the framebuffer.
        glUseProgram(0);
        glDeleteProgram(_program);
        // The tests bind these buffers through the cache, so they are deleted through it too; a
        // plain glDeleteBuffers would change the bindings without the cache knowing.
        pmDeleteBuffers(2, _buffers);
        GLStateTest::TearDown();
    }

    // The vertex buffer, through the cache as scripts would bind it.
    void vertexData(const std::vector<float>& data) {
        // The buffer stays bound on return. The pmVertexAttribPointer calls that follow depend on
        // it, since an attribute takes the buffer bound to GL_ARRAY_BUFFER at that moment.
        pmBindBuffer(GL_ARRAY_BUFFER, _buffers[0]);
        glBufferData(GL_ARRAY_BUFFER, data.size() * sizeof(float), data.data(), GL_STATIC_DRAW);
    }

    GLuint _program = 0;
    GLuint _buffers[2] = {0, 0};
};

TEST_F(GLDrawTest, DrawArraysMeasuresTheVertexBuffer) {
    glUseProgram(_program);
    // 48 bytes; a vertex is 2 + 4 floats = 24 bytes, interleaved.
    vertexData(std::vector<float>(12, 0.0f));
    pmEnableVertexAttribArray(0);
    pmEnableVertexAttribArray(1);
    pmVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 24, nullptr);
    pmVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<const GLvoid*>(8));
    // The buffer holds two vertices; three would need 72 bytes of its 48.
    eval("__gl.drawArrays(4, 0, 3)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
    // First vertex 1 with count 1 reads bytes 24 to 47, which just fits.
    eval("__gl.drawArrays(4, 1, 1)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    // A count of 0 reads nothing, so a first vertex beyond the end is no error.
    eval("__gl.drawArrays(4, 5, 0)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    // Passes the per-vertex sum but reads 8 bytes past the end through its offset.
    pmVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<const GLvoid*>(16));
    // With offset 16 the colour of vertex 1 covers bytes 40 to 55 of the 48.
    eval("__gl.drawArrays(4, 1, 1)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
    // An enabled array with no buffer would read client memory.
    pmDisableVertexAttribArray(1);
    glEnableVertexAttribArray(5);
    pmBindBuffer(GL_ARRAY_BUFFER, 0);
    // No buffer is bound when this pointer is set, so GL keeps 64 as a client address. Binding
    // _buffers[0] again afterwards does not help: the attribute keeps the binding it had at this
    // call, and the draw must still be refused.
    glVertexAttribPointer(5, 4, GL_FLOAT, GL_FALSE, 0, reinterpret_cast<const GLvoid*>(64));
    pmBindBuffer(GL_ARRAY_BUFFER, _buffers[0]);
    eval("__gl.drawArrays(4, 0, 1)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
    glDisableVertexAttribArray(5);
}

TEST_F(GLDrawTest, DrawElementsDrawsAndMeasuresTheIndices) {
    glUseProgram(_program);
    // A green triangle over the lower-left half, then one beyond the vertices.
    vertexData({-1, -1, 0, 1, 0, 1, 3, -1, 0, 1, 0, 1, -1, 3, 0, 1, 0, 1});
    pmEnableVertexAttribArray(0);
    pmEnableVertexAttribArray(1);
    pmVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 24, nullptr);
    pmVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<const GLvoid*>(8));
    // Program, arrays and vertex data are in place, so the missing element buffer is the one thing
    // left to refuse.
    eval("__gl.drawElements(4, 3, 0x1403, 0)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));  // no element buffer
    pmBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffers[1]);
    const uint16_t indices[] = {0, 1, 2};
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(indices), indices, GL_STATIC_DRAW);
    // A null offset has to count as 0.
    eval("__gl.clearColor(0, 0, 0, 1); __gl.clear(0x4000); __gl.drawElements(4, 3, 0x1403, null)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    // The triangle covers pixel (4, 4), so its green must have replaced the black of the clear.
    auto p = readPixel(4, 4);
    EXPECT_EQ(p[1], 255);
    EXPECT_EQ(p[0], 0);
    // The index buffer is 6 bytes long. Offset 2 plus three 2-byte indices ends at 8 and is
    // refused; with two indices it ends at 6 and fits.
    eval("__gl.drawElements(4, 3, 0x1403, 2)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
    eval("__gl.drawElements(4, 2, 0x1403, 2)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    // Index 3 names a vertex the buffer does not hold.
    const uint16_t far[] = {0, 1, 3};
    // The vertex buffer is 72 bytes long and index 3 would read bytes 72 to 95. The new indices go
    // into the same buffer by a plain glBufferData, so a check that relied on an answer kept for
    // the old ones would let the draw through.
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(far), far, GL_STATIC_DRAW);
    eval("__gl.drawElements(4, 3, 0x1403, 0)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
}

// A buffer deleted while an enabled attribute still reads from it: GL drops the attribute's
// binding, and an array with no buffer would make GL take the stored offset for a client
// address. Every draw path must refuse it, even when a new buffer reuses the name.
TEST_F(GLDrawTest, DrawsRefuseAttributesWhoseBufferWasDeleted) {
    glUseProgram(_program);
    // The element buffer outlives all the cases, so a refused drawElements cannot be put down to
    // missing indices.
    pmBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffers[1]);
    const uint16_t indices[] = {0, 1, 2};
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(indices), indices, GL_STATIC_DRAW);
    struct Case {
        const char* what;
        const char* deletion;  // deletes `buf`, whose name is in `bufName`
        const char* draw;
    };
    // In the flushed rows the array holds a command number followed by the arguments of the direct
    // call, and the first argument is the array's length: 38, 4, 0, 3 has length 4 and matches
    // drawArrays(4, 0, 3). The flushed delete passes the buffer's name, which is why bufName is
    // saved beside the object.
    const Case cases[] = {
        {"deleteBuffer, drawArrays", "__gl.deleteBuffer(buf)", "__gl.drawArrays(4, 0, 3)"},
        {"deleteBuffer, drawElements", "__gl.deleteBuffer(buf)", "__gl.drawElements(4, 3, 0x1403, 0)"},
        {"deleteBuffer, flushed drawArrays", "__gl.deleteBuffer(buf)",
         "__gl._flushCommands(4, new Float32Array([38, 4, 0, 3]), 0)"},
        {"deleteBuffer, flushed drawElements", "__gl.deleteBuffer(buf)",
         "__gl._flushCommands(5, new Float32Array([39, 4, 3, 0x1403, 0]), 0)"},
        {"flushed delete, drawArrays", "__gl._flushCommands(2, new Float32Array([26, bufName]), 0)",
         "__gl.drawArrays(4, 0, 3)"},
        {"flushed delete, flushed drawElements", "__gl._flushCommands(2, new Float32Array([26, bufName]), 0)",
         "__gl._flushCommands(5, new Float32Array([39, 4, 3, 0x1403, 0]), 0)"},
    };
    for (const Case& c : cases) {
        eval("var buf = __gl.createBuffer(); var bufName = buf._id;"
             "__gl.bindBuffer(0x8892, buf);"
             "__gl.bufferData(0x8892, new Float32Array([-1, -1, 0, 1, 0, 1, 3, -1, 0, 1, 0, 1, -1, 3, 0, 1, 0, 1]), 0x88E4);"
             "__gl.vertexAttribPointer(0, 2, 0x1406, false, 24, 0);"
             "__gl.vertexAttribPointer(1, 4, 0x1406, false, 24, 8);"
             "__gl.enableVertexAttribArray(0); __gl.enableVertexAttribArray(1);");
        // The same draw goes ahead while the buffer lives.
        eval("__gl.clearColor(0, 0, 0, 1); __gl.clear(0x4000);");
        eval(c.draw);
        EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR)) << c.what;
        // Green shows that this draw really ran, so the set-up is sound and the black pixel
        // expected after the deletion has to come from the refusal.
        EXPECT_EQ(readPixel(4, 4)[1], 255) << c.what;

        eval(c.deletion);
        // Wipes the green of the first draw, which would otherwise look like a draw that went
        // ahead.
        eval("__gl.clear(0x4000);");
        ::testing::internal::CaptureStderr();
        eval(c.draw);
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION)) << c.what;
        EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR)) << c.what;  // nothing left pending in GL
        // The stored error alone would not rule out that the draw ran as well; the black pixel
        // does.
        EXPECT_EQ(readPixel(4, 4)[1], 0) << c.what;

        // A new buffer that may take the old name, bound and large enough, is still not the
        // attributes' buffer: their GL binding is gone.
        eval("var other = __gl.createBuffer(); __gl.bindBuffer(0x8892, other);"
             "__gl.bufferData(0x8892, 4096, 0x88E4);");
        ::testing::internal::CaptureStderr();
        // The new buffer has 4096 bytes and the draw reads 72, so size cannot be the reason for
        // the refusal.
        eval(c.draw);
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION)) << c.what;
        EXPECT_EQ(readPixel(4, 4)[1], 0) << c.what;
        // Leaves both arrays disabled, so the next case starts by setting its own pointers before
        // it enables them.
        eval("__gl.deleteBuffer(other); __gl.disableVertexAttribArray(0); __gl.disableVertexAttribArray(1);");
    }
}

} // namespace
} // namespace test
} // namespace pellum2d
