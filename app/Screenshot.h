// Writes RGBA pixels (top row first) as a PNG file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pellum2d {

bool writePNG(const std::string& path, const std::vector<uint8_t>& rgba, int width, int height);

} // namespace pellum2d
