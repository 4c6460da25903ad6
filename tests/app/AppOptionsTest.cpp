// gameapp's command line: accepted forms and the refusals that end with exit code 2.
#include <gtest/gtest.h>

#include "app/AppOptions.h"

using namespace pellum2d;

namespace {
// Runs parseAppOptions on small argument lists and checks the filled options together with the
// return code: 0 for a usable command line, 1 for --help and 2 for a refusal. The parse helper
// puts a program name in front, because index 0 of argv holds no option. Defaults are read from a
// fresh AppOptions before the same object is filled by a full command line. The refusals use a new
// object and a new error string per list.
int parse(std::vector<const char*> args, AppOptions* options, std::string* error = nullptr)
{
    args.insert(args.begin(), "gameapp");
    return parseAppOptions(static_cast<int>(args.size()), args.data(), options, error);
}
} // namespace

TEST(AppOptions, DefaultsAndEveryOption)
{
    AppOptions o;
    ASSERT_EQ(parse({}, &o), 0);
    EXPECT_EQ(o.width, 375);
    EXPECT_EQ(o.height, 667);
    EXPECT_FLOAT_EQ(o.scale, 2);
    EXPECT_EQ(o.frames, 0u);
    EXPECT_EQ(o.fps, 60);
    EXPECT_FALSE(o.window);
    EXPECT_FALSE(o.firstFrameTime);

    // A value may be a separate argument, as in --root g, or joined with an equals sign, as in
    // --writable=w.
    ASSERT_EQ(parse({"--root", "g", "--writable=w", "--size", "320x480", "--scale", "3", "--safe-area", "44,0,34,0",
                     "--frames", "5", "--fps", "30", "--screenshot", "s.png", "--events", "e.txt", "--window",
                     "--first-frame-time"},
                    &o),
              0);
    EXPECT_EQ(o.root, "g");
    EXPECT_EQ(o.writable, "w");
    EXPECT_EQ(o.width, 320);
    EXPECT_EQ(o.height, 480);
    EXPECT_FLOAT_EQ(o.scale, 3);
    EXPECT_FLOAT_EQ(o.safeTop, 44);
    EXPECT_FLOAT_EQ(o.safeBottom, 34);
    EXPECT_EQ(o.frames, 5u);
    EXPECT_EQ(o.fps, 30);
    EXPECT_TRUE(o.fpsGiven);
    EXPECT_EQ(o.screenshot, "s.png");
    EXPECT_EQ(o.events, "e.txt");
    EXPECT_TRUE(o.window);
    EXPECT_TRUE(o.firstFrameTime);
    EXPECT_EQ(parse({"--help"}, &o), 1);
}

TEST(AppOptions, BadCommandLinesAreRefusedWithAReason)
{
    std::vector<std::vector<const char*>> bad = {
        {"--bogus"}, {"stray"}, {"--root"}, {"--size", "320"}, {"--size", "0x10"}, {"--size", "10x"},
        {"--scale", "0"}, {"--scale", "two"}, {"--safe-area", "1,2,3"}, {"--safe-area", "1,2,3,4,5"},
        {"--frames", "0"}, {"--frames", "-3"}, {"--fps", "0"}, {"--fps", "1e3x"}, {"--events="},
    };
    for (auto& args : bad) {
        AppOptions o;
        // Declared inside the loop, so a reason left by an earlier list cannot satisfy the check
        // for this one.
        std::string error;
        EXPECT_EQ(parse(args, &o, &error), 2) << args[0];
        EXPECT_FALSE(error.empty()) << args[0];
    }
}
