// jsb.Device: the static functions over the platform's device queries, their results as
// script values, and the argument errors of the generated binding family.
#include <typeinfo>

#include "ScriptTestEnv.h"
#include "platform/PMDevice.h"
#include "platform/linux/PMHost.h"
#include "scripting/js-bindings/manual/jsb_device.h"

namespace {

using pellum2d::Device;
using pellum2d::Host;
using pellum2d::test::capture;

// The module registry installs jsb.Device with the engine-core classes.
class DeviceBindingTest : public pellum2d::test::ScriptEngineTest {
protected:
    // The engine is shut down before the host is reset. The reset drops what a test wrote into the
    // shared Host, such as safe area, battery level and orientation, so the next test does not see
    // it.
    void TearDown() override {
        ScriptEngineTest::TearDown();
        Host::reset();
    }
};

// Own string keys come back in creation order, so the joined text pins the order of registration
// as well as the names. The typeof filter drops the class's non-function properties, and slice(0,
// 11) lets later functions be added without changing the result.
TEST_F(DeviceBindingTest, ElevenStaticFunctionsInTableOrder) {
    // Hand-written additions (getDeviceMotionValue) come after the generated eleven.
    EXPECT_EQ(evalString("Object.getOwnPropertyNames(jsb.Device).filter(function (k) {"
                         "  return typeof jsb.Device[k] === 'function'; }).slice(0, 11).join()"),
              "getDevicePixelRatio,setAccelerometerEnabled,setAccelerometerInterval,vibrate,setKeepScreenOn,"
              "getNetworkType,getBatteryLevel,getDeviceRotation,getDPI,getSafeAreaEdge,getDeviceModel");
    EXPECT_EQ(JSBClassType::findClassByName(typeid(Device).name()), __jsb_pellum2d_Device_class);
    // This has to be an ASSERT because the next line dereferences the pointer. It also rules out
    // that the comparison above held only because both sides were null.
    ASSERT_NE(__jsb_pellum2d_Device_class, nullptr);
    EXPECT_EQ(__jsb_pellum2d_Device_proto, __jsb_pellum2d_Device_class->getProto());
}

TEST_F(DeviceBindingTest, QueriesGiveTheNativeAnswers) {
    // Four different values are used so that a swapped pair shows up: top, left, bottom and right
    // must arrive as x, y, z and w, giving 44, 1.5, 34 and 2.
    Host::get().safeAreaTop = 44;
    Host::get().safeAreaLeft = 1.5f;
    Host::get().safeAreaBottom = 34;
    Host::get().safeAreaRight = 2;
    Host::get().batteryLevel = 0.75f;
    Host::get().setDeviceOrientation(pellum2d::HostOrientation::LandscapeLeft);

    EXPECT_EQ(toJson(eval("jsb.Device.getSafeAreaEdge()")), "{\"x\":44,\"y\":1.5,\"z\":34,\"w\":2}");
    EXPECT_TRUE(evalBool("jsb.Device.getBatteryLevel() === 0.75"));
    EXPECT_EQ(eval("jsb.Device.getDeviceRotation()").toInt32(), Device::getDeviceRotation());
    // The line above would still hold if script and native code shared a wrong answer. The literal
    // 1 ties the result to the LandscapeLeft orientation set on the host.
    EXPECT_EQ(eval("jsb.Device.getDeviceRotation()").toInt32(), 1);
    EXPECT_EQ(eval("jsb.Device.getDevicePixelRatio()").toInt32(), Device::getDevicePixelRatio());
    EXPECT_EQ(evalString("jsb.Device.getDeviceModel()"), Device::getDeviceModel());
    EXPECT_TRUE(evalBool("var n = jsb.Device.getNetworkType(); n === 0 || n === 1 || n === 2"));
}

TEST_F(DeviceBindingTest, DpiIsTheSameIntegerOnEveryCall) {
    // Number.isInteger rejects fractions, NaN and non-numbers, and the second call inside the same
    // expression shows that the value does not change between calls.
    EXPECT_TRUE(evalBool("var d = jsb.Device.getDPI(); Number.isInteger(d) && d > 0 && d === jsb.Device.getDPI()"));
    EXPECT_EQ(eval("jsb.Device.getDPI()").toInt32(), Device::getDPI());
}

TEST_F(DeviceBindingTest, SettersReachThePlatform) {
    // Effects are read from the native dispatcher and host, not through jsb.Device, so a setter
    // that merely returned without forwarding its value would fail here.
    auto* motion = pellum2d::PMMotionDispatcher::sharedMotionDispatcher();
    EXPECT_TRUE(eval("jsb.Device.setAccelerometerEnabled(true)").isUndefined());
    EXPECT_TRUE(motion->isEnabled());
    // A number is accepted where the setter takes a boolean: 0 counts as false and switches the
    // dispatcher off again, with no argument error.
    eval("jsb.Device.setAccelerometerEnabled(0)");
    EXPECT_FALSE(motion->isEnabled());
    eval("jsb.Device.setAccelerometerInterval(0.25)");
    EXPECT_FLOAT_EQ(motion->getInterval(), 0.25f);
    eval("jsb.Device.setKeepScreenOn(true)");
    EXPECT_TRUE(Host::get().idleTimerDisabled);
    // The test has no vibration state to read back, so the printed line is the evidence that the
    // call arrived. The empty error text shows that 0.5 was accepted.
    pellum2d::test::Captured c = capture([&] { eval("jsb.Device.vibrate(0.5)"); });
    EXPECT_EQ(c.out, "Device: vibrate\n");
    EXPECT_EQ(c.err, "");
}

TEST_F(DeviceBindingTest, ArgumentErrorsReportAndCallNothing) {
    struct Case {
        const char* snippet;
        const char* expected;  // the part of the report after its source location
    };
    // A wrong count ends its message with a newline, while a failed conversion runs straight into
    // the [ERROR] text, and the expected strings keep that difference. They stop at "location: "
    // because the source location after it is not compared.
    const Case cases[] = {
        {"jsb.Device.vibrate()", "wrong number of arguments: 0, was expecting 1\n"
                                 "[ERROR] Failed to invoke js_engine_Device_vibrate, location: "},
        {"jsb.Device.getDPI(1)", "wrong number of arguments: 1, was expecting 0\n"
                                 "[ERROR] Failed to invoke js_engine_Device_getDPI, location: "},
        {"jsb.Device.setKeepScreenOn(true, 1)", "wrong number of arguments: 2, was expecting 1\n"
                                                "[ERROR] Failed to invoke js_engine_Device_setKeepScreenOn, location: "},
        {"jsb.Device.vibrate('long')", "js_engine_Device_vibrate : Error processing arguments"
                                       "[ERROR] Failed to invoke js_engine_Device_vibrate, location: "},
        {"jsb.Device.setAccelerometerInterval(NaN)",
         "js_engine_Device_setAccelerometerInterval : Error processing arguments"
         "[ERROR] Failed to invoke js_engine_Device_setAccelerometerInterval, location: "},
    };
    // Remembered before the table runs, so the check after the loop can show that the rejected NaN
    // never reached the dispatcher.
    float interval = pellum2d::PMMotionDispatcher::sharedMotionDispatcher()->getInterval();
    for (const auto& tc : cases) {
        se::Value result;
        pellum2d::test::Captured c = capture([&] { result = eval(tc.snippet); });
        EXPECT_TRUE(result.isUndefined()) << tc.snippet;
        // Only standard output is searched. The native function prints its line there, whereas the
        // error text on the other stream contains the word in the binding's own name.
        EXPECT_EQ(c.out.find("vibrate"), std::string::npos) << tc.snippet;
        EXPECT_NE(c.err.find(tc.expected), std::string::npos) << tc.snippet << "\n" << c.err;
    }
    EXPECT_FLOAT_EQ(pellum2d::PMMotionDispatcher::sharedMotionDispatcher()->getInterval(), interval);
}

// The marker sits on the class object of the first engine, so it would still be readable if that
// object were reused. TearDown and SetUp are called by hand in mid-test, and the framework's own
// TearDown later closes the second engine.
TEST_F(DeviceBindingTest, RestartMakesANewClass) {
    eval("jsb.Device.marker = 1");
    TearDown();
    SetUp();
    EXPECT_EQ(JSBClassType::findClassByName(typeid(Device).name()), __jsb_pellum2d_Device_class);
    EXPECT_TRUE(evalBool("jsb.Device.marker === undefined && typeof jsb.Device.getDPI === 'function'"));
}

} // namespace
