// Hand-written engine-core members: the device-motion array, the byte-order flag and the
// script's uncaught-error callback.
#include "jsb_engine_manual.h"

#include "base/PMLog.h"
#include "base/PMStringUtils.h"
#include "jsb_conversions.h"
#include "jswrapper/SeApi.h"
#include "platform/PMDevice.h"

namespace {

// The jsb object, held by the returned value (a plain object's wrapper lives only as long as
// the values that hold it).
se::Value jsbObject(se::Object* global) {
    se::Value jsbVal;
    if (global->getProperty("jsb", &jsbVal) && jsbVal.isObject()) {
        return jsbVal;
    }
    se::HandleObject created(se::Object::createPlainObject());
    global->setProperty("jsb", se::Value(created, false));
    jsbVal.setObject(created);
    return jsbVal;
}

// ---------------------------------------------------------------------------------------------
// Device motion: one rooted array, rewritten by every call, so scripts that keep it see it move.

se::Object* __deviceMotionObject = nullptr;

bool JSB_getDeviceMotionValue(se::State& s) {
    if (__deviceMotionObject == nullptr) {
        __deviceMotionObject = se::Object::createArrayObject(9);
        if (__deviceMotionObject == nullptr) {
            pellum2d::log("jsb.Device.getDeviceMotionValue: the motion array could not be created");
            return false;
        }
        __deviceMotionObject->root();
    }
    const pellum2d::MotionValue& v = pellum2d::Device::getDeviceMotionValue();
    const float values[9] = {
        v.accelerationX, v.accelerationY, v.accelerationZ,
        v.accelerationIncludingGravityX, v.accelerationIncludingGravityY, v.accelerationIncludingGravityZ,
        v.rotationRateAlpha, v.rotationRateBeta, v.rotationRateGamma,
    };
    for (uint32_t i = 0; i < 9; ++i) {
        __deviceMotionObject->setArrayElement(i, se::Value(values[i]));
    }
    s.rval().setObject(__deviceMotionObject);
    return true;
}
SE_BIND_FUNC(JSB_getDeviceMotionValue)

void releaseDeviceMotionObject() {
    if (__deviceMotionObject != nullptr) {
        __deviceMotionObject->unroot();
        __deviceMotionObject->decRef();
        __deviceMotionObject = nullptr;
    }
}

// ---------------------------------------------------------------------------------------------
// jsb.onError: the script function that hears of every uncaught error. It is kept alive by its
// attachment to the calling object, or by a root when the call had none.

se::Object* s_errorFunction = nullptr;
se::Object* s_errorFunctionOwner = nullptr; // the object it is attached to, or null when rooted
bool s_isReportingError = false;

void forgetErrorFunction() {
    if (s_errorFunction == nullptr) {
        return;
    }
    if (s_errorFunctionOwner != nullptr) {
        s_errorFunctionOwner->detachObject(s_errorFunction);
        s_errorFunctionOwner->decRef();
        s_errorFunctionOwner = nullptr;
    } else {
        s_errorFunction->unroot();
    }
    s_errorFunction->decRef();
    s_errorFunction = nullptr;
}

void callScriptErrorFunction(const char* location, const char* message, const char* stack) {
    // An error thrown by the callback itself is reported like any other; it must not loop.
    if (s_errorFunction == nullptr || s_isReportingError) {
        return;
    }
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (!engine->isValid() || engine->isGarbageCollecting()) {
        return;
    }
    s_isReportingError = true;
    se::Object* func = s_errorFunction;
    func->incRef();
    {
        v8::HandleScope hs(engine->_getIsolate());
        se::ValueArray args;
        args.reserve(3);
        args.emplace_back(location != nullptr ? location : "");
        args.emplace_back(message != nullptr ? message : "");
        args.emplace_back(stack != nullptr ? stack : "");
        se::Value ignored;
        func->call(args, nullptr, &ignored);
    }
    func->decRef();
    s_isReportingError = false;
}

bool js_se_setExceptionCallback(se::State& s) {
    const auto& args = s.args();
    size_t argc = args.size();
    if (argc != 1 || !args[0].isObject() || !args[0].toObject()->isFunction()) {
        SE_REPORT_ERROR("expect 1 arguments of Function type, %d provided", (int)argc);
        return false;
    }
    se::Object* func = args[0].toObject();
    func->incRef();
    se::Object* owner = s.thisObject();
    forgetErrorFunction();
    // Rooted unless the adapter's jsb.registerNativeRef keeps it on its owner.
    bool byAdapter = false;
    if (owner != nullptr && owner->attachObject(func, &byAdapter) && byAdapter) {
        owner->incRef();
        s_errorFunctionOwner = owner;
    } else {
        func->root();
    }
    s_errorFunction = func;
    se::ScriptEngine::getInstance()->setJSExceptionCallback(callScriptErrorFunction);
    return true;
}
SE_BIND_FUNC(js_se_setExceptionCallback)

} // namespace

