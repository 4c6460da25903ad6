// The resource group of `__gl`: binding, filling and querying buffers, textures, framebuffers
// and renderbuffers, creating and deleting them, and reading back shader, program, uniform and
// attachment state. Every length that a script hands in is checked against the memory really
// behind it before GL or a copy sees it: GL trusts sizes blindly and would read past the array.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "jsb_opengl_internal.h"
#include "renderer/gfx/PMGLStateCache.h"

namespace {

// Binding and parameter calls use this test. The six single cube-map face targets fail it; they
// belong to the image upload calls, which hand their target to GL as it is.
bool isTextureTarget(GLenum target) {
    return target == GL_TEXTURE_2D || target == GL_TEXTURE_CUBE_MAP;
}

bool isBufferTarget(GLenum target) {
    return target == GL_ARRAY_BUFFER || target == GL_ELEMENT_ARRAY_BUFFER;
}

bool isBufferUsage(GLenum usage) {
    return usage == GL_STREAM_DRAW || usage == GL_STATIC_DRAW || usage == GL_DYNAMIC_DRAW;
}

// These four names gate texParameterf, texParameteri and getTexParameter alike. Any other name
// ends in GL_INVALID_ENUM before GL is called.
bool isTextureParameterName(GLenum pname) {
    return pname == GL_TEXTURE_MAG_FILTER || pname == GL_TEXTURE_MIN_FILTER || pname == GL_TEXTURE_WRAP_S ||
           pname == GL_TEXTURE_WRAP_T;
}

// Keep this list in step with bytesPerPixel, whose default branch counts one byte for any format
// it does not name. A format added here alone would make the size test in prepareUpload too
// lenient. copyTexImage2D uses the same list for its internal format.
bool isPixelFormat(GLenum format) {
    return format == GL_ALPHA || format == GL_RGB || format == GL_RGBA || format == GL_LUMINANCE ||
           format == GL_LUMINANCE_ALPHA;
}

// bytesPerPixel takes everything but GL_UNSIGNED_BYTE to be a 2-byte packed pixel. A wider type,
// such as a float one, must not be let in here before that function can measure it.
bool isPixelType(GLenum type) {
    return type == GL_UNSIGNED_BYTE || type == GL_UNSIGNED_SHORT_4_4_4_4 || type == GL_UNSIGNED_SHORT_5_5_5_1 ||
           type == GL_UNSIGNED_SHORT_5_6_5;
}

// Relies on isPixelFormat and isPixelType having passed, since it has no way to report an unknown
// value. GL_RGBA takes 4 bytes with GL_UNSIGNED_BYTE but 2 with GL_UNSIGNED_SHORT_4_4_4_4, which
// is why the type is looked at before the format.
int64_t bytesPerPixel(GLenum format, GLenum type) {
    if (type != GL_UNSIGNED_BYTE) {
        return 2;  // the three packed 16-bit types
    }
    switch (format) {
        case GL_LUMINANCE_ALPHA: return 2;
        case GL_RGB: return 3;
        case GL_RGBA: return 4;
        // GL_ALPHA and GL_LUMINANCE, the two remaining formats that isPixelFormat accepts.
        default: return 1;
    }
}

// Picks the largest alignment GL accepts that divides the row, so that tightly packed rows need no
// padding. Five RGBA byte pixels make 20 bytes and give 4; three RGB byte pixels make 9 bytes and
// give 1. A row of 0 bytes gives 8, which does no harm because uploadBytes then answers 0.
int64_t alignmentForRowBytes(int64_t rowBytes) {
    if (rowBytes % 8 == 0) return 8;
    if (rowBytes % 4 == 0) return 4;
    if (rowBytes % 2 == 0) return 2;
    return 1;
}

// What GL reads for width x height pixels whose rows start on `alignment` bytes: every row but
// the last is padded.
int64_t uploadBytes(int64_t rowBytes, int64_t height, int64_t alignment) {
    // An empty image reads nothing, so an array of any length is long enough for it. Without this
    // exit a height of 0 would go into the formula as -1 padded rows.
    if (height <= 0 || rowBytes <= 0) {
        return 0;
    }
    // Rounds the row up to the next multiple of the alignment. With 9-byte rows and alignment 4
    // that is (9 + 3) / 4 * 4 = 12, so two rows need 12 * 1 + 9 = 21 bytes and not 24: the last
    // row has no padding behind it.
    const int64_t paddedRow = (rowBytes + alignment - 1) / alignment * alignment;
    return paddedRow * (height - 1) + rowBytes;
}

// Both callers fill this by position in braces. Width and height share a type, and so do format,
// type and alignment, so reordering the fields would still compile and silently swap values.
struct PixelUpload {
    GLsizei width;
    GLsizei height;
    GLenum format;
    GLenum type;
    // Data may be null for texImage2D, which then only allocates storage. texSubImage2D turns null
    // away before it builds this struct.
    GLView pixels;
    // 0 asks prepareUpload to derive the alignment from the row size; otherwise it must be 1, 2, 4
    // or 8.
    GLenum alignment;
};

// The checks and preparation shared by texImage2D and texSubImage2D once format and type are
// known to be valid. Sets the error code and returns false when the call must not reach GL.
// The alignment GL will use is settled first, so that the size test measures what GL reads
// (padded rows included) and the flip/premultiply step runs only on an upload that goes ahead.
GLenum prepareUpload(const PixelUpload& up) {
    // Negative sizes have to stop here, because uploadBytes answers 0 for them and any array would
    // then pass the size test. The code returned goes to JSB_GL_CHECK_ERROR in both callers, ahead
    // of their GL upload.
    if (up.width < 0 || up.height < 0) {
        return GL_INVALID_VALUE;
    }
    // glPixelStorei refuses any other alignment and keeps the old one, which the size test
    // below could not know about.
    if (up.alignment != 0 && up.alignment != 1 && up.alignment != 2 && up.alignment != 4 && up.alignment != 8) {
        return GL_INVALID_VALUE;
    }
    // Widened before the multiplication, so that a large width times the pixel size is not
    // computed in 32 bits.
    const int64_t rowBytes = static_cast<int64_t>(up.width) * bytesPerPixel(up.format, up.type);
    int64_t alignment = up.alignment;
    if (alignment == 0) {
        // Derived from the real row size, so rows are never padded. For the byte type this is
        // exactly setUnpackAlignmentByWidthAndFormat; packed 16-bit pixels are 2 bytes whatever
        // the format says.
        alignment = alignmentForRowBytes(rowBytes);
    }
    // Null data has no length to compare and skips the test. For 2 x 2 RGB byte pixels a row is 6
    // bytes: with alignment 4 GL reads 8 + 6 = 14 bytes, so a packed 12-byte array is refused,
    // while alignment 0 derives 2, needs exactly 12 and lets it through.
    if (up.pixels.data != nullptr &&
        static_cast<int64_t>(up.pixels.byteLength) < uploadBytes(rowBytes, up.height, alignment)) {
        return GL_INVALID_OPERATION;
    }
    // Nothing comes back from this call, so whatever it changes is changed in the script's own
    // memory, which the caller then uploads. It must therefore stay below the checks, or a refused
    // call would leave the array altered. It gets the settled alignment so that it steps over rows
    // as GL will.
    pellum2d::pmFlipYOrPremultiptyAlphaIfNeeded(up.format, up.type, up.width, up.height, static_cast<GLint>(alignment),
                                                static_cast<size_t>(up.pixels.byteLength), up.pixels.data);
    // The unpack alignment is GL state that outlasts the call, so it is set for each upload before
    // the caller reaches GL. The helper is given width and format but not the type: it cannot tell
    // that three GL_RGB pixels of type 5_6_5 take 6 bytes and not 9. Packed types and explicit
    // alignments therefore take the other branch.
    if (up.alignment == 0 && up.type == GL_UNSIGNED_BYTE) {
        setUnpackAlignmentByWidthAndFormat(up.width, up.format);
    } else {
        pellum2d::pmPixelStorei(GL_UNPACK_ALIGNMENT, static_cast<GLint>(alignment));
    }
    return GL_NO_ERROR;
}

// The script object of a wrapper, or null when it has none.
void wrapperToSeval(WebGLObject* wrapper, se::Value* out) {
    auto iter = se::NativePtrToObjectMap::find(wrapper);
    if (wrapper != nullptr && iter != se::NativePtrToObjectMap::end()) {
        out->setObject(iter->second);
    } else {
        out->setNull();
    }
}

// The creation shape; the GL name goes back to GL when no script object can hold it.
bool createObject(se::State& s, WebGLObject::Kind kind, void (*gen)(GLsizei, GLuint*),
                  void (*del)(GLsizei, const GLuint*)) {
    GLuint name = 0;
    // gen, del and kind must belong to the same sort of object, and nothing here checks that they
    // do. A mismatched del would hand the name to the wrong GL namespace and could delete an
    // unrelated object there.
    gen(1, &name);
    // On success the new script object is already in the call's result, written through the
    // pointer passed here. On failure the name would have no owner left, hence the delete before
    // false is returned.
    if (!jsb_gl_create_wrapper(kind, name, &s.rval())) {
        del(1, &name);
        return false;
    }
    return true;
}

// Plain functions with the exact signature createObject takes. On some platforms GL entry points
// are macros or carry their own calling convention, so their addresses cannot be relied on to fit
// an ordinary function pointer.
void genTextures(GLsizei n, GLuint* names) { glGenTextures(n, names); }
void genBuffers(GLsizei n, GLuint* names) { glGenBuffers(n, names); }
void genRenderbuffers(GLsizei n, GLuint* names) { glGenRenderbuffers(n, names); }
void genFramebuffers(GLsizei n, GLuint* names) { glGenFramebuffers(n, names); }
void deleteTextures(GLsizei n, const GLuint* names) { glDeleteTextures(n, names); }
// Buffers are bound through pellum2d in JSB_glBindBuffer, so they are deleted through it as well.
// A direct glDeleteBuffers would go past that layer.
void deleteBuffers(GLsizei n, const GLuint* names) { pellum2d::pmDeleteBuffers(n, names); }
void deleteRenderbuffers(GLsizei n, const GLuint* names) { glDeleteRenderbuffers(n, names); }
void deleteFramebuffers(GLsizei n, const GLuint* names) { glDeleteFramebuffers(n, names); }

// The info-log and shader-source reads: a length query, then the text.
bool readObjectText(se::State& s, GLuint name, void (*getLength)(GLuint, GLint*),
                    void (*getText)(GLuint, GLsizei, GLchar*)) {
    GLint length = 0;
    // GL's length counts the terminating zero, so a five-letter text is reported as 6. The value
    // starts at 0 because a failing query leaves it untouched.
    getLength(name, &length);
    // Always asked, so a bad name's pending error is consumed here whatever the length says.
    const GLenum error = glGetError();
    // A failed query and an empty text both give the script an empty string, and the call still
    // counts as successful.
    if (length < 1 || error != GL_NO_ERROR) {
        s.rval().setString("");
        return true;
    }
    // The nothrow form gives null instead of an exception when memory runs out. The trailing
    // parentheses zero the array, so it reads as an empty string even if the text call below
    // writes nothing.
    std::unique_ptr<GLchar[]> buffer(new (std::nothrow) GLchar[length]());
    if (!buffer) {
        pellum2d::log("__gl: out of memory reading %d bytes of GL text", length);
        s.rval().setString("");
        return true;
    }
    getText(name, length, buffer.get());
    // Guarantees a terminator inside the buffer before the string constructor searches for one.
    // The index is valid because lengths below 1 have already left.
    buffer[length - 1] = '\0';
    s.rval().setString(std::string(buffer.get()));
    return true;
}

// getActiveAttrib and getActiveUniform, once the arguments have passed their checks.
void readActiveInfo(se::State& s, GLuint program, GLint index, GLenum maxLengthName,
                    void (*getActive)(GLuint, GLuint, GLsizei, GLsizei*, GLint*, GLenum*, GLchar*)) {
    // Stays 0 when the query fails, for instance on a name that is no program; the buffer then
    // shrinks to its one-byte minimum.
    GLint maxLength = 0;
    glGetProgramiv(program, maxLengthName, &maxLength);
    // At least one byte, so the name is a terminated string even when GL writes nothing.
    const GLsizei bufferSize = maxLength > 0 ? maxLength : 1;
    std::unique_ptr<GLchar[]> buffer(new (std::nothrow) GLchar[bufferSize]());
    if (!buffer) {
        pellum2d::log("__gl: out of memory reading an active variable name of %d bytes", bufferSize);
        return;
    }
    // Size and type start at values that GL does not report for a real variable. GL leaves its
    // outputs alone on an error, such as an index past the last active variable, so finding either
    // marker afterwards means there is nothing to describe. The result then stays at the null the
    // caller has set, and GL's error is not consumed here.
    GLint size = -1;
    GLenum type = static_cast<GLenum>(-1);
    getActive(program, static_cast<GLuint>(index), bufferSize, nullptr, &size, &type, buffer.get());
    if (size == -1 || type == static_cast<GLenum>(-1)) {
        return;
    }
    buffer[bufferSize - 1] = '\0';
    se::Object* info = se::Object::createObjectWithClass(__jsb_WebGLActiveInfo_class);
    if (info == nullptr) {
        pellum2d::log("__gl: cannot create a WebGLActiveInfo object");
        return;
    }
    info->setProperty("size", se::Value(size));
    info->setProperty("type", se::Value(type));
    info->setProperty("name", se::Value(buffer.get()));
    // The result takes hold of the object before decRef gives up the reference from creation. In
    // the opposite order the object could be gone before anything else held it.
    s.rval().setObject(info);
    info->decRef();
}

// Gives readActiveInfo an ordinary function pointer, for the same reason as the gen and delete
// adapters above.
void glGetActiveAttribFn(GLuint p, GLuint i, GLsizei n, GLsizei* l, GLint* sz, GLenum* t, GLchar* nm) {
    glGetActiveAttrib(p, i, n, l, sz, t, nm);
}
void glGetActiveUniformFn(GLuint p, GLuint i, GLsizei n, GLsizei* l, GLint* sz, GLenum* t, GLchar* nm) {
    glGetActiveUniform(p, i, n, l, sz, t, nm);
}

// A typed array copy of GL values as the result.
void setTypedArray(se::State& s, se::Object::TypedArrayType type, const void* data, size_t byteLength) {
    // The length is in bytes, not elements: a three-component float vector passes 12. The source
    // may be a local array of the caller, as in JSB_glGetUniformfv, because the new array holds
    // its own copy.
    se::Object* array = se::Object::createTypedArray(type, data, byteLength);
    if (array == nullptr) {
        s.rval().setNull();
        return;
    }
    s.rval().setObject(array);
    array->decRef();
}

} // namespace

