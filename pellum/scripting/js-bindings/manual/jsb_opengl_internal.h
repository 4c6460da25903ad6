// Shared by the files that make up the WebGL-style `__gl` script API: the native wrappers
// that stand for GL objects and the maps from GL name back to them, the readers that turn
// script arguments into GL values, the checks every bound function makes (argument count,
// conversion, WebGL rules that store an emulated error code), and the declarations of all
// 135 bound functions. Internal to the bindings; nothing outside them includes it.
#pragma once

#include <GLES3/gl3.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "base/PMRef.h"
#include "renderer/gfx/PMGLStateCache.h"
#include "jswrapper/SeApi.h"
#include "manual/jsb_conversions.h"

// ---------------------------------------------------------------------------------------------
// Wrappers

// The native stand-in of one GL object that a script holds. The script object owns one
// reference; when the last reference goes, the subclass destructor deletes the GL object unless
// the script already deleted it through the API (which leaves `_id` disarmed).
class WebGLObject : public pellum2d::Ref {
public:
    enum Kind : uint32_t {
        TEXTURE = 0,
        BUFFER = 1,
        RENDERBUFFER = 2,
        FRAMEBUFFER = 3,
        PROGRAM = 4,
        SHADER = 5,
    };

    WebGLObject(GLuint id, Kind kind) : _id(id), _kind(kind) {}

    // GL name; 0 (or __defaultFbo for a framebuffer) once deleted through the API.
    GLuint _id;
    Kind _kind;
};

class WebGLTexture final : public WebGLObject {
public:
    explicit WebGLTexture(GLuint id) : WebGLObject(id, TEXTURE) {}
    ~WebGLTexture() override;
};

class WebGLBuffer final : public WebGLObject {
public:
    explicit WebGLBuffer(GLuint id) : WebGLObject(id, BUFFER) {}
    ~WebGLBuffer() override;
};

class WebGLRenderbuffer final : public WebGLObject {
public:
    explicit WebGLRenderbuffer(GLuint id) : WebGLObject(id, RENDERBUFFER) {}
    ~WebGLRenderbuffer() override;
};

class WebGLFramebuffer final : public WebGLObject {
public:
    explicit WebGLFramebuffer(GLuint id) : WebGLObject(id, FRAMEBUFFER) {}
    ~WebGLFramebuffer() override;
};

class WebGLProgram final : public WebGLObject {
public:
    explicit WebGLProgram(GLuint id) : WebGLObject(id, PROGRAM) {}
    ~WebGLProgram() override;
};

class WebGLShader final : public WebGLObject {
public:
    explicit WebGLShader(GLuint id) : WebGLObject(id, SHADER) {}
    ~WebGLShader() override;
};

// GL name -> wrapper, one map per kind. The maps do not own the wrappers: they turn a name GL
// reports (a binding, an attachment) back into the wrapper and so into its script object.
using GLObjectMap = std::unordered_map<GLuint, WebGLObject*>;
extern GLObjectMap __webglTextureMap;
extern GLObjectMap __webglBufferMap;
extern GLObjectMap __webglRenderbufferMap;
extern GLObjectMap __webglFramebufferMap;
extern GLObjectMap __webglProgramMap;
extern GLObjectMap __webglShaderMap;

// Shader name -> its script object (auto-rooted), so that getAttachedShaders can hand back the
// very objects createShader returned; the entry keeps the object alive until deleteShader.
extern std::unordered_map<GLuint, se::Value> __shaders;

// The framebuffer the view renders to, read at registration.
extern GLint __defaultFbo;
// The emulated GL error: set by the WebGL checks, returned (once) by getError before GL's own.
extern GLenum __glErrorCode;

