// Script functions held by native callbacks, and their release at script-engine cleanup.
#include "jsb_script_function.h"

#include <unordered_set>

namespace pellum2d {
namespace jsbinternal {

namespace {
std::unordered_set<HeldScriptFunction*> s_held;
se::ScriptEngine* s_hookedEngine = nullptr;
} // namespace

void releaseHeldScriptFunctions()
{
    // Release takes each one out of the set.
    while (!s_held.empty()) {
        (*s_held.begin())->release();
    }
    // The engine forgets its hooks once they ran: the next start of the same engine hooks again.
    s_hookedEngine = nullptr;
}

HeldScriptFunction::HeldScriptFunction(se::Object* func) : _func(func)
{
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (s_hookedEngine != engine) {
        s_hookedEngine = engine;
        engine->addBeforeCleanupHook(releaseHeldScriptFunctions);
    }
    _func->root();
    _func->incRef();
    s_held.insert(this);
}

HeldScriptFunction::~HeldScriptFunction() { release(); }

void HeldScriptFunction::release()
{
    if (_func == nullptr) {
        return;
    }
    s_held.erase(this);
    _func->unroot();
    _func->decRef();
    _func = nullptr;
}

bool HeldScriptFunction::call(const se::ValueArray& args)
{
    if (_func == nullptr) {
        return false;
    }
    return _func->call(args, nullptr);
}

se::Value keepFunction(se::Object* owner, se::Object* func)
{
    bool byAdapter = false;
    if (owner != nullptr) {
        owner->attachObject(func, &byAdapter);
    }
    return se::Value(func, !byAdapter);
}

bool callAttachedFunction(const se::Value& func, const se::Value& receiver, const se::ValueArray& args,
                          se::Value* result)
{
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (!func.isObject() || !engine->isValid() || engine->isGarbageCollecting()) {
        return false;
    }
    v8::Isolate* isolate = engine->_getIsolate();
    v8::HandleScope scope(isolate);
    se::Object* thisObject = receiver.isObject() ? receiver.toObject() : nullptr;
    bool called = false;
    bool threw = false;
    v8::Local<v8::Message> message;
    {
        v8::TryCatch tryCatch(isolate);
        called = func.toObject()->call(args, thisObject, result);
        threw = tryCatch.HasCaught();
        if (threw) {
            message = tryCatch.Message();
        }
    }
    // Reported outside the try-catch, like an error of any script the engine runs.
    if (threw && !message.IsEmpty()) {
        se::ScriptEngine::onMessageCallback(message, v8::Undefined(isolate));
    }
    return called && !threw;
}

} // namespace jsbinternal
} // namespace pellum2d