// The shared end of life for all six kinds: the GL object goes first, then jsb_gl_forget_deleted
// drops the bookkeeping for the same name. The wrapper may be null, since the delete bindings
// accept a null argument, so nothing here may dereference it.
void jsb_gl_delete_object(WebGLObject::Kind kind, WebGLObject* wrapper, GLuint name) {
    switch (kind) {
        case WebGLObject::TEXTURE: deleteTextures(1, &name); break;
        case WebGLObject::BUFFER: deleteBuffers(1, &name); break;
        case WebGLObject::RENDERBUFFER: deleteRenderbuffers(1, &name); break;
        case WebGLObject::FRAMEBUFFER:
            // Also the name a deleted framebuffer wrapper holds.
            if (name == static_cast<GLuint>(__defaultFbo)) {
                // Leaves the function and not just the switch: nothing was deleted, so the
                // bookkeeping below must not run either.
                return;
            }
            deleteFramebuffers(1, &name);
            break;
        case WebGLObject::PROGRAM: glDeleteProgram(name); break;
        case WebGLObject::SHADER:
            glDeleteShader(name);
            // GL keeps a deleted shader alive while a program still has it attached and goes on
            // listing it there. Once its entry is erased, JSB_glGetAttachedShaders no longer finds
            // a script object for it and skips it.
            __shaders.erase(name);
            break;
    }
    jsb_gl_forget_deleted(kind, wrapper, name);
}

