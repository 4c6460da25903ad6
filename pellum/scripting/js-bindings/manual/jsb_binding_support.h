// What generated binding bodies call besides the conversions (jsb_conversions.h) and the
// wrapper lifetime rules (jsb_wrapper_lifetime.h): range checks of index arguments, the address
// of a member result, and the call of a script listener that native code keeps.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>

#include "jswrapper/SeApi.h"
#include "manual/jsb_conversions.h"
#include "manual/jsb_wrapper_lifetime.h"

namespace pellum2d {
namespace jsbinternal {

// Whether 0 <= index < limit, for an index of any integer type (a negative one is out of range,
// never a huge unsigned one) and a limit of any integer type.
template <typename Index, typename Limit>
bool inBounds(Index index, Limit limit) {
    static_assert(std::is_integral<Index>::value && std::is_integral<Limit>::value, "integer index and limit");
    if constexpr (std::is_signed<Index>::value) {
        if (index < 0) {
            return false;
        }
    }
    if constexpr (std::is_signed<Limit>::value) {
        if (limit <= 0) {
            return false;
        }
    }
    return static_cast<uint64_t>(index) < static_cast<uint64_t>(limit);
}

// Whether a native result can be a member result: a reference or a pointer into its owner, never
// a copy (whose address would not outlive the call).
template <typename R>
constexpr bool isMemberResult() {
    return std::is_lvalue_reference<R>::value || std::is_pointer<std::remove_reference_t<R>>::value;
}

// The address of a member result, whether the native member function returns a reference to
// the member or a pointer to it.
template <typename R>
auto addressOf(R&& value) {
    if constexpr (std::is_pointer<std::remove_reference_t<R>>::value) {
        return value;
    } else {
        return std::addressof(value);
    }
}

// One call of a script listener from native code: nothing runs while the script engine is
// stopped or collecting garbage; otherwise a handle scope is open for the call's values and
// pending exceptions are cleared before and after. What the function throws is reported like an
// uncaught error and goes no further: neither the native caller nor a script that called into
// native code (an update that fires events) sees it.
class ListenerCall {
public:
    ListenerCall();
    ListenerCall(const ListenerCall&) = delete;
    ListenerCall& operator=(const ListenerCall&) = delete;

    bool ready() const { return _scope.has_value(); }
    // Calls func with receiver as `this` (none when it holds no object); the result goes to
    // *result when given. False when the call failed or threw.
    bool invoke(const se::Value& func, const se::Value& receiver, const se::ValueArray& args, se::Value* result);
    // Gives back one root of the receiver's script object.
    void unroot(const se::Value& receiver);

private:
    std::optional<v8::HandleScope> _scope;
};

} // namespace jsbinternal
} // namespace pellum2d
