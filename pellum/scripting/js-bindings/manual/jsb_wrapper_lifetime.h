// How a script object (a "wrapper") lets go of a native object that native code frees. The
// skeletal runtimes own their objects and free or recycle them on their own schedule; their
// dispose callbacks, and generated bindings whose call frees an object, call
// detachScriptObject with the freed pointer. That is one lookup per pointer, never a walk over
// every wrapper.
//
// Does:
// - detach the wrapper of one pointer: its map entry goes at once; its native pointer is
//   cleared, a wrapper its conversion rooted (native_ptr_to_rooted_seval) is unrooted, and the
//   reference the map entry held is dropped, so that later calls on it report an invalid native
//   object and the garbage collector may take it;
// - detach with an object the wrappers of its members (a colour field, a transform) that
//   member_to_rooted_seval handed out, so no member wrapper outlives its owner;
// - while the garbage collector runs, defer everything but the map entry to the end of the
//   frame (the current autorelease pool), since script objects must not change then.
// Does not:
// - take or give back references of reference-counted natives: a `Ref` cannot be freed while
//   a wrapper holds it, so only objects that are not reference counted are detached;
// - find wrappers once the engine's own clean-up has taken them out of the map (it releases
//   them itself).
#pragma once

#include "jswrapper/SeApi.h"
#include "manual/jsb_conversions.h"

namespace pellum2d {
namespace jsbinternal {

// Detaches the script object of `native` (if it has one) and the member wrappers recorded
// under it. Safe for a pointer that never had a script object. Main thread only.
void detachScriptObject(const void* native);

// Records that `member` (an object inside `owner`) has a rooted wrapper, which detaching
// `owner` detaches too.
void noteMemberWrapper(const void* owner, const void* member);

// The rooted wrapper of an object that lives inside `owner` (or, with a null owner, a static
// instance that lives for the whole run): the same script object at every call, tied to its
// owner's lifetime. Always true unless no script class can be found.
template <typename T>
bool member_to_rooted_seval(const void* owner, const T* member, se::Value* ret) {
    bool cached = false;
    const bool ok = native_ptr_to_rooted_seval<T>(member, ret, &cached);
    if (ok && member != nullptr && !cached && owner != nullptr) {
        noteMemberWrapper(owner, member);
    }
    return ok;
}

} // namespace jsbinternal
} // namespace pellum2d

// A new script object of cls for a native object that a factory function just made (a static
// `create`): no lookup in the native-pointer map, one retain for a `Ref`, which the class
// finalizer gives back. A null object gives null.
template <typename T>
bool native_ptr_to_new_seval(T* v, se::Class* cls, se::Value* ret) {
    if (v == nullptr) {
        ret->setNull();
        return true;
    }
    if (cls == nullptr) {
        ret->setUndefined();
        return false;
    }
    se::Object* obj = se::Object::createObjectWithClass(cls);
    if (obj == nullptr) {
        ret->setUndefined();
        return false;
    }
    if constexpr (std::is_base_of<pellum2d::Ref, T>::value) {
        v->retain();
    }
    // The map entry takes over the creation reference; the value holds one of its own.
    obj->setPrivateData((void*)v);
    ret->setObject(obj, false);
    return true;
}