// WebGL lets a script ask for the unsized GL_DEPTH_STENCIL, but GL renderbuffers need a sized
// format, so that one value is translated to 24 depth bits and 8 stencil bits. All other formats
// pass through unchanged.
void jsb_gl_renderbuffer_storage(GLenum target, GLenum internalformat, GLsizei width, GLsizei height) {
    if (internalformat == GL_DEPTH_STENCIL) {
        internalformat = GL_DEPTH24_STENCIL8;
    }
    glRenderbufferStorage(target, internalformat, width, height);
}

// ---------------------------------------------------------------------------------------------
// Binding

bool JSB_glBindBuffer(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 2);
    GLenum target = 0;
    WebGLBuffer* buffer = nullptr;
    JSB_GL_READ_ARGS(s, &target, &buffer);
    // Binding goes through pellum2d and not straight to GL, matching the way deleteBuffers removes
    // the name.
    pellum2d::pmBindBuffer(target, jsb_gl_name(buffer));
    return true;
}
SE_BIND_FUNC(JSB_glBindBuffer)

bool JSB_glBindFramebuffer(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 2);
    GLenum target = 0;
    WebGLFramebuffer* framebuffer = nullptr;
    JSB_GL_READ_ARGS(s, &target, &framebuffer);
    JSB_GL_CHECK_ERROR(target == GL_FRAMEBUFFER, GL_INVALID_ENUM);
    // Null selects the framebuffer the view renders to, which is not name 0 on every platform; on
    // iOS, for one, the view has a framebuffer object of its own. Passing 0 there would send
    // drawing away from the screen.
    const GLuint name = framebuffer != nullptr ? framebuffer->_id : static_cast<GLuint>(__defaultFbo);
    pellum2d::pmBindFramebuffer(GL_FRAMEBUFFER, name);
    return true;
}
SE_BIND_FUNC(JSB_glBindFramebuffer)

bool JSB_glBindRenderbuffer(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 2);
    GLenum target = 0;
    WebGLRenderbuffer* renderbuffer = nullptr;
    JSB_GL_READ_ARGS(s, &target, &renderbuffer);
    glBindRenderbuffer(target, jsb_gl_name(renderbuffer));
    return true;
}
SE_BIND_FUNC(JSB_glBindRenderbuffer)

bool JSB_glBindTexture(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 2);
    GLenum target = 0;
    WebGLTexture* texture = nullptr;
    JSB_GL_READ_ARGS(s, &target, &texture);
    // A script has to bind the whole cube map; a single face is not a binding point and is refused
    // here.
    JSB_GL_CHECK_ERROR(isTextureTarget(target), GL_INVALID_ENUM);
    pellum2d::pmBindTexture(target, jsb_gl_name(texture));
    return true;
}
SE_BIND_FUNC(JSB_glBindTexture)

// ---------------------------------------------------------------------------------------------
// Buffer data

bool JSB_glBufferData(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 3);
    const se::ValueArray& args = s.args();
    GLenum target = 0;
    GLenum usage = 0;
    GLView view;
    // The arguments are read one by one because the second may be a number or an array. Each read
    // stands to the left of `&& ok`, so it still runs after an earlier one has failed, and one
    // check below covers all three.
    bool ok = jsb_gl_read(args[0], &target);
    if (args[1].isNumber()) {
        GLint size = 0;
        ok = jsb_gl_read(args[1], &size) && ok;
        // A number asks for storage without contents: bufferData(target, 1024, usage) becomes 1024
        // bytes with a null pointer, which GL allocates and leaves undefined.
        view.byteLength = size;
        view.data = nullptr;
    } else {
        ok = jsb_gl_read(args[1], &view) && ok;
    }
    ok = jsb_gl_read(args[2], &usage) && ok;
    JSB_GL_CHECK_CONVERSION(ok);
    JSB_GL_CHECK_ERROR(isBufferTarget(target), GL_INVALID_ENUM);
    JSB_GL_CHECK_ERROR(isBufferUsage(usage), GL_INVALID_ENUM);
    // For an array the length comes from the view itself and not from a script argument, so GL
    // reads just what the array holds.
    glBufferData(target, view.byteLength, view.data, usage);
    return true;
}
SE_BIND_FUNC(JSB_glBufferData)

