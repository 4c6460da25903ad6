// The WebSocket connection's platform layer where a script cannot reach it: when no thread can be
// started for the network, a connection ends with its error and close events instead of an
// exception that would end the program.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "ProgramScheduler.h"
#include "network/PMWebSocket.h"
#include "platform/PMApplication.h"

namespace pellum2d {
namespace network {
namespace {

class Events : public WebSocket::Delegate {
public:
    void onOpen(WebSocket*) override { log += "open,"; }
    void onMessage(WebSocket*, const WebSocket::Data&) override { log += "message,"; }
    void onClose(WebSocket*) override { log += "close,"; }
    void onError(WebSocket*, const WebSocket::ErrorCode&) override { log += "error,"; }
    std::string log;
};

// The address space this process uses now, in bytes.
rlim_t addressSpaceInUse()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, 7, "VmSize:") == 0) return static_cast<rlim_t>(std::strtoull(line.c_str() + 7, nullptr, 10)) * 1024;
    }
    return 0;
}

// Runs in a child process: with no room left for a thread's stack, the connection fails.
void connectWithoutRoomForAThread()
{
    Application::_scheduler = programScheduler();
    Events events;
    auto* ws = new WebSocket();
    // Room for the heap to grow a little, not for a thread's stack of several megabytes.
    const rlimit limit{addressSpaceInUse() + 2 * 1024 * 1024, RLIM_INFINITY};
    if (setrlimit(RLIMIT_AS, &limit) != 0) std::exit(2);
    if (!ws->init(events, "ws://127.0.0.1:9/")) std::exit(3);
    for (int i = 0; i < 100 && events.log.find("close,") == std::string::npos; ++i) {
        programScheduler()->update(0.016f);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::fprintf(stderr, "events: %s state: %d\n", events.log.c_str(), static_cast<int>(ws->getReadyState()));
    std::exit(events.log == "error,close," && ws->getReadyState() == WebSocket::State::CLOSED ? 0 : 1);
}

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's own bookkeeping needs address space of its own.
TEST(WebSocketDeathTest, DISABLED_NoThreadForTheNetworkIsAnErrorEvent)
#else
TEST(WebSocketDeathTest, NoThreadForTheNetworkIsAnErrorEvent)
#endif
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(connectWithoutRoomForAThread(), ::testing::ExitedWithCode(0), "events: error,close, state: 3");
}

} // namespace
} // namespace network
} // namespace pellum2d
