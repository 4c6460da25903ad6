// se::Object: the native handle of one script object — rooting, properties, calls, arrays,
// typed arrays and the private native pointer. Its lifetime is a reference count
// (RefCounter); whether the script object survives collection is its root count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "scripting/js-bindings/jswrapper/RefCounter.h"
#include "scripting/js-bindings/jswrapper/Value.h"
#include "scripting/js-bindings/jswrapper/v8/Base.h"
#include "scripting/js-bindings/jswrapper/v8/ObjectWrap.h"

namespace se {

class Class;

namespace internal {
struct PrivateData;
}

class Object final : public RefCounter {
public:
    enum class TypedArrayType {
        NONE = 0,
        INT8 = 1,
        INT16 = 2,
        INT32 = 3,
        UINT8 = 4,
        UINT8_CLAMPED = 5,
        UINT16 = 6,
        UINT32 = 7,
        FLOAT32 = 8,
        FLOAT64 = 9,
    };

    // Each returns a new object with reference count 1 that the caller owns, or null. The script
    // object is also held by the caller's handle scope, so it survives collections while the
    // caller fills it; to keep it past that scope the caller roots it.
    static Object* createPlainObject();
    static Object* createArrayObject(size_t length);
    static Object* createArrayBufferObject(const void* data, size_t byteLength);
    static Object* createTypedArray(TypedArrayType type, const void* data, size_t byteLength);
    // A typed array over bytes the caller hands over: they become the array buffer's store as
    // they are, and `release(data, byteLength)` frees them when the buffer is collected (on any
    // thread). On failure the bytes are released at once.
    using ReleaseBytes = void (*)(void* data, size_t byteLength);
    static Object* createTypedArrayAdopting(TypedArrayType type, void* data, size_t byteLength, ReleaseBytes release);
    static Object* createJSONObject(const std::string& jsonStr);
    static Object* createObjectWithClass(Class* cls);
    static Object* _createJSObject(Class* cls, v8::Local<v8::Object> obj);
    static Object* typedArrayOver(TypedArrayType type, v8::Local<v8::ArrayBuffer> buffer, size_t byteLength);

    // The object mapped to nativePtr with one added reference the caller must release, or null.
    static Object* getObjectWithPtr(void* nativePtr);

    bool getProperty(const char* name, Value* out);
    bool setProperty(const char* name, const Value& value);
    bool defineProperty(const char* name, v8::AccessorNameGetterCallback getter,
                        v8::AccessorNameSetterCallback setter);
    bool defineFunction(const char* name, v8::FunctionCallback cb);
    bool getAllKeys(std::vector<std::string>* out) const;

    bool isFunction() const;
    bool isArray() const;
    bool isTypedArray() const;
    bool isArrayBuffer() const;
    TypedArrayType getTypedArrayType() const;

    bool getArrayLength(uint32_t* out) const;
    bool getArrayElement(uint32_t index, Value* out) const;
    // Visits the elements an Array holds, in index order, each with its index; the visitor
    // returns false to stop. The holes of a sparse array are not visited, so the work follows the
    // elements a script made, not the "length" it set. False when this is no Array or reading
    // an element threw.
    bool forEachArrayElement(const std::function<bool(uint32_t index, const Value& element)>& visit) const;
    bool setArrayElement(uint32_t index, const Value& value);
    // The bytes in place; valid only until the next call into script.
    bool getTypedArrayData(uint8_t** ptr, size_t* byteLength) const;
    bool getArrayBufferData(uint8_t** ptr, size_t* byteLength) const;

    bool call(const ValueArray& args, Object* thisObject, Value* rval = nullptr);

    void root();
    void unroot();
    bool isRooted() const { return _rootCount > 0; }
    uint32_t getRootCount() const { return _rootCount; }
    // Keeps obj reachable from this object's script object, through the adapter's
    // jsb.registerNativeRef (*byAdapter tells whether it did), or, for an adapter without it, in
    // a list of this object's own that scripts cannot see. detachObject undoes it the same way.
    bool attachObject(Object* obj, bool* byAdapter = nullptr);
    bool detachObject(Object* obj);
    void _setFinalizeCallback(void (*finalizeCb)(void*)) { _finalizer = finalizeCb; }

    void setPrivateData(void* data);
    void* getPrivateData() const;
    void clearPrivateData(bool clearMapping = true);

    std::string toString() const;
    // False when the conversion threw; the exception is left pending, so that it reaches the
    // script when the bound call returns.
    bool toString(std::string* out) const;

    v8::Local<v8::Object> _getJSObject() const;
    ObjectWrap& _getWrap() { return _wrap; }
    Class* _getClass() const { return _class; }

    static void setIsolate(v8::Isolate* isolate);
    static void setup();
    static void cleanup();
    static void nativeObjectFinalizeHook(void* nativeObj);
    // Number of live se::Objects, -1 when the registry does not exist.
    static int getLiveObjectCount();

private:
    Object();
    ~Object() override;
    static Object* made(Class* cls, v8::Local<v8::Object> obj);
    static v8::Local<v8::Object> typedArrayView(TypedArrayType type, v8::Local<v8::ArrayBuffer> buffer,
                                                size_t byteLength);
    void init(Class* cls, v8::Local<v8::Object> obj);
    enum class NativeRef { Called, Missing, Failed };
    NativeRef callNativeRefFunction(const char* funcName, Object* obj);
    bool refer(const char* funcName, Object* obj, bool attach, bool* byAdapter);
    // Adds obj to (keep) or takes it from the hidden list of objects this one refers to.
    bool editHiddenList(Object* obj, bool keep);

    Class* _class = nullptr;
    mutable ObjectWrap _wrap;
    uint32_t _rootCount = 0;
    mutable void* _privateData = nullptr;
    void (*_finalizer)(void*) = nullptr;
    internal::PrivateData* _privateRecord = nullptr;

    friend class ScriptEngine;
};

} // namespace se
