// The process-wide random engine shared by everything that needs random numbers.
#pragma once

#include <random>

namespace pellum2d {

class RandomHelper {
public:
    // The one 32-bit Mersenne twister of the process, seeded once from the system's random
    // device on first use. Creation is thread-safe; drawing numbers is not synchronised, so
    // draw on the main thread.
    static std::mt19937& getEngine();
};

} // namespace pellum2d
