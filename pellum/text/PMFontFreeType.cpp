// FreeType faces from cached font bytes, glyph bitmaps (plain and distance field) and kerning.
#include "text/PMFontFreeType.h"

#include <algorithm>
#include <cmath>

#include FT_OUTLINE_H

#include "base/PMLog.h"
#include "platform/PMFileUtils.h"
#include "text/PMEdtaa3.h"

namespace pellum2d {

namespace {

// Created by the first font, held by every font so that no face outlives the library.
std::shared_ptr<FontFreeTypeLibrary> _sFTLibrary;

constexpr FT_Int32 kLoadFlags = FT_LOAD_RENDER | FT_LOAD_NO_AUTOHINT;
// Larger than any atlas page, and far larger than text needs: a font whose outlines would
// rasterize beyond this (a hostile or broken file) yields no glyph instead of gigabytes of
// coverage and distance buffers.
constexpr FT_Pos kMaxGlyphSide = 2048;

// Scratch of the distance transform: one set per thread, only ever growing.
struct SDFBuffers {
    std::vector<int16_t> xdistV;
    std::vector<int16_t> ydistV;
    std::vector<double> gxV;
    std::vector<double> gyV;
    std::vector<double> dataV;
    std::vector<double> outsideV;
    std::vector<double> insideV;
};
thread_local SDFBuffers t_sdf;

// The rendered bitmap as 8-bit coverage, rows packed, read row by row with FreeType's pitch
// (which may be padded or negative). Mono and 2- or 4-bit grey strikes are widened, colour
// glyphs give their alpha; subpixel (LCD) bitmaps are refused. False when refused.
bool coverageOf(const FT_Bitmap& bitmap, std::vector<uint8_t>* out)
{
    const int width = static_cast<int>(bitmap.width);
    const int rows = static_cast<int>(bitmap.rows);
    out->assign(static_cast<size_t>(width) * rows, 0);
    // A glyph with no ink, such as a space, succeeds with empty coverage. This comes before the
    // null check because such a bitmap may have no buffer.
    if (width == 0 || rows == 0) {
        return true;
    }
    if (bitmap.buffer == nullptr) {
        return false;
    }
    const int pitch = bitmap.pitch;
    // With a negative pitch the buffer starts at the bottom row, so the top row lies rows - 1
    // strides further on: byte 144 for 10 rows at pitch -16. Adding the pitch then goes one row
    // down in both cases.
    const unsigned char* top =
        pitch >= 0 ? bitmap.buffer : bitmap.buffer + static_cast<ptrdiff_t>(rows - 1) * -pitch;
    for (int r = 0; r < rows; ++r) {
        const unsigned char* src = top + static_cast<ptrdiff_t>(r) * pitch;
        uint8_t* dst = out->data() + static_cast<size_t>(r) * width;
        switch (bitmap.pixel_mode) {
        case FT_PIXEL_MODE_GRAY: {
            const int levels = bitmap.num_grays > 1 ? bitmap.num_grays - 1 : 255;
            if (levels == 255) {
                std::copy(src, src + width, dst);
            } else {
                for (int c = 0; c < width; ++c) dst[c] = static_cast<uint8_t>(std::min(255, src[c] * 255 / levels));
            }
            break;
        }
        case FT_PIXEL_MODE_MONO:
            for (int c = 0; c < width; ++c) dst[c] = (src[c >> 3] & (0x80 >> (c & 7))) ? 255 : 0;
            break;
        case FT_PIXEL_MODE_GRAY2:
            // Four pixels per byte from the top bits down: pixel 5 is read from byte 1 with a
            // shift of 4. Multiplying by 85 spreads 0 to 3 over 0 to 255, as the 17 below does for
            // 0 to 15.
            for (int c = 0; c < width; ++c) dst[c] = static_cast<uint8_t>(((src[c >> 2] >> (6 - 2 * (c & 3))) & 3) * 85);
            break;
        case FT_PIXEL_MODE_GRAY4:
            for (int c = 0; c < width; ++c) dst[c] = static_cast<uint8_t>(((src[c >> 1] >> (4 - 4 * (c & 1))) & 15) * 17);
            break;
        case FT_PIXEL_MODE_BGRA:
            for (int c = 0; c < width; ++c) dst[c] = src[4 * c + 3];
            break;
        default:
            return false;
        }
    }
    return true;
}

// Converts FreeType's 26.6 fixed point to whole pixels. The shift rounds down, not toward zero:
// 100 gives 1 and -100 gives -2.
int toPixels(FT_Pos value)
{
    return static_cast<int>(value >> 6);
}

// FT_Load_Char with kLoadFlags, with the rendering step held back until the outline's size is
// known to be sane. The rendered slot, or null.
FT_GlyphSlot loadRendered(FT_Face face, unsigned long code)
{
    // A character the charmap does not know loads the face's missing-glyph box (glyph 0),
    // which is drawn: a visible sign of text the font cannot show.
    if (FT_Load_Char(face, static_cast<FT_ULong>(code), kLoadFlags & ~FT_LOAD_RENDER) != 0) {
        return nullptr;
    }
    FT_GlyphSlot slot = face->glyph;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        // The control box also encloses the off-curve points, so it is at least as large as the
        // outline itself, and getting it needs no rasterizing. Its units are 1/64 pixel.
        FT_BBox box;
        FT_Outline_Get_CBox(&slot->outline, &box);
        if ((box.xMax - box.xMin) / 64 > kMaxGlyphSide || (box.yMax - box.yMin) / 64 > kMaxGlyphSide) {
            return nullptr;
        }
    }
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) {
        return nullptr;
    }
    // Embedded bitmap strikes skip the outline test, so the finished bitmap is measured as well.
    if (slot->bitmap.width > kMaxGlyphSide || slot->bitmap.rows > kMaxGlyphSide) {
        return nullptr;
    }
    // The slot belongs to the face and the next load overwrites it, so callers copy the pixels and
    // metrics they need before loading again.
    return slot;
}

} // namespace

