// jsb.loadFont on the platform font registry. A loaded font stays registered until the next
// script-engine clean-up; the family names it was asked for are remembered until then too.
#include "jsb_platform_bindings.h"

#include <algorithm>
#include <regex>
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

// The file path of a CSS-style source such as url('fonts/title.ttf'); only single quotes.
std::string fontPathFromSource(const std::string& source) {
    static const std::regex pattern("url\\(\\s*'\\s*(.*?)\\s*'\\s*\\)", std::regex::ECMAScript);
    std::smatch match;
    if (std::regex_search(source, match, pattern)) {
        return match[1].str();
    }
    return std::string();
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
