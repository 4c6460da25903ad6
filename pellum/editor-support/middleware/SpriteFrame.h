// A rectangular region of a middleware texture, as texture atlases of skeleton data name them.
// Immutable once initialised; it holds its texture.
#pragma once

#include "base/PMRef.h"
#include "math/PMGeometry.h"
#include "math/Vec2.h"

namespace pellum2d {
namespace middleware {

class Texture2D;

class SpriteFrame : public Ref {
public:
    // A new frame handed to the current autorelease pool; a caller that keeps it retains it.
    static SpriteFrame* createWithTexture(Texture2D* texture, const Rect& region, bool rotated,
                                          const Vec2& offset, const Size& size);

    SpriteFrame() = default;
    ~SpriteFrame() override;

    bool initWithTexture(Texture2D* texture, const Rect& region, bool rotated, const Vec2& offset,
                         const Size& size);

    Texture2D* getTexture() const { return _texture; }
    const Rect& getRect() const { return _region; }
    bool isRotated() const { return _isRotated; }
    const Vec2& getOffset() const { return _frameOffset; }
    const Size& getOriginalSize() const { return _frameSize; }

private:
    Rect _region;
    bool _isRotated = false;
    Vec2 _frameOffset;
    Size _frameSize;
    Texture2D* _texture = nullptr;
};

} // namespace middleware
} // namespace pellum2d
