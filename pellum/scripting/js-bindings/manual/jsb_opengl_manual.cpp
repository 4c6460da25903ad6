// The frame of the `__gl` script API: wrapper classes and their finalizers, the name maps, the
// shared argument conversions and helpers, and the registration of the 135 functions.
#include "jsb_opengl_manual.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <vector>

#include "base/PMAutoreleasePool.h"
#include "base/PMLog.h"
#include "jsb_opengl_internal.h"
#include "renderer/gfx/PMGLStateCache.h"

// Ties each GL object made for a script to a native wrapper and settles which path deletes it.
// jsb_gl_create_wrapper makes the script object and the wrapper and records the wrapper by GL name
// in the map of its kind. From there `_id` decides: once a deletion is reported through
// jsb_gl_forget_deleted, the wrapper is reset and its destructor leaves GL alone; otherwise the
// finalizer drops the script's reference and the destructor deletes the GL object itself.
// JSB_register_opengl has to run first with a current GL context, because wrappers need the
// classes it creates and the default framebuffer it reads. The argument conversions stand apart
// from this and touch no map.
GLObjectMap __webglTextureMap;
GLObjectMap __webglBufferMap;
GLObjectMap __webglRenderbufferMap;
GLObjectMap __webglFramebufferMap;
GLObjectMap __webglProgramMap;
GLObjectMap __webglShaderMap;

// Script values kept by shader name. An entry goes when the shader's wrapper is finalized, and the
// rest are cleared by the hook set in JSB_register_opengl, before the script engine that the
// values belong to is cleaned up.
std::unordered_map<GLuint, se::Value> __shaders;

// Name of the framebuffer the view draws to. It plays the part for framebuffer wrappers that 0
// plays for the other kinds: a wrapper whose `_id` equals it has nothing to delete. It need not be
// 0, since on iOS the view renders into a framebuffer object of its own.
GLint __defaultFbo = 0;
GLenum __glErrorCode = GL_NO_ERROR;

// These stay null until JSB_register_opengl fills them in, and jsb_gl_create_wrapper refuses to
// work while the class it needs is null.
se::Class* __jsb_WebGLObject_class = nullptr;
se::Class* __jsb_WebGLTexture_class = nullptr;
se::Class* __jsb_WebGLProgram_class = nullptr;
se::Class* __jsb_WebGLBuffer_class = nullptr;
se::Class* __jsb_WebGLRenderbuffer_class = nullptr;
se::Class* __jsb_WebGLFramebuffer_class = nullptr;
se::Class* __jsb_WebGLShader_class = nullptr;
se::Class* __jsb_WebGLActiveInfo_class = nullptr;

