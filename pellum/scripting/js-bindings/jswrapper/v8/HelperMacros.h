// The wrapper shapes every bound callback follows, and the error reports bindings print.
// A binding writes a body `bool name(se::State& s)` and hands V8 the wrapper `nameRegistry`
// that one of the SE_BIND_* macros defines around it.
#pragma once

#include <cstdio>

#include "scripting/js-bindings/jswrapper/State.h"
#include "scripting/js-bindings/jswrapper/v8/Base.h"
#include "scripting/js-bindings/jswrapper/v8/Object.h"
#include "scripting/js-bindings/jswrapper/v8/ScriptEngine.h"
#include "scripting/js-bindings/jswrapper/v8/Utils.h"

// The # operator does not expand its operand, so SE_STR_HELPER(__LINE__) used directly would give
// the text "__LINE__" and not a number. It is meant to be reached only through SE_STR.
#define SE_STR_HELPER(x) #x
#define SE_STR(x) SE_STR_HELPER(x)

// Error text on standard error, flushed at once (messages may end without a line end).
#define SE_LOGE(...)                  \
    do {                              \
        fprintf(stderr, __VA_ARGS__); \
        fflush(stderr);               \
    } while (0)

// "[ERROR] (<file>, <line>): <text>\n"
#define SE_REPORT_ERROR(fmt, ...) \
    SE_LOGE("[ERROR] (" __FILE__ ", " SE_STR(__LINE__) "): " fmt "\n", ##__VA_ARGS__)

// When the condition fails: the location header, then the message (no line end), then return.
#define SE_PRECONDITION2(condition, ret_value, ...)                                                 \
    do {                                                                                          \
        if (!(condition)) {                                                                       \
            SE_LOGE("jsb: ERROR: File %s: Line: %d, Function: %s\n", __FILE__, __LINE__, __FUNCTION__); \
            SE_LOGE(__VA_ARGS__);                                                                 \
            return ret_value;                                                                     \
        }                                                                                         \
    } while (0)

// The form for functions that return void. The return leaves the function the macro stands in, not
// just the do block, so whatever was acquired before it must be released by a destructor. The
// do/while (0) makes the expansion a single statement, so it can be followed by a semicolon and
// stand before an else. The condition is evaluated once, and the message arguments only when it
// fails. At least a format string has to be passed, since it goes straight into fprintf, and a
// "\n" at its end is the caller's choice.
#define SE_PRECONDITION2_VOID(condition, ...)                                                     \
    do {                                                                                          \
        if (!(condition)) {                                                                       \
            SE_LOGE("jsb: ERROR: File %s: Line: %d, Function: %s\n", __FILE__, __LINE__, __FUNCTION__); \
            SE_LOGE(__VA_ARGS__);                                                                 \
            return;                                                                               \
        }                                                                                         \
    } while (0)

// Prints and nothing more: no script exception is thrown and control goes on, so a wrapper that
// must stop has to return by itself. The name printed is that of the body, without the Registry
// suffix. Inside the SE_BIND_* macros, file and line are those of the place where the macro is
// used, not of the statement in the body that returned false, so a body that wants its own
// position known has to report it before returning.
#define SE_INVOKE_FAILED(funcName) \
    SE_LOGE("[ERROR] Failed to invoke %s, location: %s:%d\n", #funcName, __FILE__, __LINE__)

// Declares the wrapper that SE_BIND_FUNC, SE_BIND_CTOR or SE_BIND_SUB_CLS_CTOR defines, as the
// three share this signature: SE_DECLARE_FUNC(js_a) declares js_aRegistry. It is needed where a
// wrapper is named before its definition or from another source file. Property wrappers take other
// parameters and cannot be declared with it. The semicolon comes from the place of use.
#define SE_DECLARE_FUNC(funcName) \
    void funcName##Registry(const v8::FunctionCallbackInfo<v8::Value>& v8args)

// Has the signature of Class::FinalizeFunction, so the declared name can be given to
// defineFinalizeFunction(). The constructor macros paste Registry onto their finalizeCb argument
// and use the result as a function, so this declaration has to come before them when the finalizer
// is defined further down.
#define SE_DECLARE_FINALIZE_FUNC(funcName) \
    void funcName##Registry(void* nativeThisObject)

// Method or static function. V8 runs every callback inside a handle scope of its own, so the
// wrappers open none.
#define SE_BIND_FUNC(funcName)                                                          \
    void funcName##Registry(const v8::FunctionCallbackInfo<v8::Value>& _v8args) {       \
        se::internal::CallArgs _callArgs(_v8args);                                      \
        se::State state(&se::internal::receiverPrivateOfCall, &_v8args, _callArgs.values()); \
        if (!funcName(state)) {                                                         \
            SE_INVOKE_FAILED(funcName);                                                 \
        }                                                                               \
        se::internal::setReturnValue(state.rval(), _v8args);                            \
    }

// Wraps a finalizer body. It receives the native pointer alone, so the state is built without
// arguments, and a null pointer is ignored. The engine is marked as collecting for the whole run
// of the body. The state sits in a block of its own so that its destructor also runs while the
// mark is set; moving it out would destroy it after the mark is gone. The mark is taken back by a
// plain call, not by a guard, so the body must return normally and not throw. A failure is
// reported only once the mark is cleared.
#define SE_BIND_FINALIZE_FUNC(funcName)                                                 \
    void funcName##Registry(void* nativeThisObject) {                                   \
        if (nativeThisObject == nullptr) {                                              \
            return;                                                                     \
        }                                                                               \
        se::ScriptEngine* _engine = se::ScriptEngine::getInstance();                    \
        _engine->_setGarbageCollecting(true);                                           \
        bool _ok;                                                                       \
        {                                                                               \
            se::State state(nativeThisObject);                                          \
            _ok = funcName(state);                                                      \
        }                                                                               \
        _engine->_setGarbageCollecting(false);                                          \
        if (!_ok) {                                                                     \
            SE_INVOKE_FAILED(funcName);                                                 \
        }                                                                               \
    }

