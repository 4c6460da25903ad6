// JavaScriptObjCBridge.callStaticMethod against a host class registered for the test: typed
// arguments and results, and the result codes and messages of every way a call can fail.
#include <stdexcept>

#include "ScriptTestEnv.h"
#include "platform/linux/PMHostClassRegistry.h"
#include "scripting/js-bindings/manual/JavaScriptObjCBridge.h"

namespace {

using pellum2d::HostClassRegistry;
using pellum2d::HostMethod;
using pellum2d::HostValue;
using pellum2d::test::capture;
using pellum2d::test::Captured;

const char* const kProbe = "BridgeProbe";

class JavaScriptObjCBridgeTest : public pellum2d::test::ScriptEngineTest {
protected:
    void SetUp() override {
        ScriptEngineTest::SetUp();
        calls = 0;
        received.clear();
        auto* registry = HostClassRegistry::getInstance();
        registry->removeClass(kProbe);
        // Each "take<T>:" returns what it received, declared with the same type both ways.
        for (const char* type : {"c", "C", "s", "S", "i", "I", "q", "Q", "f", "d", "B", "@"}) {
            add(std::string("take") + type + ":", type, {type}, [this](const std::vector<HostValue>& args) {
                received = args;
                return args[0];
            });
        }
        add("join:with:", "@", {"@", "@"}, [this](const std::vector<HostValue>& args) {
            received = args;
            return HostValue::fromString(args[0].string + args[1].string);
        });
        add("nothing", "v", {}, [](const std::vector<HostValue>&) { return HostValue::fromString("ignored"); });
        add("dictionary", "@", {}, [](const std::vector<HostValue>&) {
            HostValue v;
            v.kind = HostValue::Kind::Dictionary;
            return v;
        });
        add("array", "@", {}, [](const std::vector<HostValue>&) {
            return HostValue::fromObject(std::make_shared<int>(0), "(\n    1,\n    2\n)");
        });
        add("nilObject", "@", {}, [](const std::vector<HostValue>&) { return HostValue::nil(); });
        add("yes", "@", {}, [](const std::vector<HostValue>&) { return HostValue::fromBool(true); });
        add("oddNumber", "@", {}, [](const std::vector<HostValue>&) { return HostValue::fromInt(3, 'x'); });
        add("pointer", "^v", {}, [](const std::vector<HostValue>&) { return HostValue::nil(); });
        add("fail:", "@", {"@"}, [](const std::vector<HostValue>&) -> HostValue { throw std::runtime_error("boom"); });
    }

    void TearDown() override {
        HostClassRegistry::getInstance()->removeClass(kProbe);
        ScriptEngineTest::TearDown();
    }

    void add(const std::string& selector, const std::string& returnType, std::vector<std::string> argumentTypes,
             std::function<HostValue(const std::vector<HostValue>&)> body) {
        HostMethod method;
        method.selector = selector;
        method.returnType = returnType;
        method.argumentTypes = std::move(argumentTypes);
        method.invoke = [this, body](const std::vector<HostValue>& args) {
            ++calls;
            return body(args);
        };
        HostClassRegistry::getInstance()->registerClassMethod(kProbe, method);
    }

    // The script's view of one call, as JSON text ("undefined" for undefined).
    std::string call(const std::string& arguments) {
        return evalString("(function(){ var r = new JavaScriptObjCBridge().callStaticMethod(" + arguments +
                          "); return r === undefined ? 'undefined' : JSON.stringify(r); })()");
    }

