// Shader programs: what linking records, how uniforms are sent, and compile failures.
#include "GfxTestSupport.h"

namespace pellum2d {
namespace test {
namespace {

using namespace renderer;

// Each test hands two GLSL sources to a Program through init, then calls link, which compiles and
// links them and records the active attributes and uniforms. The results are checked against that
// record, against values read back from GL, or against text captured from standard output.
// DeviceTest supplies the GL context and a device, and Owned drops each Program when its test
// ends. Messages are matched together with the number in parentheses, so a change to that number
// in the renderer fails these tests.
const char* kVertex = R"(
attribute vec2 a_position;
uniform mat4 u_mat;
void main() { gl_Position = u_mat * vec4(a_position, 0.0, 1.0); })";

// Both uniforms must affect the output, because a linker may drop unused ones and find would then
// return null. Reading u_color[3] also keeps four elements active; an array may be trimmed to its
// highest used index plus one.
const char* kFragment = R"(
precision mediump float;
uniform vec4 u_color[4];
uniform bool u_flag;
void main() { gl_FragColor = u_flag ? u_color[3] : u_color[0]; })";

class ProgramTest : public DeviceTest {
protected:
    // The pointer refers into the program's own uniform list, so callers keep the Program in an
    // Owned while they use it. A name that is not listed gives null.
    const Program::Uniform* find(const Program* program, const char* name)
    {
        for (const auto& uniform : program->getUniforms()) {
            if (uniform.name == name) return &uniform;
        }
        return nullptr;
    }
};

TEST_F(ProgramTest, LinkRecordsAttributesAndUniformsByNameHash)
{
    Owned<Program> program(new Program());
    ASSERT_TRUE(program->init(_device, kVertex, kFragment));
    program->link();
    ASSERT_TRUE(program->isLinked());
    EXPECT_NE(program->getHandle(), 0u);

    ASSERT_EQ(program->getAttributes().size(), 1u);
    const Program::Attribute& position = program->getAttributes()[0];
    EXPECT_EQ(position.hashName, ATTRIB_NAME_POSITION_HASH);
    EXPECT_EQ(position.location, glGetAttribLocation(program->getHandle(), "a_position"));

    const Program::Uniform* color = find(program.get(), "u_color");
    ASSERT_NE(color, nullptr);  // "u_color[0]" cut at its "["
    EXPECT_EQ(color->size, 4);
    EXPECT_EQ(color->hashName, nameHash("u_color"));
    // The count is the smaller of the elements offered and the array size: 6 offered to 4 gives 4,
    // 2 offered gives 2.
    EXPECT_EQ(color->getSendCount(6), 4u);
    EXPECT_EQ(color->getSendCount(2), 2u);
    const Program::Uniform* matrix = find(program.get(), "u_mat");
    ASSERT_NE(matrix, nullptr);
    // A size of -1 marks a uniform that is not an array; one value is sent to it even when three
    // are offered.
    EXPECT_EQ(matrix->size, -1);
    EXPECT_EQ(matrix->getSendCount(3), 1u);
}

TEST_F(ProgramTest, UniformsAreSentThroughTheirSetters)
{
    Owned<Program> program(new Program());
    program->init(_device, kVertex, kFragment);
    program->link();
    // GL writes uniforms to the program in use, so it must be current before setUniform is called.
    glUseProgram(program->getHandle());
    const GLuint handle = program->getHandle();

    // A bool set from a float is truncated toward zero.
    const float truth = 1.7f;
    find(program.get(), "u_flag")->setUniform(&truth, UniformElementType::FLOAT, 1);
    GLint flag = 0;
    glGetUniformiv(handle, glGetUniformLocation(handle, "u_flag"), &flag);
    EXPECT_EQ(flag, 1);

    // An array record longer than the uniform sends only the uniform's four elements.
    std::vector<float> colors(24);
    for (size_t i = 0; i < colors.size(); ++i) colors[i] = static_cast<float>(i);
    find(program.get(), "u_color")->setUniform(colors.data(), UniformElementType::FLOAT, 6);
    GLfloat last[4] = {};
    // Six vec4 records are 24 floats numbered 0 to 23, so u_color[3] holds floats 12 to 15.
    glGetUniformfv(handle, glGetUniformLocation(handle, "u_color[3]"), last);
    EXPECT_FLOAT_EQ(last[0], 12.0f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glUseProgram(0);
}

TEST_F(ProgramTest, TheDeviceNeverSendsMoreBytesThanARecordHolds)
{
    Owned<Program> program(new Program());
    program->init(_device, kVertex, kFragment);
    program->link();
    Owned<VertexBuffer> buffer(newColorBuffer(quad(-1, -1, 1, 1, {255, 255, 255, 255})));
    // One float for a mat4 uniform: sending it would read 60 bytes past the value.
    _device->setUniformf(nameHash("u_mat"), 1.0f);
    // The setter stays outside the capture, so the message has to come from binding or drawing,
    // where the program's 16 * 4 = 64 bytes are known.
    const std::string out = captureStdout([&] {
        _device->setVertexBuffer(0, buffer.get(), 0);
        _device->setProgram(program.get());
        _device->draw(0, 6);
    });
    EXPECT_NE(out.find("E/renderer (440): Uniform u_mat needs 64 bytes, only 4 set."),
              std::string::npos);
}

TEST_F(ProgramTest, ABrokenShaderIsReportedAndCanBeRetried)
{
    Owned<Program> first(new Program());
    Owned<Program> second(new Program());
    first->init(_device, kVertex, kFragment);
    second->init(_device, kVertex, "void main() { this is not glsl; }");
    // IDs rise by one from program to program, so no other Program may be created between these
    // two.
    EXPECT_EQ(second->getID(), first->getID() + 1);

    std::string out = captureStdout([&] { second->link(); });
    EXPECT_FALSE(second->isLinked());
    EXPECT_EQ(second->getHandle(), 0u);
    EXPECT_NE(out.find("E/renderer (86): ERROR: Failed to compile shader:\n"
                       "void main() { this is not glsl; }\n"),
              std::string::npos);
    EXPECT_NE(out.find("E/renderer (89): "), std::string::npos);

    // A failed link leaves the sources in place, so a second call compiles again and reports the
    // same error.
    out = captureStdout([&] { second->link(); });
    EXPECT_NE(out.find("E/renderer (86)"), std::string::npos);

    // Sources that compile but do not link.
    Owned<Program> mismatch(new Program());
    // Each shader compiles alone, but the fragment shader reads v_b, which the vertex shader does
    // not declare.
    mismatch->init(_device, "varying vec4 v_a; void main() { gl_Position = vec4(0.0); }",
                   "precision mediump float; varying vec4 v_b; void main() { gl_FragColor = "
                   "v_b; }");
    out = captureStdout([&] { mismatch->link(); });
    EXPECT_FALSE(mismatch->isLinked());
    EXPECT_NE(out.find("E/renderer (293): ERROR: Failed to link program: "), std::string::npos);
    EXPECT_NE(out.find("E/renderer (295): "), std::string::npos);
}

} // namespace
} // namespace test
} // namespace pellum2d