// Constructor run by `new`. A plain call (without `new`) has no fresh instance to wrap and
// fails without touching its receiver.
#define SE_BIND_CTOR(funcName, cls, finalizeCb)                                          \
    void funcName##Registry(const v8::FunctionCallbackInfo<v8::Value>& _v8args) {       \
        v8::Isolate* _isolate = _v8args.GetIsolate();                                   \
        v8::HandleScope _hs(_isolate);                                                  \
        if (!_v8args.IsConstructCall()) {                                               \
            SE_INVOKE_FAILED(funcName);                                                 \
            return;                                                                     \
        }                                                                               \
        se::internal::clearNativeSlot(_v8args.This());                                  \
        se::internal::CallArgs _callArgs;                                               \
        se::ValueArray& args = _callArgs.get();                                         \
        se::internal::jsToSeArgs(_v8args, &args);                                       \
        se::Object* _thisObject = se::Object::_createJSObject(cls, _v8args.This());     \
        _thisObject->_setFinalizeCallback(finalizeCb##Registry);                        \
        {                                                                               \
            se::State state(_thisObject, args);                                         \
            if (!funcName(state)) {                                                     \
                SE_INVOKE_FAILED(funcName);                                             \
            }                                                                           \
        }                                                                               \
        se::internal::releaseUnclaimedInstance(_thisObject);                            \
    }

// The prototype function "ctor" that script subclasses call on their own new instance. A
// receiver that already carries a native object, or that another class's constructor made, is
// refused: the call would silently replace its native part.
#define SE_BIND_SUB_CLS_CTOR(funcName, cls, finalizeCb)                                  \
    void funcName##Registry(const v8::FunctionCallbackInfo<v8::Value>& _v8args) {       \
        v8::Isolate* _isolate = _v8args.GetIsolate();                                   \
        v8::HandleScope _hs(_isolate);                                                  \
        if (!se::internal::canTakeNative(_isolate, cls, _v8args.This())) {              \
            SE_INVOKE_FAILED(funcName);                                                 \
            return;                                                                     \
        }                                                                               \
        se::internal::CallArgs _callArgs;                                               \
        se::ValueArray& args = _callArgs.get();                                         \
        se::internal::jsToSeArgs(_v8args, &args);                                       \
        se::Object* _thisObject = se::Object::_createJSObject(cls, _v8args.This());     \
        _thisObject->_setFinalizeCallback(finalizeCb##Registry);                        \
        {                                                                               \
            se::State state(_thisObject, args);                                         \
            if (!funcName(state)) {                                                     \
                SE_INVOKE_FAILED(funcName);                                             \
            }                                                                           \
        }                                                                               \
        se::internal::releaseUnclaimedInstance(_thisObject);                            \
    }

// The receiver's native pointer is looked up once, before the body runs, with the callback data
// that ties the accessor to its class (see Class::receiverClassData). The setter below works
// differently and passes a lookup function. The body gets a state without arguments and is not
// told the property name. A body that fails is reported, but its rval() is still handed to the
// script, so whatever it stored before returning false becomes the value read. As in SE_BIND_FUNC,
// no handle scope is opened here.
#define SE_BIND_PROP_GET(funcName)                                                      \
    void funcName##Registry(v8::Local<v8::Name> _property,                              \
                            const v8::PropertyCallbackInfo<v8::Value>& _v8args) {       \
        v8::Isolate* _isolate = _v8args.GetIsolate();                                   \
        void* _nativeThis =                                                             \
            se::internal::getReceiverPrivate(_isolate, _v8args.This(), _v8args.Data()); \
        se::State state(_nativeThis);                                                   \
        if (!funcName(state)) {                                                         \
            SE_INVOKE_FAILED(funcName);                                                 \
        }                                                                               \
        se::internal::setReturnValue(state.rval(), _v8args);                            \
    }

// The setter's state looks its receiver up from the call, so that a setter can look again
// after converting the value (which may run script that frees the receiver).
#define SE_BIND_PROP_SET(funcName)                                                      \
    void funcName##Registry(v8::Local<v8::Name> _property, v8::Local<v8::Value> _value, \
                            const v8::PropertyCallbackInfo<void>& _v8args) {            \
        v8::Isolate* _isolate = _v8args.GetIsolate();                                   \
        se::internal::CallArgs _callArgs;                                               \
        se::ValueArray& args = _callArgs.get();                                         \
        args.emplace_back();                                                            \
        se::internal::jsToSeValue(_isolate, _value, &args[0]);                          \
        se::State state(&se::internal::receiverPrivateOfSetter, &_v8args, args);       \
        if (!funcName(state)) {                                                         \
            SE_INVOKE_FAILED(funcName);                                                 \
        }                                                                               \
    }
