// Calls from scripts into the host class registry by class and selector name.
#include "JavaScriptObjCBridge.h"

#include <exception>
#include <new>

#include "base/PMLog.h"
#include "base/PMStringUtils.h"
#include "jsb_conversions.h"
#include "jswrapper/SeApi.h"
#include "platform/linux/PMHostClassRegistry.h"

using pellum2d::HostClassRegistry;
using pellum2d::HostMethod;
using pellum2d::HostValue;

namespace {

// Null until register_javascript_objc_bridge has installed the class, so a failed registration
// leaves it null. The constructor binding below refers to it.
se::Class* __jsb_JavaScriptObjCBridge_class = nullptr;

// Only the success of the UTF-8 decoding matters here; the decoded text is thrown away.
bool isPlatformString(const std::string& text)
{
    std::u32string decoded;
    return pellum2d::StringUtils::UTF8ToUTF32(text, decoded);
}

// fromInt takes a signed 64-bit value, so an unsigned one from 2^63 upwards would turn negative.
// The number field is therefore overwritten from the unsigned original: for 2^64 - 1 the cast
// gives -1, while number holds about 1.8e19.
HostValue unsignedValue(uint64_t v, char encoding)
{
    HostValue value = HostValue::fromInt(static_cast<int64_t>(v), encoding);
    value.number = static_cast<double>(v);
    return value;
}

// One script argument as the declared parameter type; false for a type the bridge cannot carry.
bool toHostValue(const se::Value& arg, const std::string& type, HostValue* out)
{
    // The kind of the script value picks the branch. The declared type is consulted only for
    // numbers and booleans; strings, null and undefined convert the same way whatever the
    // parameter declares.
    switch (arg.getType()) {
    case se::Value::Type::Number:
        if (type == "i") *out = HostValue::fromInt(arg.toInt32(), 'i');
        else if (type == "q") *out = HostValue::fromInt(arg.toLong(), 'q');
        else if (type == "s") *out = HostValue::fromInt(arg.toInt16(), 's');
        else if (type == "I") *out = HostValue::fromInt(arg.toUint32(), 'I');
        else if (type == "Q") *out = unsignedValue(arg.toUlong(), 'Q');
        else if (type == "S") *out = HostValue::fromInt(arg.toUint16(), 'S');
        else if (type == "f") *out = HostValue::fromDouble(arg.toFloat(), 'f');
        else if (type == "d") *out = HostValue::fromDouble(arg.toNumber(), 'd');
        else if (type == "c") *out = HostValue::fromInt(arg.toInt8(), 'c');
        else if (type == "C") *out = HostValue::fromInt(arg.toUint8(), 'C');
        else if (type == "@") *out = HostValue::fromDouble(arg.toNumber(), 'd');
        else {
            pellum2d::log("Unsupported argument type: %s", type.c_str());
            return false;
        }
        return true;
    case se::Value::Type::Boolean:
        // Booleans are not widened: true passed for an "i" or "@" parameter is refused.
        if (type != "B") {
            pellum2d::log("Unsupported argument type: %s", type.c_str());
            return false;
        }
        *out = HostValue::fromBool(arg.toBoolean());
        return true;
    case se::Value::Type::String:
        *out = HostValue::fromString(arg.toString());
        return true;
    case se::Value::Type::Undefined:
    case se::Value::Type::Null:
        *out = HostValue::nil();
        return true;
    case se::Value::Type::Object:
    default:
        pellum2d::log("Unsupported argument type, se::Value::Type: %d", static_cast<int>(arg.getType()));
        return false;
    }
}

// The result as the declared return type; false for a type the bridge cannot carry.
bool toScriptValue(const HostValue& result, const std::string& type, se::Value* ret)
{
    // For "@" the result's own kind decides the script value; for the other codes the declared
    // type does, and integers are narrowed by a cast, so 300 returned as "C" reaches the script as
    // 44. An unknown code leaves ret untouched.
    if (type == "@") *ret = JavaScriptObjCBridge::CallInfo::objc_to_seval(result);
    else if (type == "B") ret->setBoolean(result.toBool());
    else if (type == "i") ret->setInt32(static_cast<int32_t>(result.toInt()));
    else if (type == "q") ret->setLong(static_cast<long>(result.toInt()));
    else if (type == "s") ret->setInt16(static_cast<int16_t>(result.toInt()));
    else if (type == "I") ret->setUint32(static_cast<uint32_t>(result.toInt()));
    else if (type == "Q") ret->setUlong(static_cast<unsigned long>(result.toInt()));
    else if (type == "S") ret->setUint16(static_cast<uint16_t>(result.toInt()));
    else if (type == "f") ret->setFloat(static_cast<float>(result.toDouble()));
    else if (type == "d") ret->setNumber(result.toDouble());
    else if (type == "c") ret->setInt8(static_cast<int8_t>(result.toInt()));
    else if (type == "C") ret->setUint8(static_cast<uint8_t>(result.toInt()));
    else {
        pellum2d::log("not support return type = %s", type.c_str());
        return false;
    }
    return true;
}

} // namespace

