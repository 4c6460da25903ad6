// Libraries loaded on first use: a present library and function bind; a missing library or
// function fails with a log line that names it and says what fails without it.
#include <gtest/gtest.h>
#include <zlib.h>

#include "base/PMLazyLibrary.h"

using namespace pellum2d;

namespace {

TEST(LazyLibraryTest, BindsThePresentAndLogsTheMissing)
{
    struct Case {
        const char* soname;
        const char* function;
        bool opens;
        bool binds;
        const char* logged;   // part of the log line; empty: none
    };
    const Case cases[] = {
        {"libz.so.1", "zlibVersion", true, true, ""},
        {"libz.so.1", "noSuchFunction", true, false, "libz.so.1 has no noSuchFunction; squeezing fails"},
        {"libpellum-missing.so.0", "zlibVersion", false, false, "cannot load libpellum-missing.so.0 ("},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        LazyLibrary library(c.soname, "squeezing fails");
        const bool opened = library.open();
        const char* (*version)() = nullptr;
        const bool bound = opened && library.bind(c.function, &version);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(opened, c.opens) << c.soname;
        EXPECT_EQ(bound, c.binds) << c.function;
        EXPECT_EQ(version != nullptr, c.binds) << c.function;
        if (*c.logged) {
            EXPECT_NE(out.find(c.logged), std::string::npos) << out;
            EXPECT_NE(out.find("squeezing fails"), std::string::npos) << out;
        } else {
            EXPECT_EQ(out, "");
        }
        // What binds is the library's own function.
        if (bound) EXPECT_STREQ(version(), zlibVersion());
    }
}

} // namespace
