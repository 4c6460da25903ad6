// The frame of `__gl`: its functions in order, the wrapper classes and their collection, the
// emulated error code, the shared argument conversions and helpers.
#include <cstring>

#include "GlScriptTest.h"
#include "base/PMAutoreleasePool.h"
#include "renderer/gfx/PMGLStateCache.h"
#include "scripting/js-bindings/manual/jsb_opengl_internal.h"

namespace pellum2d {
namespace test {
namespace {

// Joined by bare commas because the test compares it with what Object.keys(__gl).join() returns,
// so the order of the names matters as much as their presence. Adding, removing or moving a
// function on __gl means changing this text, and the number of functions the test expects when the
// total changes.
const char* kExpectedFunctions =
    "getSupportedExtensions,activeTexture,attachShader,bindAttribLocation,bindBuffer,"
    "bindFramebuffer,bindRenderbuffer,bindTexture,blendColor,blendEquation,blendEquationSeparate,"
    "blendFunc,blendFuncSeparate,bufferData,bufferSubData,checkFramebufferStatus,clear,clearColor,"
    "clearDepth,clearStencil,colorMask,compileShader,compressedTexImage2D,compressedTexSubImage2D,"
    "copyTexImage2D,copyTexSubImage2D,createProgram,createShader,cullFace,deleteBuffer,"
    "deleteFramebuffer,deleteProgram,deleteRenderbuffer,deleteShader,deleteTexture,depthFunc,"
    "depthMask,depthRange,detachShader,disable,disableVertexAttribArray,drawArrays,drawElements,"
    "enable,enableVertexAttribArray,finish,flush,framebufferRenderbuffer,framebufferTexture2D,"
    "frontFace,createBuffer,createFramebuffer,createRenderbuffer,createTexture,generateMipmap,"
    "getActiveAttrib,getActiveUniform,getAttachedShaders,getAttribLocation,getError,"
    "getProgramInfoLog,getProgramParameter,getShaderInfoLog,getShaderSource,getShaderParameter,"
    "getTexParameter,getFramebufferAttachmentParameter,getUniformLocation,getUniform,hint,"
    "isBuffer,isEnabled,isFramebuffer,isProgram,isRenderbuffer,isShader,isTexture,lineWidth,"
    "linkProgram,pixelStorei,polygonOffset,readPixels,releaseShaderCompiler,renderbufferStorage,"
    "sampleCoverage,scissor,shaderSource,stencilFunc,stencilFuncSeparate,stencilMask,"
    "stencilMaskSeparate,stencilOp,stencilOpSeparate,texImage2D,texParameterf,texParameteri,"
    "texSubImage2D,uniform1f,uniform1fv,uniform1i,uniform1iv,uniform2f,uniform2fv,uniform2i,"
    "uniform2iv,uniform3f,uniform3fv,uniform3i,uniform3iv,uniform4f,uniform4fv,uniform4i,"
    "uniform4iv,uniformMatrix2fv,uniformMatrix3fv,uniformMatrix4fv,useProgram,validateProgram,"
    "vertexAttrib1f,vertexAttrib1fv,vertexAttrib2f,vertexAttrib2fv,vertexAttrib3f,vertexAttrib3fv,"
    "vertexAttrib4f,vertexAttrib4fv,vertexAttribPointer,getVertexAttrib,getVertexAttribOffset,"
    "viewport,getParameter,getShaderPrecisionFormat,getBufferParameter,getRenderbufferParameter,"
    "_flushCommands";

// Tests of a wrapper's lifetime follow one pattern: makeWrapper ties a GL name to a script global,
// the test sets that global to null, and collect makes the release happen at a known moment so
// that its output and its effect on GL can be checked.
class GLFrameTest : public GLScriptTest {
protected:
    // A wrapper script object for a fresh GL name of the kind, shown to scripts as `name`.
    GLuint makeWrapper(WebGLObject::Kind kind, const char* name) {
        GLuint id = 0;
        switch (kind) {
            case WebGLObject::TEXTURE: glGenTextures(1, &id); break;
            case WebGLObject::BUFFER: glGenBuffers(1, &id); break;
            case WebGLObject::RENDERBUFFER: glGenRenderbuffers(1, &id); break;
            case WebGLObject::FRAMEBUFFER: glGenFramebuffers(1, &id); break;
            case WebGLObject::PROGRAM: id = glCreateProgram(); break;
            case WebGLObject::SHADER: id = glCreateShader(GL_VERTEX_SHADER); break;
        }
        // Made in a scope of its own, as a bound call makes it: afterwards only the script holds it.
        v8::HandleScope hs(v8::Isolate::GetCurrent());
        se::Value value;
        EXPECT_TRUE(jsb_gl_create_wrapper(kind, id, &value));
        // The global is what keeps the wrapper's script object reachable. A test that wants it
        // collected has to overwrite the global first.
        setGlobal(name, value);
        return id;
    }

