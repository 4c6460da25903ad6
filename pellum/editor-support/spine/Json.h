// The skeleton reader's own small JSON tree: one node per value, children chained in order.
#pragma once

namespace spine {

class Json {
public:
    static const int JSON_FALSE = 0, JSON_TRUE = 1, JSON_NULL = 2, JSON_NUMBER = 3, JSON_STRING = 4, JSON_ARRAY = 5,
                     JSON_OBJECT = 6;

    // Parses one value; a syntax error stops parsing there, keeps what was built and sets _error.
    explicit Json(const char* value);
    ~Json();

    // Whether the value was parsed to its end: false after a syntax error, including text that
    // ends before the value does.
    bool isComplete() const { return _complete; }

    // Member lookup ignores ASCII case; the first match wins.
    static Json* getItem(Json* object, const char* string);
    static const char* getString(Json* object, const char* name, const char* defaultValue);
    static float getFloat(Json* object, const char* name, float defaultValue);
    static int getInt(Json* object, const char* name, int defaultValue);
    static bool getBoolean(Json* object, const char* name, bool defaultValue);

    static const char* _error;

    Json* _next = nullptr;
    Json* _child = nullptr;
    int _type = JSON_NULL;
    int _size = 0;
    char* _valueString = nullptr;
    int _valueInt = 0;
    float _valueFloat = 0;
    char* _name = nullptr;

private:
    bool _complete = false;

    Json() = default;
    Json(const Json&) = delete;
    Json& operator=(const Json&) = delete;

    const char* parseValue(const char* value, int depth);
    const char* parseString(const char* str);
    const char* parseNumber(const char* num);
    const char* parseArray(const char* value, int depth);
    const char* parseObject(const char* value, int depth);
};

} // namespace spine
