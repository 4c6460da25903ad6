// Property lists from bytes: FileUtils::getValueMapFromData on any text.
#include "platform/PMFileUtils.h"

#include <climits>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > INT_MAX) return 0;
    pellum2d::ValueMap map =
        pellum2d::FileUtils::getInstance()->getValueMapFromData(reinterpret_cast<const char*>(data), static_cast<int>(size));
    (void)map;
    return 0;
}