extern se::Class* __jsb_WebGLObject_class;
extern se::Class* __jsb_WebGLTexture_class;
extern se::Class* __jsb_WebGLProgram_class;
extern se::Class* __jsb_WebGLBuffer_class;
extern se::Class* __jsb_WebGLRenderbuffer_class;
extern se::Class* __jsb_WebGLFramebuffer_class;
extern se::Class* __jsb_WebGLShader_class;
extern se::Class* __jsb_WebGLActiveInfo_class;

// The map of a wrapper kind.
GLObjectMap& jsb_gl_map_for_kind(WebGLObject::Kind kind);

// When the map has an entry for id: disarms that wrapper (0, or __defaultFbo for a framebuffer)
// and erases the entry. Without one, nothing happens.
void safeRemoveElementFromGLObjectMap(GLObjectMap& map, GLuint id);

// The creation shape shared by createTexture ... createShader: a new script object of the
// kind's class as *result (auto-rooted), its "_id" property, a wrapper with one reference bound
// as its private data, and a map entry (an existing entry for the name stays). False (result
// undefined, GL name left to the caller) when the script object or wrapper cannot be made.
bool jsb_gl_create_wrapper(WebGLObject::Kind kind, GLuint name, se::Value* result);

// The deletion shape shared by the delete functions, after the GL object of `name` is gone:
// drops the map entry and disarms the wrapper (may be null) so its destruction deletes nothing.
void jsb_gl_forget_deleted(WebGLObject::Kind kind, WebGLObject* wrapper, GLuint name);

// The deletion both the delete functions and the command flush make: GL deletes the object
// `name` of kind, then it is forgotten (jsb_gl_forget_deleted; a shader also loses the entry
// that kept its script object alive). The view's framebuffer is never deleted.
void jsb_gl_delete_object(WebGLObject::Kind kind, WebGLObject* wrapper, GLuint name);

// glRenderbufferStorage, with WebGL's DEPTH_STENCIL format stored as GL's DEPTH24_STENCIL8.
void jsb_gl_renderbuffer_storage(GLenum target, GLenum internalformat, GLsizei width, GLsizei height);

// The wrapper's GL name, 0 for none.
inline GLuint jsb_gl_name(const WebGLObject* wrapper) { return wrapper != nullptr ? wrapper->_id : 0; }

// Stores an emulated GL error code for the next getError (a later one overwrites it).
inline void jsb_gl_set_error(GLenum code) { __glErrorCode = code; }

// The array buffer bound now, from the state cache when it knows it.
inline GLint boundArrayBuffer() {
    GLint bound = pellum2d::pmGetBoundVertexBuffer();
    if (bound < 0) {
        bound = 0;
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    }
    return bound;
}

// ---------------------------------------------------------------------------------------------
// Argument readers

// A typed array, ArrayBuffer, undefined or null: undefined and null give length 0 and no data
// and succeed. A typed array gives its own memory (no copy) and byte length.
bool JSB_get_arraybufferview_dataptr(const se::Value& v, GLsizei* count, GLvoid** data);

// Elements for the uniform and vertex attribute arrays: a plain Array is copied (owned), a typed
// array or ArrayBuffer is read in place as 4-byte elements. The owned copy is freed with the
// GLData, so every exit path releases it.
template <typename T>
struct GLData {
    T* data = nullptr;
    uint32_t count = 0;
    bool owned = false;

    GLData() = default;
    ~GLData() {
        if (owned) {
            free(data);
        }
    }
    GLData(const GLData&) = delete;
    GLData& operator=(const GLData&) = delete;
};

bool JSB_jsval_typedarray_to_data(const se::Value& v, GLData<GLfloat>& data);
bool JSB_jsval_typedarray_to_data(const se::Value& v, GLData<GLint>& data);

// Row bytes of width pixels of format -> the largest unpack alignment (8, 4, 2, 1) they allow.
void setUnpackAlignmentByWidthAndFormat(GLsizei width, GLenum format);

// glFramebufferRenderbuffer; a depth-stencil attachment becomes depth then stencil.
void WEBGL_framebufferRenderbuffer(GLenum target, GLenum attachment, GLenum renderbuffertarget,
                                   GLuint renderbuffer);

