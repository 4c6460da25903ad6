// The script globals: the `jsb` namespace and its utility functions, `__gl`, the platform
// queries (`__getPlatform` and its family), restart and close, and `performance.now`.
#include "jsb_global.h"
#include "jsb_global_internal.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "base/PMAutoreleasePool.h"
#include "base/PMData.h"
#include "base/PMLog.h"
#include "jsb_conversions.h"
#include "jsb_image_loader.h"
#include "jsb_precondition.h"
#include "jsb_script_loader.h"
#include "jswrapper/SeApi.h"
#include "platform/PMApplication.h"
#include "platform/image/PMImage.h"
#include "platform/linux/PMRunLoop.h"
#include "widgets/EditBox.h"

using pellum2d::Application;
using pellum2d::Data;
using pellum2d::Image;

// Holds one counted reference from registration until the after-cleanup hook or the next
// registration drops it. Both drops also set it to null, so the same reference is not given back
// twice.
se::Object* __glObj = nullptr;

namespace {

// The position in this table is the language number: `JSB_getCurrentLanguage` casts the
// application's language value to int and uses it as the index. A new code belongs at the position
// of its number, since an insertion in the middle would shift each code after it.
const char* const kLanguageCodes[] = {"en", "zh", "fr", "it", "de", "es", "du", "ru", "ko", "ja",
                                      "hu", "pt", "ar", "no", "pl", "tr", "uk", "ro", "bg"};

// `function` is the name the script knows, so the log line points at the script call. A null
// return means the message is already logged. Callers then skip the application call and still
// report success, so a script does not fail because no application exists.
Application* applicationOrLog(const char* function) {
    Application* app = Application::getInstance();
    if (app == nullptr) {
        pellum2d::log("%s: there is no application", function);
    }
    return app;
}

} // namespace

namespace pellum2d {
namespace jsbinternal {

// The limit comes from the table's own size, so it follows when codes are added. With the present
// 19 entries, 0 to 18 are valid: 1 gives "zh", while -1 and 19 give "unknown". The results are
// string literals that the caller must not free.
const char* languageCodeForNumber(int language) {
    if (language < 0 || language >= static_cast<int>(sizeof(kLanguageCodes) / sizeof(kLanguageCodes[0]))) {
        return "unknown";
    }
    return kLanguageCodes[language];
}

} // namespace jsbinternal
} // namespace pellum2d

namespace {

// ---- jsb functions ----------------------------------------------------------------------------

bool JSB_garbageCollect(se::State& s) {
    se::ScriptEngine::getInstance()->garbageCollect();
    return true;
}
// The macro makes the `JSB_garbageCollectRegistry` symbol that the registration below passes to
// `defineFunction`. The function itself is not handed to the engine directly, so each new binding
// needs this line too.
SE_BIND_FUNC(JSB_garbageCollect)

// Case-blind name order: the first differing lower-cased character decides, a prefix first.
bool classNameLess(const std::string& a, const std::string& b) {
    // The casts matter because `tolower` is undefined for negative values, which a plain char
    // above 127 may be. "gfx" sorts before "Node" because 'g' comes before 'n'. Names that differ
    // just in case count as equal, and the sort leaves their relative order open.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return tolower(static_cast<unsigned char>(x)) < tolower(static_cast<unsigned char>(y));
    });
}

// Logs each native pointer with the class name of its script object, sorted by name. The entries
// are copied to a vector first so that they can be sorted without touching the map. The pointers
// are printed and not followed.
bool JSB_dumpNativePtrToSeObjectMap(se::State& s) {
    pellum2d::log(">>> total: %d, Dump (native -> jsobj) map begin",
                  static_cast<int>(se::NativePtrToObjectMap::size()));
    std::vector<std::pair<std::string, void*>> entries;
    // The map may not exist yet, in which case the dump has its two total lines and nothing
    // between them.
    if (se::NativePtrToObjectMap::instance() != nullptr) {
        for (const auto& entry : *se::NativePtrToObjectMap::instance()) {
            // An entry with no script object or no class is kept under an empty name, which sorts
            // ahead of the others, so the number of lines still matches the total.
            se::Class* cls = entry.second != nullptr ? entry.second->_getClass() : nullptr;
            entries.emplace_back(cls != nullptr ? cls->getName() : std::string(), entry.first);
        }
    }
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return classNameLess(a.first, b.first); });
    for (const auto& entry : entries) {
        pellum2d::log("%s: %p", entry.first.c_str(), entry.second);
    }
    pellum2d::log(">>> total: %d, nonRefMap: %d, Dump (native -> jsobj) map end",
                  static_cast<int>(se::NativePtrToObjectMap::size()),
                  static_cast<int>(se::NonRefNativePtrCreatedByCtorMap::size()));
    return true;
}
SE_BIND_FUNC(JSB_dumpNativePtrToSeObjectMap)

