// Base64 decoding of inline data such as "data:" image URLs.
#pragma once

namespace pellum2d {

// Decodes inLength bytes of base64 text into a new buffer stored in *out (free it with free)
// and returns the decoded length. Bytes outside the alphabet are skipped. On an incomplete
// encoding *out is null and 0 is returned.
int base64Decode(const unsigned char* in, unsigned int inLength, unsigned char** out);

// Decodes into a caller buffer of at least inLength / 4 * 3 + 1 bytes and stores the count in
// *outLength. Returns 0, or 1 when the text ends with a single value before its "=".
int _base64Decode(const unsigned char* in, unsigned int inLength, unsigned char* out,
                  unsigned int* outLength);

} // namespace pellum2d
