// GPU capabilities read once from the GL context.
#include "renderer/gfx/PMConfiguration.h"

#include "renderer/gfx/PMGLCall.h"

#include <cstring>
#include <new>

namespace pellum2d {

// Asks the GL context for its strings, limits and compressed formats and turns them into
// capability flags plus a dictionary of the same findings. The first getInstance runs init, which
// reads everything through readGLFacts and hands the result to applyGLFacts, where the decisions
// are made without further GL calls. The context must therefore be current on that first call.
Configuration* Configuration::s_sharedConfiguration = nullptr;

namespace {

// glGetString can return null, for instance without a current context; building a std::string from
// null is undefined, so it becomes an empty string.
std::string glString(GLenum name)
{
    const auto* text = reinterpret_cast<const char*>(PM_GL(glGetString(name)));
    return text ? std::string(text) : std::string();
}

} // namespace

Configuration* Configuration::getInstance()
{
    if (!s_sharedConfiguration) {
        // If the allocation fails the pointer stays null, callers get null, and the next call
        // tries again.
        s_sharedConfiguration = new (std::nothrow) Configuration();
        if (s_sharedConfiguration) s_sharedConfiguration->init();
    }
    return s_sharedConfiguration;
}

bool Configuration::init()
{
    gatherGPUInfo();
    _valueDict["compiled_with_profiler"] = Value(false);
    _valueDict["compiled_with_gl_state_cache"] = Value(true);
    _valueDict["build_type"] = Value("RELEASE");
    return true;
}

void Configuration::gatherGPUInfo() { applyGLFacts(readGLFacts()); }

bool Configuration::checkForETC2() const
{
    // Reads GL again instead of using the stored flag, so unlike supportsETC2 it needs the current
    // context.
    return listsETC2(readGLFacts().compressedFormats);
}

Configuration::GLFacts Configuration::readGLFacts()
{
    GLFacts facts;
    facts.vendor = glString(GL_VENDOR);
    facts.renderer = glString(GL_RENDERER);
    facts.version = glString(GL_VERSION);
    // Kept as GL's own pointer, not copied; it may be null, which checkExtension tests for.
    facts.extensions = reinterpret_cast<const char*>(PM_GL(glGetString(GL_EXTENSIONS)));
    PM_GL(glGetIntegerv(GL_MAX_TEXTURE_SIZE, &facts.maxTextureSize));
    PM_GL(glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &facts.maxTextureUnits));
    PM_GL(glGetIntegerv(GL_MAX_SAMPLES, &facts.maxSamples));
    GLint count = 0;
    PM_GL(glGetIntegerv(GL_NUM_COMPRESSED_TEXTURE_FORMATS, &count));
    // GL writes count values into the array, so the vector must have that size before the second
    // query.
    if (count > 0) {
        facts.compressedFormats.assign(static_cast<size_t>(count), 0);
        PM_GL(glGetIntegerv(GL_COMPRESSED_TEXTURE_FORMATS, facts.compressedFormats.data()));
    }
    return facts;
}

bool Configuration::listsETC2(const std::vector<GLint>& formats)
{
    int found = 0;
    for (GLint format : formats) {
        if (format == GL_COMPRESSED_RGB8_ETC2 || format == GL_COMPRESSED_RGBA8_ETC2_EAC) ++found;
    }
    // One format alone gives 1 and is not enough; with both listed the count is 2.
    return found > 1;
}

bool Configuration::checkExtension(const char* name) const
{
    // A substring search, which lets callers pass part of a name: "vertex_array_object" also
    // matches "GL_OES_vertex_array_object".
    return _glExtensions && strstr(_glExtensions, name) != nullptr;
}

void Configuration::applyGLFacts(const GLFacts& facts)
{
    _valueDict["gl.vendor"] = Value(facts.vendor);
    _valueDict["gl.renderer"] = Value(facts.renderer);
    _valueDict["gl.version"] = Value(facts.version);

    // "OpenGL ES 3" and the rest of that one line (the driver's text, read without a pattern
    // matcher that would recurse over it).
    _isOpenglES3 = facts.version.compare(0, 11, "OpenGL ES 3") == 0 &&
                   facts.version.find_first_of("\r\n") == std::string::npos;

    // Must be set before the first recordExtension call, because checkExtension searches this
    // string.
    _glExtensions = facts.extensions;
    // Each extension flag is also published in the value dictionary under its key.
    auto recordExtension = [this](bool& flag, const char* extension, const char* key) {
        flag = checkExtension(extension);
        _valueDict[key] = Value(flag);
    };

    _supportsETC2 = listsETC2(facts.compressedFormats);
    _valueDict["gl.supports_ETC2"] = Value(_supportsETC2);

    _maxTextureSize = facts.maxTextureSize;
    _valueDict["gl.max_texture_size"] = Value(static_cast<int>(_maxTextureSize));
    _maxTextureUnits = facts.maxTextureUnits;
    _valueDict["gl.max_texture_units"] = Value(static_cast<int>(_maxTextureUnits));
    _maxSamplesAllowed = facts.maxSamples;
    _valueDict["gl.max_samples_allowed"] = Value(static_cast<int>(_maxSamplesAllowed));

    recordExtension(_supportsETC1, "GL_OES_compressed_ETC1_RGB8_texture", "gl.supports_ETC1");
    recordExtension(_supportsS3TC, "GL_EXT_texture_compression_s3tc", "gl.supports_S3TC");
    recordExtension(_supportsATITC, "GL_AMD_compressed_ATC_texture", "gl.supports_ATITC");
    recordExtension(_supportsPVRTC, "GL_IMG_texture_compression_pvrtc", "gl.supports_PVRTC");
    recordExtension(_supportsASTC, "texture_compression_astc", "gl.supports_ASTC");

    _supportsNPOT = true;
    _valueDict["gl.supports_NPOT"] = Value(true);

    recordExtension(_supportsBGRA8888, "GL_IMG_texture_format_BGRA888", "gl.supports_BGRA8888");
    recordExtension(_supportsDiscardFramebuffer, "GL_EXT_discard_framebuffer", "gl.supports_discard_framebuffer");
    recordExtension(_supportsOESMapBuffer, "GL_OES_mapbuffer", "gl.supports_OES_map_buffer");
    recordExtension(_supportsOESDepth24, "GL_OES_depth24", "gl.supports_OES_depth24");
    recordExtension(_supportsOESPackedDepthStencil, "GL_OES_packed_depth_stencil", "gl.supports_OES_packed_depth_stencil");

    // Core features in ES 3, so no extension is looked up. The dictionary keys of these three are
    // written only in the other branch.
    if (_isOpenglES3) {
        _supportsStandardDerivatives = true;
        _supportsFloatTexture = true;
        _supportsShareableVAO = true;
    } else {
        recordExtension(_supportsStandardDerivatives, "OES_standard_derivatives", "gl.supports_standard_derivatives");
        recordExtension(_supportsFloatTexture, "GL_ARB_texture_float", "gl.supports_float_texture");
        recordExtension(_supportsShareableVAO, "vertex_array_object", "gl.supports_vertex_array_object");
    }
}

} // namespace pellum2d
