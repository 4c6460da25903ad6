// The program group of `__gl`: shaders and programs (creation, compilation, linking, deletion),
// attribute and uniform locations, uniform values and vertex attributes. Arrays from scripts
// are checked against the element count GL will read, so a short array never lets GL read
// past the script's memory.
#include <cstdint>
#include <string>

#include "jsb_opengl_internal.h"
#include "renderer/gfx/PMGLStateCache.h"

namespace {

// Uniform setters over a list: count is the number of N-element values to send.
template <typename T>
using UniformVectorFn = void (*)(GLint, GLsizei, const T*);

// For each of these eight setters, c counts whole values and not scalars. JSB_GL_UNIFORM_V does
// the division before the call: a list of 8 floats reaches uniform4fv with c = 2 and uniform2fv
// with c = 4. GL then reads c times N scalars from v, so c must never be larger than the list can
// supply.
void uniform1fv(GLint l, GLsizei c, const GLfloat* v) { glUniform1fv(l, c, v); }
void uniform2fv(GLint l, GLsizei c, const GLfloat* v) { glUniform2fv(l, c, v); }
void uniform3fv(GLint l, GLsizei c, const GLfloat* v) { glUniform3fv(l, c, v); }
void uniform4fv(GLint l, GLsizei c, const GLfloat* v) { glUniform4fv(l, c, v); }
void uniform1iv(GLint l, GLsizei c, const GLint* v) { glUniform1iv(l, c, v); }
void uniform2iv(GLint l, GLsizei c, const GLint* v) { glUniform2iv(l, c, v); }
void uniform3iv(GLint l, GLsizei c, const GLint* v) { glUniform3iv(l, c, v); }
void uniform4iv(GLint l, GLsizei c, const GLint* v) { glUniform4iv(l, c, v); }

using UniformMatrixFn = void (*)(GLint, GLsizei, GLboolean, const GLfloat*);
// Here c counts matrices, so GL reads c * 4, c * 9 or c * 16 floats from v. The macro that calls
// these passes GL_FALSE for t.
void uniformMatrix2fv(GLint l, GLsizei c, GLboolean t, const GLfloat* v) { glUniformMatrix2fv(l, c, t, v); }
void uniformMatrix3fv(GLint l, GLsizei c, GLboolean t, const GLfloat* v) { glUniformMatrix3fv(l, c, t, v); }
void uniformMatrix4fv(GLint l, GLsizei c, GLboolean t, const GLfloat* v) { glUniformMatrix4fv(l, c, t, v); }

using VertexAttribVectorFn = void (*)(GLuint, const GLfloat*);
// These take no count: GL reads exactly N floats from v, which is why JSB_GL_VERTEX_ATTRIB_V
// compares the list length with N first. A list of 5 passed to vertexAttrib3fv is accepted, and
// its first 3 elements are used.
void vertexAttrib1fv(GLuint i, const GLfloat* v) { glVertexAttrib1fv(i, v); }
void vertexAttrib2fv(GLuint i, const GLfloat* v) { glVertexAttrib2fv(i, v); }
void vertexAttrib3fv(GLuint i, const GLfloat* v) { glVertexAttrib3fv(i, v); }
void vertexAttrib4fv(GLuint i, const GLfloat* v) { glVertexAttrib4fv(i, v); }

// Must be asked before isAttribAligned, which answers true for a type it does not know. Other
// types, such as GL_INT or GL_FIXED, end as GL_INVALID_ENUM in JSB_glVertexAttribPointer.
bool isAttribType(GLenum type) {
    return type == GL_BYTE || type == GL_UNSIGNED_BYTE || type == GL_SHORT || type == GL_UNSIGNED_SHORT ||
           type == GL_FLOAT;
}

// Whether stride and offset respect the element size of type (the byte types have none).
bool isAttribAligned(GLenum type, GLint stride, GLint offset) {
    // Two-byte elements: stride 6 with offset 2 passes, while offset 3 leaves a remainder of 1 and
    // is refused.
    if (type == GL_SHORT || type == GL_UNSIGNED_SHORT) {
        return stride % 2 == 0 && offset % 2 == 0;
    }
    // Four-byte elements: stride 20 with offset 12 passes, while offset 10 leaves 2 and is
    // refused. A stride of 0, which GL takes as tightly packed, passes in both branches.
    if (type == GL_FLOAT) {
        return stride % 4 == 0 && offset % 4 == 0;
    }
    return true;
}


} // namespace

