// Sprite frames of middleware textures.
#include "editor-support/middleware/SpriteFrame.h"

#include "editor-support/middleware/Texture2D.h"

namespace pellum2d {
namespace middleware {

// Makes frames that describe one region of a texture: createWithTexture allocates a frame, fills
// it through initWithTexture and leaves it to the autorelease pool, and the frame holds one
// reference to its texture until it is destroyed or initialised again.
SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture, const Rect& region, bool rotated,
                                            const Vec2& offset, const Size& size)
{
    auto* frame = new SpriteFrame();
    frame->initWithTexture(texture, region, rotated, offset, size);
    frame->autorelease();
    return frame;
}

SpriteFrame::~SpriteFrame()
{
    if (_texture != nullptr) {
        _texture->release();
        _texture = nullptr;
    }
}

bool SpriteFrame::initWithTexture(Texture2D* texture, const Rect& region, bool rotated, const Vec2& offset,
                                  const Size& size)
{
    // Retain first: the texture may be the one already held.
    if (texture != nullptr) {
        texture->retain();
    }
    if (_texture != nullptr) {
        _texture->release();
    }
    _texture = texture;
    _region = region;
    _frameOffset = offset;
    _frameSize = size;
    _isRotated = rotated;
    // No input makes this fail, a null texture included, so createWithTexture can ignore the
    // result.
    return true;
}

} // namespace middleware
} // namespace pellum2d