int PixelModeSize(PixelMode mode)
{
    switch (mode) {
    case PixelMode::Gray8Alpha8:
        return 2;
    case PixelMode::Alpha8:
        return 1;
    case PixelMode::Rgb8:
        return 3;
    case PixelMode::Bgra8:
        return 4;
    }
    return 0;
}

GlyphBitmap::GlyphBitmap(std::vector<uint8_t>&& pixels, int width, int height, const Rect& rect, int xAdvance,
                         PixelMode pixelMode, int padding)
    : _width(width), _height(height), _padding(padding), _pixels(std::move(pixels)), _rect(rect),
      _xAdvance(xAdvance), _pixelMode(pixelMode)
{
}

FontFreeTypeLibrary::FontFreeTypeLibrary()
{
    if (FT_Init_FreeType(&_library) != 0) {
        log("[error] failed to initialise FreeType");
        _library = nullptr;
    }
}

FontFreeTypeLibrary::~FontFreeTypeLibrary()
{
    _fontDataCache.clear();
    if (_library != nullptr) {
        FT_Done_FreeType(_library);
    }
}

std::shared_ptr<Data> FontFreeTypeLibrary::getFontData(const std::string& fontPath)
{
    auto it = _fontDataCache.find(fontPath);
    if (it == _fontDataCache.end()) {
        auto data = std::make_shared<Data>(FileUtils::getInstance()->getDataFromFile(fontPath));
        it = _fontDataCache.emplace(fontPath, std::move(data)).first;
    }
    return it->second;
}

FontFreeType::FontFreeType(const std::string& fontPath, float fontSize, LabelLayoutInfo* info)
    : _fontSize(fontSize), _fontPath(fontPath), _info(info)
{
    if (!_sFTLibrary) {
        _sFTLibrary = std::make_shared<FontFreeTypeLibrary>();
    }
    _library = _sFTLibrary;
}

// The body runs before the members are destroyed, so the font bytes and the library that the face
// depends on are still alive while it closes.
FontFreeType::~FontFreeType()
{
    if (_face != nullptr) {
        FT_Done_Face(_face);
    }
}

bool FontFreeType::loadFont()
{
    return loadFontFromData(_library->getFontData(_fontPath));
}

// Opens the face, picks a character map and sets the size. It works once per object: _face stays
// set even when a later step fails, so a second call returns false.
bool FontFreeType::loadFontFromData(const std::shared_ptr<Data>& data)
{
    if (_face != nullptr || !data || _library->getLibrary() == nullptr) {
        return false;
    }
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(_library->getLibrary(), data->getBytes(), static_cast<FT_Long>(data->getSize()), 0,
                           &face) != 0) {
        log("[error] failed to parse font %s", _fontPath.c_str());
        return false;
    }
    _face = face;
    // FT_New_Memory_Face does not copy the bytes but reads them for as long as the face lives, so
    // the font keeps its own share of them.
    _fontData = data;

    // If the wanted encoding is missing, the first character map with a known encoding takes its
    // place; a font that has none is refused.
    if (FT_Select_Charmap(_face, _encoding) != 0) {
        FT_Encoding found = FT_ENCODING_NONE;
        for (FT_Int i = 0; i < _face->num_charmaps; ++i) {
            if (_face->charmaps[i]->encoding != FT_ENCODING_NONE) {
                found = _face->charmaps[i]->encoding;
                break;
            }
        }
        if (found == FT_ENCODING_NONE) {
            return false;
        }
        _encoding = found;
        if (FT_Select_Charmap(_face, _encoding) != 0) {
            return false;
        }
    }

    // A size FreeType's 26.6 cannot hold is refused rather than wrapped.
    const double size64 = static_cast<double>(_fontSize) * 64.0;
    // Written as a negation so that NaN fails too. The lower bound keeps out sizes that would
    // truncate to 0, such as 0.01, which gives 0.64.
    if (!(size64 >= 1.0 && size64 <= 0x7fffffff)) {
        return false;
    }
    const FT_F26Dot6 size = static_cast<FT_F26Dot6>(size64);
    if (FT_Set_Char_Size(_face, size, size, static_cast<FT_UInt>(_dpi), static_cast<FT_UInt>(_dpi)) != 0) {
        return false;
    }
    // The descender is normally negative, so subtracting it adds the part below the baseline: 1216
    // and -320 make 1536, or 24 pixels.
    _lineHeight = static_cast<float>(toPixels(_face->size->metrics.ascender - _face->size->metrics.descender));
    return true;
}

