// se::Value: the tagged script value every binding converts from and to. An object value
// holds one reference on its se::Object and, when auto-rooted, one root as well.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace se {

class Object;
class HandleObject;

class Value {
public:
    enum class Type : uint8_t {
        Undefined = 0,
        Null = 1,
        Number = 2,
        Boolean = 3,
        String = 4,
        Object = 5,
    };

    static Value Null;
    static Value Undefined;

    Value() : _type(Type::Undefined), _autoRoot(false) { _u._number = 0; }
    Value(const Value& v);
    Value(Value&& v) noexcept;
    explicit Value(bool v);
    Value(int8_t v);
    Value(uint8_t v);
    Value(int16_t v);
    Value(uint16_t v);
    Value(int32_t v);
    Value(uint32_t v);
    Value(long v);
    Value(unsigned long v);
    Value(float v);
    Value(double v) : _type(Type::Number), _autoRoot(false) { _u._number = v; }
    Value(const char* v);
    Value(const std::string& v);
    Value(Object* o, bool autoRoot = false);
    Value(const HandleObject& o, bool autoRoot = false);
    // The trivial operations are inline: every bound call runs them for its arguments and
    // its result. Only a held string or object needs the out-of-line release.
    ~Value()
    {
        if (_type == Type::String || _type == Type::Object) reset(Type::Undefined);
    }

    Value& operator=(const Value& v);
    Value& operator=(Value&& v) noexcept;

    void setUndefined() { setPlain(Type::Undefined); }
    void setNull() { setPlain(Type::Null); }
    void setBoolean(bool v)
    {
        setPlain(Type::Boolean);
        _u._boolean = v;
    }
    void setInt8(int8_t v);
    void setUint8(uint8_t v);
    void setInt16(int16_t v);
    void setUint16(uint16_t v);
    void setInt32(int32_t v);
    void setUint32(uint32_t v);
    void setLong(long v);
    void setUlong(unsigned long v);
    void setFloat(float v);
    void setNumber(double v)
    {
        setPlain(Type::Number);
        _u._number = v;
    }
    void setString(const char* v);
    void setString(const std::string& v);
    void setString(std::string&& v);
    void setObject(Object* o, bool autoRoot = false);
    void setObject(const HandleObject& o, bool autoRoot = false);

    // Number and Boolean only (a Boolean reads as 1 or 0). Integer getters truncate toward
    // zero, saturate to the 32- or 64-bit range and keep the low bits of their width.
    double toNumber() const
    {
        if (_type == Type::Number) return _u._number;
        return _type == Type::Boolean && _u._boolean ? 1.0 : 0.0;
    }
    int8_t toInt8() const;
    uint8_t toUint8() const;
    int16_t toInt16() const;
    uint16_t toUint16() const;
    int32_t toInt32() const;
    uint32_t toUint32() const;
    long toLong() const;
    unsigned long toUlong() const;
    float toFloat() const;
    bool toBoolean() const;
    // String only.
    const std::string& toString() const;
    // Object only.
    Object* toObject() const;
    // Any kind, as text ("undefined", "null", "%.17g" numbers, the object's toString()).
    std::string toStringForce() const;
    // The same text; false when an object's conversion threw (the exception stays pending).
    bool toStringForce(std::string* out) const;

    Type getType() const { return _type; }
    bool isUndefined() const { return _type == Type::Undefined; }
    bool isNull() const { return _type == Type::Null; }
    bool isNullOrUndefined() const { return _type == Type::Null || _type == Type::Undefined; }
    bool isNumber() const { return _type == Type::Number; }
    bool isBoolean() const { return _type == Type::Boolean; }
    bool isString() const { return _type == Type::String; }
    bool isObject() const { return _type == Type::Object; }

    // Drops the payload (unrooting and releasing an object) and takes the given kind.
    void reset(Type type);

private:
    // Takes a kind without payload to release or allocate: only a held string or object goes
    // out of line.
    void setPlain(Type type)
    {
        if (_type == Type::String || _type == Type::Object) reset(Type::Undefined);
        _u._number = 0;
        _type = type;
    }

    union {
        double _number;
        bool _boolean;
        std::string* _string;
        Object* _object;
    } _u;
    Type _type;
    bool _autoRoot;
};

using ValueArray = std::vector<Value>;
extern ValueArray EmptyValueArray;

} // namespace se
