// The headless GL context and the script-engine fixture of the `__gl` tests.
#include "GlScriptTest.h"

#include "scripting/js-bindings/manual/jsb_script_loader.h"
#include "scripting/js-bindings/manual/jsb_module_register.h"

namespace pellum2d {
namespace test {

namespace {

// The `__gl` bindings read files through the engine's file operations.
class GLEnvironment : public HeadlessGLEnvironment {
public:
    void SetUp() override {
        // The base set-up runs first. GoogleTest calls this once before the first test, so the
        // delegate is in place for the whole program.
        HeadlessGLEnvironment::SetUp();
        jsb_init_file_operation_delegate();
    }
};

// Registration has to happen before RUN_ALL_TESTS, hence the static initializer. GoogleTest takes
// ownership of the environment and deletes it, so nothing here may free it.
[[maybe_unused]] ::testing::Environment* const g_glEnvironment =
    ::testing::AddGlobalTestEnvironment(new GLEnvironment);

// A compile error is a non-fatal failure: the shader name is still returned, and linkProgram goes
// on to its own link check. The printed log is cut at 1023 characters and a NUL.
GLuint compile(GLenum type, const char* source) {
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {0};
        glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
        ADD_FAILURE() << "shader does not compile: " << log;
    }
    return shader;
}

} // namespace

void GLScriptTest::SetUp() {
    // Every test starts from the same GL state, whatever the previous one left.
    resetGLState();

    glGenRenderbuffers(1, &_color);
    glBindRenderbuffer(GL_RENDERBUFFER, _color);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSize, kSize);
    glGenFramebuffers(1, &_fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, _fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, _color);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glViewport(0, 0, kSize, kSize);
    // glGetError hands back one recorded error per call, so the loop runs until none is left;
    // otherwise an error from set-up would be blamed on the first snippet.
    while (glGetError() != GL_NO_ERROR) {
    }

    // The framebuffer must be bound before this point to be the one `__gl` records, and the
    // modules are registered before start().
    _engine = se::ScriptEngine::getInstance();
    jsb_register_all_modules();
    ASSERT_TRUE(_engine->start());
    eval("__gl.getError()");  // nothing pending from an earlier test
}

void GLScriptTest::TearDown() {
    _engine->cleanup();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &_fbo);
    glDeleteRenderbuffers(1, &_color);
}

se::Value GLScriptTest::eval(const std::string& code) {
    se::Value result;
    EXPECT_TRUE(_engine->evalString(code.c_str(), -1, &result, "gl-test")) << code;
    return result;
}

// The -1 fallback becomes 0xFFFFFFFF when GLStateTest::error() casts it to GLenum, which matches
// no GL error code.
double GLScriptTest::evalNumber(const std::string& code) {
    se::Value v = eval(code);
    EXPECT_TRUE(v.isNumber()) << code << " gave " << v.toStringForce();
    return v.isNumber() ? v.toNumber() : -1;
}

bool GLScriptTest::evalBool(const std::string& code) {
    se::Value v = eval(code);
    EXPECT_TRUE(v.isBoolean()) << code << " gave " << v.toStringForce();
    return v.isBoolean() && v.toBoolean();
}

// A wrong type comes back as marked text instead of a failure here, so the caller's comparison
// fails and shows the value: a snippet giving 3 returns "<not a string: 3>".
std::string GLScriptTest::evalString(const std::string& code) {
    se::Value v = eval(code);
    return v.isString() ? v.toString() : "<not a string: " + v.toStringForce() + ">";
}

// GoogleTest allows one stderr capture at a time, so this must not be called while a test has its
// own capture open.
std::string GLScriptTest::evalStderr(const std::string& code) {
    ::testing::internal::CaptureStderr();
    eval(code);
    return ::testing::internal::GetCapturedStderr();
}

std::string GLScriptTest::evalStdout(const std::string& code) {
    ::testing::internal::CaptureStdout();
    eval(code);
    return ::testing::internal::GetCapturedStdout();
}

void GLScriptTest::setGlobal(const char* name, const se::Value& value) {
    _engine->getGlobalObject()->setProperty(name, value);
}

GLuint GLScriptTest::linkProgram(const char* vertex, const char* fragment) {
    GLuint program = glCreateProgram();
    GLuint vs = compile(GL_VERTEX_SHADER, vertex);
    GLuint fs = compile(GL_FRAGMENT_SHADER, fragment);
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    // glBindAttribLocation takes effect at the next link, so both calls come before glLinkProgram.
    // The draw tests rely on 0 and 1.
    glBindAttribLocation(program, 0, "a_position");
    glBindAttribLocation(program, 1, "a_color");
    glLinkProgram(program);
    // The shaders are still attached, so GL only marks them here and frees them with the program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    EXPECT_TRUE(ok) << "program does not link";
    return program;
}

} // namespace test
} // namespace pellum2d