    int calls = 0;
    std::vector<HostValue> received;
};

TEST_F(JavaScriptObjCBridgeTest, ConvertsArgumentsAndResultsByDeclaredType) {
    struct Case {
        const char* arguments;
        const char* expected;
    };
    const Case cases[] = {
        {"'BridgeProbe', 'takei:', 300.9", "300"},
        {"'BridgeProbe', 'takei:', -7", "-7"},
        {"'BridgeProbe', 'takeq:', 4294967296", "4294967296"},
        {"'BridgeProbe', 'takes:', -12", "-12"},
        {"'BridgeProbe', 'takeS:', 65535", "65535"},
        {"'BridgeProbe', 'takeI:', 4000000000", "4000000000"},
        {"'BridgeProbe', 'takeQ:', 8", "8"},
        {"'BridgeProbe', 'takec:', -100", "-100"},
        {"'BridgeProbe', 'takeC:', 200", "200"},
        {"'BridgeProbe', 'takef:', 0.1", "0.10000000149011612"},
        {"'BridgeProbe', 'taked:', 0.1", "0.1"},
        {"'BridgeProbe', 'takeB:', true", "true"},
        {"'BridgeProbe', 'takeB:', false", "false"},
        // A number for an object parameter travels as a double number object.
        {"'BridgeProbe', 'take@:', 2.5", "2.5"},
        {"'BridgeProbe', 'take@:', 'text ünï'", "\"text ünï\""},
        // Text goes as text whatever the declared type.
        {"'BridgeProbe', 'join:with:', 'a', 'b'", "\"ab\""},
        {"'BridgeProbe', 'join:with:', 'a', null", "\"a\""},
        {"'BridgeProbe', 'nothing'", "undefined"},
        {"'BridgeProbe', 'dictionary'", "undefined"},
        {"'BridgeProbe', 'array'", "\"(\\n    1,\\n    2\\n)\""},
        {"'BridgeProbe', 'nilObject'", "undefined"},
        {"'BridgeProbe', 'yes'", "true"},
        {"'BridgeProbe', 'oddNumber'", "undefined"},
    };
    for (const Case& c : cases) {
        Captured out = capture([&] { EXPECT_EQ(call(c.arguments), c.expected) << c.arguments; });
        EXPECT_EQ(out.err, "") << c.arguments;
    }
}

TEST_F(JavaScriptObjCBridgeTest, UndefinedAndNullArgumentsArriveUnset) {
    EXPECT_EQ(call("'BridgeProbe', 'join:with:', undefined, null"), "\"\"");
    ASSERT_EQ(received.size(), 2u);
    EXPECT_TRUE(received[0].isNil());
    EXPECT_TRUE(received[1].isNil());
    EXPECT_EQ(call("'BridgeProbe', 'takei:', null"), "0");
}

TEST_F(JavaScriptObjCBridgeTest, FailuresGiveTheirCodeAndMessageAndInvokeNothing) {
    struct Case {
        const char* arguments;
        const char* reported;   // standard error
        const char* logged;     // standard output, "" when nothing is logged
    };
    const Case cases[] = {
        {"'NoSuchClass', 'foo:', 1", "call (NoSuchClass.foo:) failed, result code: -5", ""},
        {"'BridgeProbe', 'nope:', 1", "call (BridgeProbe.nope:) failed, result code: -3", "BridgeProbe.nope: method isn't found!"},
        {"'BridgeProbe', '', 1", "call (BridgeProbe.) failed, result code: -3", ""},
        {"'BridgeProbe', 'takei:'", "call (BridgeProbe.takei:) failed, result code: -2", ""},
        {"'BridgeProbe', 'takei:', 1, 2", "call (BridgeProbe.takei:) failed, result code: -2", ""},
        {"'BridgeProbe', 'join:with:', 'a', {a: 1}", "call (BridgeProbe.join:with:) failed, result code: -1",
         "Unsupported argument type, se::Value::Type: 5"},
        {"'BridgeProbe', 'takei:', true", "call (BridgeProbe.takei:) failed, result code: -1", "Unsupported argument type: i"},
        {"'BridgeProbe', 'takeB:', 1", "call (BridgeProbe.takeB:) failed, result code: -1", "Unsupported argument type: B"},
        {"'BridgeProbe', 'take@:', [1]", "call (BridgeProbe.take@:) failed, result code: -1",
         "Unsupported argument type, se::Value::Type: 5"},
    };
    for (const Case& c : cases) {
        Captured out = capture([&] { EXPECT_EQ(call(c.arguments), "undefined") << c.arguments; });
        EXPECT_NE(out.err.find(std::string("[ERROR] (")), std::string::npos) << out.err;
        EXPECT_NE(out.err.find(std::string(c.reported) + "\n"), std::string::npos) << c.arguments << "\n" << out.err;
        EXPECT_NE(out.err.find("Failed to invoke JavaScriptObjCBridge_callStaticMethod"), std::string::npos) << out.err;
        if (*c.logged) EXPECT_NE(out.out.find(c.logged), std::string::npos) << c.arguments << "\n" << out.out;
        else EXPECT_EQ(out.out.find("method isn't found"), std::string::npos) << out.out;
    }
    EXPECT_EQ(calls, 0);
}

TEST_F(JavaScriptObjCBridgeTest, HostExceptionsAndUnsupportedResultsFailAfterTheCall) {
    Captured thrown = capture([&] { EXPECT_EQ(call("'BridgeProbe', 'fail:', 'x'"), "undefined"); });
    EXPECT_NE(thrown.out.find("EXCEPTION THROW: boom"), std::string::npos) << thrown.out;
    EXPECT_NE(thrown.err.find("call (BridgeProbe.fail:) failed, result code: -4"), std::string::npos) << thrown.err;

    Captured pointer = capture([&] { EXPECT_EQ(call("'BridgeProbe', 'pointer'"), "undefined"); });
    EXPECT_NE(pointer.out.find("not support return type = ^v"), std::string::npos) << pointer.out;
    EXPECT_NE(pointer.err.find("call (BridgeProbe.pointer) failed, result code: -1"), std::string::npos) << pointer.err;
    EXPECT_EQ(calls, 2);
}

TEST_F(JavaScriptObjCBridgeTest, TooFewArgumentsIsReported) {
    Captured out = capture([&] { EXPECT_EQ(call("'BridgeProbe'"), "undefined"); });
    EXPECT_NE(out.err.find("wrong number of arguments: 1, was expecting >=2\n"), std::string::npos) << out.err;
    EXPECT_NE(out.err.find("Failed to invoke JavaScriptObjCBridge_callStaticMethod"), std::string::npos) << out.err;
}

TEST_F(JavaScriptObjCBridgeTest, ConstructorCallsCtorWithItsArguments) {
    EXPECT_TRUE(evalBool("JavaScriptObjCBridge.prototype._ctor = function (a, b) { this.got = a + b; };"
                         "var bridge = new JavaScriptObjCBridge(2, 3); delete JavaScriptObjCBridge.prototype._ctor;"
                         "bridge.got === 5 && bridge instanceof JavaScriptObjCBridge"));
}

TEST(JavaScriptObjCBridgeCallInfo, NamesThatAreNotUtf8AreRejected) {
    JavaScriptObjCBridge::CallInfo call("Bad\xff", "x");
    se::Value ret;
    EXPECT_FALSE(call.execute({}, ret));
    EXPECT_EQ(call.getErrorCode(), -2);
    JavaScriptObjCBridge::CallInfo fresh("A", "b");
    EXPECT_EQ(fresh.getErrorCode(), 0);
}

} // namespace
