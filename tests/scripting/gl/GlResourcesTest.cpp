// Buffers, textures, framebuffers and renderbuffers through `__gl`: creation and deletion,
// binding, uploads read back as pixels, the WebGL checks and their error codes, and the object
// queries.
#include <cstring>
#include <string>

#include "GlScriptTest.h"
#include "GlTestConstants.h"
#include "base/PMAutoreleasePool.h"
#include "renderer/gfx/PMGLStateCache.h"
#include "scripting/js-bindings/manual/jsb_opengl_internal.h"

namespace pellum2d {
namespace test {
namespace {

// Runs small scripts against `__gl` and checks each outcome from up to three sides: the value the
// script gets, the state native GL reports, and the `__webgl...Map` tables that hold the live
// wrappers. A script's `var`s stay visible to later eval calls of the same test, so one snippet
// builds the objects and later ones query them. Failures come by two routes: a bad argument count
// or class is written to stderr, while a WebGL check stores a code that `__gl.getError()` returns.
// Many tests also call plain `glGetError()` to prove that a refused call never got as far as GL.
// Exact map sizes are compared, so the tests depend on starting with empty maps.
class GLResourcesTest : public GLScriptTest {
protected:
    // The base set-up has to run first because eval needs the engine it prepares. The prelude
    // follows at once, since the snippets read their constants from `GL` and none of them defines
    // it.
    void SetUp() override {
        GLScriptTest::SetUp();
        eval(glConstantsPrelude());
    }

    // Runs a snippet and returns the first error getError then reports.
    double errorAfter(const std::string& code) {
        // An error already pending would be reported in place of the snippet's own. Tests that
        // provoke one on the side therefore drain it with a bare getError before they go on.
        eval(code);
        return evalNumber("__gl.getError()");
    }