bool jsb_register_device_motion(se::Object* global) {
    se::Value jsbVal = jsbObject(global);
    se::Value deviceVal;
    if (!jsbVal.toObject()->getProperty("Device", &deviceVal) || !deviceVal.isObject()) {
        pellum2d::log("jsb_register_device_motion: jsb.Device is not registered");
        return true;
    }
    deviceVal.toObject()->defineFunction("getDeviceMotionValue", JSB_getDeviceMotionValueRegistry);
    se::ScriptEngine::getInstance()->addBeforeCleanupHook(releaseDeviceMotionObject);
    return true;
}

namespace {

struct FieldInfo {
    const char* name;
    const char* type;
    int offset;
    int size;
};

// The label's shared blocks as scripts lay them out: field, type name, byte offset and size.
const FieldInfo kCfgFields[] = {
    {"updateFlags", "int32", 0, 4},
    {"fontSize", "float", 4, 4},
    {"fontSizeRetina", "float", 8, 4},
};

const FieldInfo kLayoutFields[] = {
    {"lineHeight", "float", 0, 4},    {"outlineSize", "float", 4, 4},   {"spaceX", "float", 8, 4},
    {"width", "float", 12, 4},        {"height", "float", 16, 4},       {"anchorX", "float", 20, 4},
    {"anchorY", "float", 24, 4},      {"shadowX", "float", 28, 4},      {"shadowY", "float", 32, 4},
    {"shadowBlur", "int32", 36, 4},   {"shadowColor", "Color4B", 40, 4}, {"color", "Color4B", 44, 4},
    {"outlineColor", "Color4B", 48, 4}, {"wrap", "bool", 52, 1},        {"bold", "bool", 53, 1},
    {"italic", "bool", 54, 1},        {"underline", "bool", 55, 1},     {"valign", "int8", 56, 1},
    {"halign", "int8", 57, 1},        {"overflow", "int8", 58, 1},
};

template <size_t N>
std::string describeFields(const FieldInfo (&fields)[N]) {
    std::string json = "{";
    for (size_t i = 0; i < N; ++i) {
        if (i > 0) json += ",";
        json += pellum2d::StringUtils::format("\"%s\":{\"type\":\"%s\",\"offset\":%d,\"size\":%d}", fields[i].name,
                                              fields[i].type, fields[i].offset, fields[i].size);
    }
    return json + "}";
}

} // namespace

bool js_engine_LabelRenderer_export_structs_info(se::Object* global) {
    // Scripts lay shared memory out by this flag; every host this runs on is little-endian.
    se::Value jsbVal = jsbObject(global);
    jsbVal.toObject()->setProperty("__isLittleEndian__", se::Value(true));
    se::Value labelClass;
    if (!jsbVal.toObject()->getProperty("LabelRenderer", &labelClass) || !labelClass.isObject()) {
        return true;
    }
    const std::pair<const char*, std::string> descriptions[] = {
        {"_cfgFields", describeFields(kCfgFields)},
        {"_layoutFields", describeFields(kLayoutFields)},
    };
    for (const auto& d : descriptions) {
        se::HandleObject fields(se::Object::createJSONObject(d.second));
        if (!fields.isEmpty()) {
            labelClass.toObject()->setProperty(d.first, se::Value(fields, false));
        }
    }
    return true;
}

bool jsb_register_on_error(se::Object* global) {
    se::Value jsbVal = jsbObject(global);
    jsbVal.toObject()->defineFunction("onError", js_se_setExceptionCallbackRegistry);
    // The callback lives until the engine is cleaned up: the function goes with the engine.
    se::ScriptEngine::getInstance()->addBeforeCleanupHook([]() {
        se::ScriptEngine::getInstance()->setJSExceptionCallback(nullptr);
        forgetErrorFunction();
    });
    return true;
}