bool js_loadImage(se::State& s) {
    const auto& args = s.args();
    if (args.size() != 2) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", static_cast<int>(args.size()), 2);
        return false;
    }
    std::string path;
    bool ok = seval_to_std_string(args[0], &path);
    SE_PRECONDITION2(ok, false, "js_loadImage : Error processing arguments");
    // The second argument is handed on as it came, without a type check here, and the loader's own
    // result becomes the result of the binding.
    return jsb_global_load_image(path, args[1]);
}
SE_BIND_FUNC(js_loadImage)

bool js_saveImageData(se::State& s) {
    const auto& args = s.args();
    if (args.size() != 4) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", static_cast<int>(args.size()), 4);
        return false;
    }
    Data data;
    uint32_t width = 0;
    uint32_t height = 0;
    std::string path;
    // The conversion stands to the left of `&& ok` in the lines below, so each argument is
    // converted even after an earlier one failed, and one failure keeps `ok` false to the end.
    bool ok = seval_to_Data(args[0], &data);
    ok = seval_to_uint32(args[1], &width) && ok;
    ok = seval_to_uint32(args[2], &height) && ok;
    ok = seval_to_std_string(args[3], &path) && ok;
    SE_PRECONDITION2(ok, false, "js_saveImageData : Error processing arguments");

    // A picture of fewer bytes than its size would be saved from memory it does not have.
    const uint64_t needed = static_cast<uint64_t>(width) * height * 4;
    // An empty buffer counts as zero bytes, so it is refused for a picture with any pixels. At
    // four bytes per pixel, 100 x 50 needs 20000 bytes; a longer buffer is accepted.
    const uint64_t have = data.isNull() ? 0 : static_cast<uint64_t>(data.getSize());
    // The image takes its sizes as int, hence the upper limit. The limit also makes the byte count
    // reliable: the largest allowed square, 2147483647 on each side, needs slightly less than 2^64
    // bytes. A product that wrapped around must come from a larger side, which is refused here
    // whatever `have` says.
    if (width > static_cast<uint32_t>(std::numeric_limits<int>::max()) ||
        height > static_cast<uint32_t>(std::numeric_limits<int>::max()) || have < needed) {
        pellum2d::log("jsb.saveImageData: %u x %u pixels need %llu bytes, got %llu; %s not written", width, height,
                      static_cast<unsigned long long>(needed), static_cast<unsigned long long>(have), path.c_str());
        // A refused picture is an ordinary result for the script, false, as is a failed save. The
        // binding itself returns true, unlike for wrong arguments, where it returns false.
        s.rval().setBoolean(false);
        return true;
    }
    auto* image = new Image();
    image->initWithRawData(data.getBytes(), data.getSize(), static_cast<int>(width), static_cast<int>(height), 8,
                           false);
    s.rval().setBoolean(image->saveToFile(path, false));
    // Gives back the reference that came with `new`; the image must not be used after this line.
    image->release();
    return true;
}
SE_BIND_FUNC(js_saveImageData)

bool js_setDebugViewText(se::State& s) {
    const auto& args = s.args();
    if (args.size() != 2) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", static_cast<int>(args.size()), 2);
        return false;
    }
    int32_t index = 0;
    bool ok = seval_to_int32(args[0], &index);
    SE_PRECONDITION2(ok, false, "Convert arg0 index failed!");
    std::string text;
    ok = seval_to_std_string(args[1], &text);
    SE_PRECONDITION2(ok, false, "Convert arg1 text failed!");
    return true;
}
SE_BIND_FUNC(js_setDebugViewText)

bool JSB_openDebugView(se::State& s) {
    return true;
}
SE_BIND_FUNC(JSB_openDebugView)

bool JSB_disableBatchGLCommandsToNative(se::State& s) {
    return true;
}
SE_BIND_FUNC(JSB_disableBatchGLCommandsToNative)

