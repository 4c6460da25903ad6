// Conversions between script values and the Spine runtime's text and lists (spine::String,
// spine::Vector), in the shape of jsb_conversions.h: `seval_to_<type>` reads a script value,
// `<type>_to_seval` builds one; both return false for a value of the wrong shape and never
// throw. Lists reach scripts as new arrays copied at call time; their object elements are the
// rooted wrappers of native_ptr_to_rooted_seval, so the same runtime object is the same script
// object in every array.
#pragma once

#include <cstdint>
#include <typeinfo>
#include <vector>

#include "jswrapper/SeApi.h"
#include "manual/jsb_conversions.h"
#include "spine/SpineString.h"
#include "spine/Vector.h"

// The forced string of any value ("undefined", "null", numbers with %.17g, ...). Never fails.
bool seval_to_spine_String(const se::Value& v, spine::String* ret);
// The characters of a string; a string without characters (never set) gives null.
bool spine_String_to_seval(const spine::String& v, se::Value* ret);

// A script array of strings; anything else, or an element that is not a string, empties the
// list and fails.
bool seval_to_spine_Vector_String(const se::Value& v, spine::Vector<spine::String>* ret);
bool spine_Vector_String_to_seval(const spine::Vector<spine::String>& v, se::Value* ret);

namespace pellum2d {
namespace jsbinternal {

// Reads a dense script array into a runtime list, each element through `add` (false refuses
// it); anything else, or a refused element, empties the list and fails.
template <typename T, typename Add>
bool readSpineList(const se::Value& v, spine::Vector<T>* ret, Add add) {
    ret->clear();
    if (readDenseArray(v, [&](const se::Value& element) { return add(element); }) != DenseArrayRead::Read) {
        ret->clear();
        return false;
    }
    return true;
}

} // namespace jsbinternal
} // namespace pellum2d

// A script array of numbers (a number list of the runtime: floats, unsigned shorts); anything
// else, or an element that is not a number, empties the list and fails.
template <typename T>
bool seval_to_spine_Vector_T(const se::Value& v, spine::Vector<T>* ret) {
    return pellum2d::jsbinternal::readSpineList(v, ret, [ret](const se::Value& element) {
        if (!element.isNumber()) {
            return false;
        }
        ret->add(static_cast<T>(element.toNumber()));
        return true;
    });
}

// A script array of bound objects, read into their native pointers (null for an object whose
// native object is gone). An element that is not an object, or is an object of another class
// than T or its subclasses, empties the list and fails. Each element is held for the call with
// its native object: a later element's getter, or a later argument's conversion, may free the
// native object of an earlier one, which the call then refuses (seval_held_natives_live()).
template <typename T>
bool seval_to_spine_Vector_T_ptr(const se::Value& v, spine::Vector<T*>* ret) {
    return pellum2d::jsbinternal::readSpineList(v, ret, [ret](const se::Value& element) {
        if (!element.isObject()) {
            return false;
        }
        se::Object* obj = element.toObject();
        void* native = obj->getPrivateData();
        if (native != nullptr && !pellum2d::jsbinternal::isObjectOfNativeType(obj, typeid(T).name())) {
            return false;
        }
        se::HeldValues::holdNative(element, native);
        ret->add(static_cast<T*>(native));
        return true;
    });
}

// A new array of the numbers, copied now.
template <typename T>
bool spine_Vector_T_to_seval(const spine::Vector<T>& v, se::Value* ret) {
    se::HandleObject array(se::Object::createArrayObject(v.size()));
    if (array.isEmpty()) {
        ret->setUndefined();
        return false;
    }
    for (size_t i = 0; i < v.size(); ++i) {
        if (!array->setArrayElement(static_cast<uint32_t>(i), se::Value(static_cast<double>(v[i])))) {
            ret->setUndefined();
            return false;
        }
    }
    ret->setObject(array);
    return true;
}

// A new array of the objects' rooted wrappers (null for a null element), from a copy of the
// list taken now.
template <typename T>
bool spine_Vector_T_ptr_to_seval(const spine::Vector<T*>& v, se::Value* ret) {
    const spine::Vector<T*> copy(v);
    se::HandleObject array(se::Object::createArrayObject(copy.size()));
    if (array.isEmpty()) {
        ret->setUndefined();
        return false;
    }
    for (size_t i = 0; i < copy.size(); ++i) {
        se::Value element;
        if (!native_ptr_to_rooted_seval<T>(copy[i], &element) ||
            !array->setArrayElement(static_cast<uint32_t>(i), element)) {
            ret->setUndefined();
            return false;
        }
    }
    ret->setObject(array);
    return true;
}
