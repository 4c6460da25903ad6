// se::State: what a bound native function sees of one script call — the native object behind
// the receiver, the arguments and the return value.
#pragma once

#include "scripting/js-bindings/jswrapper/Value.h"

namespace se {

class Object;

class State {
public:
    explicit State(void* nativeThisObject);
    State(void* nativeThisObject, const ValueArray& args);
    State(Object* thisObject, const ValueArray& args);
    ~State();

    void* nativeThisObject() const { return _nativeThis; }
    // The se::Object of the receiver, looked up through the native-pointer map on first use;
    // null when there is none. The state keeps one reference on it.
    Object* thisObject();
    const ValueArray& args() const { return _args ? *_args : EmptyValueArray; }
    Value& rval() { return _rval; }

private:
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    void* _nativeThis = nullptr;
    Object* _thisObject = nullptr;
    const ValueArray* _args = nullptr;
    Value _rval;
};

} // namespace se
