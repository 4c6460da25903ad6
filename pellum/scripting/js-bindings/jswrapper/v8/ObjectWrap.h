// se::ObjectWrap: the persistent handle inside every se::Object. It is weak while nothing
// roots the object, and reports the collection of the script object with the native pointer
// last stored in it.
#pragma once

#include "scripting/js-bindings/jswrapper/v8/Base.h"

namespace se {

class Class;

// Internal fields of an instance of a bound class: its native pointer, and the class of the
// wrapper that stored that pointer. A bound call's receiver check compares the second instead
// of looking the pointer up in the native-pointer map.
enum InternalField : int {
    kNativePtrField = 0,
    kNativeClassField = 1,
    kInternalFieldCount = 2,
};

class ObjectWrap {
public:
    using CollectedCallback = void (*)(void* nativePtr);

    ObjectWrap();
    ~ObjectWrap();

    // Holds obj weakly (disposing any previous handle).
    void init(v8::Local<v8::Object> obj);
    void setFinalizeCallback(CollectedCallback cb);

    // Stores ptr as the native pointer (also in the internal fields, with the class of the
    // native, when the object has them).
    void wrap(void* ptr, Class* nativeClass = nullptr);
    void* getWrappedPtr() const { return _wrappedPtr; }
    static void* unwrap(v8::Local<v8::Object> obj);

    v8::Local<v8::Object> handle();
    v8::Local<v8::Object> handle(v8::Isolate* isolate);
    v8::Global<v8::Object>& persistent() { return _handle; }
    bool isEmpty() const { return _handle.IsEmpty(); }

    // Strong while at least one ref() is outstanding.
    void ref();
    void unref();
    // Drops the script handle for good; no collected-callback follows.
    void reset();

    // True between the collection of the script object and the native callback that reports
    // it (V8 runs that one later, after the collection). The wrap's native pointer may
    // meanwhile be handed to scripts again: finishCollection() runs the callback at once, and
    // the pending one then does nothing.
    bool isCollectionPending() const { return _pendingCollection != nullptr; }
    void finishCollection();

private:
    ObjectWrap(const ObjectWrap&) = delete;
    ObjectWrap& operator=(const ObjectWrap&) = delete;

    struct WeakState;
    void makeWeak();
    static void weakCallback(const v8::WeakCallbackInfo<WeakState>& info);
    static void weakCallbackSecondPass(const v8::WeakCallbackInfo<WeakState>& info);

    int32_t _strongRefs = 0;
    v8::Global<v8::Object> _handle;
    void* _wrappedPtr = nullptr;
    CollectedCallback _onCollected = nullptr;
    // Outlives the wrap when the collector has taken the script object but the native
    // callback has not run yet.
    WeakState* _weakState = nullptr;
    // That state, while its callback is pending.
    WeakState* _pendingCollection = nullptr;
};

} // namespace se
