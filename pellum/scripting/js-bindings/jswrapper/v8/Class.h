// se::Class: how one native class is described to scripts — constructor, prototype functions,
// properties, static functions, finalizer and base class. Classes live from their registration
// during ScriptEngine::start() to the next cleanup.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scripting/js-bindings/jswrapper/v8/Base.h"

namespace se {

class Object;

class Class {
public:
    using FinalizeFunction = void (*)(void* nativeThisObject);

    // Null when the class could not be set up.
    static Class* create(const std::string& className, Object* owner, Object* baseProto,
                         v8::FunctionCallback constructor);

    // Every define... call comes before install().
    bool defineFunction(const char* name, v8::FunctionCallback func);
    bool defineProperty(const char* name, v8::AccessorNameGetterCallback getter,
                        v8::AccessorNameSetterCallback setter);
    bool defineStaticFunction(const char* name, v8::FunctionCallback func);
    bool defineFinalizeFunction(FinalizeFunction func);
    void setCreateProto(bool createProto) { _createProto = createProto; }

    bool install();

    Object* getProto() const { return _proto; }
    FinalizeFunction _getFinalizeFunction() const { return _finalizeFunction; }
    const std::string& getName() const { return _name; }
    // The class this one was created to extend (through its base prototype), or null.
    Class* getParent() const;
    // True when this class is cls or extends it.
    bool isKindOf(const Class* cls) const;
    // True when the script object was made by this class's constructor or a subclass's.
    bool hasInstance(v8::Local<v8::Object> obj) const;

    static v8::Local<v8::Object> _createJSObjectWithClass(Class* cls);
    // The callback data of a prototype function or accessor of cls: the bound-call wrappers
    // read it back to refuse receivers that are not instances of cls. It is the class's place in
    // the class list, a small integer that V8 keeps unboxed, so that every bound call can read
    // it inline.
    static v8::Local<v8::Value> receiverClassData(Class* cls);
    // The class whose receiverClassData() data is, or null for any other callback data (a
    // function or accessor defined without class has none).
    static const Class* fromReceiverData(v8::Local<v8::Value> data)
    {
        using I = v8::internal::Internals;
        const auto raw = *reinterpret_cast<const v8::internal::Address*>(*data);
        if (I::HasHeapObjectTag(raw)) {
            return nullptr;
        }
        const auto index = static_cast<size_t>(static_cast<uint32_t>(I::SmiValue(raw)));
        return index < __allClasses.size() ? __allClasses[index] : nullptr;
    }
    static void setIsolate(v8::Isolate* isolate);
    void destroy();
    static void cleanup();

private:
    Class();
    ~Class();
    bool init(const std::string& className, Object* owner, Object* baseProto,
              v8::FunctionCallback constructor);

    // Every class constructed since the last cleanup, in construction order.
    static std::vector<Class*> __allClasses;

    const uint32_t _index;
    std::string _name;
    Object* _owner = nullptr;
    Object* _baseProto = nullptr;
    Object* _proto = nullptr;
    v8::FunctionCallback _constructor = nullptr;
    v8::Global<v8::FunctionTemplate> _constructorTemplate;
    FinalizeFunction _finalizeFunction = nullptr;
    bool _createProto = true;
};

} // namespace se
