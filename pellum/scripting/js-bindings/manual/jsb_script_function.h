// A script function that native code keeps to call back later (finish and load callbacks of
// generated bindings). It stays rooted while native code holds it and is let go when the last
// holder drops it or when the script engine cleans up, whichever comes first; a call after the
// cleanup does nothing. Main thread only.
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

} // namespace jsbinternal
} // namespace pellum2d