bool JSB_glBufferSubData(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 3);
    GLenum target = 0;
    GLint offset = 0;
    GLView view;
    JSB_GL_READ_ARGS(s, &target, &offset, &view);
    // The view's length bounds what is read. Whether offset plus length still fits into the bound
    // buffer is checked by GL, which raises GL_INVALID_VALUE if it does not.
    glBufferSubData(target, offset, view.byteLength, view.data);
    return true;
}
SE_BIND_FUNC(JSB_glBufferSubData)

// ---------------------------------------------------------------------------------------------
// Framebuffers and renderbuffers

bool JSB_glCheckFramebufferStatus(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 1);
    // Set before the checks, so that a call they end gives 0, the value glCheckFramebufferStatus
    // itself uses for an error.
    s.rval().setUint32(0);
    GLenum target = 0;
    JSB_GL_READ_ARGS(s, &target);
    JSB_GL_CHECK_ERROR(target == GL_FRAMEBUFFER, GL_INVALID_ENUM);
    s.rval().setUint32(glCheckFramebufferStatus(GL_FRAMEBUFFER));
    return true;
}
SE_BIND_FUNC(JSB_glCheckFramebufferStatus)

bool JSB_glFramebufferRenderbuffer(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 4);
    GLenum target = 0;
    GLenum attachment = 0;
    GLenum renderbufferTarget = 0;
    WebGLRenderbuffer* renderbuffer = nullptr;
    JSB_GL_READ_ARGS(s, &target, &attachment, &renderbufferTarget, &renderbuffer);
    JSB_GL_CHECK_ERROR(target == GL_FRAMEBUFFER, GL_INVALID_ENUM);
    // The combined depth-stencil point is accepted here but not in framebufferTexture2D. It comes
    // from WebGL and is unknown to OpenGL ES 2.0, and the call goes to
    // WEBGL_framebufferRenderbuffer instead of straight to GL.
    JSB_GL_CHECK_ERROR(attachment == GL_COLOR_ATTACHMENT0 || attachment == GL_DEPTH_ATTACHMENT ||
                           attachment == GL_STENCIL_ATTACHMENT || attachment == GL_DEPTH_STENCIL_ATTACHMENT,
                       GL_INVALID_ENUM);
    WEBGL_framebufferRenderbuffer(GL_FRAMEBUFFER, attachment, renderbufferTarget, jsb_gl_name(renderbuffer));
    return true;
}
SE_BIND_FUNC(JSB_glFramebufferRenderbuffer)

bool JSB_glFramebufferTexture2D(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 5);
    GLenum target = 0;
    GLenum attachment = 0;
    GLenum textarget = 0;
    WebGLTexture* texture = nullptr;
    GLint level = 0;
    JSB_GL_READ_ARGS(s, &target, &attachment, &textarget, &texture, &level);
    JSB_GL_CHECK_ERROR(target == GL_FRAMEBUFFER, GL_INVALID_ENUM);
    JSB_GL_CHECK_ERROR(attachment == GL_COLOR_ATTACHMENT0 || attachment == GL_DEPTH_ATTACHMENT ||
                           attachment == GL_STENCIL_ATTACHMENT,
                       GL_INVALID_ENUM);
    // WebGL 1 can attach only the base level of a texture, so the GL call below passes a literal
    // 0.
    JSB_GL_CHECK_ERROR(level == 0, GL_INVALID_VALUE);
    glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, textarget, jsb_gl_name(texture), 0);
    return true;
}
SE_BIND_FUNC(JSB_glFramebufferTexture2D)

bool JSB_glRenderbufferStorage(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 4);
    GLenum target = 0;
    GLenum internalformat = 0;
    GLsizei width = 0;
    GLsizei height = 0;
    JSB_GL_READ_ARGS(s, &target, &internalformat, &width, &height);
    // Goes through the shared helper so that GL_DEPTH_STENCIL is translated before GL sees it.
    jsb_gl_renderbuffer_storage(target, internalformat, width, height);
    return true;
}
SE_BIND_FUNC(JSB_glRenderbufferStorage)

// ---------------------------------------------------------------------------------------------
// Textures

bool JSB_glCompressedTexImage2D(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 7);
    GLenum target = 0;
    GLint level = 0;
    GLenum internalformat = 0;
    GLsizei width = 0;
    GLsizei height = 0;
    GLint border = 0;
    GLView data;
    JSB_GL_READ_ARGS(s, &target, &level, &internalformat, &width, &height, &border, &data);
    // The image size is the view's own length, so there is no separate script value to compare. GL
    // raises GL_INVALID_VALUE itself when that length does not suit the format and dimensions.
    glCompressedTexImage2D(target, level, internalformat, width, height, border, data.byteLength, data.data);
    return true;
}
SE_BIND_FUNC(JSB_glCompressedTexImage2D)

bool JSB_glCompressedTexSubImage2D(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 9);
    GLenum target = 0;
    GLint level = 0;
    GLint xoffset = 0;
    GLint yoffset = 0;
    GLsizei width = 0;
    GLsizei height = 0;
    GLenum format = 0;
    GLsizei imageSize = 0;
    GLView data;
    // Unlike compressedTexImage2D, the size is an argument of its own next to the array. With a
    // 48-byte array, 32 passes and uses the first 32 bytes, while 64 is refused.
    JSB_GL_READ_ARGS(s, &target, &level, &xoffset, &yoffset, &width, &height, &format, &imageSize, &data);
    // GL reads imageSize bytes; it must not read past the script's array.
    JSB_GL_CHECK_ERROR(imageSize >= 0 && imageSize <= data.byteLength, GL_INVALID_VALUE);
    glCompressedTexSubImage2D(target, level, xoffset, yoffset, width, height, format, imageSize, data.data);
    return true;
}
SE_BIND_FUNC(JSB_glCompressedTexSubImage2D)

