// Fuzz target: the atlas text reader and region lookups on what it built.
#include <cstddef>
#include <cstdint>

#include "spine/spine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    spine::Atlas atlas(reinterpret_cast<const char*>(data), static_cast<int>(size), "dir", nullptr, false);
    for (size_t i = 0; i < atlas.getRegions().size(); ++i) atlas.findRegion(atlas.getRegions()[i]->name);
    return 0;
}
