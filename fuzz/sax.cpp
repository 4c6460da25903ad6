// The SAX parser as the script plist parser drives it: any text through SAXParser to the JSON
// text PlistParser.parse builds from its events.
#include "manual/jsb_plist_parser.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string json = pellum2d::jsbinternal::plistTextToJson(std::string(reinterpret_cast<const char*>(data), size));
    (void)json;
    return 0;
}
