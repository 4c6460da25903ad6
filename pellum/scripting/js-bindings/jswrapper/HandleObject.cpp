// Scope guard that keeps a new se::Object rooted while native code fills it.
#include "scripting/js-bindings/jswrapper/HandleObject.h"

#include "scripting/js-bindings/jswrapper/v8/Object.h"

namespace se {

HandleObject::HandleObject(Object* obj) : _obj(obj) {
    if (_obj != nullptr) {
        _obj->root();
    }
}

HandleObject::~HandleObject() {
    if (_obj != nullptr) {
        _obj->unroot();
        _obj->decRef();
    }
}

} // namespace se
