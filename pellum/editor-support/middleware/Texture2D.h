// The native side of a texture that scripts create for skeleton data: its pixel size (to
// normalise texture coordinates), the index under which scripts know it, the renderer texture
// it draws with, and a callback through which native code asks the scripts to change its
// filtering and wrapping. Main thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "base/PMRef.h"

namespace pellum2d {
namespace renderer {
class Texture;
}

namespace middleware {

class Texture2D : public Ref {
public:
    // GL enumerants, in the order the callback receives them.
    struct _TexParams {
        uint32_t minFilter;
        uint32_t magFilter;
        uint32_t wrapS;
        uint32_t wrapT;
    };
    // (script texture index, minifying filter, magnifying filter, wrap S, wrap T)
    using TexParamCallback = std::function<void(int, uint32_t, uint32_t, uint32_t, uint32_t)>;

    Texture2D() = default;
    ~Texture2D() override;

    int getPixelsWide() const { return _widthPx; }
    void setPixelsWide(int width) { _widthPx = width; }
    int getPixelsHigh() const { return _heightPx; }
    void setPixelsHigh(int height) { _heightPx = height; }
    int getRealTextureIndex() const { return _scriptTextureIndex; }
    void setRealTextureIndex(int index) { _scriptTextureIndex = index; }

    void setTexParamCallback(const TexParamCallback& callback) { _onTexParams = callback; }
    // Hands the parameters to the callback, if one is set.
    void setTexParameters(const _TexParams& params);

    // Holds texture (retained); the one already held changes nothing.
    void setNativeTexture(renderer::Texture* texture);
    renderer::Texture* getNativeTexture() const { return _nativeTexture; }

private:
    int _widthPx = 0;
    int _heightPx = 0;
    int _scriptTextureIndex = 0;
    TexParamCallback _onTexParams;
    renderer::Texture* _nativeTexture = nullptr;
};

} // namespace middleware
} // namespace pellum2d