// The uniform and vertex attribute families differ only in N and the GL entry point; their
// bodies are written once here and expanded per member, so that each native function keeps its
// own name in the messages.

// uniform{1..4}{f,i} and vertexAttrib{1..4}f: a location or index of IndexT, then N scalars
// of T (every argument read even after one fails), then CALL on `index` and `v`.
#define JSB_GL_SCALARS(NAME, IndexT, T, N, CALL)                \
    bool NAME(se::State& s) {                                   \
        JSB_GL_CHECK_ARGC(s, (N) + 1);                          \
        IndexT index = 0;                                       \
        T v[4] = {};                                            \
        const se::ValueArray& args = s.args();                  \
        bool ok = jsb_gl_read(args[0], &index);                 \
        for (size_t i = 0; i < (N); ++i) {                      \
            ok = jsb_gl_read(args[i + 1], &v[i]) && ok;         \
        }                                                       \
        JSB_GL_CHECK_CONVERSION(ok);                            \
        CALL;                                                   \
        return true;                                            \
    }                                                           \
    SE_BIND_FUNC(NAME)

// A list shorter than one value would give GL a count of 0 while the script meant to send
// something: it is refused as WebGL refuses it.
#define JSB_GL_UNIFORM_V(NAME, N, T, FN)                                 \
    bool NAME(se::State& s) {                                            \
        JSB_GL_CHECK_ARGC(s, 2);                                         \
        GLint location = 0;                                              \
        GLData<T> values;                                                \
        JSB_GL_READ_ARGS(s, &location, &values);                         \
        JSB_GL_CHECK_ERROR(values.count >= (N), GL_INVALID_VALUE);       \
        FN(location, static_cast<GLsizei>(values.count / (N)), values.data); \
        return true;                                                     \
    }                                                                    \
    SE_BIND_FUNC(NAME)

#define JSB_GL_UNIFORM_MATRIX(NAME, N, FN)                                            \
    bool NAME(se::State& s) {                                                         \
        JSB_GL_CHECK_ARGC(s, 3);                                                      \
        GLint location = 0;                                                           \
        GLboolean transpose = GL_FALSE;                                               \
        GLData<GLfloat> values;                                                       \
        JSB_GL_READ_ARGS(s, &location, &transpose, &values);                          \
        JSB_GL_CHECK_ERROR(transpose == GL_FALSE, GL_INVALID_VALUE);                  \
        JSB_GL_CHECK_ERROR(values.count % ((N) * (N)) == 0, GL_INVALID_VALUE);        \
        FN(location, static_cast<GLsizei>(values.count / ((N) * (N))), GL_FALSE, values.data); \
        return true;                                                                  \
    }                                                                                 \
    SE_BIND_FUNC(NAME)

// GL reads N values whatever the list holds, so a shorter list never reaches it.
#define JSB_GL_VERTEX_ATTRIB_V(NAME, N, FN)                              \
    bool NAME(se::State& s) {                                            \
        JSB_GL_CHECK_ARGC(s, 2);                                         \
        GLuint index = 0;                                                \
        GLData<GLfloat> values;                                          \
        JSB_GL_READ_ARGS(s, &index, &values);                            \
        JSB_GL_CHECK_ERROR(values.count >= (N), GL_INVALID_VALUE);       \
        FN(index, values.data);                                          \
        return true;                                                     \
    }                                                                    \
    SE_BIND_FUNC(NAME)

// ---------------------------------------------------------------------------------------------
// Shaders and programs

bool JSB_glAttachShader(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 2);
    WebGLProgram* program = nullptr;
    WebGLShader* shader = nullptr;
    JSB_GL_READ_ARGS(s, &program, &shader);
    // GL keeps an attached shader in existence until it is detached, even if its deletion is
    // requested in between; the deletion then takes effect once no program has it attached.
    glAttachShader(jsb_gl_name(program), jsb_gl_name(shader));
    return true;
}
SE_BIND_FUNC(JSB_glAttachShader)

