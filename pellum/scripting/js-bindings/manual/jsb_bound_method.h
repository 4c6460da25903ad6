// The whole body of a hand-written method binding whose arguments and result convert directly:
// the receiver's native object, the exact argument count, every argument converted (all of
// them, even after one fails), the native call, the result. Errors come in the bridge's common
// forms, naming the bound function. Used by bindings written by hand because some of their
// functions do not fit a table (jsb.FileUtils, jsb.VideoPlayer, jsb.WebView).
#pragma once

#include <cstdint>
#include <new>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "jsb_conversions.h"
#include "jsb_precondition.h"
#include "jswrapper/SeApi.h"

namespace pellum2d {
namespace jsbinternal {

// Script value to argument, chosen by the native parameter type.
inline bool readArg(const se::Value& v, std::string* out) { return seval_to_std_string(v, out); }
inline bool readArg(const se::Value& v, bool* out) { return seval_to_boolean(v, out); }
inline bool readArg(const se::Value& v, int32_t* out) { return seval_to_int32(v, out); }
inline bool readArg(const se::Value& v, float* out) { return seval_to_float(v, out); }
inline bool readArg(const se::Value& v, pellum2d::Data* out) { return seval_to_Data(v, out); }
inline bool readArg(const se::Value& v, pellum2d::ValueMap* out) { return seval_to_pmvaluemap(v, out); }
inline bool readArg(const se::Value& v, pellum2d::ValueVector* out) { return seval_to_pmvaluevector(v, out); }
inline bool readArg(const se::Value& v, std::vector<std::string>* out) { return seval_to_std_vector_string(v, out); }
template <typename T>
bool readArg(const se::Value& v, T** out) { return seval_to_native_ptr(v, out); }

// Whether a converted argument is still what its script value carries: only object arguments
// can have been freed by the conversions after theirs.
template <typename T>
bool stillCarries(const se::Value&, const T&) { return true; }
template <typename T>
bool stillCarries(const se::Value& v, T* const& native) { return seval_still_native_ptr(v, native); }

// Result to script value, chosen by the native return type.
inline bool writeResult(bool v, se::Value* out) { return boolean_to_seval(v, out); }
inline bool writeResult(int32_t v, se::Value* out) { return int32_to_seval(v, out); }
inline bool writeResult(int64_t v, se::Value* out) { return long_to_seval(static_cast<long>(v), out); }
inline bool writeResult(float v, se::Value* out) { return float_to_seval(v, out); }
inline bool writeResult(const std::string& v, se::Value* out) { return std_string_to_seval(v, out); }
inline bool writeResult(const pellum2d::Data& v, se::Value* out) { return Data_to_seval(v, out); }
inline bool writeResult(const pellum2d::ValueMap& v, se::Value* out) { return pmvaluemap_to_seval(v, out); }
inline bool writeResult(const pellum2d::ValueVector& v, se::Value* out) { return pmvaluevector_to_seval(v, out); }
inline bool writeResult(const std::vector<std::string>& v, se::Value* out) { return std_vector_string_to_seval(v, out); }

template <typename Native, typename R, typename... A, typename Call>
bool callBound(se::State& s, const char* function, Call call)
{
    auto* cobj = static_cast<Native*>(s.nativeThisObject());
    JSB_PRECONDITION_IN(function, cobj, "%s : Invalid Native Object", function);
    const auto& args = s.args();
    const size_t argc = args.size();
    if (argc != sizeof...(A)) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, (int)sizeof...(A));
        return false;
    }
    std::tuple<std::decay_t<A>...> values;
    return std::apply(
        [&](auto&... value) {
            bool ok = true;
            [[maybe_unused]] size_t index = 0;
            ((ok &= readArg(args[index++], &value)), ...);
            if constexpr (sizeof...(A) > 0) {
                // The conversions may have run script that freed the receiver, an object argument
                // or a native object read from inside an argument.
                JSB_PRECONDITION_IN(function, s.nativeThisStillLive(), "%s : Invalid Native Object", function);
                index = 0;
                ((ok &= stillCarries(args[index++], value)), ...);
                ok = ok && seval_held_natives_live();
            }
            JSB_PRECONDITION_IN(function, ok, "%s : Error processing arguments", function);
            if constexpr (!std::is_void<R>::value) {
                const bool converted = writeResult(call(cobj, value...), &s.rval());
                JSB_PRECONDITION_IN(function, converted, "%s : Error processing arguments", function);
            } else {
                call(cobj, value...);
            }
            return true;
        },
        values);
}

// The constructor of a script class over a Ref native object: the new native's one count
// belongs to the script object, then the object's own "_ctor" runs. A failed allocation leaves the
// object without native: its calls then report an invalid native object.
template <typename Native>
bool constructRefNative(se::State& s)
{
    s.thisObject()->setPrivateData(new (std::nothrow) Native());
    se::Value ctorVal;
    if (s.thisObject()->getProperty("_ctor", &ctorVal) && ctorVal.isObject() && ctorVal.toObject()->isFunction()) {
        ctorVal.toObject()->call(s.args(), s.thisObject());
    }
    return true;
}

// destroy() of a script class whose Ref native object only scripts release: one release
// (normally the last count), then the script object is cut loose from it; a second call finds
// nothing to do.
template <typename Native>
bool releaseAndCutLoose(se::State& s)
{
    auto* cobj = static_cast<Native*>(s.nativeThisObject());
    if (cobj == nullptr) return true;
    cobj->release();
    auto found = se::NativePtrToObjectMap::find(cobj);
    if (found != se::NativePtrToObjectMap::end()) {
        se::Object* obj = found->second;
        obj->clearPrivateData(true);
        // The reference the native-pointer map held.
        obj->decRef();
    }
    return true;
}

// The global "jsb" object into `ns` (which keeps it), made as a plain object when there is
// none; false when it cannot be.
inline bool jsbNamespace(se::Object* global, se::Value* ns)
{
    if (global->getProperty("jsb", ns) && ns->isObject()) return true;
    se::HandleObject jsobj(se::Object::createPlainObject());
    if (jsobj.isEmpty()) return false;
    ns->setObject(jsobj);
    global->setProperty("jsb", *ns);
    return true;
}

template <typename Native, typename R, typename... A>
bool callMethod(se::State& s, const char* function, R (Native::*method)(A...))
{
    return callBound<Native, R, A...>(s, function, [method](Native* o, auto&... a) { return (o->*method)(a...); });
}

template <typename Native, typename R, typename... A>
bool callMethod(se::State& s, const char* function, R (Native::*method)(A...) const)
{
    return callBound<Native, R, A...>(s, function, [method](Native* o, auto&... a) { return (o->*method)(a...); });
}

} // namespace jsbinternal
} // namespace pellum2d
