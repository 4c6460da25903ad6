// GPU capabilities: read from the real context, and the decisions on given version strings,
// extension lists and compressed formats.
#include "GfxTestSupport.h"

#include <cstring>

namespace pellum2d {

// Checks the capability decisions in two ways: one test compares the shared instance with what the
// live context reports, and the others build their own Configuration through fromFacts. Because
// those take version, extensions and formats as plain data, their results do not depend on the
// driver. A supports...() answer and its entry in the value dictionary are checked apart, since
// the two can differ.
class ConfigurationTest : public ::testing::Test {
protected:
    // Tests fill this with a positional brace list, so the order version, extensions, formats
    // matters.
    struct Facts {
        std::string version = "OpenGL ES 3.0 Vendor";
        // May also be null, which stands for a context that gives no extension string; the last
        // test relies on this.
        const char* extensions = "";
        std::vector<GLint> formats;
    };

    // A fresh configuration filled from the given facts instead of the driver's.
    static Configuration* fromFacts(const Facts& facts)
    {
        // The caller owns the new object and ends each use with release(), also before reusing the
        // pointer for the next set of facts.
        auto* config = new Configuration();
        Configuration::GLFacts glFacts;
        glFacts.version = facts.version;
        glFacts.extensions = facts.extensions;
        glFacts.compressedFormats = facts.formats;
        config->applyGLFacts(glFacts);
        return config;
    }
};

namespace {

// Counts the key instead of reading it, so that an entry that was never recorded can be told from
// one recorded as false.
bool hasKey(const Configuration* config, const char* key)
{
    return config->getValueDict().count(key) != 0;
}

} // namespace

TEST_F(ConfigurationTest, ReadsTheCurrentContextOnce)
{
    Configuration* config = Configuration::getInstance();
    ASSERT_NE(config, nullptr);
    // A second call must hand back the same pointer, so the facts gathered from the context are
    // shared.
    EXPECT_EQ(Configuration::getInstance(), config);

    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    EXPECT_EQ(config->getValueDict().at("gl.version").asString(), version);
    EXPECT_TRUE(config->isOpenglES3());
    GLint maxTextureSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    EXPECT_EQ(config->getMaxTextureSize(), maxTextureSize);
    EXPECT_EQ(config->getValueDict().at("gl.max_texture_size").asInt(), maxTextureSize);
    EXPECT_GT(config->getMaxTextureUnits(), 0);
    EXPECT_TRUE(config->supportsNPOT());
    EXPECT_EQ(config->getValueDict().at("build_type").asString(), "RELEASE");
    EXPECT_TRUE(config->getValueDict().at("compiled_with_gl_state_cache").asBool());
    // This driver lists both ETC2 formats.
    EXPECT_EQ(config->supportsETC2(), config->checkForETC2());
}

// The extension list is empty, so the three features can come from the version alone. The
// dictionary keys must be absent, not false.
TEST_F(ConfigurationTest, OpenGLES3ImpliesThreeFeaturesWithoutRecordingThem)
{
    Configuration* config = fromFacts({"OpenGL ES 3.0 Some Vendor 1.2", "", {}});
    EXPECT_TRUE(config->isOpenglES3());
    EXPECT_TRUE(config->supportsStandardDerivatives());
    EXPECT_TRUE(config->supportsFloatTexture());
    EXPECT_TRUE(config->supportsShareableVAO());
    EXPECT_FALSE(hasKey(config, "gl.supports_standard_derivatives"));
    EXPECT_FALSE(hasKey(config, "gl.supports_float_texture"));
    EXPECT_FALSE(hasKey(config, "gl.supports_vertex_array_object"));
    config->release();
}

// With a 2.0 version the same three features depend on the extension list. Float textures are left
// out of it, so that key must exist and hold false, while the other two hold true.
TEST_F(ConfigurationTest, OpenGLES2RecordsTheExtensionTests)
{
    Configuration* config =
        fromFacts({"OpenGL ES 2.0 Vendor", "GL_OES_standard_derivatives GL_OES_vertex_array_object",
                   {}});
    EXPECT_FALSE(config->isOpenglES3());
    EXPECT_TRUE(config->supportsStandardDerivatives());
    EXPECT_FALSE(config->supportsFloatTexture());
    EXPECT_TRUE(config->supportsShareableVAO());
    EXPECT_TRUE(config->getValueDict().at("gl.supports_standard_derivatives").asBool());
    EXPECT_FALSE(config->getValueDict().at("gl.supports_float_texture").asBool());
    EXPECT_TRUE(config->getValueDict().at("gl.supports_vertex_array_object").asBool());
    config->release();

    // The version must begin with the pattern, not merely contain it.
    config = fromFacts({"Vendor OpenGL ES 3.0", "", {}});
    EXPECT_FALSE(config->isOpenglES3());
    config->release();
}

TEST_F(ConfigurationTest, ExtensionAndFormatDecisions)
{
    Configuration* config = fromFacts(
        {"OpenGL ES 3.0",
         "GL_OES_compressed_ETC1_RGB8_texture GL_IMG_texture_format_BGRA8888 "
         "GL_KHR_texture_compression_astc_ldr GL_EXT_texture_compression_s3tc",
         {GL_COMPRESSED_RGB8_ETC2}});
    // ETC1 and S3TC are recorded, never reported.
    EXPECT_TRUE(config->getValueDict().at("gl.supports_ETC1").asBool());
    EXPECT_FALSE(config->supportsETC());
    EXPECT_TRUE(config->getValueDict().at("gl.supports_S3TC").asBool());
    EXPECT_FALSE(config->supportsS3TC());
    // A substring test: BGRA8888 satisfies the BGRA888 search.
    EXPECT_TRUE(config->supportsBGRA8888());
    // The list holds the longer name ending in _ldr, which is enough for ASTC support.
    EXPECT_TRUE(config->supportsASTC());
    // Only one of the two ETC2 formats is not enough.
    EXPECT_FALSE(config->supportsETC2());
    EXPECT_FALSE(config->getValueDict().at("gl.supports_ETC2").asBool());
    config->release();

    // Both ETC2 formats are present, but in the opposite order and with an unrelated value between
    // them, so neither position nor extra entries may affect the answer.
    config = fromFacts({"OpenGL ES 3.0", nullptr,
                        {GL_COMPRESSED_RGBA8_ETC2_EAC, 0x1234, GL_COMPRESSED_RGB8_ETC2}});
    EXPECT_TRUE(config->supportsETC2());
    // No extension string: every extension test is false.
    EXPECT_FALSE(config->supportsASTC());
    EXPECT_FALSE(config->getValueDict().at("gl.supports_PVRTC").asBool());
    config->release();
}

} // namespace pellum2d