// The one-argument calls handed to the application: the argument is checked and converted as
// every binding does (the report names the binding, `function`), then given to `call` when
// there is an application to take it.
template <typename T, typename Call>
bool callApplicationWithArgument(se::State& s, const char* function, const char* logName,
                                 bool (*convert)(const se::Value&, T*), const char* invalidMessage, Call call) {
    // Arguments after the first are ignored. The count in the error below can be a literal 0
    // because an empty list is the one case that gets there.
    const auto& args = s.args();
    if (args.empty()) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", 0, 1);
        return false;
    }
    T value{};
    // `function` is passed in because `__FUNCTION__` written here would name this helper and not
    // the binding. The message goes through "%s" so that a percent sign in it is not read as a
    // format. The check comes before the application lookup, so a bad argument fails even when
    // there is no application.
    JSB_PRECONDITION_IN(function, convert(args[0], &value), "%s", invalidMessage);
    if (Application* app = applicationOrLog(logName)) {
        call(app, value);
    }
    return true;
}

bool JSB_openURL(se::State& s) {
    return callApplicationWithArgument<std::string>(s, __FUNCTION__, "jsb.openURL", seval_to_std_string,
                                                    "url is invalid!",
                                                    [](Application* app, const std::string& url) { app->openURL(url); });
}
SE_BIND_FUNC(JSB_openURL)

bool JSB_copyTextToClipboard(se::State& s) {
    return callApplicationWithArgument<std::string>(
        s, __FUNCTION__, "jsb.copyTextToClipboard", seval_to_std_string, "text is invalid!",
        [](Application* app, const std::string& text) { app->copyTextToClipboard(text); });
}
SE_BIND_FUNC(JSB_copyTextToClipboard)

bool JSB_setPreferredFramesPerSecond(se::State& s) {
    // The type is written out because it picks the value that the converter fills:
    // `seval_to_int32` needs an `int32_t` to write to, as `seval_to_std_string` needs a string in
    // the two bindings above.
    return callApplicationWithArgument<int32_t>(
        s, __FUNCTION__, "jsb.setPreferredFramesPerSecond", seval_to_int32, "fps is invalid!",
        [](Application* app, int32_t fps) { app->setPreferredFramesPerSecond(fps); });
}
SE_BIND_FUNC(JSB_setPreferredFramesPerSecond)

// Reads one option key: a required key must be present, an optional one is checked only when
// present; either must then have the wanted type.
enum class OptionType { String, Number, Boolean };

// The result says whether the option is acceptable, `*present` whether it was there. For a missing
// optional key the result is true and `*present` false, so the caller must test `*present` before
// reading `out`. With null `options` each key counts as missing. Types are not converted: the
// string "12" fails as a Number.
bool readOption(se::Object* options, const char* key, OptionType type, bool required, se::Value* out, bool* present) {
    *present = options != nullptr && options->getProperty(key, out);
    if (!*present) {
        return !required;
    }
    switch (type) {
        case OptionType::String: return out->isString();
        case OptionType::Number: return out->isNumber();
        case OptionType::Boolean: return out->isBoolean();
    }
    return false;
}

// Checks the options one by one and stops at the first bad one. The box is shown after the last
// check, so a rejected call leaves the screen as it was. The smallest accepted object has
// `defaultValue`, `maxLength` and `multiple`, for example "", 20 and false.
bool JSB_showInputBox(se::State& s) {
    const auto& args = s.args();
    if (args.size() != 1) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", static_cast<int>(args.size()), 1);
        return false;
    }
    // A non-object argument has none of the keys: it fails on the first one.
    se::Object* options = args[0].isObject() ? args[0].toObject() : nullptr;
    pellum2d::EditBox::ShowInfo info;
    se::Value value;
    bool present = false;

    SE_PRECONDITION2(readOption(options, "defaultValue", OptionType::String, true, &value, &present), false,
                     "defaultValue is invalid!");
    info.defaultValue = value.toString();
    SE_PRECONDITION2(readOption(options, "maxLength", OptionType::Number, true, &value, &present), false,
                     "maxLength is invalid!");
    info.maxLength = value.toInt32();
    SE_PRECONDITION2(readOption(options, "multiple", OptionType::Boolean, true, &value, &present), false,
                     "multiple is invalid!");
    info.isMultiline = value.toBoolean();

    // From here on the keys are optional. `value` and `present` are shared by all the reads, so
    // each result must be copied before the next read. An absent key leaves the default of
    // `ShowInfo` in place.
    SE_PRECONDITION2(readOption(options, "confirmHold", OptionType::Boolean, false, &value, &present), false,
                     "confirmHold is invalid!");
    if (present) info.confirmHold = value.toBoolean();
    SE_PRECONDITION2(readOption(options, "confirmType", OptionType::String, false, &value, &present), false,
                     "confirmType is invalid!");
    if (present) info.confirmType = value.toString();
    SE_PRECONDITION2(readOption(options, "inputType", OptionType::String, false, &value, &present), false,
                     "inputType is invalid!");
    if (present) info.inputType = value.toString();
    SE_PRECONDITION2(readOption(options, "originX", OptionType::Number, false, &value, &present), false,
                     "originX is invalid!");
    if (present) info.x = value.toInt32();
    SE_PRECONDITION2(readOption(options, "originY", OptionType::Number, false, &value, &present), false,
                     "originY is invalid!");
    if (present) info.y = value.toInt32();
    SE_PRECONDITION2(readOption(options, "width", OptionType::Number, false, &value, &present), false,
                     "width is invalid!");
    if (present) info.width = value.toInt32();
    SE_PRECONDITION2(readOption(options, "height", OptionType::Number, false, &value, &present), false,
                     "height is invalid!");
    if (present) info.height = value.toInt32();

    pellum2d::EditBox::show(info);
    return true;
}
SE_BIND_FUNC(JSB_showInputBox)