bool JSB_glBindAttribLocation(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 3);
    WebGLProgram* program = nullptr;
    GLuint index = 0;
    std::string name;
    JSB_GL_READ_ARGS(s, &program, &index, &name);
    // GL copies the name during the call, so the local string may go away afterwards. The binding
    // has no effect on an already linked program until JSB_glLinkProgram runs on it again.
    glBindAttribLocation(jsb_gl_name(program), index, name.c_str());
    return true;
}
SE_BIND_FUNC(JSB_glBindAttribLocation)

bool JSB_glCompileShader(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 1);
    WebGLShader* shader = nullptr;
    JSB_GL_READ_ARGS(s, &shader);
    // Returning true means only that the call was made. A shader that fails to compile does not
    // fail this function; GL records the outcome in the shader's compile status and info log.
    glCompileShader(jsb_gl_name(shader));
    return true;
}
SE_BIND_FUNC(JSB_glCompileShader)

bool JSB_glCreateProgram(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 0);
    const GLuint name = glCreateProgram();
    // jsb_gl_create_wrapper puts the script object in the return value. If it fails, no script
    // object would stand for the new GL program, so the name is deleted here and the call fails.
    // Unlike JSB_glCreateShader, this function stores no keep-alive entry of its own.
    if (!jsb_gl_create_wrapper(WebGLObject::PROGRAM, name, &s.rval())) {
        glDeleteProgram(name);
        return false;
    }
    return true;
}
SE_BIND_FUNC(JSB_glCreateProgram)

bool JSB_glCreateShader(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 1);
    GLenum type = 0;
    JSB_GL_READ_ARGS(s, &type);
    // Checked before glCreateShader, so a wrong type allocates no GL name that would have to be
    // released again.
    JSB_GL_CHECK_ERROR(type == GL_FRAGMENT_SHADER || type == GL_VERTEX_SHADER, GL_INVALID_ENUM);
    const GLuint name = glCreateShader(type);
    // The same cleanup as for programs: without a wrapper the shader name would leak. The return
    // also keeps a failed shader out of __shaders, so an entry is added only after the wrapper
    // exists and s.rval() holds its script object.
    if (!jsb_gl_create_wrapper(WebGLObject::SHADER, name, &s.rval())) {
        glDeleteShader(name);
        return false;
    }
    // The entry keeps the script object alive until deleteShader, so getAttachedShaders can
    // return it even after the script dropped it.
    __shaders.emplace(name, s.rval());
    return true;
}
SE_BIND_FUNC(JSB_glCreateShader)

bool JSB_glDeleteProgram(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 1);
    WebGLProgram* program = nullptr;
    JSB_GL_READ_ARGS(s, &program);
    jsb_gl_delete_object(WebGLObject::PROGRAM, program, jsb_gl_name(program));
    return true;
}
SE_BIND_FUNC(JSB_glDeleteProgram)

bool JSB_glDeleteShader(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 1);
    WebGLShader* shader = nullptr;
    JSB_GL_READ_ARGS(s, &shader);
    // The argument still holds the script object, so ending its keep-alive cannot free the
    // wrapper under this call.
    jsb_gl_delete_object(WebGLObject::SHADER, shader, jsb_gl_name(shader));
    return true;
}
SE_BIND_FUNC(JSB_glDeleteShader)

bool JSB_glDetachShader(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 2);
    WebGLProgram* program = nullptr;
    WebGLShader* shader = nullptr;
    JSB_GL_READ_ARGS(s, &program, &shader);
    // Takes the program first and the shader second, as JSB_glAttachShader does. If the shader was
    // already marked for deletion and no other program has it attached, GL frees it at this point.
    glDetachShader(jsb_gl_name(program), jsb_gl_name(shader));
    return true;
}
SE_BIND_FUNC(JSB_glDetachShader)

