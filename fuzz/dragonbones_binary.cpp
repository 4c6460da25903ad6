// Fuzz target: DragonBones binary ("DBDT") data, read in place, built and played.
#include "DragonBonesFuzz.h"

#include <cstdint>

namespace {

// Pooled objects outlive their factory; emptying the pools after every input keeps the leak
// check to objects that are really lost.
struct EmptyPools {
    ~EmptyPools() { dragonBones::BaseObject::clearPool(0); }
};

} // namespace
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    EmptyPools emptyPools;
    const auto* bytes = reinterpret_cast<const char*>(data);
    // JSON data has its own target.
    if (size < 4 || std::memcmp(bytes, "DBDT", 4) != 0) return 0;
    dbtest::TestFactory factory;
    const std::string name = "fuzz";
    if (factory.parseDragonBonesData(bytes, size, name, 1.0f) != nullptr) dbfuzz::playEverything(factory, name);
    return 0;
}
