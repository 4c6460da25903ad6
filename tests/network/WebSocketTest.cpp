// The WebSocket connection's platform layer where a script cannot reach it: when no thread can be
// started for the network, a connection ends with its error and close events instead of an
// exception that would end the program; a server slow to answer the opening handshake is waited
// for, one that never answers fails the connection as timed out, and a close while opening ends it
// without an error (tests/network/ws_stall_peer.py).
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "PeerProcess.h"
#include "ProgramScheduler.h"
#include "network/PMWebSocket.h"
#include "network/PMWebSocketTransport.h"
#include "platform/PMApplication.h"
#include "platform/PMFileUtils.h"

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

// Every event of one transport, in order: "open", "text <text>", "binary", "failed <text>", "closed".
class Recorder : public WebSocketTransport::Listener {
public:
    void onOpened(const std::string&) override { log += "open,"; }
    void onText(const char* bytes, size_t length) override { log += "text " + std::string(bytes, length) + ","; }
    void onBinary(const char*, size_t) override { log += "binary,"; }
    void onFailed(const std::string& description) override { log += "failed " + description + ","; }
    void onClosed() override { log += "closed,"; }
    std::string log;
};

// Longer than libwebsockets' own wait for the server's answer (5 seconds), which used to end a
// connection whose server was merely busy, reported as "connection lost".
constexpr unsigned kSlowSeconds = 6;

TEST(WebSocketTest, OpeningWaitsForSlowServersTimesOutOnSilentOnesAndClosesQuietly)
{
    char folder[] = "/tmp/pellum_ws_stall_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    PeerProcess peer;
    ASSERT_EQ(peer.start(std::string(PELLUM_SOURCE_DIR) + "/tests/network/ws_stall_peer.py",
                         {folder, std::to_string(kSlowSeconds)}, 60.0),
              "ready");
    std::ifstream in(std::string(folder) + "/peer.json");
    std::stringstream json;
    json << in.rdbuf();
    Application::_scheduler = programScheduler();

    const std::string timedOut = "failed timed out: the connection did not open within " +
                                 std::to_string(kSlowSeconds) + " seconds,closed,";
    struct Case {
        const char* server;
        unsigned openingTimeoutSeconds; // 0: the default
        bool closeWhileOpening;
        std::string events;
    };
    const Case cases[] = {
        // Answered after kSlowSeconds: the default time-out leaves room for a busy server.
        {"late", 0, false, "open,text hello,closed,"},
        // Never answered, at each step of opening: the TCP connection, TLS, the HTTP upgrade.
        {"unanswered", kSlowSeconds, false, timedOut},
        {"silentTls", kSlowSeconds, false, timedOut},
        {"silent", kSlowSeconds, false, timedOut},
        // Closed by its owner at those steps: nothing failed, so only the close is reported.
        {"unanswered", 0, true, "closed,"},
        {"silentTls", 0, true, "closed,"},
        {"silent", 0, true, "closed,"},
    };
    // All at once, on the one network thread.
    std::vector<std::unique_ptr<Recorder>> recorders;
    std::vector<std::shared_ptr<WebSocketTransport>> transports;
    for (const Case& c : cases) {
        WebSocketTransport::Options options;
        options.url = peerField(json.str(), c.server);
        options.maxMessageBytes = 1024;
        if (c.openingTimeoutSeconds != 0) options.openingTimeoutSeconds = c.openingTimeoutSeconds;
        recorders.emplace_back(new Recorder());
        transports.push_back(WebSocketTransport::open(options, recorders.back().get()));
    }
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::seconds(60);
    bool closed = false;
    auto allClosed = [&] {
        for (const auto& recorder : recorders)
            if (recorder->log.find("closed,") == std::string::npos) return false;
        return true;
    };
    while (!allClosed() && std::chrono::steady_clock::now() < deadline) {
        // Any step will do, whichever the connection has reached by now.
        if (!closed && std::chrono::steady_clock::now() > start + std::chrono::seconds(1)) {
            closed = true;
            for (size_t i = 0; i < transports.size(); ++i)
                if (cases[i].closeWhileOpening) transports[i]->close();
        }
        programScheduler()->update(0.016f);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (size_t i = 0; i < transports.size(); ++i) {
        EXPECT_EQ(recorders[i]->log, cases[i].events) << cases[i].server;
        EXPECT_EQ(transports[i]->getReadyState(), WebSocketTransport::State::CLOSED) << cases[i].server;
        transports[i]->detach();
    }
    peer.stop();
    FileUtils::getInstance()->removeDirectory(folder);
    Application::_scheduler.reset();
}

} // namespace
} // namespace network
} // namespace pellum2d
