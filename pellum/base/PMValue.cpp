// The engine's variant type: ownership of heap payloads, conversions and equality.
#include "base/PMValue.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <sstream>
#include <utility>

#include "base/PMLog.h"
#include "base/PMUtils.h"

namespace pellum2d {

// Implements a tagged union: _type says which member of _field is live. Numbers and booleans sit
// in the union itself, while texts, vectors and maps are heap objects owned by exactly one Value.
// Constructors start from NONE and set the tag after the payload, copies duplicate the payload
// deeply, and moves hand the pointer over and leave the source NONE. clear() is where payloads are
// freed, and the destructor and type-changing assignments go through it. Conversions pick a rule
// by tag and fall back to zero, false or an empty result.
const Value Value::Null;
const ValueVector ValueVectorNull;
const ValueMap ValueMapNull;
const ValueMapIntKey ValueMapIntKeyNull;

namespace {

// Float to integer casts are undefined outside the target range, so clamp first.
int truncToInt(double v)
{
    // NaN fails both comparisons below and would reach the cast, so it is handled first. Other
    // values lose their fraction towards zero: -3.9 gives -3.
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(v);
}

unsigned int truncToUnsigned(double v)
{
    // Negative numbers become 0 instead of wrapping round, and 5e9 is held at UINT_MAX.
    if (std::isnan(v) || v <= 0.0) return 0;
    if (v >= static_cast<double>(UINT_MAX)) return UINT_MAX;
    return static_cast<unsigned int>(v);
}

// The caller owns the result. Entries are copied through Value's copy constructor, so nested
// containers are duplicated too.
template <typename Map>
Map* copyMap(const Map& source)
{
    auto* map = new Map(source);
    map->max_load_factor(source.max_load_factor());
    return map;
}

template <typename Map>
Map* newMap()
{
    auto* map = new Map();
    map->max_load_factor(1.0f);
    return map;
}

// Every entry on the left must be matched on the right; extra keys on the right are ignored.
template <typename Map>
bool leftEntriesMatch(const Map& left, const Map& right)
{
    // Nested values go through Value::operator== and so follow the same one-sided rule. An empty
    // left map matches every right map.
    for (const auto& entry : left) {
        auto found = right.find(entry.first);
        if (found == right.end() || !(found->second == entry.second)) return false;
    }
    return true;
}

// Handed out by the modifiable container accessors when the value holds another type, so a
// caller mistake writes into a throw-away container instead of corrupting memory.
template <typename Container>
Container& scratch(const char* what)
{
    // There is one container per thread and container type. It is emptied on each call, so
    // anything written through an earlier reference is lost at the next mismatch.
    thread_local Container container;
    container.clear();
    log("Value::%s: the value does not hold that container", what);
    return container;
}

} // namespace

Value::Value() : _type(Type::NONE)
{
    // Zeroes the whole union, so that the bytes a smaller member does not cover are defined when
    // raw is copied.
    _field.raw = 0;
}

Value::Value(unsigned char v) : Value()
{
    _field.byteVal = v;
    _type = Type::BYTE;
}

Value::Value(int v) : Value()
{
    _field.intVal = v;
    _type = Type::INTEGER;
}

Value::Value(unsigned int v) : Value()
{
    _field.unsignedVal = v;
    _type = Type::UNSIGNED;
}

Value::Value(float v) : Value()
{
    _field.floatVal = v;
    _type = Type::FLOAT;
}

Value::Value(double v) : Value()
{
    _field.doubleVal = v;
    _type = Type::DOUBLE;
}

Value::Value(bool v) : Value()
{
    // Equality and asByte() read this flag back through byteVal, which shares its storage.
    _field.boolVal = v;
    _type = Type::BOOLEAN;
}

Value::Value(const char* v) : Value()
{
    _field.strVal = v ? new std::string(v) : new std::string();
    _type = Type::STRING;
}

Value::Value(const std::string& v) : Value()
{
    // If the allocation throws, the delegated constructor has already finished and the destructor
    // runs; the tag is still NONE then, so nothing is freed.
    _field.strVal = new std::string(v);
    _type = Type::STRING;
}

Value::Value(const ValueVector& v) : Value()
{
    _field.vectorVal = new ValueVector(v);
    _type = Type::VECTOR;
}

Value::Value(const ValueMap& v) : Value()
{
    _field.mapVal = copyMap(v);
    _type = Type::MAP;
}

Value::Value(const ValueMapIntKey& v) : Value()
{
    _field.intKeyMapVal = copyMap(v);
    _type = Type::INT_KEY_MAP;
}

// Heap payloads are duplicated, so the two values can change independently. For the other types,
// copying raw carries over whichever number is stored.
Value::Value(const Value& other) : Value()
{
    switch (other._type) {
    case Type::STRING: _field.strVal = new std::string(*other._field.strVal); break;
    case Type::VECTOR: _field.vectorVal = new ValueVector(*other._field.vectorVal); break;
    case Type::MAP: _field.mapVal = copyMap(*other._field.mapVal); break;
    case Type::INT_KEY_MAP: _field.intKeyMapVal = copyMap(*other._field.intKeyMapVal); break;
    default: _field.raw = other._field.raw; break;
    }
    _type = other._type;
}

Value::Value(Value&& other) noexcept : _field(other._field), _type(other._type)
{
    // Without this, both destructors would delete the same payload.
    other._field.raw = 0;
    other._type = Type::NONE;
}

Value::~Value()
{
    clear();
}

// In v = v.asValueVector()[0] the source is an element of the vector being replaced. Building the
// copy first also leaves the target unchanged if an allocation throws.
Value& Value::operator=(const Value& other)
{
    if (this == &other) return *this;
    // Copy before letting go of the own payload: the source may live inside it.
    Value copy(other);
    return *this = std::move(copy);
}

Value& Value::operator=(Value&& other) noexcept
{
    if (this == &other) return *this;
    // Detach the source first: it may live inside the payload that clear() frees.
    Field taken = other._field;
    Type takenType = other._type;
    other._field.raw = 0;
    other._type = Type::NONE;
    // By now the source is NONE, so even if it is destroyed along with the old payload, the taken
    // one survives.
    clear();
    _field = taken;
    _type = takenType;
    return *this;
}

Value& Value::operator=(int v)
{
    // Another type may own heap memory, which has to be freed before the union is overwritten.
    if (_type != Type::INTEGER) clear();
    _field.intVal = v;
    _type = Type::INTEGER;
    return *this;
}

Value& Value::operator=(unsigned int v)
{
    if (_type != Type::UNSIGNED) clear();
    _field.unsignedVal = v;
    _type = Type::UNSIGNED;
    return *this;
}

Value& Value::operator=(double v)
{
    if (_type != Type::DOUBLE) clear();
    _field.doubleVal = v;
    _type = Type::DOUBLE;
    return *this;
}

Value& Value::operator=(bool v)
{
    if (_type != Type::BOOLEAN) clear();
    _field.raw = 0;
    _field.boolVal = v;
    _type = Type::BOOLEAN;
    return *this;
}

Value& Value::operator=(const std::string& v)
{
    if (_type == Type::STRING) {
        *_field.strVal = v;
        return *this;
    }
    // Allocated before clear(), because v may refer to a text inside this value's own vector or
    // map.
    auto* text = new std::string(v);
    clear();
    _field.strVal = text;
    _type = Type::STRING;
    return *this;
}

Value& Value::operator=(const char* v)
{
    // The temporary selects the std::string overload, and a null pointer becomes the empty text.
    return *this = std::string(v ? v : "");
}

bool Value::operator==(const Value& other) const
{
    if (this == &other) return true;
    // Nothing is converted for the comparison: INTEGER 1 differs from UNSIGNED 1 and from DOUBLE
    // 1.0.
    if (_type != other._type) return false;
    switch (_type) {
    case Type::NONE: return true;
    case Type::BYTE:
    case Type::BOOLEAN: return _field.byteVal == other._field.byteVal;
    case Type::INTEGER:
    case Type::UNSIGNED: return _field.unsignedVal == other._field.unsignedVal;
    // The tolerance is absolute, about 0.00000012, so it helps near zero, while large numbers must
    // match exactly. A NaN equals only the very same object, through the address check above.
    case Type::FLOAT: return std::fabs(_field.floatVal - other._field.floatVal) <= FLT_EPSILON;
    case Type::DOUBLE: return std::fabs(_field.doubleVal - other._field.doubleVal) <= DBL_EPSILON;
    case Type::STRING: return *_field.strVal == *other._field.strVal;
    // Vectors need the same length and are compared element by element with this operator.
    case Type::VECTOR: return *_field.vectorVal == *other._field.vectorVal;
    case Type::MAP: return leftEntriesMatch(*_field.mapVal, *other._field.mapVal);
    case Type::INT_KEY_MAP: return leftEntriesMatch(*_field.intKeyMapVal, *other._field.intKeyMapVal);
    }
    return false;
}

// Keeps the low 8 bits: 300 gives 44 and -1 gives 255. Floating-point values are clamped to the
// int range first, so 3e9 becomes INT_MAX and then 255.
unsigned char Value::asByte() const
{
    switch (_type) {
    case Type::BYTE:
    case Type::BOOLEAN: return _field.byteVal;
    case Type::INTEGER:
    case Type::UNSIGNED: return static_cast<unsigned char>(_field.unsignedVal & 0xFF);
    case Type::FLOAT: return static_cast<unsigned char>(truncToInt(_field.floatVal) & 0xFF);
    case Type::DOUBLE: return static_cast<unsigned char>(truncToInt(_field.doubleVal) & 0xFF);
    case Type::STRING: return static_cast<unsigned char>(atoi(_field.strVal->c_str()) & 0xFF);
    default: return 0;
    }
}

int Value::asInt() const
{
    switch (_type) {
    case Type::BYTE:
    case Type::BOOLEAN: return _field.byteVal;
    case Type::INTEGER:
    // Reads the same 32 bits as signed, so UNSIGNED 4294967295 comes back as -1.
    case Type::UNSIGNED: return _field.intVal;
    case Type::FLOAT: return truncToInt(_field.floatVal);
    case Type::DOUBLE: return truncToInt(_field.doubleVal);
    // Parsing stops at the first character that does not fit: "12abc" gives 12 and "abc" gives 0.
    case Type::STRING: return atoi(_field.strVal->c_str());
    default: return 0;
    }
}

// Negative input depends on the stored type: INTEGER -1 keeps its bits and gives 4294967295, while
// FLOAT -1.0 is clamped to 0.
unsigned int Value::asUnsignedInt() const
{
    switch (_type) {
    case Type::BYTE:
    case Type::BOOLEAN: return _field.byteVal;
    case Type::INTEGER:
    case Type::UNSIGNED: return _field.unsignedVal;
    case Type::FLOAT: return truncToUnsigned(_field.floatVal);
    case Type::DOUBLE: return truncToUnsigned(_field.doubleVal);
    case Type::STRING: return static_cast<unsigned int>(strtoul(_field.strVal->c_str(), nullptr, 10));
    default: return 0;
    }
}

float Value::asFloat() const
{
    switch (_type) {
    case Type::STRING: return static_cast<float>(utils::atof(_field.strVal->c_str()));
    case Type::FLOAT: return _field.floatVal;
    default: return static_cast<float>(asDouble());
    }
}

double Value::asDouble() const
{
    switch (_type) {
    case Type::BYTE: return _field.byteVal;
    case Type::BOOLEAN: return _field.boolVal ? 1.0 : 0.0;
    case Type::INTEGER: return _field.intVal;
    case Type::UNSIGNED: return _field.unsignedVal;
    case Type::FLOAT: return _field.floatVal;
    case Type::DOUBLE: return _field.doubleVal;
    // utils::atof keeps at most 7 decimals, so "0.123456789" gives 0.1234567, even though
    // asString() writes 16 decimals for a DOUBLE.
    case Type::STRING: return utils::atof(_field.strVal->c_str());
    default: return 0.0;
    }
}

bool Value::asBool() const
{
    switch (_type) {
    case Type::BYTE: return _field.byteVal != 0;
    case Type::BOOLEAN: return _field.boolVal;
    case Type::INTEGER:
    case Type::UNSIGNED: return _field.unsignedVal != 0;
    case Type::FLOAT: return _field.floatVal != 0.0f;
    case Type::DOUBLE: return _field.doubleVal != 0.0;
    // The match is exact, so "", "no" and "FALSE" all count as true.
    case Type::STRING: return !(*_field.strVal == "0" || *_field.strVal == "false");
    // Containers give false even when they have entries.
    default: return false;
    }
}

std::string Value::asString() const
{
    std::ostringstream stream;
    switch (_type) {
    case Type::STRING: return *_field.strVal;
    // A byte is treated as a character, not a number: 65 gives "A".
    case Type::BYTE: return std::string(1, static_cast<char>(_field.byteVal));
    case Type::BOOLEAN: return _field.boolVal ? "true" : "false";
    case Type::INTEGER: stream << _field.intVal; break;
    case Type::UNSIGNED: stream << _field.unsignedVal; break;
    // The number of decimals is fixed and trailing zeros stay: 0.5 gives "0.5000000".
    case Type::FLOAT: stream << std::fixed << std::setprecision(7) << _field.floatVal; break;
    case Type::DOUBLE: stream << std::fixed << std::setprecision(16) << _field.doubleVal; break;
    default: return std::string();
    }
    return stream.str();
}

// The reference points into the heap payload and dies with it, on clear(), destruction or a change
// of type.
ValueVector& Value::asValueVector()
{
    if (_type != Type::VECTOR) return scratch<ValueVector>("asValueVector");
    return *_field.vectorVal;
}

const ValueVector& Value::asValueVector() const
{
    // Unlike the modifiable overload, a mismatch is not logged and gives the shared empty
    // container.
    return _type == Type::VECTOR ? *_field.vectorVal : ValueVectorNull;
}

ValueMap& Value::asValueMap()
{
    if (_type != Type::MAP) return scratch<ValueMap>("asValueMap");
    return *_field.mapVal;
}

const ValueMap& Value::asValueMap() const
{
    return _type == Type::MAP ? *_field.mapVal : ValueMapNull;
}

ValueMapIntKey& Value::asIntKeyMap()
{
    if (_type != Type::INT_KEY_MAP) return scratch<ValueMapIntKey>("asIntKeyMap");
    return *_field.intKeyMapVal;
}

const ValueMapIntKey& Value::asIntKeyMap() const
{
    return _type == Type::INT_KEY_MAP ? *_field.intKeyMapVal : ValueMapIntKeyNull;
}

void Value::clear()
{
    switch (_type) {
    case Type::STRING: delete _field.strVal; break;
    case Type::VECTOR: delete _field.vectorVal; break;
    case Type::MAP: delete _field.mapVal; break;
    case Type::INT_KEY_MAP: delete _field.intKeyMapVal; break;
    default: break;
    }
    // Returning to NONE makes a second clear() harmless and keeps the destructor from freeing the
    // payload again.
    _field.raw = 0;
    _type = Type::NONE;
}

void Value::reset(Type type)
{
    // Existing contents stay: resetting a vector of 3 elements to VECTOR keeps all 3. Call clear()
    // first to get an empty one.
    if (_type == type) return;
    clear();
    switch (type) {
    case Type::STRING: _field.strVal = new std::string(); break;
    case Type::VECTOR: _field.vectorVal = new ValueVector(); break;
    case Type::MAP: _field.mapVal = newMap<ValueMap>(); break;
    case Type::INT_KEY_MAP: _field.intKeyMapVal = newMap<ValueMapIntKey>(); break;
    // Number types need no allocation; clear() has zeroed the union, so they start as 0 or false.
    default: break;
    }
    _type = type;
}

} // namespace pellum2d