    // The value starts at -1 so that a query GL refuses cannot pass for the binding 0, which
    // several tests expect after an unbind.
    GLint integer(GLenum pname) {
        GLint value = -1;
        glGetIntegerv(pname, &value);
        return value;
    }
};

// Each create function must return an object of its own class and enter it in the matching map
// under the name the script sees as `_id`.
TEST_F(GLResourcesTest, CreateGivesWrappersOfTheirClassWithTheirGLName) {
    eval("var tex = __gl.createTexture(), buf = __gl.createBuffer(),"
         "    rb = __gl.createRenderbuffer(), fb = __gl.createFramebuffer();");
    EXPECT_TRUE(evalBool("tex instanceof WebGLTexture && buf instanceof WebGLBuffer &&"
                         "rb instanceof WebGLRenderbuffer && fb instanceof WebGLFramebuffer"));
    // `_id` is the only link from the script object back to GL here, so it is read as a number and
    // used as the key for the map lookups.
    const GLuint tex = static_cast<GLuint>(evalNumber("tex._id"));
    const GLuint buf = static_cast<GLuint>(evalNumber("buf._id"));
    EXPECT_EQ(__webglTextureMap.count(tex), 1u);
    EXPECT_EQ(__webglBufferMap.count(buf), 1u);
    EXPECT_EQ(__webglRenderbufferMap.size(), 1u);
    EXPECT_EQ(__webglFramebufferMap.size(), 1u);

    // Any argument fails the count check and creates nothing.
    std::string err = evalStderr("var none = __gl.createTexture(1);");
    EXPECT_NE(err.find("Function: JSB_glCreateTexture\nInvalid number of arguments"), std::string::npos) << err;
    EXPECT_TRUE(evalBool("none === undefined"));
    // Still the one entry from the first snippet: the refused call must not leave a texture behind
    // that no script object refers to.
    EXPECT_EQ(__webglTextureMap.size(), 1u);
}

// The is-functions have three outcomes: true for a live object of the right class, false for
// another wrapper class, null or undefined, and an argument error for a plain number.
TEST_F(GLResourcesTest, IsFunctionsTestTheClassAndGL) {
    // Each object is bound once before the queries because GL counts a generated name as an object
    // only after its first bind. The framebuffer is then unbound again, which does not take that
    // status away.
    eval("var tex = __gl.createTexture(), buf = __gl.createBuffer(),"
         "    rb = __gl.createRenderbuffer(), fb = __gl.createFramebuffer();"
         "__gl.bindTexture(GL.TEXTURE_2D, tex); __gl.bindBuffer(GL.ARRAY_BUFFER, buf);"
         "__gl.bindRenderbuffer(GL.RENDERBUFFER, rb); __gl.bindFramebuffer(GL.FRAMEBUFFER, fb);"
         "__gl.bindFramebuffer(GL.FRAMEBUFFER, null);");
    EXPECT_EQ(evalString("[__gl.isTexture(tex), __gl.isBuffer(buf), __gl.isRenderbuffer(rb),"
                         " __gl.isFramebuffer(fb)].join()"),
              "true,true,true,true");
    // A wrapper of the wrong class is an ordinary false here, unlike in the bind and delete calls,
    // where it is an argument error.
    EXPECT_EQ(evalString("[__gl.isTexture(buf), __gl.isBuffer(tex), __gl.isRenderbuffer(fb),"
                         " __gl.isFramebuffer(rb), __gl.isTexture(null), __gl.isBuffer(undefined)].join()"),
              "false,false,false,false,false,false");
    std::string err = evalStderr("var r = __gl.isTexture(5);");
    EXPECT_NE(err.find("Function: JSB_glIsTexture\nError processing arguments"), std::string::npos) << err;
    EXPECT_TRUE(evalBool("r === undefined"));
    // A name created but never bound is no texture for GL yet.
    EXPECT_FALSE(evalBool("__gl.isTexture(__gl.createTexture())"));
}

// A name is only a number to GL, and a texture and a buffer may well share the same one. Without
// the class check, a wrapper of the wrong kind could bind or delete an unrelated object that has
// the same name.
TEST_F(GLResourcesTest, WrapperArgumentsMustBeOfTheMatchingClass) {
    eval("var tex = __gl.createTexture(), buf = __gl.createBuffer(), rb = __gl.createRenderbuffer(),"
         "    fb = __gl.createFramebuffer(), prog = __gl.createProgram();");
    // Each entry passes a wrapper of another class where one kind is expected. The last passes a
    // plain object, which is no wrapper at all.
    const char* calls[] = {
        "__gl.bindTexture(GL.TEXTURE_2D, buf)",
        "__gl.bindBuffer(GL.ARRAY_BUFFER, tex)",
        "__gl.bindRenderbuffer(GL.RENDERBUFFER, fb)",
        "__gl.bindFramebuffer(GL.FRAMEBUFFER, rb)",
        "__gl.framebufferTexture2D(GL.FRAMEBUFFER, GL.COLOR_ATTACHMENT0, GL.TEXTURE_2D, rb, 0)",
        "__gl.framebufferRenderbuffer(GL.FRAMEBUFFER, GL.COLOR_ATTACHMENT0, GL.RENDERBUFFER, tex)",
        "__gl.deleteTexture(buf)",
        "__gl.deleteBuffer(prog)",
        "__gl.deleteRenderbuffer(tex)",
        "__gl.deleteFramebuffer(tex)",
        "__gl.getShaderParameter(prog, GL.SHADER_TYPE)",
        "__gl.getProgramInfoLog(tex)",
        "__gl.bindTexture(GL.TEXTURE_2D, {})",
    };
    for (const char* call : calls) {
        std::string err = evalStderr(call);
        EXPECT_NE(err.find("Error processing arguments"), std::string::npos) << call << "\n" << err;
    }
    // Nothing was bound or deleted by the refused calls.
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), 0);
    // The map sizes show that the refused deletes removed nothing: each kind still has the one
    // object created at the top.
    EXPECT_EQ(__webglTextureMap.size(), 1u);
    EXPECT_EQ(__webglBufferMap.size(), 1u);
    EXPECT_EQ(__webglRenderbufferMap.size(), 1u);
    EXPECT_EQ(__webglFramebufferMap.size(), 1u);
    // Argument errors go to stderr only and leave no code for getError, which keeps them apart
    // from the WebGL checks of the next test.
    EXPECT_EQ(evalNumber("__gl.getError()"), GL_NO_ERROR);
}

// Covers arguments of the right type whose values the WebGL layer refuses. Some of them, such as
// TEXTURE_3D and UNIFORM_BUFFER, are valid in GLES 3 but not in WebGL 1, so the layer has to
// refuse them itself.
TEST_F(GLResourcesTest, WebGLChecksStoreTheirErrorCodes) {
    eval("var tex = __gl.createTexture(), fb = __gl.createFramebuffer(), rb = __gl.createRenderbuffer();"
         "var px = new Uint8Array(16);");
    struct Case {
        const char* code;
        GLenum error;
    };
    // The cases share one set of objects and run in order. That works because a refused call
    // changes nothing, so no case depends on the one before it.
    const Case cases[] = {
        {"__gl.bindTexture(GL.TEXTURE_3D, tex)", GL_INVALID_ENUM},
        {"__gl.bindFramebuffer(GL.RENDERBUFFER, fb)", GL_INVALID_ENUM},
        {"__gl.bufferData(GL.ARRAY_BUFFER, 64, 0x88E2)", GL_INVALID_ENUM},
        {"__gl.bufferData(GL.UNIFORM_BUFFER, 64, GL.STATIC_DRAW)", GL_INVALID_ENUM},
        {"__gl.framebufferRenderbuffer(GL.FRAMEBUFFER, GL.COLOR_ATTACHMENT0 + 1, GL.RENDERBUFFER, rb)",
         GL_INVALID_ENUM},
        {"__gl.framebufferRenderbuffer(GL.RENDERBUFFER, GL.COLOR_ATTACHMENT0, GL.RENDERBUFFER, rb)",
         GL_INVALID_ENUM},
        {"__gl.framebufferTexture2D(GL.FRAMEBUFFER, GL.COLOR_ATTACHMENT0, GL.TEXTURE_2D, tex, 1)",
         GL_INVALID_VALUE},
        {"__gl.framebufferTexture2D(GL.FRAMEBUFFER, GL.DEPTH_STENCIL_ATTACHMENT, GL.TEXTURE_2D, tex, 0)",
         GL_INVALID_ENUM},
        {"__gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_MAX_ANISOTROPY_EXT, 4)", GL_INVALID_ENUM},
        {"__gl.texParameterf(GL.TEXTURE_3D, GL.TEXTURE_MIN_FILTER, GL.LINEAR)", GL_INVALID_ENUM},
        {"__gl.copyTexImage2D(GL.TEXTURE_2D, 0, GL.RGBA4, 0, 0, 4, 4, 0)", GL_INVALID_ENUM},
        {"__gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, 2, 2, 0, GL.RGB, GL.UNSIGNED_BYTE, px, 0)",
         GL_INVALID_OPERATION},
        {"__gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGB, 2, 2, 0, GL.RGB, GL.FLOAT, px, 0)", GL_INVALID_ENUM},
        {"__gl.texImage2D(GL.TEXTURE_2D, 0, 0x1903, 2, 2, 0, 0x1903, GL.UNSIGNED_BYTE, px, 0)",
         GL_INVALID_ENUM},
        {"__gl.texSubImage2D(GL.TEXTURE_2D, 0, 0, 0, 2, 2, GL.RGB, GL.FLOAT, px, 0)", GL_INVALID_ENUM},
        {"__gl.getTexParameter(GL.TEXTURE_2D, GL.TEXTURE_MAX_ANISOTROPY_EXT)", GL_INVALID_ENUM},
        {"__gl.getTexParameter(GL.TEXTURE_3D, GL.TEXTURE_MIN_FILTER)", GL_INVALID_ENUM},
        {"__gl.getFramebufferAttachmentParameter(GL.RENDERBUFFER, GL.COLOR_ATTACHMENT0,"
         " GL.FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE)",
         GL_INVALID_ENUM},
        {"__gl.getFramebufferAttachmentParameter(GL.FRAMEBUFFER, GL.COLOR_ATTACHMENT0, 0x8210)",
         GL_INVALID_ENUM},
    };
    for (const Case& c : cases) {
        // Reading the code also clears it, so the next case starts without a pending error.
        EXPECT_EQ(errorAfter(c.code), c.error) << c.code;
        // The refused call reached GL with nothing: no GL error of its own is pending.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << c.code;
    }
}

// The function returns a status, so a refused target needs a value that is no status: 0, with the
// reason left in getError.
TEST_F(GLResourcesTest, CheckFramebufferStatusRefusesOtherTargetsWithZero) {
    EXPECT_EQ(evalNumber("__gl.checkFramebufferStatus(GL.RENDERBUFFER)"), 0);
    EXPECT_EQ(evalNumber("__gl.getError()"), GL_INVALID_ENUM);
    // The test binds no framebuffer, so this asks about the one the fixture left bound. It also
    // shows that the refusal before it had no lasting effect.
    EXPECT_EQ(evalNumber("__gl.checkFramebufferStatus(GL.FRAMEBUFFER)"), GL_FRAMEBUFFER_COMPLETE);
}

// After each bind the script's `_id`, GL's own binding and, for buffers and textures, the state
// cache have to name the same object. A cache that disagrees with GL could skip a bind that is
// needed.
TEST_F(GLResourcesTest, BindingsReachGLAndNullBindsTheViewFramebuffer) {
    eval("var tex = __gl.createTexture(), buf = __gl.createBuffer(), fb = __gl.createFramebuffer(),"
         "    rb = __gl.createRenderbuffer();"
         "__gl.bindTexture(GL.TEXTURE_2D, tex); __gl.bindBuffer(GL.ARRAY_BUFFER, buf);"
         "__gl.bindRenderbuffer(GL.RENDERBUFFER, rb); __gl.bindFramebuffer(GL.FRAMEBUFFER, fb);");
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), evalNumber("tex._id"));
    EXPECT_EQ(integer(GL_ARRAY_BUFFER_BINDING), evalNumber("buf._id"));
    // The vertex buffer binding is also kept in the state cache, so a script's bind has to update
    // it along with GL.
    EXPECT_EQ(pmGetBoundVertexBuffer(), evalNumber("buf._id"));
    EXPECT_EQ(integer(GL_RENDERBUFFER_BINDING), evalNumber("rb._id"));
    EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING), evalNumber("fb._id"));

    eval("__gl.bindTexture(GL.TEXTURE_2D, null); __gl.bindFramebuffer(GL.FRAMEBUFFER, null);");
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), 0);
    // Null does not mean framebuffer 0 here: the script's default framebuffer is `_fbo`, the one
    // that stands for the view. Binding 0 instead would send the script's drawing somewhere else.
    EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(_fbo));
    // The cache entry for texture unit 0 has to follow the unbind as well, or a later bind of the
    // same texture could be taken for a repeat.
    EXPECT_EQ(getBoundTextureInfo(0)->texture, 0u);
}

