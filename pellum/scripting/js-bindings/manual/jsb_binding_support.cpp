// Script listeners called from native code.
#include "manual/jsb_binding_support.h"

#include "manual/jsb_script_function.h"

namespace pellum2d {
namespace jsbinternal {

// Outside a usable engine _scope stays empty, so ready() is false and invoke() returns before it
// reaches the function.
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
    const bool ok = callAttachedFunction(func, receiver, args, result);
    // ok already holds the outcome, so false still tells the caller of a failure after the
    // exception is cleared.
    se::ScriptEngine::getInstance()->clearException();
    return ok;
}

// Does not ask for ready(): a root can be given back during a collection too.
void ListenerCall::unroot(const se::Value& receiver) {
    if (se::ScriptEngine::getInstance()->isValid() && receiver.isObject()) {
        receiver.toObject()->unroot();
    }
}

} // namespace jsbinternal
} // namespace pellum2d
