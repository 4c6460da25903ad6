// V8 <-> se::Value conversions and the private native pointer of script objects.
#include "scripting/js-bindings/jswrapper/v8/Utils.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>

#include "scripting/js-bindings/jswrapper/MappingUtils.h"
#include "scripting/js-bindings/jswrapper/v8/Class.h"
#include "scripting/js-bindings/jswrapper/v8/Object.h"
#include "scripting/js-bindings/jswrapper/v8/ObjectWrap.h"
#include "scripting/js-bindings/jswrapper/v8/ScriptEngine.h"

namespace se {
namespace internal {

namespace {

const char KEY_PRIVATE_DATA[] = "__pm_private_data";

// A private symbol: the holder stays invisible to Object.keys, for-in and JSON.
v8::Local<v8::Private> privateKey(v8::Isolate* isolate) {
    return v8::Private::ForApi(
        isolate, v8::String::NewFromUtf8Literal(isolate, KEY_PRIVATE_DATA, v8::NewStringType::kInternalized));
}

// Decodes UTF-8 that may hold lone surrogates as three-byte sequences (as V8 writes script
// strings), so that such strings come back unchanged. Anything else that is not UTF-8 becomes
// U+FFFD, one per byte.
std::u16string decodeWtf8(const char* data, size_t length) {
    std::u16string out;
    out.reserve(length);
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    const auto* end = p + length;
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            out.push_back(c);
            ++p;
            continue;
        }
        const int size = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
        uint32_t code = size == 0 ? 0 : (c & (0x3F >> (size - 1)));
        bool ok = size != 0 && c <= 0xF4 && end - p >= size;
        for (int i = 1; ok && i < size; ++i) {
            ok = (p[i] & 0xC0) == 0x80;
            code = (code << 6) | (p[i] & 0x3F);
        }
        static const uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        ok = ok && code >= kSmallest[size] && code <= 0x10FFFF;
        if (!ok) {
            out.push_back(0xFFFD);
            ++p;
            continue;
        }
        if (code >= 0x10000) {
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
        p += size;
    }
    return out;
}

// The UTF-8 text of a script string, as WriteUtf8 gives it (lone surrogates as three-byte
// sequences). Most script strings are stored one byte a character: those are copied as they are
// and only their characters above U+007F widened, instead of V8 measuring and encoding the string
// character by character.
std::string stringToUtf8(v8::Isolate* isolate, v8::Local<v8::String> str) {
    const int length = str->Length();
    if (length == 0) {
        return std::string();
    }
    if (!str->IsOneByte()) {
        std::string text(static_cast<size_t>(str->Utf8Length(isolate)), '\0');
        str->WriteUtf8(isolate, &text[0], static_cast<int>(text.size()), nullptr, v8::String::NO_NULL_TERMINATION);
        return text;
    }
    std::string text(static_cast<size_t>(length), '\0');
    auto* bytes = reinterpret_cast<uint8_t*>(&text[0]);
    str->WriteOneByte(isolate, bytes, 0, length, v8::String::NO_NULL_TERMINATION);
    size_t wide = 0;
    for (int i = 0; i < length; ++i) {
        wide += bytes[i] >> 7;
    }
    if (wide == 0) {
        return text;
    }
    // Latin-1 above U+007F takes two bytes: widen in place from the end.
    text.resize(static_cast<size_t>(length) + wide);
    bytes = reinterpret_cast<uint8_t*>(&text[0]);
    size_t out = text.size();
    for (int i = length - 1; i >= 0; --i) {
        const uint8_t c = bytes[i];
        if (c < 0x80) {
            bytes[--out] = c;
        } else {
            bytes[--out] = static_cast<uint8_t>(0x80 | (c & 0x3F));
            bytes[--out] = static_cast<uint8_t>(0xC0 | (c >> 6));
        }
    }
    return text;
}

} // namespace

v8::MaybeLocal<v8::String> newString(v8::Isolate* isolate, const std::string& text) {
    if (text.size() > static_cast<size_t>(v8::String::kMaxLength)) {
        return v8::MaybeLocal<v8::String>();
    }
    // 0xED starts the three-byte forms of U+D000 to U+DFFF, surrogates included; V8's own
    // decoder would turn a surrogate into U+FFFD.
    if (memchr(text.data(), 0xED, text.size()) == nullptr) {
        return v8::String::NewFromUtf8(isolate, text.data(), v8::NewStringType::kNormal, static_cast<int>(text.size()));
    }
    const std::u16string units = decodeWtf8(text.data(), text.size());
    return v8::String::NewFromTwoByte(isolate, reinterpret_cast<const uint16_t*>(units.data()),
                                      v8::NewStringType::kNormal, static_cast<int>(units.size()));
}

InstanceMaps::Address InstanceMaps::__slots[InstanceMaps::kSlots] = {};

bool InstanceMaps::learn(v8::Local<v8::Object> obj, Address map) {
    if (obj->InternalFieldCount() != kInternalFieldCount) {
        return false;
    }
    // The inline reader's layout (fields right after the object header) holds for the kinds of
    // object V8's own inline accessor reads that way; array buffers and the like keep theirs
    // elsewhere and go the slow way every time.
    const auto object = *reinterpret_cast<const Address*>(*obj);
    if (v8::internal::CanHaveInternalField(v8::internal::Internals::GetInstanceType(object))) {
        __slots[slotOf(map)] = map;
    }
    return true;
}

void InstanceMaps::forget() {
    std::fill(std::begin(__slots), std::end(__slots), Address(0));
}

void InstanceMaps::onCollection(v8::Isolate*, v8::GCType, v8::GCCallbackFlags) {
    forget();
}

void InstanceMaps::watch(v8::Isolate* isolate) {
    forget();
    isolate->AddGCPrologueCallback(onCollection);
    isolate->AddGCEpilogueCallback(onCollection);
}

void InstanceMaps::unwatch(v8::Isolate* isolate) {
    isolate->RemoveGCPrologueCallback(onCollection);
    isolate->RemoveGCEpilogueCallback(onCollection);
    forget();
}

bool instanceFieldsSlow(v8::Local<v8::Object> obj, void** nativePtr, const Class** nativeClass) {
    if (!InstanceMaps::learn(obj, InstanceMaps::mapOf(*reinterpret_cast<const InstanceMaps::Address*>(*obj)))) {
        return false;
    }
    *nativePtr = obj->GetAlignedPointerFromInternalField(kNativePtrField);
    *nativeClass = static_cast<const Class*>(obj->GetAlignedPointerFromInternalField(kNativeClassField));
    return true;
}

// One array per call depth, each keeping its capacity between calls.
std::vector<std::unique_ptr<ValueArray>> CallArgs::__pool;
size_t CallArgs::__depth = 0;

ValueArray* CallArgs::grow() {
    auto arr = std::make_unique<ValueArray>();
    arr->reserve(10);
    __pool.push_back(std::move(arr));
    return __pool.back().get();
}

void jsToSeValue(v8::Isolate* isolate, v8::Local<v8::Value> jsval, Value* v) {
    if (jsval.IsEmpty()) {
        return;
    }
    // Numbers first: the usual argument.
    if (jsval->IsNumber()) {
        v->setNumber(jsval.As<v8::Number>()->Value());
    } else if (jsval->IsUndefined()) {
        v->setUndefined();
    } else if (jsval->IsNull()) {
        v->setNull();
    } else if (jsval->IsString()) {
        // Written straight into the string the value takes over: no intermediate buffer or copy.
        v->setString(stringToUtf8(isolate, jsval.As<v8::String>()));
    } else if (jsval->IsBoolean()) {
        v->setBoolean(jsval->IsTrue());
    } else if (jsval->IsObject()) {
        v8::HandleScope hs(isolate);
        v8::Local<v8::Object> jsobj = jsval.As<v8::Object>();
        Object* obj = nullptr;
        void* nativePtr = getPrivate(isolate, jsobj);
        if (nativePtr != nullptr) {
            obj = Object::getObjectWithPtr(nativePtr);
        }
        if (obj == nullptr) {
            obj = Object::_createJSObject(nullptr, jsobj);
        }
        v->setObject(obj, true);
        obj->decRef();
    }
    // Symbols and big integers have no se::Value kind: out stays as it was.
}

void seToJsArgs(v8::Isolate* isolate, const ValueArray& args, std::vector<v8::Local<v8::Value>>* outArr) {
    outArr->reserve(outArr->size() + args.size());
    for (const auto& arg : args) {
        v8::Local<v8::Value> jsval;
        seToJsValue(isolate, arg, &jsval);
        outArr->push_back(jsval);
    }
}

void seToJsValue(v8::Isolate* isolate, const Value& v, v8::Local<v8::Value>* outJsVal) {
    switch (v.getType()) {
        case Value::Type::Undefined:
            *outJsVal = v8::Undefined(isolate);
            break;
        case Value::Type::Null:
            *outJsVal = v8::Null(isolate);
            break;
        case Value::Type::Number:
            *outJsVal = v8::Number::New(isolate, v.toNumber());
            break;
        case Value::Type::Boolean:
            *outJsVal = v8::Boolean::New(isolate, v.toBoolean());
            break;
        case Value::Type::String: {
            v8::Local<v8::String> str;
            if (newString(isolate, v.toString()).ToLocal(&str)) {
                *outJsVal = str;
            } else {
                *outJsVal = v8::Undefined(isolate);
            }
            break;
        }
        case Value::Type::Object:
            *outJsVal = v.toObject()->_getJSObject();
            break;
    }
}

namespace {

template <typename Info>
void setReturnValueTemplate(const Value& data, const Info& argv) {
    v8::Isolate* isolate = argv.GetIsolate();
    switch (data.getType()) {
        case Value::Type::Undefined:
            // A callback's return value starts as undefined.
            break;
        case Value::Type::Null:
            argv.GetReturnValue().Set(v8::Null(isolate));
            break;
        case Value::Type::Number:
            argv.GetReturnValue().Set(data.toNumber());
            break;
        case Value::Type::Boolean:
            argv.GetReturnValue().Set(data.toBoolean());
            break;
        case Value::Type::String: {
            v8::Local<v8::String> str;
            // With the length: a string may hold NUL characters.
            if (newString(isolate, data.toString()).ToLocal(&str)) {
                argv.GetReturnValue().Set(str);
            } else {
                argv.GetReturnValue().Set(v8::Undefined(isolate));
            }
            break;
        }
        case Value::Type::Object: {
            v8::Local<v8::Object> obj = data.toObject()->_getJSObject();
            if (obj.IsEmpty()) {
                argv.GetReturnValue().Set(v8::Undefined(isolate));
            } else {
                argv.GetReturnValue().Set(obj);
            }
            break;
        }
    }
}

} // namespace

void setReturnValueSlow(const Value& data, const v8::FunctionCallbackInfo<v8::Value>& argv) {
    setReturnValueTemplate(data, argv);
}

void setReturnValue(const Value& data, const v8::PropertyCallbackInfo<v8::Value>& argv) {
    setReturnValueTemplate(data, argv);
}

void gcStressPoint() {
    static const long stride = []() {
        const char* text = getenv("PELLUM_GC_STRESS");
        long n = text != nullptr ? strtol(text, nullptr, 10) : 0;
        return n > 0 ? n : 0L;
    }();
    if (stride == 0) {
        return;
    }
    static long count = 0;
    static bool collecting = false;
    if (++count % stride != 0 || collecting) {
        return;
    }
    ScriptEngine* engine = ScriptEngine::getInstance();
    v8::Isolate* isolate = v8::Isolate::GetCurrent();
    // Finalizers that run inside a collection may release objects, never start another one.
    if (engine == nullptr || isolate == nullptr || engine->isGarbageCollecting()) {
        return;
    }
    collecting = true;
    // Both passes of the weak callbacks run before this returns: finalizers included.
    isolate->RequestGarbageCollectionForTesting(v8::Isolate::kFullGarbageCollection);
    collecting = false;
}

void setPrivate(v8::Isolate* isolate, ObjectWrap& wrap, void* data, Class* nativeClass, PrivateData** outRecord) {
    *outRecord = nullptr;
    v8::HandleScope hs(isolate);
    v8::Local<v8::Object> obj = wrap.handle(isolate);
    if (obj.IsEmpty()) {
        return;
    }
    if (obj->InternalFieldCount() == kInternalFieldCount) {
        wrap.wrap(data, nativeClass);
        return;
    }
    if (__jsb_PMPrivateData_class == nullptr) {
        return;
    }
    // A second attachment replaces the first rather than leaving two holders behind.
    clearPrivate(isolate, wrap);

    Object* holder = Object::createObjectWithClass(__jsb_PMPrivateData_class);
    if (holder == nullptr) {
        return;
    }
    auto* record = static_cast<PrivateData*>(malloc(sizeof(PrivateData)));
    record->nativePtr = data;
    record->holder = holder;
    holder->_getWrap().setFinalizeCallback(ScriptEngine::privateDataFinalize);
    holder->_getWrap().wrap(record);
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    obj->SetPrivate(context, privateKey(isolate), holder->_getJSObject()).FromMaybe(false);
    *outRecord = record;
}

void* getPrivate(v8::Isolate* isolate, v8::Local<v8::Value> value) {
    if (value.IsEmpty() || !value->IsObject()) {
        return nullptr;
    }
    return getPrivate(isolate, value.As<v8::Object>());
}

void* getPrivateOfPlainObject(v8::Isolate* isolate, v8::Local<v8::Object> obj) {
    v8::HandleScope hs(isolate);
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    v8::Local<v8::Private> key = privateKey(isolate);
    v8::Local<v8::Value> holderVal;
    if (!obj->HasPrivate(context, key).FromMaybe(false) || !obj->GetPrivate(context, key).ToLocal(&holderVal) ||
        !holderVal->IsObject()) {
        return nullptr;
    }
    auto* record = static_cast<PrivateData*>(ObjectWrap::unwrap(holderVal.As<v8::Object>()));
    return record != nullptr ? record->nativePtr : nullptr;
}

namespace {

// The receiver check of a class instance from its fields alone: the second names the class of
// the wrapper that stored the pointer, which is the native's type, so no map lookup is needed.
// False when the fields do not settle it (no fields, or a pointer stored by a wrapper without
// class).
inline bool checkInstanceFields(v8::Local<v8::Object> receiver, v8::Local<v8::Value> callbackData, void** out) {
    void* nativePtr = nullptr;
    const Class* nativeClass = nullptr;
    if (!instanceFields(receiver, &nativePtr, &nativeClass)) {
        return false;
    }
    if (nativePtr == nullptr) {
        *out = nullptr;
        return true;
    }
    const Class* expected = Class::fromReceiverData(callbackData);
    if (expected == nullptr) {
        *out = nativePtr;
        return true;
    }
    if (nativeClass == nullptr) {
        return false;
    }
    *out = nativeClass == expected || nativeClass->isKindOf(expected) ? nativePtr : nullptr;
    return true;
}

void* mappedReceiverPrivate(v8::Isolate* isolate, v8::Local<v8::Object> receiver, v8::Local<v8::Value> callbackData) {
    void* nativePtr = getPrivate(isolate, receiver);
    if (nativePtr == nullptr) {
        return nullptr;
    }
    const Class* expected = Class::fromReceiverData(callbackData);
    if (expected == nullptr) {
        return nativePtr;
    }
    // The class of the se::Object mapped to the pointer is the type the native really has,
    // whichever script object carries the pointer.
    auto iter = NativePtrToObjectMap::find(nativePtr);
    if (iter == NativePtrToObjectMap::end()) {
        // Native code may keep a pointer alive in a script object after dropping its map
        // entry: then the script object's own class must be the one.
        return expected->hasInstance(receiver) ? nativePtr : nullptr;
    }
    const Class* actual = iter->second->_getClass();
    return actual != nullptr && actual->isKindOf(expected) ? nativePtr : nullptr;
}

} // namespace

void* getReceiverPrivate(v8::Isolate* isolate, v8::Local<v8::Object> receiver, v8::Local<v8::Value> callbackData) {
    void* nativePtr = nullptr;
    if (checkInstanceFields(receiver, callbackData, &nativePtr)) {
        return nativePtr;
    }
    return mappedReceiverPrivate(isolate, receiver, callbackData);
}

void* receiverPrivateOfCall(const void* callInfo) {
    const auto& info = *static_cast<const v8::FunctionCallbackInfo<v8::Value>*>(callInfo);
    v8::Local<v8::Object> receiver = info.This();
    // The usual case first, without a call: an instance of a known layout whose native object
    // is of exactly the function's class (or a function without class). Everything else,
    // subclasses included, takes the general path.
    const auto object = *reinterpret_cast<const InstanceMaps::Address*>(*receiver);
    if (InstanceMaps::known(InstanceMaps::mapOf(object))) {
        void* nativePtr = knownInstanceField(object, kNativePtrField);
        const Class* expected = Class::fromReceiverData(info.Data());
        if (nativePtr == nullptr || expected == nullptr ||
            knownInstanceField(object, kNativeClassField) == expected) {
            return nativePtr;
        }
    }
    return getReceiverPrivate(info.GetIsolate(), receiver, info.Data());
}

void* receiverPrivateOfSetter(const void* callInfo) {
    const auto& info = *static_cast<const v8::PropertyCallbackInfo<void>*>(callInfo);
    return getReceiverPrivate(info.GetIsolate(), info.This(), info.Data());
}

void clearPrivate(v8::Isolate* isolate, ObjectWrap& wrap) {
    v8::HandleScope hs(isolate);
    v8::Local<v8::Object> obj = wrap.handle(isolate);
    if (obj.IsEmpty()) {
        return;
    }
    if (obj->InternalFieldCount() == kInternalFieldCount) {
        wrap.wrap(nullptr);
        return;
    }
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    v8::Local<v8::Private> key = privateKey(isolate);
    v8::Local<v8::Value> holderVal;
    if (!obj->HasPrivate(context, key).FromMaybe(false) || !obj->GetPrivate(context, key).ToLocal(&holderVal)) {
        return;
    }
    if (holderVal->IsObject()) {
        auto* record = static_cast<PrivateData*>(ObjectWrap::unwrap(holderVal.As<v8::Object>()));
        if (record != nullptr) {
            // The holder's script object may be collected later: detach it from the record
            // first, then give back the record's reference so the holder goes at once.
            Object* holder = record->holder;
            holder->_getWrap().wrap(nullptr);
            free(record);
            holder->decRef();
        }
    }
    obj->DeletePrivate(context, key).FromMaybe(false);
}

bool canTakeNative(v8::Isolate* isolate, Class* cls, v8::Local<v8::Object> receiver) {
    if (getPrivate(isolate, receiver) != nullptr) {
        return false;
    }
    if (receiver->InternalFieldCount() == kInternalFieldCount) {
        return cls != nullptr && cls->hasInstance(receiver);
    }
    return true;
}

void releaseUnclaimedInstance(Object* obj) {
    if (obj == nullptr) {
        return;
    }
    void* nativePtr = obj->getPrivateData();
    if (nativePtr != nullptr) {
        auto iter = NativePtrToObjectMap::find(nativePtr);
        if (iter != NativePtrToObjectMap::end() && iter->second == obj) {
            return;
        }
    }
    obj->decRef();
}

} // namespace internal
} // namespace se