// Deleting splits the wrapper's two records of its name: the script's `_id` keeps the old number,
// while the native side is reset so that later calls can no longer reach that name. GL may hand
// the number out again, and a stale wrapper must not act on its new owner.
TEST_F(GLResourcesTest, DeletingDisarmsTheWrapperAndKeepsTheScriptId) {
    eval("var tex = __gl.createTexture(); __gl.bindTexture(GL.TEXTURE_2D, tex);"
         "var first = tex._id; __gl.deleteTexture(tex);");
    // The name is read from `first`, saved before the delete, so that the check on `tex._id`
    // further down compares two independent values.
    const GLuint id = static_cast<GLuint>(evalNumber("first"));
    EXPECT_FALSE(glIsTexture(id));
    EXPECT_EQ(__webglTextureMap.count(id), 0u);
    EXPECT_EQ(evalNumber("tex._id"), id);
    // A second delete deletes the name 0 and touches no map; binding the wrapper unbinds.
    eval("__gl.deleteTexture(tex); __gl.bindTexture(GL.TEXTURE_2D, tex);");
    // Binding the deleted wrapper acts like binding null and raises no error.
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), 0);
    EXPECT_EQ(evalNumber("__gl.getError()"), GL_NO_ERROR);

    // Deleting null has to leave the bound buffer alone, which the next check confirms before the
    // real delete.
    eval("var buf = __gl.createBuffer(); __gl.bindBuffer(GL.ARRAY_BUFFER, buf); __gl.deleteBuffer(null);");
    EXPECT_TRUE(evalBool("__gl.isBuffer(buf)"));
    eval("__gl.deleteBuffer(buf);");
    EXPECT_FALSE(evalBool("__gl.isBuffer(buf)"));
    // GL unbinds a buffer when it is deleted. If the cache kept the old name, a new buffer given
    // the same name would seem to be bound already and its bind could be skipped.
    EXPECT_EQ(pmGetBoundVertexBuffer(), -1);  // the cache forgot the deleted binding
    EXPECT_TRUE(__webglBufferMap.empty());

    // Collecting the deleted wrappers deletes nothing more.
    ::testing::internal::CaptureStdout();
    // Dropping the script references makes the wrappers collectable. The collection then has to
    // run before the pool is cleared, so that anything it hands to the pool is released while
    // stdout is still captured.
    eval("tex = null; buf = null;");
    _engine->garbageCollect();
    PoolManager::getInstance()->getCurrentPool()->clear();
    std::string out = ::testing::internal::GetCapturedStdout();
    // The text searched for would show a wrapper destroying its GL object when collected. These
    // two were deleted by the script already, so it must not appear.
    EXPECT_EQ(out.find("Destroy WebGL"), std::string::npos) << out;
}

