// Fonts registered at run time for the whole process: a font file is checked with FreeType and
// added to the process's fontconfig configuration as an application font, so that text drawing
// (which asks fontconfig) finds its family. The script function jsb.loadFont is the caller.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace pellum2d {

class FontRegistry {
public:
    // Identifies one registration; 0 is never a valid font.
    using FontId = uint64_t;

    // Every font family the configuration lists (system and registered fonts), one name per
    // family, sorted by byte value.
    static std::vector<std::string> getAvailableFontFamilyNames();

    // Registers the font in bytes, which were read from fullPath. Returns 0 and describes the
    // reason in *error when the bytes are no font, when the same font is registered already, or
    // when fontconfig refuses the file.
    static FontId registerFont(const std::string& fullPath, const std::string& bytes, std::string* error);

    // Removes one registration; false when id is not registered.
    static bool unregisterFont(FontId id);

    // Number of fonts registered now.
    static size_t getRegisteredFontCount();

    // Changes whenever a font is registered or removed, so that text layers that cache the
    // font configuration know when to read it again.
    static uint64_t getGeneration();
};

} // namespace pellum2d

// Script family name -> the family name the font configuration lists for it. Filled by
// jsb.loadFont, read by the canvas when it creates a font.
std::unordered_map<std::string, std::string>& getFontFamilyNameMap();
