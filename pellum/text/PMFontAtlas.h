// Glyph atlases: 1024 x 1024 one-byte pages filled shelf by shelf with 2-pixel gaps, the letter
// definitions that say where each character sits, and one GL texture per page that receives
// only the rows written since its last upload.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "math/PMGeometry.h"
#include "text/PMFontFreeType.h"

namespace pellum2d {

namespace renderer {
class Texture2D;
}

struct FontLetterDefinition {
    float texU = 0;
    float texV = 0;
    float texWidth = 0;
    float texHeight = 0;
    // Relative to the pen on the baseline, y growing downward; includes the padding.
    Rect rect;
    int pageIndex = 0;
    float xAdvance = 0;
    int padding = 0;
    bool valid = false;
};

class FontAtlasFrame {
public:
    FontAtlasFrame() = default;
    virtual ~FontAtlasFrame();
    FontAtlasFrame(FontAtlasFrame&& other) noexcept;
    FontAtlasFrame& operator=(FontAtlasFrame&& other) noexcept;
    FontAtlasFrame(const FontAtlasFrame&) = delete;
    FontAtlasFrame& operator=(const FontAtlasFrame&) = delete;

    renderer::Texture2D* reinit(PixelMode mode, int width, int height);
    // Creates the texture on first use and uploads the rows written since the last call.
    renderer::Texture2D* getTexture();
    // True when the page has no room (nothing written).
    bool append(int width, int height, const std::vector<uint8_t>& pixels, Rect& placed);
    // May move to a new row when the current one is full.
    bool hasSpace(int width, int height);

    const std::vector<uint8_t>& getBuffer() const { return _buffer; }
    bool isDirty() const { return _dirty; }
    const Rect& getDirtyRect() const { return _dirtyRect; }
    int getWidth() const { return _width; }
    int getHeight() const { return _height; }
    PixelMode getPixelMode() const { return _pixelMode; }

private:
    std::vector<uint8_t> _buffer;
    bool _dirty = false;
    Rect _dirtyRect;
    int _width = 0;
    int _height = 0;
    int _cursorY = 2;
    int _cursorX = 2;
    int _rowHeight = 0;
    PixelMode _pixelMode = PixelMode::Alpha8;
    renderer::Texture2D* _texture = nullptr;
};

class FontAtlas {
public:
    FontAtlas(PixelMode mode, int width, int height, bool useSDF);
    virtual ~FontAtlas();
    FontAtlas(const FontAtlas&) = delete;
    FontAtlas& operator=(const FontAtlas&) = delete;

    bool init();
    bool prepareLetters(const std::u32string& text, FontFreeType* font);
    // The definition of the code, rendering and packing it on first use; null when the font
    // gives no bitmap for it or it can never fit a page (remembered: such a code is not
    // rendered again).
    FontLetterDefinition* getOrLoad(unsigned long code, FontFreeType* font);
    // The current page at index frameCount, else a finished one (std::out_of_range past them).
    FontAtlasFrame* frameAt(int index);

    // Packs a rendered glyph for the code unless it has a definition; false when refused (another
    // pixel size, or too large for an empty page). getOrLoad's second half.
    bool prepareLetter(unsigned long code, const std::shared_ptr<GlyphBitmap>& bitmap);

    int getFrameCount() const { return _frameCount; }
    bool isUseSDF() const { return _useSDF; }
    int getWidth() const { return _width; }
    int getHeight() const { return _height; }

private:
    // The key of the font's missing-glyph box, shared by every character the font lacks (above
    // every code point).
    static constexpr uint64_t MISSING_GLYPH = UINT64_MAX;

    void addLetterDef(unsigned long code, const std::shared_ptr<GlyphBitmap>& bitmap, const Rect& placed);

    std::unordered_map<uint64_t, FontLetterDefinition> _letterDefinitions;
    std::unordered_set<uint64_t> _refused;
    FontAtlasFrame _currentFrame;
    std::vector<FontAtlasFrame> _frames;
    int _frameCount = 0;
    int _width = 0;
    int _height = 0;
    PixelMode _pixelMode = PixelMode::Alpha8;
    bool _useSDF = false;
};

} // namespace pellum2d
