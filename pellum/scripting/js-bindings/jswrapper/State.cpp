// Call state of a bound function.
#include "scripting/js-bindings/jswrapper/State.h"

#include "scripting/js-bindings/jswrapper/v8/Object.h"

namespace se {

// Backs the receiver of one script call: a state built from a script object takes a reference
// here, which the destructor gives back through releaseThisObject.
State::State(Object* thisObject, const ValueArray& args) : _thisObject(thisObject), _args(&args) {
    if (_thisObject != nullptr) {
        _thisObject->incRef();
    }
}

void State::releaseThisObject() {
    _thisObject->decRef();
}

bool State::nativeThisStillLive() const {
    void* first = nativeThisObject();
    if (first == nullptr) {
        return false;
    }
    if (_relookup != nullptr) {
        return _relookup(_callInfo) == first;
    }
    if (_thisObject != nullptr) {
        return _thisObject->getPrivateData() == first;
    }
    // Built from a bare pointer, the state has nothing to compare with.
    return true;
}

Object* State::thisObject() {
    // nativeThisObject() also fills _nativeThis, which the lookup below reads directly.
    if (_thisObject == nullptr && nativeThisObject() != nullptr) {
        _thisObject = Object::getObjectWithPtr(_nativeThis);
    }
    return _thisObject;
}

} // namespace se
