// se::Object: one script object seen from native code, its registry of live objects and the
// finalization of native objects when script objects are collected.
#include "scripting/js-bindings/jswrapper/v8/Object.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "scripting/js-bindings/jswrapper/MappingUtils.h"
#include "scripting/js-bindings/jswrapper/v8/Class.h"
#include "scripting/js-bindings/jswrapper/v8/HelperMacros.h"
#include "scripting/js-bindings/jswrapper/v8/ScriptEngine.h"
#include "scripting/js-bindings/jswrapper/v8/Utils.h"

namespace se {

namespace {

// Null until setIsolate() supplies one and again after cleanup(). The create functions and
// property accessors test it first, because native code may keep an Object longer than the engine
// runs; such a call then returns null or false and does not enter V8.
v8::Isolate* __isolate = nullptr;
// Every live se::Object, so that cleanup can drop all script handles at once.
std::unordered_map<Object*, void*>* __objectMap = nullptr;

// Property names recur, so they are internalized: V8 keeps one copy of equal strings. The name
// must end in a null character, as no length is passed. The result is empty when V8 cannot make
// the string, and callers test for that before using it as a key.
v8::Local<v8::String> makeName(v8::Isolate* isolate, const char* name) {
    v8::Local<v8::String> str;
    if (!v8::String::NewFromUtf8(isolate, name, v8::NewStringType::kInternalized).ToLocal(&str)) {
        return v8::Local<v8::String>();
    }
    return str;
}

// Utf8Value holds a null pointer when the value cannot be converted, which becomes an empty string
// here. The length is passed explicitly so that embedded null characters survive: the three
// characters "a\0b" stay three bytes instead of ending after the first.
std::string toUtf8(v8::Isolate* isolate, v8::Local<v8::Value> value) {
    v8::String::Utf8Value utf8(isolate, value);
    return *utf8 != nullptr ? std::string(*utf8, static_cast<size_t>(utf8.length())) : std::string();
}

} // namespace

Object::Object() = default;

Object::~Object() {
    // root() takes one reference on _wrap however often it is called, so one unref() settles any
    // count above zero.
    if (_rootCount > 0) {
        _wrap.unref();
    }
    // Normally the map entry holds a reference and is removed before the last release, but a
    // guard (HandleObject) that took the creation reference can free an object that is still
    // mapped. The entry must go with it, or the finalize hook and cleanup would use a freed
    // object. Another wrapper of the same script object may own the entry: leave that one.
    if (_privateData != nullptr) {
        auto iter = NativePtrToObjectMap::find(_privateData);
        if (iter != NativePtrToObjectMap::end() && iter->second == this) {
            NativePtrToObjectMap::erase(iter);
        }
    }
    // The map is gone after cleanup(), while native code may release its last reference to an
    // Object later than that.
    if (__objectMap != nullptr) {
        __objectMap->erase(this);
    }
}

// The finalize callback is given a native pointer, not this Object, and finds its way back through
// NativePtrToObjectMap. An object that never gets private data therefore has nothing to finalize.
// Without __objectMap, before setup() or after cleanup(), the object works but is not tracked.
void Object::init(Class* cls, v8::Local<v8::Object> obj) {
    _class = cls;
    _wrap.init(obj);
    _wrap.setFinalizeCallback(nativeObjectFinalizeHook);
    if (__objectMap != nullptr) {
        __objectMap->emplace(this, nullptr);
    }
}

// Does not check obj for an empty handle, unlike made(). The constructor wrappers call it directly
// with This(), which V8 always supplies.
Object* Object::_createJSObject(Class* cls, v8::Local<v8::Object> obj) {
    auto* ret = new Object();
    ret->init(cls, obj);
    return ret;
}

// The create functions leave the new script object in the caller's handle scope (only their own
// temporaries go with an inner scope): the caller may fill it, with collections on the way, as
// long as that scope lives, and roots it (HandleObject, an auto-rooted value) to keep it longer.
Object* Object::made(Class* cls, v8::Local<v8::Object> obj) {
    // A creation that failed arrives as an empty handle and turns into null here, so the create
    // functions can pass on V8's result unchecked.
    if (obj.IsEmpty()) {
        return nullptr;
    }
    Object* ret = _createJSObject(cls, obj);
    internal::gcStressPoint();
    return ret;
}

// The object remembers cls: functions and accessors defined on it later carry the class's receiver
// data, and its native part is released by the class's finalizer unless the object has one of its
// own.
Object* Object::createObjectWithClass(Class* cls) {
    if (cls == nullptr || __isolate == nullptr) {
        return nullptr;
    }
    return made(cls, Class::_createJSObjectWithClass(cls));
}

// Without a class, functions defined on the object get no receiver data, and only a finalizer set
// on the object itself can release a native part.
Object* Object::createPlainObject() {
    if (__isolate == nullptr) {
        return nullptr;
    }
    return made(nullptr, v8::Object::New(__isolate));
}

// The array has the given length but no elements, only holes. forEachArrayElement() passes over
// those, while getArrayElement() reads them as undefined.
Object* Object::createArrayObject(size_t length) {
    if (__isolate == nullptr) {
        return nullptr;
    }
    return made(nullptr, v8::Array::New(__isolate, static_cast<int>(length)));
}

// The bytes are copied, so the caller keeps ownership of data. With a null data the buffer still
// has byteLength bytes, and V8 fills them with zeros.
Object* Object::createArrayBufferObject(const void* data, size_t byteLength) {
    if (__isolate == nullptr) {
        return nullptr;
    }
    v8::Local<v8::ArrayBuffer> buffer = v8::ArrayBuffer::New(__isolate, byteLength);
    if (data != nullptr && byteLength > 0) {
        memcpy(buffer->Data(), data, byteLength);
    }
    return made(nullptr, buffer);
}

// The size is given in bytes for every type, not in elements, and data is copied. The two refused
// types are reported before the isolate is looked at, so the message appears even when no engine
// is running.
Object* Object::createTypedArray(TypedArrayType type, const void* data, size_t byteLength) {
    if (type == TypedArrayType::NONE) {
        SE_LOGE("Don't pass se::Object::TypedArrayType::NONE to createTypedArray API!");
        return nullptr;
    }
    if (type == TypedArrayType::UINT8_CLAMPED) {
        SE_LOGE("Doesn't support to create Uint8ClampedArray with Object::createTypedArray API!");
        return nullptr;
    }
    if (__isolate == nullptr) {
        return nullptr;
    }
    v8::Local<v8::Object> view;
    {
        // Only the view is moved out to the caller's scope. The buffer's own handle ends here,
        // which is fine because the view keeps its buffer alive.
        v8::EscapableHandleScope hs(__isolate);
        v8::Local<v8::ArrayBuffer> buffer = v8::ArrayBuffer::New(__isolate, byteLength);
        if (data != nullptr && byteLength > 0) {
            memcpy(buffer->Data(), data, byteLength);
        }
        v8::Local<v8::Object> array = typedArrayView(type, buffer, byteLength);
        if (array.IsEmpty()) {
            return nullptr;
        }
        view = hs.Escape(array);
    }
    return made(nullptr, view);
}

// From the call on, the bytes belong to this function whatever the result. Refused arguments
// release them at once; otherwise V8 calls release when the buffer's store is dropped, which may
// be long after the return. The caller must not touch or free data after a null result either.
// Only without a release function do the bytes remain the caller's.
Object* Object::createTypedArrayAdopting(TypedArrayType type, void* data, size_t byteLength, ReleaseBytes release) {
    if (data == nullptr || release == nullptr || type == TypedArrayType::NONE || type == TypedArrayType::UINT8_CLAMPED ||
        __isolate == nullptr) {
        if (data != nullptr && release != nullptr) {
            release(data, byteLength);
        }
        return nullptr;
    }
    v8::Local<v8::Object> view;
    {
        v8::EscapableHandleScope hs(__isolate);
        // V8 takes a plain function pointer as deleter, so the lambda cannot capture anything. The
        // release function travels as the extra data pointer and is cast back inside.
        std::unique_ptr<v8::BackingStore> store = v8::ArrayBuffer::NewBackingStore(
            data, byteLength,
            [](void* bytes, size_t length, void* releaseFn) { reinterpret_cast<ReleaseBytes>(releaseFn)(bytes, length); },
            reinterpret_cast<void*>(release));
        // The store now belongs to the buffer. The early return below must therefore not call
        // release itself: the deleter does that when the buffer goes, and a second call would free
        // the bytes twice.
        v8::Local<v8::ArrayBuffer> buffer = v8::ArrayBuffer::New(__isolate, std::move(store));
        v8::Local<v8::Object> array = typedArrayView(type, buffer, byteLength);
        if (array.IsEmpty()) {
            return nullptr;
        }
        view = hs.Escape(array);
    }
    return made(nullptr, view);
}

// Copies nothing: the array and any other view of the buffer see each other's writes. byteLength
// counts from the start of the buffer and must not exceed its size. A type without a view gives
// null through made().
Object* Object::typedArrayOver(TypedArrayType type, v8::Local<v8::ArrayBuffer> buffer, size_t byteLength) {
    return made(nullptr, typedArrayView(type, buffer, byteLength));
}

// V8 wants the length in elements, so the bytes are divided by the element size, rounding down: 10
// bytes as INT32 give 10 / 4 = 2 elements, and the last 2 bytes stay in the buffer outside the
// view. The offset is always 0, which meets the alignment rule of every element type.
v8::Local<v8::Object> Object::typedArrayView(TypedArrayType type, v8::Local<v8::ArrayBuffer> buffer,
                                             size_t byteLength) {
    switch (type) {
        case TypedArrayType::INT8:
            return v8::Int8Array::New(buffer, 0, byteLength);
        case TypedArrayType::INT16:
            return v8::Int16Array::New(buffer, 0, byteLength / 2);
        case TypedArrayType::INT32:
            return v8::Int32Array::New(buffer, 0, byteLength / 4);
        case TypedArrayType::UINT8:
            return v8::Uint8Array::New(buffer, 0, byteLength);
        case TypedArrayType::UINT16:
            return v8::Uint16Array::New(buffer, 0, byteLength / 2);
        case TypedArrayType::UINT32:
            return v8::Uint32Array::New(buffer, 0, byteLength / 4);
        case TypedArrayType::FLOAT32:
            return v8::Float32Array::New(buffer, 0, byteLength / 4);
        case TypedArrayType::FLOAT64:
            return v8::Float64Array::New(buffer, 0, byteLength / 8);
        // NONE and UINT8_CLAMPED have no case above and end here. The callers turn the empty
        // handle into null.
        default:
            return v8::Local<v8::Object>();
    }
}

// The text may hold an object or an array at its top level. Both come back as an Object, while
// every failure comes back as null without saying which it was.
Object* Object::createJSONObject(const std::string& jsonStr) {
    if (__isolate == nullptr) {
        return nullptr;
    }
    v8::Local<v8::Object> result;
    {
        v8::EscapableHandleScope hs(__isolate);
        v8::Local<v8::Context> context = __isolate->GetCurrentContext();
        v8::Local<v8::String> str;
        if (!v8::String::NewFromUtf8(__isolate, jsonStr.data(), v8::NewStringType::kNormal,
                                     static_cast<int>(jsonStr.size()))
                 .ToLocal(&str)) {
            return nullptr;
        }
        // Text that does not parse gives null, not an exception left pending for the caller's script.
        v8::TryCatch tryCatch(__isolate);
        v8::Local<v8::Value> parsed;
        // Valid JSON is not enough: "[1,2]" passes because an array is an object to V8, but "12"
        // and "null" parse and are still refused.
        if (!v8::JSON::Parse(context, str).ToLocal(&parsed) || !parsed->IsObject()) {
            return nullptr;
        }
        result = hs.Escape(parsed.As<v8::Object>());
    }
    return made(nullptr, result);
}

// The result carries a reference added for the caller, who has to give it back with decRef(). An
// unknown pointer gives null and changes no count.
Object* Object::getObjectWithPtr(void* nativePtr) {
    auto iter = NativePtrToObjectMap::find(nativePtr);
    if (iter == NativePtrToObjectMap::end()) {
        return nullptr;
    }
    Object* obj = iter->second;
    obj->incRef();
    return obj;
}

// The handle is created in the caller's handle scope, so one must be open. It can be empty, for
// instance after cleanup() has reset the wrap, and each caller has to test it before use.
v8::Local<v8::Object> Object::_getJSObject() const {
    return _wrap.handle(__isolate);
}

// On failure *out is undefined, never a value left from before. Reading may run a script getter;
// if that throws, the result is false and no TryCatch here swallows the exception.
bool Object::getProperty(const char* name, Value* out) {
    out->setUndefined();
    if (__isolate == nullptr) {
        return false;
    }
    v8::HandleScope hs(__isolate);
    v8::Local<v8::Object> obj = _getJSObject();
    if (obj.IsEmpty()) {
        return false;
    }
    v8::Local<v8::Context> context = __isolate->GetCurrentContext();
    v8::Local<v8::String> key = makeName(__isolate, name);
    // Has() separates a missing property from one whose value is undefined: {a: undefined} gives
    // true with an undefined value for "a", and {} gives false. Inherited properties count as
    // present.
    if (key.IsEmpty() || !obj->Has(context, key).FromMaybe(false)) {
        return false;
    }
    v8::Local<v8::Value> value;
    if (!obj->Get(context, key).ToLocal(&value)) {
        return false;
    }
    internal::jsToSeValue(__isolate, value, out);
    return true;
}

bool Object::setProperty(const char* name, const Value& value) {
    if (__isolate == nullptr) {
        return false;
    }
    v8::HandleScope hs(__isolate);
    // Held by this scope from here on: the name and the value below allocate, and a collection
    // there must not take the object between its check and its use.
    v8::Local<v8::Object> obj = _getJSObject();
    if (obj.IsEmpty()) {
        return false;
    }
    v8::Local<v8::Context> context = __isolate->GetCurrentContext();
    v8::Local<v8::String> key = makeName(__isolate, name);
    v8::Local<v8::Value> jsval;
    internal::seToJsValue(__isolate, value, &jsval);
    internal::gcStressPoint();
    // Both handles are tested before Set(), which must not be given empty ones. A setter or proxy
    // that throws yields Nothing, so it takes the same path and prints the same message as an
    // unusable key or value.
    bool ok = !key.IsEmpty() && !jsval.IsEmpty() && obj->Set(context, key, jsval).FromMaybe(false);
    if (!ok) {
        printf("ERROR: %s, Set return nothing ...\n", "setProperty");
        fflush(stdout);
    }
    return ok;
}

bool Object::defineProperty(const char* name, v8::AccessorNameGetterCallback getter,
                            v8::AccessorNameSetterCallback setter) {
    if (__isolate == nullptr) {
        return false;
    }
    v8::HandleScope hs(__isolate);
    v8::Local<v8::Object> obj = _getJSObject();
    if (obj.IsEmpty()) {
        return false;
    }
    v8::Local<v8::Context> context = __isolate->GetCurrentContext();
    v8::Local<v8::String> key = makeName(__isolate, name);
    // Accessors put on an instance or prototype of a bound class take the class's receiver check.
    v8::Local<v8::Value> data;
    // Left empty, the data reaches the callback as undefined, which is a heap object, and
    // Class::fromReceiverData() answers null for it: no class to check against.
    if (_class != nullptr) {
        data = Class::receiverClassData(_class);
    }
    return !key.IsEmpty() && obj->SetAccessor(context, key, getter, setter, data).FromMaybe(false);
}

bool Object::defineFunction(const char* name, v8::FunctionCallback cb) {
    if (__isolate == nullptr) {
        return false;
    }
    v8::HandleScope hs(__isolate);
    v8::Local<v8::Object> obj = _getJSObject();
    if (obj.IsEmpty()) {
        return false;
    }
    v8::Local<v8::Context> context = __isolate->GetCurrentContext();
    v8::Local<v8::String> key = makeName(__isolate, name);
    v8::Local<v8::Function> func;
    // Functions put on an instance or prototype of a bound class take the class's receiver check.
    v8::Local<v8::Value> data;
    if (_class != nullptr) {
        data = Class::receiverClassData(_class);
    }
    // The receiver data is fixed when the function is made and stays with it, even if a script
    // copies the function to another object.
    if (key.IsEmpty() || !v8::Function::New(context, cb, data).ToLocal(&func)) {
        return false;
    }
    // A function made this way has no name of its own; this one shows in func.name and in stack
    // traces.
    func->SetName(key);
    // This is an ordinary assignment, so on a plain object the function becomes an enumerable
    // property and getAllKeys() lists it.
    return obj->Set(context, key, func).FromMaybe(false);
}

// Collects the object's own enumerable keys, without inherited ones and symbols. They are appended
// to what *out already holds. If reading them fails midway *out is emptied, so no partial list is
// returned, but it stays as it was when there is no isolate or script object.
bool Object::getAllKeys(std::vector<std::string>* out) const {
    if (__isolate == nullptr) {
        return false;
    }
    v8::HandleScope hs(__isolate);
    v8::Local<v8::Object> obj = _getJSObject();
    if (obj.IsEmpty()) {
        return false;
    }
    v8::Local<v8::Context> context = __isolate->GetCurrentContext();
    v8::Local<v8::Array> keys;
    // kKeepNumbers leaves index keys as numbers, which is why the loop has two branches: {a: 1, 7:
    // 2} gives the number 7, written out as "7", and then the string "a".
    if (!obj->GetOwnPropertyNames(context, static_cast<v8::PropertyFilter>(v8::ONLY_ENUMERABLE | v8::SKIP_SYMBOLS),
                                   v8::KeyConversionMode::kKeepNumbers)
             .ToLocal(&keys)) {
        out->clear();
        return false;
    }
    for (uint32_t i = 0, len = keys->Length(); i < len; ++i) {
        v8::Local<v8::Value> key;
        if (!keys->Get(context, i).ToLocal(&key)) {
            out->clear();
            return false;
        }
        if (key->IsString()) {
            out->push_back(toUtf8(__isolate, key));
        } else if (key->IsNumber()) {
            char buf[32];
            snprintf(buf, sizeof(buf), "%d", key->Int32Value(context).FromMaybe(0));
            out->push_back(buf);
        }
    }
    return true;
}

// This and the other type tests open their scope on the thread's current isolate and do not test
// __isolate first, so they may be called only while the engine's isolate is entered. An object
// whose script side is gone answers false.
bool Object::isFunction() const {
    v8::HandleScope hs(v8::Isolate::GetCurrent());
    v8::Local<v8::Object> obj = _getJSObject();
    return !obj.IsEmpty() && obj->IsFunction();
}

bool Object::isArray() const {
    v8::HandleScope hs(v8::Isolate::GetCurrent());
    v8::Local<v8::Object> obj = _getJSObject();
    return !obj.IsEmpty() && obj->IsArray();
}

// A DataView is not a typed array and gives false, although getTypedArrayData() accepts one.
bool Object::isTypedArray() const {
    v8::HandleScope hs(v8::Isolate::GetCurrent());
    v8::Local<v8::Object> obj = _getJSObject();
    return !obj.IsEmpty() && obj->IsTypedArray();
}

bool Object::isArrayBuffer() const {
    v8::HandleScope hs(v8::Isolate::GetCurrent());
    v8::Local<v8::Object> obj = _getJSObject();
    return !obj.IsEmpty() && obj->IsArrayBuffer();
}

// NONE stands both for objects that are not typed arrays and for element types without a constant
// here. UINT8_CLAMPED can be reported for an array made by script, even though createTypedArray()
// refuses to make one.
Object::TypedArrayType Object::getTypedArrayType() const {
    v8::HandleScope hs(v8::Isolate::GetCurrent());
    v8::Local<v8::Object> obj = _getJSObject();
    if (obj.IsEmpty() || !obj->IsTypedArray()) {
        return TypedArrayType::NONE;
    }
    if (obj->IsInt8Array()) return TypedArrayType::INT8;
    if (obj->IsInt16Array()) return TypedArrayType::INT16;
    if (obj->IsInt32Array()) return TypedArrayType::INT32;
    if (obj->IsUint8Array()) return TypedArrayType::UINT8;
    if (obj->IsUint8ClampedArray()) return TypedArrayType::UINT8_CLAMPED;
    if (obj->IsUint16Array()) return TypedArrayType::UINT16;
    if (obj->IsUint32Array()) return TypedArrayType::UINT32;
    if (obj->IsFloat32Array()) return TypedArrayType::FLOAT32;
    if (obj->IsFloat64Array()) return TypedArrayType::FLOAT64;
    // A BigInt64Array, for example, ends here although isTypedArray() is true for it.
    return TypedArrayType::NONE;
}

// Reads the "length" property like any other and does not ask for an array, so array-like objects
// work too. The value is converted to a number: a missing length is undefined, converts to 0 and
// gives true with 0. A conversion that throws gives false.
bool Object::getArrayLength(uint32_t* out) const {
    *out = 0;
    if (__isolate == nullptr) {
        return false;
    }
    v8::HandleScope hs(__isolate);
    v8::Local<v8::Object> obj = _getJSObject();
    if (obj.IsEmpty()) {
        return false;
    }
    v8::Local<v8::Context> context = __isolate->GetCurrentContext();
    v8::Local<v8::String> key = makeName(__isolate, "length");
    v8::Local<v8::Value> len;
    if (key.IsEmpty() || !obj->Get(context, key).ToLocal(&len)) {
        return false;
    }
    v8::Maybe<uint32_t> value = len->Uint32Value(context);
    if (value.IsNothing()) {
        return false;
    }
    *out = value.FromJust();
    return true;
}

// An index that is missing or past the end reads as undefined and still gives true. Unlike
// getProperty(), a failure leaves *out as it was.
bool Object::getArrayElement(uint32_t index, Value* out) const {
    if (__isolate == nullptr) {
        return false;
    }
    v8::HandleScope hs(__isolate);
    v8::Local<v8::Object> obj = _getJSObject();
    if (obj.IsEmpty()) {
        return false;
    }
    v8::Local<v8::Context> context = __isolate->GetCurrentContext();
    v8::Local<v8::Value> value;
    if (!obj->Get(context, index).ToLocal(&value)) {
        return false;
    }
    internal::jsToSeValue(__isolate, value, out);
    return true;
}

// Visits only the elements that exist: in [a, , c] the visitor sees indices 0 and 2. When visit
// returns false the walk stops, but the result is still true; false means that this is no array or
// that a read threw. The keys are collected before the first visit, so elements the visitor adds
// are not seen, and one it deletes is still visited, normally as undefined.
bool Object::forEachArrayElement(const std::function<bool(uint32_t index, const Value& element)>& visit) const {
    if (__isolate == nullptr || _wrap.isEmpty()) {
        return false;
    }
    v8::HandleScope hs(__isolate);
    v8::Local<v8::Object> obj = _getJSObject();
    if (obj.IsEmpty() || !obj->IsArray()) {
        return false;
    }
    v8::Local<v8::Context> context = __isolate->GetCurrentContext();
    // The array's own keys: its indices first, in ascending order, then its other names.
    v8::Local<v8::Array> keys;
    if (!obj->GetPropertyNames(context, v8::KeyCollectionMode::kOwnOnly,
                               static_cast<v8::PropertyFilter>(v8::ONLY_ENUMERABLE | v8::SKIP_SYMBOLS),
                               v8::IndexFilter::kIncludeIndices, v8::KeyConversionMode::kKeepNumbers)
             .ToLocal(&keys)) {
        return false;
    }
    const uint32_t count = keys->Length();
    // One Value serves all rounds and is overwritten by the next, so a visitor that wants to keep
    // an element must copy it, not store the reference.
    Value element;
    for (uint32_t i = 0; i < count; ++i) {
        // Frees each round's handles at its end; otherwise a long array would pile them up until
        // the walk is over. The object and the key list belong to the outer scope and are not
        // affected.
        v8::HandleScope perElement(__isolate);
        v8::Local<v8::Value> key;
        if (!keys->Get(context, i).ToLocal(&key)) {
            return false;
        }
        // For [5, 6] with an extra property x the keys are 0, 1 and "x", and the walk ends at "x".
        // This relies on kKeepNumbers above: with indices turned into strings it would end at the
        // first key.
        if (!key->IsUint32()) {
            break;  // the names after the indices
        }
        const uint32_t index = key.As<v8::Uint32>()->Value();
        v8::Local<v8::Value> value;
        if (!obj->Get(context, index).ToLocal(&value)) {
            return false;
        }
        internal::jsToSeValue(__isolate, value, &element);
        if (!visit(index, element)) {
            break;
        }
    }
    return true;
}

// Writing past the end lengthens an array: index 5 on an array of 2 makes its length 6, with holes
// at 2 to 4. The object's handle is taken before the value is converted, for the reason given in
// setProperty().
bool Object::setArrayElement(uint32_t index, const Value& value) {
    if (__isolate == nullptr) {
        return false;
    }
    v8::HandleScope hs(__isolate);
    v8::Local<v8::Object> obj = _getJSObject();
    if (obj.IsEmpty()) {
        return false;
    }
    v8::Local<v8::Context> context = __isolate->GetCurrentContext();
    v8::Local<v8::Value> jsval;
    internal::seToJsValue(__isolate, value, &jsval);
    internal::gcStressPoint();
    return !jsval.IsEmpty() && obj->Set(context, index, jsval).FromMaybe(false);
}

// The pointer is borrowed. Nothing is copied or rooted, so the caller must keep the script object
// alive and must not use the pointer once the buffer is detached or collected.
bool Object::getTypedArrayData(uint8_t** ptr, size_t* byteLength) const {
    *ptr = nullptr;
    *byteLength = 0;
    if (__isolate == nullptr) {
        return false;
    }
    v8::HandleScope hs(__isolate);
    v8::Local<v8::Object> obj = _getJSObject();
    if (obj.IsEmpty() || !obj->IsArrayBufferView()) {
        return false;
    }
    v8::Local<v8::ArrayBufferView> view = obj.As<v8::ArrayBufferView>();
    // The view may begin inside its buffer, so its offset is added: a view starting at byte 8
    // gives base + 8, and *byteLength counts the view's bytes, not the buffer's. A buffer without
    // storage gives a null pointer with a true result, so callers have to look at the pointer as
    // well.
    auto* base = static_cast<uint8_t*>(view->Buffer()->Data());
    *ptr = base != nullptr ? base + view->ByteOffset() : nullptr;
    *byteLength = view->ByteLength();
    return true;
}

// Takes a whole ArrayBuffer only; for a view of one use getTypedArrayData(). The pointer is
// borrowed in the same way, and may be null for an empty buffer even though the result is true.
bool Object::getArrayBufferData(uint8_t** ptr, size_t* byteLength) const {
    *ptr = nullptr;
    *byteLength = 0;
    if (__isolate == nullptr) {
        return false;
    }
    v8::HandleScope hs(__isolate);
    v8::Local<v8::Object> obj = _getJSObject();
    if (obj.IsEmpty() || !obj->IsArrayBuffer()) {
        return false;
    }
    v8::Local<v8::ArrayBuffer> buffer = obj.As<v8::ArrayBuffer>();
    *ptr = static_cast<uint8_t*>(buffer->Data());
    *byteLength = buffer->ByteLength();
    return true;
}

// *rval is written only after a successful call and may be null when the result is not wanted. An
// exception thrown by the function gives false and is not caught here, so it remains for an
// enclosing TryCatch or the calling script.
bool Object::call(const ValueArray& args, Object* thisObject, Value* rval) {
    if (__isolate == nullptr) {
        printf("Function object is released!\n");
        fflush(stdout);
        return false;
    }
    v8::HandleScope hs(__isolate);
    v8::Local<v8::Object> func = _getJSObject();
    if (func.IsEmpty()) {
        printf("Function object is released!\n");
        fflush(stdout);
        return false;
    }
    // The vector stores handles, not objects; what they refer to is kept alive by hs, which has to
    // outlive the call.
    std::vector<v8::Local<v8::Value>> jsArgs;
    internal::seToJsArgs(__isolate, args, &jsArgs);

    // With an undefined receiver a sloppy-mode function sees the global object as this, and a
    // strict one sees undefined.
    v8::Local<v8::Value> receiver = v8::Undefined(__isolate);
    if (thisObject != nullptr) {
        v8::Local<v8::Object> thisJs = thisObject->_getJSObject();
        if (thisJs.IsEmpty()) {
            printf("This object is released!\n");
            fflush(stdout);
            return false;
        }
        receiver = thisJs;
    }
    // An argument whose script object is gone was converted to an empty handle. Call() must not be
    // given one, so a single such argument cancels the whole call.
    for (size_t i = 0; i < jsArgs.size(); ++i) {
        if (jsArgs[i].IsEmpty()) {
            printf("%s argv[%d] is released!\n", "call", static_cast<int>(i));
            fflush(stdout);
            return false;
        }
    }
    if (!func->IsFunction()) {
        SE_REPORT_ERROR("Invoking function (%p) failed!", static_cast<void*>(this));
        return false;
    }
    v8::Local<v8::Context> context = __isolate->GetCurrentContext();
    v8::Local<v8::Value> result;
    if (!func.As<v8::Function>()
             ->Call(context, receiver, static_cast<int>(jsArgs.size()), jsArgs.empty() ? nullptr : jsArgs.data())
             .ToLocal(&result)) {
        SE_REPORT_ERROR("Invoking function (%p) failed!", static_cast<void*>(this));
        return false;
    }
    // The result's handle ends with hs, so it has to be converted before this function returns.
    if (rval != nullptr) {
        internal::jsToSeValue(__isolate, result, rval);
    }
    return true;
}

// Only the first root() makes _wrap hold the script object strongly; later ones just count. Three
// root() calls therefore need three unroot() calls before it may be collected again.
void Object::root() {
    if (_rootCount == 0) {
        _wrap.ref();
    }
    ++_rootCount;
}

// A call without a matching root() is ignored, so the count never drops below zero and _wrap is
// not released twice.
void Object::unroot() {
    if (_rootCount > 0) {
        --_rootCount;
        if (_rootCount == 0) {
            _wrap.unref();
        }
    }
}

bool Object::attachObject(Object* obj, bool* byAdapter) {
    return refer("registerNativeRef", obj, true, byAdapter);
}

// In the hidden list a second attach of the same object adds nothing, so one detach ends it
// however often it was attached. Detaching an object that is not in the list gives false.
bool Object::detachObject(Object* obj) {
    return refer("unregisterNativeRef", obj, false, nullptr);
}

// The script-side function comes first and the hidden list is used only when that function is
// missing. Failed does not fall back, since it means there is no global object to look in.
// *byAdapter, if asked for, is true only when the script function was invoked.
bool Object::refer(const char* funcName, Object* obj, bool attach, bool* byAdapter) {
    if (byAdapter != nullptr) {
        *byAdapter = false;
    }
    if (obj == nullptr) {
        return false;
    }
    switch (callNativeRefFunction(funcName, obj)) {
        case NativeRef::Called:
            if (byAdapter != nullptr) {
                *byAdapter = true;
            }
            return true;
        case NativeRef::Failed:
            return false;
        case NativeRef::Missing:
            break;
    }
    // An adapter without the function: the reference is kept where it would have put it, on this
    // object's script object, in a list scripts cannot see. Nothing is rooted, so an object that
    // refers back to its owner does not keep the two from being collected.
    return editHiddenList(obj, attach);
}

// The function is looked up anew on each call, so one that a script installs or replaces later
// takes effect at once. It is called with the owner first, the referenced object second, and the
// global object as this. Called says that the function was found and invoked, whatever came of it.
Object::NativeRef Object::callNativeRefFunction(const char* funcName, Object* obj) {
    ScriptEngine* engine = ScriptEngine::getInstance();
    Object* global = engine->getGlobalObject();
    if (global == nullptr) {
        return NativeRef::Failed;
    }
    Value jsbVal;
    if (!global->getProperty("jsb", &jsbVal) || !jsbVal.isObject()) {
        return NativeRef::Missing;
    }
    Value funcVal;
    if (!jsbVal.toObject()->getProperty(funcName, &funcVal) || !funcVal.isObject() ||
        !funcVal.toObject()->isFunction()) {
        return NativeRef::Missing;
    }
    ValueArray args;
    args.emplace_back(this);
    args.emplace_back(obj);
    funcVal.toObject()->call(args, global);
    return NativeRef::Called;
}

namespace {

// ForApi() returns the same private key for the same name throughout the isolate, so the key can
// be asked for again each time and need not be stored.
v8::Local<v8::Private> hiddenListKey(v8::Isolate* isolate) {
    return v8::Private::ForApi(isolate, v8::String::NewFromUtf8Literal(isolate, "__pm_native_refs",
                                                                       v8::NewStringType::kInternalized));
}

// The index of target in list, or -1.
int64_t indexIn(v8::Local<v8::Context> context, v8::Local<v8::Array> list, v8::Local<v8::Object> target) {
    // The search is linear. The int64_t result has room for every uint32_t index beside -1.
    for (uint32_t i = 0, n = list->Length(); i < n; ++i) {
        v8::Local<v8::Value> item;
        // For objects, strict equality is identity, so two different objects with equal contents
        // are not confused.
        if (list->Get(context, i).ToLocal(&item) && item->StrictEquals(target)) {
            return i;
        }
    }
    return -1;
}

} // namespace

bool Object::editHiddenList(Object* obj, bool keep) {
    if (__isolate == nullptr) {
        return false;
    }
    v8::HandleScope hs(__isolate);
    v8::Local<v8::Object> owner = _getJSObject();
    v8::Local<v8::Object> target = obj->_getJSObject();
    if (owner.IsEmpty() || target.IsEmpty()) {
        return false;
    }
    v8::Local<v8::Context> context = __isolate->GetCurrentContext();
    v8::Local<v8::Private> key = hiddenListKey(__isolate);
    v8::Local<v8::Value> held;
    v8::Local<v8::Array> list;
    // An owner without a list yields undefined here, not a failure, so it is the IsArray() test
    // that tells whether a list exists. It is created on the first attach only.
    if (owner->GetPrivate(context, key).ToLocal(&held) && held->IsArray()) {
        list = held.As<v8::Array>();
    } else if (!keep) {
        return false;
    } else {
        list = v8::Array::New(__isolate);
        if (!owner->SetPrivate(context, key, list).FromMaybe(false)) {
            return false;
        }
    }
    const int64_t at = indexIn(context, list, target);
    if (keep) {
        // An object already in the list counts as success and is not added twice.
        return at >= 0 || list->Set(context, list->Length(), target).FromMaybe(false);
    }
    if (at < 0) {
        return false;
    }
    // The last one takes its place: the order of the list means nothing.
    const uint32_t last = list->Length() - 1;
    v8::Local<v8::Value> moved;
    // Removing B from [A, B, C, D]: at is 1 and last is 3, so D goes to index 1, and the
    // shortening below leaves [A, D, C]. If the object is itself the last one there is nothing to
    // move.
    if (static_cast<uint32_t>(at) != last && list->Get(context, last).ToLocal(&moved)) {
        list->Set(context, static_cast<uint32_t>(at), moved).FromMaybe(false);
    }
    // Setting length drops the last slot together with its reference. Deleting the element would
    // leave a hole and the old length, and the list would keep growing.
    v8::Local<v8::String> lengthName = v8::String::NewFromUtf8Literal(__isolate, "length");
    return list->Set(context, lengthName, v8::Integer::NewFromUnsigned(__isolate, last)).FromMaybe(false);
}

// Ties data to the script object first and then registers this Object under it. The record
// obtained on the way is what cleanup() later checks to see whether the script object still has
// private data to clear.
void Object::setPrivateData(void* data) {
    if (__isolate == nullptr) {
        return;
    }
    internal::setPrivate(__isolate, _wrap, data, _class, &_privateRecord);
    // The map entry is what the finalize hook searches for; without it the hook returns before any
    // finalizer runs. Null is no usable key and is not registered.
    if (data != nullptr) {
        NativePtrToObjectMap::emplace(data, this);
    }
    _privateData = data;
}

void* Object::getPrivateData() const {
    // A wrapper made for a script object that got its native part through another wrapper has
    // nothing cached yet, so the pointer is read from the script object and kept for later calls.
    // This adds no map entry, so it does not make this wrapper the one that finalizes the native
    // object.
    if (_privateData == nullptr && __isolate != nullptr && !_wrap.isEmpty()) {
        v8::HandleScope hs(__isolate);
        _privateData = internal::getPrivate(__isolate, _getJSObject());
    }
    return _privateData;
}

// With clearMapping false the map entry stays, and the finalize hook can still find this Object by
// the native pointer. The erase has to come before the reset below, because _privateData is its
// key. No finalizer is run from here.
void Object::clearPrivateData(bool clearMapping) {
    if (_privateData == nullptr) {
        return;
    }
    if (clearMapping) {
        NativePtrToObjectMap::erase(_privateData);
    }
    if (__isolate != nullptr) {
        internal::clearPrivate(__isolate, _wrap);
    }
    _privateData = nullptr;
    // Tells cleanup() that the script object has nothing left to clear.
    _privateRecord = nullptr;
}

// A conversion that threw and a missing script object both come back as an empty string; use the
// other overload to tell them apart.
std::string Object::toString() const {
    std::string out;
    toString(&out);
    return out;
}

// False only when the conversion threw. Without an isolate or script object the result is true
// with an empty text.
bool Object::toString(std::string* out) const {
    out->clear();
    if (__isolate == nullptr) {
        return true;
    }
    v8::HandleScope hs(__isolate);
    v8::Local<v8::Object> obj = _getJSObject();
    if (obj.IsEmpty()) {
        return true;
    }
    if (obj->IsFunction() || obj->IsArray() || obj->IsTypedArray()) {
        // An array's text runs script (join and each element's own conversion), which may throw.
        v8::Local<v8::String> str;
        if (!obj->ToString(__isolate->GetCurrentContext()).ToLocal(&str)) {
            return false;
        }
        *out = toUtf8(__isolate, str);
        return true;
    }
    // This and the text below are fixed, so no script runs: a toString() that a plain object
    // defines itself is not called.
    if (obj->IsArrayBuffer()) {
        *out = "[object ArrayBuffer]";
        return true;
    }
    *out = "[object Object]";
    return true;
}

void Object::setIsolate(v8::Isolate* isolate) {
    __isolate = isolate;
}

// Has to run before the first object is created, because only objects in this map are reached by
// cleanup(). A map left from before is dropped without touching the objects it lists.
void Object::setup() {
    delete __objectMap;
    __objectMap = new std::unordered_map<Object*, void*>();
    __objectMap->max_load_factor(1.0f);
}

// Gives -1 when there is no map, before setup() or after cleanup(), which differs from 0 for a map
// without objects.
int Object::getLiveObjectCount() {
    return __objectMap != nullptr ? static_cast<int>(__objectMap->size()) : -1;
}

// Runs with the native pointer of a script object that is gone. A finalizer set on the object
// takes precedence over the class's, and at most one of them runs. A pointer that is no longer
// mapped is left alone, so a native object whose entry was removed earlier is not released a
// second time.
void Object::nativeObjectFinalizeHook(void* nativeObj) {
    if (nativeObj == nullptr) {
        return;
    }
    auto iter = NativePtrToObjectMap::find(nativeObj);
    if (iter == NativePtrToObjectMap::end()) {
        return;
    }
    Object* obj = iter->second;
    // The entry goes before the finalizer runs: that may free the native object, look into the map
    // itself, or let a new native object take the same address.
    NativePtrToObjectMap::erase(iter);
    if (obj->_finalizer != nullptr) {
        obj->_finalizer(nativeObj);
    } else if (obj->_class != nullptr && obj->_class->_getFinalizeFunction() != nullptr) {
        obj->_class->_getFinalizeFunction()(nativeObj);
    }
    // Gives back the map's reference and may delete obj, so it has to come last. The destructor
    // then finds either no entry for the pointer or one belonging to another Object, and leaves
    // that alone.
    obj->decRef();
}

// Works in two passes: first it finalizes the mapped native objects while their script handles are
// still usable, then it drops the handles of every tracked object. The isolate must still be set
// and entered, and the classes must still exist, since their finalizers and names are read here.
void Object::cleanup() {
    v8::HandleScope hs(__isolate);
    if (NativePtrToObjectMap::instance() != nullptr) {
        // Finalizers may touch the map (a native release that disposes another native):
        // take the entries out first.
        NativePtrToObjectMap::Map entries;
        entries.swap(*NativePtrToObjectMap::instance());
        for (auto& entry : entries) {
            void* nativePtr = entry.first;
            Object* obj = entry.second;
            if (obj->_finalizer != nullptr) {
                obj->_finalizer(nativePtr);
            } else if (obj->_class != nullptr && obj->_class->_getFinalizeFunction() != nullptr) {
                obj->_class->_getFinalizeFunction()(nativePtr);
            }
            // This needs obj->_wrap intact, so it must happen before the second pass resets the
            // wraps.
            if (obj->_privateRecord != nullptr) {
                internal::clearPrivate(__isolate, obj->_wrap);
                obj->_privateRecord = nullptr;
            }
            // May delete obj, whose destructor then removes it from __objectMap. That map must
            // therefore still exist at this point.
            obj->decRef();
        }
    }
    // The swap left the shared map empty; this discards whatever the finalizers registered in the
    // meantime.
    NativePtrToObjectMap::clear();
    NonRefNativePtrCreatedByCtorMap::clear();

    if (__objectMap != nullptr) {
        // Collected first and released after the loop, because decRef() can delete an object, and
        // its destructor erases from the very map being walked.
        std::vector<Object*> holders;
        for (auto& entry : *__objectMap) {
            Object* obj = entry.first;
            obj->_wrap.reset();
            // The wrap has just been reset, so the count must be zero too, or the destructor would
            // call unref() on it for a root that no longer exists.
            obj->_rootCount = 0;
            if (obj->_class != nullptr && obj->_class->getName() == "__PrivateData") {
                holders.push_back(obj);
            }
        }
        for (Object* holder : holders) {
            holder->decRef();
        }
        // Objects that native code still references outlive the map. With the pointer null their
        // destructors skip the erase.
        delete __objectMap;
        __objectMap = nullptr;
    }
    // Comes last because the steps above still use the isolate. From here on the guarded methods
    // of surviving objects return null or false.
    __isolate = nullptr;
}

} // namespace se
