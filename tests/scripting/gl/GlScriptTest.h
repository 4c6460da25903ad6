// Shared by the `__gl` tests: one headless GL ES 3 context for the whole program, and a fixture
// that starts the script engine with every module registered while a 16x16 RGBA framebuffer
// stands in for the view's (so it is the default framebuffer `__gl` records).
#pragma once

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "jswrapper/SeApi.h"
#include "support/HeadlessGL.h"

namespace pellum2d {
namespace test {

class GLScriptTest : public ::testing::Test {
protected:
    static constexpr int kSize = 16;

    void SetUp() override;
    void TearDown() override;

    // The completion value of a snippet; the snippet must not throw.
    se::Value eval(const std::string& code);
    double evalNumber(const std::string& code);
    bool evalBool(const std::string& code);
    std::string evalString(const std::string& code);
    // Runs a snippet and returns what it wrote to standard error.
    std::string evalStderr(const std::string& code);
    std::string evalStdout(const std::string& code);

    // Sets a global for the snippets.
    void setGlobal(const char* name, const se::Value& value);

    // A linked program from two GLSL ES 1.00 sources; fails the test when it does not link.
    static GLuint linkProgram(const char* vertex, const char* fragment);

    se::ScriptEngine* _engine = nullptr;
    GLuint _fbo = 0;
    GLuint _color = 0;
};

} // namespace test
} // namespace pellum2d
