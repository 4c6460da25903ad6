// The Spine text and list conversions that are not templates.
#include "manual/jsb_spine_conversions.h"

#include <string>

// The text crosses as a C string, so it ends at the first NUL character: "a\0b" arrives as "a".
bool seval_to_spine_String(const se::Value& v, spine::String* ret) {
    *ret = spine::String(v.toStringForce().c_str());
    return true;
}

bool spine_String_to_seval(const spine::String& v, se::Value* ret) {
    // The null test comes first because a std::string cannot be built from a null pointer. A
    // buffer of length 0 still gives an empty string, not null.
    if (v.buffer() == nullptr) {
        ret->setNull();
    } else {
        ret->setString(std::string(v.buffer(), v.length()));
    }
    return true;
}

bool seval_to_spine_Vector_String(const se::Value& v, spine::Vector<spine::String>* ret) {
    return pellum2d::jsbinternal::readSpineList(v, ret, [ret](const se::Value& element) {
        if (!element.isString()) {
            return false;
        }
        ret->add(spine::String(element.toString().c_str()));
        return true;
    });
}

bool spine_Vector_String_to_seval(const spine::Vector<spine::String>& v, se::Value* ret) {
    // Size and elements come from one snapshot, so a change to the list while the array is being
    // built cannot put an index out of range.
    const spine::Vector<spine::String> copy(v);
    se::HandleObject array(se::Object::createArrayObject(copy.size()));
    if (array.isEmpty()) {
        ret->setUndefined();
        return false;
    }
    for (size_t i = 0; i < copy.size(); ++i) {
        se::Value element;
        spine_String_to_seval(copy[i], &element);
        if (!array->setArrayElement(static_cast<uint32_t>(i), element)) {
            // A partly filled array is dropped, never returned.
            ret->setUndefined();
            return false;
        }
    }
    ret->setObject(array);
    return true;
}