bool JSB_glGetAttribLocation(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 2);
    WebGLProgram* program = nullptr;
    std::string name;
    JSB_GL_READ_ARGS(s, &program, &name);
    // The -1 that GL gives for a name that is not an active attribute goes to the script as the
    // number -1. JSB_glGetUniformLocation differs here: it turns a negative answer into null.
    s.rval().setInt32(glGetAttribLocation(jsb_gl_name(program), name.c_str()));
    return true;
}
SE_BIND_FUNC(JSB_glGetAttribLocation)

bool JSB_glGetUniformLocation(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 2);
    WebGLProgram* program = nullptr;
    std::string name;
    // Reading the arguments and checking the outcome are two separate steps here, so that null can
    // be stored between them. The return value is therefore already null when the conversion check
    // looks at ok, and it stays null when GL finds no such uniform.
    const bool ok = jsb_gl_read_args(s.args(), &program, &name);
    s.rval().setNull();
    JSB_GL_CHECK_CONVERSION(ok);
    const GLint location = glGetUniformLocation(jsb_gl_name(program), name.c_str());
    // Location 0 is a valid uniform location, so the test is for >= 0 and not for a non-zero
    // value. GL's -1 leaves the null set above.
    if (location >= 0) {
        s.rval().setInt32(location);
    }
    return true;
}
SE_BIND_FUNC(JSB_glGetUniformLocation)

JSB_GL_IS_OBJECT(JSB_glIsProgram, WebGLProgram, glIsProgram)
JSB_GL_IS_OBJECT(JSB_glIsShader, WebGLShader, glIsShader)

bool JSB_glLinkProgram(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 1);
    WebGLProgram* program = nullptr;
    JSB_GL_READ_ARGS(s, &program);
    // As with compilation, a failed link still returns true here, and the outcome is kept in the
    // program's link status. Attribute bindings made by JSB_glBindAttribLocation take effect now,
    // and uniform locations fetched before a relink must be fetched again, since GL may assign
    // them differently.
    glLinkProgram(jsb_gl_name(program));
    return true;
}
SE_BIND_FUNC(JSB_glLinkProgram)

bool JSB_glReleaseShaderCompiler(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 0);
    // Only a hint that the compiler's resources may be freed; a later JSB_glCompileShader still
    // works, as GL brings the compiler back when it needs it.
    glReleaseShaderCompiler();
    return true;
}
SE_BIND_FUNC(JSB_glReleaseShaderCompiler)

bool JSB_glUseProgram(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 1);
    WebGLProgram* program = nullptr;
    JSB_GL_READ_ARGS(s, &program);
    // The uniform functions below take a location but no program: GL applies them to the program
    // in use. A script must therefore call this first, with the program the location was fetched
    // from.
    glUseProgram(jsb_gl_name(program));
    return true;
}
SE_BIND_FUNC(JSB_glUseProgram)

bool JSB_glValidateProgram(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 1);
    WebGLProgram* program = nullptr;
    JSB_GL_READ_ARGS(s, &program);
    // GL validates against its state at this moment, so the answer can change when textures or
    // other state change later. The outcome is stored in the program's validate status and info
    // log and is not returned here.
    glValidateProgram(jsb_gl_name(program));
    return true;
}
SE_BIND_FUNC(JSB_glValidateProgram)

// ---------------------------------------------------------------------------------------------
// Uniforms

JSB_GL_SCALARS(JSB_glUniform1f, GLint, GLfloat, 1, glUniform1f(index, v[0]))
JSB_GL_SCALARS(JSB_glUniform2f, GLint, GLfloat, 2, glUniform2f(index, v[0], v[1]))
JSB_GL_SCALARS(JSB_glUniform3f, GLint, GLfloat, 3, glUniform3f(index, v[0], v[1], v[2]))
JSB_GL_SCALARS(JSB_glUniform4f, GLint, GLfloat, 4, glUniform4f(index, v[0], v[1], v[2], v[3]))

