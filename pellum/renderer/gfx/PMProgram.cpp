// Shader programs: compile, link, and record attributes and uniforms with their setters.
#include "renderer/gfx/PMProgram.h"

#include "renderer/gfx/PMGLCall.h"

#include <algorithm>
#include <vector>

namespace pellum2d {
namespace renderer {

namespace {

// Turns a pair of shader sources into a linked GL program and tables of its active attributes and
// uniforms. init must come first, since it stores the sources that link compiles. While linking,
// each uniform is matched to a setter by its GL type and by whether it is an array, and
// Uniform::setUniform later calls that setter with a count limited to the declared size. The GL
// name is stored only after a successful link. This counter is shared by all programs and supplies
// their ids.
int32_t _genID = 0;

// Serves int, bool and sampler uniforms, whose values may arrive as int or float. The count is
// ignored because exactly one value is read.
void setUniform1i(GLint location, GLsizei, const void* value, UniformElementType type)
{
    GLint v = 0;
    if (type == UniformElementType::INT) {
        v = *static_cast<const int32_t*>(value);
    } else {
        // Any element type other than INT is read as a float and truncated toward zero, so a
        // sampler unit stored as 2.0f is sent as 2.
        v = static_cast<GLint>(*static_cast<const float*>(value));
    }
    PM_GL(glUniform1i(location, v));
}

void setUniform1f(GLint location, GLsizei, const void* value, UniformElementType)
{
    PM_GL(glUniform1f(location, *static_cast<const float*>(value)));
}

// Generates setters that differ only in the GL call and the pointer type. They ignore the element
// type and convert nothing, so value must already hold count elements laid out as valueType.
#define PM_UNIFORM_VECTOR_SETTER(name, glFunc, valueType)                                     \
    void name(GLint location, GLsizei count, const void* value, UniformElementType)            \
    {                                                                                          \
        PM_GL(glFunc(location, count, static_cast<const valueType*>(value)));                  \
    }

PM_UNIFORM_VECTOR_SETTER(setUniform1iv, glUniform1iv, GLint)
PM_UNIFORM_VECTOR_SETTER(setUniform2iv, glUniform2iv, GLint)
PM_UNIFORM_VECTOR_SETTER(setUniform3iv, glUniform3iv, GLint)
PM_UNIFORM_VECTOR_SETTER(setUniform4iv, glUniform4iv, GLint)
PM_UNIFORM_VECTOR_SETTER(setUniform1fv, glUniform1fv, GLfloat)
PM_UNIFORM_VECTOR_SETTER(setUniform2fv, glUniform2fv, GLfloat)
PM_UNIFORM_VECTOR_SETTER(setUniform3fv, glUniform3fv, GLfloat)
PM_UNIFORM_VECTOR_SETTER(setUniform4fv, glUniform4fv, GLfloat)
#undef PM_UNIFORM_VECTOR_SETTER

#define PM_UNIFORM_MATRIX_SETTER(name, glFunc)                                                 \
    void name(GLint location, GLsizei count, const void* value, UniformElementType)            \
    {                                                                                          \
        PM_GL(glFunc(location, count, GL_FALSE, static_cast<const GLfloat*>(value)));          \
    }

PM_UNIFORM_MATRIX_SETTER(setUniformMatrix2fv, glUniformMatrix2fv)
PM_UNIFORM_MATRIX_SETTER(setUniformMatrix3fv, glUniformMatrix3fv)
PM_UNIFORM_MATRIX_SETTER(setUniformMatrix4fv, glUniformMatrix4fv)
#undef PM_UNIFORM_MATRIX_SETTER

// The setter of a uniform that is not an array, by GL type.
Program::SetUniformCallback type2uniformCommit(GLenum type)
{
    // The vector and matrix setters take a count, which getSendCount fixes at 1 for these
    // uniforms. A type not listed gets null, and setUniform then skips it.
    switch (type) {
    case GL_INT: return setUniform1i;
    case GL_FLOAT: return setUniform1f;
    case GL_FLOAT_VEC2: return setUniform2fv;
    case GL_FLOAT_VEC3: return setUniform3fv;
    case GL_FLOAT_VEC4: return setUniform4fv;
    case GL_INT_VEC2: return setUniform2iv;
    case GL_INT_VEC3: return setUniform3iv;
    case GL_INT_VEC4: return setUniform4iv;
    case GL_BOOL: return setUniform1i;
    case GL_BOOL_VEC2: return setUniform2iv;
    case GL_BOOL_VEC3: return setUniform3iv;
    case GL_BOOL_VEC4: return setUniform4iv;
    case GL_FLOAT_MAT2: return setUniformMatrix2fv;
    case GL_FLOAT_MAT3: return setUniformMatrix3fv;
    case GL_FLOAT_MAT4: return setUniformMatrix4fv;
    // A sampler's value is the index of a texture unit, so it is sent as one integer.
    case GL_SAMPLER_2D: return setUniform1i;
    case GL_SAMPLER_CUBE: return setUniform1i;
    default: return nullptr;
    }
}

// The setter of an array uniform, by GL type.
Program::SetUniformCallback type2uniformArrayCommit(GLenum type)
{
    // Differs from the non-array table only for scalars, bools and samplers, which need the iv or
    // fv call to send more than one element.
    switch (type) {
    case GL_INT: return setUniform1iv;
    case GL_FLOAT: return setUniform1fv;
    case GL_FLOAT_VEC2: return setUniform2fv;
    case GL_FLOAT_VEC3: return setUniform3fv;
    case GL_FLOAT_VEC4: return setUniform4fv;
    case GL_INT_VEC2: return setUniform2iv;
    case GL_INT_VEC3: return setUniform3iv;
    case GL_INT_VEC4: return setUniform4iv;
    case GL_BOOL: return setUniform1iv;
    case GL_BOOL_VEC2: return setUniform2iv;
    case GL_BOOL_VEC3: return setUniform3iv;
    case GL_BOOL_VEC4: return setUniform4iv;
    case GL_FLOAT_MAT2: return setUniformMatrix2fv;
    case GL_FLOAT_MAT3: return setUniformMatrix3fv;
    case GL_FLOAT_MAT4: return setUniformMatrix4fv;
    case GL_SAMPLER_2D: return setUniform1iv;
    case GL_SAMPLER_CUBE: return setUniform1iv;
    default: return nullptr;
    }
}

// Shaders and programs have separate GL queries for the same log, hence the flag. An object
// without a log gives an empty string.
std::string readInfoLog(GLuint object, bool isShader)
{
    GLint length = 0;
    if (isShader) {
        PM_GL(glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length));
    } else {
        PM_GL(glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length));
    }
    if (length <= 0) return std::string();
    // The zero fill and the spare byte keep the text terminated even if GL writes nothing.
    std::vector<char> log(static_cast<size_t>(length) + 1, '\0');
    if (isShader) {
        PM_GL(glGetShaderInfoLog(object, length, nullptr, log.data()));
    } else {
        PM_GL(glGetProgramInfoLog(object, length, nullptr, log.data()));
    }
    return std::string(log.data());
}

// On success the caller owns the shader in out and must delete it. On failure the source and the
// compile log are printed, the shader is deleted and out is 0, leaving the caller nothing to clean
// up.
bool createShader(GLenum type, const std::string& source, GLuint* out)
{
    const GLuint shader = PM_GL(glCreateShader(type));
    const char* text = source.c_str();
    // Null lengths tell GL that the string is zero-terminated.
    PM_GL(glShaderSource(shader, 1, &text, nullptr));
    PM_GL(glCompileShader(shader));
    // Starting from GL_FALSE means that a status query which writes nothing counts as a failed
    // compile.
    GLint status = GL_FALSE;
    PM_GL(glGetShaderiv(shader, GL_COMPILE_STATUS, &status));
    if (status == GL_TRUE) {
        *out = shader;
        return true;
    }

    GLint sourceLength = 0;
    PM_GL(glGetShaderiv(shader, GL_SHADER_SOURCE_LENGTH, &sourceLength));
    // The length is clamped at 0 before the cast, since a negative value would turn into a huge
    // allocation.
    std::vector<char> shaderSource(static_cast<size_t>(std::max(sourceLength, 0)) + 1, '\0');
    if (sourceLength > 0) {
        PM_GL(glGetShaderSource(shader, sourceLength, nullptr, shaderSource.data()));
    }
    gfxdetail::printMessage("E/renderer (86): ERROR: Failed to compile shader:\n%s\n",
                            shaderSource.data());
    gfxdetail::printMessage("E/renderer (89): %s\n", readInfoLog(shader, true).c_str());
    // The failed shader object is no use to anyone.
    PM_GL(glDeleteShader(shader));
    *out = 0;
    return false;
}

} // namespace

