// jsb.PlistParser: property-list XML to JSON text to a script object. The SAX events of the
// document are turned into JSON as they arrive: containers open at their start, scalars are
// written at their end. Keys and strings are escaped, dates and data become strings, and
// numbers that JSON cannot hold are normalised, so every well-formed property list parses and
// no value can add members of its own.
#include "jsb_plist_parser.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/PMLog.h"
#include "jsb_conversions.h"
#include "jswrapper/SeApi.h"
#include "platform/PMSAXParser.h"

se::Object* __jsb_pellum2d_SAXParser_proto = nullptr;
se::Class* __jsb_pellum2d_SAXParser_class = nullptr;

namespace {

bool isXmlBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string trimmed(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isXmlBlank(text[begin])) {
        ++begin;
    }
    while (end > begin && isXmlBlank(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

// Line breaks read as blanks (multi-line strings arrive on one line); other control
// characters are escaped.
void appendJsonString(std::string* out, const std::string& text) {
    out->push_back('"');
    for (unsigned char c : text) {
        switch (c) {
        case '"':
            out->append("\\\"");
            break;
        case '\\':
            out->append("\\\\");
            break;
        case '\n':
            out->push_back(' ');
            break;
        default:
            if (c < 0x20) {
                char escaped[8];
                snprintf(escaped, sizeof(escaped), "\\u%04x", c);
                out->append(escaped);
            } else {
                out->push_back(static_cast<char>(c));
            }
            break;
        }
    }
    out->push_back('"');
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool isJsonNumber(const std::string& t) {
    size_t i = 0;
    const size_t n = t.size();
    if (i < n && t[i] == '-') {
        ++i;
    }
    if (i >= n || !isDigit(t[i])) {
        return false;
    }
    if (t[i] == '0') {
        ++i;
    } else {
        while (i < n && isDigit(t[i])) {
            ++i;
        }
    }
    if (i < n && t[i] == '.') {
        ++i;
        if (i >= n || !isDigit(t[i])) {
            return false;
        }
        while (i < n && isDigit(t[i])) {
            ++i;
        }
    }
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < n && (t[i] == '+' || t[i] == '-')) {
            ++i;
        }
        if (i >= n || !isDigit(t[i])) {
            return false;
        }
        while (i < n && isDigit(t[i])) {
            ++i;
        }
    }
    return i == n;
}

// A number element's text as JSON: kept when JSON accepts it, otherwise read as a C number
// ("+5", "007", ".5", "1.") and written again; what is no finite number becomes null.
void appendJsonNumber(std::string* out, const std::string& text) {
    const std::string t = trimmed(text);
    if (isJsonNumber(t)) {
        out->append(t);
        return;
    }
    const char* begin = t.c_str();
    char* end = nullptr;
    double value = std::strtod(begin, &end);
    if (!t.empty() && end == begin + t.size() && std::isfinite(value)) {
        char buffer[32];
        snprintf(buffer, sizeof(buffer), "%.17g", value);
        out->append(buffer);
        return;
    }
    out->append("null");
}

} // namespace

// Builds the JSON text of one property list from the parser's events.
class __JSPlistDelegator : public pellum2d::SAXDelegator {
public:
    static __JSPlistDelegator* getInstance() {
        static __JSPlistDelegator* pInstance = new __JSPlistDelegator();
        return pInstance;
    }

    pellum2d::SAXParser* getParser() { return &_parser; }

    std::string parseText(const std::string& text) {
        _result.clear();
        _isStoringCharacters = false;
        _currentValue.clear();
        pellum2d::SAXParser parser;
        parser.init("UTF-8");
        parser.setDelegator(this);
        parser.parse(text.data(), text.size());
        return _result;
    }

    void startElement(void* ctx, const char* name, const char** atts) override {
        _isStoringCharacters = true;
        _currentValue.clear();
        if (std::strcmp(name, "dict") == 0) {
            beginValue();
            _result.push_back('{');
        } else if (std::strcmp(name, "array") == 0) {
            beginValue();
            _result.push_back('[');
        }
    }

    void endElement(void* ctx, const char* name) override {
        _isStoringCharacters = false;
        if (std::strcmp(name, "dict") == 0) {
            _result.push_back('}');
        } else if (std::strcmp(name, "array") == 0) {
            _result.push_back(']');
        } else if (std::strcmp(name, "key") == 0) {
            beginValue();
            appendJsonString(&_result, _currentValue);
            _result.push_back(':');
        } else if (std::strcmp(name, "string") == 0 || std::strcmp(name, "date") == 0) {
            beginValue();
            appendJsonString(&_result, _currentValue);
        } else if (std::strcmp(name, "data") == 0) {
            // Base64 text, usually wrapped over several lines: the string keeps only its digits.
            std::string digits;
            for (char c : _currentValue) {
                if (!isXmlBlank(c)) {
                    digits.push_back(c);
                }
            }
            beginValue();
            appendJsonString(&_result, digits);
        } else if (std::strcmp(name, "true") == 0 || std::strcmp(name, "false") == 0) {
            beginValue();
            _result.append(name);
        } else if (std::strcmp(name, "real") == 0 || std::strcmp(name, "integer") == 0) {
            beginValue();
            appendJsonNumber(&_result, _currentValue);
        }
    }

