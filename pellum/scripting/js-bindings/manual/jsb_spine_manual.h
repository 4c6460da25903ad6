// The hand-written part of the `spine` script namespace: initSkeletonData, retainSkeletonData,
// disposeSkeletonData and initSkeletonRenderer work on whole skeleton assets shared by uuid; the
// module also installs the runtime's dispose callback, which detaches the script object of every
// runtime object the runtime frees, and a cleanup hook that ends the shared skeleton data (and
// the shared frame caches) with the script engine. The spine::Vector conversions the generated
// bindings return runtime lists with are here too.
#pragma once

#include <type_traits>

#include "jswrapper/SeApi.h"
#include "manual/jsb_conversions.h"
#include "spine/SpineString.h"
#include "spine/Vector.h"

// A registration callback of the module registry.
bool register_all_spine_manual(se::Object* global);

// The runtime's dispose callback: drops the script object bound to a freed address, if any.
void jsb_spine_object_disposed(void* address);

// Runtime lists to script arrays: pointers as the rooted script objects of their runtime objects,
// numbers as numbers, strings as strings. At the first element that does not convert the result
// is undefined and false; an empty list gives an empty array.
template <typename T>
bool spine_Vector_T_ptr_to_seval(const spine::Vector<T*>& v, se::Value* ret)
{
    se::HandleObject array(se::Object::createArrayObject(v.size()));
    if (array.isEmpty()) {
        ret->setUndefined();
        return false;
    }
    auto& list = const_cast<spine::Vector<T*>&>(v);
    for (size_t i = 0, n = list.size(); i < n; ++i) {
        se::Value element;
        if (!native_ptr_to_rooted_seval<T>(list[i], &element) ||
            !array->setArrayElement(static_cast<uint32_t>(i), element)) {
            ret->setUndefined();
            return false;
        }
    }
    ret->setObject(array.get());
    return true;
}

template <typename T>
bool spine_Vector_T_to_seval(const spine::Vector<T>& v, se::Value* ret)
{
    static_assert(std::is_arithmetic<T>::value, "numbers only");
    se::HandleObject array(se::Object::createArrayObject(v.size()));
    if (array.isEmpty()) {
        ret->setUndefined();
        return false;
    }
    auto& list = const_cast<spine::Vector<T>&>(v);
    for (size_t i = 0, n = list.size(); i < n; ++i) {
        if (!array->setArrayElement(static_cast<uint32_t>(i), se::Value(static_cast<double>(list[i])))) {
            ret->setUndefined();
            return false;
        }
    }
    ret->setObject(array.get());
    return true;
}

bool spine_Vector_String_to_seval(const spine::Vector<spine::String>& v, se::Value* ret);