// A view argument as read by JSB_get_arraybufferview_dataptr.
struct GLView {
    GLvoid* data = nullptr;
    GLsizei byteLength = 0;
};

// One reader per argument kind, chosen by the type of the destination:
//   GLenum / GLuint (enum)      Number or Boolean, seval_to_uint32
//   GLint / GLsizei (int)       Number or Boolean, seval_to_int32
//   GLfloat (float)             Number, NaN refused, seval_to_float
//   GLboolean (bool)            Number or Boolean, seval_to_uint16, low 8 bits
//   GLView (view)               JSB_get_arraybufferview_dataptr
//   GLData<GLfloat/GLint>       JSB_jsval_typedarray_to_data
//   std::string                 seval_to_std_string
//   WebGLTexture* ... (wrapper) an object of exactly that script class (or a subclass), undefined
//                               or null (null pointer); WebGLObject* takes any wrapper
inline bool jsb_gl_read(const se::Value& v, GLuint* out) { return seval_to_uint32(v, out); }
inline bool jsb_gl_read(const se::Value& v, GLint* out) { return seval_to_int32(v, out); }
inline bool jsb_gl_read(const se::Value& v, GLfloat* out) { return seval_to_float(v, out); }
inline bool jsb_gl_read(const se::Value& v, GLboolean* out) {
    uint16_t value = 0;
    bool ok = seval_to_uint16(v, &value);
    *out = static_cast<GLboolean>(value & 0xFF);
    return ok;
}
inline bool jsb_gl_read(const se::Value& v, GLView* out) {
    return JSB_get_arraybufferview_dataptr(v, &out->byteLength, &out->data);
}
inline bool jsb_gl_read(const se::Value& v, GLData<GLfloat>* out) { return JSB_jsval_typedarray_to_data(v, *out); }
inline bool jsb_gl_read(const se::Value& v, GLData<GLint>* out) { return JSB_jsval_typedarray_to_data(v, *out); }
inline bool jsb_gl_read(const se::Value& v, std::string* out) { return seval_to_std_string(v, out); }
template <typename T, typename = std::enable_if_t<std::is_base_of<WebGLObject, T>::value>>
bool jsb_gl_read(const se::Value& v, T** out) {
    return seval_to_native_ptr(v, out);
}

// Reads args[0], args[1], ... into the destinations in order. Every argument is read even after
// a failure; the result is whether all succeeded. The count must have been checked before.
template <typename... Ts>
bool jsb_gl_read_args(const se::ValueArray& args, Ts*... outs) {
    size_t index = 0;
    bool ok = true;
    ((ok = jsb_gl_read(args[index++], outs) && ok), ...);
    return ok;
}

// The pixel-store names of WebGL 1 (the two unpack flags, the colour-space conversion, the
// unpack and pack alignments). Every other setting GL would honour (GLES 3 row lengths, skips,
// image heights) changes how much memory an upload reads or a read-back writes, which the size
// checks do not model, so pixelStorei and the command flush refuse them.
bool jsb_gl_is_pixel_store_name(GLenum pname);

// Whether a draw of those vertices or indices stays inside the buffers GL would read (every
// enabled attribute array and the element buffer, with strides and offsets). The command flush
// uses them for the draws it replays without the WebGL checks.
bool jsb_gl_draw_arrays_in_bounds(GLint first, GLsizei count);
bool jsb_gl_draw_elements_in_bounds(GLsizei count, GLenum type, GLint offset);

// ---------------------------------------------------------------------------------------------
// The checks, in the order every bound function makes them. Each writes the header line with
// this file's location and the native function name; the binding wrapper then adds the
// "Failed to invoke" line because the function returns false.

// Exactly n arguments.
#define JSB_GL_CHECK_ARGC(s, n) \
    SE_PRECONDITION2((s).args().size() == (n), false, "Invalid number of arguments")

