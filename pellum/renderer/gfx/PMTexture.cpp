// The texture base: filter mapping, sub-image array parsing and the GL texture's lifetime.
#include "renderer/gfx/PMTexture.h"

#include "renderer/gfx/PMGLCall.h"

#include <cstring>

namespace pellum2d {
namespace renderer {

// Provides what textures share: default settings, the mapping from filter pairs to GL filters, and
// the parsing of packed sub-image data. init generates no GL name, so _glID must be filled in
// elsewhere. The destructor deletes that name, or logs the texture if it has none.
Texture::~Texture()
{
    if (_glID != 0) {
        PM_GL(glDeleteTextures(1, &_glID));
        _glID = 0;
    } else {
        gfxdetail::printMessage("E/renderer (68): Invalid texture: %p\n", static_cast<void*>(this));
    }
}

bool Texture::init(DeviceGraphics* device)
{
    // A null device is refused before any field changes.
    if (!device) return false;
    _device = device;
    _width = 4;
    _height = 4;
    _anisotropy = 1;
    _target = 0xFFFFFFFF;
    _wrapS = GL_REPEAT;
    _wrapT = GL_REPEAT;
    _minFilter = LINEAR;
    _magFilter = LINEAR;
    _mipFilter = LINEAR;
    _hasMipmap = false;
    _compressed = false;
    return true;
}

// Combines both settings into one GL enum: LINEAR with mip NEAREST gives GL_LINEAR_MIPMAP_NEAREST.
// With mip NONE the result is plain GL_NEAREST or GL_LINEAR, the only values GL accepts for
// magnification.
GLenum Texture::glFilter(int8_t filter, int8_t mipFilter)
{
    if (filter != NEAREST && filter != LINEAR) {
        gfxdetail::printMessage("W/renderer (106): Unknown filter: %u\n",
                                static_cast<unsigned>(static_cast<int>(filter)));
        // An unknown filter is treated as linear but still respects NONE, so no mipmaps are
        // demanded where none were asked for.
        return mipFilter == NONE ? GL_LINEAR : GL_LINEAR_MIPMAP_LINEAR;
    }
    if (mipFilter != NONE && mipFilter != NEAREST && mipFilter != LINEAR) {
        gfxdetail::printMessage("W/renderer (112): Unknown mipFilter: %u\n",
                                static_cast<unsigned>(static_cast<int>(mipFilter)));
        return GL_LINEAR_MIPMAP_LINEAR;
    }
    if (filter == NEAREST) {
        if (mipFilter == NONE) return GL_NEAREST;
        return mipFilter == NEAREST ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_LINEAR;
    }
    if (mipFilter == NONE) return GL_LINEAR;
    return mipFilter == NEAREST ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR;
}

// Reads a header of eight 32-bit words followed by pixels. On failure out is left unwritten.
bool Texture::readSubImageOption(const uint8_t* bytes, size_t byteLength, SubImageOption* out)
{
    if (!bytes || !out || byteLength < SUB_IMAGE_HEADER_BYTES) {
        gfxdetail::printMessage(
            "E/renderer (184): Sub-image data of %zu bytes is shorter than its %zu-byte header.",
            bytes ? byteLength : size_t(0), SUB_IMAGE_HEADER_BYTES);
        return false;
    }
    uint32_t words[8];
    memcpy(words, bytes, sizeof(words));  // the array may not be 4-byte aligned
    // Cannot wrap, because shorter input was refused above.
    const size_t available = byteLength - SUB_IMAGE_HEADER_BYTES;
    // If 16 bytes follow the header and it declares 20, the data is refused; spare bytes at the
    // end are accepted.
    if (words[7] > available) {
        gfxdetail::printMessage(
            "E/renderer (185): Sub-image declares %u bytes of pixels, only %zu given.", words[7],
            available);
        return false;
    }
    out->x = static_cast<uint16_t>(words[0]);
    out->y = static_cast<uint16_t>(words[1]);
    out->width = static_cast<uint16_t>(words[2]);
    out->height = static_cast<uint16_t>(words[3]);
    out->level = static_cast<uint8_t>(words[4]);
    out->flipY = words[5] != 0;
    out->premultiplyAlpha = words[6] != 0;
    out->length = words[7];
    // Points into the caller's array without copying, so that array must outlive the use of out.
    out->data = bytes + SUB_IMAGE_HEADER_BYTES;
    return true;
}

} // namespace renderer
} // namespace pellum2d
