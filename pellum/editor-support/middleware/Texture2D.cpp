// Middleware textures.
#include "editor-support/middleware/Texture2D.h"

#include "renderer/gfx/PMTexture.h"

namespace pellum2d {
namespace middleware {

// Links a script-made texture to the renderer texture it draws with, holding one reference to it,
// and passes filter and wrap settings on through a callback.
Texture2D::~Texture2D()
{
    if (_nativeTexture != nullptr) {
        _nativeTexture->release();
        _nativeTexture = nullptr;
    }
    _onTexParams = nullptr;
}

void Texture2D::setTexParameters(const _TexParams& params)
{
    // Without a callback the values are lost: nothing stores them for one set later.
    if (_onTexParams) {
        _onTexParams(_scriptTextureIndex, params.minFilter, params.magFilter, params.wrapS, params.wrapT);
    }
}

void Texture2D::setNativeTexture(renderer::Texture* texture)
{
    // Releasing first could destroy the very texture about to be retained.
    if (texture == _nativeTexture) {
        return;
    }
    if (_nativeTexture != nullptr) {
        _nativeTexture->release();
    }
    _nativeTexture = texture;
    if (_nativeTexture != nullptr) {
        _nativeTexture->retain();
    }
}

} // namespace middleware
} // namespace pellum2d