bool JSB_glCopyTexImage2D(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 8);
    GLenum target = 0;
    GLint level = 0;
    GLenum internalformat = 0;
    GLint x = 0;
    GLint y = 0;
    GLsizei width = 0;
    GLsizei height = 0;
    GLint border = 0;
    JSB_GL_READ_ARGS(s, &target, &level, &internalformat, &x, &y, &width, &height, &border);
    // Holds the internal format to the five that uploads accept. The pixels come from the current
    // framebuffer, so there is no script array whose length needs checking.
    JSB_GL_CHECK_ERROR(isPixelFormat(internalformat), GL_INVALID_ENUM);
    glCopyTexImage2D(target, level, internalformat, x, y, width, height, border);
    return true;
}
SE_BIND_FUNC(JSB_glCopyTexImage2D)

bool JSB_glCopyTexSubImage2D(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 8);
    GLenum target = 0;
    GLint level = 0;
    GLint xoffset = 0;
    GLint yoffset = 0;
    GLint x = 0;
    GLint y = 0;
    GLsizei width = 0;
    GLsizei height = 0;
    // The first pair of offsets is the place in the texture, the second the corner in the
    // framebuffer. All are plain integers, so swapping the pairs would compile and copy the wrong
    // region.
    JSB_GL_READ_ARGS(s, &target, &level, &xoffset, &yoffset, &x, &y, &width, &height);
    glCopyTexSubImage2D(target, level, xoffset, yoffset, x, y, width, height);
    return true;
}
SE_BIND_FUNC(JSB_glCopyTexSubImage2D)

bool JSB_glGenerateMipmap(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 1);
    GLenum target = 0;
    JSB_GL_READ_ARGS(s, &target);
    glGenerateMipmap(target);
    return true;
}
SE_BIND_FUNC(JSB_glGenerateMipmap)

bool JSB_glTexImage2D(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 10);
    GLenum target = 0;
    GLint level = 0;
    GLint internalformat = 0;
    GLsizei width = 0;
    GLsizei height = 0;
    GLint border = 0;
    GLenum format = 0;
    GLenum type = 0;
    GLView pixels;
    GLenum alignment = 0;
    // WebGL's own call has nine arguments; the tenth here is the unpack alignment, with 0 meaning
    // that prepareUpload chooses it.
    JSB_GL_READ_ARGS(s, &target, &level, &internalformat, &width, &height, &border, &format, &type, &pixels,
                     &alignment);
    // Format and type must be settled before prepareUpload: an unknown format would count as one
    // byte per pixel, and the size test would pass arrays that are too short.
    JSB_GL_CHECK_ERROR(isPixelFormat(format), GL_INVALID_ENUM);
    JSB_GL_CHECK_ERROR(isPixelType(type), GL_INVALID_ENUM);
    // ES 2.0 does no format conversion on upload, so both formats must be equal. The cast is
    // needed because GL declares the internal format as signed.
    JSB_GL_CHECK_ERROR(static_cast<GLenum>(internalformat) == format, GL_INVALID_OPERATION);
    const GLenum error = prepareUpload({width, height, format, type, pixels, alignment});
    JSB_GL_CHECK_ERROR(error == GL_NO_ERROR, error);
    // Null pixels are allowed at this point: GL reserves storage of the given size and leaves its
    // contents undefined.
    glTexImage2D(target, level, internalformat, width, height, border, format, type, pixels.data);
    return true;
}
SE_BIND_FUNC(JSB_glTexImage2D)

bool JSB_glTexSubImage2D(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 10);
    GLenum target = 0;
    GLint level = 0;
    GLint xoffset = 0;
    GLint yoffset = 0;
    GLsizei width = 0;
    GLsizei height = 0;
    GLenum format = 0;
    GLenum type = 0;
    GLView pixels;
    GLenum alignment = 0;
    JSB_GL_READ_ARGS(s, &target, &level, &xoffset, &yoffset, &width, &height, &format, &type, &pixels,
                     &alignment);
    JSB_GL_CHECK_ERROR(isPixelFormat(format), GL_INVALID_ENUM);
    JSB_GL_CHECK_ERROR(isPixelType(type), GL_INVALID_ENUM);
    // Without pixels GL would read its sub-image from address 0.
    JSB_GL_CHECK_ERROR(pixels.data != nullptr, GL_INVALID_VALUE);
    // Covers the array only. Whether the offsets plus width and height stay inside the existing
    // texture level is for GL to test, which it does with GL_INVALID_VALUE.
    const GLenum error = prepareUpload({width, height, format, type, pixels, alignment});
    JSB_GL_CHECK_ERROR(error == GL_NO_ERROR, error);
    glTexSubImage2D(target, level, xoffset, yoffset, width, height, format, type, pixels.data);
    return true;
}
SE_BIND_FUNC(JSB_glTexSubImage2D)

bool JSB_glTexParameterf(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 3);
    GLenum target = 0;
    GLenum pname = 0;
    GLfloat param = 0.0f;
    JSB_GL_READ_ARGS(s, &target, &pname, &param);
    JSB_GL_CHECK_ERROR(isTextureTarget(target), GL_INVALID_ENUM);
    JSB_GL_CHECK_ERROR(isTextureParameterName(pname), GL_INVALID_ENUM);
    // Only target and name are checked beforehand. An unsuitable value, such as a mipmap filter
    // for magnification, is left for GL to refuse.
    glTexParameterf(target, pname, param);
    return true;
}
SE_BIND_FUNC(JSB_glTexParameterf)

bool JSB_glTexParameteri(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 3);
    GLenum target = 0;
    GLenum pname = 0;
    GLint param = 0;
    JSB_GL_READ_ARGS(s, &target, &pname, &param);
    JSB_GL_CHECK_ERROR(isTextureTarget(target), GL_INVALID_ENUM);
    JSB_GL_CHECK_ERROR(isTextureParameterName(pname), GL_INVALID_ENUM);
    glTexParameteri(target, pname, param);
    return true;
}
SE_BIND_FUNC(JSB_glTexParameteri)

// ---------------------------------------------------------------------------------------------
// Kind tests

JSB_GL_IS_OBJECT(JSB_glIsBuffer, WebGLBuffer, glIsBuffer)
JSB_GL_IS_OBJECT(JSB_glIsFramebuffer, WebGLFramebuffer, glIsFramebuffer)
JSB_GL_IS_OBJECT(JSB_glIsRenderbuffer, WebGLRenderbuffer, glIsRenderbuffer)
JSB_GL_IS_OBJECT(JSB_glIsTexture, WebGLTexture, glIsTexture)

// ---------------------------------------------------------------------------------------------
// Creation and deletion

bool JSB_glCreateTexture(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 0);
    // The bare GL delete function is enough for the failure path, without jsb_gl_delete_object,
    // because the name was generated a moment ago and no wrapper was made for it.
    return createObject(s, WebGLObject::TEXTURE, genTextures, deleteTextures);
}
SE_BIND_FUNC(JSB_glCreateTexture)