void Program::Uniform::setUniform(const void* value, UniformElementType elementType,
                                  size_t count) const
{
    // Null for a GL type without a setter; such a uniform stays in the table but is not sent.
    if (!callback) return;
    callback(location, static_cast<GLsizei>(getSendCount(count)), value, elementType);
}

// Keeps a record longer than the uniform from sending too much: an array of 4 given 10 elements
// sends 4, and given 2 sends 2. A uniform that is not an array sends 1 whatever the count.
size_t Program::Uniform::getSendCount(size_t count) const
{
    if (size == -1) return 1;
    if (size > 0) return std::min(static_cast<size_t>(size), count);
    return count;
}

// Sizes are for tightly packed 4-byte components, bools and samplers included: a mat3 is 9 * 4 =
// 36 bytes, with no padding between columns.
size_t Program::Uniform::getElementBytes() const
{
    switch (type) {
    case GL_INT:
    case GL_FLOAT:
    case GL_BOOL:
    case GL_SAMPLER_2D:
    case GL_SAMPLER_CUBE: return 4;
    case GL_FLOAT_VEC2:
    case GL_INT_VEC2:
    case GL_BOOL_VEC2: return 8;
    case GL_FLOAT_VEC3:
    case GL_INT_VEC3:
    case GL_BOOL_VEC3: return 12;
    case GL_FLOAT_VEC4:
    case GL_INT_VEC4:
    case GL_BOOL_VEC4:
    case GL_FLOAT_MAT2: return 16;
    case GL_FLOAT_MAT3: return 36;
    case GL_FLOAT_MAT4: return 64;
    default: return 0;
    }
}

