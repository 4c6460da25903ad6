// The PMZ container on any bytes that pass its signature test: header checks, the in-place
// unscrambling of "PMZp" and the one-shot inflation into the claimed length.
#include "FuzzSupport.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    pellum2d::fuzz::useEveryImageFormat();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!pellum2d::ZipUtils::isPMZBuffer(data, static_cast<ssize_t>(size))) return 0;
    std::vector<unsigned char> container(data, data + size);
    unsigned char* out = nullptr;
    const int length = pellum2d::ZipUtils::inflatePMZBuffer(container.data(), static_cast<ssize_t>(size), &out);
    if ((length >= 0) != (out != nullptr)) abort();
    volatile unsigned sum = 0;
    for (int i = 0; i < length; ++i) sum += out[i];
    free(out);
    return 0;
}
