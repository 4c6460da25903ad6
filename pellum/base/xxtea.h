// XXTEA (Corrected Block TEA) decryption of encrypted script files.
#pragma once

#include <cstdint>

namespace pellum2d {

// Decrypts data with a 16-byte key (a shorter key is padded with zero bytes, a longer one
// cut). Returns a malloc'ed buffer holding the clear text plus a terminating zero byte and
// stores the clear text's length in *resultLength; returns null (length 0) when the data is
// too short or the decrypted length word is implausible, which is what a wrong key gives.
unsigned char* xxtea_decrypt(const unsigned char* data, uint32_t dataLength, const unsigned char* key,
                             uint32_t keyLength, uint32_t* resultLength);

} // namespace pellum2d
