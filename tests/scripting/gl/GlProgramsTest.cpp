// Shaders, programs, uniforms and vertex attributes through `__gl`, their queries and checks,
// and a browser-style WebGL 1 program (textured quad blended into a framebuffer, then drawn to
// the screen) run unchanged through `__gl`.
#include <string>

#include "GlScriptTest.h"
#include "GlTestConstants.h"
#include "base/PMAutoreleasePool.h"
#include "renderer/gfx/PMGLStateCache.h"
#include "scripting/js-bindings/manual/jsb_opengl_internal.h"

namespace pellum2d {
namespace test {
namespace {

// Script helpers that compile and link the way a browser game does.
const char* kProgramHelpers = R"JS(
function compileShader(type, source) {
  var s = __gl.createShader(type);
  __gl.shaderSource(s, source);
  __gl.compileShader(s);
  if (!__gl.getShaderParameter(s, GL.COMPILE_STATUS)) throw new Error(__gl.getShaderInfoLog(s));
  return s;
}
function makeProgram(vs, fs) {
  var p = __gl.createProgram();
  __gl.attachShader(p, compileShader(GL.VERTEX_SHADER, vs));
  __gl.attachShader(p, compileShader(GL.FRAGMENT_SHADER, fs));
  __gl.linkProgram(p);
  if (!__gl.getProgramParameter(p, GL.LINK_STATUS)) throw new Error(__gl.getProgramInfoLog(p));
  return p;
}
var UNIFORM_VS = "attribute vec4 a_position; uniform vec3 u_v3; uniform bvec2 u_b2; uniform mat4 u_m4;" +
  "uniform vec4 u_arr[2]; uniform vec2 u_v2; uniform ivec2 u_i2; uniform float u_f; uniform int u_i;" +
  "varying vec4 v; void main() { v = vec4(u_v3, 1.0) + u_arr[0] + u_arr[1] + vec4(u_v2, u_f, float(u_i))" +
  " + vec4(float(u_i2.x), float(u_b2.x), float(u_b2.y), 0.0); gl_Position = u_m4 * a_position; }";
var UNIFORM_FS = "precision mediump float; varying vec4 v; uniform sampler2D u_tex;" +
  "void main() { gl_FragColor = v + texture2D(u_tex, vec2(0.5)); }";
)JS";

// Fixture for tests that drive `__gl` with script strings and then check the outcome from both
// sides: in script through the API's own queries, and in C++ through direct GL calls, the id maps
// and the state cache. Script variables made by one `eval` are read by later ones within a test,
// so the order of the steps matters. An unread GL error also carries over from one step to the
// next.
class GLProgramsTest : public GLScriptTest {
protected:
    // The base class is set up first because `eval` is used right after it. The helpers mention
    // `GL` only inside function bodies, so they need the constants when they are called, not when
    // they are defined.
    void SetUp() override {
        GLScriptTest::SetUp();
        eval(glConstantsPrelude());
        eval(kProgramHelpers);
    }

    // Runs the code, then reads the error through the script API. GL holds an error until it is
    // read, so one left pending by an earlier step would be reported here as if this code had
    // caused it. Reading it also clears the way for the next call, which lets the table loops
    // below run case after case.
    double errorAfter(const std::string& code) {
        eval(code);
        return evalNumber("__gl.getError()");
    }

