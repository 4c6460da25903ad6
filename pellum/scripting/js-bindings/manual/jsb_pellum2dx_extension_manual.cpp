// Hand-written parts of the hot-update script classes: constructors whose arguments include a
// script function or must report a precise error, and the callback setters of
// `jsb.AssetsManager`, whose closures call back with the manager's script object as `this`.
#include "manual/jsb_pellum2dx_extension_manual.h"

#include <new>
#include <string>

#include "auto/jsb_pellum2dx_extension_auto.h"
#include "extensions/assets-manager/PMAssetsManagerEx.h"
#include "jswrapper/SeApi.h"
#include "manual/jsb_conversions.h"

using pellum2d::extension::AssetsManagerEx;
using pellum2d::extension::EventAssetsManagerEx;
using pellum2d::extension::ManifestAsset;

namespace {

bool ManifestAsset_to_seval(const ManifestAsset& asset, se::Value* ret) {
    se::HandleObject obj(se::Object::createPlainObject());
    if (obj.isEmpty()) {
        return false;
    }
    obj->setProperty("md5", se::Value(asset.md5));
    obj->setProperty("path", se::Value(asset.path));
    obj->setProperty("compressed", se::Value(asset.compressed));
    obj->setProperty("size", se::Value(static_cast<double>(asset.size)));
    obj->setProperty("downloadState", se::Value(asset.downloadState));
    ret->setObject(obj);
    return true;
}

// Calls fn with `this` = self. An exception is reported by the engine and stops here; false
// then, and the result is left undefined.
bool callScript(const se::Value& self, const se::Value& fn, const se::ValueArray& args, se::Value* result) {
    const bool ok = fn.toObject()->call(args, self.toObject(), result);
    se::ScriptEngine::getInstance()->clearException();
    return ok;
}

AssetsManagerEx::VersionCompareHandle makeVersionCompare(const se::Value& self, const se::Value& fn) {
    return [self, fn](const std::string& versionA, const std::string& versionB) -> int {
        auto* engine = se::ScriptEngine::getInstance();
        if (!engine->isValid()) {
            return 0;
        }
        v8::HandleScope scope(engine->_getIsolate());
        se::ValueArray args{se::Value(versionA), se::Value(versionB)};
        se::Value result;
        if (!callScript(self, fn, args, &result)) {
            return 0;
        }
        int32_t value = 0;
        if ((!result.isNumber() && !result.isBoolean()) || !seval_to_int32(result, &value)) {
            SE_LOGE("lambda function : Error processing return value with type int\n");
            return 0;
        }
        return value;
    };
}

AssetsManagerEx::VerifyCallback makeVerify(const se::Value& self, const se::Value& fn) {
    return [self, fn](const std::string path, ManifestAsset asset) -> bool {
        auto* engine = se::ScriptEngine::getInstance();
        if (!engine->isValid()) {
            return false;
        }
        v8::HandleScope scope(engine->_getIsolate());
        se::ValueArray args(2);
        args[0].setString(path);
        if (!ManifestAsset_to_seval(asset, &args[1])) {
            return false;
        }
        se::Value result;
        if (!callScript(self, fn, args, &result)) {
            return false;
        }
        return result.toBoolean();
    };
}

AssetsManagerEx::EventCallback makeEventCallback(const se::Value& self, const se::Value& fn) {
    return [self, fn](EventAssetsManagerEx* event) {
        auto* engine = se::ScriptEngine::getInstance();
        if (!engine->isValid()) {
            return;
        }
        v8::HandleScope scope(engine->_getIsolate());
        se::ValueArray args(1);
        // The wrapper retains the event, so a script may keep it after the call.
        if (!native_ptr_to_seval<EventAssetsManagerEx>(event, __jsb_pellum2d_extension_EventAssetsManagerEx_class,
                                                        &args[0])) {
            return;
        }
        // An event kept by the script keeps its manager's script object, and so the manager.
        args[0].toObject()->attachObject(self.toObject());
        callScript(self, fn, args, nullptr);
    };
}

bool isFunction(const se::Value& value) { return value.isObject() && value.toObject()->isFunction(); }

template <typename Setter, typename Make>
bool setCallback(se::State& s, const char* name, Setter set, Make make) {
    auto* cobj = static_cast<AssetsManagerEx*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "%s : Invalid Native Object", name);
    const auto& args = s.args();
    if (args.size() != 1) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)args.size(), 1);
        return false;
    }
    if (!isFunction(args[0])) {
        (cobj->*set)(nullptr);
        return true;
    }
    s.thisObject()->attachObject(args[0].toObject());
    (cobj->*set)(make(se::Value(s.thisObject()), args[0]));
    return true;
}

