// GPU capabilities: asks the current GL ES context once what it can do (version, limits,
// extensions, compressed formats) and answers capability questions afterwards, from any
// thread. The first getInstance() must run on the GL thread with the context current.
#pragma once

#include "base/PMRef.h"
#include "base/PMValue.h"

#include <GLES3/gl3.h>

#include <string>
#include <vector>

namespace pellum2d {

class Configuration : public Ref {
public:
    static Configuration* getInstance();

    bool init();
    // Reads the GL context's strings, limits and extensions and records them.
    void gatherGPUInfo();
    // True only when both ETC2 formats (RGB8 and RGBA8 EAC) are listed as compressed formats.
    bool checkForETC2() const;

    bool supportsNPOT() const { return _supportsNPOT; }
    bool supportsPVRTC() const { return _supportsPVRTC; }
    // ETC1 and S3TC are recorded but never reported.
    bool supportsETC() const { return false; }
    bool supportsETC2() const { return _supportsETC2; }
    bool supportsASTC() const { return _supportsASTC; }
    bool supportsS3TC() const { return false; }
    bool supportsBGRA8888() const { return _supportsBGRA8888; }
    bool supportsShareableVAO() const { return _supportsShareableVAO; }
    bool supportsFloatTexture() const { return _supportsFloatTexture; }
    bool supportsStandardDerivatives() const { return _supportsStandardDerivatives; }

    int getMaxTextureSize() const { return _maxTextureSize; }
    int getMaxTextureUnits() const { return _maxTextureUnits; }
    int getMaxSamplesAllowed() const { return _maxSamplesAllowed; }
    bool isOpenglES3() const { return _isOpenglES3; }
    // What was found, under keys such as "gl.version" and "gl.supports_ETC2".
    const ValueMap& getValueDict() const { return _valueDict; }

private:
    // What gatherGPUInfo reads from GL, in one place so the decisions can be checked apart
    // from any particular driver.
    struct GLFacts {
        std::string vendor;
        std::string renderer;
        std::string version;
        const char* extensions = nullptr;
        GLint maxTextureSize = 0;
        GLint maxTextureUnits = 0;
        GLint maxSamples = 0;
        std::vector<GLint> compressedFormats;
    };

    Configuration() = default;
    ~Configuration() override = default;

    static GLFacts readGLFacts();
    static bool listsETC2(const std::vector<GLint>& formats);
    void applyGLFacts(const GLFacts& facts);
    bool checkExtension(const char* name) const;

    friend class ConfigurationTest;

    static Configuration* s_sharedConfiguration;

    GLint _maxTextureSize = 0;
    bool _supportsPVRTC = false;
    bool _supportsETC1 = false;
    bool _supportsETC2 = false;
    bool _supportsASTC = false;
    bool _supportsS3TC = false;
    bool _supportsATITC = false;
    bool _supportsNPOT = false;
    bool _supportsBGRA8888 = false;
    bool _supportsDiscardFramebuffer = false;
    bool _supportsShareableVAO = false;
    bool _supportsOESMapBuffer = false;
    bool _supportsOESDepth24 = false;
    bool _supportsOESPackedDepthStencil = false;
    bool _supportsFloatTexture = false;
    bool _supportsStandardDerivatives = false;
    bool _isOpenglES3 = false;
    GLint _maxSamplesAllowed = 0;
    GLint _maxTextureUnits = 0;
    const char* _glExtensions = nullptr;  // owned by GL
    ValueMap _valueDict;
};

} // namespace pellum2d
