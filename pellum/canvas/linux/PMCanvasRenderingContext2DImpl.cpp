// Canvas drawing on Cairo and Pango. Cairo's ARGB32 surface keeps premultiplied pixels in
// native-endian 32-bit words; copyPixels turns them into the RGBA byte order the canvas hands
// over. Fonts are looked up with fontconfig, then drawn and measured by Pango.
#include "canvas/linux/PMCanvasRenderingContext2DImpl.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "base/PMLog.h"
#include "canvas/linux/PMCanvasLibrary.h"
#include "platform/linux/PMFontRegistry.h"
#include "platform/linux/PMFontconfigLibrary.h"

namespace pellum2d {

namespace {

// The largest bitmap a canvas allocates (64 Mi pixels); a script that asks for more gets no
// bitmap instead of exhausting memory on every hand-over.
constexpr uint64_t kMaxBitmapBytes = 256ull * 1024 * 1024;
// Glyphs are rendered into masks of their size: larger fonts are drawn at this size.
constexpr double kMaxFontSize = 1024.0;

// The loaded libraries: reached only once canvasLibrary() answered (see the constructor and
// recreateBufferWithWidth; without them a canvas has no text context, font or Cairo context).
const CanvasLibrary& lib() {
    // There is no null check here, so a caller needs proof that the libraries loaded: an earlier
    // canvasLibrary() test, or a non-null _textContext, _surface or _context, which are created
    // through them.
    return *canvasLibrary();
}

// NaN and both infinities become 0, so a bad number from a script does not reach Cairo or Pango as
// a coordinate or size. Finite values pass unchanged, however large.
double finiteOrZero(double v) {
    return std::isfinite(v) ? v : 0.0;
}

// A width of 0 (or less) strokes the thinnest line the bitmap can show, one pixel, as the
// platform paths of the original canvas do; Cairo itself would draw nothing.
double strokeWidth(float lineWidth) {
    // NaN fails the comparison and infinity fails isfinite, so both end up as 1.0 like zero and
    // negative widths. A width of 0.5 stays 0.5.
    return lineWidth > 0.0f && std::isfinite(lineWidth) ? lineWidth : 1.0;
}

// One font map for every canvas. It caches the font configuration, so it reads it again when
// the current configuration or its registered fonts change.
PangoFontMap* fontMap() {
    // The function statics make the map shared: it is created on the first call, which needs the
    // libraries loaded, and then kept for the life of the process.
    static PangoFontMap* map = lib().pango_cairo_font_map_new();
    static FcConfig* seenConfig = nullptr;
    static uint64_t seenGeneration = 0;
    const FontconfigLibrary* fc = fontconfigLibrary();
    FcConfig* config = fc ? fc->configGetCurrent() : nullptr;
    const uint64_t generation = FontRegistry::getGeneration();
    // Both values are compared because a font can be registered while the FcConfig pointer stays
    // the same; then the generation number is what shows the change.
    if (config != seenConfig || generation != seenGeneration) {
        seenConfig = config;
        seenGeneration = generation;
        lib().pango_fc_font_map_set_config(reinterpret_cast<PangoFcFontMap*>(map), config);
        // This drops the fonts the map has cached. It is needed as well as the call above, which
        // has nothing new to install when the pointer is unchanged.
        lib().pango_fc_font_map_config_changed(reinterpret_cast<PangoFcFontMap*>(map));
    }
    return map;
}

// Case is ignored, so "arial" matches a listed "Arial". A null listed name matches nothing.
bool sameName(const FontconfigLibrary& fc, const FcChar8* listed, const std::string& name) {
    return listed != nullptr && fc.strCmpIgnoreCase(listed, reinterpret_cast<const FcChar8*>(name.c_str())) == 0;
}

// One pattern can hold several values for the same property, such as a family name in several
// languages. The index walks through them until fontconfig reports no further match. The strings
// belong to the pattern and are not freed here.
bool anyValueNamed(const FontconfigLibrary& fc, FcPattern* font, const char* object, const std::string& name) {
    FcChar8* value = nullptr;
    for (int i = 0; fc.patternGetString(font, object, i, &value) == FcResultMatch; ++i) {
        if (sameName(fc, value, name)) {
            return true;
        }
    }
    return false;
}

// The face a font name stands for: a family (its regular face) or one face by PostScript or
// full name (such as "DejaVuSans-Bold"). Null when the configuration has no such font.
PangoFontDescription* findNamedFont(const std::string& name) {
    // Works in two passes over the installed fonts, so a family match anywhere in the list wins
    // over a match on a single face. "DejaVu Sans" gives a description with just that family;
    // "DejaVuSans-Bold" gives the family "DejaVu Sans" plus the weight and slant of that face. The
    // caller owns the result and must free it.
    const FontconfigLibrary* fc = fontconfigLibrary();
    if (name.empty() || !fc) {
        return nullptr;
    }
    // An empty pattern matches all fonts, and the object set limits which properties come back. A
    // property that is read below therefore has to be listed in the set.
    FcPattern* pattern = fc->patternCreate();
    FcObjectSet* objects =
        fc->objectSetBuild(FC_FAMILY, FC_FULLNAME, FC_POSTSCRIPT_NAME, FC_WEIGHT, FC_SLANT, nullptr);
    FcFontSet* fonts = (pattern && objects) ? fc->fontList(nullptr, pattern, objects) : nullptr;
    PangoFontDescription* found = nullptr;
    if (fonts != nullptr) {
        for (int i = 0; i < fonts->nfont && found == nullptr; ++i) {
            if (anyValueNamed(*fc, fonts->fonts[i], FC_FAMILY, name)) {
                found = lib().pango_font_description_new();
                lib().pango_font_description_set_family(found, name.c_str());
            }
        }
        // The loop condition also tests found, so this pass does nothing once the family pass has
        // succeeded.
        for (int i = 0; i < fonts->nfont && found == nullptr; ++i) {
            FcPattern* font = fonts->fonts[i];
            if (!anyValueNamed(*fc, font, FC_POSTSCRIPT_NAME, name) && !anyValueNamed(*fc, font, FC_FULLNAME, name)) {
                continue;
            }
            // The description is built from a family name, so a matching face without one is
            // passed over and the search goes on.
            FcChar8* family = nullptr;
            if (fc->patternGetString(font, FC_FAMILY, 0, &family) != FcResultMatch || family == nullptr) {
                continue;
            }
            found = lib().pango_font_description_new();
            // Pango copies the family string, so the description stays valid after the font set
            // that holds the string is destroyed below.
            lib().pango_font_description_set_family(found, reinterpret_cast<const char*>(family));
            int weight = FC_WEIGHT_REGULAR;
            if (fc->patternGetInteger(font, FC_WEIGHT, 0, &weight) == FcResultMatch) {
                // Fontconfig and Pango use different weight scales, so the value is converted
                // first: fontconfig's regular 80 becomes 400 and its bold 200 becomes 700. If the
                // face reports no integer weight, the field stays unset.
                lib().pango_font_description_set_weight(found, static_cast<PangoWeight>(fc->weightToOpenType(weight)));
            }
            int slant = FC_SLANT_ROMAN;
            if (fc->patternGetInteger(font, FC_SLANT, 0, &slant) == FcResultMatch) {
                lib().pango_font_description_set_style(found, slant == FC_SLANT_ITALIC    ? PANGO_STYLE_ITALIC
                                                        : slant == FC_SLANT_OBLIQUE ? PANGO_STYLE_OBLIQUE
                                                                                    : PANGO_STYLE_NORMAL);
            }
        }
        // Destroying the set frees its patterns and the strings read from them, so this has to
        // come after both passes.
        fc->fontSetDestroy(fonts);
    }
    if (objects != nullptr) {
        fc->objectSetDestroy(objects);
    }
    if (pattern != nullptr) {
        fc->patternDestroy(pattern);
    }
    return found;
}

// Pango takes text up to its first NUL byte only.
std::string withoutNul(const std::string& text) {
    // For the bytes "ab", NUL, "cd" the result is "ab", so the length that createLayout passes on
    // agrees with the text Pango uses.
    size_t end = text.find('\0');
    return end == std::string::npos ? text : text.substr(0, end);
}

} // namespace

CanvasRenderingContext2DImpl::CanvasRenderingContext2DImpl() {
    // Without the libraries _textContext and _font stay null. measureText and getFontDescription
    // test for that and return a zero size and an empty string.
    if (canvasLibrary() == nullptr) {
        return;
    }
    _textContext = lib().pango_font_map_create_context(fontMap());
    // Glyph positions and advances unrounded, grey anti-aliasing: the same text measures and
    // draws the same at any position.
    cairo_font_options_t* options = lib().cairo_font_options_create();
    lib().cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    lib().cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    lib().cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    // The context keeps its own copy of the options, so they can be destroyed right after this
    // call.
    lib().pango_cairo_context_set_font_options(_textContext, options);
    lib().cairo_font_options_destroy(options);
    lib().pango_context_set_round_glyph_positions(_textContext, FALSE);
    updateFont("Arial", 30.0, false);
}

CanvasRenderingContext2DImpl::~CanvasRenderingContext2DImpl() {
    // The Cairo surface points into the bytes of _imageData, so it has to go before the members
    // are destroyed.
    releaseBitmap();
    if (_font != nullptr) {
        lib().pango_font_description_free(_font);
    }
    if (_textContext != nullptr) {
        lib().g_object_unref(_textContext);
    }
}

void CanvasRenderingContext2DImpl::releaseBitmap() {
    // The context holds a reference to the surface, so the surface is really freed once both have
    // been let go. Nulling the pointers makes a second call harmless and turns later drawing into
    // a no-op.
    if (_context != nullptr) {
        lib().cairo_destroy(_context);
        _context = nullptr;
    }
    if (_surface != nullptr) {
        lib().cairo_surface_destroy(_surface);
        _surface = nullptr;
    }
    // The saved states disappeared with the context, so a count left over would let restoreContext
    // run on a new context that has no saves.
    _saveDepth = 0;
}

void CanvasRenderingContext2DImpl::recreateBufferWithWidth(int width, int height) {
    if (width < 1) {
        width = 1;
    }
    if (height < 1) {
        height = 1;
    }
    // The size is stored before the allocation, so getBitmapWidth and getBitmapHeight report it
    // even when no bitmap could be made.
    _width = width;
    _height = height;
    // The old surface must be released before its pixel memory is cleared on the next line;
    // otherwise Cairo would be left with a pointer to freed bytes.
    releaseBitmap();
    _imageData.clear();

    // The product is formed in 64 bits, where even two INT_MAX sides fit. In 32 bits 65536 x 65536
    // x 4 would wrap to 0 and pass the limit. A bitmap of 8192 x 8192 takes 268,435,456 bytes,
    // exactly the limit, and is still allowed.
    const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4u;
    unsigned char* pixels = bytes <= kMaxBitmapBytes ? static_cast<unsigned char*>(std::calloc(1, bytes)) : nullptr;
    if (pixels == nullptr) {
        log("CanvasRenderingContext2D: no bitmap of %d x %d pixels; the canvas draws nothing", width, height);
        return;
    }
    _imageData.fastSet(pixels, static_cast<ssize_t>(bytes));
    if (canvasLibrary() == nullptr) {
        return;   // a blank bitmap, which nothing draws into
    }

    // Cairo draws straight into the memory held by _imageData, without a copy. Pixels of four
    // bytes need no padding at the end of a row, so the stride is width * 4, which the size limit
    // keeps within an int.
    cairo_surface_t* surface =
        lib().cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, width, height, width * 4);
    // Cairo reports failure through an error object and not a null pointer, so the status has to
    // be read and the object still destroyed. The bitmap then stays blank.
    if (lib().cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        lib().cairo_surface_destroy(surface);
        return;
    }
    cairo_t* context = lib().cairo_create(surface);
    if (lib().cairo_status(context) != CAIRO_STATUS_SUCCESS) {
        lib().cairo_destroy(context);
        lib().cairo_surface_destroy(surface);
        return;
    }
    // The members are set after both objects have proved good, so _surface and _context are either
    // both set or both null.
    _surface = surface;
    _context = context;
}

