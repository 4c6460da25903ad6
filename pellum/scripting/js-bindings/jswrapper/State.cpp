// Call state of a bound function.
#include "scripting/js-bindings/jswrapper/State.h"

#include "scripting/js-bindings/jswrapper/v8/Object.h"

namespace se {

State::State(Object* thisObject, const ValueArray& args) : _thisObject(thisObject), _args(&args) {
    if (_thisObject != nullptr) {
        _thisObject->incRef();
    }
}

void State::releaseThisObject() {
    _thisObject->decRef();
}

Object* State::thisObject() {
    if (_thisObject == nullptr && nativeThisObject() != nullptr) {
        _thisObject = Object::getObjectWithPtr(_nativeThis);
    }
    return _thisObject;
}

} // namespace se
