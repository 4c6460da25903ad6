// The host bridge's "callFunc:" on any text: the JSON request parsed and handed to the handler
// it names (notifications, the notch height, clipboard copy and the stubs), with the writable
// folder in a temporary place.
#include "app/GameManager.h"
#include "app/IOSHelper.h"
#include "platform/PMFileUtils.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {
std::string s_writable;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char pattern[] = "/tmp/pellum-fuzz-bridge-XXXXXX";
    if (!mkdtemp(pattern)) abort();
    s_writable = std::string(pattern) + "/";
    atexit([] { std::filesystem::remove_all(s_writable); });
    pellum2d::FileUtils::getInstance()->setWritablePath(s_writable);
    pellum2d::IOSHelper::getInstance()->initFuncs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string answer = pellum2d::GameManager::callFunc(std::string(reinterpret_cast<const char*>(data), size));
    (void)answer;
    return 0;
}
