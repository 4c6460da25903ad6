// Conversions between V8 handles and se::Value, and the private native pointer of script
// objects, as used by every bound callback.
#pragma once

#include <memory>
#include <vector>

#include "scripting/js-bindings/jswrapper/HeldValues.h"
#include "scripting/js-bindings/jswrapper/Value.h"
#include "scripting/js-bindings/jswrapper/v8/Base.h"
#include "scripting/js-bindings/jswrapper/v8/ObjectWrap.h"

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

void jsToSeValue(v8::Isolate* isolate, v8::Local<v8::Value> jsval, Value* v);

// A test mode for the lifetime of script objects that native code makes and fills: with
// PELLUM_GC_STRESS=N (N >= 1) in the environment, every Nth call (each creation of an object and
// each property or element it is given) runs a full collection first, so that an object left
// unreachable between two of those steps is taken at once instead of now and then.
void gcStressPoint();
// The arguments of a bound call, appended to outArr. Numbers, the usual argument, are converted
// inline; every other kind goes through jsToSeValue.
inline void jsToSeArgs(const v8::FunctionCallbackInfo<v8::Value>& v8args, ValueArray* outArr) {
    const int count = v8args.Length();
    for (int i = 0; i < count; ++i) {
        v8::Local<v8::Value> arg = v8args[i];
        if (arg->IsNumber()) {
            outArr->emplace_back(arg.As<v8::Number>()->Value());
        } else {
            outArr->emplace_back();
            jsToSeValue(v8args.GetIsolate(), arg, &outArr->back());
        }
    }
}
void seToJsArgs(v8::Isolate* isolate, const ValueArray& args,
                std::vector<v8::Local<v8::Value>>* outArr);
void seToJsValue(v8::Isolate* isolate, const Value& v, v8::Local<v8::Value>* outJsVal);

// A script string from native text, with its length (NUL characters kept); lone surrogates
// that script strings carried out as three-byte sequences come back as they were.
v8::MaybeLocal<v8::String> newString(v8::Isolate* isolate, const std::string& text);

void setReturnValueSlow(const Value& data, const v8::FunctionCallbackInfo<v8::Value>& argv);
// A callback's return value starts as undefined; a number is set inline, as a raw V8 callback
// would set it.
inline void setReturnValue(const Value& data, const v8::FunctionCallbackInfo<v8::Value>& argv) {
    if (data.isNumber()) {
        argv.GetReturnValue().Set(data.toNumber());
    } else if (!data.isUndefined()) {
        setReturnValueSlow(data, argv);
    }
}
void setReturnValue(const Value& data, const v8::PropertyCallbackInfo<v8::Value>& argv);

// Hidden classes (V8 maps) of script objects already shown to carry this engine's two internal
// fields where V8's own inline field accessor reads them. Asking V8 for an object's field count
// costs more than all the rest of a bound call's receiver check; comparing the object's map with
// those seen before costs two loads. A map never changes its size or field count, and it can
// die, and its memory go to another map, only in a collection: the table is emptied at the
// start and at the end of every collection, and when the isolate goes. (V8 skips these callbacks
// only for a collection started from inside a collection callback; the isolate has no other
// ones, and these allocate nothing.)
class InstanceMaps {
public:
    using Address = v8::internal::Address;

    // The map of a script object, read as V8's inline accessors read it.
    static Address mapOf(Address object)
    {
        using I = v8::internal::Internals;
        Address map = I::ReadTaggedPointerField(object, I::kHeapObjectMapOffset);
#ifdef V8_MAP_PACKING
        map = I::UnpackMapWord(map);
#endif
        return map;
    }
    static bool known(Address map) { return __slots[slotOf(map)] == map; }
    // Whether obj has the two fields; remembers its map when they sit where the inline reader
    // finds them.
    static bool learn(v8::Local<v8::Object> obj, Address map);
    static void forget();
    // Empties the table around every collection of the isolate.
    static void watch(v8::Isolate* isolate);
    static void unwatch(v8::Isolate* isolate);

private:
    static constexpr size_t kSlots = 512;
    // Maps are a few words apart and pages are aligned: bits above the alignment, folded with
    // the page offset of higher bits.
    static size_t slotOf(Address map) { return ((map >> 4) ^ (map >> 13)) & (kSlots - 1); }
    static void onCollection(v8::Isolate* isolate, v8::GCType type, v8::GCCallbackFlags flags);
    static Address __slots[kSlots];
};