// Null and a deleted wrapper both stand for the view's framebuffer when bound. Delete must not
// follow that mapping, or a script could destroy the surface it draws to.
TEST_F(GLResourcesTest, DeleteFramebufferNeverDeletesTheViewFramebuffer) {
    // Binding the framebuffer once turns its name into an object for GL, so the checks below can
    // tell a live one from a deleted one. The name is saved in `id` for the check after the
    // delete.
    eval("var fb = __gl.createFramebuffer(); __gl.bindFramebuffer(GL.FRAMEBUFFER, fb);"
         "__gl.bindFramebuffer(GL.FRAMEBUFFER, null); var id = fb._id;");
    eval("__gl.deleteFramebuffer(null);");
    // Both must survive deleting null: the view's framebuffer, which null stands for in a bind,
    // and the script's own, which was the last one it created.
    EXPECT_TRUE(glIsFramebuffer(_fbo));
    EXPECT_TRUE(evalBool("__gl.isFramebuffer(fb)"));
    eval("__gl.deleteFramebuffer(fb);");
    EXPECT_FALSE(glIsFramebuffer(static_cast<GLuint>(evalNumber("id"))));
    EXPECT_TRUE(__webglFramebufferMap.empty());
    // The deleted wrapper now holds the view's name: deleting it again must not delete that.
    eval("__gl.deleteFramebuffer(fb); __gl.bindFramebuffer(GL.FRAMEBUFFER, fb);");
    EXPECT_TRUE(glIsFramebuffer(_fbo));
    // Binding the deleted wrapper gives the view's framebuffer, the same result as binding null.
    EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(_fbo));
}

// The second argument of bufferData may be a byte count, an ArrayBuffer, a typed array or null.
TEST_F(GLResourcesTest, BufferDataSizesAndUsage) {
    eval("var buf = __gl.createBuffer(); __gl.bindBuffer(GL.ARRAY_BUFFER, buf);");
    struct Case {
        const char* data;
        double size;
    };
    // Sizes are in bytes, not elements: four floats take 4 * 4 = 16 and three 16-bit values take 3
    // * 2 = 6. Null gives an empty buffer and no error.
    const Case cases[] = {
        {"64", 64}, {"new Float32Array(4)", 16}, {"null", 0}, {"new ArrayBuffer(10)", 10}, {"new Uint16Array([1,2,3])", 6},
    };
    for (const Case& c : cases) {
        eval(std::string("__gl.bufferData(GL.ARRAY_BUFFER, ") + c.data + ", GL.DYNAMIC_DRAW);");
        EXPECT_EQ(evalNumber("__gl.getBufferParameter(GL.ARRAY_BUFFER, GL.BUFFER_SIZE)"), c.size) << c.data;
        EXPECT_EQ(evalNumber("__gl.getError()"), GL_NO_ERROR) << c.data;
    }
    // The usage is read once after the loop because every case passes the same one.
    EXPECT_EQ(evalNumber("__gl.getBufferParameter(GL.ARRAY_BUFFER, GL.BUFFER_USAGE)"), GL_DYNAMIC_DRAW);
    // A parameter name that is not known gives null rather than a number. The bare getError after
    // it drops any code this leaves, so that later checks start clean.
    EXPECT_TRUE(evalBool("__gl.getBufferParameter(GL.ARRAY_BUFFER, 0x1234) === null"));
    eval("__gl.getError();");

    // Sub-data lands where asked.
    eval("__gl.bufferData(GL.ARRAY_BUFFER, 8, GL.STATIC_DRAW);"
         "__gl.bufferSubData(GL.ARRAY_BUFFER, 4, new Uint8Array([9, 8, 7, 6]));");
    uint8_t bytes[8] = {};
    // Maps the buffer that the script bound, as both sides use the same GL context. The bytes are
    // copied out first because the pointer is valid only until the unmap.
    void* mapped = glMapBufferRange(GL_ARRAY_BUFFER, 0, 8, GL_MAP_READ_BIT);
    // This has to stop the test, since the memcpy below would read through a null pointer.
    ASSERT_NE(mapped, nullptr);
    memcpy(bytes, mapped, 8);
    glUnmapBuffer(GL_ARRAY_BUFFER);
    // The four bytes were written at offset 4, so 9 lands in byte 4 and 6 in byte 7.
    EXPECT_EQ(bytes[4], 9);
    EXPECT_EQ(bytes[7], 6);
    // A string is neither a size nor data.
    std::string err = evalStderr("__gl.bufferData(GL.ARRAY_BUFFER, '8', GL.STATIC_DRAW)");
    EXPECT_NE(err.find("Error processing arguments"), std::string::npos) << err;
}

// DEPTH_STENCIL is the unsized WebGL 1 name. GL has to receive a sized format for it, so the
// format read back is DEPTH24_STENCIL8 with 24 depth and 8 stencil bits.
TEST_F(GLResourcesTest, RenderbufferStorageAndDepthStencilAttachment) {
    eval("var rb = __gl.createRenderbuffer(); __gl.bindRenderbuffer(GL.RENDERBUFFER, rb);"
         "__gl.renderbufferStorage(GL.RENDERBUFFER, GL.DEPTH_STENCIL, 16, 16);");
    EXPECT_EQ(evalNumber("__gl.getRenderbufferParameter(GL.RENDERBUFFER, GL.RENDERBUFFER_INTERNAL_FORMAT)"),
              GL_DEPTH24_STENCIL8);
    EXPECT_EQ(evalNumber("__gl.getRenderbufferParameter(GL.RENDERBUFFER, GL.RENDERBUFFER_DEPTH_SIZE)"), 24);
    EXPECT_EQ(evalNumber("__gl.getRenderbufferParameter(GL.RENDERBUFFER, GL.RENDERBUFFER_STENCIL_SIZE)"), 8);
    EXPECT_TRUE(evalBool("__gl.getRenderbufferParameter(GL.RENDERBUFFER, 0x1234) === null"));
    // Drops what the unknown parameter name may have stored, or the closing GL_NO_ERROR check
    // would report it.
    eval("__gl.getError();");

    // Attached as depth-stencil: GL sees it on both the depth and the stencil attachment.
    eval("__gl.framebufferRenderbuffer(GL.FRAMEBUFFER, GL.DEPTH_STENCIL_ATTACHMENT, GL.RENDERBUFFER, rb);");
    // No framebuffer is bound in this test, so the attachment goes to the one the fixture left
    // bound, and the native queries below read that same one.
    const GLint rb = static_cast<GLint>(evalNumber("rb._id"));
    GLint depth = 0, stencil = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME,
                                          &depth);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &stencil);
    EXPECT_EQ(depth, rb);
    EXPECT_EQ(stencil, rb);
    // The comparison is by identity: the query has to find the existing script object from the
    // attached name, not build a second wrapper for it.
    EXPECT_TRUE(evalBool("__gl.getFramebufferAttachmentParameter(GL.FRAMEBUFFER, GL.DEPTH_ATTACHMENT,"
                         " GL.FRAMEBUFFER_ATTACHMENT_OBJECT_NAME) === rb"));
    // A null renderbuffer detaches.
    eval("__gl.framebufferRenderbuffer(GL.FRAMEBUFFER, GL.DEPTH_STENCIL_ATTACHMENT, GL.RENDERBUFFER, null);");
    EXPECT_TRUE(evalBool("__gl.getFramebufferAttachmentParameter(GL.FRAMEBUFFER, GL.DEPTH_ATTACHMENT,"
                         " GL.FRAMEBUFFER_ATTACHMENT_OBJECT_NAME) === null"));
    EXPECT_EQ(evalNumber("__gl.getError()"), GL_NO_ERROR);
}

