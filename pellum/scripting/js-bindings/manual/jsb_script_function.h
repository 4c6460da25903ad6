// Script functions that native code keeps to call back later (finish and load callbacks of
// generated bindings, callbacks called on their owner's script object). A held function stays
// rooted while native code holds it and is let go when the last holder drops it or when the
// script engine cleans up, whichever comes first; a call after the cleanup does nothing. Main
// thread only.
#pragma once

#include "jswrapper/SeApi.h"

namespace pellum2d {
namespace jsbinternal {

class HeldScriptFunction {
public:
    explicit HeldScriptFunction(se::Object* func);
    ~HeldScriptFunction();
    HeldScriptFunction(const HeldScriptFunction&) = delete;
    HeldScriptFunction& operator=(const HeldScriptFunction&) = delete;

    // Calls the function without a receiver; the result is dropped. False once let go.
    bool call(const se::ValueArray& args);

private:
    friend void releaseHeldScriptFunctions();
    void release();

    se::Object* _func;
};

// The value in which a native callback of owner keeps the script function func. The function is
// attached to owner's script object through the adapter's jsb.registerNativeRef when the adapter
// has it: it then lives as long as that object, and a function that refers back to the object
// does not keep it from being collected. With an adapter without it (or no owner) the value also
// roots the function, until its last copy goes (the callback is replaced, or the native object
// that holds it goes).
se::Value keepFunction(se::Object* owner, se::Object* func);

// Calls func with receiver as `this` (no receiver once that value is no longer an object), for
// callbacks whose function is attached to the receiver's script object and is therefore alive
// as long as it is. Nothing is called while the engine is stopped or collecting garbage. What
// the function throws is reported like an uncaught error and goes no further: the native caller
// never sees it, nor does a script further up the stack. False when nothing was called or the
// call threw; otherwise the function's result goes to *result when given.
bool callAttachedFunction(const se::Value& func, const se::Value& receiver, const se::ValueArray& args,
                          se::Value* result = nullptr);

} // namespace jsbinternal
} // namespace pellum2d
