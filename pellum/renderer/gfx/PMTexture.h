// Textures: the common texture base with its sampling settings and the option records with
// which textures are created and filled.
#pragma once

#include "renderer/gfx/PMRenderTarget.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pellum2d {
namespace renderer {

class DeviceGraphics;

class Texture : public RenderTarget {
public:
    enum Filter : int8_t {
        NONE = -1,
        NEAREST = 0,
        LINEAR = 1,
    };

    // Pixel data of one mip level, not owned. length is the real byte size of data.
    struct Image {
        const uint8_t* data = nullptr;
        size_t length = 0;
    };

    struct Options {
        std::vector<Image> images;  // one per mip level from level 0
        int32_t anisotropy = 1;
        GLenum glInternalFormat = GL_RGBA;
        GLenum glFormat = GL_RGB;
        GLenum glType = GL_UNSIGNED_BYTE;
        uint16_t width = 4;
        uint16_t height = 4;
        uint8_t bpp = 0;
        GLenum wrapS = GL_CLAMP_TO_EDGE;
        GLenum wrapT = GL_CLAMP_TO_EDGE;
        int8_t minFilter = LINEAR;
        int8_t magFilter = LINEAR;
        int8_t mipFilter = LINEAR;
        bool hasMipmap = false;  // generate mipmaps
        bool flipY = false;
        bool premultiplyAlpha = false;
        bool compressed = false;
    };

    // One whole mip level.
    struct ImageOption {
        Image image;
        int32_t level = 0;
        uint16_t width = 4;
        uint16_t height = 4;
        bool flipY = false;
        bool premultiplyAlpha = false;
    };

    // One rectangle of one mip level. length is the byte size of the pixels data points to.
    struct SubImageOption {
        uint32_t length = 0;
        uint16_t x = 0;
        uint16_t y = 0;
        uint16_t width = 0;
        uint16_t height = 0;
        const uint8_t* data = nullptr;
        uint8_t level = 0;
        bool flipY = false;
        bool premultiplyAlpha = false;
    };

    // Size of the header that precedes the pixels in a script's sub-image array.
    static constexpr size_t SUB_IMAGE_HEADER_BYTES = 32;

    // Reads a script's sub-image array: eight 32-bit words (x, y, width, height, level, flip Y,
    // premultiply alpha, pixel byte length) followed by the pixels, which the option points
    // into. False, with an error line, when the array is shorter than its header or than the
    // pixel length it declares.
    static bool readSubImageOption(const uint8_t* bytes, size_t byteLength, SubImageOption* out);

    // The GL minifying/magnifying filter for a filter and a mip filter (-1: no mipmaps).
    static GLenum glFilter(int8_t filter, int8_t mipFilter);

    Texture() = default;
    ~Texture() override;

    bool init(DeviceGraphics* device);

    uint16_t getWidth() const { return _width; }
    uint16_t getHeight() const { return _height; }
    GLenum getTarget() const { return _target; }
    void setAlphaAtlas(bool value) { _alphaAtlas = value; }
    bool isAlphaAtlas() const { return _alphaAtlas; }

    GLenum getWrapS() const { return _wrapS; }
    GLenum getWrapT() const { return _wrapT; }
    bool hasMipmap() const { return _hasMipmap; }

protected:
    // The device given to init; it may be destroyed first, so it is never dereferenced.
    DeviceGraphics* _device = nullptr;
    int32_t _anisotropy = 1;  // kept; never sent to GL
    GLenum _target = 0;
    GLenum _wrapS = GL_REPEAT;
    GLenum _wrapT = GL_REPEAT;
    uint16_t _width = 4;
    uint16_t _height = 4;
    uint8_t _bpp = 0;
    int8_t _minFilter = LINEAR;
    int8_t _magFilter = LINEAR;
    int8_t _mipFilter = LINEAR;
    GLenum _glInternalFormat = 0;
    GLenum _glFormat = 0;
    GLenum _glType = 0;
    bool _hasMipmap = false;
    bool _compressed = false;
    bool _alphaAtlas = false;
};

} // namespace renderer
} // namespace pellum2d
