// The atlas cache: keys from size, glyph kind and resolved font path; weak entries refilled on
// the next load once their atlas is gone.
#include "text/PMTTFLabelAtlasCache.h"

#include <cmath>
#include <cstdio>

#include "platform/PMFileUtils.h"
#include "text/PMLabelLayoutInfo.h"

namespace pellum2d {

namespace {

// Atlas sizes are the integer part of the label's size; a size outside int gives no atlas.
bool integerSize(float size, int* out)
{
    if (!(std::fabs(size) < 2147483520.0f)) {
        return false;
    }
    *out = static_cast<int>(size);
    return true;
}

} // namespace

TTFLabelAtlas::TTFLabelAtlas(const std::string& fontPath, int fontSize, LabelLayoutInfo* info)
    : _fontPath(fontPath), _fontSize(static_cast<float>(fontSize)), _info(info)
{
}

bool TTFLabelAtlas::init()
{
    _ttf = std::make_shared<FontFreeType>(_fontPath, _fontSize, _info);
    if (!_ttf->loadFont()) {
        return false;
    }
    _fontAtlas = std::make_shared<FontAtlas>(PixelMode::Alpha8, 1024, 1024, TTFLabelAtlasCache::useSDF(_info));
    _fontAtlas->init();
    return true;
}

TTFLabelAtlasCache* TTFLabelAtlasCache::getInstance()
{
    static TTFLabelAtlasCache* instance = new TTFLabelAtlasCache();
    return instance;
}

bool TTFLabelAtlasCache::useSDF(const LabelLayoutInfo* info)
{
    if (info == nullptr) {
        return false;
    }
    return info->outlineSize > 0 ? true : info->bold;
}

std::string TTFLabelAtlasCache::cacheKeyFor(const std::string& fontPath, int fontSize, LabelLayoutInfo* info)
{
    char key[512];
    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(fontPath);
    std::snprintf(key, sizeof(key), "s:%d/sdf:%d/p:%s", fontSize, useSDF(info) ? 1 : 0, fullPath.c_str());
    return key;
}

std::shared_ptr<TTFLabelAtlas> TTFLabelAtlasCache::load(const std::string& fontPath, float fontSize,
                                                         LabelLayoutInfo* info)
{
    int size = 0;
    if (!integerSize(fontSize, &size)) {
        return nullptr;
    }
    std::weak_ptr<TTFLabelAtlas>& entry = _atlases[cacheKeyFor(fontPath, size, info)];
    if (std::shared_ptr<TTFLabelAtlas> live = entry.lock()) {
        return live;
    }
    auto atlas = std::make_shared<TTFLabelAtlas>(fontPath, size, info);
    if (!atlas->init()) {
        return nullptr;
    }
    entry = atlas;
    return atlas;
}

} // namespace pellum2d