// Converts the arguments into the given destinations (see jsb_gl_read).
#define JSB_GL_READ_ARGS(s, ...) \
    SE_PRECONDITION2(jsb_gl_read_args((s).args(), __VA_ARGS__), false, "Error processing arguments")

// A plain conversion result.
#define JSB_GL_CHECK_CONVERSION(ok) SE_PRECONDITION2((ok), false, "Error processing arguments")

// A WebGL rule: when it fails, the header line, the error code stored, no message, return false.
#define JSB_GL_CHECK_ERROR(condition, errorCode)                                                      \
    do {                                                                                          \
        if (!(condition)) {                                                                       \
            SE_LOGE("jsb: ERROR: File %s: Line: %d, Function: %s\n", __FILE__, __LINE__, __FUNCTION__); \
            jsb_gl_set_error(errorCode);                                                          \
            return false;                                                                         \
        }                                                                                         \
    } while (0)

// isBuffer ... isShader: true only for a wrapper of the asked class whose GL object GL knows.
#define JSB_GL_IS_OBJECT(NAME, Wrapper, IS_CALL)                                              \
    bool NAME(se::State& s) {                                                                 \
        JSB_GL_CHECK_ARGC(s, 1);                                                              \
        WebGLObject* object = nullptr;                                                        \
        JSB_GL_READ_ARGS(s, &object);                                                         \
        s.rval().setBoolean(object != nullptr && dynamic_cast<Wrapper*>(object) != nullptr && \
                            IS_CALL(object->_id) == GL_TRUE);                                 \
        return true;                                                                          \
    }                                                                                         \
    SE_BIND_FUNC(NAME)

// ---------------------------------------------------------------------------------------------
// The bound functions of `__gl`. Each file defines `bool JSB_glX(se::State& s)` and then
// `SE_BIND_FUNC(JSB_glX)`, which makes the `JSB_glXRegistry` that registration installs.

#define JSB_GL_DECLARE(name) \
    bool name(se::State& s); \
    SE_DECLARE_FUNC(name)

// The six finalizers (jsb_opengl_manual.cpp).
SE_DECLARE_FINALIZE_FUNC(JSB_glTextureFinalize);
SE_DECLARE_FINALIZE_FUNC(JSB_glBufferFinalize);
SE_DECLARE_FINALIZE_FUNC(JSB_glRenderbufferFinalize);
SE_DECLARE_FINALIZE_FUNC(JSB_glFramebufferFinalize);
SE_DECLARE_FINALIZE_FUNC(JSB_glProgramFinalize);
SE_DECLARE_FINALIZE_FUNC(JSB_glShaderFinalize);