// Null names become empty strings, because building a std::string from a null pointer is
// undefined. The error code stays Success unless execute fails.
JavaScriptObjCBridge::CallInfo::CallInfo(const char* className, const char* methodName)
    : _errorCode(Success)
    , _className(className ? className : "")
    , _methodName(methodName ? methodName : "")
{
}

// args is the script's whole argument list: class name, method name, then the method's own
// arguments. Each path that returns false sets _errorCode first, so the caller can report it
// through getErrorCode.
bool JavaScriptObjCBridge::CallInfo::execute(const std::vector<se::Value>& args, se::Value& ret)
{
    if (!isPlatformString(_className) || !isPlatformString(_methodName)) {
        _errorCode = ArgumentCountOrNameInvalid;
        return false;
    }
    HostClassRegistry* registry = HostClassRegistry::getInstance();
    // Classes kept for native callers (the crash reporter among them) do not exist for scripts.
    if (!registry->isReachableFromScripts(_className)) {
        _errorCode = ClassNotFound;
        return false;
    }
    if (_methodName.empty()) {
        _errorCode = MethodNotFound;
        return false;
    }
    // The shared pointer keeps the method and its type lists alive until execute returns, whatever
    // happens to the registry during the call.
    std::shared_ptr<const HostMethod> method = registry->findClassMethod(_className, _methodName);
    if (!method) {
        pellum2d::log("%s.%s method isn't found!", _className.c_str(), _methodName.c_str());
        _errorCode = MethodNotFound;
        return false;
    }
    // The two extra entries are the class and method names: a method with three parameters needs
    // exactly five. This check also keeps args[i + 2] below in range, and adding 2 on this side
    // avoids an unsigned wrap when args is shorter than that.
    if (method->argumentTypes.size() + 2 != args.size()) {
        _errorCode = ArgumentCountOrNameInvalid;
        return false;
    }

    // Nothing is invoked unless every argument converts.
    std::vector<HostValue> arguments(method->argumentTypes.size());
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (!toHostValue(args[i + 2], method->argumentTypes[i], &arguments[i])) {
            _errorCode = TypeNotSupported;
            return false;
        }
    }

    // A host method that throws must not unwind through the script engine.
    try {
        HostValue result = method->invoke(arguments);
        // A void method leaves ret as it was. It must return before toScriptValue, which does not
        // know "v" and would turn the call into a failure.
        if (method->returnType == "v") return true;
        // The method has already run by now, so TypeNotSupported from here, unlike from the
        // argument loop, does not mean that nothing happened.
        if (!toScriptValue(result, method->returnType, &ret)) {
            _errorCode = TypeNotSupported;
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        pellum2d::log("EXCEPTION THROW: %s", e.what());
    } catch (...) {
        pellum2d::log("EXCEPTION THROW: (unknown exception)");
    }
    // Reached only from the two handlers above, since each path through the try block returns.
    _errorCode = ExceptionThrown;
    return false;
}

