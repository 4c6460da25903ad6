// The host's classes by name: each class answers class methods by selector text with
// declared argument and return types (the platform's one-character type encodings: "c" "C"
// "s" "S" "i" "I" "q" "Q" "f" "d" "B" "@", "v" for no result). The script bridge calls host
// classes through it by name, and the start-up finds the crash reporter and the display link
// here; a missing class or selector is an ordinary answer, never an error.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pellum2d {

// One argument or result of a host call. Numbers keep the encoding they were made with, so
// that a number object can tell a boolean from an integer from a double.
struct HostValue {
    enum class Kind { Nil, Number, String, Dictionary, Object };

    Kind kind = Kind::Nil;
    char encoding = 0;           // for numbers: the type encoding character
    double number = 0;
    int64_t integer = 0;         // for integer encodings, exact
    std::string string;          // text; for an object, its description
    std::shared_ptr<void> object;   // opaque host object (Kind::Object)

    static HostValue nil() { return HostValue(); }
    static HostValue fromBool(bool b);
    static HostValue fromInt(int64_t i, char encoding = 'q');
    static HostValue fromDouble(double d, char encoding = 'd');
    static HostValue fromString(const std::string& s);
    static HostValue fromObject(std::shared_ptr<void> o, const std::string& description = std::string());

    bool isNil() const { return kind == Kind::Nil; }
    bool toBool() const;
    int64_t toInt() const;
    double toDouble() const;
};

struct HostMethod {
    std::string selector;                 // e.g. "callFunc:"; one ':' per argument
    std::string returnType = "v";
    std::vector<std::string> argumentTypes;
    std::function<HostValue(const std::vector<HostValue>&)> invoke;
};

// Who may call a host class: scripts through the script bridge and native code, or native code
// only (the crash reporter, the display link), so that scripts can neither forge reports nor
// drive the frame loop.
enum class HostClassReach { ScriptsAndNative, NativeOnly };

class HostClassRegistry {
public:
    static HostClassRegistry* getInstance();
    static void destroyInstance();

    // Adds (or replaces) a class method; the class is created with its first method. A class
    // registered once as native-only stays so until it is removed.
    void registerClassMethod(const std::string& className, const HostMethod& method,
                             HostClassReach reach = HostClassReach::ScriptsAndNative);
    void removeClass(const std::string& className);

    bool hasClass(const std::string& className) const;
    // Whether the script bridge may see the class at all.
    bool isReachableFromScripts(const std::string& className) const;
    // A copy, so a call never races a re-registration. Null when absent.
    std::shared_ptr<const HostMethod> findClassMethod(const std::string& className, const std::string& selector) const;

    // Looks the method up and calls it. False when the class or selector is missing or the
    // argument count differs from the declared one; `result` is then untouched.
    bool call(const std::string& className, const std::string& selector,
              const std::vector<HostValue>& arguments, HostValue* result = nullptr) const;

private:
    struct HostClass {
        bool nativeOnly = false;
        std::map<std::string, std::shared_ptr<const HostMethod>> methods;
    };
    mutable std::mutex _mutex;
    std::map<std::string, HostClass> _classes;
};

} // namespace pellum2d
