// The one-argument `jsb` calls handed to the application (openURL, copyTextToClipboard,
// setPreferredFramesPerSecond): argument checks report in the name of the call the script made.
#include "ScriptTestEnv.h"

#include <string>

#include "platform/PMApplication.h"

namespace {

using pellum2d::test::capture;

class ApplicationCallsTest : public pellum2d::test::ScriptEngineTest {};

TEST_F(ApplicationCallsTest, ArgumentsAreCheckedInTheNameOfTheCall) {
    ASSERT_EQ(pellum2d::Application::getInstance(), nullptr);
    const struct {
        const char* call;
        const char* function;
        const char* logName;
        const char* goodArgument;
    } cases[] = {
        {"openURL", "JSB_openURL", "jsb.openURL", "'https://example.com/'"},
        {"copyTextToClipboard", "JSB_copyTextToClipboard", "jsb.copyTextToClipboard", "'text'"},
        {"setPreferredFramesPerSecond", "JSB_setPreferredFramesPerSecond", "jsb.setPreferredFramesPerSecond", "30"},
    };
    for (const auto& c : cases) {
        const std::string call = std::string("jsb.") + c.call;
        auto none = capture([&] { _engine->evalString((call + "();").c_str()); });
        EXPECT_NE(none.err.find("wrong number of arguments: 0, was expecting 1"), std::string::npos) << c.call;

        // With no application the call is dropped with a log line, not dereferenced.
        auto good = capture([&] { eval(call + "(" + c.goodArgument + ");"); });
        EXPECT_NE(good.out.find(std::string(c.logName) + ": there is no application"), std::string::npos)
            << c.call << ": " << good.out;
        EXPECT_EQ(good.err, "") << c.call;
    }

    // Only the frame rate has an argument it cannot convert.
    auto bad = capture([&] { _engine->evalString("jsb.setPreferredFramesPerSecond({});"); });
    EXPECT_NE(bad.err.find("Function: JSB_setPreferredFramesPerSecond"), std::string::npos) << bad.err;
    EXPECT_NE(bad.err.find("fps is invalid!"), std::string::npos) << bad.err;
}

} // namespace