    // Collects script objects first and empties the current autorelease pool second, so that a
    // native object the collection leaves in the pool is released before the test looks at GL. The
    // caller must drop its script references beforehand, as the tests do by assigning null.
    void collect() {
        _engine->garbageCollect();
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
};

TEST_F(GLProgramsTest, CreateShaderChecksTheTypeAndKeepsTheObject) {
    // A refused type gives undefined, not null, and the check on the map below shows that the
    // refusal leaves no entry behind.
    EXPECT_TRUE(evalBool("__gl.createShader(GL.COMPUTE_SHADER) === undefined"));
    EXPECT_EQ(evalNumber("__gl.getError()"), GL_INVALID_ENUM);
    EXPECT_TRUE(__webglShaderMap.empty());

    eval("var vs = __gl.createShader(GL.VERTEX_SHADER);");
    EXPECT_TRUE(evalBool("vs instanceof WebGLShader && vs instanceof WebGLObject"));
    // `_id` holds the GL name, which lets the C++ side ask GL and the maps about the very object
    // the script holds.
    const GLuint id = static_cast<GLuint>(evalNumber("vs._id"));
    EXPECT_TRUE(glIsShader(id));
    EXPECT_EQ(__shaders.count(id), 1u);
    EXPECT_EQ(evalNumber("__gl.getShaderParameter(vs, GL.SHADER_TYPE)"), GL_VERTEX_SHADER);
    // `isShader(null)` must answer false instead of failing, and a shader must not pass as a
    // program.
    EXPECT_TRUE(evalBool("__gl.isShader(vs) && !__gl.isProgram(vs) && !__gl.isShader(null)"));

    // Dropped by the script, the shader stays alive through its entry.
    eval("vs = null;");
    collect();
    EXPECT_TRUE(glIsShader(id));
    EXPECT_EQ(__webglShaderMap.count(id), 1u);
}

TEST_F(GLProgramsTest, DeletedShaderIsCollectedWithoutDeletingAgain) {
    // The id is copied into its own variable because the C++ checks need it after the shader is
    // gone. Deletion removes both records at once, without waiting for the collector, while the
    // script object itself keeps its `_id`.
    eval("var vs = __gl.createShader(GL.VERTEX_SHADER); var id = vs._id; __gl.deleteShader(vs);");
    const GLuint id = static_cast<GLuint>(evalNumber("id"));
    EXPECT_FALSE(glIsShader(id));
    EXPECT_EQ(__shaders.count(id), 0u);
    EXPECT_EQ(__webglShaderMap.count(id), 0u);
    EXPECT_EQ(evalNumber("vs._id"), id);
    ::testing::internal::CaptureStdout();
    eval("vs = null;");
    collect();
    std::string out = ::testing::internal::GetCapturedStdout();
    // The finalizer must not delete a second time: GL may hand a freed name to a new shader, and a
    // late delete by id would then destroy that one. The missing log line is the evidence that it
    // did nothing.
    EXPECT_EQ(out.find("Destroy WebGLShader"), std::string::npos) << out;
}

// Programs differ from shaders here: the map has an entry for the program too, yet that entry does
// not keep the script object alive, so dropping the last reference leads to deletion in GL.
TEST_F(GLProgramsTest, DroppedProgramIsDeletedWhenCollected) {
    eval("var p = __gl.createProgram(); var id = p._id;");
    const GLuint id = static_cast<GLuint>(evalNumber("id"));
    EXPECT_TRUE(evalBool("p instanceof WebGLProgram && __gl.isProgram(p) && !__gl.isShader(p)"));
    // Deleting null is a no-op, and the program made just before must survive it.
    eval("__gl.deleteProgram(null);");
    EXPECT_TRUE(glIsProgram(id));
    EXPECT_EQ(__webglProgramMap.count(id), 1u);
    ::testing::internal::CaptureStdout();
    eval("p = null;");
    collect();
    std::string out = ::testing::internal::GetCapturedStdout();
    // The log names the id that was deleted, which is why the id was saved before `p` was dropped.
    EXPECT_NE(out.find("Destroy WebGLProgram (" + std::to_string(id) + ") by GC"), std::string::npos) << out;
    EXPECT_FALSE(glIsProgram(id));
}

TEST_F(GLProgramsTest, ProgramQueriesAndInfoLogs) {
    // `makeProgram` does not return its shaders, so they are fetched back from the program. It
    // never detaches them either, hence the count of 2 below.
    eval("var p = makeProgram(UNIFORM_VS, UNIFORM_FS); var vs = __gl.getAttachedShaders(p);");
    EXPECT_TRUE(evalBool("__gl.getProgramParameter(p, GL.LINK_STATUS) === true"));
    EXPECT_TRUE(evalBool("__gl.getProgramParameter(p, GL.DELETE_STATUS) === false"));
    EXPECT_EQ(evalNumber("__gl.getProgramParameter(p, GL.ATTACHED_SHADERS)"), 2);
    // The vertex shader declares a single attribute, `a_position`, and uses it, so it counts as
    // active.
    EXPECT_EQ(evalNumber("__gl.getProgramParameter(p, GL.ACTIVE_ATTRIBUTES)"), 1);
    // An unsupported parameter name gives null instead of the number GL could supply.
    EXPECT_TRUE(evalBool("__gl.getProgramParameter(p, GL.INFO_LOG_LENGTH) === null"));
    EXPECT_TRUE(evalBool("typeof __gl.getProgramInfoLog(p) === 'string'"));
    // A program that was never linked has an empty log, which must arrive as an empty string and
    // not as null.
    EXPECT_EQ(evalString("__gl.getProgramInfoLog(__gl.createProgram())"), "");

    // The attached shaders come back as the very objects createShader made.
    EXPECT_TRUE(evalBool("vs.length === 2 && vs[0] instanceof WebGLShader && vs[1] instanceof WebGLShader"));
    // The types are sorted before joining, so the check does not depend on the order in which GL
    // lists the shaders.
    EXPECT_EQ(evalString("vs.map(function (s) { return __gl.getShaderParameter(s, GL.SHADER_TYPE); }).sort().join()"),
              "35632,35633");
    EXPECT_TRUE(evalBool("__gl.getShaderSource(vs[0]).indexOf('void main()') >= 0"));
    EXPECT_TRUE(evalBool("__gl.getShaderParameter(vs[0], GL.COMPILE_STATUS) === true"));

    // A shader attached outside the API leaves its slot empty, the length stays the count.
    GLuint outside = glCreateShader(GL_VERTEX_SHADER);
    eval("var q = __gl.createProgram(); __gl.attachShader(q, __gl.createShader(GL.FRAGMENT_SHADER));");
    // This attachment bypasses `__gl`, so GL knows the shader but no script object exists for it.
    glAttachShader(static_cast<GLuint>(evalNumber("q._id")), outside);
    // `1 in a` tells a hole from a stored undefined: the array has length 2, but index 1 was never
    // assigned. Slot 0 is the script's own shader, which was attached first.
    EXPECT_EQ(evalString("var a = __gl.getAttachedShaders(q); a.length + ':' + (a[0] instanceof WebGLShader) +"
                         " ':' + (1 in a)"),
              "2:true:false");
    // While `q` still has the shader attached, GL only marks it for deletion and frees it later.
    glDeleteShader(outside);

    // A failed compile reports false and a non-empty log.
    eval("var bad = __gl.createShader(GL.FRAGMENT_SHADER); __gl.shaderSource(bad, 'void main() { oops; }');"
         "__gl.compileShader(bad);");
    // The calls are made one by one above because the `compileShader` helper throws on failure,
    // which would end the script before the status could be read.
    EXPECT_TRUE(evalBool("__gl.getShaderParameter(bad, GL.COMPILE_STATUS) === false"));
    EXPECT_TRUE(evalBool("__gl.getShaderInfoLog(bad).length > 0"));

    // The first argument of the parameter reads must be an object.
    std::string err = evalStderr("var r = __gl.getShaderParameter(null, GL.COMPILE_STATUS);");
    EXPECT_NE(err.find("Function: JSB_glGetShaderParameter\nError processing arguments"), std::string::npos) << err;
    // The failed read still returns a value, null, so the script carries on after the logged
    // error.
    EXPECT_TRUE(evalBool("r === null"));
    // getAttachedShaders of no program: GL's error becomes INVALID_VALUE.
    EXPECT_TRUE(evalBool("__gl.getAttachedShaders(null) === null"));
    EXPECT_EQ(evalNumber("__gl.getError()"), GL_INVALID_VALUE);
}

TEST_F(GLProgramsTest, ActiveInfoAndLocations) {
    eval("var p = makeProgram(UNIFORM_VS, UNIFORM_FS); var a = __gl.getActiveAttrib(p, 0);");
    EXPECT_TRUE(evalBool("a instanceof WebGLActiveInfo"));
    // 35666 is `GL_FLOAT_VEC4`, matching the `vec4` declaration, and the size is 1 because the
    // attribute is not an array.
    EXPECT_EQ(evalString("a.name + ':' + a.size + ':' + a.type"), "a_position:1:35666");
    // `Object.keys` lists properties in the order they were added, so this also pins the order in
    // which the binding fills the object.
    EXPECT_EQ(evalString("Object.keys(a).join()"), "size,type,name");
    // A negative index is reported as INVALID_VALUE, unlike an index past the end, which leaves
    // the emulated code clear.
    EXPECT_TRUE(evalBool("__gl.getActiveAttrib(p, -1) === null"));
    EXPECT_EQ(evalNumber("__gl.getError()"), GL_INVALID_VALUE);
    // Past the last one: null, and the emulated code stays clear (GL keeps its own).
    EXPECT_TRUE(evalBool("__gl.getActiveUniform(p, 1000) === null"));
    // The variable is read directly because `__gl.getError()` would also bring in GL's own error.
    // The call after it drains that error so that later checks start from a clear state.
    EXPECT_EQ(__glErrorCode, static_cast<GLenum>(GL_NO_ERROR));
    eval("__gl.getError();");
    EXPECT_TRUE(evalBool("__gl.getActiveUniform(p, 0) instanceof WebGLActiveInfo"));

    EXPECT_EQ(evalNumber("__gl.getAttribLocation(p, 'a_position')"), 0);
    // The two lookups report a missing name differently: -1 for an attribute, null for a uniform.
    // A uniform location that exists is a plain number.
    EXPECT_EQ(evalNumber("__gl.getAttribLocation(p, 'missing')"), -1);
    EXPECT_TRUE(evalBool("typeof __gl.getUniformLocation(p, 'u_v3') === 'number'"));
    EXPECT_TRUE(evalBool("__gl.getUniformLocation(p, 'missing') === null"));
    // The number 5 is no program object, so the arguments are refused and the result is null, the
    // same value a missing name gives.
    std::string err = evalStderr("var r = __gl.getUniformLocation(5, 'u_v3');");
    EXPECT_NE(err.find("Error processing arguments"), std::string::npos) << err;
    EXPECT_TRUE(evalBool("r === null"));
}

TEST_F(GLProgramsTest, UniformsSetAndReadBack) {
    // Covers the value forms in one go: separate arguments, plain arrays and typed arrays, with
    // integers written to a `bvec2`. The program must be in use first, since GL applies uniforms
    // to the current program. The list for `u_v2` carries one value too many on purpose.
    eval("var p = makeProgram(UNIFORM_VS, UNIFORM_FS); __gl.useProgram(p);"
         "function loc(n) { return __gl.getUniformLocation(p, n); }"
         "__gl.uniform3f(loc('u_v3'), 1, 2, 3);"
         "__gl.uniform2i(loc('u_b2'), 1, 0);"
         "__gl.uniform2fv(loc('u_v2'), [5, 6, 7]);"
         "__gl.uniform4fv(loc('u_arr'), new Float32Array([1,2,3,4, 5,6,7,8]));"
         "__gl.uniform1f(loc('u_f'), 0.5);"
         "__gl.uniform1i(loc('u_i'), 7);"
         "__gl.uniform2iv(loc('u_i2'), new Int32Array([3, 4]));"
         "__gl.uniform1i(loc('u_tex'), 2);");
    EXPECT_EQ(evalString("var v = __gl.getUniform(p, loc('u_v3')); (v instanceof Float32Array) + ':' +"
                         " Array.prototype.join.call(v)"),
              "true:1,2,3");
    // `JSON.stringify` prints brackets only for a real array, so this also shows that booleans
    // come back in an ordinary array and not in a typed one.
    EXPECT_EQ(evalString("JSON.stringify(__gl.getUniform(p, loc('u_b2')))"), "[true,false]");
    // Of the three values given, 5 and 6 fill the `vec2` and the 7 is dropped.
    EXPECT_EQ(evalString("Array.prototype.join.call(__gl.getUniform(p, loc('u_v2')))"), "5,6");
    // The location of `u_arr` is that of its first element, so the read returns 4 of the 8 floats
    // that were written.
    EXPECT_EQ(evalString("Array.prototype.join.call(__gl.getUniform(p, loc('u_arr')))"), "1,2,3,4");
    EXPECT_EQ(evalNumber("__gl.getUniform(p, loc('u_f'))"), 0.5);
    EXPECT_EQ(evalNumber("__gl.getUniform(p, loc('u_i'))"), 7);
    EXPECT_EQ(evalNumber("__gl.getUniform(p, loc('u_tex'))"), 2);
    EXPECT_EQ(evalString("var i = __gl.getUniform(p, loc('u_i2')); (i instanceof Int32Array) + ':' +"
                         " Array.prototype.join.call(i)"),
              "true:3,4");
    EXPECT_EQ(evalNumber("__gl.getError()"), GL_NO_ERROR);

    // Element 1 of an array has no active uniform of its own location.
    std::string err = evalStderr("var r = __gl.getUniform(p, loc('u_arr[1]'));");
    EXPECT_NE(err.find("glGetUniformfv: Uniform Type (-1) not supported"), std::string::npos) << err;
    EXPECT_TRUE(evalBool("r === null"));

    // Bytes of a Uint8Array are read in place as ints (little-endian here).
    eval("__gl.uniform1iv(loc('u_i'), new Uint8Array([9, 1, 0, 0]));");
    // The four bytes 9, 1, 0, 0 form one int: 9 + 1 * 256 = 265. Converting byte by byte would
    // have given 9.
    EXPECT_EQ(evalNumber("__gl.getUniform(p, loc('u_i'))"), 265);

    // Matrices: one, refused transposes and odd counts.
    eval("var m = []; for (var i = 0; i < 16; ++i) m.push(i); __gl.uniformMatrix4fv(loc('u_m4'), false, m);");
    // The matrix holds its own indices, so element 13 must read 13 if the order was kept.
    EXPECT_EQ(evalNumber("__gl.getUniform(p, loc('u_m4'))[13]"), 13);
    EXPECT_EQ(errorAfter("__gl.uniformMatrix4fv(loc('u_m4'), true, m)"), GL_INVALID_VALUE);
    // `m.slice(1)` has 15 values, one short of a 4x4 matrix.
    EXPECT_EQ(errorAfter("__gl.uniformMatrix4fv(loc('u_m4'), false, m.slice(1))"), GL_INVALID_VALUE);
    // Both refused calls must leave the earlier matrix in place.
    EXPECT_EQ(evalNumber("__gl.getUniform(p, loc('u_m4'))[13]"), 13);

    // A missing location is null, which the setters refuse without calling GL.
    err = evalStderr("__gl.uniform1f(null, 1)");
    EXPECT_NE(err.find("Function: JSB_glUniform1f\nError processing arguments"), std::string::npos) << err;
    // No GL error is pending, because the null location was turned away while the arguments were
    // being converted.
    EXPECT_EQ(evalNumber("__gl.getError()"), GL_NO_ERROR);
}

TEST_F(GLProgramsTest, ShortListsNeverReachGL) {
    // Known values go into the uniform and into attribute 3 first. They are read back after the
    // loop to show that no refused call overwrote them.
    eval("var p = makeProgram(UNIFORM_VS, UNIFORM_FS); __gl.useProgram(p);"
         "var l = __gl.getUniformLocation(p, 'u_v3');"
         "__gl.uniform3f(l, 1, 2, 3); __gl.vertexAttrib4f(3, 1, 2, 3, 4);");
    struct Case {
        const char* code;
        GLenum error;
    };
    // Each list is shorter than one full element: 2 of 3, 3 of 4, 1 of 2 or 8 of 9 values. The
    // `uniform4iv` and `uniformMatrix3fv` rows do not even match the `vec3` at `l`, which GL would
    // answer with INVALID_OPERATION, so INVALID_VALUE shows that the length is checked before GL
    // is called.
    const Case cases[] = {
        {"__gl.uniform3fv(l, [9, 9])", GL_INVALID_VALUE},
        {"__gl.uniform3fv(l, new Float32Array(2))", GL_INVALID_VALUE},
        {"__gl.uniform4iv(l, new Int32Array(3))", GL_INVALID_VALUE},
        {"__gl.vertexAttrib4fv(3, [9, 9, 9])", GL_INVALID_VALUE},
        {"__gl.vertexAttrib2fv(3, new Float32Array(1))", GL_INVALID_VALUE},
        {"__gl.uniformMatrix3fv(l, false, new Float32Array(8))", GL_INVALID_VALUE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorAfter(c.code), c.error) << c.code;
        // Asks GL directly as well, to confirm that nothing is still pending behind the error the
        // script has just read.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << c.code;
    }
    EXPECT_EQ(evalString("Array.prototype.join.call(__gl.getUniform(p, l))"), "1,2,3");
    EXPECT_EQ(evalString("Array.prototype.join.call(__gl.getVertexAttrib(3, GL.CURRENT_VERTEX_ATTRIB))"), "1,2,3,4");
    // Empty lists fail their conversion.
    std::string err = evalStderr("__gl.uniform3fv(l, [])");
    // An empty list fails earlier than a short one, during argument conversion, so it is logged.
    // Plain and typed arrays take different paths there and give different messages.
    EXPECT_NE(err.find("Failed to get array data"), std::string::npos) << err;
    err = evalStderr("__gl.vertexAttrib1fv(3, new Float32Array(0))");
    EXPECT_NE(err.find("Failed to get typed array data"), std::string::npos) << err;
    // Exactly N values, and surplus ones, are fine.
    EXPECT_EQ(errorAfter("__gl.vertexAttrib2fv(3, [7, 8, 9])"), GL_NO_ERROR);
    // Only 7 and 8 are taken from the list. GL fills the components a two-value call leaves out
    // with 0 and 1, which replaces the earlier 3 and 4.
    EXPECT_EQ(evalString("Array.prototype.join.call(__gl.getVertexAttrib(3, GL.CURRENT_VERTEX_ATTRIB))"), "7,8,0,1");
}

TEST_F(GLProgramsTest, VertexAttribPointerChecks) {
    // A buffer has to be bound before the table runs, since the end of this test shows that the
    // call is refused without one.
    eval("var buf = __gl.createBuffer(); __gl.bindBuffer(GL.ARRAY_BUFFER, buf);"
         "__gl.bufferData(GL.ARRAY_BUFFER, 64, GL.STATIC_DRAW);");
    struct Case {
        const char* args;
        GLenum error;
    };
    // Stride and offset must be multiples of the type's size: 14 and 2 fail for 4-byte floats, and
    // 3 fails for 2-byte shorts, while bytes accept an offset of 1. A stride of 256 or -4 is
    // aligned, so those rows isolate the range check. `GL.INT` is not a vertex type in WebGL 1.
    const Case cases[] = {
        {"0, 3, GL.FLOAT, false, 12, 0", GL_NO_ERROR},
        {"0, 3, GL.FLOAT, false, 14, 0", GL_INVALID_OPERATION},
        {"0, 3, GL.FLOAT, false, 12, 2", GL_INVALID_OPERATION},
        {"0, 3, GL.FLOAT, false, 256, 0", GL_INVALID_VALUE},
        {"0, 3, GL.FLOAT, false, -4, 0", GL_INVALID_VALUE},
        {"0, 3, GL.FLOAT, false, 12, -1", GL_INVALID_VALUE},
        {"0, 3, GL.UNSIGNED_SHORT, false, 6, 3", GL_INVALID_OPERATION},
        {"0, 3, GL.UNSIGNED_SHORT, false, 6, 2", GL_NO_ERROR},
        {"0, 3, GL.UNSIGNED_BYTE, true, 3, 1", GL_NO_ERROR},
        {"0, 3, GL.INT, false, 12, 0", GL_INVALID_ENUM},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorAfter(std::string("__gl.vertexAttribPointer(") + c.args + ")"), c.error) << c.args;
    }