// An object name query looks for the script object that belongs to the attached GL name and falls
// back to the plain number when there is none.
TEST_F(GLResourcesTest, AttachmentQueriesGiveTheScriptObjectOrTheName) {
    eval("var tex = __gl.createTexture(); __gl.bindTexture(GL.TEXTURE_2D, tex);"
         "__gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, 4, 4, 0, GL.RGBA, GL.UNSIGNED_BYTE, null, 0);"
         "var fb = __gl.createFramebuffer(); __gl.bindFramebuffer(GL.FRAMEBUFFER, fb);"
         "__gl.framebufferTexture2D(GL.FRAMEBUFFER, GL.COLOR_ATTACHMENT0, GL.TEXTURE_2D, tex, 0);");
    // Returns the raw value instead of a number, because the type of the result is part of what is
    // tested. The parameter name is given without its `GL.` prefix.
    auto query = [this](const char* pname) {
        return eval(std::string("__gl.getFramebufferAttachmentParameter(GL.FRAMEBUFFER, GL.COLOR_ATTACHMENT0, GL.") +
                    pname + ")");
    };
    EXPECT_TRUE(evalBool("__gl.getFramebufferAttachmentParameter(GL.FRAMEBUFFER, GL.COLOR_ATTACHMENT0,"
                         " GL.FRAMEBUFFER_ATTACHMENT_OBJECT_NAME) === tex"));
    EXPECT_EQ(query("FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE").toNumber(), GL_TEXTURE);
    EXPECT_EQ(query("FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL").toNumber(), 0);

    // A texture made outside the API is reported by its name.
    GLuint outside = 0;
    // Created and attached with native calls only, so no map entry and no script object exist for
    // this name.
    glGenTextures(1, &outside);
    glBindTexture(GL_TEXTURE_2D, outside);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, outside, 0);
    se::Value name = query("FRAMEBUFFER_ATTACHMENT_OBJECT_NAME");
    // The type has to be settled before toNumber is called: an object here would mean the query
    // had found or made a wrapper for a texture the API does not know.
    ASSERT_TRUE(name.isNumber());
    EXPECT_EQ(name.toNumber(), outside);
    glDeleteTextures(1, &outside);
}

