// Reads a file from the base tests' fixture folder.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace pellum2d {
namespace test {

inline std::vector<unsigned char> readFixture(const std::string& name)
{
    std::ifstream in(std::string(PELLUM_TEST_FIXTURES) + "/" + name, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace test
} // namespace pellum2d