    void textHandler(void* ctx, const char* s, int len) override {
        if (_isStoringCharacters && s != nullptr && len > 0) {
            _currentValue.append(s, static_cast<size_t>(len));
        }
    }

private:
    // A value or key that follows another one in its container needs a separating comma.
    void beginValue() {
        if (!_result.empty()) {
            char last = _result.back();
            if (last != '{' && last != '[' && last != ':') {
                _result.push_back(',');
            }
        }
    }

    pellum2d::SAXParser _parser;
    std::string _result;
    bool _isStoringCharacters = false;
    std::string _currentValue;
};

namespace pellum2d {
namespace jsbinternal {

std::string plistTextToJson(const std::string& plistText) {
    return __JSPlistDelegator::getInstance()->parseText(plistText);
}

} // namespace jsbinternal
} // namespace pellum2d

namespace {

bool js_engine_SAXParser_init(se::State& s) {
    pellum2d::SAXParser* cobj = static_cast<pellum2d::SAXParser*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_engine_SAXParser_init : Invalid Native Object");
    const auto& args = s.args();
    size_t argc = args.size();
    if (argc == 1) {
        std::string arg0;
        bool ok = seval_to_std_string(args[0], &arg0);
        SE_PRECONDITION2(ok, false, "js_engine_SAXParser_init : Error processing arguments");
        // The conversion may have run script that freed the parser.
        SE_PRECONDITION2(s.nativeThisStillLive(), false, "js_engine_SAXParser_init : Invalid Native Object");
        bool result = cobj->init(arg0.c_str());
        ok = boolean_to_seval(result, &s.rval());
        SE_PRECONDITION2(ok, false, "js_engine_SAXParser_init : Error processing arguments");
        return true;
    }
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 1);
    return false;
}
SE_BIND_FUNC(js_engine_SAXParser_init)

// The one parser object, the same script object on every call while the engine runs.
bool js_PlistParser_getInstance(se::State& s) {
    pellum2d::SAXParser* parser = __JSPlistDelegator::getInstance()->getParser();
    bool ok = native_ptr_to_rooted_seval<pellum2d::SAXParser>(parser, __jsb_pellum2d_SAXParser_class, &s.rval());
    SE_PRECONDITION2(ok, false, "js_PlistParser_getInstance : Error processing arguments");
    return true;
}
SE_BIND_FUNC(js_PlistParser_getInstance)

bool js_PlistParser_parse(se::State& s) {
    const auto& args = s.args();
    size_t argc = args.size();
    if (argc == 1) {
        std::string arg0;
        bool ok = seval_to_std_string(args[0], &arg0);
        SE_PRECONDITION2(ok, false, "Error processing arguments");
        std::string json = __JSPlistDelegator::getInstance()->parseText(arg0);
        for (char& c : json) {
            if (c == '\n') {
                c = ' ';
            }
        }
        // Text that is no JSON object gives null, never a script exception.
        se::Object* obj = nullptr;
        if (!json.empty()) {
            v8::TryCatch tryCatch(se::ScriptEngine::getInstance()->_getIsolate());
            obj = se::Object::createJSONObject(json);
        }
        if (obj != nullptr) {
            s.rval().setObject(obj);
            obj->decRef();
        } else {
            s.rval().setNull();
        }
        return true;
    }
    SE_REPORT_ERROR("js_PlistParser_parse : wrong number of arguments: %d, was expecting %d", (int)argc, 1);
    return false;
}
SE_BIND_FUNC(js_PlistParser_parse)

} // namespace

bool js_register_engine_SAXParser(se::Object* ns) {
    se::Class* cls = se::Class::create("PlistParser", ns, nullptr, nullptr);
    if (cls == nullptr) {
        pellum2d::log("js_register_engine_SAXParser: the class PlistParser could not be created");
        return true;
    }
    cls->defineFunction("init", js_engine_SAXParser_initRegistry);
    cls->install();
    JSBClassType::registerClass<pellum2d::SAXParser>(cls);

    __jsb_pellum2d_SAXParser_proto = cls->getProto();
    __jsb_pellum2d_SAXParser_class = cls;

    se::ScriptEngine::getInstance()->clearException();
    return true;
}

bool jsb_register_plist_parser_manual(se::Object* global) {
    se::Value jsbVal;
    se::Value ctorVal;
    if (!global->getProperty("jsb", &jsbVal) || !jsbVal.isObject() ||
        !jsbVal.toObject()->getProperty("PlistParser", &ctorVal) || !ctorVal.isObject() ||
        __jsb_pellum2d_SAXParser_proto == nullptr) {
        pellum2d::log("jsb_register_plist_parser_manual: jsb.PlistParser is not registered");
        return true;
    }
    ctorVal.toObject()->defineFunction("getInstance", js_PlistParser_getInstanceRegistry);
    __jsb_pellum2d_SAXParser_proto->defineFunction("parse", js_PlistParser_parseRegistry);
    return true;
}