TEST_F(GLResourcesTest, TexImageUploadsPixelsThatReadBack) {
    // A 2x2 RGBA texture attached to a framebuffer reads back as uploaded (row 0 at the bottom).
    eval("var tex = __gl.createTexture(); __gl.bindTexture(GL.TEXTURE_2D, tex);"
         "var px = new Uint8Array([255,0,0,255,  0,255,0,255,  0,0,255,255,  255,255,255,128]);"
         "__gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, 2, 2, 0, GL.RGBA, GL.UNSIGNED_BYTE, px, 0);"
         "var fb = __gl.createFramebuffer(); __gl.bindFramebuffer(GL.FRAMEBUFFER, fb);"
         "__gl.framebufferTexture2D(GL.FRAMEBUFFER, GL.COLOR_ATTACHMENT0, GL.TEXTURE_2D, tex, 0);");
    // The array is read row by row from y = 0, so its first two pixels are (0, 0) and (1, 0) and
    // the third is (0, 1).
    EXPECT_EQ(readPixel(0, 0), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(readPixel(1, 0), (std::array<int, 4>{0, 255, 0, 255}));
    EXPECT_EQ(readPixel(0, 1), (std::array<int, 4>{0, 0, 255, 255}));
    // The alpha of 128 leaves the white untouched, because premultiplying is off unless the script
    // asks for it.
    EXPECT_EQ(readPixel(1, 1), (std::array<int, 4>{255, 255, 255, 128}));

    // A sub-image replaces one pixel.
    eval("__gl.texSubImage2D(GL.TEXTURE_2D, 0, 1, 1, 1, 1, GL.RGBA, GL.UNSIGNED_BYTE,"
         " new Uint8Array([10, 20, 30, 40]), 0);");
    // The offset of 1, 1 and the size of 1 by 1 select only the last pixel of the image.
    EXPECT_EQ(readPixel(1, 1), (std::array<int, 4>{10, 20, 30, 40}));
    EXPECT_EQ(evalNumber("__gl.getError()"), GL_NO_ERROR);
}

// Both conversions are done on the CPU in the script's own buffer before the upload, so a script
// sees its array changed afterwards.
TEST_F(GLResourcesTest, FlipAndPremultiplyRewriteTheScriptArrayInPlace) {
    // The image is 1 wide and 2 high, so a row is 4 bytes and the flip swaps the two halves of the
    // array. The flag is cleared right after the upload because it would stay on for the next one.
    eval("var tex = __gl.createTexture(); __gl.bindTexture(GL.TEXTURE_2D, tex);"
         "__gl.pixelStorei(GL.UNPACK_FLIP_Y_WEBGL, 1);"
         "var px = new Uint8Array([1,2,3,4, 5,6,7,8]);"
         "__gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, 1, 2, 0, GL.RGBA, GL.UNSIGNED_BYTE, px, 0);"
         "__gl.pixelStorei(GL.UNPACK_FLIP_Y_WEBGL, 0);"
         "var fb = __gl.createFramebuffer(); __gl.bindFramebuffer(GL.FRAMEBUFFER, fb);"
         "__gl.framebufferTexture2D(GL.FRAMEBUFFER, GL.COLOR_ATTACHMENT0, GL.TEXTURE_2D, tex, 0);");
    // The join is borrowed from Array.prototype, which works on any array-like object and so does
    // not need a typed array to have its own.
    EXPECT_EQ(evalString("Array.prototype.join.call(px)"), "5,6,7,8,1,2,3,4");
    EXPECT_EQ(readPixel(0, 0), (std::array<int, 4>{5, 6, 7, 8}));

    eval("__gl.pixelStorei(GL.UNPACK_PREMULTIPLY_ALPHA_WEBGL, 1);"
         "var pm = new Uint8Array([255, 128, 1, 128]);"
         "__gl.texSubImage2D(GL.TEXTURE_2D, 0, 0, 0, 1, 1, GL.RGBA, GL.UNSIGNED_BYTE, pm, 0);"
         "__gl.pixelStorei(GL.UNPACK_PREMULTIPLY_ALPHA_WEBGL, 0);");
    // Each colour becomes c * a / 255, rounded up: 255 stays at 128, 128 * 128 / 255 = 64.3 gives
    // 65, and 1 * 128 / 255 = 0.5 gives 1. Alpha itself is unchanged.
    EXPECT_EQ(evalString("Array.prototype.join.call(pm)"), "128,65,1,128");
    EXPECT_EQ(readPixel(0, 0), (std::array<int, 4>{128, 65, 1, 128}));
}

// The flip writes to the array, so the size has to be checked before it. In the other order a
// short array would be read and written past its end, and a refused call could still have changed
// the script's data.
TEST_F(GLResourcesTest, UploadSizeIsCheckedBeforeAnythingTouchesTheArray) {
    // With the flip on, a refused call that had got as far as converting the pixels would show up
    // as a changed array.
    eval("var tex = __gl.createTexture(); __gl.bindTexture(GL.TEXTURE_2D, tex);"
         "__gl.pixelStorei(GL.UNPACK_FLIP_Y_WEBGL, 1);");
    struct Case {
        const char* call;  // `a` is the array
        const char* array;
        GLenum error;
    };
    // The size needed is every row but the last at its padded length, plus the last row without
    // padding. Most pairs sit right on that limit, one element short and then exact.
    const Case cases[] = {
        // 2x2 RGB needs 12 bytes.
        {"texImage2D(GL.TEXTURE_2D, 0, GL.RGB, 2, 2, 0, GL.RGB, GL.UNSIGNED_BYTE, a, 0)", "new Uint8Array(11)",
         GL_INVALID_OPERATION},
        {"texImage2D(GL.TEXTURE_2D, 0, GL.RGB, 2, 2, 0, GL.RGB, GL.UNSIGNED_BYTE, a, 0)", "new Uint8Array(12)",
         GL_NO_ERROR},
        // 4x1 LUMINANCE_ALPHA and 2x2 RGB 5-6-5 both need 8.
        {"texImage2D(GL.TEXTURE_2D, 0, GL.LUMINANCE_ALPHA, 4, 1, 0, GL.LUMINANCE_ALPHA, GL.UNSIGNED_BYTE, a, 0)",
         "new Uint8Array(7)", GL_INVALID_OPERATION},
        {"texImage2D(GL.TEXTURE_2D, 0, GL.LUMINANCE_ALPHA, 4, 1, 0, GL.LUMINANCE_ALPHA, GL.UNSIGNED_BYTE, a, 0)",
         "new Uint8Array(8)", GL_NO_ERROR},
        {"texImage2D(GL.TEXTURE_2D, 0, GL.RGB, 2, 2, 0, GL.RGB, GL.UNSIGNED_SHORT_5_6_5, a, 0)",
         "new Uint16Array(3)", GL_INVALID_OPERATION},
        {"texImage2D(GL.TEXTURE_2D, 0, GL.RGB, 2, 2, 0, GL.RGB, GL.UNSIGNED_SHORT_5_6_5, a, 0)",
         "new Uint16Array(4)", GL_NO_ERROR},
        // Rows padded to 4 bytes: a 1x2 RGB image then needs 4 + 3 bytes, not 6.
        {"texImage2D(GL.TEXTURE_2D, 0, GL.RGB, 1, 2, 0, GL.RGB, GL.UNSIGNED_BYTE, a, 4)", "new Uint8Array(6)",
         GL_INVALID_OPERATION},
        {"texImage2D(GL.TEXTURE_2D, 0, GL.RGB, 1, 2, 0, GL.RGB, GL.UNSIGNED_BYTE, a, 4)", "new Uint8Array(7)",
         GL_NO_ERROR},
        // 3x2 RGBA 4-4-4-4: rows of 6 bytes; the derived alignment must not pad them to 8.
        {"texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, 3, 2, 0, GL.RGBA, GL.UNSIGNED_SHORT_4_4_4_4, a, 0)",
         "new Uint8Array(12)", GL_NO_ERROR},
        {"texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, 2, 2, 0, GL.RGBA, GL.UNSIGNED_BYTE, a, 3)", "new Uint8Array(16)",
         GL_INVALID_VALUE},
        {"texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, -1, 2, 0, GL.RGBA, GL.UNSIGNED_BYTE, a, 0)", "new Uint8Array(16)",
         GL_INVALID_VALUE},
        // Sub-images: the same size test, and no pixels at all is refused.
        {"texSubImage2D(GL.TEXTURE_2D, 0, 0, 0, 2, 2, GL.RGB, GL.UNSIGNED_BYTE, a, 0)", "new Uint8Array(11)",
         GL_INVALID_OPERATION},
        {"texSubImage2D(GL.TEXTURE_2D, 0, 0, 0, 2, 2, GL.RGB, GL.UNSIGNED_BYTE, a, 0)", "null", GL_INVALID_VALUE},
    };
    for (const Case& c : cases) {
        // Every element gets a different value, so that swapped rows can be noticed. For the null
        // case the loop is skipped and `before` becomes null too.
        eval(std::string("var a = ") + c.array + "; if (a) for (var i = 0; i < a.length; ++i) a[i] = i + 1;"
                                                  "var before = a && Array.prototype.join.call(a);");
        EXPECT_EQ(errorAfter(std::string("__gl.") + c.call), c.error) << c.call << " with " << c.array;
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << c.call << " with " << c.array;
        // Only refused calls must leave the array alone. An accepted one flips it, so comparing
        // there would fail for images with more than one row.
        if (c.error != GL_NO_ERROR) {
            EXPECT_TRUE(evalBool("a === null || Array.prototype.join.call(a) === before")) << c.call;
        }
    }
    // texImage2D without pixels skips the size test and allocates the level.
    EXPECT_EQ(errorAfter("__gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, 8, 8, 0, GL.RGBA, GL.UNSIGNED_BYTE, null, 0)"),
              GL_NO_ERROR);
}

// The last argument of texImage2D is the alignment of the rows: 0 derives it from the row's length
// in bytes, anything else is a given value. A derived alignment that did not divide the row would
// make GL expect padding that the data lacks.
TEST_F(GLResourcesTest, UnpackAlignmentIsGivenOrDerivedFromTheRow) {
    eval("var tex = __gl.createTexture(); __gl.bindTexture(GL.TEXTURE_2D, tex);");
    struct Case {
        const char* call;
        GLint alignment;
    };
    // The derived values are the largest of 1, 2, 4 and 8 that divides the row: two RGB pixels are
    // 6 bytes and give 2, two RGBA pixels are 8 and give 8, three RGB pixels are 9 and give 1, and
    // three 4-4-4-4 pixels are 6 and give 2.
    const Case cases[] = {
        {"__gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGB, 2, 2, 0, GL.RGB, GL.UNSIGNED_BYTE, new Uint8Array(12), 0)", 2},
        {"__gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, 2, 2, 0, GL.RGBA, GL.UNSIGNED_BYTE, null, 0)", 8},
        {"__gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGB, 3, 1, 0, GL.RGB, GL.UNSIGNED_BYTE, new Uint8Array(9), 0)", 1},
        {"__gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, 2, 2, 0, GL.RGBA, GL.UNSIGNED_BYTE, null, 1)", 1},
        {"__gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, 3, 2, 0, GL.RGBA, GL.UNSIGNED_SHORT_4_4_4_4, null, 0)", 2},
    };
    for (const Case& c : cases) {
        eval(c.call);
        EXPECT_EQ(integer(GL_UNPACK_ALIGNMENT), c.alignment) << c.call;
    }
    // A given alignment equal to the cached one does not reach GL again.
    const char* again = "__gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, 2, 2, 0, GL.RGBA, GL.UNSIGNED_BYTE, null, 1)";
    // The loop ended with an alignment of 2, so this first run still has to set 1. Only the second
    // run finds the value cached, which is why the count is taken between the two.
    eval(again);
    const uint64_t before = pmGetGLCallCount();
    eval(again);
    EXPECT_EQ(pmGetGLCallCount(), before);
}

TEST_F(GLResourcesTest, CompressedUploadsNeverReadPastTheView) {
    eval("var tex = __gl.createTexture(); __gl.bindTexture(GL.TEXTURE_2D, tex);");
    // imageSize larger than the data would make GL read past the array.
    EXPECT_EQ(errorAfter("__gl.compressedTexSubImage2D(GL.TEXTURE_2D, 0, 0, 0, 4, 4, 0x9274, 16, new Uint8Array(8))"),
              GL_INVALID_VALUE);
    // A signed test against the upper limit alone would let -1 through, so a negative size needs a
    // refusal of its own.
    EXPECT_EQ(errorAfter("__gl.compressedTexSubImage2D(GL.TEXTURE_2D, 0, 0, 0, 4, 4, 0x9274, -1, new Uint8Array(8))"),
              GL_INVALID_VALUE);
    // Both refusals came from the binding's own check, before GL was given a pointer or a size.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // ETC2 RGB8: one 4x4 block of 8 bytes, whose size comes from the view itself.
    EXPECT_EQ(errorAfter("__gl.compressedTexImage2D(GL.TEXTURE_2D, 0, 0x9274, 4, 4, 0, new Uint8Array(8))"),
              GL_NO_ERROR);
    // The level now exists from the upload just before, and the size of 8 equals the view's
    // length, so the same call is accepted.
    EXPECT_EQ(errorAfter("__gl.compressedTexSubImage2D(GL.TEXTURE_2D, 0, 0, 0, 4, 4, 0x9274, 8, new Uint8Array(8))"),
              GL_NO_ERROR);
    // A wrong size is GL's own error.
    EXPECT_EQ(errorAfter("__gl.compressedTexImage2D(GL.TEXTURE_2D, 0, 0x9274, 4, 4, 0, new Uint8Array(7))"),
              GL_INVALID_VALUE);
}

// Parameters set through the integer and the float call both have to read back as the plain enum
// number.
TEST_F(GLResourcesTest, TextureParametersAndCopies) {
    eval("var tex = __gl.createTexture(); __gl.bindTexture(GL.TEXTURE_2D, tex);"
         "__gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_MIN_FILTER, GL.LINEAR);"
         "__gl.texParameterf(GL.TEXTURE_2D, GL.TEXTURE_WRAP_S, GL.CLAMP_TO_EDGE);");
    EXPECT_EQ(evalNumber("__gl.getTexParameter(GL.TEXTURE_2D, GL.TEXTURE_MIN_FILTER)"), GL_LINEAR);
    EXPECT_EQ(evalNumber("__gl.getTexParameter(GL.TEXTURE_2D, GL.TEXTURE_WRAP_S)"), GL_CLAMP_TO_EDGE);
    // This function words its errors differently from the others: its name and the reason stand on
    // one line, without the `Function:` prefix.
    std::string err = evalStderr("__gl.getTexParameter(GL.TEXTURE_2D)");
    EXPECT_NE(err.find("JSB_glGetTexParameterfv: Invalid number of arguments"), std::string::npos) << err;
    err = evalStderr("__gl.getTexParameter(GL.TEXTURE_2D, 'x')");
    EXPECT_NE(err.find("JSB_glGetTexParameterfv: Error processing arguments"), std::string::npos) << err;

    // Copy the view framebuffer's cleared colour into the texture and read it back.
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    // The clear goes to the framebuffer left bound by the fixture, which is also the one the copy
    // below reads from.
    glClear(GL_COLOR_BUFFER_BIT);
    // The copy has to come before the new framebuffer is bound, because it reads from the current
    // one. After the bind the source would be the texture's own framebuffer instead of the cleared
    // view.
    eval("__gl.copyTexImage2D(GL.TEXTURE_2D, 0, GL.RGBA, 0, 0, 4, 4, 0);"
         "__gl.generateMipmap(GL.TEXTURE_2D);"
         "var fb = __gl.createFramebuffer(); __gl.bindFramebuffer(GL.FRAMEBUFFER, fb);"
         "__gl.framebufferTexture2D(GL.FRAMEBUFFER, GL.COLOR_ATTACHMENT0, GL.TEXTURE_2D, tex, 0);");
    // The far corner of the 4x4 image shows that the copy covered the whole size and not just the
    // first pixel.
    EXPECT_EQ(readPixel(3, 3), (std::array<int, 4>{0, 255, 0, 255}));
    EXPECT_EQ(evalNumber("__gl.getError()"), GL_NO_ERROR);
}

TEST_F(GLResourcesTest, ViewportReachesGL) {
    eval("__gl.viewport(1, 2, 30, 40);");
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // GL returns x, y, width and height, so elements 0 and 3 check the first and the last argument
    // and would expose a shifted order.
    EXPECT_EQ(viewport[0], 1);
    EXPECT_EQ(viewport[3], 40);
    std::string err = evalStderr("__gl.viewport(1, 2, 30)");
    EXPECT_NE(err.find("Function: JSB_glViewport\nInvalid number of arguments"), std::string::npos) << err;
}

// Flip and premultiply work on the pixels as GL reads them: packed 16-bit pixels are two bytes
// with their own channel widths, and padded rows keep their padding in place. The upload
// changes the script's own array, which shows what GL got.
TEST_F(GLResourcesTest, FlipAndPremultiplyFollowThePixelType) {
    // Both flags stay on for all the cases, so each expected result combines the row swap with the
    // premultiply wherever the format has alpha.
    eval("var tex = __gl.createTexture(); __gl.bindTexture(GL.TEXTURE_2D, tex);"
         "__gl.pixelStorei(GL.UNPACK_FLIP_Y_WEBGL, 1); __gl.pixelStorei(GL.UNPACK_PREMULTIPLY_ALPHA_WEBGL, 1);");
    struct Case {
        const char* upload;  // `a` is the array
        const char* before;
        // The elements in array order as decimal numbers, since that is how join prints them.
        const char* after;
    };
    // In the first case 0xABCF has full alpha and only moves, printing as 43983. 0xF0F8 has alpha
    // 8, so 15 * 8 / 15 = 8 gives 0x8088, or 32904. 0x1234 has alpha 4, so 1, 2 and 3 scale to
    // fractions below 1 that all round up to 1, giving 0x1114, or 4372. In the second case 0xFFF0
    // has alpha 0 and becomes 0, while 0x8885 gives 8 * 5 / 15 = 2.7, rounded to 3, so 0x3335, or
    // 13109.
    const Case cases[] = {
        // 2x2 RGBA 4-4-4-4: rows swap; r, g, b scale by a/15 (rounded up as the 8-bit table).
        {"texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, 2, 2, 0, GL.RGBA, GL.UNSIGNED_SHORT_4_4_4_4, a, 0)",
         "new Uint16Array([0xF0F8, 0x1234, 0xABCF, 0x0000])", "43983,0,32904,4372"},
        // A sub-image of 2x1 4-4-4-4 pixels (one row: premultiplied only).
        {"texSubImage2D(GL.TEXTURE_2D, 0, 0, 0, 2, 1, GL.RGBA, GL.UNSIGNED_SHORT_4_4_4_4, a, 0)",
         "new Uint16Array([0xFFF0, 0x8885])", "0,13109"},
        // 2x2 RGBA 5-5-5-1: a clear alpha bit clears the colour.
        {"texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, 2, 2, 0, GL.RGBA, GL.UNSIGNED_SHORT_5_5_5_1, a, 0)",
         "new Uint16Array([0xFFFF, 0xFFFE, 0x0001, 0x8000])", "1,0,65535,0"},
        // 1x3 RGB 5-6-5: rows of one 2-byte pixel; no alpha, nothing premultiplied.
        {"texImage2D(GL.TEXTURE_2D, 0, GL.RGB, 1, 3, 0, GL.RGB, GL.UNSIGNED_SHORT_5_6_5, a, 0)",
         "new Uint16Array([0xFFFF, 0x1234, 0x0001])", "1,4660,65535"},
        // 1x2 RGB bytes with rows padded to 4: the padding byte stays where it is.
        {"texImage2D(GL.TEXTURE_2D, 0, GL.RGB, 1, 2, 0, GL.RGB, GL.UNSIGNED_BYTE, a, 4)",
         "new Uint8Array([1, 2, 3, 4, 5, 6, 7])", "5,6,7,4,1,2,3"},
    };
    for (const Case& c : cases) {
        // The array is built anew for each case, because the upload before it has rewritten the
        // last one.
        eval(std::string("var a = ") + c.before + ";");
        EXPECT_EQ(errorAfter(std::string("__gl.") + c.upload), static_cast<GLenum>(GL_NO_ERROR)) << c.upload;
        EXPECT_EQ(evalString("Array.prototype.join.call(a)"), c.after) << c.upload;
    }
}

} // namespace
} // namespace test
} // namespace pellum2d
