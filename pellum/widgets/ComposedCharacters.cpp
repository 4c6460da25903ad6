// UTF-16 lengths and grapheme-cluster cuts, with Pango's text boundaries.
#include "widgets/ComposedCharacters.h"

#include <pango/pango.h>

#include <vector>

#include "base/PMLazyLibrary.h"
#include "base/PMStringUtils.h"

namespace pellum2d {

namespace {

struct PangoBreaks {
    decltype(&::pango_get_log_attrs) get_log_attrs;
    decltype(&::pango_language_get_default) language_get_default;
};

bool load(PangoBreaks& t)
{
    LazyLibrary pango("libpango-1.0.so.0", "the edit box cuts long text between code points only");
    // The table counts as loaded only when the library opens and both functions are found.
    return pango.open() && pango.bind("pango_get_log_attrs", &t.get_log_attrs) &&
           pango.bind("pango_language_get_default", &t.language_get_default);
}

size_t unitsOf(char32_t c)
{
    return c > 0xFFFF ? 2 : 1;
}

} // namespace

size_t utf16Length(const std::string& utf8)
{
    std::u32string text;
    // Text that does not decode is counted in bytes instead.
    if (!StringUtils::UTF8ToUTF32(utf8, text)) return utf8.size();
    size_t units = 0;
    for (char32_t c : text) units += unitsOf(c);
    return units;
}

size_t composedSequenceStart(const std::string& utf8, size_t utf16Index)
{
    std::u32string text;
    // For text that does not decode the cut falls at its end, so all of it is kept.
    if (!StringUtils::UTF8ToUTF32(utf8, text)) return utf8.size();
    // The code point that holds the unit: the low half of a pair belongs to its high half.
    size_t units = 0;
    size_t point = 0;
    for (; point < text.size(); ++point) {
        // With the letter a followed by U+1F600, index 2 is the emoji's second unit: 1 + 2 > 2
        // stops the walk at point 1.
        if (units + unitsOf(text[point]) > utf16Index) break;
        units += unitsOf(text[point]);
    }
    if (point >= text.size()) return utf8.size();
    if (const PangoBreaks* pango = loadOnce(&load)) {
        // One entry for each code point and one for the end of the text, so attrs and text share
        // an index. For e followed by U+0301, a point at the mark steps back from 1 to 0.
        std::vector<PangoLogAttr> attrs(text.size() + 1);
        pango->get_log_attrs(utf8.data(), static_cast<int>(utf8.size()), -1, pango->language_get_default(),
                             attrs.data(), static_cast<int>(attrs.size()));
        while (point > 0 && !attrs[point].is_cursor_position) --point;
    }
    // Turns the code point index into a byte offset by adding up UTF-8 lengths: U+00E9 and U+1F600
    // before the cut give 2 + 4 = 6.
    size_t bytes = 0;
    for (size_t i = 0; i < point; ++i) {
        const char32_t c = text[i];
        bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    }
    return bytes;
}

} // namespace pellum2d
