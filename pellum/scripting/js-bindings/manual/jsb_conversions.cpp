// Script value <-> native value conversions shared by every binding.
#include "jsb_conversions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

#include "jsb_precondition.h"

using pellum2d::Value;
using pellum2d::ValueMap;
using pellum2d::ValueMapIntKey;
using pellum2d::ValueVector;

namespace {

// Script data may nest deeper than the native stack can follow, or refer to itself; past this
// depth a conversion to engine values gives up instead of recursing without end.
constexpr int kMaxValueDepth = 200;
// The number of seval_to_pmvalue calls now on the stack. It is a global because the recursion
// passes through seval_to_pmvaluemap and seval_to_pmvaluevector, whose parameters carry no depth.
// A conversion started by a script getter in the middle of another one therefore counts on from
// the outer depth.
int g_valueDepth = 0;

// Tied to a scope so that each return path, failures included, takes its level back; one missed
// decrement would lower the limit for later conversions.
class DepthGuard {
public:
    DepthGuard() { ++g_valueDepth; }
    ~DepthGuard() { --g_valueDepth; }
    // The outermost value already counts as 1, so 200 nested values convert and the 201st is
    // refused.
    bool tooDeep() const { return g_valueDepth > kMaxValueDepth; }
};

// A missing key and a value that is not a number fail alike, and a numeric string is not accepted.
// On failure out is left untouched, so the callers reset their whole result themselves.
bool readNumberKey(se::Object* obj, const char* key, float* out) {
    se::Value tmp;
    if (!obj->getProperty(key, &tmp) || !tmp.isNumber()) {
        return false;
    }
    *out = tmp.toFloat();
    return true;
}

// Stores a freshly made object into ret. Nested objects stay rooted until their parent holds
// them: the parent's next property store allocates, and may collect what nothing roots.
void storeNew(const se::HandleObject& obj, se::Value* ret, bool autoRoot) {
    ret->setObject(obj, autoRoot);
}

// Declared ahead because the container writers below call it for their elements and it calls them
// for nested containers.
bool pmvalueToSeval(const Value& v, se::Value* ret, bool autoRoot);

// One element that cannot be converted or stored gives up the whole array: ret becomes undefined,
// not a shortened array.
bool pmvaluevectorToSeval(const ValueVector& v, se::Value* ret, bool autoRoot) {
    se::HandleObject obj(se::Object::createArrayObject(v.size()));
    if (obj.isEmpty()) {
        ret->setUndefined();
        return false;
    }
    uint32_t i = 0;
    // One tmp serves the whole loop. It keeps a nested object rooted until the array has stored
    // it, and is then overwritten by the next element.
    se::Value tmp;
    for (const auto& element : v) {
        if (!pmvalueToSeval(element, &tmp, true) || !obj->setArrayElement(i, tmp)) {
            ret->setUndefined();
            return false;
        }
        ++i;
    }
    storeNew(obj, ret, autoRoot);
    return true;
}

bool pmvaluemapToSeval(const ValueMap& v, se::Value* ret, bool autoRoot) {
    se::HandleObject obj(se::Object::createPlainObject());
    if (obj.isEmpty()) {
        ret->setUndefined();
        return false;
    }
    se::Value tmp;
    for (const auto& entry : v) {
        // An entry with an empty key is left out without failing: the entries "" and "a" give an
        // object with "a" alone.
        if (entry.first.empty()) {
            continue;
        }
        if (!pmvalueToSeval(entry.second, &tmp, true) || !obj->setProperty(entry.first.c_str(), tmp)) {
            ret->setUndefined();
            return false;
        }
    }
    storeNew(obj, ret, autoRoot);
    return true;
}

// Uses a plain object with the keys written as decimal text, so key 7 becomes "7" and key -1
// becomes "-1". An array could not take the negative ones as elements.
bool pmvaluemapintkeyToSeval(const ValueMapIntKey& v, se::Value* ret, bool autoRoot) {
    se::HandleObject obj(se::Object::createPlainObject());
    if (obj.isEmpty()) {
        ret->setUndefined();
        return false;
    }
    se::Value tmp;
    for (const auto& entry : v) {
        std::stringstream key;
        key << entry.first;
        if (!pmvalueToSeval(entry.second, &tmp, true) || !obj->setProperty(key.str().c_str(), tmp)) {
            ret->setUndefined();
            return false;
        }
    }
    storeNew(obj, ret, autoRoot);
    return true;
}

// autoRoot concerns the object made for v itself; the container writers pass true for whatever
// lies inside. For a type without a case, ret is left as it was and false is returned, and an
// enclosing container then sets its own result to undefined.
bool pmvalueToSeval(const Value& v, se::Value* ret, bool autoRoot) {
    switch (v.getType()) {
        case Value::Type::NONE:
            // An empty engine value becomes null, not undefined. As seval_to_pmvalue reads both as
            // Value::Null, an undefined that goes to native code and back returns as null.
            ret->setNull();
            return true;
        case Value::Type::INTEGER:
            ret->setInt32(v.asInt());
            return true;
        case Value::Type::UNSIGNED:
            ret->setUint32(v.asUnsignedInt());
            return true;
        // Both widths go out through asDouble, the one floating form handed to the script here.
        case Value::Type::FLOAT:
        case Value::Type::DOUBLE:
            ret->setNumber(v.asDouble());
            return true;
        case Value::Type::BOOLEAN:
            ret->setBoolean(v.asBool());
            return true;
        case Value::Type::STRING:
            ret->setString(v.asString());
            return true;
        case Value::Type::VECTOR:
            return pmvaluevectorToSeval(v.asValueVector(), ret, autoRoot);
        case Value::Type::MAP:
            return pmvaluemapToSeval(v.asValueMap(), ret, autoRoot);
        case Value::Type::INT_KEY_MAP:
            return pmvaluemapintkeyToSeval(v.asIntKeyMap(), ret, autoRoot);
        default:
            break;
    }
    // Reported under the public member's name, which is what binding authors look for.
    SE_LOGE("jsb: ERROR: File %s: Line: %d, Function: %s\n", __FILE__, __LINE__, "pmvalue_to_seval");
    SE_LOGE("Could not the way to convert pellum2d::Value::Type (%d) type!", static_cast<int>(v.getType()));
    return false;
}

// Script array of numbers or strings from a native vector; true when every element was stored.
template <typename T>
bool stdVectorToSeval(const std::vector<T>& v, se::Value* ret) {
    se::HandleObject obj(se::Object::createArrayObject(v.size()));
    if (obj.isEmpty()) {
        ret->setUndefined();
        return false;
    }
    uint32_t i = 0;
    for (const auto& element : v) {
        // The elements are numbers or strings, not objects, so the temporary needs no root while
        // the array stores it.
        if (!obj->setArrayElement(i, se::Value(element))) {
            ret->setUndefined();
            return false;
        }
        ++i;
    }
    // Stored without a root, so the caller has to pass the result on or hold it before something
    // else allocates.
    ret->setObject(obj, false);
    return true;
}

// The integer readers: a number or a boolean, converted as the script value's own `to` method
// converts it; anything else gives 0 and fails.
template <auto To, typename T>
bool readIntegral(const se::Value& v, T* ret) {
    // Strings are refused even when they hold digits. To is the member function that does the
    // conversion, so the accepted range and the rounding are those of toInt8, toUint8 or toUint16.
    if (v.isNumber() || v.isBoolean()) {
        *ret = (v.*To)();
        return true;
    }
    *ret = 0;
    return false;
}

// The array readers: an Array whose every element passes isKind, appended through take. An
// element of another kind, or a hole, clears the vector and fails. A value that is no Array is
// reported in the name of the reader.
template <typename T, typename Take>
bool readArray(const char* function, const char* message, const se::Value& v, std::vector<T>* ret,
               bool (se::Value::*isKind)() const, Take take) {
    // A value that is no Array returns here with ret untouched, whereas a bad element further down
    // empties it.
    JSB_PRECONDITION_IN(function, v.isObject() && v.toObject()->isArray(), "%s", message);
    const DenseArrayRead read = readDenseArray(v, [&](const se::Value& element) {
        if (!(element.*isKind)()) {
            return false;
        }
        // Elements are appended, so on success whatever the vector held before the call stays in
        // front of them.
        ret->push_back(take(element));
        return true;
    });
    // Drops what was taken before the bad element: for strings, ["a", 1] first stores "a", then
    // stops at 1 and ends with an empty vector.
    if (read != DenseArrayRead::Read) {
        ret->clear();
        return false;
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Scalars

bool seval_to_int8(const se::Value& v, int8_t* ret) { return readIntegral<&se::Value::toInt8>(v, ret); }
bool seval_to_uint8(const se::Value& v, uint8_t* ret) { return readIntegral<&se::Value::toUint8>(v, ret); }
bool seval_to_uint16(const se::Value& v, uint16_t* ret) { return readIntegral<&se::Value::toUint16>(v, ret); }

// Does not fail for a value of any type, so a binding cannot use the return value to reject a
// wrong argument. An empty string gives false and an empty object true; null and undefined fall to
// the default and give false.
bool seval_to_boolean(const se::Value& v, bool* ret) {
    switch (v.getType()) {
        // A number is judged by its 32-bit integer form, not by the double the script holds.
        case se::Value::Type::Number:
            *ret = v.toInt32() != 0;
            break;
        case se::Value::Type::Boolean:
            *ret = v.toBoolean();
            break;
        case se::Value::Type::String:
            *ret = !v.toString().empty();
            break;
        case se::Value::Type::Object:
            *ret = true;
            break;
        default:
            *ret = false;
            break;
    }
    return true;
}

// Takes numbers only; a boolean, which readIntegral lets through, fails here with 0.
bool seval_to_ulong(const se::Value& v, unsigned long* ret) {
    if (v.isNumber()) {
        *ret = v.toUlong();
        return true;
    }
    *ret = 0;
    return false;
}

bool seval_to_size(const se::Value& v, size_t* ret) {
    if (v.isNumber()) {
        *ret = static_cast<size_t>(v.toLong());
        return true;
    }
    *ret = 0;
    return false;
}

// The strict reader for positions: it takes whole numbers from 0 to 2^53, the range in which a
// double holds each integer exactly. On failure the result is 0, so the return value must be
// checked to tell it from a real index 0.
bool seval_to_index(const se::Value& v, size_t* ret) {
    *ret = 0;
    if (!v.isNumber()) {
        return false;
    }
    const double d = v.toNumber();
    // The range test is written as a negation so that NaN, which fails both comparisons, is
    // refused too. Infinity fails the upper bound, and 1.5 is refused because trunc gives 1.
    if (!(d >= 0.0 && d <= 9007199254740992.0) || std::trunc(d) != d) {
        return false;
    }
    *ret = static_cast<size_t>(d);
    return true;
}

// There is no check for the string type here: toStringForce decides what can be turned into text.
bool seval_to_std_string(const se::Value& v, std::string* ret) {
    return v.toStringForce(ret);
}

bool int32_to_seval(int32_t v, se::Value* ret) {
    ret->setInt32(v);
    return true;
}

bool uint32_to_seval(uint32_t v, se::Value* ret) {
    ret->setUint32(v);
    return true;
}

// The parameter is unsigned but the script receives a signed number: 32767 stays 32767, while
// 65535 arrives as -1.
bool int16_to_seval(uint16_t v, se::Value* ret) {
    ret->setInt16(static_cast<int16_t>(v));
    return true;
}

bool uint8_to_seval(uint8_t v, se::Value* ret) {
    ret->setUint8(v);
    return true;
}

bool boolean_to_seval(bool v, se::Value* ret) {
    ret->setBoolean(v);
    return true;
}

bool float_to_seval(float v, se::Value* ret) {
    ret->setFloat(v);
    return true;
}

bool double_to_seval(double v, se::Value* ret) {
    ret->setNumber(v);
    return true;
}

bool long_to_seval(long v, se::Value* ret) {
    ret->setLong(v);
    return true;
}

bool longlong_to_seval(long long v, se::Value* ret) {
    ret->setLong(static_cast<long>(v));
    return true;
}

bool std_string_to_seval(const std::string& v, se::Value* ret) {
    ret->setString(v);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Math types

bool seval_to_Vec2(const se::Value& v, pellum2d::Vec2* pt) {
    SE_PRECONDITION2(v.isObject(), false, "Convert parameter to Vec2 failed!");
    se::Object* obj = v.toObject();
    // The fields are written one after the other, so a failure can come after the first store: {x:
    // 3} sets pt->x to 3, then fails on y, and the reset below returns both to zero. A value that
    // is not an object returned earlier, with pt untouched.
    if (!readNumberKey(obj, "x", &pt->x) || !readNumberKey(obj, "y", &pt->y)) {
        *pt = pellum2d::Vec2::ZERO;
        return false;
    }
    return true;
}

bool seval_to_Vec3(const se::Value& v, pellum2d::Vec3* pt) {
    SE_PRECONDITION2(v.isObject(), false, "Convert parameter to Vec3 failed!");
    se::Object* obj = v.toObject();
    if (!readNumberKey(obj, "x", &pt->x) || !readNumberKey(obj, "y", &pt->y) ||
        !readNumberKey(obj, "z", &pt->z)) {
        *pt = pellum2d::Vec3::ZERO;
        return false;
    }
    return true;
}

bool seval_to_Mat4(const se::Value& v, pellum2d::Mat4* mat) {
    SE_PRECONDITION2(v.isObject(), false, "Convert parameter to Matrix4 failed!");
    se::Object* obj = v.toObject();
    // Two forms are taken: a typed array whose raw bytes are the matrix, or an object with the
    // keys m00 to m15.
    if (obj->isTypedArray()) {
        uint8_t* bytes = nullptr;
        size_t length = 0;
        obj->getTypedArrayData(&bytes, &length);
        // The matrix holds 16 floats: a longer array gives only its first 64 bytes.
        length = std::min(length, sizeof(mat->m));
        // The bytes are copied without converting elements, so the array must hold 32-bit floats.
        // A shorter array fills just the front: 12 floats are 48 bytes, and m[12] to m[15] keep
        // the values mat had before.
        if (bytes != nullptr && length > 0) {
            std::memcpy(mat->m, bytes, length);
        }
        return true;
    }
    // Room for "m", two digits and the terminating zero, which is exact for m00 to m15.
    char key[4];
    se::Value tmp;
    for (unsigned int i = 0; i < 16; ++i) {
        snprintf(key, sizeof(key), "m%02u", i);
        if (!obj->getProperty(key, &tmp)) {
            *mat = pellum2d::Mat4::IDENTITY;
            return false;
        }
        // A value that is not a number is reported with its index, while a key that cannot be read
        // fails silently just above. Both put the identity in place of the elements already
        // written.
        if (!tmp.isNumber()) {
            SE_REPORT_ERROR("%u, not supported type in matrix", i);
            *mat = pellum2d::Mat4::IDENTITY;
            return false;
        }
        mat->m[i] = tmp.toFloat();
    }
    return true;
}

bool seval_to_Color4B(const se::Value& v, pellum2d::Color4B* color) {
    SE_PRECONDITION2(v.isObject(), false, "Convert parameter to Color4B failed!");
    se::Object* obj = v.toObject();
    static const char* const keys[] = {"r", "g", "b", "a"};
    // Collected here first, so that color is assigned from four good channels or set to black, and
    // not left half changed.
    uint8_t channels[4];
    se::Value tmp;
    for (int i = 0; i < 4; ++i) {
        // All four keys are needed; a color without "a" is a failure and not taken as opaque.
        if (!obj->getProperty(keys[i], &tmp) || !tmp.isNumber()) {
            *color = pellum2d::Color4B::BLACK;
            return false;
        }
        // Keeps the low eight bits and does not clamp: 255 stays 255, 256 becomes 0 and 300
        // becomes 44.
        channels[i] = static_cast<uint8_t>(tmp.toUint16());
    }
    *color = pellum2d::Color4B(channels[0], channels[1], channels[2], channels[3]);
    return true;
}

namespace {

// A plain object with the given number fields, stored into ret without rooting it.
bool numbersToSeval(std::initializer_list<std::pair<const char*, float>> fields, se::Value* ret) {
    se::HandleObject obj(se::Object::createPlainObject());
    if (obj.isEmpty()) {
        ret->setUndefined();
        return false;
    }
    for (const auto& field : fields) {
        obj->setProperty(field.first, se::Value(field.second));
    }
    ret->setObject(obj, false);
    return true;
}

} // namespace

// The key names must stay those that seval_to_Vec2 reads, or a vector handed to a script could not
// be passed back.
bool Vec2_to_seval(const pellum2d::Vec2& v, se::Value* ret) {
    return numbersToSeval({{"x", v.x}, {"y", v.y}}, ret);
}

bool Vec3_to_seval(const pellum2d::Vec3& v, se::Value* ret) {
    return numbersToSeval({{"x", v.x}, {"y", v.y}, {"z", v.z}}, ret);
}

bool Vec4_to_seval(const pellum2d::Vec4& v, se::Value* ret) {
    return numbersToSeval({{"x", v.x}, {"y", v.y}, {"z", v.z}, {"w", v.w}}, ret);
}

// Gives a plain array of 16 numbers in the order of m. That is neither a typed array nor an object
// with m00 to m15, so seval_to_Mat4 does not read it back.
bool Mat4_to_seval(const pellum2d::Mat4& v, se::Value* ret) {
    se::HandleObject obj(se::Object::createArrayObject(16));
    if (obj.isEmpty()) {
        ret->setUndefined();
        return false;
    }
    for (uint32_t i = 0; i < 16; ++i) {
        obj->setArrayElement(i, se::Value(v.m[i]));
    }
    ret->setObject(obj, false);
    return true;
}

bool Size_to_seval(const pellum2d::Size& v, se::Value* ret) {
    return numbersToSeval({{"width", v.width}, {"height", v.height}}, ret);
}

// Origin and size are flattened into one object, so a script reads rect.width and not
// rect.size.width.
bool Rect_to_seval(const pellum2d::Rect& v, se::Value* ret) {
    return numbersToSeval(
        {{"x", v.origin.x}, {"y", v.origin.y}, {"width", v.size.width}, {"height", v.size.height}}, ret);
}

bool Color3F_to_seval(const pellum2d::Color3F& v, se::Value* ret) {
    return numbersToSeval({{"r", v.r}, {"g", v.g}, {"b", v.b}}, ret);
}

// ---------------------------------------------------------------------------------------------
// Engine values

bool seval_to_pmvalue(const se::Value& v, Value* ret) {
    // Must come first, so that the level counts for the whole conversion below. Containers call
    // back into this function for each element; an object that holds itself goes round until the
    // guard refuses level 201, and the failure then passes out through each level to the outermost
    // caller.
    DepthGuard depth;
    if (depth.tooDeep()) {
        pellum2d::log("seval_to_pmvalue: data nested deeper than %d levels (or referring to itself), not converted",
                      kMaxValueDepth);
        *ret = Value::Null;
        return false;
    }
    switch (v.getType()) {
        // Whole numbers are not told apart: 3 takes the same path through toNumber as 3.5.
        case se::Value::Type::Number:
            *ret = Value(v.toNumber());
            return true;
        case se::Value::Type::Boolean:
            *ret = Value(v.toBoolean());
            return true;
        case se::Value::Type::String:
            *ret = Value(v.toString());
            return true;
        case se::Value::Type::Object: {
            se::Object* obj = v.toObject();
            // Whatever is not an Array goes the map way, typed arrays and functions included, and
            // is read by its keys.
            if (obj->isArray()) {
                ValueVector vec;
                if (!seval_to_pmvaluevector(v, &vec)) {
                    *ret = Value::Null;
                    return false;
                }
                // The type is set first so that asValueVector refers to a vector inside ret, which
                // then takes the elements by move.
                ret->reset(Value::Type::VECTOR);
                ret->asValueVector() = std::move(vec);
            } else {
                ValueMap map;
                if (!seval_to_pmvaluemap(v, &map)) {
                    *ret = Value::Null;
                    return false;
                }
                // As with the vector: ret has to be a map before asValueMap can be assigned to.
                ret->reset(Value::Type::MAP);
                ret->asValueMap() = std::move(map);
            }
            return true;
        }
        case se::Value::Type::Undefined:
        case se::Value::Type::Null:
            *ret = Value::Null;
            return true;
    }
    SE_PRECONDITION2(false, false, "type not supported!");
    return false;
}

bool seval_to_pmvaluemap(const se::Value& v, ValueMap* ret) {
    // A missing map counts as an empty one and succeeds. seval_to_pmvaluevector makes no such
    // allowance and fails on null.
    if (v.isNullOrUndefined()) {
        ret->clear();
        return true;
    }
    if (!v.isObject()) {
        ret->clear();
        return false;
    }
    se::Object* obj = v.toObject();
    std::vector<std::string> keys;
    // The keys are copied out before a value is read, so a getter that adds or removes properties
    // cannot disturb the loop below.
    if (!obj->getAllKeys(&keys)) {
        ret->clear();
        return false;
    }
    se::Value tmp;
    for (const auto& key : keys) {
        Value element;
        // One value that does not convert drops the whole map, the entries already stored
        // included.
        if (!obj->getProperty(key.c_str(), &tmp) || !seval_to_pmvalue(tmp, &element)) {
            ret->clear();
            return false;
        }
        // emplace does not overwrite: if the caller's map already holds the key, its old value
        // stays. seval_to_pmvalue passes in an empty map.
        ret->emplace(key, std::move(element));
    }
    return true;
}

bool seval_to_pmvaluevector(const se::Value& v, ValueVector* ret) {
    if (!v.isObject() || !v.toObject()->isArray()) {
        ret->clear();
        return false;
    }
    uint32_t length = 0;
    // The callback converts one element at a time and returns false to stop the walk at the first
    // failure; length is filled in for the log line below.
    const DenseArrayRead read = readDenseArray(
        v,
        [&](const se::Value& element) {
            Value value;
            if (!seval_to_pmvalue(element, &value)) {
                return false;
            }
            ret->push_back(std::move(value));
            return true;
        },
        &length);
    // Holes get a line of their own because no element was refused and so nothing else would
    // explain the failure.
    if (read == DenseArrayRead::Holes) {
        pellum2d::log("seval_to_pmvaluevector: an array of length %u with holes is not converted", length);
    }
    if (read != DenseArrayRead::Read) {
        ret->clear();
        return false;
    }
    return true;
}

// Passes false, so the outermost object comes back without a root and the caller has to hold it;
// nested ones were kept by their parents. The three functions below follow the same rule.
bool pmvalue_to_seval(const Value& v, se::Value* ret) {
    return pmvalueToSeval(v, ret, false);
}

bool pmvaluevector_to_seval(const ValueVector& v, se::Value* ret) {
    return pmvaluevectorToSeval(v, ret, false);
}

bool pmvaluemap_to_seval(const ValueMap& v, se::Value* ret) {
    return pmvaluemapToSeval(v, ret, false);
}

bool pmvaluemapintkey_to_seval(const ValueMapIntKey& v, se::Value* ret) {
    return pmvaluemapintkeyToSeval(v, ret, false);
}

// ---------------------------------------------------------------------------------------------
// Arrays and bytes

DenseArrayRead readDenseArray(const se::Value& v, const std::function<bool(const se::Value&)>& take,
                              uint32_t* lengthOut) {
    // Walks the elements the array really has and compares each index with the count taken so far,
    // which finds a gap without probing each position of a large sparse array.
    uint32_t length = 0;
    if (!v.isObject() || !v.toObject()->isArray() || !v.toObject()->getArrayLength(&length)) {
        return DenseArrayRead::NotArray;
    }
    // Set before the walk starts, so the caller has the length for Holes and Stopped as well; for
    // NotArray it stays as it was.
    if (lengthOut != nullptr) {
        *lengthOut = length;
    }
    uint32_t next = 0;
    DenseArrayRead result = DenseArrayRead::Read;
    const bool read = v.toObject()->forEachArrayElement([&](uint32_t index, const se::Value& element) {
        // In [1, , 3] index 0 is taken and next becomes 1; the element after it comes with index
        // 2, so the gap is noticed before take sees it.
        if (index != next) {
            result = DenseArrayRead::Holes;
        } else if (!take(element)) {
            result = DenseArrayRead::Stopped;
        } else {
            ++next;
        }
        // Ends the walk as soon as a hole or a refused element has settled the result.
        return result == DenseArrayRead::Read;
    });
    // When the walk itself reports failure the answer is Stopped, whatever result holds by then.
    if (!read) {
        return DenseArrayRead::Stopped;
    }
    // Catches holes at the end, after which no element follows to show the gap: an array of length
    // 3 with just its first element leaves next at 1.
    if (result == DenseArrayRead::Read && next != length) {
        result = DenseArrayRead::Holes;
    }
    return result;
}

bool seval_to_std_vector_string(const se::Value& v, std::vector<std::string>* ret) {
    // The kind check is strict: a number inside the array fails, although seval_to_std_string
    // would try to turn the same number into text. __FUNCTION__ is passed on so that the report
    // names this reader and not the shared helper.
    return readArray(__FUNCTION__, "Convert parameter to vector of String failed!", v, ret, &se::Value::isString,
                     [](const se::Value& e) { return e.toString(); });
}

bool seval_to_std_vector_float(const se::Value& v, std::vector<float>* ret) {
    return readArray(__FUNCTION__, "Convert parameter to vector of float failed!", v, ret, &se::Value::isNumber,
                     [](const se::Value& e) { return e.toFloat(); });
}

bool seval_to_Data(const se::Value& v, pellum2d::Data* ret) {
    // A bare ArrayBuffer is refused here; seval_to_held_bytes can take one.
    SE_PRECONDITION2(v.isObject() && v.toObject()->isTypedArray(), false, "Convert parameter to Data failed!");
    uint8_t* bytes = nullptr;
    size_t length = 0;
    v.toObject()->getTypedArrayData(&bytes, &length);
    // The bytes are copied, so ret does not depend on the script array after this.
    ret->copy(bytes, static_cast<ssize_t>(length));
    return true;
}

// Gives a pointer into the script's own memory without copying, so writes made through one side
// show on the other. An ArrayBuffer is accepted just when buffers is true. A value that is not an
// object leaves a null pointer and length 0.
bool seval_to_held_bytes(const se::Value& v, uint8_t** data, size_t* length, bool buffers) {
    *data = nullptr;
    *length = 0;
    if (!v.isObject()) {
        return false;
    }
    se::Object* obj = v.toObject();
    bool read = false;
    if (obj->isTypedArray()) {
        read = obj->getTypedArrayData(data, length);
    } else if (buffers && obj->isArrayBuffer()) {
        read = obj->getArrayBufferData(data, length);
    }
    if (read) {
        // Without this hold, script run by a later conversion could drop the array and let a
        // collection free the bytes that data points to.
        se::HeldValues::hold(v);
    }
    return read;
}

bool std_vector_string_to_seval(const std::vector<std::string>& v, se::Value* ret) {
    return stdVectorToSeval(v, ret);
}

bool std_vector_int_to_seval(const std::vector<int>& v, se::Value* ret) {
    return stdVectorToSeval(v, ret);
}

bool std_vector_float_to_seval(const std::vector<float>& v, se::Value* ret) {
    return stdVectorToSeval(v, ret);
}

bool Data_to_seval(const pellum2d::Data& v, se::Value* ret) {
    // Data without bytes is a normal result and reaches the script as null.
    if (v.isNull()) {
        ret->setNull();
        return true;
    }
    se::HandleObject obj(
        se::Object::createTypedArray(se::Object::TypedArrayType::UINT8, v.getBytes(), static_cast<size_t>(v.getSize())));
    // An array that cannot be made also ends as null with success, so the script has to check for
    // null and gets no error.
    if (obj.isEmpty()) {
        ret->setNull();
        return true;
    }
    // Rooted, unlike the results of the vector and map writers above.
    ret->setObject(obj, true);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Downloader descriptions

bool seval_to_DownloaderHints(const se::Value& v, pellum2d::network::DownloaderHints* ret) {
    *ret = pellum2d::network::DownloaderHints{0, 0, std::string()};
    // ret was reset just before, so a failure leaves zeros and an empty suffix, not the caller's
    // old hints.
    SE_PRECONDITION2(v.isObject(), false, "Convert parameter to DownloaderHints failed!");
    se::Object* obj = v.toObject();
    se::Value count, timeout, suffix;
    // The three keys must be there with the right type; a timeout given as a string fails the
    // whole description. They are read into temporaries, so ret is filled completely or not at
    // all.
    bool ok = obj->getProperty("countOfMaxProcessingTasks", &count) && count.isNumber() &&
              obj->getProperty("timeoutInSeconds", &timeout) && timeout.isNumber() &&
              obj->getProperty("tempFileNameSuffix", &suffix) && suffix.isString();
    if (!ok) {
        return false;
    }
    ret->countOfMaxProcessingTasks = count.toUint32();
    ret->timeoutInSeconds = timeout.toUint32();
    ret->tempFileNameSuffix = suffix.toString();
    return true;
}

// The script gets a plain snapshot of three fields, with no link back to the native task.
bool DownloadTask_to_seval(const pellum2d::network::DownloadTask& v, se::Value* ret) {
    se::HandleObject obj(se::Object::createPlainObject());
    obj->setProperty("identifier", se::Value(v.identifier));
    obj->setProperty("requestURL", se::Value(v.requestURL));
    obj->setProperty("storagePath", se::Value(v.storagePath));
    ret->setObject(obj);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Texture descriptions

namespace {

// Reads key into field with conv when the object has the key; a value that does not convert
// writes the converter's neutral value.
template <typename Field, typename Tmp>
void readIfPresent(se::Object* obj, const char* key, bool skipUndefined, bool (*conv)(const se::Value&, Tmp*),
                   Field* field) {
    se::Value tmp;
    // skipUndefined decides what {width: undefined} means. With true the key counts as absent and
    // the field keeps its default; with false the undefined is converted, which for a number
    // reader writes 0.
    if (!obj->getProperty(key, &tmp) || (skipUndefined && tmp.isUndefined())) {
        return;
    }
    Tmp converted{};
    // The result is ignored on purpose of the rule above: the converters used here write their
    // neutral value when they fail, so converted is set either way.
    conv(tmp, &converted);
    *field = static_cast<Field>(converted);
}

// Does not hold the value, unlike heldImage, so the pointer is good only while the script array
// lives.
bool typedArrayBytes(const se::Value& v, const uint8_t** data, size_t* length) {
    if (!v.isObject() || !v.toObject()->isTypedArray()) {
        return false;
    }
    uint8_t* bytes = nullptr;
    size_t byteLength = 0;
    v.toObject()->getTypedArrayData(&bytes, &byteLength);
    *data = bytes;
    *length = byteLength;
    return true;
}

// The pixels of one image level inside the options, held for the call: the options' later
// getters may drop them and collect before the upload.
bool heldImage(const se::Value& v, pellum2d::renderer::Texture::Image* image) {
    uint8_t* bytes = nullptr;
    // On failure the length has already been set to 0 while image->data keeps what it had;
    // seval_to_TextureOptions relies on this for null levels.
    if (!seval_to_held_bytes(v, &bytes, &image->length)) {
        return false;
    }
    image->data = bytes;
    return true;
}

} // namespace

bool seval_to_TextureOptions(const se::Value& v, pellum2d::renderer::Texture::Options* ret) {
    SE_PRECONDITION2(v.isObject(), false, "Convert parameter to TextureOption failed!");
    se::Object* obj = v.toObject();
    se::Value images;
    // Options without an images array are accepted, and ret->images then stays as the caller gave
    // it.
    if (obj->getProperty("images", &images) && images.isObject() && images.toObject()->isArray()) {
        // The levels the array holds; the rest (holes and elements of other kinds) are left out,
        // with one line for the call however many there are.
        uint32_t length = 0;
        images.toObject()->getArrayLength(&length);
        uint32_t taken = 0;
        images.toObject()->forEachArrayElement([&](uint32_t, const se::Value& element) {
            pellum2d::renderer::Texture::Image image;
            // A null element is kept as a level of length 0. Other unusable elements are dropped
            // without a placeholder, so later ones move up: [a, "x", b] stores a and b, with b
            // second, and reports 1 of 3 left out.
            if (heldImage(element, &image) || element.isNull()) {
                ret->images.push_back(image);
                ++taken;
            }
            return true;
        });
        if (taken < length) {
            SE_LOGE("Texture image isn't a typed array object or null! (%u of %u left out)\n", length - taken, length);
        }
    }
    // The keys read with false take an explicit undefined as a value, so width: undefined writes
    // 0. From anisotropy on, true lets undefined keep the default already in ret. A value of the
    // wrong kind does not make the function fail.
    readIfPresent(obj, "genMipmaps", false, seval_to_boolean, &ret->hasMipmap);
    readIfPresent(obj, "width", false, seval_to_uint16, &ret->width);
    readIfPresent(obj, "height", false, seval_to_uint16, &ret->height);
    readIfPresent(obj, "glInternalFormat", false, seval_to_uint32, &ret->glInternalFormat);
    readIfPresent(obj, "glFormat", false, seval_to_uint32, &ret->glFormat);
    readIfPresent(obj, "glType", false, seval_to_uint32, &ret->glType);
    readIfPresent(obj, "anisotropy", true, seval_to_int32, &ret->anisotropy);
    readIfPresent(obj, "minFilter", true, seval_to_int8, &ret->minFilter);
    readIfPresent(obj, "magFilter", true, seval_to_int8, &ret->magFilter);
    readIfPresent(obj, "mipFilter", true, seval_to_int8, &ret->mipFilter);
    readIfPresent(obj, "wrapS", true, seval_to_uint16, &ret->wrapS);
    readIfPresent(obj, "wrapT", true, seval_to_uint16, &ret->wrapT);
    readIfPresent(obj, "flipY", true, seval_to_boolean, &ret->flipY);
    readIfPresent(obj, "premultiplyAlpha", true, seval_to_boolean, &ret->premultiplyAlpha);
    readIfPresent(obj, "compressed", true, seval_to_boolean, &ret->compressed);
    return true;
}

bool seval_to_TextureImageOption(const se::Value& v, pellum2d::renderer::Texture::ImageOption* ret) {
    SE_PRECONDITION2(v.isObject(), false, "Convert parameter to TextureImageOption failed!");
    se::Object* obj = v.toObject();
    se::Value image;
    if (obj->getProperty("image", &image)) {
        // The result is ignored because an image may be null: the description then carries length
        // 0 and the other keys are still read.
        heldImage(image, &ret->image);
    }
    // All keys here are read with false, so an explicit undefined sets the field to 0 or false.
    readIfPresent(obj, "width", false, seval_to_uint16, &ret->width);
    readIfPresent(obj, "level", false, seval_to_int32, &ret->level);
    readIfPresent(obj, "height", false, seval_to_uint16, &ret->height);
    readIfPresent(obj, "flipY", false, seval_to_boolean, &ret->flipY);
    readIfPresent(obj, "premultiplyAlpha", false, seval_to_boolean, &ret->premultiplyAlpha);
    return true;
}

bool seval_to_TextureSubImageOption(const se::Value& v, pellum2d::renderer::Texture::SubImageOption* ret) {
    // The script packs the description into one typed array: eight 32-bit words, 32 bytes in all,
    // and the pixels right behind them. In word order they are x, y, width, height, level, flipY,
    // premultiplyAlpha and the pixel length.
    static constexpr size_t kHeaderBytes = 8 * sizeof(uint32_t);
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    // Anything but a typed array holding at least the header would be read out of bounds.
    SE_PRECONDITION2(typedArrayBytes(v, &bytes, &length) && bytes != nullptr && length >= kHeaderBytes, false,
                     "Convert parameter to TextureSubImageOption failed!");
    uint32_t words[8];
    // Copied out instead of read through a cast pointer, since a view may start at an address not
    // aligned for uint32_t. The words are taken in the machine's own byte order.
    std::memcpy(words, bytes, kHeaderBytes);
    // The casts keep the low bits of each word: an x of 65536 becomes 0.
    ret->x = static_cast<uint16_t>(words[0]);
    ret->y = static_cast<uint16_t>(words[1]);
    ret->width = static_cast<uint16_t>(words[2]);
    ret->height = static_cast<uint16_t>(words[3]);
    ret->level = static_cast<uint8_t>(words[4]);
    ret->flipY = words[5] != 0;
    ret->premultiplyAlpha = words[6] != 0;
    // The declared length may claim more pixels than the array has: give only what is there.
    ret->length = static_cast<uint32_t>(std::min<size_t>(words[7], length - kHeaderBytes));
    // Points into the script's array, so ret must be used before that array can be collected. With
    // an array of 96 bytes 64 remain for pixels: a declared length of 100 is cut to 64, and one of
    // 48 stays 48.
    ret->data = bytes + kHeaderBytes;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Native objects

namespace pellum2d {
namespace jsbinternal {

bool isObjectOfNativeType(se::Object* obj, const char* typeName) {
    se::Class* expected = JSBClassType::findClassByName(typeName);
    // With no script class bound under this name there is nothing to compare against, so the
    // object is accepted.
    if (expected == nullptr) {
        return true;
    }
    se::Class* actual = obj->_getClass();
    // An object without a class is refused, and one of a derived class passes as its base.
    return actual != nullptr && actual->isKindOf(expected);
}

// Names the native type, so that the log shows which class still lacks a binding.
void logUnboundNativeType(const char* typeName) {
    pellum2d::log("native_ptr_to_seval: no script class is bound for the native type %s", typeName);
}

} // namespace jsbinternal
} // namespace pellum2d
