// Middleware test fixtures.
#include "MiddlewareTestSupport.h"

#include <GLES3/gl3.h>

#include <cstring>

#include "support/HeadlessGL.h"

namespace middlewaretest {

void ScriptTest::SetUp()
{
    engine = se::ScriptEngine::getInstance();
    // The engine starts once some module registers; these tests only need typed arrays.
    engine->addRegisterCallback([](se::Object*) { return true; });
    ASSERT_TRUE(engine->start());
}

void ScriptTest::TearDown()
{
    engine->cleanup();
}

double ScriptTest::evalNumber(const std::string& code)
{
    se::Value result;
    EXPECT_TRUE(engine->evalString(code.c_str(), static_cast<long>(code.size()), &result)) << code;
    EXPECT_TRUE(result.isNumber()) << code;
    return result.isNumber() ? result.toNumber() : 0.0;
}

std::vector<uint8_t> readBuffer(unsigned target, unsigned handle, size_t length)
{
    std::vector<uint8_t> bytes(length);
    glBindBuffer(target, handle);
    void* mapped = glMapBufferRange(target, 0, static_cast<GLsizeiptr>(length), GL_MAP_READ_BIT);
    if (mapped != nullptr) {
        std::memcpy(bytes.data(), mapped, length);
        glUnmapBuffer(target);
    } else {
        ADD_FAILURE() << "the buffer could not be mapped: GL error " << glGetError();
    }
    // The binding went around the engine's GL state cache: put both back in step.
    pellum2d::test::resetGLState();
    return bytes;
}

} // namespace middlewaretest
