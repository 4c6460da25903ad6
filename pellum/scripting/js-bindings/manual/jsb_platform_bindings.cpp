// jsb.loadFont on the platform font registry. A loaded font stays registered until the next
// script-engine clean-up; the family names it was asked for are remembered until then too.
#include "jsb_platform_bindings.h"

#include <algorithm>
#include <unordered_set>

#include "base/PMLog.h"
#include "jsb_conversions.h"
#include "jswrapper/SeApi.h"
#include "platform/PMFileUtils.h"
#include "platform/linux/PMFontRegistry.h"

namespace {

std::unordered_set<pellum2d::FontRegistry::FontId>& fontSet() {
    static std::unordered_set<pellum2d::FontRegistry::FontId> fonts = [] {
        std::unordered_set<pellum2d::FontRegistry::FontId> created;
        created.max_load_factor(1.0f);
        return created;
    }();
    return fonts;
}

void unregisterLoadedFonts() {
    for (pellum2d::FontRegistry::FontId id : fontSet()) {
        pellum2d::FontRegistry::unregisterFont(id);
    }
    fontSet().clear();
    getFontFamilyNameMap().clear();
}

bool JSB_loadFont(se::State& s) {
    const auto& args = s.args();
    size_t argc = args.size();
    if (argc < 1) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 1);
        return false;
    }
    s.rval().setNull();

    std::string originalFamilyName;
    bool ok = seval_to_std_string(args[0], &originalFamilyName);
    SE_PRECONDITION2(ok, false, "JSB_loadFont : Error processing argument: originalFamilyName");

    auto& familyMap = getFontFamilyNameMap();
    auto known = familyMap.find(originalFamilyName);
    if (known != familyMap.end()) {
        s.rval().setString(known->second);
        return true;
    }

    // A call without a source has nothing to load: it ends as a missing font.
    std::string source;
    if (argc >= 2) {
        ok = seval_to_std_string(args[1], &source);
        SE_PRECONDITION2(ok, false, "JSB_loadFont : Error processing argument: source");
    }
    const std::string fontPath = fontPathFromSource(source);

    pellum2d::FileUtils* files = pellum2d::FileUtils::getInstance();
    const std::string fullPath = files != nullptr ? files->fullPathForFilename(fontPath) : std::string();
    if (fullPath.empty()) {
        SE_LOGE("Font (%s) doesn't exist!", fontPath.c_str());
        return true;
    }

    std::string bytes;
    if (files->getContents(fullPath, &bytes) != pellum2d::FileUtils::Status::Ok || bytes.empty()) {
        SE_LOGE("load font (%s) failed!", source.c_str());
        return true;
    }

    const std::vector<std::string> before = pellum2d::FontRegistry::getAvailableFontFamilyNames();
    std::string error;
    pellum2d::FontRegistry::FontId font = pellum2d::FontRegistry::registerFont(fullPath, bytes, &error);
    if (font == 0) {
        SE_LOGE("Failed to load font: %s", error.c_str());
        return true;
    }
    const std::vector<std::string> after = pellum2d::FontRegistry::getAvailableFontFamilyNames();
    const std::string family = getFontFamilyByCompareAvailableFontFamilyNames(before, after);
    if (!family.empty()) {
        familyMap[originalFamilyName] = family;
        s.rval().setString(family);
    }
    fontSet().insert(font);
    return true;
}
SE_BIND_FUNC(JSB_loadFont)

} // namespace

namespace {

bool isCssSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isLineEnd(char c) {
    return c == '\n' || c == '\r';
}

size_t skipSpaces(const std::string& text, size_t at) {
    while (at < text.size() && isCssSpace(text[at])) ++at;
    return at;
}

// Whether text from `at` is blanks, a single quote, blanks and ")".
bool closesUrlAt(const std::string& text, size_t at) {
    at = skipSpaces(text, at);
    if (at >= text.size() || text[at] != '\'') return false;
    at = skipSpaces(text, at + 1);
    return at < text.size() && text[at] == ')';
}

} // namespace

std::string fontPathFromSource(const std::string& source) {
    // The first url( '<path>' ) whose path stays on one line; blanks around the path are not
    // part of it. A scan that meets a line end fails for every later url( before that line end
    // too, so the search goes on after it: the work stays linear in the length of the source.
    static const std::string kOpen = "url(";
    size_t searchFrom = 0;
    for (size_t open = source.find(kOpen); open != std::string::npos; open = source.find(kOpen, searchFrom)) {
        searchFrom = open + 1;
        size_t quote = skipSpaces(source, open + kOpen.size());
        if (quote >= source.size() || source[quote] != '\'') continue;
        const size_t start = skipSpaces(source, quote + 1);
        size_t at = start;
        while (at <= source.size()) {
            if (at < source.size() && isCssSpace(source[at])) {
                // A run of blanks either ends the path (closing quote after it) or belongs to it.
                const size_t runEnd = skipSpaces(source, at);
                if (closesUrlAt(source, runEnd)) return source.substr(start, at - start);
                bool lineEnd = false;
                for (size_t i = at; i < runEnd; ++i) lineEnd = lineEnd || isLineEnd(source[i]);
                if (lineEnd) break;
                at = runEnd;
                continue;
            }
            if (closesUrlAt(source, at)) return source.substr(start, at - start);
            if (at >= source.size()) break;
            ++at;
        }
        searchFrom = std::max(searchFrom, at);
    }
    return std::string();
}

std::string getFontFamilyByCompareAvailableFontFamilyNames(const std::vector<std::string>& before,
                                                           const std::vector<std::string>& after) {
    if (after.size() <= before.size()) {
        return std::string();
    }
    if (before.empty()) {
        return after.front();
    }
    for (const std::string& name : after) {
        if (std::find(before.begin(), before.end(), name) == before.end()) {
            return name;
        }
    }
    return after.back();
}

bool register_platform_bindings(se::Object* global) {
    se::Value jsbVal;
    if (!global->getProperty("jsb", &jsbVal) || !jsbVal.isObject()) {
        se::HandleObject created(se::Object::createPlainObject());
        global->setProperty("jsb", se::Value(created, false));
        jsbVal.setObject(created);
    }
    jsbVal.toObject()->defineFunction("loadFont", JSB_loadFontRegistry);
    se::ScriptEngine::getInstance()->addBeforeCleanupHook(unregisterLoadedFonts);
    return true;
}