// One internal field of an object whose map InstanceMaps knows, as V8's inline accessor reads it.
inline void* knownInstanceField(v8::internal::Address object, int index) {
    using I = v8::internal::Internals;
    int offset = I::kJSObjectHeaderSize + I::kEmbedderDataSlotSize * index;
#ifdef V8_SANDBOXED_EXTERNAL_POINTERS
    offset += I::kEmbedderDataSlotRawPayloadOffset;
#endif
    v8::internal::Isolate* isolate = I::GetIsolateForSandbox(object);
    return reinterpret_cast<void*>(
        I::ReadExternalPointerField(isolate, object, offset, v8::internal::kEmbedderDataSlotPayloadTag));
}

// The two internal fields of a class instance (native pointer and class of the wrapper that
// stored it); false when obj has no such fields.
bool instanceFieldsSlow(v8::Local<v8::Object> obj, void** nativePtr, const Class** nativeClass);
inline bool instanceFields(v8::Local<v8::Object> obj, void** nativePtr, const Class** nativeClass) {
    const auto object = *reinterpret_cast<const InstanceMaps::Address*>(*obj);
    if (!InstanceMaps::known(InstanceMaps::mapOf(object))) {
        return instanceFieldsSlow(obj, nativePtr, nativeClass);
    }
    *nativePtr = knownInstanceField(object, kNativePtrField);
    *nativeClass = static_cast<const Class*>(knownInstanceField(object, kNativeClassField));
    return true;
}

// nativeClass is the class of the wrapper that attaches data (null for a wrapper without class).
void setPrivate(v8::Isolate* isolate, ObjectWrap& wrap, void* data, Class* nativeClass, PrivateData** outRecord);
void* getPrivate(v8::Isolate* isolate, v8::Local<v8::Value> value);
void* getPrivateOfPlainObject(v8::Isolate* isolate, v8::Local<v8::Object> obj);
// The receiver of a bound call: class instances keep the pointer in an internal field.
inline void* getPrivate(v8::Isolate* isolate, v8::Local<v8::Object> obj) {
    void* nativePtr = nullptr;
    const Class* nativeClass = nullptr;
    if (instanceFields(obj, &nativePtr, &nativeClass)) {
        return nativePtr;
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
// The same for a property setter, given its const v8::PropertyCallbackInfo<void>*.
void* receiverPrivateOfSetter(const void* callInfo);
void clearPrivate(v8::Isolate* isolate, ObjectWrap& wrap);
// Makes a fresh instance's native-pointer slot (and its class) read as null until a
// constructor fills it.
inline void clearNativeSlot(v8::Local<v8::Object> obj) {
    if (obj->InternalFieldCount() == kInternalFieldCount) {
        obj->SetAlignedPointerInInternalField(kNativePtrField, nullptr);
        obj->SetAlignedPointerInInternalField(kNativeClassField, nullptr);
    }
}

// Whether a "ctor" call of cls may attach a new native object to receiver: only when it carries
// none yet and, if a class constructor made it, that class is cls or a subclass of it.
bool canTakeNative(v8::Isolate* isolate, Class* cls, v8::Local<v8::Object> receiver);

// Ends a script constructor frame. The se::Object the frame made for the new instance carries a
// creation reference that a native-pointer map entry takes over; when the constructor attached
// no native object (bad arguments), no entry ever releases it, so the frame does.
void releaseUnclaimedInstance(Object* obj);

// A ValueArray with room for 10 arguments, borrowed for the length of one bound call. Calls
// nest, so each depth has its own array; their capacity is kept between calls. Taking and
// giving back an array is inline: every bound call does it. The call's frame of held values
// (HeldValues) opens and closes with it, so that what its conversions hold is given back after
// the native call.
class CallArgs {
public:
    CallArgs() : _args(borrow()) {}
    // The converted arguments of a call; a call without arguments borrows no array.
    // Always inline, so that a call without arguments costs the wrapper a test only.
    V8_INLINE explicit CallArgs(const v8::FunctionCallbackInfo<v8::Value>& info) : _args(nullptr)
    {
        if (info.Length() > 0) {
            convert(info);
        }
    }
    ~CallArgs() {
        if (_args != nullptr) {
            _args->clear();
            --__depth;
        }
    }
    ValueArray& get() { return *_args; }
    const ValueArray& values() const { return _args != nullptr ? *_args : EmptyValueArray; }

private:
    CallArgs(const CallArgs&) = delete;
    CallArgs& operator=(const CallArgs&) = delete;
    void convert(const v8::FunctionCallbackInfo<v8::Value>& info) {
        _args = borrow();
        jsToSeArgs(info, _args);
    }
    static ValueArray* borrow() {
        ValueArray* args = __depth < __pool.size() ? __pool[__depth].get() : grow();
        ++__depth;
        return args;
    }
    static ValueArray* grow();

    // First, so that it closes after the arguments are given back.
    HeldValues::Frame _frame;
    ValueArray* _args;
    static std::vector<std::unique_ptr<ValueArray>> __pool;
    static size_t __depth;
};

} // namespace internal
} // namespace se