bool js_extension_AssetsManagerEx_setEventCallback(se::State& s) {
    return setCallback(s, "js_extension_AssetsManagerEx_setEventCallback", &AssetsManagerEx::setEventCallback,
                       makeEventCallback);
}
SE_BIND_FUNC(js_extension_AssetsManagerEx_setEventCallback)

bool js_extension_AssetsManagerEx_setVersionCompareHandle(se::State& s) {
    return setCallback(s, "js_extension_AssetsManagerEx_setVersionCompareHandle",
                       &AssetsManagerEx::setVersionCompareHandle, makeVersionCompare);
}
SE_BIND_FUNC(js_extension_AssetsManagerEx_setVersionCompareHandle)

bool js_extension_AssetsManagerEx_setVerifyCallback(se::State& s) {
    return setCallback(s, "js_extension_AssetsManagerEx_setVerifyCallback", &AssetsManagerEx::setVerifyCallback,
                       makeVerify);
}
SE_BIND_FUNC(js_extension_AssetsManagerEx_setVerifyCallback)

void callCtorFunction(se::State& s) {
    se::Value ctorVal;
    if (s.thisObject()->getProperty("_ctor", &ctorVal) && isFunction(ctorVal)) {
        ctorVal.toObject()->call(s.args(), s.thisObject());
    }
}

} // namespace

bool js_extension_AssetsManagerEx_constructor(se::State& s) {
    const auto& args = s.args();
    const size_t argc = args.size();
    if (argc != 2 && argc != 3) {
        SE_REPORT_ERROR("wrong number of arguments: %d", (int)argc);
        return false;
    }
    std::string manifestUrl;
    std::string storagePath;
    bool ok = seval_to_std_string(args[0], &manifestUrl) && seval_to_std_string(args[1], &storagePath);
    SE_PRECONDITION2(ok, false, "js_extension_AssetsManagerEx_constructor : Error processing arguments");
    AssetsManagerEx::VersionCompareHandle handle;
    if (argc == 3 && isFunction(args[2])) {
        // Attached first: the constructor may already compare versions.
        s.thisObject()->attachObject(args[2].toObject());
        handle = makeVersionCompare(se::Value(s.thisObject()), args[2]);
    }
    auto* cobj = argc == 3 ? new (std::nothrow) AssetsManagerEx(manifestUrl, storagePath, handle)
                           : new (std::nothrow) AssetsManagerEx(manifestUrl, storagePath);
    // A failed allocation leaves the object without native data: its calls then report an
    // invalid native object instead of crashing.
    s.thisObject()->setPrivateData(cobj);
    callCtorFunction(s);
    return true;
}

bool js_extension_EventAssetsManagerEx_constructor(se::State& s) {
    const auto& args = s.args();
    // Fewer than three arguments: the missing ones fail their conversion below.
    std::string eventName;
    AssetsManagerEx* manager = nullptr;
    int32_t code = 0;
    const bool ok = args.size() >= 3 && seval_to_std_string(args[0], &eventName) &&
                    seval_to_native_ptr(args[1], &manager) && seval_to_int32(args[2], &code);
    SE_PRECONDITION2(ok, false, "js_extension_EventAssetsManagerEx_constructor : Error processing arguments");
    auto* cobj = new (std::nothrow)
        EventAssetsManagerEx(eventName, manager, static_cast<EventAssetsManagerEx::EventCode>(code));
    s.thisObject()->setPrivateData(cobj);
    if (manager != nullptr) {
        // The event reads its manager: the manager's script object lives as long as it.
        s.thisObject()->attachObject(args[1].toObject());
    }
    callCtorFunction(s);
    return true;
}

bool register_all_pellum2dx_extension_manual(se::Object* global) {
    (void)global;
    if (__jsb_pellum2d_extension_AssetsManagerEx_proto == nullptr) {
        return false;
    }
    se::Object* proto = __jsb_pellum2d_extension_AssetsManagerEx_proto;
    proto->defineFunction("setEventCallback", js_extension_AssetsManagerEx_setEventCallbackRegistry);
    proto->defineFunction("setVersionCompareHandle", js_extension_AssetsManagerEx_setVersionCompareHandleRegistry);
    proto->defineFunction("setVerifyCallback", js_extension_AssetsManagerEx_setVerifyCallbackRegistry);
    se::ScriptEngine::getInstance()->clearException();
    return true;
}
