// Fuzz target: font bytes opened as a face from memory, then glyphs (plain and distance field)
// and kerning of the first characters its charmap offers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "text/PMFontFreeType.h"

namespace {

void checkGlyph(const std::shared_ptr<pellum2d::GlyphBitmap>& g)
{
    if (!g) return;
    const size_t expected = static_cast<size_t>(g->getWidth()) * g->getHeight() * pellum2d::PixelModeSize(g->getPixelMode());
    if (g->getWidth() < 0 || g->getHeight() < 0 || g->getPixels().size() != expected ||
        g->getPixelMode() != pellum2d::PixelMode::Alpha8) {
        abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto bytes = std::make_shared<pellum2d::Data>();
    bytes->copy(data, static_cast<ssize_t>(size));
    // Small sizes keep each run cheap; the outline-size guard is what protects larger ones.
    pellum2d::FontFreeType font("fuzz.ttf", size > 0 ? 8 + data[0] % 24 : 12, nullptr);
    if (!font.loadFontFromData(bytes)) {
        return 0;
    }
    std::u32string text = U"AV _";
    FT_UInt index = 0;
    FT_ULong code = FT_Get_First_Char(font.getFace(), &index);
    for (int i = 0; i < 8 && index != 0; ++i) {
        text.push_back(static_cast<char32_t>(code));
        code = FT_Get_Next_Char(font.getFace(), code, &index);
    }
    auto kerning = font.getHorizontalKerningForUTF32Text(text);
    if (kerning && kerning->size() != text.size()) abort();
    for (char32_t c : text) {
        checkGlyph(font.getNormalGlyphBitmap(c));
        checkGlyph(font.getSDFGlyphBitmap(c));
    }
    return 0;
}
