// Registry from native type names to script classes.
#include "scripting/js-bindings/jswrapper/JSBClassType.h"

#include <new>

// Finds script classes by type name in one map shared by the static methods; outside the span from
// init to destroy, registrations are dropped and lookups give null.
JSBClassType::Map* JSBClassType::__jsbClassTypeMap = nullptr;

bool JSBClassType::init() {
    // A repeated init keeps the map and its entries.
    if (__jsbClassTypeMap == nullptr) {
        __jsbClassTypeMap = new (std::nothrow) Map();
        if (__jsbClassTypeMap != nullptr) {
            __jsbClassTypeMap->max_load_factor(1.0f);
        }
    }
    return __jsbClassTypeMap != nullptr;
}

void JSBClassType::destroy() {
    delete __jsbClassTypeMap;
    __jsbClassTypeMap = nullptr;
}

void JSBClassType::registerClassByName(const char* typeName, se::Class* cls) {
    if (__jsbClassTypeMap != nullptr) {
        // A name already present keeps its first class, since emplace does not overwrite.
        __jsbClassTypeMap->emplace(typeName, cls);
    }
}

se::Class* JSBClassType::findClassByName(const char* typeName) {
    if (__jsbClassTypeMap == nullptr) {
        return nullptr;
    }
    auto iter = __jsbClassTypeMap->find(typeName);
    return iter != __jsbClassTypeMap->end() ? iter->second : nullptr;
}
