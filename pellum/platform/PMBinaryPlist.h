// Reader of binary property lists ("bplist00"), the form the file service reads besides XML.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/PMValue.h"

namespace pellum2d {

// Whether the bytes start like a binary property list.
bool isBinaryPlist(const char* bytes, size_t size);

// Reads the top object into out: dictionaries become maps (string keys only), arrays vectors,
// integers int (or double when out of int range), reals double, strings UTF-8, booleans bool;
// dates, data, UIDs and null become empty values, as the XML reader gives them. Every offset,
// length and reference is checked against the bytes; nesting is limited and a reference cycle
// is refused. False with the reason on anything malformed.
bool readBinaryPlist(const char* bytes, size_t size, Value* out, std::string* error);

} // namespace pellum2d
