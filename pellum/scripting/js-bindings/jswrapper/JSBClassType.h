// JSBClassType: native type name -> script class, so that a native pointer handed to scripts
// gets the class of its dynamic type (or of the nearest bound static type).
#pragma once

#include <string>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>

namespace se {
class Class;
}

class JSBClassType {
public:
    using Map = std::unordered_map<std::string, se::Class*>;

    static bool init();
    static void destroy();

    // The first registration of a type name wins.
    template <typename T>
    static void registerClass(se::Class* cls) {
        registerClassByName(typeid(T).name(), cls);
    }

    // By the object's dynamic type when T is polymorphic, then by T itself; null when neither
    // is registered. A polymorphic nativeObj must not be null.
    template <typename T>
    static se::Class* findClass(const T* nativeObj) {
        if constexpr (std::is_polymorphic<T>::value) {
            if (nativeObj != nullptr) {
                se::Class* found = findClassByName(typeid(*nativeObj).name());
                if (found != nullptr) {
                    return found;
                }
            }
        }
        return findClassByName(typeid(T).name());
    }

    static void registerClassByName(const char* typeName, se::Class* cls);
    static se::Class* findClassByName(const char* typeName);
    static Map* instance() { return __jsbClassTypeMap; }

private:
    static Map* __jsbClassTypeMap;
};
