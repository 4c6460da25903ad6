// jsb.Device: eleven static functions, no constructor and no instances. Each body checks the
// argument count, converts, calls pellum2d::Device and converts the result.
#include "jsb_device.h"

#include <string>

#include "jsb_conversions.h"
#include "jswrapper/SeApi.h"
#include "platform/PMDevice.h"

// Makes the platform's device queries and settings callable from script as static functions of one
// class. A script call enters through the Registry symbol that SE_BIND_FUNC creates for each
// function, takes its arguments from the se::State and leaves any result in the state's return
// value; false marks the call as failed. js_register_engine_Device at the end ties the script
// names to those symbols and has to run before script can use the class. The functions share no
// state: the two globals here are written by the registration alone.
se::Object* __jsb_pellum2d_Device_proto = nullptr;
// Both globals stay null until registration succeeds, and also when the class cannot be created,
// so code that uses them has to allow for null.
se::Class* __jsb_pellum2d_Device_class = nullptr;

namespace {

// The pattern for the functions without arguments: the native value goes into a local, is
// converted into s.rval(), and a failed conversion reports and returns false.
bool js_engine_Device_getDevicePixelRatio(se::State& s) {
    const auto& args = s.args();
    size_t argc = args.size();
    // The count has to match exactly, so surplus arguments are an error too and are not ignored.
    if (argc == 0) {
        int32_t result = pellum2d::Device::getDevicePixelRatio();
        bool ok = int32_to_seval(result, &s.rval());
        SE_PRECONDITION2(ok, false, "js_engine_Device_getDevicePixelRatio : Error processing arguments");
        return true;
    }
    // argc is a size_t, and the cast makes it match the %d in the format.
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 0);
    return false;
}
// Has to stand at namespace scope after the function it wraps. It creates the name with the suffix
// Registry that the registration below passes on, so renaming the function means changing it there
// as well.
SE_BIND_FUNC(js_engine_Device_getDevicePixelRatio)

bool js_engine_Device_setAccelerometerEnabled(se::State& s) {
    const auto& args = s.args();
    size_t argc = args.size();
    if (argc == 1) {
        bool arg0 = {};
        // The conversion is checked before the device is touched, so a bad argument changes no
        // setting.
        bool ok = seval_to_boolean(args[0], &arg0);
        SE_PRECONDITION2(ok, false, "js_engine_Device_setAccelerometerEnabled : Error processing arguments");
        pellum2d::Device::setAccelerometerEnabled(arg0);
        return true;
    }
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 1);
    return false;
}
SE_BIND_FUNC(js_engine_Device_setAccelerometerEnabled)

bool js_engine_Device_setAccelerometerInterval(se::State& s) {
    const auto& args = s.args();
    size_t argc = args.size();
    if (argc == 1) {
        float arg0 = {};
        bool ok = seval_to_float(args[0], &arg0);
        SE_PRECONDITION2(ok, false, "js_engine_Device_setAccelerometerInterval : Error processing arguments");
        // The number goes on as converted; no range is applied on this side.
        pellum2d::Device::setAccelerometerInterval(arg0);
        return true;
    }
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 1);
    return false;
}
SE_BIND_FUNC(js_engine_Device_setAccelerometerInterval)

bool js_engine_Device_vibrate(se::State& s) {
    const auto& args = s.args();
    size_t argc = args.size();
    if (argc == 1) {
        float arg0 = {};
        bool ok = seval_to_float(args[0], &arg0);
        SE_PRECONDITION2(ok, false, "js_engine_Device_vibrate : Error processing arguments");
        pellum2d::Device::vibrate(arg0);
        return true;
    }
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 1);
    return false;
}
SE_BIND_FUNC(js_engine_Device_vibrate)

bool js_engine_Device_setKeepScreenOn(se::State& s) {
    const auto& args = s.args();
    size_t argc = args.size();
    if (argc == 1) {
        bool arg0 = {};
        bool ok = seval_to_boolean(args[0], &arg0);
        SE_PRECONDITION2(ok, false, "js_engine_Device_setKeepScreenOn : Error processing arguments");
        // A setter leaves s.rval() alone, so true here only says that the call was made.
        pellum2d::Device::setKeepScreenOn(arg0);
        return true;
    }
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 1);
    return false;
}
SE_BIND_FUNC(js_engine_Device_setKeepScreenOn)

bool js_engine_Device_getNetworkType(se::State& s) {
    const auto& args = s.args();
    size_t argc = args.size();
    if (argc == 0) {
        // Script receives a plain number, so its constants have to agree with the values the
        // native side returns.
        int32_t result = pellum2d::Device::getNetworkType();
        bool ok = int32_to_seval(result, &s.rval());
        SE_PRECONDITION2(ok, false, "js_engine_Device_getNetworkType : Error processing arguments");
        return true;
    }
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 0);
    return false;
}
SE_BIND_FUNC(js_engine_Device_getNetworkType)

