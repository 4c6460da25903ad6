// 2D textures: uploads of whole textures, mip levels and sub-rectangles, with the unpack
// options applied in software and every upload checked against the bytes really given.
#include "renderer/gfx/PMTexture2D.h"

#include "renderer/gfx/PMDeviceGraphics.h"
#include "renderer/gfx/PMGLCall.h"
#include "renderer/gfx/PMGLStateCache.h"

#include <algorithm>

namespace pellum2d {
namespace renderer {

namespace {

// Uploads pixels into a GL 2D texture and sets how it is sampled. Each public update binds the
// texture on unit 0, sends pixels through setImage or setSubImage, then asks the live device to
// put its own texture back there. update copies the options into members first, because the upload
// helpers and setTexInfo read format, bpp and mipmap flag from those members. updateImage and
// updateSubImage therefore work with the format of the last update. Uncompressed pixels are
// counted before the flip and premultiply step or GL touches them.
bool isPOT(uint16_t v) { return v != 0 && (v & (v - 1)) == 0; }

// Picks the largest unpack alignment that divides the row, so that GL expects no padding after it.
// The masks test the low three bits of the row's byte count, which are bits 3 to 5 of its bit
// count. At 24 bpp, width 5 gives 120 bits (15 bytes) and alignment 1, while width 4 gives 96 bits
// (12 bytes) and alignment 4.
GLint alignmentFromBits(uint32_t bpp, uint32_t width)
{
    const uint32_t rowBits = bpp * width;
    if ((rowBits & 0x38) == 0) return 8;
    if ((rowBits & 0x18) == 0) return 4;
    if ((rowBits & 0x08) == 0) return 2;
    return 1;
}

// A format not listed gives 0, which makes bytesPerPixel 0 for the per-component types, and the
// upload is then refused.
size_t componentCount(GLenum format)
{
    switch (format) {
    case GL_RGBA:
    case GL_RGBA_INTEGER: return 4;
    case GL_RGB:
    case GL_RGB_INTEGER: return 3;
    case GL_RG:
    case GL_RG_INTEGER:
    case GL_LUMINANCE_ALPHA: return 2;
    case GL_RED:
    case GL_RED_INTEGER:
    case GL_LUMINANCE:
    case GL_ALPHA:
    case GL_DEPTH_COMPONENT: return 1;
    default: return 0;
    }
}

// Bytes of one pixel as glTexImage2D reads it; 0 for a pair GL ES does not know.
size_t bytesPerPixel(GLenum format, GLenum type)
{
    switch (type) {
    case GL_UNSIGNED_BYTE:
    case GL_BYTE: return componentCount(format);
    case GL_UNSIGNED_SHORT:
    case GL_SHORT:
    case GL_HALF_FLOAT:
    case 0x8D61: /* GL_HALF_FLOAT_OES */ return componentCount(format) * 2;
    case GL_UNSIGNED_INT:
    case GL_INT:
    case GL_FLOAT: return componentCount(format) * 4;
    // Packed types hold a whole pixel in one value, so the component count plays no part in their
    // size.
    case GL_UNSIGNED_SHORT_5_6_5:
    case GL_UNSIGNED_SHORT_4_4_4_4:
    case GL_UNSIGNED_SHORT_5_5_5_1: return 2;
    case GL_UNSIGNED_INT_2_10_10_10_REV:
    case GL_UNSIGNED_INT_10F_11F_11F_REV:
    case GL_UNSIGNED_INT_5_9_9_9_REV:
    case GL_UNSIGNED_INT_24_8: return 4;
    case GL_FLOAT_32_UNSIGNED_INT_24_8_REV: return 8;
    default: return 0;
    }
}

// Checks that an uncompressed upload of width x height pixels finds all the bytes GL will
// read under the given row alignment.
bool hasEnoughPixels(GLenum format, GLenum type, uint32_t width, uint32_t height,
                     GLint alignment, size_t length)
{
    // An empty upload reads nothing. Leaving here also keeps height - 1 below from wrapping round
    // at height 0.
    if (width == 0 || height == 0) return true;
    const size_t pixelBytes = bytesPerPixel(format, type);
    if (pixelBytes == 0) {
        gfxdetail::printMessage(
            "E/renderer (173): Unknown pixel format 0x%x with type 0x%x, upload skipped.", format,
            type);
        return false;
    }
    const size_t rowBytes = pixelBytes * width;
    const size_t align = static_cast<size_t>(alignment);
    const size_t paddedRow = (rowBytes + align - 1) / align * align;
    // GL reads no padding after the last row, so none is asked for. With 3-byte pixels, width 5,
    // height 2 and alignment 4, a row of 15 bytes is padded to 16, and 16 + 15 = 31 bytes are
    // enough.
    const size_t required = paddedRow * (height - 1) + rowBytes;
    if (required > length) {
        gfxdetail::printMessage(
            "E/renderer (174): Texture upload of %ux%u needs %zu bytes, only %zu given.", width,
            height, required, length);
        return false;
    }
    return true;
}

} // namespace

bool Texture2D::init(DeviceGraphics* device, Options& options)
{
    if (!Texture::init(device)) return false;
    _target = GL_TEXTURE_2D;
    PM_GL(glGenTextures(1, &_glID));
    // With no image the loop in update would not run and the texture would get no storage. A null
    // image makes glTexImage2D allocate the level without filling it.
    if (options.images.empty()) options.images.push_back(Image());
    update(options);
    return true;
}

void Texture2D::update(const Options& options)
{
    _width = options.width;
    _height = options.height;
    _anisotropy = options.anisotropy;
    _minFilter = options.minFilter;
    _magFilter = options.magFilter;
    _mipFilter = options.mipFilter;
    _wrapS = options.wrapS;
    _wrapT = options.wrapT;
    _glInternalFormat = options.glInternalFormat;
    _glFormat = options.glFormat;
    _glType = options.glType;
    _compressed = options.compressed;
    _bpp = options.bpp;
    _hasMipmap = options.hasMipmap;

    bool generate = options.hasMipmap;
    const size_t levels = options.images.size();
    // Two or more images are a ready-made mip chain, so none is generated. The last image should
    // be the one-texel level: an 8x4 texture takes four images, since 8 >> 3 is 1. A chain of
    // another length is reported but still uploaded.
    if (levels >= 2) {
        generate = false;
        const uint32_t maxLength = std::max(_width, _height);
        if ((maxLength >> (levels - 1)) != 1) {
            gfxdetail::printMessage(
                "E/renderer (86): texture-2d mipmap is invalid, should have a 1x1 mipmap.");
        }
    }
    // This matches setTexInfo, which uses no mip filter for such sizes, so generated levels would
    // not be sampled.
    if (!isPOT(_width) || !isPOT(_height)) generate = false;

    pmActiveTexture(GL_TEXTURE0);
    pmBindTexture(GL_TEXTURE_2D, _glID);

    for (size_t i = 0; i < levels; ++i) {
        ImageOption option;
        option.image = options.images[i];
        option.level = static_cast<int32_t>(i);
        // A level never shrinks below one texel in either direction, or the chain would be
        // incomplete for non-square textures.
        option.width = static_cast<uint16_t>(std::max(1, _width >> i));
        // For an 8x2 texture, level 2 is 2x1: 2 >> 2 gives 0, which is raised to 1.
        option.height = static_cast<uint16_t>(std::max(1, _height >> i));
        option.flipY = options.flipY;
        option.premultiplyAlpha = options.premultiplyAlpha;
        setImage(option);
    }

    // glTexParameteri acts on the bound texture, so this has to run before the device's texture is
    // restored.
    setTexInfo();

    if (generate) {
        PM_GL(glHint(GL_GENERATE_MIPMAP_HINT, GL_NICEST));
        // GL derives the smaller levels from level 0, which must be uploaded by now.
        PM_GL(glGenerateMipmap(GL_TEXTURE_2D));
    }

    restoreDeviceTexture();
}

void Texture2D::updateImage(const ImageOption& option)
{
    pmActiveTexture(GL_TEXTURE0);
    pmBindTexture(GL_TEXTURE_2D, _glID);
    setImage(option);
    restoreDeviceTexture();
}

void Texture2D::updateSubImage(const SubImageOption& option)
{
    pmActiveTexture(GL_TEXTURE0);
    pmBindTexture(GL_TEXTURE_2D, _glID);
    setSubImage(option);
    restoreDeviceTexture();
}

// Undoes the binding on unit 0 that every update makes. When no device exists, nothing is
// restored.
void Texture2D::restoreDeviceTexture()
{
    // The live device, which need not be the one this texture was initialised with.
    if (DeviceGraphics* device = DeviceGraphics::getExistingInstance()) device->restoreTexture(0);
}

void Texture2D::setImage(const ImageOption& option)
{
    const GLint alignment = (_hasMipmap && !_compressed && _bpp != 0)
                                ? alignmentFromBits(_bpp, option.width)
                                : 1;
    // Pixel-store settings belong to the GL context and not to a texture, so they are set for each
    // upload; otherwise those of the previous one would apply.
    pmPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    pmPixelStorei(PM_UNPACK_FLIP_Y_WEBGL, option.flipY);
    pmPixelStorei(PM_UNPACK_PREMULTIPLY_ALPHA_WEBGL, option.premultiplyAlpha);

    const Image& image = option.image;
    // Null data passes, as glTexImage2D then only allocates the level. Compressed data has no size
    // per pixel and is not counted here.
    if (image.data && !_compressed &&
        !hasEnoughPixels(_glFormat, _glType, option.width, option.height, alignment,
                         image.length)) {
        return;
    }

    // The unpack options change the caller's own pixels, as WebGL uploads do.
    pmFlipYOrPremultiptyAlphaIfNeeded(_glFormat, _glType, option.width, option.height, alignment,
                                      image.length, const_cast<uint8_t*>(image.data));

    if (_compressed) {
        PM_GL(glCompressedTexImage2D(GL_TEXTURE_2D, option.level, _glInternalFormat, option.width,
                                     option.height, 0, static_cast<GLsizei>(image.length),
                                     image.data));
    } else {
        PM_GL(glTexImage2D(GL_TEXTURE_2D, option.level, static_cast<GLint>(_glInternalFormat),
                           option.width, option.height, 0, _glFormat, _glType, image.data));
    }
}

void Texture2D::setSubImage(const SubImageOption& option)
{
    const GLint alignment = (!_hasMipmap && !_compressed && _bpp != 0)
                                ? alignmentFromBits(_bpp, option.width)
                                : 1;
    pmPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    pmPixelStorei(PM_UNPACK_FLIP_Y_WEBGL, option.flipY);
    pmPixelStorei(PM_UNPACK_PREMULTIPLY_ALPHA_WEBGL, option.premultiplyAlpha);

    // A rectangle writes into an existing level and has nothing to allocate, so null data ends the
    // call here, unlike in setImage.
    if (!option.data) {
        gfxdetail::printMessage("E/renderer (190): Sub-image upload without pixels, skipped.");
        return;
    }
    // A refused upload leaves the level's contents as they were.
    if (!_compressed && !hasEnoughPixels(_glFormat, _glType, option.width, option.height,
                                         alignment, option.length)) {
        return;
    }

    pmFlipYOrPremultiptyAlphaIfNeeded(_glFormat, _glType, option.width, option.height, alignment,
                                      option.length, const_cast<uint8_t*>(option.data));

    if (_compressed) {
        PM_GL(glCompressedTexSubImage2D(GL_TEXTURE_2D, option.level, option.x, option.y,
                                        option.width, option.height, _glFormat,
                                        static_cast<GLsizei>(option.length), option.data));
    } else {
        PM_GL(glTexSubImage2D(GL_TEXTURE_2D, option.level, option.x, option.y, option.width,
                              option.height, _glFormat, _glType, option.data));
    }
}

// Sends the stored sampling settings to GL, after cutting them down to what an NPOT texture may
// use. The clamped wrap modes are written back to the members, so getWrapS and getWrapT report
// what GL was given, while the mip filter is only lowered in a local. A 100x64 texture asking for
// GL_REPEAT ends up clamped in both directions.
void Texture2D::setTexInfo()
{
    const bool pot = isPOT(_width) && isPOT(_height);
    if (!pot && (_wrapS != GL_CLAMP_TO_EDGE || _wrapT != GL_CLAMP_TO_EDGE)) {
        gfxdetail::printMessage(
            "W/renderer (270): WebGL1 doesn't support all wrap modes with NPOT textures");
        _wrapS = GL_CLAMP_TO_EDGE;
        _wrapT = GL_CLAMP_TO_EDGE;
    }

    int8_t mip = NONE;
    if (_hasMipmap) mip = _mipFilter;
    if (!pot && mip != NONE) {
        gfxdetail::printMessage("W/renderer (278): NPOT textures do not support mipmap filter");
        mip = NONE;
    }

    PM_GL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                          static_cast<GLint>(glFilter(_minFilter, mip))));
    // GL has no mipmap variants for magnification, so the mip filter is left out here.
    PM_GL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER,
                          static_cast<GLint>(glFilter(_magFilter, NONE))));
    PM_GL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(_wrapS)));
    PM_GL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(_wrapT)));
}

} // namespace renderer
} // namespace pellum2d