bool JSB_glCreateBuffer(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 0);
    return createObject(s, WebGLObject::BUFFER, genBuffers, deleteBuffers);
}
SE_BIND_FUNC(JSB_glCreateBuffer)

bool JSB_glCreateRenderbuffer(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 0);
    return createObject(s, WebGLObject::RENDERBUFFER, genRenderbuffers, deleteRenderbuffers);
}
SE_BIND_FUNC(JSB_glCreateRenderbuffer)

bool JSB_glCreateFramebuffer(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 0);
    return createObject(s, WebGLObject::FRAMEBUFFER, genFramebuffers, deleteFramebuffers);
}
SE_BIND_FUNC(JSB_glCreateFramebuffer)

// deleteTexture, deleteBuffer and deleteRenderbuffer: a wrapper of exactly that kind, or null.
#define JSB_GL_DELETE_OBJECT(NAME, Wrapper, KIND)                          \
    bool NAME(se::State& s) {                                              \
        JSB_GL_CHECK_ARGC(s, 1);                                           \
        Wrapper* wrapper = nullptr;                                        \
        JSB_GL_READ_ARGS(s, &wrapper);                                     \
        jsb_gl_delete_object(WebGLObject::KIND, wrapper, jsb_gl_name(wrapper)); \
        return true;                                                       \
    }                                                                      \
    SE_BIND_FUNC(NAME)

JSB_GL_DELETE_OBJECT(JSB_glDeleteTextures, WebGLTexture, TEXTURE)
JSB_GL_DELETE_OBJECT(JSB_glDeleteBuffer, WebGLBuffer, BUFFER)
JSB_GL_DELETE_OBJECT(JSB_glDeleteRenderbuffer, WebGLRenderbuffer, RENDERBUFFER)

bool JSB_glDeleteFramebuffer(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 1);
    WebGLFramebuffer* framebuffer = nullptr;
    JSB_GL_READ_ARGS(s, &framebuffer);
    // A null argument, or a wrapper already deleted (it holds the view's framebuffer name),
    // must never delete the framebuffer the view renders to.
    if (framebuffer != nullptr) {
        jsb_gl_delete_object(WebGLObject::FRAMEBUFFER, framebuffer, framebuffer->_id);
    }
    return true;
}
SE_BIND_FUNC(JSB_glDeleteFramebuffer)

// ---------------------------------------------------------------------------------------------
// Shader and program state

bool JSB_glShaderSource(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 2);
    WebGLShader* shader = nullptr;
    std::string source;
    JSB_GL_READ_ARGS(s, &shader, &source);
    const GLchar* text = source.c_str();
    // The null length array makes GL read up to the terminating zero, so a source with a zero
    // character inside ends there. GL copies the text during the call, and the local string may go
    // afterwards.
    glShaderSource(jsb_gl_name(shader), 1, &text, nullptr);
    return true;
}
SE_BIND_FUNC(JSB_glShaderSource)

bool JSB_glGetShaderParameter(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 2);
    s.rval().setNull();
    WebGLShader* shader = nullptr;
    GLenum pname = 0;
    bool ok = jsb_gl_read_args(s.args(), &shader, &pname);
    // Null is a legal value for a wrapper argument elsewhere, so the successful read does not rule
    // it out. It has to be excluded here because the id is taken straight from the pointer below.
    JSB_GL_CHECK_CONVERSION(ok && shader != nullptr);
    GLint value = 0;
    glGetShaderiv(shader->_id, pname, &value);
    // WebGL reports these two states as booleans; other names, such as GL_SHADER_TYPE, come back
    // as numbers. For a name GL rejects, value keeps its 0 and that is what the script receives.
    if (pname == GL_DELETE_STATUS || pname == GL_COMPILE_STATUS) {
        s.rval().setBoolean(value != 0);
    } else {
        s.rval().setInt32(value);
    }
    return true;
}
SE_BIND_FUNC(JSB_glGetShaderParameter)

bool JSB_glGetProgramParameter(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 2);
    s.rval().setNull();
    WebGLProgram* program = nullptr;
    GLenum pname = 0;
    bool ok = jsb_gl_read_args(s.args(), &program, &pname);
    JSB_GL_CHECK_CONVERSION(ok && program != nullptr);
    GLint value = 0;
    glGetProgramiv(program->_id, pname, &value);
    // Three states become booleans and three counts become numbers. Any other name falls to the
    // default and leaves the result null, even where GL has delivered a value, as it does for
    // GL_INFO_LOG_LENGTH.
    switch (pname) {
        case GL_DELETE_STATUS:
        case GL_LINK_STATUS:
        case GL_VALIDATE_STATUS:
            s.rval().setBoolean(value > 0);
            break;
        case GL_ATTACHED_SHADERS:
        case GL_ACTIVE_UNIFORMS:
        case GL_ACTIVE_ATTRIBUTES:
            s.rval().setInt32(value);
            break;
        default:
            break;
    }
    return true;
}
SE_BIND_FUNC(JSB_glGetProgramParameter)

namespace {
// Pairs of length query and text read for readObjectText. A pair must stay matched, because the
// buffer is sized by the first and filled by the second. GL's count of written characters is not
// asked for, as the reader relies on the terminator.
void programInfoLogLength(GLuint name, GLint* length) { glGetProgramiv(name, GL_INFO_LOG_LENGTH, length); }
void shaderInfoLogLength(GLuint name, GLint* length) { glGetShaderiv(name, GL_INFO_LOG_LENGTH, length); }
void shaderSourceLength(GLuint name, GLint* length) { glGetShaderiv(name, GL_SHADER_SOURCE_LENGTH, length); }
void programInfoLog(GLuint name, GLsizei size, GLchar* out) { glGetProgramInfoLog(name, size, nullptr, out); }
void shaderInfoLog(GLuint name, GLsizei size, GLchar* out) { glGetShaderInfoLog(name, size, nullptr, out); }
void shaderSource(GLuint name, GLsizei size, GLchar* out) { glGetShaderSource(name, size, nullptr, out); }
} // namespace

bool JSB_glGetProgramInfoLog(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 1);
    s.rval().setNull();
    WebGLProgram* program = nullptr;
    JSB_GL_READ_ARGS(s, &program);
    // readObjectText sets a string on each of its paths, so the null from above remains only when
    // an argument check ends the call.
    return readObjectText(s, jsb_gl_name(program), programInfoLogLength, programInfoLog);
}
SE_BIND_FUNC(JSB_glGetProgramInfoLog)

bool JSB_glGetShaderInfoLog(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 1);
    s.rval().setNull();
    WebGLShader* shader = nullptr;
    JSB_GL_READ_ARGS(s, &shader);
    return readObjectText(s, jsb_gl_name(shader), shaderInfoLogLength, shaderInfoLog);
}
SE_BIND_FUNC(JSB_glGetShaderInfoLog)

