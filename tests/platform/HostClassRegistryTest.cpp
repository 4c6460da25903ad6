// Host classes by name: lookups, typed calls, and the answers for what is missing.
#include <gtest/gtest.h>

#include "platform/linux/PMHostClassRegistry.h"

using namespace pellum2d;

// Exercises a registry that finds a callable by class name and selector and runs it on a list of
// tagged host values. Each test that needs a registry builds its own, so nothing carries over
// between tests. A call looks up the class, then the selector, checks the arguments against the
// declared types, and then invokes; the result goes back through the out pointer, while the return
// value only says whether the call took place.
TEST(HostClassRegistry, CallsAClassMethodWithItsArguments)
{
    HostClassRegistry registry;
    HostMethod add;
    add.selector = "add:to:";
    add.returnType = "q";
    add.argumentTypes = {"q", "q"};
    add.invoke = [](const std::vector<HostValue>& args) { return HostValue::fromInt(args[0].toInt() + args[1].toInt()); };
    registry.registerClassMethod("Calc", add);

    HostValue result;
    ASSERT_TRUE(registry.call("Calc", "add:to:", {HostValue::fromInt(2), HostValue::fromInt(40)}, &result));
    EXPECT_EQ(result.toInt(), 42);
    EXPECT_TRUE(registry.hasClass("Calc"));
    EXPECT_TRUE(registry.findClassMethod("Calc", "add:to:"));
}

TEST(HostClassRegistry, MissingClassSelectorOrArgumentsFailWithoutCalling)
{
    HostClassRegistry registry;
    int calls = 0;
    HostMethod m;
    m.selector = "one:";
    m.argumentTypes = {"@"};
    m.invoke = [&](const std::vector<HostValue>&) { ++calls; return HostValue::nil(); };
    registry.registerClassMethod("K", m);

    // The sentinel string shows that a refused call leaves the caller's result as it was, rather
    // than resetting it to nil.
    HostValue result = HostValue::fromString("untouched");
    EXPECT_FALSE(registry.call("Nope", "one:", {HostValue::nil()}, &result));
    EXPECT_FALSE(registry.call("K", "two:", {HostValue::nil()}, &result));
    // The selector exists here, but one argument type is declared and none is passed, so the call
    // fails before the lambda could bump the counter.
    EXPECT_FALSE(registry.call("K", "one:", {}, &result));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(result.string, "untouched");

    // A method without a function is refused rather than stored.
    HostMethod empty;
    empty.selector = "x";
    registry.registerClassMethod("Empty", empty);
    EXPECT_FALSE(registry.hasClass("Empty"));
}

TEST(HostClassRegistry, NumbersKeepTheirEncoding)
{
    // Each row gives one value and its three readings. 2.75 truncates to 2, and 0.25 reads as
    // integer 0 yet is still true, so truth is judged before truncation. The string "3" is not
    // parsed as a number.
    struct Case { HostValue value; bool b; int64_t i; double d; };
    Case cases[] = {
        {HostValue::fromBool(true), true, 1, 1},
        {HostValue::fromInt(-7, 'i'), true, -7, -7},
        {HostValue::fromDouble(2.75), true, 2, 2.75},
        {HostValue::fromDouble(0.25, 'f'), true, 0, 0.25},
        {HostValue::fromString("3"), false, 0, 0},
        {HostValue::nil(), false, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.toBool(), c.b);
        EXPECT_EQ(c.value.toInt(), c.i);
        EXPECT_DOUBLE_EQ(c.value.toDouble(), c.d);
    }
}

TEST(HostClassRegistry, NativeOnlyClassesAreHiddenFromScripts)
{
    HostClassRegistry registry;
    HostMethod m;
    m.selector = "ping";
    m.invoke = [](const std::vector<HostValue>&) { return HostValue::fromBool(true); };
    registry.registerClassMethod("Open", m);
    registry.registerClassMethod("Inner", m, HostClassReach::NativeOnly);
    // A later registration for scripts does not open a native-only class.
    registry.registerClassMethod("Inner", m);

    EXPECT_TRUE(registry.isReachableFromScripts("Open"));
    EXPECT_FALSE(registry.isReachableFromScripts("Inner"));
    EXPECT_FALSE(registry.isReachableFromScripts("Nope"));
    // Native callers still find it.
    EXPECT_TRUE(registry.call("Inner", "ping", {}));
    // Removing the class also drops its native-only mark, so the same registration that could not
    // open it above now does.
    registry.removeClass("Inner");
    registry.registerClassMethod("Inner", m);
    EXPECT_TRUE(registry.isReachableFromScripts("Inner"));
}
