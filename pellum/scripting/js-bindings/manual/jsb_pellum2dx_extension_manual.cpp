// Hand-written parts of the hot-update script classes: constructors whose arguments include a
// script function or must report a precise error, and the script form of a manifest asset,
// which the generated verify callback passes. The callback setters of `jsb.AssetsManager` are
// generated (tools/bindgen/tables/extension.json).
#include "manual/jsb_pellum2dx_extension_manual.h"

#include <new>
#include <string>

#include "auto/jsb_pellum2dx_extension_auto.h"
#include "extensions/assets-manager/PMAssetsManagerEx.h"
#include "jswrapper/SeApi.h"
#include "manual/jsb_binding_support.h"
#include "manual/jsb_conversions.h"

using pellum2d::extension::AssetsManagerEx;
using pellum2d::extension::EventAssetsManagerEx;
using pellum2d::extension::ManifestAsset;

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

namespace {

// The constructor's version comparison, as the generated setVersionCompareHandle builds it:
// called with `this` = the manager's script object; what the function throws is reported and
// counts as 0, as does a result that is not a number or a boolean.
AssetsManagerEx::VersionCompareHandle makeVersionCompare(const se::Value& self, const se::Value& fn) {
    return [self, fn](const std::string& versionA, const std::string& versionB) -> int {
        pellum2d::jsbinternal::ListenerCall call;
        if (!call.ready()) {
            return 0;
        }
        se::ValueArray args{se::Value(versionA), se::Value(versionB)};
        se::Value result;
        if (!call.invoke(fn, self, args, &result)) {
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

bool isFunction(const se::Value& value) { return value.isObject() && value.toObject()->isFunction(); }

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
    // Everything of AssetsManager besides its constructor comes with the generated class.
    return __jsb_pellum2d_extension_AssetsManagerEx_proto != nullptr;
}