    // Recorded by the state cache with the buffer bound at the time.
    eval("__gl.vertexAttribPointer(1, 2, GL.FLOAT, false, 16, 8); __gl.enableVertexAttribArray(1);");
    const VertexAttribPointerInfo* info = getVertexAttribPointerInfo(1);
    ASSERT_NE(info, nullptr);
    // The cache stores the buffer's GL name, so it is compared with the script object's `_id`.
    EXPECT_EQ(info->vertexBuffer, static_cast<GLuint>(evalNumber("buf._id")));
    EXPECT_EQ(info->stride, 16);
    EXPECT_EQ(evalNumber("__gl.getVertexAttribOffset(1, GL.VERTEX_ATTRIB_ARRAY_POINTER)"), 8);
    // Another parameter name gives undefined, and the next check shows that it raises no error.
    EXPECT_TRUE(evalBool("__gl.getVertexAttribOffset(1, GL.VERTEX_ATTRIB_ARRAY_STRIDE) === undefined"));
    EXPECT_EQ(evalNumber("__gl.getError()"), GL_NO_ERROR);
    // The query must return the same script object, not a new wrapper around the same id.
    EXPECT_TRUE(evalBool("__gl.getVertexAttrib(1, GL.VERTEX_ATTRIB_ARRAY_BUFFER_BINDING) === buf"));
    EXPECT_TRUE(evalBool("__gl.getVertexAttrib(1, GL.VERTEX_ATTRIB_ARRAY_ENABLED) === true"));
    EXPECT_TRUE(evalBool("__gl.getVertexAttrib(1, GL.VERTEX_ATTRIB_ARRAY_NORMALIZED) === false"));
    EXPECT_EQ(evalNumber("__gl.getVertexAttrib(1, GL.VERTEX_ATTRIB_ARRAY_SIZE)"), 2);
    // Attribute 5 was never given a pointer, so it has no buffer and the answer is null.
    EXPECT_TRUE(evalBool("__gl.getVertexAttrib(5, GL.VERTEX_ATTRIB_ARRAY_BUFFER_BINDING) === null"));

