// Text as the edit box counts and cuts it: lengths in UTF-16 code units, and cuts at the start
// of a composed character sequence (what a reader sees as one character: a surrogate pair, a
// letter with its combining marks, an emoji sequence), so that a cut never splits one.
#pragma once

#include <cstddef>
#include <string>

namespace pellum2d {

// UTF-16 code units of well-formed UTF-8 text.
size_t utf16Length(const std::string& utf8);

// The byte offset in well-formed UTF-8 text of the composed character sequence that holds the
// UTF-16 code unit at `utf16Index`; the text's size when the index is past its end. Sequences
// are Unicode's grapheme clusters (from Pango, loaded on first use); without Pango, code points.
size_t composedSequenceStart(const std::string& utf8, size_t utf16Index);

} // namespace pellum2d
