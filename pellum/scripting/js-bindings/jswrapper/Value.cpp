// se::Value: payload handling, ownership of object references and roots, numeric reads.
#include "scripting/js-bindings/jswrapper/Value.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "scripting/js-bindings/jswrapper/HandleObject.h"
#include "scripting/js-bindings/jswrapper/v8/Object.h"

namespace se {

// Stores one script value as a type tag plus a union, where the tag alone decides which union
// member may be read. Constructors start as Undefined and then go through the setters, which rely
// on reset to release the old payload before the tag changes. Strings are owned heap copies, while
// objects are shared by reference count and optionally rooted. The getters never change the value:
// a kind that does not fit reads as zero, false, an empty string or null, and only the forced
// string conversion accepts every kind.
Value Value::Null = Value(static_cast<Object*>(nullptr));
Value Value::Undefined;
ValueArray EmptyValueArray;

namespace {

// Truncates toward zero into [lo, hi]; NaN reads as 0.
template <typename T>
T truncateSaturated(double d) {
    // NaN fails both range comparisons below and would reach the final cast, which is undefined
    // for it.
    if (std::isnan(d)) {
        return 0;
    }
    d = std::trunc(d);
    constexpr T lo = std::numeric_limits<T>::min();
    constexpr T hi = std::numeric_limits<T>::max();
    // The range checks come before the cast because converting an out-of-range double to an
    // integer is undefined behaviour.
    if (d <= static_cast<double>(lo)) {
        return lo;
    }
    // The double nearest to hi may round up past it: compare with >=.
    if (d >= static_cast<double>(hi)) {
        // With a 64-bit T, hi is 9223372036854775807 but its double is 9223372036854775808, so an
        // input equal to that double must already stop here. For int32_t, 2147483647 is exact.
        return hi;
    }
    return static_cast<T>(d);
}

} // namespace

// Delegating to Value() first matters: the assignment calls reset, which reads the tag and would
// release a garbage payload if the members were uninitialized.
Value::Value(const Value& v) : Value() {
    *this = v;
}

Value::Value(Value&& v) noexcept : Value() {
    *this = std::move(v);
}

Value::Value(bool v) : Value() { setBoolean(v); }
Value::Value(int8_t v) : Value() { setInt8(v); }
Value::Value(uint8_t v) : Value() { setUint8(v); }
Value::Value(int16_t v) : Value() { setInt16(v); }
Value::Value(uint16_t v) : Value() { setUint16(v); }
Value::Value(int32_t v) : Value() { setInt32(v); }
Value::Value(uint32_t v) : Value() { setUint32(v); }
Value::Value(long v) : Value() { setLong(v); }
Value::Value(unsigned long v) : Value() { setUlong(v); }
Value::Value(float v) : Value() { setFloat(v); }
Value::Value(const char* v) : Value() { setString(v); }
Value::Value(const std::string& v) : Value() { setString(v); }
Value::Value(Object* o, bool autoRoot) : Value() { setObject(o, autoRoot); }
Value::Value(const HandleObject& o, bool autoRoot) : Value() { setObject(o.get(), autoRoot); }

Value& Value::operator=(const Value& v) {
    if (this == &v) {
        return *this;
    }
    switch (v._type) {
        case Type::Number:
            reset(Type::Number);
            _u._number = v._u._number;
            break;
        case Type::Boolean:
            reset(Type::Boolean);
            _u._boolean = v._u._boolean;
            break;
        case Type::String:
            // When this value already holds a string, reset returns early and the existing string
            // object is assigned over.
            reset(Type::String);
            *_u._string = *v._u._string;
            break;
        case Type::Object:
            // The copy takes a reference of its own, and a root of its own if the source is
            // auto-rooted, so both values can be released independently.
            setObject(v._u._object, v._autoRoot);
            break;
        default:
            reset(v._type);
            break;
    }
    return *this;
}

Value& Value::operator=(Value&& v) noexcept {
    if (this == &v) {
        return *this;
    }
    switch (v._type) {
        case Type::Number:
            reset(Type::Number);
            _u._number = v._u._number;
            break;
        case Type::Boolean:
            reset(Type::Boolean);
            _u._boolean = v._u._boolean;
            break;
        case Type::String:
            reset(Type::String);
            *_u._string = std::move(*v._u._string);
            break;
        case Type::Object:
            // Take over the other value's reference (and root) as they are.
            reset(Type::Undefined);
            _u._object = v._u._object;
            _autoRoot = v._autoRoot;
            _type = Type::Object;
            v._u._object = nullptr;
            v._autoRoot = false;
            // The tag is changed directly rather than through reset, which would drop the
            // reference that has just been handed over.
            v._type = Type::Undefined;
            return *this;
        default:
            reset(v._type);
            break;
    }
    // The source ends as Undefined for these kinds too, so a moved-from number or boolean does not
    // keep its value.
    v.reset(Type::Undefined);
    return *this;
}

void Value::reset(Type type) {
    // The same kind means no work at all: the old payload stays, and the caller is expected to
    // overwrite it.
    if (_type == type) {
        return;
    }
    switch (_type) {
        case Type::String:
            delete _u._string;
            break;
        case Type::Object:
            if (_u._object != nullptr) {
                // Unrooting has to precede decRef, which may delete the object.
                if (_autoRoot) {
                    _u._object->unroot();
                }
                _u._object->decRef();
            }
            _autoRoot = false;
            break;
        default:
            break;
    }
    // Clears the union so that no stale pointer survives. For Type::Object this leaves no object
    // yet; setObject fills it in.
    _u._number = 0;
    if (type == Type::String) {
        _u._string = new std::string();
    }
    _type = type;
}

void Value::setInt8(int8_t v) { setNumber(v); }
void Value::setUint8(uint8_t v) { setNumber(v); }
void Value::setInt16(int16_t v) { setNumber(v); }
void Value::setUint16(uint16_t v) { setNumber(v); }
void Value::setInt32(int32_t v) { setNumber(v); }
void Value::setUint32(uint32_t v) { setNumber(v); }
// A double holds integers exactly only up to 2^53, so with a 64-bit long 9007199254740993 is
// stored as 9007199254740992.
void Value::setLong(long v) { setNumber(static_cast<double>(v)); }
void Value::setUlong(unsigned long v) { setNumber(static_cast<double>(v)); }
void Value::setFloat(float v) { setNumber(v); }

void Value::setString(const char* v) {
    // A null pointer becomes script null, not an empty string.
    if (v == nullptr) {
        reset(Type::Null);
        return;
    }
    reset(Type::String);
    *_u._string = v;
}

void Value::setString(const std::string& v) {
    reset(Type::String);
    *_u._string = v;
}

void Value::setString(std::string&& v) {
    if (_type == Type::String) {
        *_u._string = std::move(v);
        return;
    }
    // Going through Undefined avoids the empty string that reset(Type::String) would allocate only
    // to be replaced.
    reset(Type::Undefined);
    _u._string = new std::string(std::move(v));
    _type = Type::String;
}

void Value::setObject(Object* o, bool autoRoot) {
    if (o == nullptr) {
        reset(Type::Null);
        return;
    }
    if (_type != Type::Object) {
        reset(Type::Object);
        _u._object = nullptr;
    }
    if (_u._object == o) {
        _autoRoot = autoRoot;
        if (autoRoot) {
            o->root();
        }
        return;
    }
    // The new object is retained before the old one is released, since releasing the old one could
    // otherwise drop the last reference to o.
    o->incRef();
    if (autoRoot) {
        o->root();
    }
    Object* previous = _u._object;
    if (previous != nullptr) {
        if (_autoRoot) {
            previous->unroot();
        }
        previous->decRef();
    }
    _u._object = o;
    _autoRoot = autoRoot;
}

void Value::setObject(const HandleObject& o, bool autoRoot) {
    setObject(o.get(), autoRoot);
}

// The narrow getters saturate to 32 bits first and then keep the low bits: 300.7 becomes 300 and
// toUint8 gives 44, while -1 gives 255. toUint32 saturates directly, so there -1 gives 0.
int8_t Value::toInt8() const { return static_cast<int8_t>(toInt32()); }
uint8_t Value::toUint8() const { return static_cast<uint8_t>(toInt32()); }
int16_t Value::toInt16() const { return static_cast<int16_t>(toInt32()); }
uint16_t Value::toUint16() const { return static_cast<uint16_t>(toInt32()); }
int32_t Value::toInt32() const { return truncateSaturated<int32_t>(toNumber()); }
uint32_t Value::toUint32() const { return truncateSaturated<uint32_t>(toNumber()); }
long Value::toLong() const { return truncateSaturated<long>(toNumber()); }
unsigned long Value::toUlong() const { return truncateSaturated<unsigned long>(toNumber()); }
float Value::toFloat() const { return static_cast<float>(toNumber()); }

bool Value::toBoolean() const {
    return _type == Type::Boolean ? _u._boolean : false;
}

const std::string& Value::toString() const {
    // A static empty string lets the function return a reference for every kind. A reference to a
    // held string is valid only until this value changes or dies.
    static const std::string empty;
    return _type == Type::String ? *_u._string : empty;
}

Object* Value::toObject() const {
    return _type == Type::Object ? _u._object : nullptr;
}

bool Value::toStringForce(std::string* out) const {
    // Only an object can fail here, because its conversion may run script; the other kinds always
    // return true.
    if (_type == Type::Object && _u._object != nullptr) {
        return _u._object->toString(out);
    }
    if (_type == Type::String) {
        *out = *_u._string;
        return true;
    }
    *out = toStringForce();
    return true;
}

std::string Value::toStringForce() const {
    switch (_type) {
        case Type::Undefined:
            return "undefined";
        case Type::Null:
            return "null";
        case Type::Boolean:
            return _u._boolean ? "true" : "false";
        case Type::String:
            return *_u._string;
        case Type::Number: {
            char buf[64];
            // Seventeen significant digits are enough to read back the same double, at the price
            // of text such as 0.10000000000000001 for 0.1; 3 still prints as 3.
            snprintf(buf, sizeof(buf), "%.17g", _u._number);
            return buf;
        }
        case Type::Object:
            return _u._object != nullptr ? _u._object->toString() : "null";
    }
    return "";
}

} // namespace se
