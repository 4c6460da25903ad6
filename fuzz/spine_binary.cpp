// Fuzz target: the binary skeleton reader, then the skeleton it accepted posed and animated.
#include <cstddef>
#include <cstdint>

#include "SpineFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static spinefuzz::Loader* loader = new spinefuzz::Loader();
    spine::SkeletonBinary binary(&loader->attachments);
    spinefuzz::exercise(binary.readSkeletonData(data, static_cast<int>(size)));
    return 0;
}
