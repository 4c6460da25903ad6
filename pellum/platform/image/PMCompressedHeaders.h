// Header tests and field readers for the 16-byte ETC1/ETC2 PKM and ASTC file headers. Each
// reads exactly the first 16 bytes; the caller makes sure they are there.
#pragma once

namespace pellum2d {

bool etc1_pkm_is_valid(const unsigned char* header);
unsigned short etc1_pkm_get_width(const unsigned char* header);
unsigned short etc1_pkm_get_height(const unsigned char* header);

bool etc2_pkm_is_valid(const unsigned char* header);
unsigned short etc2_pkm_get_width(const unsigned char* header);
unsigned short etc2_pkm_get_height(const unsigned char* header);
unsigned short etc2_pkm_get_format(const unsigned char* header);

bool astcIsValid(const unsigned char* header);
int astcGetWidth(const unsigned char* header);
int astcGetHeight(const unsigned char* header);

} // namespace pellum2d
