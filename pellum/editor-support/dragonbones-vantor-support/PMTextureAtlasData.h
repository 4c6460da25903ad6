// The engine's texture atlas and region records: an atlas description bound to a middleware
// texture, and each region of it cut as a sprite frame of that texture, which the engine slot
// reads its texture coordinates and its texture from.
#pragma once

#include "editor-support/dragonbones/model/DisplayData.h"

namespace pellum2d {
namespace middleware {
class SpriteFrame;
class Texture2D;
} // namespace middleware
} // namespace pellum2d

namespace dragonBones {

class PMTextureData : public TextureData {
    DRAGONBONES_TYPE_INDEX(PMTextureData)
public:
    // Held with one reference; null until the atlas has a texture.
    pellum2d::middleware::SpriteFrame* spriteFrame = nullptr;

    PMTextureData() { _onClear(); }
    ~PMTextureData() override { _onClear(); }

protected:
    void _onClear() override;
};

class PMTextureAtlasData : public TextureAtlasData {
    DRAGONBONES_TYPE_INDEX(PMTextureAtlasData)
public:
    PMTextureAtlasData() { _onClear(); }
    ~PMTextureAtlasData() override { _onClear(); }

    TextureData* createTexture() const override;

    pellum2d::middleware::Texture2D* getRenderTexture() const { return _renderTexture; }
    // Holds texture (one reference) and cuts a sprite frame of it for every region. A different
    // texture replaces the held one together with every frame cut from it; null lets both go.
    void setRenderTexture(pellum2d::middleware::Texture2D* texture);

protected:
    void _onClear() override;

private:
    void releaseFrames();

    pellum2d::middleware::Texture2D* _renderTexture = nullptr;
};

} // namespace dragonBones
