// The weak persistent handle inside every se::Object. Collection is reported in two passes:
// the first only drops the handle (all V8 allows there), the second runs the native callback.
#include "scripting/js-bindings/jswrapper/v8/ObjectWrap.h"

namespace se {

// Shared by the wrap and V8's pending callbacks. Once the first pass has run, the wrap no
// longer owns it, so the se::Object may go away before the second pass without harm.
struct ObjectWrap::WeakState {
    ObjectWrap* owner;
    void* nativePtr;
    CollectedCallback onCollected;
    // The wrap whose collection is pending, while it lives and has not finished it itself.
    ObjectWrap* collected;
};

ObjectWrap::ObjectWrap() = default;

ObjectWrap::~ObjectWrap() {
    reset();
}

void ObjectWrap::init(v8::Local<v8::Object> obj) {
    reset();
    _handle.Reset(v8::Isolate::GetCurrent(), obj);
    _strongRefs = 0;
    makeWeak();
}

void ObjectWrap::setFinalizeCallback(CollectedCallback cb) {
    _onCollected = cb;
}

void ObjectWrap::wrap(void* ptr, Class* nativeClass) {
    _wrappedPtr = ptr;
    if (_handle.IsEmpty()) {
        return;
    }
    v8::Isolate* isolate = v8::Isolate::GetCurrent();
    v8::HandleScope hs(isolate);
    v8::Local<v8::Object> obj = _handle.Get(isolate);
    if (obj->InternalFieldCount() == kInternalFieldCount) {
        obj->SetAlignedPointerInInternalField(kNativePtrField, ptr);
        obj->SetAlignedPointerInInternalField(kNativeClassField, ptr != nullptr ? nativeClass : nullptr);
    }
}

void* ObjectWrap::unwrap(v8::Local<v8::Object> obj) {
    if (obj.IsEmpty() || obj->InternalFieldCount() != kInternalFieldCount) {
        return nullptr;
    }
    return obj->GetAlignedPointerFromInternalField(kNativePtrField);
}

v8::Local<v8::Object> ObjectWrap::handle() {
    return handle(v8::Isolate::GetCurrent());
}

v8::Local<v8::Object> ObjectWrap::handle(v8::Isolate* isolate) {
    if (_handle.IsEmpty()) {
        return v8::Local<v8::Object>();
    }
    return _handle.Get(isolate);
}

void ObjectWrap::ref() {
    if (!_handle.IsEmpty()) {
        _handle.ClearWeak();
    }
    ++_strongRefs;
}

void ObjectWrap::unref() {
    if (_strongRefs <= 0) {
        return;
    }
    if (--_strongRefs == 0) {
        makeWeak();
    }
}

void ObjectWrap::reset() {
    if (_pendingCollection != nullptr) {
        _pendingCollection->collected = nullptr;
        _pendingCollection = nullptr;
    }
    if (!_handle.IsEmpty()) {
        _handle.ClearWeak();
        _handle.Reset();
    }
    delete _weakState;
    _weakState = nullptr;
    _strongRefs = 0;
}

void ObjectWrap::makeWeak() {
    if (_handle.IsEmpty()) {
        return;
    }
    if (_weakState == nullptr) {
        _weakState = new WeakState{this, nullptr, nullptr, nullptr};
    }
    _handle.SetWeak(_weakState, weakCallback, v8::WeakCallbackType::kParameter);
}

void ObjectWrap::weakCallback(const v8::WeakCallbackInfo<WeakState>& info) {
    WeakState* state = info.GetParameter();
    ObjectWrap* wrap = state->owner;
    if (wrap != nullptr) {
        wrap->_handle.Reset();
        state->nativePtr = wrap->_wrappedPtr;
        state->onCollected = wrap->_onCollected;
        wrap->_weakState = nullptr;
        state->owner = nullptr;
    }
    if (state->onCollected == nullptr) {
        delete state;
        return;
    }
    if (wrap != nullptr) {
        state->collected = wrap;
        wrap->_pendingCollection = state;
    }
    info.SetSecondPassCallback(weakCallbackSecondPass);
}

void ObjectWrap::weakCallbackSecondPass(const v8::WeakCallbackInfo<WeakState>& info) {
    WeakState* state = info.GetParameter();
    ObjectWrap* wrap = state->collected;
    if (wrap != nullptr) {
        wrap->_pendingCollection = nullptr;
    }
    CollectedCallback cb = state->onCollected;
    void* ptr = state->nativePtr;
    delete state;
    // A wrap that went away meanwhile (its object was cut loose from its native and freed, or
    // the engine cleaned up) has nothing left to report, and its native pointer may belong to
    // another script object by now.
    if (cb != nullptr && wrap != nullptr) {
        cb(ptr);
    }
}

void ObjectWrap::finishCollection() {
    WeakState* state = _pendingCollection;
    if (state == nullptr) {
        return;
    }
    // The pending second pass keeps the state and finds nothing left to do.
    _pendingCollection = nullptr;
    state->collected = nullptr;
    CollectedCallback cb = state->onCollected;
    state->onCollected = nullptr;
    cb(state->nativePtr);
}

} // namespace se
