// The native-pointer tables of the se layer.
#include "scripting/js-bindings/jswrapper/MappingUtils.h"

#include <cstddef>
#include <new>

#include "scripting/js-bindings/jswrapper/v8/Object.h"

namespace se {

// Keeps two process-wide hash tables keyed by native pointer: one yields the script object of a
// native object, the other only records membership. init has to succeed before a table stores
// anything; until then, and again after destroy, writes do nothing and lookups answer with the end
// of a shared empty map. Callers can therefore test the result of find against end without first
// asking whether the table exists. Entries are bare pointers, so erasing one frees neither side;
// detach is the one removal that also releases the script object.
NativePtrToObjectMap::Map* NativePtrToObjectMap::__nativePtrToObjectMap = nullptr;
NonRefNativePtrCreatedByCtorMap::Map* NonRefNativePtrCreatedByCtorMap::__nonRefNativeObjectCreatedByCtorMap = nullptr;

namespace {
// Shared "not found" answer while a table does not exist.
template <typename M>
M& emptyMap() {
    // One instance exists per map type and outlives every call, so find and end return equal
    // iterators while the table is null. Iterators from two different maps must not be compared.
    static M empty;
    return empty;
}
} // namespace

// A repeated call keeps the existing table with its entries. Because of std::nothrow, a failed
// allocation of the table gives false instead of an exception.
bool NativePtrToObjectMap::init() {
    if (__nativePtrToObjectMap == nullptr) {
        __nativePtrToObjectMap = new (std::nothrow) Map();
        if (__nativePtrToObjectMap != nullptr) {
            __nativePtrToObjectMap->max_load_factor(1.0f);
        }
    }
    return __nativePtrToObjectMap != nullptr;
}

void NativePtrToObjectMap::destroy() {
    delete __nativePtrToObjectMap;
    __nativePtrToObjectMap = nullptr;
}

// Adds no reference to seObj, and gives no sign when the key was already present and the new pair
// was dropped.
void NativePtrToObjectMap::emplace(void* nativeObj, Object* seObj) {
    if (__nativePtrToObjectMap != nullptr) {
        __nativePtrToObjectMap->emplace(nativeObj, seObj);
    }
}

NativePtrToObjectMap::Map::iterator NativePtrToObjectMap::find(void* nativeObj) {
    if (__nativePtrToObjectMap == nullptr) {
        return emptyMap<Map>().end();
    }
    return __nativePtrToObjectMap->find(nativeObj);
}

NativePtrToObjectMap::Map::iterator NativePtrToObjectMap::end() {
    if (__nativePtrToObjectMap == nullptr) {
        return emptyMap<Map>().end();
    }
    return __nativePtrToObjectMap->end();
}

// Returns the iterator after the removed entry, so a loop over the table can erase as it goes.
// While the table exists, iter must point at an entry and not be end().
NativePtrToObjectMap::Map::iterator NativePtrToObjectMap::erase(Map::iterator iter) {
    if (__nativePtrToObjectMap == nullptr) {
        return emptyMap<Map>().end();
    }
    return __nativePtrToObjectMap->erase(iter);
}

void NativePtrToObjectMap::erase(void* nativeObj) {
    if (__nativePtrToObjectMap != nullptr) {
        __nativePtrToObjectMap->erase(nativeObj);
    }
}

void NativePtrToObjectMap::detach(void* nativeObj) {
    if (__nativePtrToObjectMap == nullptr) {
        return;
    }
    auto found = __nativePtrToObjectMap->find(nativeObj);
    if (found == __nativePtrToObjectMap->end()) {
        return;
    }
    // The pointer is copied out before the erase invalidates found. decRef comes last because it
    // may delete obj.
    Object* obj = found->second;
    __nativePtrToObjectMap->erase(found);
    obj->clearPrivateData(false);
    obj->decRef();
}

void NativePtrToObjectMap::clear() {
    if (__nativePtrToObjectMap != nullptr) {
        __nativePtrToObjectMap->clear();
    }
}

size_t NativePtrToObjectMap::size() {
    return __nativePtrToObjectMap != nullptr ? __nativePtrToObjectMap->size() : 0;
}

bool NonRefNativePtrCreatedByCtorMap::init() {
    if (__nonRefNativeObjectCreatedByCtorMap == nullptr) {
        __nonRefNativeObjectCreatedByCtorMap = new (std::nothrow) Map();
        if (__nonRefNativeObjectCreatedByCtorMap != nullptr) {
            __nonRefNativeObjectCreatedByCtorMap->max_load_factor(1.0f);
        }
    }
    return __nonRefNativeObjectCreatedByCtorMap != nullptr;
}

void NonRefNativePtrCreatedByCtorMap::destroy() {
    delete __nonRefNativeObjectCreatedByCtorMap;
    __nonRefNativeObjectCreatedByCtorMap = nullptr;
}

void NonRefNativePtrCreatedByCtorMap::emplace(void* nativeObj) {
    if (__nonRefNativeObjectCreatedByCtorMap != nullptr) {
        // The stored true carries no information; the presence of the key is what counts.
        __nonRefNativeObjectCreatedByCtorMap->emplace(nativeObj, true);
    }
}

NonRefNativePtrCreatedByCtorMap::Map::iterator NonRefNativePtrCreatedByCtorMap::find(void* nativeObj) {
    if (__nonRefNativeObjectCreatedByCtorMap == nullptr) {
        return emptyMap<Map>().end();
    }
    return __nonRefNativeObjectCreatedByCtorMap->find(nativeObj);
}

NonRefNativePtrCreatedByCtorMap::Map::iterator NonRefNativePtrCreatedByCtorMap::end() {
    if (__nonRefNativeObjectCreatedByCtorMap == nullptr) {
        return emptyMap<Map>().end();
    }
    return __nonRefNativeObjectCreatedByCtorMap->end();
}

NonRefNativePtrCreatedByCtorMap::Map::iterator NonRefNativePtrCreatedByCtorMap::erase(Map::iterator iter) {
    if (__nonRefNativeObjectCreatedByCtorMap == nullptr) {
        return emptyMap<Map>().end();
    }
    return __nonRefNativeObjectCreatedByCtorMap->erase(iter);
}

// Only forgets the pointer; the native object itself is not deleted.
void NonRefNativePtrCreatedByCtorMap::erase(void* nativeObj) {
    if (__nonRefNativeObjectCreatedByCtorMap != nullptr) {
        __nonRefNativeObjectCreatedByCtorMap->erase(nativeObj);
    }
}

void NonRefNativePtrCreatedByCtorMap::clear() {
    if (__nonRefNativeObjectCreatedByCtorMap != nullptr) {
        __nonRefNativeObjectCreatedByCtorMap->clear();
    }
}

size_t NonRefNativePtrCreatedByCtorMap::size() {
    return __nonRefNativeObjectCreatedByCtorMap != nullptr ? __nonRefNativeObjectCreatedByCtorMap->size() : 0;
}

} // namespace se
