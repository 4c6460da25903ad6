// The engine's variant: one number, boolean, text, vector or map of values. Property lists,
// configuration data and the script conversions pass data around in it.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace pellum2d {

class Value;

using ValueVector = std::vector<Value>;
using ValueMap = std::unordered_map<std::string, Value>;
using ValueMapIntKey = std::unordered_map<int, Value>;

// Shared empty containers, returned where there is nothing to give.
extern const ValueVector ValueVectorNull;
extern const ValueMap ValueMapNull;
extern const ValueMapIntKey ValueMapIntKeyNull;

class Value {
public:
    // The numbers are the stored tags.
    enum class Type : int32_t {
        NONE = 0,
        BYTE,
        INTEGER,
        UNSIGNED,
        FLOAT,
        DOUBLE,
        BOOLEAN,
        STRING,
        VECTOR,
        MAP,
        INT_KEY_MAP,
    };

    // What conversions give for something they cannot represent.
    static const Value Null;

    Value();
    explicit Value(unsigned char v);
    explicit Value(int v);
    explicit Value(unsigned int v);
    explicit Value(float v);
    explicit Value(double v);
    explicit Value(bool v);
    // A null pointer gives the empty text.
    explicit Value(const char* v);
    explicit Value(const std::string& v);
    explicit Value(const ValueVector& v);
    explicit Value(const ValueMap& v);
    explicit Value(const ValueMapIntKey& v);
    Value(const Value& other);
    // The source is left NONE.
    Value(Value&& other) noexcept;
    ~Value();

    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;
    Value& operator=(int v);
    Value& operator=(unsigned int v);
    Value& operator=(double v);
    Value& operator=(bool v);
    Value& operator=(const std::string& v);
    // Without it a string literal would turn into a BOOLEAN through the pointer conversion.
    Value& operator=(const char* v);

    // Exact for integers, within the type's epsilon for FLOAT and DOUBLE. Maps compare only
    // the left-hand side's keys, so {a:1} == {a:1, b:2} but not the other way round.
    bool operator==(const Value& other) const;
    bool operator!=(const Value& other) const { return !(*this == other); }

    unsigned char asByte() const;
    int asInt() const;
    unsigned int asUnsignedInt() const;
    float asFloat() const;
    double asDouble() const;
    // A text is false only when it is "0" or "false".
    bool asBool() const;
    std::string asString() const;

    // The value must hold the matching container; check getType first.
    ValueVector& asValueVector();
    const ValueVector& asValueVector() const;
    ValueMap& asValueMap();
    const ValueMap& asValueMap() const;
    ValueMapIntKey& asIntKeyMap();
    const ValueMapIntKey& asIntKeyMap() const;

    bool isNull() const { return _type == Type::NONE; }
    Type getType() const { return _type; }

    // Frees any heap payload and makes the value NONE.
    void clear();
    // Switches to the given type with an empty payload; nothing happens if it already has it.
    void reset(Type type);

private:
    union Field {
        unsigned char byteVal;
        int intVal;
        unsigned int unsignedVal;
        float floatVal;
        double doubleVal;
        bool boolVal;
        std::string* strVal;
        ValueVector* vectorVal;
        ValueMap* mapVal;
        ValueMapIntKey* intKeyMapVal;
        uint64_t raw;
    };

    Field _field;
    Type _type;
};

} // namespace pellum2d