Data CanvasRenderingContext2DImpl::copyPixels(bool straightAlpha) const {
    Data copy;
    // The result is empty when there is no bitmap, and also when the copy cannot be allocated
    // below, so callers have to expect a null Data.
    if (_imageData.isNull()) {
        return copy;
    }
    if (_surface != nullptr) {
        // Cairo may still hold drawing back; the flush completes it before the bytes are read
        // directly.
        lib().cairo_surface_flush(_surface);
    }
    const ssize_t size = _imageData.getSize();
    unsigned char* out = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(size)));
    if (out == nullptr) {
        return copy;
    }
    const unsigned char* in = _imageData.getBytes();
    for (ssize_t i = 0; i + 3 < size; i += 4) {
        uint32_t argb;
        // Reading a whole word makes the shifts below right on either byte order, and memcpy
        // avoids an aliased or misaligned read. On a little-endian machine the bytes lie in memory
        // as blue, green, red, alpha.
        std::memcpy(&argb, in + i, 4);
        const unsigned char alpha = static_cast<unsigned char>(argb >> 24);
        unsigned char rgb[3] = {static_cast<unsigned char>(argb >> 16), static_cast<unsigned char>(argb >> 8),
                                static_cast<unsigned char>(argb)};
        // Alpha 0 would divide by zero, and at alpha 255 both forms are equal, so those pixels are
        // copied as they are. A component of 64 with alpha 128 becomes 64 / 128 * 255 = 127.5,
        // stored as 127. A component above its alpha is capped at 255.
        if (straightAlpha && alpha != 0 && alpha != 255) {
            for (unsigned char& c : rgb) {
                const float v = static_cast<float>(c) / static_cast<float>(alpha) * 255.0f;
                c = v > 255.0f ? 255 : static_cast<unsigned char>(v);
            }
        }
        out[i] = rgb[0];
        out[i + 1] = rgb[1];
        out[i + 2] = rgb[2];
        out[i + 3] = alpha;
    }
    copy.fastSet(out, size);
    return copy;
}