int FontFreeType::getHorizontalKerningForChars(uint64_t left, uint64_t right) const
{
    if (_face == nullptr) {
        return 0;
    }
    const FT_UInt a = FT_Get_Char_Index(_face, static_cast<FT_ULong>(left));
    const FT_UInt b = FT_Get_Char_Index(_face, static_cast<FT_ULong>(right));
    if (a == 0 || b == 0) {
        return 0;
    }
    FT_Vector kerning;
    if (FT_Get_Kerning(_face, a, b, FT_KERNING_DEFAULT, &kerning) != 0) {
        return 0;
    }
    return toPixels(kerning.x);
}

// Entry i is the adjustment between characters i - 1 and i, and entry 0 stays 0. Null means that
// no face is loaded or that FreeType reports no kerning for it, so callers must test before
// indexing.
std::unique_ptr<std::vector<int>> FontFreeType::getHorizontalKerningForUTF32Text(const std::u32string& text) const
{
    if (_face == nullptr || !FT_HAS_KERNING(_face)) {
        return nullptr;
    }
    auto list = std::make_unique<std::vector<int>>(text.size(), 0);
    for (size_t i = 1; i < text.size(); ++i) {
        (*list)[i] = getHorizontalKerningForChars(text[i - 1], text[i]);
    }
    return list;
}

bool FontFreeType::hasGlyph(unsigned long code) const
{
    return _face != nullptr && FT_Get_Char_Index(_face, static_cast<FT_ULong>(code)) != 0;
}

std::shared_ptr<GlyphBitmap> FontFreeType::getGlyphBitmap(unsigned long code, bool sdf, int maxWidth, int maxHeight)
{
    return sdf ? getSDFGlyphBitmap(code, maxWidth, maxHeight) : getNormalGlyphBitmap(code, maxWidth, maxHeight);
}

std::shared_ptr<GlyphBitmap> FontFreeType::getNormalGlyphBitmap(unsigned long code, int maxWidth, int maxHeight)
{
    const FT_GlyphSlot slot = _face != nullptr ? loadRendered(_face, code) : nullptr;
    if (slot == nullptr || static_cast<int64_t>(slot->bitmap.width) > maxWidth ||
        static_cast<int64_t>(slot->bitmap.rows) > maxHeight) {
        return nullptr;
    }
    std::vector<uint8_t> pixels;
    if (!coverageOf(slot->bitmap, &pixels)) {
        return nullptr;
    }
    const FT_Glyph_Metrics& m = slot->metrics;
    const Rect rect(static_cast<float>(toPixels(m.horiBearingX)), static_cast<float>(-toPixels(m.horiBearingY)),
                    static_cast<float>(toPixels(m.width)), static_cast<float>(toPixels(m.height)));
    return std::make_shared<GlyphBitmap>(std::move(pixels), static_cast<int>(slot->bitmap.width),
                                         static_cast<int>(slot->bitmap.rows), rect, toPixels(m.horiAdvance),
                                         PixelMode::Alpha8, 0);
}