    // Collects unreachable script objects, then lets the frame's pool release their wrappers.
    void collect() {
        // The order matters: clearing the pool first would find nothing to release yet, and the
        // wrappers given up by this collection would outlive the call.
        _engine->garbageCollect();
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
};

TEST_F(GLFrameTest, GlCarriesExactlyTheFunctionsInOrder) {
    // Script objects list plain string keys in the order they were added, so a single comparison
    // catches a missing, an extra and a misplaced function.
    EXPECT_EQ(evalString("Object.keys(__gl).join()"), kExpectedFunctions);
    EXPECT_EQ(evalNumber("Object.keys(__gl).length"), 135);
    // The key list says nothing about the values, so a constant or an undefined entry under a
    // right name would pass the two checks above.
    EXPECT_TRUE(evalBool("Object.keys(__gl).every(function (k) { return typeof __gl[k] === 'function'; })"));
}

TEST_F(GLFrameTest, WrapperClassesShareWebGLObject) {
    for (const char* cls : {"WebGLTexture", "WebGLProgram", "WebGLBuffer", "WebGLRenderbuffer",
                            "WebGLFramebuffer", "WebGLShader"}) {
        // Compares the direct parent of the class's prototype, so a class that reached WebGLObject
        // through another class in between would fail.
        EXPECT_TRUE(evalBool(std::string("Object.getPrototypeOf(") + cls +
                             ".prototype) === WebGLObject.prototype"))
            << cls;
    }
    // WebGLActiveInfo must exist as a class but stand apart from the family that wraps GL names.
    EXPECT_TRUE(evalBool("typeof WebGLActiveInfo === 'function' && "
                         "Object.getPrototypeOf(WebGLActiveInfo.prototype) !== WebGLObject.prototype"));
    GLuint id = makeWrapper(WebGLObject::TEXTURE, "tex");
    EXPECT_TRUE(evalBool("tex instanceof WebGLTexture && tex instanceof WebGLObject"));
    // Scripts read the GL name from _id, for instance to write it into a flush record.
    EXPECT_EQ(evalNumber("tex._id"), id);
    // Creating a wrapper also enters it in the map of its kind under the GL name. Later tests use
    // that entry to see whether the wrapper is still tracked.
    EXPECT_EQ(__webglTextureMap.count(id), 1u);
}

TEST_F(GLFrameTest, CollectingAnUndeletedTextureDeletesItOnce) {
    GLuint id = makeWrapper(WebGLObject::TEXTURE, "tex");
    glBindTexture(GL_TEXTURE_2D, id);  // a name only becomes a texture once bound
    glBindTexture(GL_TEXTURE_2D, 0);
    ASSERT_TRUE(glIsTexture(id));
    // Drops the last script reference. The texture was never deleted through __gl, so the
    // collection has to do it.
    eval("tex = null;");
    ::testing::internal::CaptureStdout();
    collect();
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Destroy WebGLTexture (" + std::to_string(id) + ") by GC\n"), std::string::npos) << out;
    EXPECT_FALSE(glIsTexture(id));
    // The entry must leave with the wrapper, since GL may hand the same name to a later texture.
    EXPECT_EQ(__webglTextureMap.count(id), 0u);
}

TEST_F(GLFrameTest, WrapperDeletedByFlushIsNotDeletedAgain) {
    GLuint id = makeWrapper(WebGLObject::TEXTURE, "tex");
    // Record 31 deletes the texture named by the value after it, two floats in all. The name is
    // read from tex before tex is cleared, and it travels as a 32-bit float, which holds whole
    // numbers exactly up to 16777216.
    eval("__gl._flushCommands(2, new Float32Array([31, tex._id]), 0); tex = null;");
    // The record has already removed the entry, before any collection runs.
    EXPECT_EQ(__webglTextureMap.count(id), 0u);
    std::string out;
    ::testing::internal::CaptureStdout();
    collect();
    out = ::testing::internal::GetCapturedStdout();
    // A second delete would do harm and not just be wasted: once a name is freed GL may reuse it,
    // and the late delete would then destroy an unrelated texture.
    EXPECT_EQ(out.find("Destroy WebGLTexture"), std::string::npos) << out;
}

TEST_F(GLFrameTest, DefaultFramebufferWrapperIsNeverDeleted) {
    {
        v8::HandleScope hs(v8::Isolate::GetCurrent());
        se::Value value;
        // makeWrapper can't serve here because it generates a fresh name, while this test needs a
        // wrapper around the view's own framebuffer.
        ASSERT_TRUE(jsb_gl_create_wrapper(WebGLObject::FRAMEBUFFER, _fbo, &value));
        setGlobal("fb", value);
    }  // the script's reference is the only one left
    eval("fb = null;");
    ::testing::internal::CaptureStdout();
    collect();
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("Destroy WebGLFramebuffer"), std::string::npos) << out;
    // Everything drawn to the view goes through this framebuffer, so losing a script wrapper for
    // it must leave the GL object alone.
    EXPECT_TRUE(glIsFramebuffer(_fbo));
    // Its map entry went with it: nothing may later reach the freed wrapper through the name.
    EXPECT_EQ(__webglFramebufferMap.count(_fbo), 0u);
}

TEST_F(GLFrameTest, EngineCleanupDeletesLiveWrappers) {
    GLuint id = makeWrapper(WebGLObject::BUFFER, "buf");
    // Binding turns the generated name into a real buffer. Without it glIsBuffer would be false
    // from the start and the check after the shutdown would prove nothing.
    glBindBuffer(GL_ARRAY_BUFFER, id);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    ::testing::internal::CaptureStdout();
    // Called by hand while buf still refers to the wrapper, so the shutdown itself and not an
    // ordinary collection has to release it.
    TearDown();
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Destroy WebGLBuffer (" + std::to_string(id) + ") by GC"), std::string::npos);
    EXPECT_FALSE(glIsBuffer(id));
    EXPECT_TRUE(__webglBufferMap.empty());
    // Starts the engine again so that the fixture's own TearDown, which still runs after the test,
    // has a running engine to shut down. The checks above are EXPECT and not ASSERT for the same
    // reason: an early return would skip this line.
    SetUp();
}

TEST_F(GLFrameTest, SafeRemoveDisarmsOnlyMappedNames) {
    GLuint id = makeWrapper(WebGLObject::PROGRAM, "prog");
    // Taken before the removal, because the map is the test's way to the native wrapper. The
    // pointer stays valid afterwards as the script global prog still holds the object.
    WebGLObject* wrapper = __webglProgramMap.at(id);
    safeRemoveElementFromGLObjectMap(__webglProgramMap, id + 1000);  // no entry: nothing happens
    EXPECT_EQ(wrapper->_id, id);
    safeRemoveElementFromGLObjectMap(__webglProgramMap, id);
    // Zero is the disarmed state: the wrapper lives on but no longer names a GL object.
    EXPECT_EQ(wrapper->_id, 0u);
    EXPECT_EQ(__webglProgramMap.count(id), 0u);
    // Removing the entry doesn't delete the program in GL, and the disarmed wrapper no longer
    // knows its name, so the test deletes it.
    glDeleteProgram(id);
    EXPECT_EQ(evalNumber("prog._id"), id);  // the script property keeps the old name
}

TEST_F(GLFrameTest, WrapperArgumentsAreCheckedByClass) {
    makeWrapper(WebGLObject::TEXTURE, "tex");
    makeWrapper(WebGLObject::BUFFER, "buf");
    struct Case {
        const char* expr;
        bool asBuffer;     // converts as WebGLBuffer
        bool asObject;     // converts as any wrapper
    };
    // Null and undefined are accepted for either type, as scripts pass them to unbind. A texture
    // is refused as a buffer although both share a base class, and objects that are no wrappers
    // are refused even as WebGLObject.
    const Case cases[] = {
        {"buf", true, true},  {"tex", false, true},   {"null", true, true},
        {"undefined", true, true}, {"5", false, false}, {"'x'", false, false},
        {"({})", false, false}, {"new Float32Array(1)", false, false},
    };
    for (const Case& c : cases) {
        // The parentheses make the script read the text as an expression, so the evaluation yields
        // its value.
        se::Value v = eval(std::string("(") + c.expr + ")");
        WebGLBuffer* buffer = nullptr;
        WebGLObject* object = nullptr;
        // The type of the pointer selects the check: the same value is read once as a buffer and
        // once as any wrapper.
        EXPECT_EQ(jsb_gl_read(v, &buffer), c.asBuffer) << c.expr;
        EXPECT_EQ(jsb_gl_read(v, &object), c.asObject) << c.expr;
    }
}

TEST_F(GLFrameTest, GetErrorReportsTheEmulatedCodeOnce) {
    eval("__gl.enable(null)");
    EXPECT_EQ(evalNumber("__gl.getError()"), GL_INVALID_ENUM);
    EXPECT_EQ(evalNumber("__gl.getError()"), GL_NO_ERROR);
    // A later check overwrites an unreported one.
    eval("__gl.blendFunc(0x8003, 0x8002); __gl.depthRange(1, 0); __gl.enable(0x0DE1);");
    // The first two calls raise GL_INVALID_OPERATION and only enable raises GL_INVALID_ENUM, so
    // one code is kept and the last check wins. It also shows that enable refuses this value
    // itself: an error from GL would have been reported second.
    EXPECT_EQ(evalNumber("__gl.getError()"), GL_INVALID_ENUM);
    EXPECT_EQ(evalNumber("__gl.getError()"), GL_NO_ERROR);
    // The emulated code comes before GL's own, which stays pending.
    eval("__gl.disable(0x0DE1); __gl.depthRange(1, 0);");
    // Here disable passes the value on to GL, which records its own GL_INVALID_ENUM, and
    // depthRange then sets the emulated code. The later failure is therefore reported first.
    EXPECT_EQ(evalNumber("__gl.getError()"), GL_INVALID_OPERATION);
    EXPECT_EQ(evalNumber("__gl.getError()"), GL_INVALID_ENUM);
    EXPECT_EQ(evalNumber("__gl.getError()"), GL_NO_ERROR);
}

TEST_F(GLFrameTest, FailuresPrintHeaderMessageAndInvokeLine) {
    std::string err = evalStderr("__gl.scissor(0, 0, 1)");
    EXPECT_NE(err.find("jsb: ERROR: File "), std::string::npos) << err;
    // No line break separates the message from the invoke line, so the expected text runs them
    // together.
    EXPECT_NE(err.find("Function: JSB_glScissor\nInvalid number of arguments[ERROR] Failed to invoke JSB_glScissor"),
              std::string::npos)
        << err;
    // The count is right here, so the failure comes from converting NaN to a colour component.
    err = evalStderr("__gl.clearColor(NaN, 0, 0, 1)");
    EXPECT_NE(err.find("Error processing arguments[ERROR] Failed to invoke JSB_glClearColor"), std::string::npos) << err;
    err = evalStderr("__gl.clearDepth(1, 2)");
    // The name printed is that of the native function, which differs from the script's clearDepth.
    EXPECT_NE(err.find("Function: JSB_glClearDepthf\nInvalid number of arguments"), std::string::npos) << err;
    // A GL check prints the header and the invoke line, with no message between.
    err = evalStderr("__gl.enable(null)");
    EXPECT_NE(err.find("Function: JSB_glEnable\n[ERROR] Failed to invoke JSB_glEnable"), std::string::npos) << err;
    EXPECT_EQ(err.find("Error processing arguments"), std::string::npos) << err;
    EXPECT_EQ(evalNumber("__gl.getError()"), GL_INVALID_ENUM);
    // Count and conversion failures leave the error code alone.
    EXPECT_EQ(evalNumber("__gl.getError()"), GL_NO_ERROR);
}

TEST_F(GLFrameTest, TypedArrayToDataTable) {
    {
        se::Value v = eval("new Uint8Array(10)");
        GLData<GLfloat> data;
        ASSERT_TRUE(JSB_jsval_typedarray_to_data(v, data));
        // Ten bytes hold two whole four-byte floats. The two bytes left over are not counted.
        EXPECT_EQ(data.count, 2u);
        // Not owned means the data points into the script's own array, as the address check below
        // confirms. It is valid only while that array lives, which is why v stays in scope.
        EXPECT_FALSE(data.owned);
        uint8_t* bytes = nullptr;
        size_t length = 0;
        v.toObject()->getTypedArrayData(&bytes, &length);
        EXPECT_EQ(static_cast<void*>(data.data), static_cast<void*>(bytes));
    }
    {
        GLData<GLfloat> data;
        ASSERT_TRUE(JSB_jsval_typedarray_to_data(eval("[1, 2.5, 3]"), data));
        ASSERT_EQ(data.count, 3u);
        // A plain array has no block of numbers to point at, so its elements are converted into
        // storage that belongs to data.
        EXPECT_TRUE(data.owned);
        EXPECT_FLOAT_EQ(data.data[1], 2.5f);
    }
    {
        GLData<GLint> data;
        ASSERT_TRUE(JSB_jsval_typedarray_to_data(eval("[7, -2.7, true]"), data));
        EXPECT_EQ(data.data[0], 7);
        // Conversion to an integer drops the fraction toward zero, so -2.7 gives -2 and not -3.
        EXPECT_EQ(data.data[1], -2);
        EXPECT_EQ(data.data[2], 1);
    }
    struct Failure {
        const char* expr;
        const char* text;
    };
    // An empty array of either sort fails with a message that has no line break. A value that is
    // no array at all fails silently.
    for (const Failure& f : {Failure{"[]", "Failed to get array data"},
                             Failure{"new Float32Array(0)", "Failed to get typed array data"},
                             Failure{"5", ""}, Failure{"({})", ""}}) {
        se::Value v = eval(std::string("(") + f.expr + ")");
        GLData<GLfloat> data;
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(JSB_jsval_typedarray_to_data(v, data)) << f.expr;
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), f.text) << f.expr;
        EXPECT_EQ(data.data, nullptr);
    }
}

TEST_F(GLFrameTest, ArrayBufferViewDataPointer) {
    GLsizei length = -1;
    // Starts as a non-null pointer, and length as -1, so that the values expected for null must
    // have been written by the call.
    GLvoid* data = reinterpret_cast<GLvoid*>(1);
    EXPECT_TRUE(JSB_get_arraybufferview_dataptr(eval("null"), &length, &data));
    EXPECT_EQ(length, 0);
    EXPECT_EQ(data, nullptr);
    EXPECT_TRUE(JSB_get_arraybufferview_dataptr(eval("new Uint16Array(3)"), &length, &data));
    // The length is in bytes and not elements: three 16-bit values give 6.
    EXPECT_EQ(length, 6);
    EXPECT_TRUE(JSB_get_arraybufferview_dataptr(eval("new ArrayBuffer(5)"), &length, &data));
    EXPECT_EQ(length, 5);
    ::testing::internal::CaptureStderr();
    // A plain array is refused here, unlike in JSB_jsval_typedarray_to_data, which converts one.
    EXPECT_FALSE(JSB_get_arraybufferview_dataptr(eval("[1, 2]"), &length, &data));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "JSB_get_arraybufferview_dataptr: isn't a typed array!\n");
    EXPECT_FALSE(JSB_get_arraybufferview_dataptr(eval("'bytes'"), &length, &data));
}

