// Shared by the text tests: the system fonts they render (Debian's fonts-dejavu-core).
#pragma once

namespace pellum2d {
namespace test {

// Has a kerning table.
constexpr const char* kSansFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// Has none.
constexpr const char* kMonoFont = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
// fixtures/make_fonts.py: 1000 units per em; space (advance 500), 'A' and 'V' (triangles 800
// wide, 700 high, advance 900), '_' (600 x 100, from 150 to 50 below the baseline); kerning
// A,V -120 and V,A -80. roman.ttf has the same glyphs behind a Mac Roman cmap only.
constexpr const char* kTinyFont = PELLUM_TEST_FIXTURES "/tiny.ttf";
constexpr const char* kRomanFont = PELLUM_TEST_FIXTURES "/roman.ttf";

} // namespace test
} // namespace pellum2d