// Used for results declared "@", where only the value itself tells what it is. Nil, dictionaries
// and numbers with an unlisted encoding become undefined.
se::Value JavaScriptObjCBridge::CallInfo::objc_to_seval(const HostValue& object)
{
    switch (object.kind) {
    case HostValue::Kind::Nil:
        return se::Value::Undefined;
    case HostValue::Kind::Number:
        switch (object.encoding) {
        case 'B':
            return se::Value(object.toBool());
        // These encodings all end as a double, so 64-bit integers beyond 2^53 can lose their low
        // digits: 9007199254740993 becomes 9007199254740992.
        case 'i': case 'q': case 's': case 'I': case 'Q': case 'S': case 'f': case 'd': case 'c': case 'C':
            return se::Value(object.toDouble());
        default:
            return se::Value::Undefined;
        }
    case HostValue::Kind::String:
        return se::Value(object.string);
    case HostValue::Kind::Dictionary:
        return se::Value::Undefined;
    // Other objects are represented by the text in their string field.
    case HostValue::Kind::Object:
    default:
        return se::Value(object.string);
    }
}

namespace {

// Frees the bridge that the constructor below attached as private data. The cast relies on that
// being the exact type stored.
bool js_JavaScriptObjCBridge_finalize(se::State& s)
{
    delete static_cast<JavaScriptObjCBridge*>(s.nativeThisObject());
    return true;
}
SE_BIND_FINALIZE_FUNC(js_JavaScriptObjCBridge_finalize)

bool js_JavaScriptObjCBridge_constructor(se::State& s)
{
    se::Object* thisObject = s.thisObject();
    // Attached before _ctor runs, so that script code there already has an object with its native
    // side in place.
    thisObject->setPrivateData(new (std::nothrow) JavaScriptObjCBridge());
    se::Value ctor;
    // _ctor is optional: when the instance has such a function, it gets the constructor's own
    // arguments.
    if (thisObject->getProperty("_ctor", &ctor) && ctor.isObject() && ctor.toObject()->isFunction())
        ctor.toObject()->call(s.args(), thisObject);
    return true;
}
SE_BIND_CTOR(js_JavaScriptObjCBridge_constructor, __jsb_JavaScriptObjCBridge_class, js_JavaScriptObjCBridge_finalize)

bool JavaScriptObjCBridge_callStaticMethod(se::State& s)
{
    const auto& args = s.args();
    int argc = static_cast<int>(args.size());
    // Just the two names are required here; execute compares the remaining arguments with the
    // method's parameters.
    if (argc < 2) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting >=2", argc);
        return false;
    }
    std::string className;
    std::string methodName;
    bool ok = seval_to_std_string(args[0], &className);
    SE_PRECONDITION2(ok, false, "Converting class name failed!");
    ok = seval_to_std_string(args[1], &methodName);
    SE_PRECONDITION2(ok, false, "Converting method name failed!");

    JavaScriptObjCBridge::CallInfo call(className.c_str(), methodName.c_str());
    if (!call.execute(args, s.rval())) {
        // execute writes straight into the return value, so it is reset to make sure a failed call
        // returns nothing to the script.
        s.rval().setUndefined();
        SE_REPORT_ERROR("call (%s.%s) failed, result code: %d", className.c_str(), methodName.c_str(),
                        static_cast<int>(call.getErrorCode()));
        return false;
    }
    return true;
}
SE_BIND_FUNC(JavaScriptObjCBridge_callStaticMethod)

} // namespace

bool register_javascript_objc_bridge(se::Object* global)
{
    se::Class* cls = se::Class::create("JavaScriptObjCBridge", global, nullptr, js_JavaScriptObjCBridge_constructorRegistry);
    if (!cls) {
        pellum2d::log("register_javascript_objc_bridge: the script class JavaScriptObjCBridge could not be created");
        return false;
    }
    cls->defineFinalizeFunction(js_JavaScriptObjCBridge_finalizeRegistry);
    // Registered with defineFunction, so scripts call it on an instance, although the host method
    // it reaches belongs to a class.
    cls->defineFunction("callStaticMethod", JavaScriptObjCBridge_callStaticMethodRegistry);
    cls->install();
    __jsb_JavaScriptObjCBridge_class = cls;
    // Keeps an exception left pending by the registration from surfacing in later script work.
    se::ScriptEngine::getInstance()->clearException();
    return true;
}
