// The compressed-texture readers (PVR v2 and v3, ETC1 and ETC2 PKM, ASTC, DDS) behind their
// signatures: the first input byte picks the container, whose magic is written over the rest so
// that every run reaches a reader's header and level arithmetic.
#include "FuzzSupport.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    pellum2d::fuzz::useEveryImageFormat();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const uint8_t kind = data[0] % 6;
    std::vector<uint8_t> bytes(data + 1, data + size);
    static const struct {
        size_t at;
        const char* magic;
        size_t length;
        size_t minimum;
    } kMagic[] = {
        {44, "PVR!", 4, 52},       {0, "PVR\x03", 4, 52}, {0, "PKM 10", 6, 16},
        {0, "PKM 20", 6, 16},      {0, "\x13\xAB\xA1\x5C", 4, 16}, {0, "DDS ", 4, 128},
    };
    const auto& m = kMagic[kind];
    if (bytes.size() < m.minimum) bytes.resize(m.minimum);
    memcpy(bytes.data() + m.at, m.magic, m.length);
    auto* image = new pellum2d::Image();
    if (image->initWithImageData(bytes.data(), static_cast<ssize_t>(bytes.size())))
        pellum2d::fuzz::checkDecodedImage(*image);
    image->release();
    return 0;
}
