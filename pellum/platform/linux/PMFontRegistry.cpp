// Run-time font registration on fontconfig, with FreeType checking that the bytes are a font.
// fontconfig cannot remove one application font, so removing one clears the application fonts
// and adds back the ones still registered; this registry is the only place that adds them.
#include "platform/linux/PMFontRegistry.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <functional>
#include <set>
#include <vector>

#include "base/PMLog.h"
#include "platform/linux/PMFontconfigLibrary.h"

namespace pellum2d {

namespace {

// Keeps a process-wide list of fonts added at run time in step with fontconfig's application
// fonts. registerFont parses the bytes with FreeType, looks for a duplicate by size and hash, then
// hands the path to fontconfig; a font that passes all three gets an id, a list entry and a new
// generation. unregisterFont drops the entry and rebuilds fontconfig's side from the paths left.
// The list and both counters are shared without a lock, so calls must stay on one thread.
struct RegisteredFont {
    FontRegistry::FontId id = 0;
    std::string path;
    // Identity of the font's bytes: the same file under another name is the same font.
    size_t size = 0;
    size_t hash = 0;
};

std::vector<RegisteredFont>& registeredFonts() {
    static std::vector<RegisteredFont> fonts;
    return fonts;
}

// Starts at 1 because registerFont returns 0 for failure, and only counts up, so a removed font's
// id is not handed out again.
FontRegistry::FontId s_nextId = 1;
uint64_t s_generation = 0;

// Names the platform would not hand over whole (they must fit 256 bytes with their end byte).
constexpr size_t kMaxFamilyNameBytes = 255;

// Opens face 0 straight from memory, so bytes must outlive the face. *error is written only on
// failure: registerFont takes a reason that is still empty as consent.
bool isReadableFont(const std::string& bytes, std::string* error) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        *error = "FreeType could not start";
        return false;
    }
    FT_Face face = nullptr;
    FT_Error err = FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.data()),
                                      static_cast<FT_Long>(bytes.size()), 0, &face);
    bool ok = err == 0 && face != nullptr;
    // FreeType can open a face that has no family name; it is refused here because text drawing
    // finds fonts by family.
    if (ok && face->family_name == nullptr) {
        ok = false;
    }
    if (face != nullptr) {
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    if (!ok) {
        *error = "the data is not a font file";
    }
    return ok;
}

bool addToConfiguration(const std::string& path) {
    // The null configuration stands for fontconfig's current one. A library that did not load
    // gives false too, like a refused file.
    const FontconfigLibrary* fc = fontconfigLibrary();
    return fc && fc->configAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(path.c_str())) == FcTrue;
}

} // namespace

std::vector<std::string> FontRegistry::getAvailableFontFamilyNames() {
    std::set<std::string> names;
    const FontconfigLibrary* fc = fontconfigLibrary();
    if (!fc) return {};
    FcPattern* pattern = fc->patternCreate();
    // The empty pattern matches every font; the object set, ended by the null, limits what is
    // listed to the family.
    FcObjectSet* objects = fc->objectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fonts = (pattern && objects) ? fc->fontList(nullptr, pattern, objects) : nullptr;
    if (fonts != nullptr) {
        for (int i = 0; i < fonts->nfont; ++i) {
            FcChar8* family = nullptr;
            if (fc->patternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch || family == nullptr) {
                continue;
            }
            const char* text = reinterpret_cast<const char*>(family);
            if (std::strlen(text) > kMaxFamilyNameBytes) {
                continue;
            }
            // The text belongs to the font set, so it is copied before fontSetDestroy. Regular and
            // bold files of one family collapse into one entry.
            names.insert(text);
        }
        fc->fontSetDestroy(fonts);
    }
    if (objects != nullptr) {
        fc->objectSetDestroy(objects);
    }
    if (pattern != nullptr) {
        fc->patternDestroy(pattern);
    }
    return std::vector<std::string>(names.begin(), names.end());
}

FontRegistry::FontId FontRegistry::registerFont(const std::string& fullPath, const std::string& bytes,
                                                std::string* error) {
    std::string reason;
    if (bytes.empty()) {
        reason = "the font file is empty";
    } else if (isReadableFont(bytes, &reason)) {
        const size_t hash = std::hash<std::string>()(bytes);
        for (const RegisteredFont& font : registeredFonts()) {
            if (font.size == bytes.size() && font.hash == hash) {
                reason = "the font is already registered";
                break;
            }
        }
        if (reason.empty()) {
            if (!addToConfiguration(fullPath)) {
                reason = "fontconfig could not add the font file";
            } else {
                RegisteredFont font;
                // Taken only after fontconfig accepted the file, so a failed attempt uses up no
                // id.
                font.id = s_nextId++;
                // unregisterFont adds the font again from this path, so the file must stay there
                // while registered.
                font.path = fullPath;
                font.size = bytes.size();
                font.hash = hash;
                registeredFonts().push_back(font);
                ++s_generation;
                return font.id;
            }
        }
    }
    if (error != nullptr) {
        *error = reason;
    }
    return 0;
}

bool FontRegistry::unregisterFont(FontId id) {
    auto& fonts = registeredFonts();
    auto it = fonts.begin();
    while (it != fonts.end() && it->id != id) {
        ++it;
    }
    if (it == fonts.end()) {
        return false;
    }
    // Erased before the rebuild, which walks what is left: with 1, 2 and 3 registered, removing 2
    // adds back 1 and 3.
    fonts.erase(it);
    ++s_generation;
    if (const FontconfigLibrary* fc = fontconfigLibrary()) fc->configAppFontClear(nullptr);
    for (const RegisteredFont& font : fonts) {
        // A font that fails here keeps its entry, so it still counts as registered and the next
        // removal tries it again.
        if (!addToConfiguration(font.path)) {
            log("FontRegistry: the font %s could not be added again", font.path.c_str());
        }
    }
    return true;
}

size_t FontRegistry::getRegisteredFontCount() {
    return registeredFonts().size();
}

uint64_t FontRegistry::getGeneration() {
    // Compare for difference only: adding a font and removing it restores the count but moves this
    // by 2.
    return s_generation;
}

} // namespace pellum2d

std::unordered_map<std::string, std::string>& getFontFamilyNameMap() {
    static std::unordered_map<std::string, std::string> names = [] {
        std::unordered_map<std::string, std::string> created;
        created.max_load_factor(1.0f);
        return created;
    }();
    return names;
}
