// Host classes by name, for the calls the platform would make through its object runtime.
#include "platform/linux/PMHostClassRegistry.h"

#include "base/PMLog.h"

namespace pellum2d {

namespace {
// Keeps a table of host methods keyed by class name and selector and runs them with loosely typed
// values. A caller packs its arguments into HostValue objects; call() finds the entry through
// findClassMethod, compares the argument count and invokes it, and the method reads the values
// back with the conversions. One mutex guards the table during lookups and changes, but not while
// a method runs. The single registry object is created on first use and lasts until
// destroyInstance.
HostClassRegistry* s_registry = nullptr;

bool isIntegerEncoding(char c)
{
    switch (c) {
    case 'c': case 'C': case 's': case 'S': case 'i': case 'I': case 'q': case 'Q': case 'B':
        return true;
    default:
        return false;
    }
}
} // namespace

HostValue HostValue::fromBool(bool b)
{
    HostValue v;
    v.kind = Kind::Number;
    v.encoding = 'B';
    v.integer = b ? 1 : 0;
    v.number = v.integer;
    return v;
}

// The double is the nearest one, so past 2^53 the two fields can differ: 9007199254740993 stays
// exact in integer while number becomes 9007199254740992.
HostValue HostValue::fromInt(int64_t i, char encoding)
{
    HostValue v;
    v.kind = Kind::Number;
    v.encoding = encoding;
    v.integer = i;
    v.number = static_cast<double>(i);
    return v;
}

HostValue HostValue::fromDouble(double d, char encoding)
{
    HostValue v;
    v.kind = Kind::Number;
    v.encoding = encoding;
    v.number = d;
    v.integer = static_cast<int64_t>(d);
    return v;
}

HostValue HostValue::fromString(const std::string& s)
{
    HostValue v;
    v.kind = Kind::String;
    v.string = s;
    return v;
}

HostValue HostValue::fromObject(std::shared_ptr<void> o, const std::string& description)
{
    HostValue v;
    v.kind = o ? Kind::Object : Kind::Nil;
    v.object = std::move(o);
    if (v.object) v.string = description;
    return v;
}

// The encoding picks the field to test: 0.5 made with encoding 'd' is true, although its integer
// field was truncated to 0.
bool HostValue::toBool() const
{
    if (kind != Kind::Number) return false;
    return isIntegerEncoding(encoding) ? integer != 0 : number != 0;
}

int64_t HostValue::toInt() const
{
    if (kind != Kind::Number) return 0;
    return isIntegerEncoding(encoding) ? integer : static_cast<int64_t>(number);
}

double HostValue::toDouble() const
{
    return kind == Kind::Number ? number : 0;
}

HostClassRegistry* HostClassRegistry::getInstance()
{
    if (!s_registry) s_registry = new HostClassRegistry();
    return s_registry;
}

void HostClassRegistry::destroyInstance()
{
    delete s_registry;
    s_registry = nullptr;
}

void HostClassRegistry::registerClassMethod(const std::string& className, const HostMethod& method,
                                            HostClassReach reach)
{
    if (className.empty() || method.selector.empty() || !method.invoke) {
        log("HostClassRegistry: refusing a method without class name, selector or function (%s %s)",
            className.c_str(), method.selector.c_str());
        return;
    }
    std::lock_guard<std::mutex> lock(_mutex);
    HostClass& cls = _classes[className];
    // The flag belongs to the class, not the method, and goes from false to true but not back: one
    // native-only registration also hides methods registered earlier for scripts.
    cls.nativeOnly = cls.nativeOnly || reach == HostClassReach::NativeOnly;
    // Swaps the pointer and leaves the old method object alone, so a caller still holding it from
    // findClassMethod can finish its call.
    cls.methods[method.selector] = std::make_shared<const HostMethod>(method);
}

void HostClassRegistry::removeClass(const std::string& className)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _classes.erase(className);
}

bool HostClassRegistry::hasClass(const std::string& className) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _classes.count(className) != 0;
}

bool HostClassRegistry::isReachableFromScripts(const std::string& className) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    auto cls = _classes.find(className);
    return cls != _classes.end() && !cls->second.nativeOnly;
}

std::shared_ptr<const HostMethod> HostClassRegistry::findClassMethod(const std::string& className,
                                                                      const std::string& selector) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    auto cls = _classes.find(className);
    if (cls == _classes.end()) return nullptr;
    auto method = cls->second.methods.find(selector);
    if (method == cls->second.methods.end()) return nullptr;
    return method->second;
}

bool HostClassRegistry::call(const std::string& className, const std::string& selector,
                             const std::vector<HostValue>& arguments, HostValue* result) const
{
    auto method = findClassMethod(className, selector);
    if (!method) return false;
    // A method may index its arguments directly, as the display-link one does with args[0], so the
    // count has to match before it runs. Types are not compared.
    if (method->argumentTypes.size() != arguments.size()) {
        log("HostClassRegistry: %s.%s takes %zu arguments, got %zu", className.c_str(), selector.c_str(),
            method->argumentTypes.size(), arguments.size());
        return false;
    }
    // No lock is held here, so the method may itself register, remove or look up classes without
    // deadlocking on _mutex.
    HostValue value = method->invoke(arguments);
    if (result) *result = std::move(value);
    return true;
}

} // namespace pellum2d
