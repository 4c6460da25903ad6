// The context-wide questions of `__gl`: one GL state value shaped as WebGL scripts expect it
// (getParameter), the extension list under its WebGL names (getSupportedExtensions) and the
// fixed shader precision table (getShaderPrecisionFormat).
#include <cstdio>
#include <string>
#include <vector>

#include "jsb_opengl_internal.h"
#include "renderer/gfx/PMConfiguration.h"
#include "renderer/gfx/PMGLStateCache.h"

namespace {

// Each enumerator stands for one pairing of how a value is obtained and what script type it
// becomes. shapeOf chooses it and the switch in JSB_glGetParameter acts on it, so a new enumerator
// needs a case in both. The FromFloat shapes are read from GL as floats and handed to scripts as
// integers.
enum class ParamShape {
    Float,
    Boolean,
    Int,
    UnsignedInt,
    String,
    Float2,
    Float4,
    Int4FromFloat,
    Int2FromFloat,
    BooleanMask4,
    CompressedFormats,
    BufferBinding,
    TextureBinding,
    ProgramBinding,
    FramebufferBinding,
    RenderbufferBinding,
    UnpackFlipY,
    UnpackPremultiplyAlpha,
    UnpackColorspaceConversion,
    Unknown,
};

// A plain lookup that calls no GL, so it can be asked again for the same pname, as the shared
// cases of JSB_glGetParameter do. A pname missing here reaches scripts as null, even if GL itself
// knows it.
ParamShape shapeOf(GLenum pname) {
    switch (pname) {
        case GL_LINE_WIDTH:
        case GL_DEPTH_CLEAR_VALUE:
        case GL_POLYGON_OFFSET_UNITS:
        case GL_POLYGON_OFFSET_FACTOR:
        case GL_SAMPLE_COVERAGE_VALUE:
            return ParamShape::Float;
        case GL_CULL_FACE:
        case GL_DEPTH_TEST:
        case GL_DEPTH_WRITEMASK:
        case GL_STENCIL_TEST:
        case GL_DITHER:
        case GL_BLEND:
        case GL_SCISSOR_TEST:
        case GL_POLYGON_OFFSET_FILL:
        case GL_SAMPLE_COVERAGE_INVERT:
            return ParamShape::Boolean;
        // Many of these states are GL enums, not quantities: the script gets the number and
        // compares it with a constant such as gl.BACK.
        case GL_CULL_FACE_MODE:
        case GL_FRONT_FACE:
        case GL_DEPTH_FUNC:
        case GL_STENCIL_CLEAR_VALUE:
        case GL_STENCIL_FUNC:
        case GL_STENCIL_FAIL:
        case GL_STENCIL_PASS_DEPTH_FAIL:
        case GL_STENCIL_PASS_DEPTH_PASS:
        case GL_STENCIL_REF:
        case GL_UNPACK_ALIGNMENT:
        case GL_MAX_TEXTURE_SIZE:
        case GL_STENCIL_BITS:
        case GL_BLEND_EQUATION_RGB:
        case GL_BLEND_DST_RGB:
        case GL_BLEND_SRC_RGB:
        case GL_BLEND_DST_ALPHA:
        case GL_BLEND_SRC_ALPHA:
        case GL_GENERATE_MIPMAP_HINT:
        case GL_ACTIVE_TEXTURE:
        case GL_MAX_RENDERBUFFER_SIZE:
        case GL_MAX_CUBE_MAP_TEXTURE_SIZE:
        case GL_NUM_COMPRESSED_TEXTURE_FORMATS:
        case GL_STENCIL_BACK_FUNC:
        case GL_STENCIL_BACK_FAIL:
        case GL_STENCIL_BACK_PASS_DEPTH_FAIL:
        case GL_STENCIL_BACK_PASS_DEPTH_PASS:
        case GL_BLEND_EQUATION_ALPHA:
        case GL_MAX_VERTEX_ATTRIBS:
        case GL_MAX_TEXTURE_IMAGE_UNITS:
        case GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS:
        case GL_STENCIL_BACK_REF:
        case GL_MAX_VERTEX_UNIFORM_VECTORS:
        case GL_MAX_VARYING_VECTORS:
        case GL_MAX_FRAGMENT_UNIFORM_VECTORS:
            return ParamShape::Int;
        // Masks need their own shape because their top bit may be set. With all 32 bits set, the
        // Int shape would give the script -1 where this one gives 4294967295.
        case GL_STENCIL_VALUE_MASK:
        case GL_STENCIL_WRITEMASK:
        case GL_STENCIL_BACK_VALUE_MASK:
        case GL_STENCIL_BACK_WRITEMASK:
            return ParamShape::UnsignedInt;
        case GL_VENDOR:
        case GL_RENDERER:
        case GL_VERSION:
        case GL_SHADING_LANGUAGE_VERSION:
            return ParamShape::String;
        case GL_DEPTH_RANGE:
        case GL_ALIASED_POINT_SIZE_RANGE:
        case GL_ALIASED_LINE_WIDTH_RANGE:
            return ParamShape::Float2;
        case GL_COLOR_CLEAR_VALUE:
        case GL_BLEND_COLOR:
            return ParamShape::Float4;
        case GL_VIEWPORT:
        case GL_SCISSOR_BOX:
            return ParamShape::Int4FromFloat;
        case GL_MAX_VIEWPORT_DIMS:
            return ParamShape::Int2FromFloat;
        case GL_COLOR_WRITEMASK:
            return ParamShape::BooleanMask4;
        case GL_COMPRESSED_TEXTURE_FORMATS:
            return ParamShape::CompressedFormats;
        case GL_ARRAY_BUFFER_BINDING:
        case GL_ELEMENT_ARRAY_BUFFER_BINDING:
            return ParamShape::BufferBinding;
        case GL_TEXTURE_BINDING_2D:
        case GL_TEXTURE_BINDING_CUBE_MAP:
            return ParamShape::TextureBinding;
        case GL_CURRENT_PROGRAM:
            return ParamShape::ProgramBinding;
        case GL_FRAMEBUFFER_BINDING:
            return ParamShape::FramebufferBinding;
        case GL_RENDERBUFFER_BINDING:
            return ParamShape::RenderbufferBinding;
        // These three names are pellum2d constants for unpack settings that OpenGL ES does not
        // have. Their shapes are answered without passing the pname to GL.
        case pellum2d::PM_UNPACK_FLIP_Y_WEBGL:
            return ParamShape::UnpackFlipY;
        case pellum2d::PM_UNPACK_PREMULTIPLY_ALPHA_WEBGL:
            return ParamShape::UnpackPremultiplyAlpha;
        case pellum2d::PM_UNPACK_COLORSPACE_CONVERSION_WEBGL:
            return ParamShape::UnpackColorspaceConversion;
        default:
            return ParamShape::Unknown;
    }
}

// byteLength is in bytes, not elements: two floats are 8. If the array cannot be created, the
// result is null and the caller goes on as normal. The decRef gives up the creation reference once
// out has the object.
void setTypedArrayResult(se::Value* out, se::Object::TypedArrayType type, const void* data, size_t byteLength) {
    se::Object* array = se::Object::createTypedArray(type, data, byteLength);
    if (array == nullptr) {
        out->setNull();
        return;
    }
    out->setObject(array);
    array->decRef();
}

// A binding GL reports, as the script object that stands for it: null for no object or an
// object without a script object; left undefined for a name the API did not create.
void setBoundObjectResult(se::Value* out, GLenum pname, const GLObjectMap& map) {
    // Starts at 0, so if GL refuses the query and writes nothing, the result is null, as for an
    // empty binding.
    GLint name = 0;
    glGetIntegerv(pname, &name);
    if (name < 1) {
        out->setNull();
        return;
    }
    auto wrapper = map.find(static_cast<GLuint>(name));
    if (wrapper == map.end()) {
        return;
    }
    // The map leads from GL name to wrapper, and this second lookup from wrapper to the script
    // object. The script thus gets the very object it created, and comparing it with === works.
    auto object = se::NativePtrToObjectMap::find(wrapper->second);
    if (object == se::NativePtrToObjectMap::end()) {
        out->setNull();
        return;
    }
    out->setObject(object->second);
}

// Compares the whole token, so a longer name that merely starts like one of these does not match.
// nullptr means there is no other name, and the caller then keeps the token as GL spelled it. The
// results are string literals and need no release.
const char* webglExtensionName(const std::string& token) {
    if (token == "GL_EXT_texture_compression_s3tc") return "WEBGL_compressed_texture_s3tc";
    if (token == "GL_OES_compressed_ETC1_RGB8_texture") return "WEBGL_compressed_texture_etc1";
    if (token == "GL_IMG_texture_compression_pvrtc") return "WEBGL_compressed_texture_pvrtc";
    if (token == "GL_KHR_texture_compression_astc_ldr") return "WEBGL_compressed_texture_astc";
    return nullptr;
}

bool isExtensionSeparator(char c) { return c == ' ' || c == ','; }

} // namespace