TEST_F(GLFrameTest, UnpackAlignmentFollowsRowBytes) {
    struct Case {
        GLsizei width;
        GLenum format;
        GLint alignment;
    };
    // The expected alignment is the largest of 8, 4, 2 and 1 that divides the bytes in a row.
    // Three RGB pixels take 9 bytes and give 1, two RGBA pixels take 8 and give 8, six pixels of
    // two bytes take 12 and give 4.
    for (const Case& c : {Case{3, GL_RGB, 1}, Case{2, GL_RGBA, 8}, Case{6, GL_LUMINANCE_ALPHA, 4},
                          Case{5, GL_ALPHA, 1}, Case{1, GL_LUMINANCE_ALPHA, 2}}) {
        setUnpackAlignmentByWidthAndFormat(c.width, c.format);
        GLint alignment = 0;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        EXPECT_EQ(alignment, c.alignment) << c.width << " x " << c.format;
    }
}

TEST_F(GLFrameTest, DepthStencilRenderbufferAttachesTwice) {
    GLuint fb = 0, rb = 0;
    glGenFramebuffers(1, &fb);
    glGenRenderbuffers(1, &rb);
    glBindRenderbuffer(GL_RENDERBUFFER, rb);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, 4, 4);
    glBindFramebuffer(GL_FRAMEBUFFER, fb);
    // Called natively with the combined attachment point. The renderbuffer must then be found
    // under the depth and the stencil point separately.
    WEBGL_framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rb);
    for (GLenum attachment : {GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT}) {
        GLint name = 0;
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
        EXPECT_EQ(static_cast<GLuint>(name), rb);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // The view's framebuffer is bound again before the delete, since deleting the bound
    // framebuffer would make GL fall back to name 0, which need not be the view's.
    glBindFramebuffer(GL_FRAMEBUFFER, _fbo);
    glDeleteFramebuffers(1, &fb);
    glDeleteRenderbuffers(1, &rb);
}

} // namespace
} // namespace test
} // namespace pellum2d
