// Shared by the text tests: the system fonts they render (Debian's fonts-dejavu-core).
#pragma once

namespace pellum2d {
namespace test {

// Has a kerning table.
constexpr const char* kSansFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// Has none.
constexpr const char* kMonoFont = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

} // namespace test
} // namespace pellum2d