// Cuts an extension string into tokens at spaces and commas. The first character of every
// token after the first is taken without being tested, so a doubled separator starts the next
// token and a trailing one adds nothing. Exposed for the tests.
std::vector<std::string> jsb_gl_split_extensions(const std::string& extensions) {
    std::vector<std::string> tokens;
    const size_t length = extensions.size();
    // Without this return the loop below would add one empty token for an empty string.
    if (length == 0) {
        return tokens;
    }
    size_t start = 0;
    size_t i = 0;
    // start marks the token's first character and i runs to the separator after it. For "A B" the
    // first pass stops at i = 1 and stores "A", then start becomes 2 and i 3; the second pass is
    // already at the end and stores "B". With two spaces between them, the second token is " B".
    while (true) {
        while (i < length && !isExtensionSeparator(extensions[i])) {
            ++i;
        }
        tokens.push_back(extensions.substr(start, i - start));
        if (i >= length) {
            break;
        }
        start = i + 1;
        // A separator at the very end leaves nothing to start a token: for "A " start becomes 2,
        // equal to the length, and the loop ends with just "A".
        if (start >= length) {
            break;
        }
        // Cannot pass the end, because start < length holds here. It also makes each token after
        // the first at least one character long.
        i = start + 1;
    }
    return tokens;
}

