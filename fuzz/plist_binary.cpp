// Binary property lists ("bplist00") from bytes: the reader on its own, then through the file
// service, which picks it by the leading magic.
#include "platform/PMBinaryPlist.h"
#include "platform/PMFileUtils.h"

#include <climits>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    pellum2d::Value value;
    std::string error;
    if (!pellum2d::readBinaryPlist(bytes, size, &value, &error) && error.empty()) abort();
    if (size <= INT_MAX) {
        pellum2d::ValueMap map = pellum2d::FileUtils::getInstance()->getValueMapFromData(bytes, static_cast<int>(size));
        (void)map;
    }
    return 0;
}