    // Index 16 and above: no GL call at all.
    const uint64_t before = pmGetGLCallCount();
    EXPECT_EQ(errorAfter("__gl.vertexAttribPointer(16, 3, GL.FLOAT, false, 12, 0)"), GL_NO_ERROR);
    // `errorAfter` also calls `getError` between the two readings, so this holds only as long as
    // error reads are not counted as GL calls.
    EXPECT_EQ(pmGetGLCallCount(), before);

    // Without an array buffer the offset would be taken for an address.
    eval("__gl.bindBuffer(GL.ARRAY_BUFFER, null);");
    EXPECT_EQ(errorAfter("__gl.vertexAttribPointer(2, 3, GL.FLOAT, false, 12, 4096)"), GL_INVALID_OPERATION);
    // Offset 0 is refused as well, not just one that could pass for an address.
    EXPECT_EQ(errorAfter("__gl.vertexAttribPointer(2, 3, GL.FLOAT, false, 12, 0)"), GL_INVALID_OPERATION);
    // The refused calls must not have stored 4096 as the pointer of attribute 2.
    EXPECT_EQ(evalNumber("__gl.getVertexAttribOffset(2, GL.VERTEX_ATTRIB_ARRAY_POINTER)"), 0);
}

TEST_F(GLProgramsTest, BrowserWebGLProgramDrawsTheExpectedPixels) {
    // Written as for a browser: a 2x2 texture drawn as a quad with alpha blending into an
    // off-screen framebuffer cleared blue, which is then drawn to the screen.
    eval(R"JS(
var gl = __gl;
var quadVS = "attribute vec2 a_position; attribute vec2 a_uv; varying vec2 v_uv;" +
             "void main() { v_uv = a_uv; gl_Position = vec4(a_position, 0.0, 1.0); }";
var quadFS = "precision mediump float; uniform sampler2D u_texture; uniform vec4 u_tint; varying vec2 v_uv;" +
             "void main() { gl_FragColor = texture2D(u_texture, v_uv) * u_tint; }";
var program = makeProgram(quadVS, quadFS);
var aPosition = gl.getAttribLocation(program, "a_position");
var aUv = gl.getAttribLocation(program, "a_uv");

var quad = gl.createBuffer();
gl.bindBuffer(GL.ARRAY_BUFFER, quad);
gl.bufferData(GL.ARRAY_BUFFER, new Float32Array([
  -1, -1, 0, 0,   1, -1, 1, 0,   -1, 1, 0, 1,   1, 1, 1, 1]), GL.STATIC_DRAW);

function makeTexture(w, h, pixels) {
  var t = gl.createTexture();
  gl.activeTexture(GL.TEXTURE0);
  gl.bindTexture(GL.TEXTURE_2D, t);
  gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_MIN_FILTER, GL.NEAREST);
  gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_MAG_FILTER, GL.NEAREST);
  gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_WRAP_S, GL.CLAMP_TO_EDGE);
  gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_WRAP_T, GL.CLAMP_TO_EDGE);
  gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, w, h, 0, GL.RGBA, GL.UNSIGNED_BYTE, pixels, 0);
  return t;
}
var image = makeTexture(2, 2, new Uint8Array([
  255, 0, 0, 255,     0, 255, 0, 128,
  255, 255, 255, 0,   255, 255, 0, 255]));