bool JSB_glGetParameter(se::State& s) {
    const se::ValueArray& args = s.args();
    // Only a missing argument is refused; further arguments are ignored.
    if (args.empty()) {
        SE_REPORT_ERROR("Wrong argument count passed to gl.getParameter, expected: %d, get: %d", 1,
                        static_cast<int>(args.size()));
        return false;
    }
    const GLenum pname = static_cast<GLenum>(args[0].toInt32());
    se::Value* out = &s.rval();
    switch (shapeOf(pname)) {
        case ParamShape::Float: {
            GLfloat value = 0.0f;
            glGetFloatv(pname, &value);
            out->setFloat(value);
            break;
        }
        case ParamShape::Boolean: {
            GLboolean value = GL_FALSE;
            glGetBooleanv(pname, &value);
            out->setBoolean(value != GL_FALSE);
            break;
        }
        case ParamShape::Int: {
            GLint value = 0;
            glGetIntegerv(pname, &value);
            out->setInt32(value);
            break;
        }
        case ParamShape::UnsignedInt: {
            // GL has no unsigned query in this version of the API, so the bits travel in a GLint
            // and the cast restores them: -1 becomes 4294967295.
            GLint value = 0;
            glGetIntegerv(pname, &value);
            out->setUint32(static_cast<uint32_t>(value));
            break;
        }
        case ParamShape::String: {
            // glGetString gives null on failure, for example without a current context; the script
            // then gets an empty string.
            const GLubyte* text = glGetString(pname);
            out->setString(text != nullptr ? reinterpret_cast<const char*>(text) : "");
            break;
        }
        case ParamShape::Float2:
        case ParamShape::Float4: {
            // The buffer has room for the larger shape, and count cuts the result to size: GL
            // fills two floats for GL_DEPTH_RANGE, and 8 bytes go into the array.
            GLfloat values[4] = {};
            glGetFloatv(pname, values);
            const size_t count = shapeOf(pname) == ParamShape::Float2 ? 2 : 4;
            setTypedArrayResult(out, se::Object::TypedArrayType::FLOAT32, values, count * sizeof(GLfloat));
            break;
        }
        case ParamShape::Int4FromFloat:
        case ParamShape::Int2FromFloat: {
            GLfloat values[4] = {};
            glGetFloatv(pname, values);
            GLint ints[4];
            // All four are converted, even when GL filled two, because values starts as zeros. The
            // cast drops any fraction; a float holds whole numbers exactly up to 16777216, so a
            // viewport of 0, 0, 960, 640 comes through unchanged.
            for (int i = 0; i < 4; ++i) {
                ints[i] = static_cast<GLint>(values[i]);
            }
            const size_t count = shapeOf(pname) == ParamShape::Int2FromFloat ? 2 : 4;
            setTypedArrayResult(out, se::Object::TypedArrayType::INT32, ints, count * sizeof(GLint));
            break;
        }
        case ParamShape::BooleanMask4: {
            GLint values[4] = {};
            glGetIntegerv(pname, values);
            // The script gets an ordinary array of four booleans in the order red, green, blue,
            // alpha, not a typed array, which could hold only numbers.
            se::Object* array = se::Object::createArrayObject(4);
            if (array == nullptr) {
                out->setNull();
                break;
            }
            for (uint32_t i = 0; i < 4; ++i) {
                array->setArrayElement(i, se::Value(values[i] != 0));
            }
            out->setObject(array);
            array->decRef();
            break;
        }
        case ParamShape::CompressedFormats:
            setTypedArrayResult(out, se::Object::TypedArrayType::FLOAT32, nullptr, 0);
            break;
        // Each binding goes with the map of its own kind, because GL numbers each kind separately:
        // buffer 3 and texture 3 can exist together, and the wrong map could return an unrelated
        // object.
        case ParamShape::BufferBinding:
            setBoundObjectResult(out, pname, __webglBufferMap);
            break;
        case ParamShape::TextureBinding:
            setBoundObjectResult(out, pname, __webglTextureMap);
            break;
        case ParamShape::ProgramBinding:
            setBoundObjectResult(out, pname, __webglProgramMap);
            break;
        case ParamShape::FramebufferBinding:
            setBoundObjectResult(out, pname, __webglFramebufferMap);
            break;
        case ParamShape::RenderbufferBinding:
            setBoundObjectResult(out, pname, __webglRenderbufferMap);
            break;
        // This flag and the next live in pellum2d, not in GL, so they are read from there.
        case ParamShape::UnpackFlipY:
            out->setBoolean(pellum2d::pmIsUnpackFlipY());
            break;
        case ParamShape::UnpackPremultiplyAlpha:
            out->setBoolean(pellum2d::pmIsPremultiplyAlpha());
            break;
        case ParamShape::UnpackColorspaceConversion:
            out->setBoolean(false);
            break;
        case ParamShape::Unknown:
            // The pname is printed but not sent to GL, so no GL error is raised. The call succeeds
            // with null, and the flush makes the line appear even if the process ends soon after.
            printf("glGetIntegerv: pname: 0x%x\n", pname);
            fflush(stdout);
            out->setNull();
            break;
    }
    return true;
}
SE_BIND_FUNC(JSB_glGetParameter)

