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
    // The reader keeps accepted blocks, so it is given one of its own.
    char* block = new char[size > 0 ? size : 1];
    if (size > 0) std::memcpy(block, data, size);
    dbtest::TestFactory factory;
    std::string name = "fuzz";
    if (size < 4 || std::memcmp(block, "DBDT", 4) != 0 ||
        factory.parseDragonBonesData(block, size, name, 1.0f) == nullptr) {
        delete[] block;
        return 0;
    }
    // Accepted data without armatures leaves the block with the caller.
    if (factory.getDragonBonesData(name)->arrayBlock != block) delete[] block;
    dbfuzz::playEverything(factory, name);
    return 0;
}
