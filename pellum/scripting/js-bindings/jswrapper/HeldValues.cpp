// The frames of values held for bound calls.
#include "scripting/js-bindings/jswrapper/HeldValues.h"

#include "base/PMLog.h"
#include "scripting/js-bindings/jswrapper/v8/Object.h"

namespace se {

std::vector<HeldValues::Held> HeldValues::__held;
size_t HeldValues::__count = 0;
size_t HeldValues::__frameStart = HeldValues::kNoFrame;

void HeldValues::keep(const Value& v, const void* native) {
    if (!v.isObject()) {
        return;
    }
    if (__frameStart == kNoFrame) {
        // Nothing would give it back before the engine's cleanup: still held, so that the
        // conversion stays sound, but said once, as the caller should open a frame.
        static bool said = false;
        if (!said) {
            said = true;
            pellum2d::log("se::HeldValues: a value was held outside any call or frame; it is kept until the engine's cleanup");
        }
    }
    __held.push_back(Held{Value(v.toObject(), true), native});
    __count = __held.size();
}

bool HeldValues::stillCarriedSlow() {
    const size_t first = __frameStart == kNoFrame ? 0 : __frameStart;
    for (size_t i = first; i < __held.size(); ++i) {
        const Held& held = __held[i];
        if (held.native != nullptr && held.value.toObject()->getPrivateData() != held.native) {
            return false;
        }
    }
    return true;
}

void HeldValues::release(size_t from) {
    // Innermost first. Giving a value back (unroot, release) runs no script.
    while (__held.size() > from) {
        __held.pop_back();
    }
    __count = __held.size();
}

void HeldValues::releaseAll() {
    release(0);
    __held.shrink_to_fit();
}

} // namespace se
