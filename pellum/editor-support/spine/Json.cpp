// A recursive-descent JSON parser with a nesting limit, so hostile documents cannot exhaust the stack.
#include "spine/Json.h"

#include <cmath>
#include <cstring>
#include <strings.h>

#include "spine/SpineObject.h"

namespace spine {

// Turns JSON text into a tree of nodes, where each container owns its children through _child and
// their _next links. The constructor skips leading space and calls parseValue, which looks at the
// first character and fills in the same node; arrays and objects create child nodes and recurse
// with a greater depth. Each parse step returns the position after what it read, or null on a
// syntax error, which passes up unchanged. _error then points into the caller's text, so it is
// usable only while that text lives.
const char* Json::_error = nullptr;

namespace {

// Deeper documents are treated as a syntax error at that point.
const int kMaxDepth = 256;

// Lets null through, so a failed parse can be wrapped in skip and tested once afterwards. The
// unsigned cast keeps UTF-8 bytes above 127 from looking negative and being skipped as space.
const char* skip(const char* in)
{
    while (in && *in && static_cast<unsigned char>(*in) <= 32) in++;
    return in;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads four hex digits; false when any is missing or invalid.
bool parseHex4(const char* p, unsigned& out)
{
    // Each digit shifts the earlier ones up by four bits, so 00e9 gives 0xE9. The terminator is no
    // hex digit, so reading stops there at the latest.
    out = 0;
    for (int i = 0; i < 4; ++i) {
        int v = hexValue(p[i]);
        if (v < 0) return false;
        out = (out << 4) | static_cast<unsigned>(v);
    }
    return true;
}

} // namespace

Json::Json(const char* value)
{
    // Null text leaves a null node that is not complete. Text after the first value is not
    // examined.
    if (value) _complete = parseValue(skip(value), 0) != nullptr;
}

Json::~Json()
{
    Json* child = _child;
    // Siblings are freed in this loop and only nested levels recurse, so the parser's depth limit
    // bounds the destructor's recursion too.
    while (child) {
        Json* next = child->_next;
        delete child;
        child = next;
    }
    if (_valueString) SpineExtension::free(_valueString, __FILE__, __LINE__);
    if (_name) SpineExtension::free(_name, __FILE__, __LINE__);
}

Json* Json::getItem(Json* object, const char* string)
{
    if (!object) return nullptr;
    for (Json* c = object->_child; c; c = c->_next) {
        // A null name finds the first child without one, such as an array element.
        if (!string) {
            if (!c->_name) return c;
        } else if (c->_name && strcasecmp(c->_name, string) == 0) {
            return c;
        }
    }
    return nullptr;
}

const char* Json::getString(Json* object, const char* name, const char* defaultValue)
{
    Json* item = getItem(object, name);
    if (!item) return defaultValue;
    // The default serves only for a missing member; one of another type gives null, so callers
    // must be ready for that.
    return item->_type == JSON_STRING ? item->_valueString : nullptr;
}

float Json::getFloat(Json* object, const char* name, float defaultValue)
{
    Json* item = getItem(object, name);
    // The type is not checked: a string member gives 0, not the default.
    return item ? item->_valueFloat : defaultValue;
}

int Json::getInt(Json* object, const char* name, int defaultValue)
{
    Json* item = getItem(object, name);
    return item ? item->_valueInt : defaultValue;
}

bool Json::getBoolean(Json* object, const char* name, bool defaultValue)
{
    Json* item = getItem(object, name);
    if (!item) return defaultValue;
    switch (item->_type) {
    case JSON_STRING:
        return strcmp(item->_valueString, "true") == 0;
    case JSON_TRUE:
        return true;
    case JSON_FALSE:
    // An explicit null counts as false, while arrays and objects fall through to the default.
    case JSON_NULL:
        return false;
    case JSON_NUMBER:
        return item->_valueFloat != 0;
    default:
        return defaultValue;
    }
}

const char* Json::parseValue(const char* value, int depth)
{
    if (!value || !*value) {
        _error = value;
        return nullptr;
    }
    // The root has depth 0, so values are accepted down to depth 256. The limit keeps nested input
    // from using up the call stack.
    if (depth > kMaxDepth) {
        _error = value;
        return nullptr;
    }
    switch (*value) {
    case 'n':
        // Only the prefix is compared; in an array or object, the caller rejects whatever follows
        // if it is no separator or closing bracket.
        if (!strncmp(value, "null", 4)) {
            _type = JSON_NULL;
            return value + 4;
        }
        break;
    case 'f':
        if (!strncmp(value, "false", 5)) {
            _type = JSON_FALSE;
            return value + 5;
        }
        break;
    case 't':
        if (!strncmp(value, "true", 4)) {
            _type = JSON_TRUE;
            // Lets getInt read a true member as 1.
            _valueInt = 1;
            return value + 4;
        }
        break;
    case '"':
        return parseString(value);
    case '[':
        return parseArray(value, depth);
    case '{':
        return parseObject(value, depth);
    default:
        return parseNumber(value);
    }
    _error = value;
    return nullptr;
}

const char* Json::parseString(const char* str)
{
    const char* ptr = str + 1;
    // Escapes never grow the text, so the raw length bounds the decoded one.
    size_t len = 0;
    while (ptr[len] && ptr[len] != '"') {
        // Steps over the escaped character, so that an escaped quote does not end the count early.
        if (ptr[len] == '\\' && ptr[len + 1]) len++;
        len++;
    }
    char* out = SpineExtension::calloc<char>(len + 1, __FILE__, __LINE__);
    char* o = out;
    while (*ptr && *ptr != '"') {
        if (*ptr != '\\') {
            *o++ = *ptr++;
            continue;
        }
        ptr++;
        if (!*ptr) break;
        switch (*ptr) {
        case 'b': *o++ = '\b'; break;
        case 'f': *o++ = '\f'; break;
        case 'n': *o++ = '\n'; break;
        case 'r': *o++ = '\r'; break;
        case 't': *o++ = '\t'; break;
        case 'u': {
            unsigned uc;
            // Bad hex digits drop only the backslash and the u; the text after them is then copied
            // as ordinary characters.
            if (!parseHex4(ptr + 1, uc)) break;
            ptr += 4;
            // A low surrogate without a high one before it yields no output.
            if (uc >= 0xDC00 && uc <= 0xDFFF) break;
            // A zero character would end the C string early, so it is dropped.
            if (uc == 0) break;
            if (uc >= 0xD800 && uc <= 0xDBFF) {
                unsigned low;
                // A high surrogate needs a second escape right behind it. If that is absent or no
                // low surrogate, nothing is written for the first, and the text after it is
                // decoded on its own.
                if (ptr[1] != '\\' || ptr[2] != 'u' || !parseHex4(ptr + 3, low)) break;
                if (low < 0xDC00 || low > 0xDFFF) break;
                ptr += 6;
                // Joins ten bits from each half: D83D and DE00 give 0x10000 + 0xF600 = 0x1F600.
                uc = 0x10000 + (((uc & 0x3FF) << 10) | (low & 0x3FF));
            }
            // Writes the code point as UTF-8 in one to four bytes; 0xE9 becomes 0xC3 0xA9.
            if (uc < 0x80) {
                *o++ = static_cast<char>(uc);
            } else if (uc < 0x800) {
                *o++ = static_cast<char>(0xC0 | (uc >> 6));
                *o++ = static_cast<char>(0x80 | (uc & 0x3F));
            } else if (uc < 0x10000) {
                *o++ = static_cast<char>(0xE0 | (uc >> 12));
                *o++ = static_cast<char>(0x80 | ((uc >> 6) & 0x3F));
                *o++ = static_cast<char>(0x80 | (uc & 0x3F));
            } else {
                *o++ = static_cast<char>(0xF0 | (uc >> 18));
                *o++ = static_cast<char>(0x80 | ((uc >> 12) & 0x3F));
                *o++ = static_cast<char>(0x80 | ((uc >> 6) & 0x3F));
                *o++ = static_cast<char>(0x80 | (uc & 0x3F));
            }
            break;
        }
        default:
            *o++ = *ptr;
            break;
        }
        ptr++;
    }
    *o = 0;
    if (*ptr == '"') ptr++;
    _valueString = out;
    _type = JSON_STRING;
    return ptr;
}

// Reads sign, digits, fraction and exponent in that order, building the value in double. For
// -2.5e1 it gets 2, then 2.5, then -2.5, and finally -25.
const char* Json::parseNumber(const char* num)
{
    const char* ptr = num;
    double result = 0;
    bool negative = false;
    if (*ptr == '-') {
        negative = true;
        ptr++;
    }
    while (*ptr >= '0' && *ptr <= '9') result = result * 10 + (*ptr++ - '0');
    if (*ptr == '.') {
        ptr++;
        double fraction = 0;
        int digits = 0;
        while (*ptr >= '0' && *ptr <= '9') {
            fraction = fraction * 10 + (*ptr++ - '0');
            digits++;
        }
        result += fraction / std::pow(10.0, digits);
    }
    if (negative) result = -result;
    if (*ptr == 'e' || *ptr == 'E') {
        ptr++;
        bool negativeExponent = false;
        if (*ptr == '-') {
            negativeExponent = true;
            ptr++;
        } else if (*ptr == '+') {
            ptr++;
        }
        // Kept as a double, so a long run of digits cannot overflow an integer.
        double exponent = 0;
        while (*ptr >= '0' && *ptr <= '9') exponent = exponent * 10 + (*ptr++ - '0');
        if (negativeExponent)
            result /= std::pow(10.0, exponent);
        else
            result *= std::pow(10.0, exponent);
    }
    // Nothing was consumed, so the text starts no known kind of value.
    if (ptr == num) {
        _error = num;
        return nullptr;
    }
    _valueFloat = static_cast<float>(result);
    // Out-of-range values saturate instead of overflowing the conversion.
    if (!(result > -2147483648.0))
        _valueInt = result != result ? 0 : -2147483647 - 1;
    else if (result >= 2147483647.0)
        _valueInt = 2147483647;
    else
        _valueInt = static_cast<int>(result);
    _type = JSON_NUMBER;
    return ptr;
}

const char* Json::parseArray(const char* value, int depth)
{
    _type = JSON_ARRAY;
    value = skip(value + 1);
    if (*value == ']') return value + 1;
    Json* last = nullptr;
    while (true) {
        // Linked in before it is parsed, so after an error the partial tree still belongs to the
        // root and is freed with it. _size counts such a child as well.
        Json* child = new Json();
        if (last)
            last->_next = child;
        else
            _child = child;
        last = child;
        _size++;
        value = skip(child->parseValue(skip(value), depth + 1));
        if (!value) return nullptr;
        if (*value == ',') {
            // The next round must find a value, so a comma before the closing bracket is a syntax
            // error.
            value++;
            continue;
        }
        if (*value == ']') return value + 1;
        _error = value;
        return nullptr;
    }
}

const char* Json::parseObject(const char* value, int depth)
{
    _type = JSON_OBJECT;
    value = skip(value + 1);
    if (*value == '}') return value + 1;
    Json* last = nullptr;
    while (true) {
        // Member names must be quoted strings. This also rejects a comma before the closing brace.
        if (*value != '"') {
            _error = value;
            return nullptr;
        }
        Json* child = new Json();
        if (last)
            last->_next = child;
        else
            _child = child;
        last = child;
        _size++;
        value = skip(child->parseString(value));
        // parseString leaves its text in _valueString; moving the pointer to _name hands over
        // ownership, and clearing the old one prevents a double free.
        child->_name = child->_valueString;
        child->_valueString = nullptr;
        // Until its value parses, the member is null rather than a string without text.
        child->_type = JSON_NULL;
        if (*value != ':') {
            _error = value;
            return nullptr;
        }
        value = skip(child->parseValue(skip(value + 1), depth + 1));
        if (!value) return nullptr;
        if (*value == ',') {
            value = skip(value + 1);
            continue;
        }
        if (*value == '}') return value + 1;
        _error = value;
        return nullptr;
    }
}

} // namespace spine
