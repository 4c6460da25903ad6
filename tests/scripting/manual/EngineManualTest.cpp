// The engine-core registration as scripts see it: the classes on jsb in their order, the byte
// order flag, the device-motion array, and jsb.onError hearing of later uncaught errors.
#include "ScriptTestEnv.h"

#include <string>

namespace {

using pellum2d::test::capture;

class EngineManualTest : public pellum2d::test::ScriptEngineTest {};

TEST_F(EngineManualTest, EngineClassesAreOnJsbInOrder) {
    EXPECT_EQ(evalString("Object.keys(jsb).filter(function (k) {"
                         " return ['Device', 'PlistParser', 'FileUtils'].indexOf(k) >= 0; }).join()"),
              "Device,PlistParser,FileUtils");
    EXPECT_TRUE(evalBool("jsb.__isLittleEndian__ === true"));
}

TEST_F(EngineManualTest, DeviceMotionIsOneArrayOfNineNumbers) {
    EXPECT_TRUE(evalBool("var m = jsb.Device.getDeviceMotionValue();"
                         "Array.isArray(m) && m.length === 9 && m.every(function (v) { return typeof v === 'number'; })"
                         " && jsb.Device.getDeviceMotionValue() === m"));
    // A restart makes a new array (the old one was released with the engine).
    eval("jsb.Device.getDeviceMotionValue().mark = 1;");
    TearDown();
    SetUp();
    EXPECT_TRUE(evalBool("jsb.Device.getDeviceMotionValue().mark === undefined"));
}

TEST_F(EngineManualTest, OnErrorReceivesLaterUncaughtErrors) {
    eval("var seen = []; jsb.onError(function (location, message, stack) {"
         " seen.push([typeof location, typeof message, typeof stack, message, this === undefined || this === globalThis]);"
         "});");
    capture([&] {
        se::Value ignored;
        EXPECT_FALSE(_engine->evalString("throw new Error('first boom');", -1, &ignored, "thrower.js"));
        EXPECT_FALSE(_engine->evalString("(function inner() { null.x; })();", -1, &ignored, "thrower2.js"));
    });
    EXPECT_EQ(evalString("seen.length + ''"), "2");
    EXPECT_TRUE(evalBool("seen.every(function (s) { return s[0] === 'string' && s[1] === 'string' &&"
                         " s[2] === 'string' && s[4]; })"));
    EXPECT_NE(evalString("seen[0][3]").find("first boom"), std::string::npos);

    // A wrong argument keeps the callback in place.
    auto out = capture([&] { eval("jsb.onError(1)"); });
    EXPECT_NE(out.err.find("expect 1 arguments of Function type, 1 provided"), std::string::npos) << out.err;
    EXPECT_NE(out.err.find("[ERROR] Failed to invoke"), std::string::npos);
    out = capture([&] { eval("jsb.onError(function () {}, 2); jsb.onError({});"); });
    EXPECT_NE(out.err.find("expect 1 arguments of Function type, 2 provided"), std::string::npos) << out.err;
    EXPECT_NE(out.err.find("expect 1 arguments of Function type, 1 provided"), std::string::npos) << out.err;
    capture([&] { _engine->evalString("throw new Error('third');", -1, nullptr, "thrower3.js"); });
    EXPECT_EQ(evalString("seen.length + ''"), "3");

    // Logs sent by native code reach it too.
    _engine->sendLog("title", "text");
    EXPECT_EQ(evalString("seen[3][3]"), "title");

    // The callback survives garbage collection (the script drops every reference of its own).
    eval("jsb.onError(function (l, m) { globalThis.lastMessage = m; });");
    capture([&] { _engine->garbageCollect(); });
    capture([&] { _engine->evalString("throw new Error('after gc');", -1, nullptr, "thrower4.js"); });
    EXPECT_NE(evalString("String(lastMessage)").find("after gc"), std::string::npos);
    EXPECT_EQ(evalString("seen.length + ''"), "4");
}

TEST_F(EngineManualTest, OnErrorEndsWithTheEngine) {
    eval("var count = 0; jsb.onError(function () { ++count; throw new Error('from the handler'); });");
    // An error thrown by the handler itself does not call it again and again.
    capture([&] { _engine->evalString("throw new Error('x');", -1, nullptr, "thrower.js"); });
    EXPECT_EQ(evalString("count + ''"), "1");
    TearDown();
    // After the clean-up nothing calls into the old script function.
    _engine->sendLog("title", "after cleanup");
    SetUp();
    _engine->sendLog("title", "new run");
    EXPECT_TRUE(evalBool("typeof count === 'undefined'"));
}

} // namespace
