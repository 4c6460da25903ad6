// sys.localStorage: six bound functions over the native local-storage store.
#include "jsb_local_storage.h"

#include <string>

#include "jsb_conversions.h"
#include "jswrapper/SeApi.h"
#include "local-storage/PMLocalStorage.h"
#include "platform/PMFileUtils.h"

namespace {

bool JSB_localStorageGetItem(se::State& s) {
    const auto& args = s.args();
    if (args.size() != 1) {
        SE_REPORT_ERROR("Invalid number of arguments");
        return false;
    }
    std::string key;
    bool ok = seval_to_std_string(args[0], &key);
    SE_PRECONDITION2(ok, false, "Error processing arguments");
    std::string value;
    if (pellum2d::localStorageGetItem(key, &value)) {
        s.rval().setString(value);
    } else {
        s.rval().setNull();
    }
    return true;
}
SE_BIND_FUNC(JSB_localStorageGetItem)

bool JSB_localStorageSetItem(se::State& s) {
    const auto& args = s.args();
    if (args.size() != 2) {
        SE_REPORT_ERROR("Invalid number of arguments");
        return false;
    }
    std::string key;
    std::string value;
    bool ok = seval_to_std_string(args[0], &key);
    ok = ok && seval_to_std_string(args[1], &value);
    SE_PRECONDITION2(ok, false, "Error processing arguments");
    pellum2d::localStorageSetItem(key, value);
    return true;
}
SE_BIND_FUNC(JSB_localStorageSetItem)

bool JSB_localStorageRemoveItem(se::State& s) {
    const auto& args = s.args();
    if (args.size() != 1) {
        SE_REPORT_ERROR("Invalid number of arguments");
        return false;
    }
    std::string key;
    bool ok = seval_to_std_string(args[0], &key);
    SE_PRECONDITION2(ok, false, "Error processing arguments");
    pellum2d::localStorageRemoveItem(key);
    return true;
}
SE_BIND_FUNC(JSB_localStorageRemoveItem)

bool JSB_localStorageClear(se::State& s) {
    if (!s.args().empty()) {
        SE_REPORT_ERROR("Invalid number of arguments");
        return false;
    }
    pellum2d::localStorageClear();
    return true;
}
SE_BIND_FUNC(JSB_localStorageClear)

bool JSB_localStorageKey(se::State& s) {
    const auto& args = s.args();
    if (args.size() != 1) {
        SE_REPORT_ERROR("Invalid number of arguments");
        return false;
    }
    int32_t index = 0;
    bool ok = seval_to_int32(args[0], &index);
    SE_PRECONDITION2(ok, false, "Error processing arguments");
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
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    return folder + "jsb.sqlite";
}

} // namespace

bool jsb_register_local_storage(se::Object* global) {
    se::Value sysVal;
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
    se::ScriptEngine::getInstance()->addBeforeCleanupHook([]() { pellum2d::localStorageFree(); });
    return true;
}