Program::~Program()
{
    // The name is still 0 if the program never linked, and then there is nothing to delete.
    if (_glID != 0) PM_GL(glDeleteProgram(_glID));
}

bool Program::init(DeviceGraphics* device, const char* vertexSource, const char* fragmentSource)
{
    if (!vertexSource || !fragmentSource) {
        gfxdetail::printMessage("E/renderer (40): Program needs a vertex and a fragment source.");
        return false;
    }
    _device = device;
    _vertSource = vertexSource;
    _fragSource = fragmentSource;
    // Ids count up from 0 in order of successful init calls; a call refused for a null source uses
    // none.
    _id = static_cast<uint32_t>(_genID++);
    _linked = false;
    return true;
}

// Works in stages, and each early return first frees the GL objects made so far, leaving _linked
// false and _glID as it was. Once linked, further calls do nothing.
void Program::link()
{
    if (_linked) return;

    GLuint vertShader = 0;
    // createShader has already logged the failure and deleted its own shader.
    if (!createShader(GL_VERTEX_SHADER, _vertSource, &vertShader)) return;
    GLuint fragShader = 0;
    if (!createShader(GL_FRAGMENT_SHADER, _fragSource, &fragShader)) {
        // The vertex shader did compile, so it has to be freed here.
        PM_GL(glDeleteShader(vertShader));
        return;
    }

    const GLuint program = PM_GL(glCreateProgram());
    PM_GL(glAttachShader(program, vertShader));
    PM_GL(glAttachShader(program, fragShader));
    PM_GL(glLinkProgram(program));
    GLint status = GL_FALSE;
    PM_GL(glGetProgramiv(program, GL_LINK_STATUS, &status));
    if (status != GL_TRUE) {
        gfxdetail::printMessage("E/renderer (293): ERROR: Failed to link program: %u\n", program);
        // The log must be read before the program object is deleted below.
        gfxdetail::printMessage("E/renderer (295): %s\n", readInfoLog(program, false).c_str());
        PM_GL(glDeleteShader(vertShader));
        PM_GL(glDeleteShader(fragShader));
        PM_GL(glDeleteProgram(program));
        return;
    }
    // GL only marks an attached shader for deletion and frees it along with the program, so the
    // linked program is unaffected.
    PM_GL(glDeleteShader(vertShader));
    PM_GL(glDeleteShader(fragShader));
    _glID = program;

    _attributes.clear();
    _uniforms.clear();

    GLint numAttributes = 0;
    GLint maxAttributeLength = 0;
    PM_GL(glGetProgramiv(program, GL_ACTIVE_ATTRIBUTES, &numAttributes));
    PM_GL(glGetProgramiv(program, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, &maxAttributeLength));
    if (numAttributes > 0 && maxAttributeLength > 0) {
        // One buffer, sized for the longest name GL reports, is reused for every attribute.
        std::vector<char> name(static_cast<size_t>(maxAttributeLength) + 1, '\0');
        for (GLint i = 0; i < numAttributes; ++i) {
            Attribute attribute;
            GLint size = 0;
            GLenum type = 0;
            // Cleared on each pass so that no characters of the previous name remain.
            name.assign(name.size(), '\0');
            PM_GL(glGetActiveAttrib(program, static_cast<GLuint>(i), maxAttributeLength, nullptr,
                                    &size, &type, name.data()));
            attribute.name = name.data();
            attribute.hashName = nameHash(attribute.name);
            attribute.size = size;
            attribute.type = type;
            // The loop index only enumerates active attributes and is not the location, which has
            // to be asked for by name.
            attribute.location = PM_GL(glGetAttribLocation(program, attribute.name.c_str()));
            _attributes.push_back(std::move(attribute));
        }
    }

    GLint numUniforms = 0;
    GLint maxUniformLength = 0;
    PM_GL(glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &numUniforms));
    PM_GL(glGetProgramiv(program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &maxUniformLength));
    if (numUniforms > 0 && maxUniformLength > 0) {
        std::vector<char> name(static_cast<size_t>(maxUniformLength) + 1, '\0');
        for (GLint i = 0; i < numUniforms; ++i) {
            Uniform uniform;
            GLint size = 0;
            GLenum type = 0;
            name.assign(name.size(), '\0');
            PM_GL(glGetActiveUniform(program, static_cast<GLuint>(i), maxUniformLength, nullptr,
                                     &size, &type, name.data()));
            std::string uniformName = name.data();
            bool isArray = false;
            // GL reports an array with an element suffix: "u_bones[0]" is stored as "u_bones" and
            // marked as an array.
            const size_t bracket = uniformName.rfind('[');
            if (bracket != std::string::npos) {
                uniformName.erase(bracket);
                isArray = true;
            }
            // For an array, GL resolves the bare name to the location of element 0, where an
            // upload of the whole array starts.
            uniform.location = PM_GL(glGetUniformLocation(program, uniformName.c_str()));
            // An error here is only logged; the uniform is still recorded and linking goes on.
            const GLenum error = PM_GL(glGetError());
            if (error != GL_NO_ERROR) {
                gfxdetail::printMessage("E/renderer (371): error: 0x%x  uniformName: %s\n", error,
                                        uniformName.c_str());
            }
            uniform.name = uniformName;
            uniform.hashName = nameHash(uniformName);
            uniform.type = type;
            if (isArray) {
                // The number of array elements GL reports, which becomes the upper limit in
                // getSendCount.
                uniform.size = size;
                uniform.callback = type2uniformArrayCommit(type);
            } else {
                // Marks a plain uniform, so getSendCount sends one element.
                uniform.size = -1;
                uniform.callback = type2uniformCommit(type);
            }
            _uniforms.push_back(std::move(uniform));
        }
    }

    // Set last, so isLinked turns true only when both tables are complete.
    _linked = true;
}

} // namespace renderer
} // namespace pellum2d
