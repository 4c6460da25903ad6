// Glyph atlases shared by every label that uses the same font file, integer size and glyph kind
// (plain or distance field), for as long as one of them holds the atlas.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "text/PMFontAtlas.h"
#include "text/PMFontFreeType.h"

namespace pellum2d {

struct LabelLayoutInfo;

class TTFLabelAtlas {
public:
    TTFLabelAtlas(const std::string& fontPath, int fontSize, LabelLayoutInfo* info);

    bool init();

    const std::string& getFontPath() const { return _fontPath; }
    float getFontSize() const { return _fontSize; }
    FontAtlas* getFontAtlas() const { return _fontAtlas.get(); }
    FontFreeType* getTTF() const { return _ttf.get(); }

    std::string _fontPath;
    float _fontSize = 0;
    LabelLayoutInfo* _info = nullptr;
    std::shared_ptr<FontAtlas> _fontAtlas;
    std::shared_ptr<FontFreeType> _ttf;
};

class TTFLabelAtlasCache {
public:
    static TTFLabelAtlasCache* getInstance();

    // Empty when the font cannot be loaded.
    std::shared_ptr<TTFLabelAtlas> load(const std::string& fontPath, float fontSize, LabelLayoutInfo* info);
    std::string cacheKeyFor(const std::string& fontPath, int fontSize, LabelLayoutInfo* info);

    // Distance-field glyphs serve outlines and bold.
    static bool useSDF(const LabelLayoutInfo* info);

private:
    TTFLabelAtlasCache() = default;

    std::unordered_map<std::string, std::weak_ptr<TTFLabelAtlas>> _atlases;
};

} // namespace pellum2d