void CanvasRenderingContext2DImpl::updateFont(const std::string& fontName, double fontSize, bool bold) {
    // These fields come first because createSystemFont reads them. They are stored even without
    // the libraries, so the getters report what was asked for.
    _fontSize = fontSize;
    _bold = bold;
    _fontName = fontName;
    if (canvasLibrary() == nullptr) {
        return;
    }
    if (_font != nullptr) {
        lib().pango_font_description_free(_font);
    }
    _font = createSystemFont();
}

PangoFontDescription* CanvasRenderingContext2DImpl::createSystemFont() const {
    // Keep fontMap()'s view of the configuration current before asking it for fonts.
    fontMap();
    // Names are tried from exact to general: bold "Arial" is looked up as "Arial-Bold", then
    // through the family name map under the plain "Arial", and at last replaced by the generic
    // sans-serif. The last step cannot come back empty, so a font results in all cases.
    PangoFontDescription* font = findNamedFont(_bold ? _fontName + "-Bold" : _fontName);
    if (font == nullptr) {
        const auto& families = getFontFamilyNameMap();
        auto mapped = families.find(_fontName);
        if (mapped != families.end()) {
            font = findNamedFont(mapped->second);
        }
    }
    if (font == nullptr) {
        font = lib().pango_font_description_new();
        lib().pango_font_description_set_family(font, "sans-serif");
        lib().pango_font_description_set_weight(font, _bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    }
    // NaN, infinity and negative sizes become 0, and 2000 becomes 1024. The size is absolute, in
    // device pixels and not points, so screen resolution plays no part: 30 is passed as 30 * 1024
    // = 30720 Pango units.
    double size = finiteOrZero(_fontSize);
    size = size < 0.0 ? 0.0 : (size > kMaxFontSize ? kMaxFontSize : size);
    lib().pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
    return font;
}

std::string CanvasRenderingContext2DImpl::getFontDescription() const {
    if (_font == nullptr) {
        return "";
    }
    char* text = lib().pango_font_description_to_string(_font);
    // The text is copied before Pango's string is freed; g_free accepts null.
    std::string description = text != nullptr ? text : "";
    lib().g_free(text);
    return description;
}

PangoLayout* CanvasRenderingContext2DImpl::createLayout(const std::string& text) const {
    // Called for its side effect: fonts registered since the last call become visible before the
    // layout picks its fonts. The caller owns the returned layout and must unref it.
    fontMap();
    PangoLayout* layout = lib().pango_layout_new(_textContext);
    lib().pango_layout_set_font_description(layout, _font);
    const std::string plain = withoutNul(text);
    lib().pango_layout_set_text(layout, plain.data(), static_cast<int>(plain.size()));
    return layout;
}

Size CanvasRenderingContext2DImpl::measureText(const std::string& text) {
    if (_textContext == nullptr) {
        return Size(0.0f, 0.0f);
    }
    PangoLayout* layout = createLayout(text);
    PangoRectangle logical;
    lib().pango_layout_get_extents(layout, nullptr, &logical);
    // Extents are 32-bit in 1/1024 pixel: a line past 2,097,151 pixels wraps. The width is the
    // widest line's sum of glyph advances, added in 64 bits.
    int64_t widest = 0;
    // The lines belong to the layout and are not freed here. Line breaks in the text give several
    // lines, and a line without runs counts as 0. Advances of 10240 and 5120 units add up to
    // 15360, which is 15 pixels.
    for (GSList* line = lib().pango_layout_get_lines_readonly(layout); line != nullptr; line = line->next) {
        int64_t width = 0;
        for (GSList* run = static_cast<PangoLayoutLine*>(line->data)->runs; run != nullptr; run = run->next) {
            const PangoGlyphString* glyphs = static_cast<PangoLayoutRun*>(run->data)->glyphs;
            for (int i = 0; i < glyphs->num_glyphs; ++i) {
                width += glyphs->glyphs[i].geometry.width;
            }
        }
        widest = std::max(widest, width);
    }
    // The unref waits until the lines have been read. The height lives on in the local rectangle,
    // and for text without glyphs it is still one line of the font.
    lib().g_object_unref(layout);
    return Size(static_cast<float>(static_cast<double>(widest) / PANGO_SCALE),
                static_cast<float>(logical.height) / PANGO_SCALE);
}

void CanvasRenderingContext2DImpl::convertDrawPoint(PangoLayout* layout, float x, float y, double* left,
                                                    double* top) const {
    PangoRectangle logical;
    lib().pango_layout_get_extents(layout, nullptr, &logical);
    const double width = static_cast<double>(logical.width) / PANGO_SCALE;
    double px = x;
    double py = y;
    // For a text 40 wide drawn at x = 100, right alignment puts the left edge at 60 and center at
    // 80. Other values leave it at 100.
    if (_textAlign == 2) {
        px -= width;
    } else if (_textAlign == 1) {
        px -= width / 2.0;
    }
    // This finds the y of the text baseline, from which the ascent is then taken off. With size
    // 30, y = 10 and an ascent of 27, value 0 gives a baseline of 40 and a top of 13; value 2
    // keeps the baseline at 10, so the top is -17.
    if (_textBaseLine == 0) {
        py += _fontSize;
    } else if (_textBaseLine == 1) {
        py += _fontSize / 2.0;
    }
    // The layout's first baseline lies one ascent below its top.
    const double ascender = static_cast<double>(lib().pango_layout_get_baseline(layout)) / PANGO_SCALE;
    *left = finiteOrZero(px);
    *top = finiteOrZero(py - ascender);
}

void CanvasRenderingContext2DImpl::drawText(const std::string& text, float x, float y, bool fill) {
    if (text.empty() || _context == nullptr) {
        return;
    }
    PangoLayout* layout = createLayout(text);
    double left = 0.0;
    double top = 0.0;
    convertDrawPoint(layout, x, y, &left, &top);
    // The save keeps the colour, line width and join set below from leaking into later drawing.
    saveContext();
    // Pango places the top-left corner of the layout at the current point, so the move has to come
    // before either way of drawing.
    lib().cairo_move_to(_context, left, top);
    if (fill) {
        lib().cairo_set_source_rgba(_context, _fillStyle.r, _fillStyle.g, _fillStyle.b, _fillStyle.a);
        lib().pango_cairo_show_layout(_context, layout);
    } else {
        lib().pango_cairo_layout_path(_context, layout);
        lib().cairo_set_source_rgba(_context, _strokeStyle.r, _strokeStyle.g, _strokeStyle.b, _strokeStyle.a);
        lib().cairo_set_line_width(_context, strokeWidth(_lineWidth));
        // Round joins keep the sharp corners of glyph outlines from growing long miter spikes.
        lib().cairo_set_line_join(_context, CAIRO_LINE_JOIN_ROUND);
        lib().cairo_stroke(_context);
    }
    // The path is not part of the state that cairo_save keeps, so restoring would not remove the
    // current point left over from the text.
    lib().cairo_new_path(_context);
    restoreContext();
    lib().g_object_unref(layout);
}

void CanvasRenderingContext2DImpl::fillText(const std::string& text, float x, float y, float maxWidth) {
    drawText(text, x, y, true);
}

void CanvasRenderingContext2DImpl::strokeText(const std::string& text, float x, float y, float maxWidth) {
    drawText(text, x, y, false);
}

// The colour is just stored; fillRect and fillText hand it to Cairo when they draw, so a change
// affects later drawing.
void CanvasRenderingContext2DImpl::setFillStyle(float r, float g, float b, float a) {
    _fillStyle = Color4F(r, g, b, a);
}

void CanvasRenderingContext2DImpl::setStrokeStyle(float r, float g, float b, float a) {
    _strokeStyle = Color4F(r, g, b, a);
}

void CanvasRenderingContext2DImpl::clearRect(float x, float y, float width, float height) {
    // The tests are written as negations so that NaN, which fails any comparison, also returns
    // here. A width of 0.9 floors to 0 and clears nothing.
    if (_imageData.isNull() || !(std::floor(width) >= 1.0f) || !(std::floor(height) >= 1.0f)) {
        return;
    }
    // Pending drawing has to land before the memory is written directly; otherwise it could appear
    // on top of the cleared pixels.
    if (_surface != nullptr) {
        lib().cairo_surface_flush(_surface);
    }
    std::memset(_imageData.getBytes(), 0, static_cast<size_t>(_imageData.getSize()));
    if (_surface != nullptr) {
        // Tells Cairo that the pixels changed behind its back, so it does not go on using anything
        // it cached from them.
        lib().cairo_surface_mark_dirty(_surface);
    }
}

void CanvasRenderingContext2DImpl::fillRect(float x, float y, float width, float height) {
    if (_context == nullptr) {
        return;
    }
    saveContext();
    // Starts from an empty path so that nothing but this rectangle is filled. A NaN side becomes
    // 0, which gives an empty rectangle.
    lib().cairo_new_path(_context);
    lib().cairo_rectangle(_context, finiteOrZero(x), finiteOrZero(y), finiteOrZero(width), finiteOrZero(height));
    lib().cairo_set_source_rgba(_context, _fillStyle.r, _fillStyle.g, _fillStyle.b, _fillStyle.a);
    lib().cairo_fill(_context);
    restoreContext();
}

// The drawing methods use this pair too. Their saves nest inside those of the script and are
// undone before they return, so the script's own depth is unchanged.
void CanvasRenderingContext2DImpl::saveContext() {
    if (_context != nullptr) {
        lib().cairo_save(_context);
        ++_saveDepth;
    }
}

void CanvasRenderingContext2DImpl::restoreContext() {
    // A restore without a matching save is ignored here and does not reach Cairo.
    if (_context != nullptr && _saveDepth > 0) {
        lib().cairo_restore(_context);
        --_saveDepth;
    }
}

void CanvasRenderingContext2DImpl::beginPath() {
    _path.clear();
}

void CanvasRenderingContext2DImpl::moveTo(float x, float y) {
    // Points are collected in _path and not sent to Cairo, because fillRect and drawText reset
    // Cairo's own path. A rectangle drawn between moveTo and stroke therefore does not lose the
    // segments.
    _path.push_back({true, finiteOrZero(x), finiteOrZero(y)});
}

void CanvasRenderingContext2DImpl::lineTo(float x, float y) {
    _path.push_back({false, finiteOrZero(x), finiteOrZero(y)});
}

void CanvasRenderingContext2DImpl::stroke() {
    if (_context == nullptr) {
        return;
    }
    saveContext();
    lib().cairo_new_path(_context);
    // The recorded points are replayed and kept, so a second stroke draws the same path again and
    // a later lineTo extends it. If the list starts with a lineTo, Cairo treats it as a move,
    // having no current point yet.
    for (const PathPoint& point : _path) {
        if (point.move) {
            lib().cairo_move_to(_context, point.x, point.y);
        } else {
            lib().cairo_line_to(_context, point.x, point.y);
        }
    }
    lib().cairo_set_source_rgba(_context, _strokeStyle.r, _strokeStyle.g, _strokeStyle.b, _strokeStyle.a);
    lib().cairo_set_line_width(_context, strokeWidth(_lineWidth));
    lib().cairo_stroke(_context);
    restoreContext();
}

} // namespace pellum2d