var target = makeTexture(16, 16, null);
var fbo = gl.createFramebuffer();
gl.bindFramebuffer(GL.FRAMEBUFFER, fbo);
gl.framebufferTexture2D(GL.FRAMEBUFFER, GL.COLOR_ATTACHMENT0, GL.TEXTURE_2D, target, 0);
if (gl.checkFramebufferStatus(GL.FRAMEBUFFER) !== GL.FRAMEBUFFER_COMPLETE) throw new Error("incomplete");

function drawQuad(texture) {
  gl.useProgram(program);
  gl.bindBuffer(GL.ARRAY_BUFFER, quad);
  gl.enableVertexAttribArray(aPosition);
  gl.vertexAttribPointer(aPosition, 2, GL.FLOAT, false, 16, 0);
  gl.enableVertexAttribArray(aUv);
  gl.vertexAttribPointer(aUv, 2, GL.FLOAT, false, 16, 8);
  gl.bindTexture(GL.TEXTURE_2D, texture);
  gl.uniform1i(gl.getUniformLocation(program, "u_texture"), 0);
  gl.uniform4fv(gl.getUniformLocation(program, "u_tint"), [1, 1, 1, 1]);
  gl.drawArrays(GL.TRIANGLE_STRIP, 0, 4);
}

gl.viewport(0, 0, 16, 16);
gl.clearColor(0, 0, 1, 1);
gl.clear(GL.COLOR_BUFFER_BIT);
gl.enable(GL.BLEND);
gl.blendFunc(GL.SRC_ALPHA, GL.ONE_MINUS_SRC_ALPHA);
drawQuad(image);

