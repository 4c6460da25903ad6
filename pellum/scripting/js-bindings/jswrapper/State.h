// se::State: what a bound native function sees of one script call — the native object behind
// the receiver, the arguments and the return value.
#pragma once

#include "scripting/js-bindings/jswrapper/Value.h"

namespace se {

class Object;

class State {
public:
    // Finds the native object behind the receiver of a script call (null when the receiver is
    // not of the function's class).
    using ReceiverLookup = void* (*)(const void* callInfo);

    explicit State(void* nativeThisObject) : _nativeThis(nativeThisObject) {}
    State(void* nativeThisObject, const ValueArray& args) : _nativeThis(nativeThisObject), _args(&args) {}
    State(Object* thisObject, const ValueArray& args);
    // A bound call: the native object is looked up on first use only, so that functions that
    // never use their receiver do not pay for the lookup and its class check.
    State(ReceiverLookup lookup, const void* callInfo, const ValueArray& args)
        : _args(&args), _lookup(lookup), _relookup(lookup), _callInfo(callInfo) {}
    ~State()
    {
        if (_thisObject != nullptr) releaseThisObject();
    }

    void* nativeThisObject() const
    {
        if (_lookup != nullptr) {
            _nativeThis = _lookup(_callInfo);
            _lookup = nullptr;
        }
        return _nativeThis;
    }
    // Whether the receiver still carries the native object the call began with. Converting an
    // argument may run script (toString, array element getters) that frees the receiver's
    // native object; freeing cuts its script object loose, so a second look finds no pointer
    // (or another one). A call whose receiver had no native object never passes.
    bool nativeThisStillLive() const;
    // The se::Object of the receiver, looked up through the native-pointer map on first use;
    // null when there is none. The state keeps one reference on it.
    Object* thisObject();
    const ValueArray& args() const { return _args ? *_args : EmptyValueArray; }
    Value& rval() { return _rval; }

private:
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    void releaseThisObject();

    mutable void* _nativeThis = nullptr;
    Object* _thisObject = nullptr;
    const ValueArray* _args = nullptr;
    mutable ReceiverLookup _lookup = nullptr;
    ReceiverLookup _relookup = nullptr;
    const void* _callInfo = nullptr;
    Value _rval;
};

} // namespace se