namespace {

// The flush puts the line out at once even when stdout is buffered, so the output keeps its place
// relative to the GL call that follows in the destructors.
void printDestroyLine(const char* className, GLuint id) {
    printf("Destroy %s (%u) by GC\n", className, id);
    fflush(stdout);
}

// WebGLObject's own class is never returned: it only serves as the parent prototype, which is why
// it is installed without a finalizer.
se::Class* classForKind(WebGLObject::Kind kind) {
    switch (kind) {
        case WebGLObject::TEXTURE: return __jsb_WebGLTexture_class;
        case WebGLObject::BUFFER: return __jsb_WebGLBuffer_class;
        case WebGLObject::RENDERBUFFER: return __jsb_WebGLRenderbuffer_class;
        case WebGLObject::FRAMEBUFFER: return __jsb_WebGLFramebuffer_class;
        case WebGLObject::PROGRAM: return __jsb_WebGLProgram_class;
        case WebGLObject::SHADER: return __jsb_WebGLShader_class;
    }
    return nullptr;
}

// Allocation with std::nothrow turns a lack of memory into a null result, which
// jsb_gl_create_wrapper checks so that it can give back the script object. A new kind needs a case
// here, in classForKind and in jsb_gl_map_for_kind.
WebGLObject* newWrapper(WebGLObject::Kind kind, GLuint name) {
    switch (kind) {
        case WebGLObject::TEXTURE: return new (std::nothrow) WebGLTexture(name);
        case WebGLObject::BUFFER: return new (std::nothrow) WebGLBuffer(name);
        case WebGLObject::RENDERBUFFER: return new (std::nothrow) WebGLRenderbuffer(name);
        case WebGLObject::FRAMEBUFFER: return new (std::nothrow) WebGLFramebuffer(name);
        case WebGLObject::PROGRAM: return new (std::nothrow) WebGLProgram(name);
        case WebGLObject::SHADER: return new (std::nothrow) WebGLShader(name);
    }
    return nullptr;
}

// The script object gives up its reference: at once while the engine tears down (no frame will
// clear the pool any more), otherwise at the end of the frame, outside the collector.
void releaseWrapper(WebGLObject* wrapper) {
    if (se::ScriptEngine::getInstance()->isCleaningUp()) {
        wrapper->release();
    } else {
        pellum2d::PoolManager::getInstance()->getCurrentPool()->addObject(wrapper);
    }
}

// Drops the map entry that still points at a wrapper being destroyed without deleting its GL
// object, so that no later lookup or disarm by name reaches freed memory.
void forgetOwnEntry(GLObjectMap& map, WebGLObject* wrapper) {
    auto iter = map.find(wrapper->_id);
    // The pointer comparison matters because several framebuffer wrappers can carry the default
    // name: each one whose GL object was deleted is reset to it. Only the wrapper that the map
    // really holds may remove the entry; the others must leave it for its owner.
    if (iter != map.end() && iter->second == wrapper) {
        map.erase(iter);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Wrappers

WebGLTexture::~WebGLTexture() {
    // An `_id` of 0 means the texture was already deleted by name, so neither GL nor the map is
    // touched again. GL may have given the old number to a new texture by then, and a second
    // delete would destroy that one.
    if (_id != 0) {
        printDestroyLine("WebGLTexture", _id);
        // The name is copied first because safeRemoveElementFromGLObjectMap writes 0 into `_id` of
        // the wrapper it finds, normally this one. With texture 7, GL deletes 7, entry 7 is found,
        // `_id` becomes 0 and the entry is erased.
        GLuint id = _id;
        glDeleteTextures(1, &id);
        safeRemoveElementFromGLObjectMap(__webglTextureMap, id);
    }
}

WebGLBuffer::~WebGLBuffer() {
    if (_id != 0) {
        printDestroyLine("WebGLBuffer", _id);
        GLuint id = _id;
        // Buffers are deleted through pmDeleteBuffers and not by a direct GL call as in the
        // texture destructor. The order is otherwise the same: delete by the copied name, then
        // drop the entry.
        pellum2d::pmDeleteBuffers(1, &id);
        safeRemoveElementFromGLObjectMap(__webglBufferMap, id);
    }
}

WebGLRenderbuffer::~WebGLRenderbuffer() {
    if (_id != 0) {
        printDestroyLine("WebGLRenderbuffer", _id);
        GLuint id = _id;
        glDeleteRenderbuffers(1, &id);
        safeRemoveElementFromGLObjectMap(__webglRenderbufferMap, id);
    }
}

WebGLFramebuffer::~WebGLFramebuffer() {
    // The comparison is with the default framebuffer and not with 0. If the view uses framebuffer
    // 1, a wrapper for 5 deletes it here, while a wrapper for 1, or one reset to 1 after its own
    // framebuffer was deleted, takes the other branch.
    if (_id != static_cast<GLuint>(__defaultFbo)) {
        printDestroyLine("WebGLFramebuffer", _id);
        GLuint id = _id;
        glDeleteFramebuffers(1, &id);
        safeRemoveElementFromGLObjectMap(__webglFramebufferMap, id);
    } else {
        // The view's framebuffer is never deleted, but its entry must not outlive the wrapper.
        forgetOwnEntry(__webglFramebufferMap, this);
    }
}

WebGLProgram::~WebGLProgram() {
    if (_id != 0) {
        printDestroyLine("WebGLProgram", _id);
        GLuint id = _id;
        // GL only marks a program for deletion while it is the current one and frees it once
        // another program is in use, so collecting the wrapper does not break drawing that still
        // relies on it.
        glDeleteProgram(id);
        safeRemoveElementFromGLObjectMap(__webglProgramMap, id);
    }
}

WebGLShader::~WebGLShader() {
    if (_id != 0) {
        printDestroyLine("WebGLShader", _id);
        GLuint id = _id;
        // A shader still attached to a program is only marked for deletion and lives until it is
        // detached or the program goes. A script may therefore drop its shader object after
        // linking.
        glDeleteShader(id);
        safeRemoveElementFromGLObjectMap(__webglShaderMap, id);
    }
}

// Each kind has its own map because GL numbers textures, buffers, renderbuffers and framebuffers
// separately: texture 3 and buffer 3 can exist together, and one shared map would mix them up.
GLObjectMap& jsb_gl_map_for_kind(WebGLObject::Kind kind) {
    switch (kind) {
        case WebGLObject::TEXTURE: return __webglTextureMap;
        case WebGLObject::BUFFER: return __webglBufferMap;
        case WebGLObject::RENDERBUFFER: return __webglRenderbufferMap;
        case WebGLObject::FRAMEBUFFER: return __webglFramebufferMap;
        case WebGLObject::PROGRAM: return __webglProgramMap;
        case WebGLObject::SHADER: return __webglShaderMap;
    }
    return __webglTextureMap;
}

// Disarms a wrapper by name: its `_id` is set to the value its destructor reads as nothing to
// delete, then the entry is erased. It makes no GL call and does not release the wrapper, which
// the script object still owns. An unknown name is ignored, so calling it twice is harmless.
void safeRemoveElementFromGLObjectMap(GLObjectMap& map, GLuint id) {
    auto iter = map.find(id);
    if (iter == map.end()) {
        return;
    }
    WebGLObject* wrapper = iter->second;
    wrapper->_id = wrapper->_kind == WebGLObject::FRAMEBUFFER ? static_cast<GLuint>(__defaultFbo) : 0;
    map.erase(iter);
}

// On failure the result stays undefined and the GL name is neither deleted nor recorded, so it
// remains the caller's to clean up. The object and the wrapper are both obtained before anything
// is stored, which leaves no half-made entry in the map.
bool jsb_gl_create_wrapper(WebGLObject::Kind kind, GLuint name, se::Value* result) {
    result->setUndefined();
    se::Class* cls = classForKind(kind);
    if (cls == nullptr) {
        pellum2d::log("jsb_gl_create_wrapper: the WebGL classes are not registered");
        return false;
    }
    se::Object* obj = se::Object::createObjectWithClass(cls);
    if (obj == nullptr) {
        pellum2d::log("jsb_gl_create_wrapper: cannot create a script object for GL name %u", name);
        return false;
    }
    WebGLObject* wrapper = newWrapper(kind, name);
    if (wrapper == nullptr) {
        pellum2d::log("jsb_gl_create_wrapper: out of memory for GL name %u", name);
        // No wrapper is attached yet, so the creation reference has no other owner and must be
        // given back here or the script object would leak.
        obj->decRef();
        return false;
    }
    result->setObject(obj, true);
    // Gives scripts a copy of the number as it is at creation. The resets in
    // safeRemoveElementFromGLObjectMap and jsb_gl_forget_deleted change the native `_id` only, so
    // this property is no sign that the GL object still exists.
    obj->setProperty("_id", se::Value(name));
    // emplace keeps an entry that is already there. GL reuses the numbers of deleted objects, so
    // the old entry has to be dropped at deletion, or the map would go on pointing at the earlier
    // wrapper when the number comes back.
    jsb_gl_map_for_kind(kind).emplace(name, wrapper);
    // The native-pointer map takes over the creation reference of the script object; the
    // script object owns the wrapper's one reference.
    obj->setPrivateData(static_cast<void*>(wrapper));
    return true;
}

// To be used once the GL object `name` has been deleted, so that the wrapper's destructor does not
// delete it again. A null wrapper is accepted, in which case only the map entry is handled.
void jsb_gl_forget_deleted(WebGLObject::Kind kind, WebGLObject* wrapper, GLuint name) {
    safeRemoveElementFromGLObjectMap(jsb_gl_map_for_kind(kind), name);
    // The wrapper is reset directly as well, because the map may have had no entry for the name or
    // may have held another wrapper under it.
    if (wrapper != nullptr) {
        wrapper->_id = wrapper->_kind == WebGLObject::FRAMEBUFFER ? static_cast<GLuint>(__defaultFbo) : 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Conversions

bool JSB_get_arraybufferview_dataptr(const se::Value& v, GLsizei* count, GLvoid** data) {
    *count = 0;
    *data = nullptr;
    // Null and undefined count as valid and give a null pointer with count 0, which lets a caller
    // pass on an upload without data. Anything else that is no object, such as a number or a
    // string, is refused.
    if (v.isNullOrUndefined()) {
        return true;
    }
    if (!v.isObject()) {
        return false;
    }
    se::Object* obj = v.toObject();
    uint8_t* ptr = nullptr;
    size_t length = 0;
    bool ok;
    // The pointer is handed on without a copy made here, so it is good only as long as the
    // script's buffer is. The count is in bytes, whatever the element type: a Float32Array of 6
    // gives 24.
    if (obj->isTypedArray()) {
        ok = obj->getTypedArrayData(&ptr, &length);
    } else if (obj->isArrayBuffer()) {
        ok = obj->getArrayBufferData(&ptr, &length);
    } else {
        SE_LOGE("JSB_get_arraybufferview_dataptr: isn't a typed array!\n");
        return false;
    }
    if (!ok) {
        return false;
    }
    // GL takes sizes as GLsizei: a larger view cannot be described to it honestly.
    if (length > static_cast<size_t>(std::numeric_limits<GLsizei>::max())) {
        pellum2d::log("JSB_get_arraybufferview_dataptr: %zu bytes is too large for GL", length);
        return false;
    }
    *count = static_cast<GLsizei>(length);
    *data = ptr;
    return true;
}

namespace {

template <typename T>
bool typedArrayToData(const se::Value& v, GLData<T>& out) {
    // A GLData may be used for several conversions, so an array left from the previous one is
    // freed first. A borrowed pointer belongs to the script's buffer and must not be freed. The
    // fields are then cleared, so every failure below leaves an empty, unowned result.
    if (out.owned) {
        free(out.data);
    }
    out.data = nullptr;
    out.count = 0;
    out.owned = false;
    if (!v.isObject()) {
        return false;
    }
    se::Object* obj = v.toObject();
    if (obj->isArray()) {
        uint32_t length = 0;
        // An empty array is a failure here, as is an empty typed array further down, whereas
        // JSB_get_arraybufferview_dataptr accepts empty input.
        if (!obj->getArrayLength(&length) || length == 0) {
            SE_LOGE("Failed to get array data");
            return false;
        }
        // Only the elements the array holds are read; an array with holes is refused, as filling
        // them would take memory and work as large as the length a script set.
        std::vector<T> values;
        const DenseArrayRead read = readDenseArray(v, [&](const se::Value& element) {
            // An element that is neither a number nor a boolean becomes 0 and does not stop the
            // conversion: [1, "x", 2] gives 1, 0, 2. Positions are kept, so the later components
            // of a vector or matrix do not shift.
            T value = 0;
            if (element.isNumber() || element.isBoolean()) {
                // The branch is chosen at compile time, so the GLfloat version keeps fractions and
                // the GLint version reads whole numbers.
                if constexpr (std::is_same<T, GLfloat>::value) {
                    value = element.toFloat();
                } else {
                    value = element.toInt32();
                }
            }
            values.push_back(value);
            return true;
        });
        if (read != DenseArrayRead::Read) {
            SE_LOGE("Failed to get array data: an array of length %u with holes", length);
            return false;
        }
        // The memory has to come from malloc because it is released with free. It is allocated
        // only after the array was read in full, so the refusals above have nothing to release.
        T* elements = static_cast<T*>(malloc(length * sizeof(T)));
        if (elements == nullptr) {
            SE_LOGE("Failed to get array data");
            return false;
        }
        std::copy(values.begin(), values.end(), elements);
        out.data = elements;
        out.count = length;
        out.owned = true;
        return true;
    }
    if (obj->isTypedArray() || obj->isArrayBuffer()) {
        uint8_t* ptr = nullptr;
        size_t length = 0;
        bool ok = obj->isTypedArray() ? obj->getTypedArrayData(&ptr, &length)
                                      : obj->getArrayBufferData(&ptr, &length);
        if (!ok || length == 0 || ptr == nullptr) {
            SE_LOGE("Failed to get typed array data");
            return false;
        }
        // Guards the narrowing to a 32-bit count. Where size_t has 32 bits the test can never be
        // true.
        if (length / 4 > std::numeric_limits<uint32_t>::max()) {
            SE_LOGE("Failed to get typed array data");
            return false;
        }
        // The data is borrowed from the script's buffer, hence `owned` is false. The count is in
        // 4-byte elements, the size of both GLfloat and GLint: the 64 bytes of a 4x4 float matrix
        // give 16.
        out.data = reinterpret_cast<T*>(ptr);
        out.count = static_cast<uint32_t>(length / 4);
        out.owned = false;
        return true;
    }
    return false;
}

} // namespace

bool JSB_jsval_typedarray_to_data(const se::Value& v, GLData<GLfloat>& data) {
    return typedArrayToData(v, data);
}

bool JSB_jsval_typedarray_to_data(const se::Value& v, GLData<GLint>& data) {
    return typedArrayToData(v, data);
}

// Picks the largest alignment GL accepts that divides the row size, so GL expects no padding
// between rows of tightly packed pixels. An RGB image 3 wide has rows of 9 bytes and gets 1; with
// GL's initial value of 4, GL would step 12 bytes per row and skew the image. RGB at width 2 (6
// bytes) gives 2, at width 4 (12 bytes) gives 4, and RGBA at width 2 gives 8.
void setUnpackAlignmentByWidthAndFormat(GLsizei width, GLenum format) {
    // The sizes assume one byte per channel, and a format without a case counts as one byte per
    // pixel.
    int64_t bytesPerPixel = 1;
    switch (format) {
        case GL_RGB: bytesPerPixel = 3; break;
        case GL_RGBA: bytesPerPixel = 4; break;
        case GL_LUMINANCE_ALPHA: bytesPerPixel = 2; break;
        default: break;
    }
    // Widened before multiplying, since a width of 2^30 in RGBA would overflow a 32-bit product.
    const int64_t rowBytes = static_cast<int64_t>(width) * bytesPerPixel;
    GLint alignment = 1;
    if (rowBytes % 8 == 0) {
        alignment = 8;
    } else if (rowBytes % 4 == 0) {
        alignment = 4;
    } else if (rowBytes % 2 == 0) {
        alignment = 2;
    }
    pellum2d::pmPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}

void WEBGL_framebufferRenderbuffer(GLenum target, GLenum attachment, GLenum renderbuffertarget,
                                   GLuint renderbuffer) {
    // WebGL has a combined depth-stencil attachment point that OpenGL ES 2.0 lacks, so the same
    // renderbuffer is attached to both separate points. Passing renderbuffer 0 detaches both in
    // the same way.
    if (attachment == GL_DEPTH_STENCIL_ATTACHMENT) {
        glFramebufferRenderbuffer(target, GL_DEPTH_ATTACHMENT, renderbuffertarget, renderbuffer);
        glFramebufferRenderbuffer(target, GL_STENCIL_ATTACHMENT, renderbuffertarget, renderbuffer);
    } else {
        glFramebufferRenderbuffer(target, attachment, renderbuffertarget, renderbuffer);
    }
}

// ---------------------------------------------------------------------------------------------
// Finalizers

static bool JSB_glTextureFinalize(se::State& s) {
    // The pointer was stored as a void* made from a WebGLObject*, so it must be cast back to
    // exactly that type and not to the derived class. The same holds for the other finalizers.
    releaseWrapper(static_cast<WebGLObject*>(s.nativeThisObject()));
    return true;
}
// Defines the JSB_glTextureFinalizeRegistry function that JSB_register_opengl hands to the class;
// the plain function is not passed there.
SE_BIND_FINALIZE_FUNC(JSB_glTextureFinalize)

static bool JSB_glBufferFinalize(se::State& s) {
    releaseWrapper(static_cast<WebGLObject*>(s.nativeThisObject()));
    return true;
}
SE_BIND_FINALIZE_FUNC(JSB_glBufferFinalize)

static bool JSB_glRenderbufferFinalize(se::State& s) {
    releaseWrapper(static_cast<WebGLObject*>(s.nativeThisObject()));
    return true;
}
SE_BIND_FINALIZE_FUNC(JSB_glRenderbufferFinalize)

static bool JSB_glFramebufferFinalize(se::State& s) {
    releaseWrapper(static_cast<WebGLObject*>(s.nativeThisObject()));
    return true;
}
SE_BIND_FINALIZE_FUNC(JSB_glFramebufferFinalize)

static bool JSB_glProgramFinalize(se::State& s) {
    releaseWrapper(static_cast<WebGLObject*>(s.nativeThisObject()));
    return true;
}
SE_BIND_FINALIZE_FUNC(JSB_glProgramFinalize)

static bool JSB_glShaderFinalize(se::State& s) {
    auto* wrapper = static_cast<WebGLObject*>(s.nativeThisObject());
    // The stored value is erased before the release, because during engine cleanup the release can
    // destroy the wrapper at once and `_id` could no longer be read.
    __shaders.erase(wrapper->_id);
    releaseWrapper(wrapper);
    return true;
}
SE_BIND_FINALIZE_FUNC(JSB_glShaderFinalize)

// ---------------------------------------------------------------------------------------------
// Registration

namespace {

template <typename T>
se::Class* installWrapperClass(const char* name, se::Object* global, se::Object* parentProto,
                               se::Class::FinalizeFunction finalizer) {
    se::Class* cls = se::Class::create(name, global, parentProto, nullptr);
    if (cls == nullptr) {
        pellum2d::log("JSB_register_opengl: cannot create the class %s", name);
        return nullptr;
    }
    // The finalizer is set before the class is installed. Without one, collecting a script object
    // would never release its wrapper, and the GL object would stay alive.
    if (finalizer != nullptr) {
        cls->defineFinalizeFunction(finalizer);
    }
    // A failed install is logged but the class is still recorded and returned; only a failed
    // creation gives null.
    if (!cls->install()) {
        pellum2d::log("JSB_register_opengl: cannot install the class %s", name);
    }
    // Lets the argument readers refuse an object of any other class.
    JSBClassType::registerClass<T>(cls);
    return cls;
}

// One row of the table below: the property name scripts call and the V8 callback bound to it.
struct GLFunction {
    const char* name;
    v8::FunctionCallback callback;
};

// Appends Registry to the native name to reach the bound callback: JSB_GL_FUNC("clear",
// JSB_glClear) becomes {"clear", JSB_glClearRegistry}. Both names are given because they can
// differ, as with clearDepth and JSB_glClearDepthf.
#define JSB_GL_FUNC(scriptName, nativeName) {scriptName, nativeName##Registry}

// The order scripts see on `__gl`.
const GLFunction kGLFunctions[] = {
    JSB_GL_FUNC("getSupportedExtensions", JSB_glGetSupportedExtensions),
    JSB_GL_FUNC("activeTexture", JSB_glActiveTexture),
    JSB_GL_FUNC("attachShader", JSB_glAttachShader),
    JSB_GL_FUNC("bindAttribLocation", JSB_glBindAttribLocation),
    JSB_GL_FUNC("bindBuffer", JSB_glBindBuffer),
    JSB_GL_FUNC("bindFramebuffer", JSB_glBindFramebuffer),
    JSB_GL_FUNC("bindRenderbuffer", JSB_glBindRenderbuffer),
    JSB_GL_FUNC("bindTexture", JSB_glBindTexture),
    JSB_GL_FUNC("blendColor", JSB_glBlendColor),
    JSB_GL_FUNC("blendEquation", JSB_glBlendEquation),
    JSB_GL_FUNC("blendEquationSeparate", JSB_glBlendEquationSeparate),
    JSB_GL_FUNC("blendFunc", JSB_glBlendFunc),
    JSB_GL_FUNC("blendFuncSeparate", JSB_glBlendFuncSeparate),
    JSB_GL_FUNC("bufferData", JSB_glBufferData),
    JSB_GL_FUNC("bufferSubData", JSB_glBufferSubData),
    JSB_GL_FUNC("checkFramebufferStatus", JSB_glCheckFramebufferStatus),
    JSB_GL_FUNC("clear", JSB_glClear),
    JSB_GL_FUNC("clearColor", JSB_glClearColor),
    JSB_GL_FUNC("clearDepth", JSB_glClearDepthf),
    JSB_GL_FUNC("clearStencil", JSB_glClearStencil),
    JSB_GL_FUNC("colorMask", JSB_glColorMask),
    JSB_GL_FUNC("compileShader", JSB_glCompileShader),
    JSB_GL_FUNC("compressedTexImage2D", JSB_glCompressedTexImage2D),
    JSB_GL_FUNC("compressedTexSubImage2D", JSB_glCompressedTexSubImage2D),
    JSB_GL_FUNC("copyTexImage2D", JSB_glCopyTexImage2D),
    JSB_GL_FUNC("copyTexSubImage2D", JSB_glCopyTexSubImage2D),
    JSB_GL_FUNC("createProgram", JSB_glCreateProgram),
    JSB_GL_FUNC("createShader", JSB_glCreateShader),
    JSB_GL_FUNC("cullFace", JSB_glCullFace),
    JSB_GL_FUNC("deleteBuffer", JSB_glDeleteBuffer),
    JSB_GL_FUNC("deleteFramebuffer", JSB_glDeleteFramebuffer),
    JSB_GL_FUNC("deleteProgram", JSB_glDeleteProgram),
    JSB_GL_FUNC("deleteRenderbuffer", JSB_glDeleteRenderbuffer),
    JSB_GL_FUNC("deleteShader", JSB_glDeleteShader),
    JSB_GL_FUNC("deleteTexture", JSB_glDeleteTextures),
    JSB_GL_FUNC("depthFunc", JSB_glDepthFunc),
    JSB_GL_FUNC("depthMask", JSB_glDepthMask),
    JSB_GL_FUNC("depthRange", JSB_glDepthRangef),
    JSB_GL_FUNC("detachShader", JSB_glDetachShader),
    JSB_GL_FUNC("disable", JSB_glDisable),
    JSB_GL_FUNC("disableVertexAttribArray", JSB_glDisableVertexAttribArray),
    JSB_GL_FUNC("drawArrays", JSB_glDrawArrays),
    JSB_GL_FUNC("drawElements", JSB_glDrawElements),
    JSB_GL_FUNC("enable", JSB_glEnable),
    JSB_GL_FUNC("enableVertexAttribArray", JSB_glEnableVertexAttribArray),
    JSB_GL_FUNC("finish", JSB_glFinish),
    JSB_GL_FUNC("flush", JSB_glFlush),
    JSB_GL_FUNC("framebufferRenderbuffer", JSB_glFramebufferRenderbuffer),
    JSB_GL_FUNC("framebufferTexture2D", JSB_glFramebufferTexture2D),
    JSB_GL_FUNC("frontFace", JSB_glFrontFace),
    JSB_GL_FUNC("createBuffer", JSB_glCreateBuffer),
    JSB_GL_FUNC("createFramebuffer", JSB_glCreateFramebuffer),
    JSB_GL_FUNC("createRenderbuffer", JSB_glCreateRenderbuffer),
    JSB_GL_FUNC("createTexture", JSB_glCreateTexture),
    JSB_GL_FUNC("generateMipmap", JSB_glGenerateMipmap),
    JSB_GL_FUNC("getActiveAttrib", JSB_glGetActiveAttrib),
    JSB_GL_FUNC("getActiveUniform", JSB_glGetActiveUniform),
    JSB_GL_FUNC("getAttachedShaders", JSB_glGetAttachedShaders),
    JSB_GL_FUNC("getAttribLocation", JSB_glGetAttribLocation),
    JSB_GL_FUNC("getError", JSB_glGetError),
    JSB_GL_FUNC("getProgramInfoLog", JSB_glGetProgramInfoLog),
    JSB_GL_FUNC("getProgramParameter", JSB_glGetProgramParameter),
    JSB_GL_FUNC("getShaderInfoLog", JSB_glGetShaderInfoLog),
    JSB_GL_FUNC("getShaderSource", JSB_glGetShaderSource),
    JSB_GL_FUNC("getShaderParameter", JSB_glGetShaderParameter),
    JSB_GL_FUNC("getTexParameter", JSB_glGetTexParameterfv),
    JSB_GL_FUNC("getFramebufferAttachmentParameter", JSB_glGetFramebufferAttachmentParameter),
    JSB_GL_FUNC("getUniformLocation", JSB_glGetUniformLocation),
    JSB_GL_FUNC("getUniform", JSB_glGetUniformfv),
    JSB_GL_FUNC("hint", JSB_glHint),
    JSB_GL_FUNC("isBuffer", JSB_glIsBuffer),
    JSB_GL_FUNC("isEnabled", JSB_glIsEnabled),
    JSB_GL_FUNC("isFramebuffer", JSB_glIsFramebuffer),
    JSB_GL_FUNC("isProgram", JSB_glIsProgram),
    JSB_GL_FUNC("isRenderbuffer", JSB_glIsRenderbuffer),
    JSB_GL_FUNC("isShader", JSB_glIsShader),
    JSB_GL_FUNC("isTexture", JSB_glIsTexture),
    JSB_GL_FUNC("lineWidth", JSB_glLineWidth),
    JSB_GL_FUNC("linkProgram", JSB_glLinkProgram),
    JSB_GL_FUNC("pixelStorei", JSB_glPixelStorei),
    JSB_GL_FUNC("polygonOffset", JSB_glPolygonOffset),
    JSB_GL_FUNC("readPixels", JSB_glReadPixels),
    JSB_GL_FUNC("releaseShaderCompiler", JSB_glReleaseShaderCompiler),
    JSB_GL_FUNC("renderbufferStorage", JSB_glRenderbufferStorage),
    JSB_GL_FUNC("sampleCoverage", JSB_glSampleCoverage),
    JSB_GL_FUNC("scissor", JSB_glScissor),
    JSB_GL_FUNC("shaderSource", JSB_glShaderSource),
    JSB_GL_FUNC("stencilFunc", JSB_glStencilFunc),
    JSB_GL_FUNC("stencilFuncSeparate", JSB_glStencilFuncSeparate),
    JSB_GL_FUNC("stencilMask", JSB_glStencilMask),
    JSB_GL_FUNC("stencilMaskSeparate", JSB_glStencilMaskSeparate),
    JSB_GL_FUNC("stencilOp", JSB_glStencilOp),
    JSB_GL_FUNC("stencilOpSeparate", JSB_glStencilOpSeparate),
    JSB_GL_FUNC("texImage2D", JSB_glTexImage2D),
    JSB_GL_FUNC("texParameterf", JSB_glTexParameterf),
    JSB_GL_FUNC("texParameteri", JSB_glTexParameteri),
    JSB_GL_FUNC("texSubImage2D", JSB_glTexSubImage2D),
    JSB_GL_FUNC("uniform1f", JSB_glUniform1f),
    JSB_GL_FUNC("uniform1fv", JSB_glUniform1fv),
    JSB_GL_FUNC("uniform1i", JSB_glUniform1i),
    JSB_GL_FUNC("uniform1iv", JSB_glUniform1iv),
    JSB_GL_FUNC("uniform2f", JSB_glUniform2f),
    JSB_GL_FUNC("uniform2fv", JSB_glUniform2fv),
    JSB_GL_FUNC("uniform2i", JSB_glUniform2i),
    JSB_GL_FUNC("uniform2iv", JSB_glUniform2iv),
    JSB_GL_FUNC("uniform3f", JSB_glUniform3f),
    JSB_GL_FUNC("uniform3fv", JSB_glUniform3fv),
    JSB_GL_FUNC("uniform3i", JSB_glUniform3i),
    JSB_GL_FUNC("uniform3iv", JSB_glUniform3iv),
    JSB_GL_FUNC("uniform4f", JSB_glUniform4f),
    JSB_GL_FUNC("uniform4fv", JSB_glUniform4fv),
    JSB_GL_FUNC("uniform4i", JSB_glUniform4i),
    JSB_GL_FUNC("uniform4iv", JSB_glUniform4iv),
    JSB_GL_FUNC("uniformMatrix2fv", JSB_glUniformMatrix2fv),
    JSB_GL_FUNC("uniformMatrix3fv", JSB_glUniformMatrix3fv),
    JSB_GL_FUNC("uniformMatrix4fv", JSB_glUniformMatrix4fv),
    JSB_GL_FUNC("useProgram", JSB_glUseProgram),
    JSB_GL_FUNC("validateProgram", JSB_glValidateProgram),
    JSB_GL_FUNC("vertexAttrib1f", JSB_glVertexAttrib1f),
    JSB_GL_FUNC("vertexAttrib1fv", JSB_glVertexAttrib1fv),
    JSB_GL_FUNC("vertexAttrib2f", JSB_glVertexAttrib2f),
    JSB_GL_FUNC("vertexAttrib2fv", JSB_glVertexAttrib2fv),
    JSB_GL_FUNC("vertexAttrib3f", JSB_glVertexAttrib3f),
    JSB_GL_FUNC("vertexAttrib3fv", JSB_glVertexAttrib3fv),
    JSB_GL_FUNC("vertexAttrib4f", JSB_glVertexAttrib4f),
    JSB_GL_FUNC("vertexAttrib4fv", JSB_glVertexAttrib4fv),
    JSB_GL_FUNC("vertexAttribPointer", JSB_glVertexAttribPointer),
    JSB_GL_FUNC("getVertexAttrib", JSB_glGetVertexAttrib),
    JSB_GL_FUNC("getVertexAttribOffset", JSB_glGetVertexAttribOffset),
    JSB_GL_FUNC("viewport", JSB_glViewport),
    JSB_GL_FUNC("getParameter", JSB_glGetParameter),
    JSB_GL_FUNC("getShaderPrecisionFormat", JSB_glGetShaderPrecisionFormat),
    JSB_GL_FUNC("getBufferParameter", JSB_glGetBufferParameter),
    JSB_GL_FUNC("getRenderbufferParameter", JSB_glGetRenderbufferParameter),
    JSB_GL_FUNC("_flushCommands", JSB_glFlushCommand),
};

#undef JSB_GL_FUNC

// Stops the build when a row is added or lost without the count being changed to match.
static_assert(sizeof(kGLFunctions) / sizeof(kGLFunctions[0]) == 135, "__gl carries 135 functions");

} // namespace

// Takes whichever framebuffer is bound at the time of the call as the view's own, so it must run
// while that one is bound and before a script binds another. The value is zeroed first because
// glGetIntegerv writes nothing when it fails.
void JSB_opengl_read_default_framebuffer() {
    __defaultFbo = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &__defaultFbo);
}

bool JSB_register_opengl(se::Object* global) {
    // Read before any wrapper can exist, since framebuffer wrappers compare their name with this
    // value when they are reset or destroyed.
    JSB_opengl_read_default_framebuffer();

    __jsb_WebGLObject_class = installWrapperClass<WebGLObject>("WebGLObject", global, nullptr, nullptr);
    // Needed by the six classes below, so the parent has to be created first. If that failed, they
    // are still created, only without the shared prototype.
    se::Object* objectProto = __jsb_WebGLObject_class != nullptr ? __jsb_WebGLObject_class->getProto() : nullptr;

    __jsb_WebGLTexture_class =
        installWrapperClass<WebGLTexture>("WebGLTexture", global, objectProto, JSB_glTextureFinalizeRegistry);
    __jsb_WebGLProgram_class =
        installWrapperClass<WebGLProgram>("WebGLProgram", global, objectProto, JSB_glProgramFinalizeRegistry);
    __jsb_WebGLBuffer_class =
        installWrapperClass<WebGLBuffer>("WebGLBuffer", global, objectProto, JSB_glBufferFinalizeRegistry);
    __jsb_WebGLRenderbuffer_class = installWrapperClass<WebGLRenderbuffer>(
        "WebGLRenderbuffer", global, objectProto, JSB_glRenderbufferFinalizeRegistry);
    __jsb_WebGLFramebuffer_class = installWrapperClass<WebGLFramebuffer>(
        "WebGLFramebuffer", global, objectProto, JSB_glFramebufferFinalizeRegistry);
    __jsb_WebGLShader_class =
        installWrapperClass<WebGLShader>("WebGLShader", global, objectProto, JSB_glShaderFinalizeRegistry);

    // A plain result class with no native object behind it.
    __jsb_WebGLActiveInfo_class = se::Class::create("WebGLActiveInfo", global, nullptr, nullptr);
    // Problems during registration are logged and do not stop it: the function returns true even
    // when a class or `__gl` is missing.
    if (__jsb_WebGLActiveInfo_class == nullptr || !__jsb_WebGLActiveInfo_class->install()) {
        pellum2d::log("JSB_register_opengl: cannot install the class WebGLActiveInfo");
    }

    // The script globals made `__gl` (the rendering context object); the functions go onto it.
    se::Value glValue;
    if (global->getProperty("__gl", &glValue) && glValue.isObject()) {
        se::Object* gl = glValue.toObject();
        for (const GLFunction& function : kGLFunctions) {
            gl->defineFunction(function.name, function.callback);
        }
    } else {
        pellum2d::log("JSB_register_opengl: the global __gl is missing; no GL functions installed");
    }

    // The map is a global that outlives the script engine, so its values are dropped while the
    // engine can still take their references back.
    se::ScriptEngine::getInstance()->addBeforeCleanupHook([]() { __shaders.clear(); });
    return true;
}
