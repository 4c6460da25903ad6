// Conversions between V8 handles and se::Value, and the private native pointer of script
// objects, as used by every bound callback.
#pragma once

#include <vector>

#include "scripting/js-bindings/jswrapper/Value.h"
#include "scripting/js-bindings/jswrapper/v8/Base.h"

namespace se {

class Object;
class ObjectWrap;

namespace internal {

// The native pointer of a script object that has no internal field lives in a hidden holder
// object; this record links the holder to the pointer.
struct PrivateData {
    void* nativePtr;
    Object* holder;
};

void jsToSeArgs(const v8::FunctionCallbackInfo<v8::Value>& v8args, ValueArray* outArr);
void jsToSeValue(v8::Isolate* isolate, v8::Local<v8::Value> jsval, Value* v);
void seToJsArgs(v8::Isolate* isolate, const ValueArray& args,
                std::vector<v8::Local<v8::Value>>* outArr);
void seToJsValue(v8::Isolate* isolate, const Value& v, v8::Local<v8::Value>* outJsVal);

// A script string from native text, with its length (NUL characters kept); lone surrogates
// that script strings carried out as three-byte sequences come back as they were.
v8::MaybeLocal<v8::String> newString(v8::Isolate* isolate, const std::string& text);

void setReturnValue(const Value& data, const v8::FunctionCallbackInfo<v8::Value>& argv);
void setReturnValue(const Value& data, const v8::PropertyCallbackInfo<v8::Value>& argv);

void setPrivate(v8::Isolate* isolate, ObjectWrap& wrap, void* data, PrivateData** outRecord);
void* getPrivate(v8::Isolate* isolate, v8::Local<v8::Value> value);
void* getPrivateOfPlainObject(v8::Isolate* isolate, v8::Local<v8::Object> obj);
// The receiver of a bound call: class instances keep the pointer in their one internal field.
inline void* getPrivate(v8::Isolate* isolate, v8::Local<v8::Object> obj) {
    if (obj->InternalFieldCount() == 1) {
        return obj->GetAlignedPointerFromInternalField(0);
    }
    return getPrivateOfPlainObject(isolate, obj);
}
// The native pointer of a bound call's receiver. When the callback was defined for a class
// (callbackData from Class::receiverClassData), a receiver whose native object belongs to no
// class or to an unrelated one gives null, so the binding refuses it as an invalid native object
// instead of using a pointer of the wrong type.
void* getReceiverPrivate(v8::Isolate* isolate, v8::Local<v8::Object> receiver, v8::Local<v8::Value> callbackData);
// The same for a call, given its const v8::FunctionCallbackInfo<v8::Value>*: the lookup a
// bound function's se::State makes when the function first asks for its native object.
void* receiverPrivateOfCall(const void* callInfo);
void clearPrivate(v8::Isolate* isolate, ObjectWrap& wrap);
// Makes a fresh instance's native-pointer slot read as null until a constructor fills it.
inline void clearNativeSlot(v8::Local<v8::Object> obj) {
    if (obj->InternalFieldCount() == 1) {
        obj->SetAlignedPointerInInternalField(0, nullptr);
    }
}

// Ends a script constructor frame. The se::Object the frame made for the new instance carries a
// creation reference that a native-pointer map entry takes over; when the constructor attached
// no native object (bad arguments), no entry ever releases it, so the frame does.
void releaseUnclaimedInstance(Object* obj);

// A ValueArray with room for 10 arguments, borrowed for the length of one bound call. Calls
// nest, so each depth has its own array; their capacity is kept between calls.
class CallArgs {
public:
    CallArgs();
    ~CallArgs();
    ValueArray& get() { return *_args; }

private:
    CallArgs(const CallArgs&) = delete;
    CallArgs& operator=(const CallArgs&) = delete;
    ValueArray* _args;
};

} // namespace internal
} // namespace se
