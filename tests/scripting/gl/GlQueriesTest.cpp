// The context queries of `__gl`: getParameter's result shapes and bound objects, the extension
// list with its tokenizer and WebGL names, and the fixed shader precision table.
#include <string>
#include <vector>

#include "GlScriptTest.h"
#include "GlTestConstants.h"
#include "renderer/gfx/PMConfiguration.h"
#include "scripting/js-bindings/manual/jsb_opengl_internal.h"

namespace pellum2d {
namespace test {
namespace {

// Fixture for the query tests, which set state through `__gl`, read it back in script, and compare
// the type of the result as well as its value. Some tests change context state and put it back
// before they end, and new ones should do the same.
class GLQueriesTest : public GLScriptTest {
protected:
    // The constants are loaded once per test, because the script strings name their enums as
    // `GL.X`.
    void SetUp() override {
        GLScriptTest::SetUp();
        eval(glConstantsPrelude());
    }
};

TEST_F(GLQueriesTest, GetParameterShapesItsResults) {
    // The color mask alternates and blending is switched on so that the results differ from GL's
    // defaults, and a query that returned a default would fail.
    eval("__gl.viewport(0, 0, 320, 480); __gl.enable(GL.BLEND); __gl.colorMask(true, false, true, false);");
    struct Case {
        const char* pname;
        const char* check;  // `v` is the result
    };
    // The null rows rely on nothing being bound yet: this test uses no program and binds no array
    // buffer before the loop.
    const Case cases[] = {
        {"VIEWPORT", "v instanceof Int32Array && Array.prototype.join.call(v) === '0,0,320,480'"},
        {"SCISSOR_BOX", "v instanceof Int32Array && v.length === 4"},
        {"MAX_VIEWPORT_DIMS", "v instanceof Int32Array && v.length === 2 && v[0] > 0"},
        {"BLEND", "v === true"},
        {"DEPTH_TEST", "v === false"},
        {"COLOR_WRITEMASK", "Array.isArray(v) && JSON.stringify(v) === '[true,false,true,false]'"},
        {"COLOR_CLEAR_VALUE", "v instanceof Float32Array && v.length === 4"},
        {"DEPTH_RANGE", "v instanceof Float32Array && v.length === 2 && v[1] === 1"},
        {"LINE_WIDTH", "v === 1"},
        {"MAX_TEXTURE_SIZE", "typeof v === 'number' && v >= 64"},
        {"ACTIVE_TEXTURE", "v === GL.TEXTURE0"},
        {"STENCIL_WRITEMASK", "typeof v === 'number' && v > 0"},
        {"VENDOR", "typeof v === 'string' && v.length > 0"},
        {"VERSION", "typeof v === 'string' && v.indexOf('OpenGL ES') === 0"},
        {"COMPRESSED_TEXTURE_FORMATS", "v instanceof Float32Array && v.length === 0"},
        {"UNPACK_COLORSPACE_CONVERSION_WEBGL", "v === false"},
        {"UNPACK_FLIP_Y_WEBGL", "v === false"},
        {"CURRENT_PROGRAM", "v === null"},
        {"ARRAY_BUFFER_BINDING", "v === null"},
        // The view's framebuffer was not made through createFramebuffer.
        {"FRAMEBUFFER_BINDING", "v === undefined"},
    };
    for (const Case& c : cases) {
        // The name is pasted behind `GL.`, so a new row needs a constant of that name in the
        // prelude. Otherwise the query would receive undefined.
        eval(std::string("var v = __gl.getParameter(GL.") + c.pname + ");");
        EXPECT_TRUE(evalBool(c.check)) << c.pname << " gave " << evalString("String(v)");
    }
    // Green and alpha writes would otherwise stay off for whatever is drawn next in this context.
    eval("__gl.colorMask(true, true, true, true);");
    EXPECT_EQ(evalNumber("__gl.getError()"), GL_NO_ERROR);
}

TEST_F(GLQueriesTest, GetParameterGivesBoundScriptObjects) {
    // The sources are assigned by position, so this relies on the attached shaders being listed in
    // the order they were attached: `s[0]` is the vertex shader. The program has to link before
    // `useProgram`, or it would not become the current one.
    eval("var p = __gl.createProgram();"
         "__gl.attachShader(p, __gl.createShader(GL.VERTEX_SHADER));"
         "__gl.attachShader(p, __gl.createShader(GL.FRAGMENT_SHADER));"
         "var s = __gl.getAttachedShaders(p);"
         "__gl.shaderSource(s[0], 'attribute vec4 a; void main() { gl_Position = a; }');"
         "__gl.shaderSource(s[1], 'void main() { gl_FragColor = vec4(1.0); }');"
         "__gl.compileShader(s[0]); __gl.compileShader(s[1]); __gl.linkProgram(p); __gl.useProgram(p);"
         "var tex = __gl.createTexture(); __gl.bindTexture(GL.TEXTURE_2D, tex);"
         "var buf = __gl.createBuffer(); __gl.bindBuffer(GL.ARRAY_BUFFER, buf);"
         "var fb = __gl.createFramebuffer(); __gl.bindFramebuffer(GL.FRAMEBUFFER, fb);"
         "var rb = __gl.createRenderbuffer(); __gl.bindRenderbuffer(GL.RENDERBUFFER, rb);");
    // Strict equality matters in these checks: the id GL reports must lead back to the object the
    // script created.
    EXPECT_TRUE(evalBool("__gl.getParameter(GL.CURRENT_PROGRAM) === p"));
    EXPECT_TRUE(evalBool("__gl.getParameter(GL.TEXTURE_BINDING_2D) === tex"));
    EXPECT_TRUE(evalBool("__gl.getParameter(GL.ARRAY_BUFFER_BINDING) === buf"));
    EXPECT_TRUE(evalBool("__gl.getParameter(GL.FRAMEBUFFER_BINDING) === fb"));
    EXPECT_TRUE(evalBool("__gl.getParameter(GL.RENDERBUFFER_BINDING) === rb"));
    // A name bound outside the API is left undefined.
    GLuint outside = 0;
    glGenTextures(1, &outside);
    glBindTexture(GL_TEXTURE_2D, outside);
    // Undefined is kept apart from null: something is bound, but the API has no object for it.
    EXPECT_TRUE(evalBool("__gl.getParameter(GL.TEXTURE_BINDING_2D) === undefined"));
    glDeleteTextures(1, &outside);
    eval("__gl.bindFramebuffer(GL.FRAMEBUFFER, null);");
    EXPECT_EQ(evalNumber("__gl.getError()"), GL_NO_ERROR);
}

TEST_F(GLQueriesTest, GetParameterUnknownAndCountFailures) {
    // An unlisted name is reported on standard output, not standard error, with the enum in
    // hexadecimal, and the result is null.
    std::string out = evalStdout("var v = __gl.getParameter(GL.RED_BITS);");
    EXPECT_EQ(out, "glGetIntegerv: pname: 0xd52\n");
    EXPECT_TRUE(evalBool("v === null"));
    // Extra arguments are ignored; a non-number reads as 0, which is unlisted.
    EXPECT_TRUE(evalBool("__gl.getParameter(GL.BLEND, 1, 2) === false"));
    out = evalStdout("var w = __gl.getParameter('x');");
    EXPECT_EQ(out, "glGetIntegerv: pname: 0x0\n");

    std::string err = evalStderr("var u = __gl.getParameter();");
    // A missing argument is treated as a failed call, so the result is undefined, whereas an
    // unlisted name gives null.
    EXPECT_NE(err.find("): Wrong argument count passed to gl.getParameter, expected: 1, get: 0\n"), std::string::npos)
        << err;
    EXPECT_NE(err.find("Failed to invoke JSB_glGetParameter"), std::string::npos) << err;
    EXPECT_TRUE(evalBool("u === undefined"));

    // OpenGL ES has no such parameters, so the binding must remember them itself. They are set
    // with 1 but read back as true.
    eval("__gl.pixelStorei(GL.UNPACK_FLIP_Y_WEBGL, 1); __gl.pixelStorei(GL.UNPACK_PREMULTIPLY_ALPHA_WEBGL, 1);");
    EXPECT_TRUE(evalBool("__gl.getParameter(GL.UNPACK_FLIP_Y_WEBGL) === true"));
    EXPECT_TRUE(evalBool("__gl.getParameter(GL.UNPACK_PREMULTIPLY_ALPHA_WEBGL) === true"));
    // Both flags go back to 0 so that they cannot affect later texture uploads.
    eval("__gl.pixelStorei(GL.UNPACK_FLIP_Y_WEBGL, 0); __gl.pixelStorei(GL.UNPACK_PREMULTIPLY_ALPHA_WEBGL, 0);");
}

TEST_F(GLQueriesTest, ExtensionStringsAreCutLikeTheGameExpects) {
    struct Case {
        const char* text;
        std::vector<std::string> tokens;
    };
    // A space or a comma ends a token. A leading separator gives an empty first token, a trailing
    // one adds nothing, and a second separator in a row stays at the front of the next token, so
    // `a, b` yields `a` and ` b`.
    const Case cases[] = {
        {"GL_EXT_texture_compression_s3tc GL_OES_depth24 ", {"GL_EXT_texture_compression_s3tc", "GL_OES_depth24"}},
        {"a,b c", {"a", "b", "c"}},
        {" a", {"", "a"}},
        {"a  b", {"a", " b"}},
        {"a, b", {"a", " b"}},
        {"single", {"single"}},
        {"", {}},
        {"a,", {"a"}},
    };
    for (const Case& c : cases) {
        // The quotes in the failure message make leading and trailing spaces visible.
        EXPECT_EQ(jsb_gl_split_extensions(c.text), c.tokens) << "'" << c.text << "'";
    }
}

TEST_F(GLQueriesTest, SupportedExtensionsUseWebGLNamesAndCapabilities) {
    se::Value list = eval("var ext = __gl.getSupportedExtensions(); ext");
    ASSERT_TRUE(list.isObject());
    EXPECT_TRUE(evalBool("Array.isArray(ext) && ext.length > 0 && ext.every(function (e) {"
                         " return typeof e === 'string'; })"));
    // Every GL token is there, translated where WebGL names it differently.
    const std::string glExtensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    // The expected list comes from the same tokenizer the test above pins down, so its quirks
    // affect both sides equally.
    std::vector<std::string> tokens = jsb_gl_split_extensions(glExtensions);
    Configuration* config = Configuration::getInstance();
    // Each capability adds one name of its own on top of the GL tokens. With 10 tokens and two
    // capabilities present, 12 entries are expected. A translated name replaces its token and does
    // not change the count.
    const size_t extras = (config->supportsFloatTexture() ? 1 : 0) + (config->supportsETC2() ? 1 : 0) +
                          (config->supportsStandardDerivatives() ? 1 : 0) + (config->supportsASTC() ? 1 : 0);
    EXPECT_EQ(evalNumber("ext.length"), static_cast<double>(tokens.size() + extras));
    // `rfind` with position 0 is a prefix test. The first entry is compared in its translated form
    // if the driver happens to list the ASTC extension first.
    EXPECT_EQ(evalString("ext[0]"), tokens[0].rfind("GL_KHR_texture_compression_astc_ldr", 0) == 0
                                        ? std::string("WEBGL_compressed_texture_astc")
                                        : tokens[0]);
    // What the driver offers varies, so the translation is checked only where the GL name is
    // present. The original name must then be gone, not listed beside the new one.
    if (glExtensions.find("GL_KHR_texture_compression_astc_ldr") != std::string::npos) {
        EXPECT_TRUE(evalBool("ext.indexOf('WEBGL_compressed_texture_astc') >= 0"));
        EXPECT_TRUE(evalBool("ext.indexOf('GL_KHR_texture_compression_astc_ldr') < 0"));
    }
    if (config->supportsFloatTexture()) {
        EXPECT_TRUE(evalBool("ext.indexOf('OES_texture_float') >= 0"));
    }
    // The call takes no arguments, and even one surplus argument is refused, while `getParameter`
    // ignores extra ones.
    std::string err = evalStderr("__gl.getSupportedExtensions(1)");
    EXPECT_NE(err.find("Function: JSB_glGetSupportedExtensions\nInvalid number of arguments"), std::string::npos)
        << err;
}

TEST_F(GLQueriesTest, ShaderPrecisionFormatTable) {
    EXPECT_EQ(evalString("JSON.stringify(__gl.getShaderPrecisionFormat(GL.VERTEX_SHADER, GL.HIGH_INT))"),
              "{\"rangeMin\":31,\"rangeMax\":30,\"precision\":0}");
    // Even low precision reports the figures of a 32-bit float, since the answers come from a
    // fixed table. The JSON text also pins the order of the properties.
    EXPECT_EQ(evalString("JSON.stringify(__gl.getShaderPrecisionFormat(GL.FRAGMENT_SHADER, GL.LOW_FLOAT))"),
              "{\"rangeMin\":127,\"rangeMax\":127,\"precision\":23}");
    struct Case {
        const char* args;
        const char* message;
    };
    // An unsupported number is printed in decimal, so 0x8DF6 appears as 36342. A string or null
    // fails conversion with its own message; there is no fallback to 0 as in `getParameter`.
    const Case cases[] = {
        {"GL.COMPUTE_SHADER, GL.HIGH_INT", "): Unsupported shadertype: 35634\n"},
        {"GL.VERTEX_SHADER, 0x8DF6", "): Unsupported precisiontype: 36342\n"},
        {"'v', GL.HIGH_INT", "Convert shadertype failed!"},
        {"GL.VERTEX_SHADER, null", "Convert precisiontype failed!"},
        {"GL.VERTEX_SHADER", "Failed to invoke JSB_glGetShaderPrecisionFormat"},
    };
    for (const Case& c : cases) {
        std::string err = evalStderr(std::string("var r = __gl.getShaderPrecisionFormat(") + c.args + ");");
        EXPECT_NE(err.find(c.message), std::string::npos) << c.args << "\n" << err;
        EXPECT_TRUE(evalBool("r === undefined")) << c.args;
    }
}

} // namespace
} // namespace test
} // namespace pellum2d
