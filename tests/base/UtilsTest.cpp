// Number parsing, power-of-two rounding, wall-clock time and the shared random engine.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <thread>

#include "base/PMRandom.h"
#include "base/PMUtils.h"

using namespace pellum2d;

namespace {

// Checks helpers against tables of expected results, and the number parser against the C library's
// atof given the text that should remain after cutting. The clock and random engine results vary
// between runs, so those tests assert a range or an identity instead of a fixed value.
TEST(Utils, NextPOT)
{
    // Powers of two map to themselves, and 1 << 30 is the largest power of two a 32-bit int can
    // hold.
    const struct {
        int in;
        int out;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 4}, {5, 8}, {255, 256}, {1023, 1024}, {1024, 1024},
                 {1025, 2048}, {1 << 30, 1 << 30}, {(1 << 29) + 1, 1 << 30}};
    for (const auto& c : cases) EXPECT_EQ(utils::nextPOT(c.in), c.out) << c.in;
}

TEST(Utils, AtofParsesAtMostSevenDecimals)
{
    // Extra decimals are cut, not rounded: rounding 3.14159265359 to seven places would give
    // 3.1415927.
    const struct {
        const char* text;
        double expected;
    } cases[] = {
        {"12", 12.0},
        {"-0.5", -0.5},
        {"3.14159265359", ::atof("3.1415926")},
        {"1.12345678901", ::atof("1.1234567")},
        {"2.5e3", 2500.0},
        {"", 0.0},
        {"abc", 0.0},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(utils::atof(c.text), c.expected) << c.text;
    EXPECT_EQ(utils::atof(nullptr), 0.0);
}

TEST(Utils, AtofReadsOnlyTheFirst255Bytes)
{
    const std::string digits(300, '1');
    EXPECT_DOUBLE_EQ(utils::atof(digits.c_str()), ::atof(digits.substr(0, 255).c_str()));

    // A point beyond index 247 leaves the decimals as they are (within the 255 bytes).
    std::string late = std::string(250, '0') + ".123456789";
    EXPECT_DOUBLE_EQ(utils::atof(late.c_str()), ::atof(late.substr(0, 255).c_str()));
    // The point is at index 247, so 89 is dropped. Above, it is at index 250 and just .1234 fits
    // within 255 bytes.
    std::string early = std::string(247, '0') + ".123456789";
    EXPECT_DOUBLE_EQ(utils::atof(early.c_str()), 0.1234567);
}

TEST(Utils, GettimeIsWallClockSeconds)
{
    const double t = utils::gettime();
    EXPECT_NEAR(t, static_cast<double>(time(nullptr)), 2.0);
    EXPECT_GE(utils::gettime(), t);
    EXPECT_TRUE(STD_STRING_EMPTY.empty());
}

TEST(RandomHelper, OneEngineForAllThreads)
{
    std::mt19937* fromThread = nullptr;
    std::thread worker([&] { fromThread = &RandomHelper::getEngine(); });
    // Joining first makes the worker's write to fromThread visible here.
    worker.join();
    EXPECT_EQ(fromThread, &RandomHelper::getEngine());
    std::uniform_int_distribution<int> dist(1, 6);
    const int roll = dist(RandomHelper::getEngine());
    EXPECT_GE(roll, 1);
    EXPECT_LE(roll, 6);
}

} // namespace