JSB_GL_SCALARS(JSB_glUniform1i, GLint, GLint, 1, glUniform1i(index, v[0]))
JSB_GL_SCALARS(JSB_glUniform2i, GLint, GLint, 2, glUniform2i(index, v[0], v[1]))
JSB_GL_SCALARS(JSB_glUniform3i, GLint, GLint, 3, glUniform3i(index, v[0], v[1], v[2]))
JSB_GL_SCALARS(JSB_glUniform4i, GLint, GLint, 4, glUniform4i(index, v[0], v[1], v[2], v[3]))

JSB_GL_UNIFORM_V(JSB_glUniform1fv, 1u, GLfloat, uniform1fv)
JSB_GL_UNIFORM_V(JSB_glUniform2fv, 2u, GLfloat, uniform2fv)
JSB_GL_UNIFORM_V(JSB_glUniform3fv, 3u, GLfloat, uniform3fv)
JSB_GL_UNIFORM_V(JSB_glUniform4fv, 4u, GLfloat, uniform4fv)
JSB_GL_UNIFORM_V(JSB_glUniform1iv, 1u, GLint, uniform1iv)
JSB_GL_UNIFORM_V(JSB_glUniform2iv, 2u, GLint, uniform2iv)
JSB_GL_UNIFORM_V(JSB_glUniform3iv, 3u, GLint, uniform3iv)
JSB_GL_UNIFORM_V(JSB_glUniform4iv, 4u, GLint, uniform4iv)

JSB_GL_UNIFORM_MATRIX(JSB_glUniformMatrix2fv, 2u, uniformMatrix2fv)
JSB_GL_UNIFORM_MATRIX(JSB_glUniformMatrix3fv, 3u, uniformMatrix3fv)
JSB_GL_UNIFORM_MATRIX(JSB_glUniformMatrix4fv, 4u, uniformMatrix4fv)

// ---------------------------------------------------------------------------------------------
// Vertex attributes

JSB_GL_SCALARS(JSB_glVertexAttrib1f, GLuint, GLfloat, 1, glVertexAttrib1f(index, v[0]))
JSB_GL_SCALARS(JSB_glVertexAttrib2f, GLuint, GLfloat, 2, glVertexAttrib2f(index, v[0], v[1]))
JSB_GL_SCALARS(JSB_glVertexAttrib3f, GLuint, GLfloat, 3, glVertexAttrib3f(index, v[0], v[1], v[2]))
JSB_GL_SCALARS(JSB_glVertexAttrib4f, GLuint, GLfloat, 4, glVertexAttrib4f(index, v[0], v[1], v[2], v[3]))

JSB_GL_VERTEX_ATTRIB_V(JSB_glVertexAttrib1fv, 1u, vertexAttrib1fv)
JSB_GL_VERTEX_ATTRIB_V(JSB_glVertexAttrib2fv, 2u, vertexAttrib2fv)
JSB_GL_VERTEX_ATTRIB_V(JSB_glVertexAttrib3fv, 3u, vertexAttrib3fv)
JSB_GL_VERTEX_ATTRIB_V(JSB_glVertexAttrib4fv, 4u, vertexAttrib4fv)

bool JSB_glVertexAttribPointer(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 6);
    GLuint index = 0;
    GLint size = 0;
    GLenum type = 0;
    GLboolean normalized = GL_FALSE;
    GLsizei stride = 0;
    GLint offset = 0;
    JSB_GL_READ_ARGS(s, &index, &size, &type, &normalized, &stride, &offset);
    // The checks run in a fixed order, and the first that fails decides which GL error the script
    // sees. The type comes first because the alignment test relies on it being one of the five
    // accepted types.
    JSB_GL_CHECK_ERROR(isAttribType(type), GL_INVALID_ENUM);
    // The cast lets one comparison refuse both ends of the range: a stride of -4 becomes
    // 4294967292 and fails just as 256 does, while 0 to 255 pass.
    JSB_GL_CHECK_ERROR(static_cast<GLuint>(stride) <= 255, GL_INVALID_VALUE);
    // Refused before the offset is widened to a pointer below, where a negative number would turn
    // into a huge address.
    JSB_GL_CHECK_ERROR(offset >= 0, GL_INVALID_VALUE);
    JSB_GL_CHECK_ERROR(isAttribAligned(type, stride, offset), GL_INVALID_OPERATION);
    // Without an array buffer GL takes the offset for an address in this process, and the next
    // draw would read memory there.
    JSB_GL_CHECK_ERROR(index > 15 || boundArrayBuffer() != 0, GL_INVALID_OPERATION);
    // GL's signature takes a pointer even when the argument is a byte offset into the bound array
    // buffer. Going through uintptr_t widens the 32-bit offset to pointer size before the cast, so
    // offset 12 arrives as the pointer value 12.
    pellum2d::pmVertexAttribPointer(index, size, type, normalized, stride,
                                    reinterpret_cast<const GLvoid*>(static_cast<uintptr_t>(offset)));
    return true;
}
SE_BIND_FUNC(JSB_glVertexAttribPointer)

