// Stand-in objects for native records without script class (see the header). They are kept out
// of the native-pointer map on purpose: a record can be freed without notice (a parameter goes
// with its pass), and a mapped stand-in would then be handed out for whatever native object is
// made at the same address next. Here a stale stand-in is at worst the token of a new record.
#include "scripting/js-bindings/manual/jsb_handle_objects.h"

#include <unordered_map>

#include "base/PMLog.h"

namespace {

// Each stand-in, by the address it stands for; the map holds the creation reference.
std::unordered_map<const void*, se::Object*>& handles() {
    static auto* map = new std::unordered_map<const void*, se::Object*>();
    return *map;
}

bool s_cleanupHookAdded = false;

void forget(std::unordered_map<const void*, se::Object*>::iterator it) {
    se::Object* handle = it->second;
    handles().erase(it);
    // Its wrap goes with it, and with the wrap any collection still to be reported.
    handle->decRef();
}

// Second pass of the collection of a stand-in: the stand-in of that address is the collected
// one (a replacement would have dropped it, and its report with it).
void handleCollected(void* ptr) {
    auto it = handles().find(ptr);
    if (it != handles().end()) {
        forget(it);
    }
}

void forgetAll() {
    while (!handles().empty()) {
        forget(handles().begin());
    }
    s_cleanupHookAdded = false;
}

} // namespace

bool native_ptr_to_handle_seval(const void* ptr, se::Value* ret) {
    if (ptr == nullptr) {
        ret->setNull();
        return true;
    }
    auto it = handles().find(ptr);
    if (it != handles().end()) {
        if (!it->second->_getWrap().handle().IsEmpty()) {
            ret->setObject(it->second);
            return true;
        }
        // Collected, its report still to come: a new stand-in takes its place.
        forget(it);
    }
    se::Object* handle = se::Object::createPlainObject();
    if (handle == nullptr) {
        pellum2d::log("native_ptr_to_handle_seval: no script object could be made");
        ret->setUndefined();
        return false;
    }
    // The address is only the key of the report of its collection; the object carries no
    // private data, so no binding takes it for the record.
    handle->_getWrap().wrap(const_cast<void*>(ptr));
    handle->_getWrap().setFinalizeCallback(handleCollected);
    handles().emplace(ptr, handle);
    if (!s_cleanupHookAdded) {
        s_cleanupHookAdded = true;
        se::ScriptEngine::getInstance()->addBeforeCleanupHook(forgetAll);
    }
    ret->setObject(handle);
    return true;
}