bool JSB_hideInputBox(se::State& s) {
    pellum2d::EditBox::hide();
    return true;
}
SE_BIND_FUNC(JSB_hideInputBox)

bool JSB_updateInputBoxRect(se::State& s) {
    const auto& args = s.args();
    if (args.size() != 4) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", static_cast<int>(args.size()), 4);
        return false;
    }
    // All four values must be numbers already; a numeric string is refused. The checks finish
    // before the box is touched, so a bad height does not leave it half moved.
    SE_PRECONDITION2(args[0].isNumber(), false, "x is invalid!");
    SE_PRECONDITION2(args[1].isNumber(), false, "y is invalid!");
    SE_PRECONDITION2(args[2].isNumber(), false, "width is invalid!");
    SE_PRECONDITION2(args[3].isNumber(), false, "height is invalid!");
    pellum2d::EditBox::updateRect(args[0].toInt32(), args[1].toInt32(), args[2].toInt32(), args[3].toInt32());
    return true;
}
SE_BIND_FUNC(JSB_updateInputBoxRect)

// ---- global functions -------------------------------------------------------------------------

bool JSB_getPlatform(se::State& s) {
    // Without an application the result stays unset while the call still succeeds, so a script
    // must be ready for a missing value. The other application queries below follow the same
    // pattern.
    if (Application* app = applicationOrLog("__getPlatform")) {
        s.rval().setInt32(static_cast<int32_t>(app->getPlatform()));
    }
    return true;
}
SE_BIND_FUNC(JSB_getPlatform)

bool JSB_getOS(se::State& s) {
    s.rval().setString("iOS");
    return true;
}
SE_BIND_FUNC(JSB_getOS)

bool JSB_getOSVersion(se::State& s) {
    if (Application* app = applicationOrLog("__getOSVersion")) {
        s.rval().setString(app->getSystemVersion());
    }
    return true;
}
SE_BIND_FUNC(JSB_getOSVersion)

bool JSB_getCurrentLanguage(se::State& s) {
    if (Application* app = applicationOrLog("__getCurrentLanguage")) {
        // The code comes from the table above, by number, and a number outside it reads as
        // "unknown". `__getCurrentLanguageCode` differs: it passes on the application's own
        // string.
        s.rval().setString(pellum2d::jsbinternal::languageCodeForNumber(static_cast<int>(app->getCurrentLanguage())));
    }
    return true;
}
SE_BIND_FUNC(JSB_getCurrentLanguage)

bool JSB_getCurrentLanguageCode(se::State& s) {
    if (Application* app = applicationOrLog("__getCurrentLanguageCode")) {
        s.rval().setString(app->getCurrentLanguageCode());
    }
    return true;
}
SE_BIND_FUNC(JSB_getCurrentLanguageCode)

bool JSB_getVersion(se::State& s) {
    return true;
}
SE_BIND_FUNC(JSB_getVersion)