bool JSB_glGetSupportedExtensions(se::State& s) {
    JSB_GL_CHECK_ARGC(s, 0);
    const GLubyte* raw = glGetString(GL_EXTENSIONS);
    // The null test is needed because building a std::string from a null pointer is undefined.
    // Without GL's list, the names from the configuration below can still be returned.
    const std::string extensions = raw != nullptr ? reinterpret_cast<const char*>(raw) : "";

    std::vector<std::string> names;
    for (const std::string& token : jsb_gl_split_extensions(extensions)) {
        const char* webglName = webglExtensionName(token);
        names.push_back(webglName != nullptr ? std::string(webglName) : token);
    }
    // These names come from the engine's own capability checks and follow those from GL's string.
    // They are added without looking for an equal name already in the list.
    pellum2d::Configuration* config = pellum2d::Configuration::getInstance();
    if (config != nullptr) {
        if (config->supportsFloatTexture()) names.emplace_back("OES_texture_float");
        if (config->supportsETC2()) names.emplace_back("WEBGL_compressed_texture_etc");
        if (config->supportsStandardDerivatives()) names.emplace_back("OES_standard_derivatives");
        if (config->supportsASTC()) names.emplace_back("WEBGL_compressed_texture_astc");
    }

    // Created only now, when the final length is known. Unlike the null results of
    // JSB_glGetParameter, a failure here makes the whole call fail.
    se::Object* array = se::Object::createArrayObject(names.size());
    if (array == nullptr) {
        pellum2d::log("getSupportedExtensions: cannot create the result array");
        return false;
    }
    for (size_t i = 0; i < names.size(); ++i) {
        array->setArrayElement(static_cast<uint32_t>(i), se::Value(names[i]));
    }
    s.rval().setObject(array);
    array->decRef();
    return true;
}
SE_BIND_FUNC(JSB_glGetSupportedExtensions)

