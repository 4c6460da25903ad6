// MD5 digests of downloaded files, for checking them against their manifest entries.
#pragma once

#include <string>

namespace pellum2d {
namespace extension {

// The file's MD5 as 32 lower-case hex digits; empty when the file can't be read.
std::string fileMd5Hex(const std::string& path);

// True for exactly 32 hex digits (either case).
bool isMd5Hex(const std::string& text);

} // namespace extension
} // namespace pellum2d