// Restarting or ending tears the engine down, which must not happen while it is inside the
// script call that asked for it: both run from the main queue once the call has returned.
bool JSB_restartVM(se::State& s) {
    // The application is looked up when the task runs, not when it is posted. The lambda therefore
    // keeps no pointer that could go stale in between, and an application that is gone by then is
    // logged.
    pellum2d::RunLoop::getInstance()->post([] {
        if (Application* app = applicationOrLog("__restartVM")) {
            app->restart();
        }
    });
    return true;
}
SE_BIND_FUNC(JSB_restartVM)

bool JSB_cleanScript(se::State& s) {
    return true;
}
SE_BIND_FUNC(JSB_cleanScript)

bool JSB_isObjectValid(se::State& s) {
    const auto& args = s.args();
    if (args.size() != 1) {
        SE_REPORT_ERROR("Invalid number of arguments: %d. Expecting: 1", static_cast<int>(args.size()));
        return false;
    }
    void* nativePtr = nullptr;
    // The conversion result is not looked at, because `nativePtr` starts as null: an argument that
    // yields no native pointer gives false instead of an error.
    seval_to_native_ptr(args[0], &nativePtr);
    s.rval().setBoolean(nativePtr != nullptr);
    return true;
}
SE_BIND_FUNC(JSB_isObjectValid)

bool JSB_close(se::State& s) {
    // Returns to the script at once, so statements after `close()` in the same call still run
    // before the application ends.
    pellum2d::RunLoop::getInstance()->post([] {
        if (Application* app = applicationOrLog("close")) {
            app->end();
        }
    });
    return true;
}
SE_BIND_FUNC(JSB_close)

bool js_performance_now(se::State& s) {
    auto elapsed = std::chrono::steady_clock::now() - se::ScriptEngine::getInstance()->getStartTime();
    // Whole microseconds first, then milliseconds: 1234567 ns becomes 1234 and is returned as
    // 1.234. The integer division drops the rest below a microsecond. The steady clock keeps the
    // value from jumping when the system time is changed.
    int64_t microseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() / 1000;
    s.rval().setNumber(static_cast<double>(microseconds) * 0.001);
    return true;
}
SE_BIND_FUNC(js_performance_now)

} // namespace

