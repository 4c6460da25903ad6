// Glyphs of one font file at one size through FreeType: plain 8-bit coverage bitmaps or
// signed-distance fields computed from that coverage, plus the font's horizontal kerning.
// The process-wide FreeType library keeps every font file's bytes once read.
#pragma once

#include <cstdint>
#include <climits>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "base/PMData.h"
#include "math/PMGeometry.h"

namespace pellum2d {

struct LabelLayoutInfo;

enum class PixelMode : int {
    Gray8Alpha8 = 0,
    Alpha8 = 1,
    Rgb8 = 2,
    Bgra8 = 3,
};

// Bytes per pixel; 0 for a mode that is not one of the four.
int PixelModeSize(PixelMode mode);

class GlyphBitmap {
public:
    GlyphBitmap(std::vector<uint8_t>&& pixels, int width, int height, const Rect& rect, int xAdvance,
                PixelMode pixelMode, int padding);

    int getWidth() const { return _width; }
    int getHeight() const { return _height; }
    int getPadding() const { return _padding; }
    const std::vector<uint8_t>& getPixels() const { return _pixels; }
    // The glyph box relative to the pen on the baseline, y growing downward.
    const Rect& getRect() const { return _rect; }
    int getXAdvance() const { return _xAdvance; }
    PixelMode getPixelMode() const { return _pixelMode; }

private:
    int _width = 0;
    int _height = 0;
    int _padding = 0;
    std::vector<uint8_t> _pixels;
    Rect _rect;
    int _xAdvance = 0;
    PixelMode _pixelMode = PixelMode::Alpha8;
};

class FontFreeTypeLibrary {
public:
    FontFreeTypeLibrary();
    ~FontFreeTypeLibrary();
    FontFreeTypeLibrary(const FontFreeTypeLibrary&) = delete;
    FontFreeTypeLibrary& operator=(const FontFreeTypeLibrary&) = delete;

    FT_Library getLibrary() const { return _library; }
    // The bytes of the file at this path (as given), read on the first request; empty when the
    // file cannot be read.
    std::shared_ptr<Data> getFontData(const std::string& fontPath);

private:
    std::unordered_map<std::string, std::shared_ptr<Data>> _fontDataCache;
    FT_Library _library = nullptr;
};

class FontFreeType {
public:
    FontFreeType(const std::string& fontPath, float fontSize, LabelLayoutInfo* info);
    virtual ~FontFreeType();
    FontFreeType(const FontFreeType&) = delete;
    FontFreeType& operator=(const FontFreeType&) = delete;

    bool loadFont();
    // Faces straight from bytes the caller owns (kept for the face's life through the shared
    // reference); the path is only a name then.
    bool loadFontFromData(const std::shared_ptr<Data>& data);

    int getHorizontalKerningForChars(uint64_t left, uint64_t right) const;
    // One entry per character, entry i being the kerning between characters i-1 and i; null when
    // the face has no kerning.
    std::unique_ptr<std::vector<int>> getHorizontalKerningForUTF32Text(const std::u32string& text) const;

    // A character the face has no glyph for gives the face's missing-glyph box, as FreeType
    // loads it. With limits, a bitmap larger than maxWidth x maxHeight (the padding of a
    // distance field included) is refused before any distance is computed.
    std::shared_ptr<GlyphBitmap> getGlyphBitmap(unsigned long code, bool sdf, int maxWidth = INT_MAX,
                                                int maxHeight = INT_MAX);
    std::shared_ptr<GlyphBitmap> getSDFGlyphBitmap(unsigned long code, int maxWidth = INT_MAX,
                                                   int maxHeight = INT_MAX);
    std::shared_ptr<GlyphBitmap> getNormalGlyphBitmap(unsigned long code, int maxWidth = INT_MAX,
                                                      int maxHeight = INT_MAX);
    // Whether the face's character map has a glyph for the character.
    bool hasGlyph(unsigned long code) const;

    float getFontSize() const { return _fontSize; }
    float getLineHeight() const { return _lineHeight; }
    const std::string& getFontPath() const { return _fontPath; }
    FT_Face getFace() const { return _face; }
    FT_Encoding getEncoding() const { return _encoding; }

    // Padding, in pixels on each side, of the distance field of a w x h coverage bitmap.
    static int sdfPadding(int width, int height);
    // The distance field of a w x h coverage bitmap (one byte a pixel, rows packed): the padded
    // bytes, (w + 2p) x (h + 2p), with the padding p returned. 128 is the edge, each pixel of
    // distance moves the value by 16, inside is brighter.
    static std::vector<uint8_t> makeDistanceField(const uint8_t* coverage, int width, int height, int* padding);

private:
    bool openFace();

    float _fontSize = 0;
    float _lineHeight = 0;
    std::string _fontPath;
    std::shared_ptr<Data> _fontData;
    FT_Face _face = nullptr;
    FT_Encoding _encoding = FT_ENCODING_UNICODE;
    int _dpi = 72;
    LabelLayoutInfo* _info = nullptr;
    // Faces are done before the library that made them.
    std::shared_ptr<FontFreeTypeLibrary> _library;
};

} // namespace pellum2d