gl.bindFramebuffer(GL.FRAMEBUFFER, null);
gl.disable(GL.BLEND);
gl.clearColor(0, 0, 0, 1);
gl.clear(GL.COLOR_BUFFER_BIT);
drawQuad(target);
var screen = new Uint8Array(16 * 16 * 4);
gl.readPixels(0, 0, 16, 16, GL.RGBA, GL.UNSIGNED_BYTE, screen);
)JS");
    EXPECT_EQ(evalNumber("gl.getError()"), GL_NO_ERROR);
    // No script object stands for the view's framebuffer, so the query yields undefined even
    // though the script bound it with null.
    EXPECT_EQ(evalNumber("gl.getParameter(GL.FRAMEBUFFER_BINDING) === undefined ? 1 : 0"), 1);
    // The screen is the view's framebuffer (what `null` binds), read here directly.
    auto near = [](std::array<int, 4> actual, std::array<int, 4> expected) {
        for (int i = 0; i < 4; ++i) {
            // Two steps of 255 are allowed per channel, which absorbs the rounding of blending and
            // 8-bit storage.
            if (std::abs(actual[i] - expected[i]) > 2) return false;
        }
        return true;
    };
    // Each texel of the 2x2 image covers an 8x8 block of the 16x16 target, and the points sit
    // inside those blocks, away from the edges. For the half-transparent texel, alpha is 128/255,
    // about 0.502: green 255 * 0.502 = 128, blue 255 * 0.498 = 127, alpha 128 * 0.502 + 255 *
    // 0.498 = 191. The second draw copies pixel for pixel with blending off, so that alpha reaches
    // the screen unchanged.
    const struct {
        int x, y;
        std::array<int, 4> rgba;
    } expected[] = {
        {4, 4, {255, 0, 0, 255}},      // opaque red over blue
        {12, 4, {0, 128, 127, 191}},   // half green over blue (alpha blends too)
        {4, 12, {0, 0, 255, 255}},     // transparent white leaves blue
        {12, 12, {255, 255, 0, 255}},  // opaque yellow
    };
    for (const auto& e : expected) {
        std::array<int, 4> p = readPixel(e.x, e.y);
        EXPECT_TRUE(near(p, e.rgba)) << e.x << "," << e.y << ": " << p[0] << " " << p[1] << " " << p[2] << " "
                                     << p[3];
        // The script's own read-back agrees.
        const std::string at = "screen[" + std::to_string((e.y * 16 + e.x) * 4) + "]";
        // The index follows the tightly packed RGBA rows: for (12, 4) it is (4 * 16 + 12) * 4 =
        // 304, the red byte. Only red is compared, and it must match exactly because both reads
        // see the same pixels.
        EXPECT_NEAR(evalNumber(at), p[0], 0) << at;
    }
}

} // namespace
} // namespace test
} // namespace pellum2d