bool JSB_glGetShaderPrecisionFormat(se::State& s) {
    const se::ValueArray& args = s.args();
    if (args.size() < 2) {
        return false;
    }
    uint32_t shaderType = 0;
    uint32_t precisionType = 0;
    SE_PRECONDITION2(seval_to_uint32(args[0], &shaderType), false, "Convert shadertype failed!");
    SE_PRECONDITION2(seval_to_uint32(args[1], &precisionType), false, "Convert precisiontype failed!");
    if (shaderType != GL_FRAGMENT_SHADER && shaderType != GL_VERTEX_SHADER) {
        SE_REPORT_ERROR("Unsupported shadertype: %u", shaderType);
        return false;
    }
    // The six precision constants are consecutive, the three float ones from GL_LOW_FLOAT to
    // GL_HIGH_FLOAT and then the three int ones up to GL_HIGH_INT. Two comparisons therefore cover
    // the set, and one more below tells floats from ints.
    if (precisionType < GL_LOW_FLOAT || precisionType > GL_HIGH_INT) {
        SE_REPORT_ERROR("Unsupported precisiontype: %u", precisionType);
        return false;
    }
    const bool isFloat = precisionType <= GL_HIGH_FLOAT;
    se::Object* format = se::Object::createPlainObject();
    if (format == nullptr) {
        pellum2d::log("getShaderPrecisionFormat: cannot create the result object");
        return false;
    }
    // Fixed answers without asking GL: the ranges are powers of two and fit 32-bit floats (23
    // mantissa bits) and 32-bit signed integers. GL_HIGH_INT gives 31, 30 and 0, as do the lower
    // int precisions, and the shader type makes no difference once it has passed its check.
    format->setProperty("rangeMin", se::Value(isFloat ? 127 : 31));
    format->setProperty("rangeMax", se::Value(isFloat ? 127 : 30));
    format->setProperty("precision", se::Value(isFloat ? 23 : 0));
    s.rval().setObject(format);
    format->decRef();
    return true;
}
SE_BIND_FUNC(JSB_glGetShaderPrecisionFormat)