// State, clearing, drawing, pixels and errors (jsb_opengl_state.cpp).
JSB_GL_DECLARE(JSB_glActiveTexture);  // activeTexture
JSB_GL_DECLARE(JSB_glBlendColor);  // blendColor
JSB_GL_DECLARE(JSB_glBlendEquation);  // blendEquation
JSB_GL_DECLARE(JSB_glBlendEquationSeparate);  // blendEquationSeparate
JSB_GL_DECLARE(JSB_glBlendFunc);  // blendFunc
JSB_GL_DECLARE(JSB_glBlendFuncSeparate);  // blendFuncSeparate
JSB_GL_DECLARE(JSB_glClear);  // clear
JSB_GL_DECLARE(JSB_glClearColor);  // clearColor
JSB_GL_DECLARE(JSB_glClearDepthf);  // clearDepth
JSB_GL_DECLARE(JSB_glClearStencil);  // clearStencil
JSB_GL_DECLARE(JSB_glColorMask);  // colorMask
JSB_GL_DECLARE(JSB_glCullFace);  // cullFace
JSB_GL_DECLARE(JSB_glDepthFunc);  // depthFunc
JSB_GL_DECLARE(JSB_glDepthMask);  // depthMask
JSB_GL_DECLARE(JSB_glDepthRangef);  // depthRange
JSB_GL_DECLARE(JSB_glDisable);  // disable
JSB_GL_DECLARE(JSB_glDisableVertexAttribArray);  // disableVertexAttribArray
JSB_GL_DECLARE(JSB_glDrawArrays);  // drawArrays
JSB_GL_DECLARE(JSB_glDrawElements);  // drawElements
JSB_GL_DECLARE(JSB_glEnable);  // enable
JSB_GL_DECLARE(JSB_glEnableVertexAttribArray);  // enableVertexAttribArray
JSB_GL_DECLARE(JSB_glFinish);  // finish
JSB_GL_DECLARE(JSB_glFlush);  // flush
JSB_GL_DECLARE(JSB_glFrontFace);  // frontFace
JSB_GL_DECLARE(JSB_glGetError);  // getError
JSB_GL_DECLARE(JSB_glHint);  // hint
JSB_GL_DECLARE(JSB_glIsEnabled);  // isEnabled
JSB_GL_DECLARE(JSB_glLineWidth);  // lineWidth
JSB_GL_DECLARE(JSB_glPixelStorei);  // pixelStorei
JSB_GL_DECLARE(JSB_glPolygonOffset);  // polygonOffset
JSB_GL_DECLARE(JSB_glReadPixels);  // readPixels
JSB_GL_DECLARE(JSB_glSampleCoverage);  // sampleCoverage
JSB_GL_DECLARE(JSB_glScissor);  // scissor
JSB_GL_DECLARE(JSB_glStencilFunc);  // stencilFunc
JSB_GL_DECLARE(JSB_glStencilFuncSeparate);  // stencilFuncSeparate
JSB_GL_DECLARE(JSB_glStencilMask);  // stencilMask
JSB_GL_DECLARE(JSB_glStencilMaskSeparate);  // stencilMaskSeparate
JSB_GL_DECLARE(JSB_glStencilOp);  // stencilOp
JSB_GL_DECLARE(JSB_glStencilOpSeparate);  // stencilOpSeparate

// The batched command flush (jsb_opengl_flush.cpp).
JSB_GL_DECLARE(JSB_glFlushCommand);  // _flushCommands
// Replays `length` floats of records from `base` (`byteLength` bytes) on the current context;
// false, with the GL error stored, at the first record that is unknown or overruns the buffer.
bool jsb_gl_replay_commands(const uint8_t* base, size_t byteLength, uint32_t length);