bool JSB_glGetVertexAttrib(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 2);
    GLuint index = 0;
    GLenum pname = 0;
    JSB_GL_READ_ARGS(s, &index, &pname);
    switch (pname) {
        // The current value is always four floats, whichever vertexAttrib function set it, so the
        // script gets a Float32Array of 16 bytes. If the array cannot be created, the result is
        // null and the call still succeeds.
        case GL_CURRENT_VERTEX_ATTRIB: {
            GLfloat values[4] = {};
            glGetVertexAttribfv(index, pname, values);
            se::Object* array = se::Object::createTypedArray(se::Object::TypedArrayType::FLOAT32, values,
                                                             sizeof(values));
            if (array == nullptr) {
                s.rval().setNull();
                return true;
            }
            s.rval().setObject(array);
            // Gives up the reference held since createTypedArray. It comes after setObject, so
            // that the return value has the object first.
            array->decRef();
            return true;
        }
        // GL answers with a buffer name, which takes two lookups to become a script object: name
        // to wrapper in __webglBufferMap, then wrapper to object in NativePtrToObjectMap. Null is
        // stored first, so it remains the answer for name 0, for a name not in the map and for a
        // wrapper without a script object.
        case GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING: {
            GLint name = 0;
            glGetVertexAttribiv(index, pname, &name);
            s.rval().setNull();
            auto wrapper = __webglBufferMap.find(static_cast<GLuint>(name));
            if (name > 0 && wrapper != __webglBufferMap.end()) {
                auto object = se::NativePtrToObjectMap::find(wrapper->second);
                if (object != se::NativePtrToObjectMap::end()) {
                    s.rval().setObject(object->second);
                }
            }
            return true;
        }
        // GL reports these two flags as integers; they are turned into true or false so that
        // scripts can compare them strictly.
        case GL_VERTEX_ATTRIB_ARRAY_NORMALIZED:
        case GL_VERTEX_ATTRIB_ARRAY_ENABLED: {
            GLint value = 0;
            glGetVertexAttribiv(index, pname, &value);
            s.rval().setBoolean(value != 0);
            return true;
        }
        // Size, stride and type are plain numbers and end here. So does a pname GL does not know:
        // GL then raises its error and leaves value untouched, and the script gets 0.
        default: {
            GLint value = 0;
            glGetVertexAttribiv(index, pname, &value);
            s.rval().setInt32(value);
            return true;
        }
    }
}
SE_BIND_FUNC(JSB_glGetVertexAttrib)

bool JSB_glGetVertexAttribOffset(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 2);
    GLuint index = 0;
    GLenum pname = 0;
    JSB_GL_READ_ARGS(s, &index, &pname);
    // Hands back the offset given to JSB_glVertexAttribPointer, which GL stores as a pointer: 12
    // went in as an address and comes out as the number 12. A double holds such 32-bit offsets
    // exactly. For another pname GL is not asked and the return value is not set.
    if (pname == GL_VERTEX_ATTRIB_ARRAY_POINTER) {
        GLvoid* pointer = nullptr;
        glGetVertexAttribPointerv(index, pname, &pointer);
        s.rval().setNumber(static_cast<double>(reinterpret_cast<uintptr_t>(pointer)));
    }
    return true;
}
SE_BIND_FUNC(JSB_glGetVertexAttribOffset)
