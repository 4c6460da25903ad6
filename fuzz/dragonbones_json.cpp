// Fuzz target: DragonBones JSON data and texture-atlas descriptions, read, built and played.
#include "DragonBonesFuzz.h"

#include <cstdint>

namespace {

// Pooled objects outlive their factory; emptying the pools after every input keeps the leak
// check to objects that are really lost.
struct EmptyPools {
    ~EmptyPools() { dragonBones::BaseObject::clearPool(0); }
};

} // namespace
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    EmptyPools emptyPools;
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Binary data has its own target.
    if (text.compare(0, 4, "DBDT") == 0) return 0;
    dbtest::TestFactory factory;
    if (factory.parseDragonBonesData(text.c_str(), text.size(), "fuzz", 1.0f) != nullptr) {
        dbfuzz::playEverything(factory, "fuzz");
    }
    dbtest::TestAtlas atlas;
    dragonBones::JSONDataParser parser;
    parser.parseTextureAtlasData(text.c_str(), &atlas, 1.0f);
    return 0;
}
