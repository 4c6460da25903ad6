// Fuzz target: the JSON skeleton reader, then the skeleton it accepted posed and animated.
#include <cstddef>
#include <cstdint>
#include <string>

#include "SpineFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static spinefuzz::Loader* loader = new spinefuzz::Loader();
    std::string text(reinterpret_cast<const char*>(data), size);
    spine::SkeletonJson json(&loader->attachments);
    spinefuzz::exercise(json.readSkeletonData(text.c_str()));
    return 0;
}