bool js_engine_Device_getBatteryLevel(se::State& s) {
    const auto& args = s.args();
    size_t argc = args.size();
    if (argc == 0) {
        // Uses the float conversion, so a fraction survives; the int32 one used by its neighbours
        // would cut it off.
        float result = pellum2d::Device::getBatteryLevel();
        bool ok = float_to_seval(result, &s.rval());
        SE_PRECONDITION2(ok, false, "js_engine_Device_getBatteryLevel : Error processing arguments");
        return true;
    }
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 0);
    return false;
}
SE_BIND_FUNC(js_engine_Device_getBatteryLevel)

bool js_engine_Device_getDeviceRotation(se::State& s) {
    const auto& args = s.args();
    size_t argc = args.size();
    if (argc == 0) {
        // Also a bare int32 for script, with no check that it is one of the known rotations.
        int32_t result = pellum2d::Device::getDeviceRotation();
        bool ok = int32_to_seval(result, &s.rval());
        SE_PRECONDITION2(ok, false, "js_engine_Device_getDeviceRotation : Error processing arguments");
        return true;
    }
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 0);
    return false;
}
SE_BIND_FUNC(js_engine_Device_getDeviceRotation)

bool js_engine_Device_getDPI(se::State& s) {
    const auto& args = s.args();
    size_t argc = args.size();
    if (argc == 0) {
        int32_t result = pellum2d::Device::getDPI();
        bool ok = int32_to_seval(result, &s.rval());
        SE_PRECONDITION2(ok, false, "js_engine_Device_getDPI : Error processing arguments");
        return true;
    }
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 0);
    return false;
}
SE_BIND_FUNC(js_engine_Device_getDPI)

bool js_engine_Device_getSafeAreaEdge(se::State& s) {
    const auto& args = s.args();
    size_t argc = args.size();
    if (argc == 0) {
        // The four components travel as one Vec4 and are converted together by Vec4_to_seval, so
        // script gets them from a single call.
        pellum2d::Vec4 result = pellum2d::Device::getSafeAreaEdge();
        bool ok = Vec4_to_seval(result, &s.rval());
        SE_PRECONDITION2(ok, false, "js_engine_Device_getSafeAreaEdge : Error processing arguments");
        return true;
    }
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 0);
    return false;
}
SE_BIND_FUNC(js_engine_Device_getSafeAreaEdge)

bool js_engine_Device_getDeviceModel(se::State& s) {
    const auto& args = s.args();
    size_t argc = args.size();
    if (argc == 0) {
        // Kept in a local std::string, so the text stays alive until the conversion has finished
        // with it.
        std::string result = pellum2d::Device::getDeviceModel();
        bool ok = std_string_to_seval(result, &s.rval());
        SE_PRECONDITION2(ok, false, "js_engine_Device_getDeviceModel : Error processing arguments");
        return true;
    }
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 0);
    return false;
}
SE_BIND_FUNC(js_engine_Device_getDeviceModel)

} // namespace

// Adds the class to ns. It returns true on both paths, so a caller cannot tell from the result
// whether the class exists; the log line and the null globals show it.
bool js_register_engine_Device(se::Object* ns) {
    se::Class* cls = se::Class::create("Device", ns, nullptr, nullptr);
    if (cls == nullptr) {
        pellum2d::log("js_register_engine_Device: the class Device could not be created");
        // Leaves before cls is used, as the calls below would go through a null pointer.
        return true;
    }
    // The string is the name script calls, and the second argument is the symbol from
    // SE_BIND_FUNC. A new function needs its body, its SE_BIND_FUNC line and an entry here, before
    // install().
    cls->defineStaticFunction("getDevicePixelRatio", js_engine_Device_getDevicePixelRatioRegistry);
    cls->defineStaticFunction("setAccelerometerEnabled", js_engine_Device_setAccelerometerEnabledRegistry);
    cls->defineStaticFunction("setAccelerometerInterval", js_engine_Device_setAccelerometerIntervalRegistry);
    cls->defineStaticFunction("vibrate", js_engine_Device_vibrateRegistry);
    cls->defineStaticFunction("setKeepScreenOn", js_engine_Device_setKeepScreenOnRegistry);
    cls->defineStaticFunction("getNetworkType", js_engine_Device_getNetworkTypeRegistry);
    cls->defineStaticFunction("getBatteryLevel", js_engine_Device_getBatteryLevelRegistry);
    cls->defineStaticFunction("getDeviceRotation", js_engine_Device_getDeviceRotationRegistry);
    cls->defineStaticFunction("getDPI", js_engine_Device_getDPIRegistry);
    cls->defineStaticFunction("getSafeAreaEdge", js_engine_Device_getSafeAreaEdgeRegistry);
    cls->defineStaticFunction("getDeviceModel", js_engine_Device_getDeviceModelRegistry);
    cls->install();
    // Links the C++ type to the script class, so that the class can be looked up by type.
    JSBClassType::registerClass<pellum2d::Device>(cls);

    __jsb_pellum2d_Device_proto = cls->getProto();
    __jsb_pellum2d_Device_class = cls;

    // Drops any exception still pending from the set-up, so that it does not surface in unrelated
    // script code later.
    se::ScriptEngine::getInstance()->clearException();
    return true;
}
