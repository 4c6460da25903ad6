// The script class JavaScriptObjCBridge: scripts call class methods of the host's classes by
// class and selector name (`callStaticMethod(className, methodName, ...args)`), with the
// arguments converted to the method's declared types and the result converted back. Only
// classes and selectors the host registered on purpose can be reached.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jswrapper/Value.h"

namespace se {
class Object;
}

namespace pellum2d {
struct HostValue;
}

class JavaScriptObjCBridge {
public:
    class CallInfo {
    public:
        // Result codes left in the error code after execute.
        enum ErrorCode : int32_t {
            Success = 0,
            TypeNotSupported = -1,           // an argument or the result has a type the bridge cannot carry
            ArgumentCountOrNameInvalid = -2, // a name is not text, or the argument count differs
            MethodNotFound = -3,
            ExceptionThrown = -4,
            ClassNotFound = -5,
        };

        CallInfo(const char* className, const char* methodName);

        // `args` is the whole script argument list, the class and method names included, so a
        // method of n parameters takes 2 + n of them. False on failure; see getErrorCode().
        bool execute(const std::vector<se::Value>& args, se::Value& ret);
        int32_t getErrorCode() const { return _errorCode; }

        static se::Value objc_to_seval(const pellum2d::HostValue& object);

    private:
        int32_t _errorCode = 0;
        std::string _className;
        std::string _methodName;
    };
};

bool register_javascript_objc_bridge(se::Object* global);
