// A started script engine with every module registered, over the headless GL context of the
// graphics tests, for driving the `gfx` namespace from JavaScript and checking the results
// natively.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "GfxTestSupport.h"
#include "base/PMAutoreleasePool.h"
#include "jswrapper/SeApi.h"
#include "renderer/gfx/PMGfx.h"
#include "scripting/js-bindings/manual/jsb_module_register.h"
#include "support/Capture.h"

namespace pellum2d {
namespace test {

class GfxScriptTest : public ::testing::Test {
protected:
    static constexpr int kSize = 64;

    void SetUp() override {
        // Every test starts from the same GL state and a device made by its own script.
        resetGLState();
        renderer::DeviceGraphics::destroy();

        _engine = se::ScriptEngine::getInstance();
        jsb_register_all_modules();
        ASSERT_TRUE(_engine->start());
    }

    void TearDown() override {
        _engine->cleanup();
        PoolManager::getInstance()->getCurrentPool()->clear();
        renderer::DeviceGraphics::destroy();
    }

    se::Value eval(const std::string& code) {
        se::Value result;
        EXPECT_TRUE(_engine->evalString(code.c_str(), -1, &result, "gfx-test")) << code;
        return result;
    }

    bool evalBool(const std::string& code) {
        se::Value v = eval(code);
        return v.isBoolean() && v.toBoolean();
    }

    double evalNumber(const std::string& code) {
        se::Value v = eval(code);
        EXPECT_TRUE(v.isNumber()) << code << " gave " << v.toStringForce();
        return v.isNumber() ? v.toNumber() : -1;
    }

    // The native object behind the script object a snippet yields.
    template <typename T>
    T* nativeOf(const std::string& code) {
        se::Value v = eval(code);
        EXPECT_TRUE(v.isObject()) << code;
        return v.isObject() ? static_cast<T*>(v.toObject()->getPrivateData()) : nullptr;
    }

    // Defines in script: dev (the device), fb (a kSize x kSize frame buffer drawing into the
    // texture target), bound as the device's frame buffer with the full viewport.
    void makeTarget() {
        eval(R"(
            var dev = gfx.Device.getInstance();
            var target = new gfx.Texture2D();
            target.init(dev, { width: 64, height: 64, glInternalFormat: 0x1908, glFormat: 0x1908,
                               glType: 0x1401, minFilter: 1, magFilter: 1, mipFilter: -1 });
            var fb = new gfx.FrameBuffer();
            fb.init(dev, 64, 64, { colors: [target] });
            dev.setFrameBuffer(fb);
            dev.setViewport(0, 0, 64, 64);
        )");
    }

    se::ScriptEngine* _engine = nullptr;
    // Conversions a test calls run outside any bound call: what they hold lives as long as the test.
    se::HeldValues::Frame _held;
};

} // namespace test
} // namespace pellum2d