// Fills the global object with the `jsb`, `__gl` and `performance` objects and the free functions.
// It may run again for a new script engine: references left from an earlier run are dropped before
// new ones are taken. `__jsbObj` and `__glObj` must be set before the functions and the cleanup
// hook that depend on them.
bool jsb_register_global_variables(se::Object* global) {
    jsb_open_image_loader();
    jsb_register_script_loaders(global);

    if (__jsbObj != nullptr) {
        __jsbObj->decRef();
        __jsbObj = nullptr;
    }
    se::Value jsbVal;
    // An existing `jsb` object is adopted, so whatever was already defined on it survives. The
    // extra reference is needed because `jsbVal` holds the object just until this function
    // returns.
    if (global->getProperty("jsb", &jsbVal) && jsbVal.isObject()) {
        __jsbObj = jsbVal.toObject();
        __jsbObj->incRef();
    } else {
        __jsbObj = se::Object::createPlainObject();
        global->setProperty("jsb", se::Value(__jsbObj));
    }

    se::Class* glContextClass = se::Class::create("WebGLRenderingContext", global, nullptr, nullptr);
    if (glContextClass != nullptr) {
        // The class has to be installed before an object can be made from it below.
        glContextClass->install();
    }
    if (__glObj != nullptr) {
        __glObj->decRef();
        __glObj = nullptr;
    }
    __glObj = glContextClass != nullptr ? se::Object::createObjectWithClass(glContextClass) : nullptr;
    if (__glObj == nullptr) {
        // The WebGL layer still needs an object to fill.
        pellum2d::log("jsb_register_global_variables: the WebGLRenderingContext class could not be made");
        __glObj = se::Object::createPlainObject();
    }
    global->setProperty("__gl", se::Value(__glObj));

    // The first argument is the name that scripts call and the second the symbol made by
    // `SE_BIND_FUNC`. Renaming a C++ function is harmless to scripts, but changing one of these
    // strings is not.
    __jsbObj->defineFunction("garbageCollect", JSB_garbageCollectRegistry);
    __jsbObj->defineFunction("dumpNativePtrToSeObjectMap", JSB_dumpNativePtrToSeObjectMapRegistry);
    __jsbObj->defineFunction("loadImage", js_loadImageRegistry);
    __jsbObj->defineFunction("saveImageData", js_saveImageDataRegistry);
    __jsbObj->defineFunction("setDebugViewText", js_setDebugViewTextRegistry);
    __jsbObj->defineFunction("openDebugView", JSB_openDebugViewRegistry);
    __jsbObj->defineFunction("disableBatchGLCommandsToNative", JSB_disableBatchGLCommandsToNativeRegistry);
    __jsbObj->defineFunction("openURL", JSB_openURLRegistry);
    __jsbObj->defineFunction("copyTextToClipboard", JSB_copyTextToClipboardRegistry);
    __jsbObj->defineFunction("setPreferredFramesPerSecond", JSB_setPreferredFramesPerSecondRegistry);
    __jsbObj->defineFunction("showInputBox", JSB_showInputBoxRegistry);
    __jsbObj->defineFunction("hideInputBox", JSB_hideInputBoxRegistry);
    __jsbObj->defineFunction("updateInputBoxRect", JSB_updateInputBoxRectRegistry);

    global->defineFunction("__getPlatform", JSB_getPlatformRegistry);
    global->defineFunction("__getOS", JSB_getOSRegistry);
    global->defineFunction("__getOSVersion", JSB_getOSVersionRegistry);
    global->defineFunction("__getCurrentLanguage", JSB_getCurrentLanguageRegistry);
    global->defineFunction("__getCurrentLanguageCode", JSB_getCurrentLanguageCodeRegistry);
    global->defineFunction("__getVersion", JSB_getVersionRegistry);
    global->defineFunction("__restartVM", JSB_restartVMRegistry);
    global->defineFunction("__cleanScript", JSB_cleanScriptRegistry);
    global->defineFunction("__isObjectValid", JSB_isObjectValidRegistry);
    global->defineFunction("close", JSB_closeRegistry);

    {
        // The handle gives up its own reference at the closing brace; the property on the global
        // object then keeps `performance` alive. No C++ global is needed for it, unlike the two
        // objects above.
        se::HandleObject performance(se::Object::createPlainObject());
        if (!performance.isEmpty()) {
            performance->defineFunction("now", js_performance_nowRegistry);
            global->setProperty("performance", se::Value(performance.get()));
        }
    }

    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    // A script exception left pending by the steps above would otherwise show up in the first
    // script that runs later.
    engine->clearException();

    // Runs after the engine has cleaned up. Besides emptying the current autorelease pool and the
    // module cache, it drops both global references and nulls them, so the next registration
    // starts without pointers to objects of the old engine.
    engine->addAfterCleanupHook([]() {
        pellum2d::PoolManager::getInstance()->getCurrentPool()->clear();
        jsb_clear_module_cache();
        if (__jsbObj != nullptr) {
            __jsbObj->decRef();
            __jsbObj = nullptr;
        }
        if (__glObj != nullptr) {
            __glObj->decRef();
            __glObj = nullptr;
        }
    });
    return true;
}

// Copies the function `pm.Class.extend` onto the class `clsName` in the namespace `ns`. With "gfx"
// and "Device", for example, `gfx.Device.extend` becomes the very same function object. `pm.Class`
// must therefore exist already, so the script that defines it has to run first.
bool jsb_set_extend_property(const char* ns, const char* clsName) {
    se::Object* global = se::ScriptEngine::getInstance()->getGlobalObject();
    if (global == nullptr || ns == nullptr || clsName == nullptr) {
        return false;
    }
    se::Value nsVal;
    // Each lookup must succeed before the next, and the single write comes last, so a false return
    // from any of these checks leaves the script objects unchanged.
    if (!global->getProperty(ns, &nsVal) || !nsVal.isObject()) {
        return false;
    }
    se::Value pmVal;
    if (!global->getProperty("pm", &pmVal) || !pmVal.isObject()) {
        return false;
    }
    se::Value classVal;
    if (!pmVal.toObject()->getProperty("Class", &classVal) || !classVal.isObject()) {
        return false;
    }
    se::Value extendVal;
    // Being an object is not enough: `extend` must be callable, or classes would receive a
    // property that fails when a script calls it.
    if (!classVal.toObject()->getProperty("extend", &extendVal) || !extendVal.isObject() ||
        !extendVal.toObject()->isFunction()) {
        return false;
    }
    se::Value ctorVal;
    if (!nsVal.toObject()->getProperty(clsName, &ctorVal) || !ctorVal.isObject()) {
        return false;
    }
    return ctorVal.toObject()->setProperty("extend", extendVal);
}

