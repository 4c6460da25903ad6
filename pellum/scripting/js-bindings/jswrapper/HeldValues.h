// se::HeldValues: the script values that a bound call's conversions read a native object or
// bytes from inside an argument (an array element, an option object's property), held until the
// call returns.
//
// A call's arguments hold their own values, not the values inside them. A later conversion of
// the same call may run script (a getter, an element getter) that drops the only reference to
// such an inner value and collects: its typed array's bytes are freed, and its script object is
// finalized, which releases or deletes its native object, while the call still means to pass
// them on. So the conversions hold what they read from (rooted) in the frame of the innermost
// open call, and the frame gives them back when that call returns, after its native call.
//
// Holding keeps a script object, but a script may still free a native object itself (dispose,
// destroy), which cuts its script object loose: natives read so are recorded with their script
// value, and the call asks nativesStillCarried() once after its last conversion. Holding a typed
// array or an array buffer keeps its bytes where they were read: in this engine's configuration
// no script can detach or shrink a buffer (no transfer, resizable buffers or WebAssembly under
// --jitless), and no native code detaches one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "scripting/js-bindings/jswrapper/Value.h"

namespace se {

class HeldValues {
public:
    // Holds the object v holds (nothing for any other value) in the innermost open frame.
    static void hold(const Value& v) { keep(v, nullptr); }
    // The same, with native as the native object v carries now (null: only held).
    static void holdNative(const Value& v, const void* native) { keep(v, native); }
    // Whether every value the innermost open frame holds with a native object still carries it.
    // A frame that holds nothing answers without a loop.
    static bool nativesStillCarried() { return __count == __frameStart || stillCarriedSlow(); }

    // One frame: what is held while it is the innermost open one is given back when it closes.
    // Every bound call opens one around its conversions and its native call (se::internal::
    // CallArgs); code that converts values outside any bound call opens its own. Opening and
    // closing a frame that holds nothing costs a few loads and stores and one test.
    class Frame {
    public:
        Frame() : _outer(__frameStart) { __frameStart = __count; }
        ~Frame()
        {
            if (__count != __frameStart) release(__frameStart);
            __frameStart = _outer;
        }

    private:
        Frame(const Frame&) = delete;
        Frame& operator=(const Frame&) = delete;
        size_t _outer;
    };

    // Gives back everything, frames or not (the engine's cleanup, before its objects go).
    static void releaseAll();
    // Number of values held by all open frames (for tests).
    static size_t count() { return __count; }

private:
    struct Held {
        Value value;
        const void* native;
    };
    static void keep(const Value& v, const void* native);
    static bool stillCarriedSlow();
    static void release(size_t from);

    // Held values of every open frame, innermost last; the innermost frame's begin at
    // __frameStart. Outside any frame __frameStart is kNoFrame. __count is __held's size, kept
    // apart so that a frame compares two plain numbers.
    static constexpr size_t kNoFrame = static_cast<size_t>(-1);
    static std::vector<Held> __held;
    static size_t __count;
    static size_t __frameStart;
};

} // namespace se