// Buffers, textures, framebuffers and renderbuffers: binding, data, creation, deletion and
// object queries; viewport (jsb_opengl_resources.cpp).
JSB_GL_DECLARE(JSB_glBindBuffer);  // bindBuffer
JSB_GL_DECLARE(JSB_glBindFramebuffer);  // bindFramebuffer
JSB_GL_DECLARE(JSB_glBindRenderbuffer);  // bindRenderbuffer
JSB_GL_DECLARE(JSB_glBindTexture);  // bindTexture
JSB_GL_DECLARE(JSB_glBufferData);  // bufferData
JSB_GL_DECLARE(JSB_glBufferSubData);  // bufferSubData
JSB_GL_DECLARE(JSB_glCheckFramebufferStatus);  // checkFramebufferStatus
JSB_GL_DECLARE(JSB_glCompressedTexImage2D);  // compressedTexImage2D
JSB_GL_DECLARE(JSB_glCompressedTexSubImage2D);  // compressedTexSubImage2D
JSB_GL_DECLARE(JSB_glCopyTexImage2D);  // copyTexImage2D
JSB_GL_DECLARE(JSB_glCopyTexSubImage2D);  // copyTexSubImage2D
JSB_GL_DECLARE(JSB_glDeleteBuffer);  // deleteBuffer
JSB_GL_DECLARE(JSB_glDeleteFramebuffer);  // deleteFramebuffer
JSB_GL_DECLARE(JSB_glDeleteRenderbuffer);  // deleteRenderbuffer
JSB_GL_DECLARE(JSB_glDeleteTextures);  // deleteTexture
JSB_GL_DECLARE(JSB_glFramebufferRenderbuffer);  // framebufferRenderbuffer
JSB_GL_DECLARE(JSB_glFramebufferTexture2D);  // framebufferTexture2D
JSB_GL_DECLARE(JSB_glCreateBuffer);  // createBuffer
JSB_GL_DECLARE(JSB_glCreateFramebuffer);  // createFramebuffer
JSB_GL_DECLARE(JSB_glCreateRenderbuffer);  // createRenderbuffer
JSB_GL_DECLARE(JSB_glCreateTexture);  // createTexture
JSB_GL_DECLARE(JSB_glGenerateMipmap);  // generateMipmap
JSB_GL_DECLARE(JSB_glGetActiveAttrib);  // getActiveAttrib
JSB_GL_DECLARE(JSB_glGetActiveUniform);  // getActiveUniform
JSB_GL_DECLARE(JSB_glGetAttachedShaders);  // getAttachedShaders
JSB_GL_DECLARE(JSB_glGetProgramInfoLog);  // getProgramInfoLog
JSB_GL_DECLARE(JSB_glGetProgramParameter);  // getProgramParameter
JSB_GL_DECLARE(JSB_glGetShaderInfoLog);  // getShaderInfoLog
JSB_GL_DECLARE(JSB_glGetShaderSource);  // getShaderSource
JSB_GL_DECLARE(JSB_glGetShaderParameter);  // getShaderParameter
JSB_GL_DECLARE(JSB_glGetTexParameterfv);  // getTexParameter
JSB_GL_DECLARE(JSB_glGetFramebufferAttachmentParameter);  // getFramebufferAttachmentParameter
JSB_GL_DECLARE(JSB_glGetUniformfv);  // getUniform
JSB_GL_DECLARE(JSB_glIsBuffer);  // isBuffer
JSB_GL_DECLARE(JSB_glIsFramebuffer);  // isFramebuffer
JSB_GL_DECLARE(JSB_glIsRenderbuffer);  // isRenderbuffer
JSB_GL_DECLARE(JSB_glIsTexture);  // isTexture
JSB_GL_DECLARE(JSB_glRenderbufferStorage);  // renderbufferStorage
JSB_GL_DECLARE(JSB_glShaderSource);  // shaderSource
JSB_GL_DECLARE(JSB_glTexImage2D);  // texImage2D
JSB_GL_DECLARE(JSB_glTexParameterf);  // texParameterf
JSB_GL_DECLARE(JSB_glTexParameteri);  // texParameteri
JSB_GL_DECLARE(JSB_glTexSubImage2D);  // texSubImage2D
JSB_GL_DECLARE(JSB_glViewport);  // viewport
JSB_GL_DECLARE(JSB_glGetBufferParameter);  // getBufferParameter
JSB_GL_DECLARE(JSB_glGetRenderbufferParameter);  // getRenderbufferParameter

