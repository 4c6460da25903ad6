// A started script engine for each test, with the module registry, the script loader and the
// fixture folder as search root, plus helpers to run snippets and capture what they print.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jswrapper/SeApi.h"
#include "platform/PMFileUtils.h"
#include "scripting/js-bindings/manual/jsb_global.h"
#include "scripting/js-bindings/manual/jsb_image_loader.h"
#include "scripting/js-bindings/manual/jsb_script_loader.h"
#include "scripting/js-bindings/manual/jsb_module_register.h"
#include "support/Capture.h"

namespace pellum2d {
namespace test {

// The key the fixtures in root/ were encrypted with (see fixtures/gen_jsc.js).
inline const char* fixtureKey() { return "quorbel"; }

inline std::string fixtureRoot() { return std::string(PELLUM_TEST_FIXTURES) + "/root/"; }

class ScriptEngineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        FileUtils::getInstance()->setSearchPaths({fixtureRoot()});
        jsb_set_xxtea_key(fixtureKey());
        jsb_init_file_operation_delegate();
    }

    void SetUp() override {
        _engine = se::ScriptEngine::getInstance();
        jsb_register_all_modules();
        addRegistrations(_engine);
        ASSERT_TRUE(_engine->start());
        _global = _engine->getGlobalObject();
    }

    void TearDown() override { _engine->cleanup(); }

    // Register callbacks a suite adds after the modules (bound test classes).
    virtual void addRegistrations(se::ScriptEngine*) {}

    // The completion value of a snippet (undefined when it has none).
    se::Value eval(const std::string& code) {
        se::Value result;
        EXPECT_TRUE(_engine->evalString(code.c_str(), -1, &result, "test-snippet")) << code;
        return result;
    }

    bool evalBool(const std::string& code) {
        se::Value v = eval(code);
        return v.isBoolean() && v.toBoolean();
    }

    std::string evalString(const std::string& code) {
        se::Value v = eval(code);
        return v.isString() ? v.toString() : "<not a string: " + v.toStringForce() + ">";
    }

    // Shows a value to scripts as the global __t and gives its JSON text.
    std::string toJson(const se::Value& v) {
        _global->setProperty("__t", v);
        return evalString("JSON.stringify(__t)");
    }

    se::ScriptEngine* _engine = nullptr;
    se::Object* _global = nullptr;
    // Conversions a test calls run outside any bound call: what they hold lives as long as the test.
    se::HeldValues::Frame _held;
};

} // namespace test
} // namespace pellum2d
