// The host event script (gameapp --events) on any text.
#include "platform/linux/PMHostEventScript.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    pellum2d::HostEventScript script;
    std::string error;
    const bool ok = script.parse(std::string(reinterpret_cast<const char*>(data), size), &error);
    if (ok) {
        unsigned long last = 0;
        for (const auto& event : script.events()) last = event.frame > last ? event.frame : last;
        // Frames come out in order; asking for the last one drains them all.
        script.take(last);
    }
    return 0;
}
