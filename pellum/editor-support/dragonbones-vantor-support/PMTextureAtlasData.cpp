// Atlas regions as sprite frames of the atlas's middleware texture.
#include "editor-support/dragonbones-vantor-support/PMTextureAtlasData.h"

#include <utility>

#include "editor-support/middleware/SpriteFrame.h"
#include "editor-support/middleware/Texture2D.h"

namespace dragonBones {

using pellum2d::middleware::SpriteFrame;
using pellum2d::middleware::Texture2D;

// Binds the regions of an atlas to reference-counted sprite frames cut from one middleware
// texture. setRenderTexture swaps the held texture, drops the frames of the old one and cuts new
// ones for the regions then present in the atlas. Each region holds one reference to its frame,
// and the atlas holds one to the texture. Every release is followed by setting the pointer to
// null, so a repeated clear finds nothing to release twice.
void PMTextureData::_onClear()
{
    TextureData::_onClear();
    if (spriteFrame != nullptr) {
        spriteFrame->release();
        spriteFrame = nullptr;
    }
}

// Regions must come from here: setRenderTexture and releaseFrames skip any region that is not a
// PMTextureData.
TextureData* PMTextureAtlasData::createTexture() const { return BaseObject::borrowObject<PMTextureData>(); }

void PMTextureAtlasData::releaseFrames()
{
    for (auto& entry : textures) {
        auto* region = dynamic_cast<PMTextureData*>(entry.second);
        if (region != nullptr && region->spriteFrame != nullptr) {
            region->spriteFrame->release();
            region->spriteFrame = nullptr;
        }
    }
}

// Call it once the regions are in place: passing the held texture again returns at once and cuts
// no frames for regions added since.
void PMTextureAtlasData::setRenderTexture(Texture2D* texture)
{
    if (texture == _renderTexture) return;
    // Frames cut from another texture would draw the wrong pixels: they go with it.
    releaseFrames();
    if (texture != nullptr) texture->retain();
    if (_renderTexture != nullptr) _renderTexture->release();
    _renderTexture = texture;
    if (texture == nullptr) return;

    for (auto& entry : textures) {
        auto* region = dynamic_cast<PMTextureData*>(entry.second);
        if (region == nullptr || region->spriteFrame != nullptr) continue;
        float width = region->region.width;
        float height = region->region.height;
        // A rotated region swaps its sides for the frame: one stored as 30 by 80 gives a rect of
        // 80 by 30.
        if (region->rotated) std::swap(width, height);
        const pellum2d::Rect rect(region->region.x, region->region.y, width, height);
        region->spriteFrame = SpriteFrame::createWithTexture(texture, rect, region->rotated, pellum2d::Vec2(0, 0),
                                                             pellum2d::Size(width, height));
        // This reference is the one that releaseFrames or the region's own _onClear gives back.
        region->spriteFrame->retain();
    }
}

void PMTextureAtlasData::_onClear()
{
    TextureAtlasData::_onClear();
    if (_renderTexture != nullptr) {
        _renderTexture->release();
        _renderTexture = nullptr;
    }
}

} // namespace dragonBones
