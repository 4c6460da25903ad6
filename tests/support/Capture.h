// Shared by the tests that check what a piece of work printed.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace pellum2d {
namespace test {

// What a piece of work printed: standard output (engine and graphics log lines) and standard
// error (script binding reports).
struct Captured {
    std::string out;
    std::string err;
};

template <typename F>
Captured capture(F&& work)
{
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    work();
    Captured c;
    c.err = ::testing::internal::GetCapturedStderr();
    c.out = ::testing::internal::GetCapturedStdout();
    return c;
}

} // namespace test
} // namespace pellum2d