bool JSB_glGetShaderSource(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 1);
    s.rval().setNull();
    WebGLShader* shader = nullptr;
    JSB_GL_READ_ARGS(s, &shader);
    return readObjectText(s, jsb_gl_name(shader), shaderSourceLength, shaderSource);
}
SE_BIND_FUNC(JSB_glGetShaderSource)

bool JSB_glGetActiveAttrib(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 2);
    s.rval().setNull();
    WebGLProgram* program = nullptr;
    GLint index = 0;
    JSB_GL_READ_ARGS(s, &program, &index);
    // Must come before readActiveInfo casts the index to unsigned, where -1 would turn into
    // 4294967295. An index that is too high is left to GL and ends as null.
    JSB_GL_CHECK_ERROR(index >= 0, GL_INVALID_VALUE);
    readActiveInfo(s, jsb_gl_name(program), index, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, glGetActiveAttribFn);
    return true;
}
SE_BIND_FUNC(JSB_glGetActiveAttrib)

bool JSB_glGetActiveUniform(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 2);
    s.rval().setNull();
    WebGLProgram* program = nullptr;
    GLint index = 0;
    JSB_GL_READ_ARGS(s, &program, &index);
    JSB_GL_CHECK_ERROR(index >= 0, GL_INVALID_VALUE);
    // The length name and the getter must both be the uniform ones: with the attribute maximum the
    // buffer could be too short and longer uniform names would be cut off.
    readActiveInfo(s, jsb_gl_name(program), index, GL_ACTIVE_UNIFORM_MAX_LENGTH, glGetActiveUniformFn);
    return true;
}
SE_BIND_FUNC(JSB_glGetActiveUniform)

bool JSB_glGetAttachedShaders(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 1);
    s.rval().setNull();
    WebGLProgram* program = nullptr;
    JSB_GL_READ_ARGS(s, &program);
    const GLuint name = jsb_gl_name(program);
    GLint count = 0;
    glGetProgramiv(name, GL_ATTACHED_SHADERS, &count);
    if (glGetError() != GL_NO_ERROR) {
        JSB_GL_CHECK_ERROR(false, program == nullptr ? GL_INVALID_VALUE : GL_NO_ERROR);
    }
    if (count < 0) {
        count = 0;
    }
    std::vector<GLuint> shaders(static_cast<size_t>(count), 0);
    if (count > 0) {
        glGetAttachedShaders(name, count, nullptr, shaders.data());
    }
    se::Object* array = se::Object::createArrayObject(static_cast<size_t>(count));
    if (array == nullptr) {
        // The result is still the null set at the top, so the script gets null and no exception.
        pellum2d::log("getAttachedShaders: cannot create the result array");
        return true;
    }
    uint32_t next = 0;
    for (GLuint shader : shaders) {
        // Turns GL names back into the script's shader objects. A shader that the script has
        // deleted is no longer in __shaders, though GL may still list it while it is attached.
        auto iter = __shaders.find(shader);
        if (iter != __shaders.end()) {
            // The counter moves only when a shader was found. If GL lists 5 and 7 and only 7 is
            // still known, 7 lands at index 0 and not behind a gap.
            array->setArrayElement(next++, iter->second);
        }
    }
    s.rval().setObject(array);
    array->decRef();
    return true;
}
SE_BIND_FUNC(JSB_glGetAttachedShaders)

bool JSB_glGetUniformfv(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 2);
    s.rval().setNull();
    const se::ValueArray& args = s.args();
    WebGLProgram* program = nullptr;
    GLenum location = 0;
    bool ok = jsb_gl_read_args(args, &program, &location);
    // 0 is a valid uniform location, so a null or undefined one has to be refused explicitly and
    // must not pass for a number.
    JSB_GL_CHECK_CONVERSION(ok && program != nullptr && !args[1].isNullOrUndefined());
    const GLuint name = program->_id;

    GLint activeUniforms = 0;
    GLint maxLength = 0;
    // GL cannot say what type a location has, yet the type decides which getter to call and how
    // many values come back. So the active uniforms are walked, each name is turned into its
    // location, and the one equal to the script's location supplies the type.
    glGetProgramiv(name, GL_ACTIVE_UNIFORMS, &activeUniforms);
    glGetProgramiv(name, GL_ACTIVE_UNIFORM_MAX_LENGTH, &maxLength);
    if (maxLength < 0) {
        maxLength = 0;
    }
    // The extra element leaves room for a terminator at index maxLength and keeps index 0 valid
    // when maxLength is 0.
    std::vector<GLchar> uniformName(static_cast<size_t>(maxLength) + 1, '\0');
    // Matches no case in the switch below, so a location that belongs to no listed uniform ends in
    // the error branch.
    GLenum type = static_cast<GLenum>(-1);
    for (GLint i = 0; i < activeUniforms; ++i) {
        GLint size = 0;
        GLenum candidateType = 0;
        // Cleared on each round, because a failing glGetActiveUniform would otherwise leave the
        // previous uniform's name in place to be looked up a second time.
        uniformName[0] = '\0';
        glGetActiveUniform(name, static_cast<GLuint>(i), maxLength + 1, nullptr, &size, &candidateType,
                           uniformName.data());
        uniformName[maxLength] = '\0';
        if (glGetUniformLocation(name, uniformName.data()) == static_cast<GLint>(location)) {
            type = candidateType;
            break;
        }
    }

    const GLint loc = static_cast<GLint>(location);
    // Sized for the largest types handled: 16 floats for a 4 x 4 matrix and 4 integers for a
    // four-component vector. GL writes as many values as the uniform has and knows nothing of
    // these sizes, so a larger type added to the switch needs larger arrays.
    GLfloat floats[16] = {};
    GLint ints[4] = {};
    switch (type) {
        case GL_FLOAT:
            glGetUniformfv(name, loc, floats);
            s.rval().setFloat(floats[0]);
            return true;
        case GL_INT:
        // A sampler's value is the number of its texture unit, so it is read as an integer like
        // GL_INT.
        case GL_SAMPLER_2D:
        case GL_SAMPLER_CUBE:
            glGetUniformiv(name, loc, ints);
            s.rval().setInt32(ints[0]);
            return true;
        case GL_BOOL:
            glGetUniformiv(name, loc, ints);
            s.rval().setBoolean(ints[0] != 0);
            return true;
        case GL_FLOAT_VEC2:
        case GL_FLOAT_VEC3:
        case GL_FLOAT_VEC4:
        case GL_FLOAT_MAT2:
        case GL_FLOAT_MAT3:
        case GL_FLOAT_MAT4: {
            // Counts elements, which are turned into bytes below: a 3 x 3 matrix has 9 floats and
            // gives a 36-byte array.
            size_t count = type == GL_FLOAT_VEC2   ? 2
                           : type == GL_FLOAT_VEC3 ? 3
                           : type == GL_FLOAT_VEC4 ? 4
                           : type == GL_FLOAT_MAT2 ? 4
                           : type == GL_FLOAT_MAT3 ? 9
                                                   : 16;
            glGetUniformfv(name, loc, floats);
            setTypedArray(s, se::Object::TypedArrayType::FLOAT32, floats, count * sizeof(GLfloat));
            return true;
        }
        case GL_INT_VEC2:
        case GL_INT_VEC3:
        case GL_INT_VEC4: {
            size_t count = type == GL_INT_VEC2 ? 2 : type == GL_INT_VEC3 ? 3 : 4;
            glGetUniformiv(name, loc, ints);
            setTypedArray(s, se::Object::TypedArrayType::INT32, ints, count * sizeof(GLint));
            return true;
        }
        case GL_BOOL_VEC2:
        case GL_BOOL_VEC3:
        case GL_BOOL_VEC4: {
            // JavaScript has no typed array of booleans, so these vectors come back as an ordinary
            // array of true and false.
            uint32_t count = type == GL_BOOL_VEC2 ? 2 : type == GL_BOOL_VEC3 ? 3 : 4;
            glGetUniformiv(name, loc, ints);
            se::Object* array = se::Object::createArrayObject(count);
            if (array == nullptr) {
                return true;
            }
            for (uint32_t i = 0; i < count; ++i) {
                array->setArrayElement(i, se::Value(ints[i] != 0));
            }
            s.rval().setObject(array);
            array->decRef();
            return true;
        }
        default:
            // Reached for a type without a case and for a location that matched nothing, where the
            // number shown is -1. This is the one path here that reports an error itself and
            // returns false.
            SE_REPORT_ERROR("glGetUniformfv: Uniform Type (%d) not supported", static_cast<int>(type));
            return false;
    }
}
SE_BIND_FUNC(JSB_glGetUniformfv)

