// se::Class: function templates of bound native classes, their installation on a namespace
// object, and their release when the engine cleans up.
#include "scripting/js-bindings/jswrapper/v8/Class.h"

#include <vector>

#include "scripting/js-bindings/jswrapper/v8/Object.h"
#include "scripting/js-bindings/jswrapper/v8/ScriptEngine.h"
#include "scripting/js-bindings/jswrapper/v8/Utils.h"

namespace se {

namespace {

// Turns native classes into V8 constructor functions. setIsolate comes first, then create builds a
// template, the define calls fill it, and install links it to its parent, instantiates it and
// places the constructor on the owner object. Instances can afterwards be made from native code
// without running the constructor. Every class is also entered in a shared list, which supplies
// its index and lets cleanup release all of them: handles and references at once, the Class
// objects themselves in a later hook.
v8::Isolate* __isolate = nullptr;

// Yields an empty handle when V8 cannot create the string, for instance because it is too long, so
// callers check IsEmpty() before using it as a key. Internalized strings suit property names,
// which are looked up repeatedly.
v8::Local<v8::String> makeName(const char* name) {
    v8::Local<v8::String> str;
    if (!v8::String::NewFromUtf8(__isolate, name, v8::NewStringType::kInternalized).ToLocal(&str)) {
        return v8::Local<v8::String>();
    }
    return str;
}

// `new` on a class without native constructor: the instance exists in script only, and its
// native-pointer slot must read as null rather than whatever the engine put there.
void constructorWithoutNative(const v8::FunctionCallbackInfo<v8::Value>& info) {
    // In a plain call without new, This() is not a fresh instance, so its slots are left alone.
    if (info.IsConstructCall()) {
        internal::clearNativeSlot(info.This());
    }
}

} // namespace

std::vector<Class*> Class::__allClasses;

// Attached to prototype functions and accessors so that a callback can tell which class it belongs
// to. It carries the index, not a pointer.
v8::Local<v8::Value> Class::receiverClassData(Class* cls) {
    return v8::Integer::NewFromUnsigned(__isolate, cls->_index);
}

// The size is read before the push, so the index equals the position in the list: the first class
// gets 0, the second 1.
Class::Class() : _index(static_cast<uint32_t>(__allClasses.size())) {
    __allClasses.push_back(this);
}

Class::~Class() {
    _constructorTemplate.Reset();
}

Class* Class::create(const std::string& className, Object* owner, Object* baseProto,
                     v8::FunctionCallback constructor) {
    if (__isolate == nullptr) {
        return nullptr;
    }
    auto* cls = new Class();
    if (!cls->init(className, owner, baseProto, constructor)) {
        // Stays in the class list, which deletes it with the others after cleanup.
        cls->destroy();
        return nullptr;
    }
    return cls;
}

bool Class::init(const std::string& className, Object* owner, Object* baseProto,
                 v8::FunctionCallback constructor) {
    _name = className;
    _owner = owner;
    // The references on the owner and the parent prototype are held until destroy, which also runs
    // when the rest of init fails.
    if (_owner != nullptr) {
        _owner->incRef();
    }
    _baseProto = baseProto;
    if (_baseProto != nullptr) {
        _baseProto->incRef();
    }
    _constructor = constructor;

    v8::HandleScope hs(__isolate);
    v8::Local<v8::String> name = makeName(className.c_str());
    if (name.IsEmpty()) {
        return false;
    }
    v8::Local<v8::FunctionTemplate> tmpl =
        v8::FunctionTemplate::New(__isolate, constructor != nullptr ? constructor : constructorWithoutNative);
    tmpl->SetClassName(name);
    // Internal fields must be reserved on the template before any instance exists; an object
    // cannot gain them later.
    tmpl->InstanceTemplate()->SetInternalFieldCount(kInternalFieldCount);
    _constructorTemplate.Reset(__isolate, tmpl);
    return true;
}

bool Class::defineFunction(const char* name, v8::FunctionCallback func) {
    if (_constructorTemplate.IsEmpty()) {
        return false;
    }
    v8::HandleScope hs(__isolate);
    v8::Local<v8::String> key = makeName(name);
    if (key.IsEmpty()) {
        return false;
    }
    v8::Local<v8::FunctionTemplate> tmpl = _constructorTemplate.Get(__isolate);
    // Placed on the prototype template, the function is shared by all instances and reached by
    // derived classes through the prototype chain. It must be defined before install, as the
    // template is fixed once instantiated.
    tmpl->PrototypeTemplate()->Set(key, v8::FunctionTemplate::New(__isolate, func, receiverClassData(this)));
    return true;
}

bool Class::defineProperty(const char* name, v8::AccessorNameGetterCallback getter,
                           v8::AccessorNameSetterCallback setter) {
    if (_constructorTemplate.IsEmpty()) {
        return false;
    }
    v8::HandleScope hs(__isolate);
    v8::Local<v8::String> key = makeName(name);
    if (key.IsEmpty()) {
        return false;
    }
    v8::Local<v8::FunctionTemplate> tmpl = _constructorTemplate.Get(__isolate);
    tmpl->PrototypeTemplate()->SetAccessor(key, getter, setter, receiverClassData(this));
    return true;
}

bool Class::defineStaticFunction(const char* name, v8::FunctionCallback func) {
    if (_constructorTemplate.IsEmpty()) {
        return false;
    }
    v8::HandleScope hs(__isolate);
    v8::Local<v8::String> key = makeName(name);
    if (key.IsEmpty()) {
        return false;
    }
    v8::Local<v8::FunctionTemplate> tmpl = _constructorTemplate.Get(__isolate);
    // Set on the constructor itself and without class data, because a static call has no receiver
    // of this class to look up.
    tmpl->Set(key, v8::FunctionTemplate::New(__isolate, func));
    return true;
}

bool Class::defineFinalizeFunction(FinalizeFunction func) {
    _finalizeFunction = func;
    return true;
}

bool Class::install() {
    if (_constructorTemplate.IsEmpty() || _owner == nullptr) {
        return false;
    }
    v8::HandleScope hs(__isolate);
    v8::Local<v8::Context> context = __isolate->GetCurrentContext();
    v8::Local<v8::FunctionTemplate> tmpl = _constructorTemplate.Get(__isolate);
    Class* parent = getParent();
    // Inherit has to come before GetFunction, which instantiates the template together with its
    // prototype chain. The parent's template must therefore still be present.
    if (parent != nullptr && !parent->_constructorTemplate.IsEmpty()) {
        tmpl->Inherit(parent->_constructorTemplate.Get(__isolate));
    }
    v8::Local<v8::Function> ctor;
    if (!tmpl->GetFunction(context).ToLocal(&ctor)) {
        return false;
    }
    v8::Local<v8::Object> owner = _owner->_getJSObject();
    v8::Local<v8::String> name = makeName(_name.c_str());
    // FromMaybe(false) treats a Set that threw like one that was refused.
    if (owner.IsEmpty() || name.IsEmpty() || !owner->Set(context, name, ctor).FromMaybe(false)) {
        return false;
    }
    v8::Local<v8::Value> proto;
    if (!ctor->Get(context, makeName("prototype")).ToLocal(&proto) || !proto->IsObject()) {
        return false;
    }
    if (_createProto) {
        // Wrapping the prototype with this class is what lets getParent work: a derived class
        // given this object as baseProto reads its parent from it.
        _proto = Object::_createJSObject(this, proto.As<v8::Object>());
        _proto->root();
    }
    return true;
}

Class* Class::getParent() const {
    return _baseProto != nullptr ? _baseProto->_getClass() : nullptr;
}

// A class counts as its own kind. For C derived from B derived from A, asking C about A compares
// C, B, then A. A null cls gives false, since the loop ends before comparing null.
bool Class::isKindOf(const Class* cls) const {
    for (const Class* c = this; c != nullptr; c = c->getParent()) {
        if (c == cls) {
            return true;
        }
    }
    return false;
}

// HasInstance also accepts instances of templates that inherit from this one. After destroy the
// template is empty and the answer is false.
bool Class::hasInstance(v8::Local<v8::Object> obj) const {
    return !_constructorTemplate.IsEmpty() && _constructorTemplate.Get(__isolate)->HasInstance(obj);
}

v8::Local<v8::Object> Class::_createJSObjectWithClass(Class* cls) {
    if (cls == nullptr || cls->_constructorTemplate.IsEmpty()) {
        return v8::Local<v8::Object>();
    }
    v8::EscapableHandleScope hs(__isolate);
    v8::Local<v8::Context> context = __isolate->GetCurrentContext();
    v8::Local<v8::Object> obj;
    // Instantiating the instance template does not call the constructor callback, so no native
    // object is created; the caller has to attach one.
    if (!cls->_constructorTemplate.Get(__isolate)->InstanceTemplate()->NewInstance(context).ToLocal(&obj)) {
        return v8::Local<v8::Object>();
    }
    internal::clearNativeSlot(obj);
    return hs.Escape(obj);
}

void Class::setIsolate(v8::Isolate* isolate) {
    __isolate = isolate;
}

// Each pointer is nulled after its release, so a second call does nothing. That happens for a
// class whose init failed: create destroys it, and cleanup reaches it again through the list.
void Class::destroy() {
    if (_owner != nullptr) {
        _owner->decRef();
        _owner = nullptr;
    }
    if (_proto != nullptr) {
        _proto->decRef();
        _proto = nullptr;
    }
    if (_baseProto != nullptr) {
        _baseProto->decRef();
        _baseProto = nullptr;
    }
    _constructorTemplate.Reset();
}

void Class::cleanup() {
    for (Class* cls : __allClasses) {
        cls->destroy();
    }
    // Deletion waits for the hook, so Class pointers stay valid for whatever still uses them
    // during the engine's cleanup.
    ScriptEngine::getInstance()->addAfterCleanupHook([]() {
        std::vector<Class*> classes;
        // Swapping empties the shared list before anything is deleted, and classes created for a
        // later engine start count from index 0 again.
        classes.swap(__allClasses);
        for (Class* cls : classes) {
            delete cls;
        }
    });
}

} // namespace se
