// sys.localStorage: six bound functions over the native local-storage store.
#include "jsb_local_storage.h"

#include <cstdint>
#include <string>

#include "jsb_conversions.h"
#include "jsb_precondition.h"
#include "jswrapper/SeApi.h"
#include "local-storage/PMLocalStorage.h"
#include "platform/PMFileUtils.h"

namespace {

// The type of the out pointer picks the conversion: a std::string* reads text, an int32_t* reads a
// number. A bound function that needs another argument type needs another overload here.
bool readArg(const se::Value& v, std::string* out) { return seval_to_std_string(v, out); }
bool readArg(const se::Value& v, int32_t* out) { return seval_to_int32(v, out); }

// The argument checks every function makes: the exact count, then each argument in order
// until one fails to convert. Reports are made in the name of the calling bound function.
template <typename... Ts>
bool readArgs(se::State& s, const char* function, Ts*... outs) {
    const auto& args = s.args();
    // The count expected is the number of out pointers passed: setItem passes &key and &value, so
    // exactly 2 arguments are accepted, while clear passes none and accepts only an empty list.
    if (args.size() != sizeof...(Ts)) {
        SE_REPORT_ERROR("Invalid number of arguments");
        return false;
    }
    bool ok = true;
    // The comma fold runs left to right, so for setItem key takes args[0] and value args[1]. Once
    // ok is false, && skips readArg and the increment, and the remaining outputs keep their
    // initial values. With an empty pack the fold vanishes and index goes unused, hence the
    // attribute.
    [[maybe_unused]] size_t index = 0;
    ((ok = ok && readArg(args[index++], outs)), ...);
    JSB_PRECONDITION_IN(function, ok, "Error processing arguments");
    return true;
}

bool JSB_localStorageGetItem(se::State& s) {
    std::string key;
    if (!readArgs(s, __FUNCTION__, &key)) {
        return false;
    }
    std::string value;
    // The returned bool chooses between string and null, not the content of value, so an empty
    // string reported as found reaches the script as "" and not as null.
    if (pellum2d::localStorageGetItem(key, &value)) {
        s.rval().setString(value);
    } else {
        s.rval().setNull();
    }
    return true;
}
SE_BIND_FUNC(JSB_localStorageGetItem)

bool JSB_localStorageSetItem(se::State& s) {
    std::string key;
    std::string value;
    if (!readArgs(s, __FUNCTION__, &key, &value)) {
        return false;
    }
    pellum2d::localStorageSetItem(key, value);
    return true;
}
SE_BIND_FUNC(JSB_localStorageSetItem)

bool JSB_localStorageRemoveItem(se::State& s) {
    std::string key;
    if (!readArgs(s, __FUNCTION__, &key)) {
        return false;
    }
    pellum2d::localStorageRemoveItem(key);
    return true;
}
SE_BIND_FUNC(JSB_localStorageRemoveItem)

bool JSB_localStorageClear(se::State& s) {
    if (!readArgs(s, __FUNCTION__)) {
        return false;
    }
    pellum2d::localStorageClear();
    return true;
}
SE_BIND_FUNC(JSB_localStorageClear)

bool JSB_localStorageKey(se::State& s) {
    int32_t index = 0;
    if (!readArgs(s, __FUNCTION__, &index)) {
        return false;
    }
    // Starts empty and is returned whatever the lookup does: if the store writes nothing for this
    // index, the script gets "" rather than null.
    std::string key;
    pellum2d::localStorageGetKey(index, &key);
    s.rval().setString(key);
    return true;
}
SE_BIND_FUNC(JSB_localStorageKey)

bool JSB_localStorage_getLength(se::State& s) {
    int length = 0;
    pellum2d::localStorageGetLength(length);
    s.rval().setInt32(length);
    return true;
}
SE_BIND_PROP_GET(JSB_localStorage_getLength)

std::string databasePath() {
    std::string folder = pellum2d::FileUtils::getInstance()->getWritablePath();
    // The empty test must come first, since back() on an empty string is undefined. A folder
    // "/data/app" gives "/data/app/jsb.sqlite", and "/data/app/" gives the same path.
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    return folder + "jsb.sqlite";
}

} // namespace

// Returns true even when an object cannot be created; that is only logged, and the early return
// then leaves the store unopened and no cleanup hook added.
bool jsb_register_local_storage(se::Object* global) {
    se::Value sysVal;
    // An existing sys object is extended, so members that others put on it survive.
    if (!global->getProperty("sys", &sysVal) || !sysVal.isObject()) {
        se::HandleObject sys(se::Object::createPlainObject());
        if (sys.isEmpty()) {
            pellum2d::log("jsb_register_local_storage: cannot create sys");
            return true;
        }
        global->setProperty("sys", se::Value(sys.get()));
        sysVal.setObject(sys.get());
    }

    se::HandleObject localStorage(se::Object::createPlainObject());
    if (localStorage.isEmpty()) {
        pellum2d::log("jsb_register_local_storage: cannot create sys.localStorage");
        return true;
    }
    sysVal.toObject()->setProperty("localStorage", se::Value(localStorage.get()));
    localStorage->defineFunction("getItem", JSB_localStorageGetItemRegistry);
    localStorage->defineFunction("removeItem", JSB_localStorageRemoveItemRegistry);
    localStorage->defineFunction("setItem", JSB_localStorageSetItemRegistry);
    localStorage->defineFunction("clear", JSB_localStorageClearRegistry);
    localStorage->defineFunction("key", JSB_localStorageKeyRegistry);
    localStorage->defineProperty("length", JSB_localStorage_getLengthRegistry, nullptr);

    pellum2d::localStorageInit(databasePath());
    // Added on every registration, so each opening of the store is paired with a release before
    // that engine's cleanup.
    se::ScriptEngine::getInstance()->addBeforeCleanupHook([]() { pellum2d::localStorageFree(); });
    return true;
}
