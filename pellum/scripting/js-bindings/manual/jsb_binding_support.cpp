// Script listeners called from native code.
#include "manual/jsb_binding_support.h"

namespace pellum2d {
namespace jsbinternal {

ListenerCall::ListenerCall() {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (!engine->isValid() || engine->isGarbageCollecting()) {
        return;
    }
    _scope.emplace(engine->_getIsolate());
    engine->clearException();
}

bool ListenerCall::invoke(const se::Value& func, const se::Value& receiver, const se::ValueArray& args,
                          se::Value* result) {
    if (!ready() || !func.isObject()) {
        return false;
    }
    se::Object* self = receiver.isObject() ? receiver.toObject() : nullptr;
    const bool ok = func.toObject()->call(args, self, result);
    se::ScriptEngine::getInstance()->clearException();
    return ok;
}

void ListenerCall::unroot(const se::Value& receiver) {
    if (se::ScriptEngine::getInstance()->isValid() && receiver.isObject()) {
        receiver.toObject()->unroot();
    }
}

} // namespace jsbinternal
} // namespace pellum2d