std::shared_ptr<GlyphBitmap> FontFreeType::getSDFGlyphBitmap(unsigned long code, int maxWidth, int maxHeight)
{
    const FT_GlyphSlot slot = _face != nullptr ? loadRendered(_face, code) : nullptr;
    if (slot == nullptr) {
        return nullptr;
    }
    const int w = static_cast<int>(slot->bitmap.width);
    const int h = static_cast<int>(slot->bitmap.rows);
    // The field costs far more than the rendering: its size is known before it is computed.
    const int padding = sdfPadding(w, h);
    if (static_cast<int64_t>(w) + 2 * padding > maxWidth || static_cast<int64_t>(h) + 2 * padding > maxHeight) {
        return nullptr;
    }
    std::vector<uint8_t> coverage;
    if (!coverageOf(slot->bitmap, &coverage)) {
        return nullptr;
    }
    int p = 0;
    // The padding depends on the size alone, so p comes back equal to the value tested above. A
    // glyph without ink still gets a field, 6 x 6 pixels of zeros.
    std::vector<uint8_t> field = makeDistanceField(coverage.data(), w, h, &p);
    const FT_Glyph_Metrics& m = slot->metrics;
    const Rect rect(static_cast<float>(toPixels(m.horiBearingX)), static_cast<float>(-toPixels(m.horiBearingY)),
                    static_cast<float>(toPixels(m.width) + 2 * p), static_cast<float>(toPixels(m.height) + 2 * p));
    return std::make_shared<GlyphBitmap>(std::move(field), w + 2 * p, h + 2 * p, rect, toPixels(m.horiAdvance),
                                         PixelMode::Alpha8, p);
}

// A fifth of the larger side, cut to whole pixels, but at least 3: a 10 x 12 glyph would get 2 and
// so gets 3. The margin also keeps partly covered pixels off the image border, which
// computegradient skips.
int FontFreeType::sdfPadding(int width, int height)
{
    const double larger = std::max(0.2 * width, 0.2 * height);
    return std::max(3, static_cast<int>(larger));
}

// Runs the distance transform twice, on the coverage and on its inverse, and joins the two results
// into one signed distance per pixel, stored as a byte.
std::vector<uint8_t> FontFreeType::makeDistanceField(const uint8_t* coverage, int width, int height, int* padding)
{
    const int p = sdfPadding(width, height);
    const int W = width + 2 * p;
    const int H = height + 2 * p;
    const size_t n = static_cast<size_t>(W) * H;
    SDFBuffers& b = t_sdf;
    if (b.dataV.size() < n) {
        b.xdistV.resize(n);
        b.ydistV.resize(n);
        b.gxV.resize(n);
        b.gyV.resize(n);
        b.dataV.resize(n);
        b.outsideV.resize(n);
        b.insideV.resize(n);
    }
    std::fill_n(b.gxV.begin(), n, 0.0);
    std::fill_n(b.gyV.begin(), n, 0.0);
    // The margin around the glyph has to read as zero coverage, and the scratch may still hold an
    // earlier glyph, so it is cleared before the rows go in.
    std::fill_n(b.dataV.begin(), n, 0.0);
    std::fill_n(b.outsideV.begin(), n, 0.0);
    std::fill_n(b.insideV.begin(), n, 0.0);

    double* data = b.dataV.data();
    for (int r = 0; r < height; ++r) {
        const uint8_t* src = coverage + static_cast<size_t>(r) * width;
        double* dst = data + static_cast<size_t>(p + r) * W + p;
        for (int c = 0; c < width; ++c) dst[c] = src[c] / 255.0;
    }

    computegradient(data, W, H, b.gxV.data(), b.gyV.data());
    edtaa3(data, b.gxV.data(), b.gyV.data(), W, H, b.xdistV.data(), b.ydistV.data(), b.outsideV.data());
    for (size_t i = 0; i < n; ++i) {
        // A pixel more than half covered has its centre inside the edge and gets a negative
        // distance, which counts as 0 here; the inverse pass supplies its depth instead. The
        // inversion below must wait for the first transform, which reads the same array.
        if (b.outsideV[i] < 0) b.outsideV[i] = 0;
        data[i] = 1.0 - data[i];
    }
    // The inverse has the same partly covered pixels, so their gradients are all written anew and
    // the arrays need no clearing in between.
    computegradient(data, W, H, b.gxV.data(), b.gyV.data());
    edtaa3(data, b.gxV.data(), b.gyV.data(), W, H, b.xdistV.data(), b.ydistV.data(), b.insideV.data());

    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i) {
        const double inside = b.insideV[i] < 0 ? 0 : b.insideV[i];
        // The edge maps to 128 and each pixel of distance moves the value by 16. On a straight
        // vertical edge, a pixel covered to 0.75 has outside 0 and inside 0.25, giving 132; a
        // pixel 2 outside the edge gives 96.
        const double v = 128.0 - 16.0 * (b.outsideV[i] - inside);
        // Without any ink the outside distance stays at 1000000, so the value is clamped before
        // the cast. From 8 pixels outside the edge onward the result is 0.
        out[i] = static_cast<uint8_t>(static_cast<int>(std::clamp(v, 0.0, 255.0)));
    }
    *padding = p;
    return out;
}

} // namespace pellum2d