// Shaders, programs, uniforms and vertex attributes (jsb_opengl_programs.cpp).
JSB_GL_DECLARE(JSB_glAttachShader);  // attachShader
JSB_GL_DECLARE(JSB_glBindAttribLocation);  // bindAttribLocation
JSB_GL_DECLARE(JSB_glCompileShader);  // compileShader
JSB_GL_DECLARE(JSB_glCreateProgram);  // createProgram
JSB_GL_DECLARE(JSB_glCreateShader);  // createShader
JSB_GL_DECLARE(JSB_glDeleteProgram);  // deleteProgram
JSB_GL_DECLARE(JSB_glDeleteShader);  // deleteShader
JSB_GL_DECLARE(JSB_glDetachShader);  // detachShader
JSB_GL_DECLARE(JSB_glGetAttribLocation);  // getAttribLocation
JSB_GL_DECLARE(JSB_glGetUniformLocation);  // getUniformLocation
JSB_GL_DECLARE(JSB_glIsProgram);  // isProgram
JSB_GL_DECLARE(JSB_glIsShader);  // isShader
JSB_GL_DECLARE(JSB_glLinkProgram);  // linkProgram
JSB_GL_DECLARE(JSB_glReleaseShaderCompiler);  // releaseShaderCompiler
JSB_GL_DECLARE(JSB_glUniform1f);  // uniform1f
JSB_GL_DECLARE(JSB_glUniform1fv);  // uniform1fv
JSB_GL_DECLARE(JSB_glUniform1i);  // uniform1i
JSB_GL_DECLARE(JSB_glUniform1iv);  // uniform1iv
JSB_GL_DECLARE(JSB_glUniform2f);  // uniform2f
JSB_GL_DECLARE(JSB_glUniform2fv);  // uniform2fv
JSB_GL_DECLARE(JSB_glUniform2i);  // uniform2i
JSB_GL_DECLARE(JSB_glUniform2iv);  // uniform2iv
JSB_GL_DECLARE(JSB_glUniform3f);  // uniform3f
JSB_GL_DECLARE(JSB_glUniform3fv);  // uniform3fv
JSB_GL_DECLARE(JSB_glUniform3i);  // uniform3i
JSB_GL_DECLARE(JSB_glUniform3iv);  // uniform3iv
JSB_GL_DECLARE(JSB_glUniform4f);  // uniform4f
JSB_GL_DECLARE(JSB_glUniform4fv);  // uniform4fv
JSB_GL_DECLARE(JSB_glUniform4i);  // uniform4i
JSB_GL_DECLARE(JSB_glUniform4iv);  // uniform4iv
JSB_GL_DECLARE(JSB_glUniformMatrix2fv);  // uniformMatrix2fv
JSB_GL_DECLARE(JSB_glUniformMatrix3fv);  // uniformMatrix3fv
JSB_GL_DECLARE(JSB_glUniformMatrix4fv);  // uniformMatrix4fv
JSB_GL_DECLARE(JSB_glUseProgram);  // useProgram
JSB_GL_DECLARE(JSB_glValidateProgram);  // validateProgram
JSB_GL_DECLARE(JSB_glVertexAttrib1f);  // vertexAttrib1f
JSB_GL_DECLARE(JSB_glVertexAttrib1fv);  // vertexAttrib1fv
JSB_GL_DECLARE(JSB_glVertexAttrib2f);  // vertexAttrib2f
JSB_GL_DECLARE(JSB_glVertexAttrib2fv);  // vertexAttrib2fv
JSB_GL_DECLARE(JSB_glVertexAttrib3f);  // vertexAttrib3f
JSB_GL_DECLARE(JSB_glVertexAttrib3fv);  // vertexAttrib3fv
JSB_GL_DECLARE(JSB_glVertexAttrib4f);  // vertexAttrib4f
JSB_GL_DECLARE(JSB_glVertexAttrib4fv);  // vertexAttrib4fv
JSB_GL_DECLARE(JSB_glVertexAttribPointer);  // vertexAttribPointer
JSB_GL_DECLARE(JSB_glGetVertexAttrib);  // getVertexAttrib
JSB_GL_DECLARE(JSB_glGetVertexAttribOffset);  // getVertexAttribOffset

// Context queries (jsb_opengl_queries.cpp).
JSB_GL_DECLARE(JSB_glGetSupportedExtensions);  // getSupportedExtensions
JSB_GL_DECLARE(JSB_glGetParameter);  // getParameter
JSB_GL_DECLARE(JSB_glGetShaderPrecisionFormat);  // getShaderPrecisionFormat

// The tokens of a GL extension string as getSupportedExtensions cuts it (jsb_opengl_queries.cpp).
std::vector<std::string> jsb_gl_split_extensions(const std::string& extensions);
