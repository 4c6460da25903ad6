// The tables that give every native object at most one script object: native pointer ->
// se::Object, and the set of non-Ref natives that a script constructor created (and that the
// script object therefore deletes in its finalizer). Both live from engine init to cleanup.
#pragma once

#include <cstddef>
#include <unordered_map>

namespace se {

class Object;

class NativePtrToObjectMap {
public:
    using Map = std::unordered_map<void*, Object*>;

    static bool init();
    static void destroy();

    // An existing entry wins. An entry owns the creation reference of its se::Object.
    static void emplace(void* nativeObj, Object* seObj);
    static Map::iterator find(void* nativeObj);
    static Map::iterator end();
    static Map::iterator erase(Map::iterator iter);
    static void erase(void* nativeObj);
    // For a native object that is going away: its script object (if any) loses the entry and
    // its native pointer without being finalized, and the entry's reference on it is dropped.
    // Calls on the script object then report an invalid native object.
    static void detach(void* nativeObj);
    static void clear();
    static size_t size();
    // The map itself, for iteration; null while the engine is not running.
    static Map* instance() { return __nativePtrToObjectMap; }

private:
    static Map* __nativePtrToObjectMap;
};

class NonRefNativePtrCreatedByCtorMap {
public:
    using Map = std::unordered_map<void*, bool>;

    static bool init();
    static void destroy();

    static void emplace(void* nativeObj);
    static Map::iterator find(void* nativeObj);
    static Map::iterator end();
    static Map::iterator erase(Map::iterator iter);
    static void erase(void* nativeObj);
    static void clear();
    static size_t size();
    static Map* instance() { return __nonRefNativeObjectCreatedByCtorMap; }

private:
    static Map* __nonRefNativeObjectCreatedByCtorMap;
};

} // namespace se