// ---------------------------------------------------------------------------------------------
// Texture, framebuffer, buffer and renderbuffer state

bool JSB_glGetTexParameterfv(se::State& s) {
    SE_PRECONDITION2(s.args().size() == 2, false, "JSB_glGetTexParameterfv: Invalid number of arguments");
    GLenum target = 0;
    GLenum pname = 0;
    SE_PRECONDITION2(jsb_gl_read_args(s.args(), &target, &pname), false,
                     "JSB_glGetTexParameterfv: Error processing arguments");
    JSB_GL_CHECK_ERROR(isTextureTarget(target) && isTextureParameterName(pname), GL_INVALID_ENUM);
    GLfloat value = 0.0f;
    glGetTexParameterfv(target, pname, &value);
    // Filter and wrap values are enum numbers read as floats. They are small enough to be exact,
    // so GL_LINEAR arrives as 9729 and compares equal in the script.
    s.rval().setFloat(value);
    return true;
}
SE_BIND_FUNC(JSB_glGetTexParameterfv)

bool JSB_glGetFramebufferAttachmentParameter(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 3);
    GLenum target = 0;
    GLenum attachment = 0;
    GLenum pname = 0;
    JSB_GL_READ_ARGS(s, &target, &attachment, &pname);
    JSB_GL_CHECK_ERROR(target == GL_FRAMEBUFFER && (pname == GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE ||
                                                    pname == GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME ||
                                                    pname == GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL ||
                                                    pname == GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_CUBE_MAP_FACE),
                       GL_INVALID_ENUM);
    GLint value = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, pname, &value);
    // Type, level and cube face are plain numbers and are finished here. An object name still has
    // to be turned into the script object that stands for it.
    if (pname != GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME) {
        s.rval().setInt32(value);
        return true;
    }
    // Textures and renderbuffers have separate name spaces, so texture 3 and renderbuffer 3 can
    // exist side by side. The attachment's type has to be asked for before the name can be looked
    // up in the right map.
    GLint objectType = GL_NONE;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE,
                                          &objectType);
    const GLObjectMap* map = objectType == GL_TEXTURE        ? &__webglTextureMap
                             : objectType == GL_RENDERBUFFER ? &__webglRenderbufferMap
                                                             : nullptr;
    // Neither a texture nor a renderbuffer, as when nothing is attached, so there is no object to
    // return.
    if (map == nullptr) {
        s.rval().setNull();
        return true;
    }
    auto iter = map->find(static_cast<GLuint>(value));
    // A name that the map does not know has no wrapper and goes back as a bare number.
    if (iter == map->end()) {
        s.rval().setInt32(value);
    } else {
        wrapperToSeval(iter->second, &s.rval());
    }
    return true;
}
SE_BIND_FUNC(JSB_glGetFramebufferAttachmentParameter)

bool JSB_glGetBufferParameter(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 2);
    GLenum target = 0;
    GLint pname = 0;
    JSB_GL_READ_ARGS(s, &target, &pname);
    // GL leaves the value alone when it rejects the target or name, so a remaining -1 means
    // failure and becomes null. A size of 0, as for a buffer not yet filled, is a real answer and
    // stays 0.
    GLint value = -1;
    glGetBufferParameteriv(target, static_cast<GLenum>(pname), &value);
    if (value < 0) {
        s.rval().setNull();
    } else {
        s.rval().setInt32(value);
    }
    return true;
}
SE_BIND_FUNC(JSB_glGetBufferParameter)

bool JSB_glGetRenderbufferParameter(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 2);
    GLenum target = 0;
    GLint pname = 0;
    JSB_GL_READ_ARGS(s, &target, &pname);
    // The same failure marker as in JSB_glGetBufferParameter: a renderbuffer without storage
    // reports a width of 0, which must stay distinct from null.
    GLint value = -1;
    glGetRenderbufferParameteriv(target, static_cast<GLenum>(pname), &value);
    if (value < 0) {
        s.rval().setNull();
    } else {
        s.rval().setInt32(value);
    }
    return true;
}
SE_BIND_FUNC(JSB_glGetRenderbufferParameter)

bool JSB_glViewport(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 4);
    GLint x = 0;
    GLint y = 0;
    GLsizei width = 0;
    GLsizei height = 0;
    JSB_GL_READ_ARGS(s, &x, &y, &width, &height);
    // The viewport, like the buffer, texture and framebuffer bindings, is set through pellum2d; a
    // direct glViewport would go past that layer.
    pellum2d::pmViewport(x, y, width, height);
    return true;
}
SE_BIND_FUNC(JSB_glViewport)
