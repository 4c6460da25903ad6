// The Socket.IO client against real servers (tests/network/sio_peer.py): socket.io 0.9 and 2 on
// 127.0.0.1 and [::1], a TLS one, scripted servers of both protocols, and servers that answer
// the handshake badly. The test thread plays the main thread by draining the shared scheduler;
// every wait has a deadline. A monitor client hears which disconnects the servers saw.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "PeerProcess.h"
#include "ProgramScheduler.h"
#include "network/PMHttpClient.h"
#include "network/PMSIOClientImpl.h"
#include "network/PMSocketIO.h"
#include "platform/PMApplication.h"
#include "platform/PMFileUtils.h"

namespace pellum2d {
namespace network {
namespace {

using Clock = std::chrono::steady_clock;

// Every call the client makes, in order: "event <name> <data>", "message <data>", "error <text>",
// "close".
class Recorder : public SocketIO::SIODelegate {
public:
    // The scripted server tests compare whole logs that contain no such entry, so a call to this
    // method makes them fail. They see a connect as "event connect " instead.
    void onConnect(SIOClient*) override { log.push_back("onConnect"); }
    void onMessage(SIOClient*, const std::string& data) override { log.push_back("message " + data); }
    void onClose(SIOClient*) override { log.push_back("close"); }
    void onError(SIOClient*, const std::string& data) override { log.push_back("error " + data); }
    void fireEventToScript(SIOClient*, const std::string& name, const std::string& data) override
    {
        log.push_back("event " + name + " " + data);
    }

    // Compares whole entries, so an event without data needs its trailing space, as in "event
    // connect ".
    bool has(const std::string& entry) const { return std::find(log.begin(), log.end(), entry) != log.end(); }
    size_t count(const std::string& entry) const { return std::count(log.begin(), log.end(), entry); }
    // The data of the last event of that name, or "(none)".
    std::string last(const std::string& name) const
    {
        // The space after the name keeps "echo" from also matching a longer name that starts the
        // same way.
        const std::string prefix = "event " + name + " ";
        for (auto it = log.rbegin(); it != log.rend(); ++it)
            if (it->compare(0, prefix.size(), prefix) == 0) return it->substr(prefix.size());
        // Differs from the empty text that an event without data returns, so callers can wait for
        // the event to arrive.
        return "(none)";
    }
    std::string joined() const
    {
        std::string all;
        for (const std::string& entry : log) all += entry + " | ";
        return all;
    }

    // Some entries are added during the call itself: an emit before the connection is up logs its
    // error with no scheduler pass in between.
    std::vector<std::string> log;
};

// One peer process serves the whole suite, and its addresses stay in s_json. Recorders, clients
// and the monitor belong to a single test, because GoogleTest creates a new fixture object for
// each. Tests open clients through connect(), let pumpUntil() deliver the callbacks, and leave the
// closing of what remains to TearDown().
class SocketIOTest : public ::testing::Test {
protected:
    static PeerProcess s_peer;
    static std::string s_folder, s_json;

    // A failure here just returns and leaves s_json empty. SetUp() then finds no "v2" address and
    // fails each test with a message.
    static void SetUpTestSuite()
    {
        // mkdtemp() writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char folder[] = "/tmp/pellum_sio_XXXXXX";
        if (mkdtemp(folder) == nullptr) return;
        s_folder = folder;
        const std::string script = std::string(PELLUM_SOURCE_DIR) + "/tests/network/sio_peer.py";
        // The peer must have finished peer.json before it prints "ready", because the file is read
        // once, right after this line.
        if (s_peer.start(script, {s_folder}, 60.0) != "ready") return;
        std::ifstream in(s_folder + "/peer.json");
        std::stringstream json;
        json << in.rdbuf();
        s_json = json.str();
    }

    static void TearDownTestSuite()
    {
        // The peer ends before its folder is removed, so it cannot write there during or after the
        // removal.
        s_peer.stop();
        if (!s_folder.empty()) FileUtils::getInstance()->removeDirectory(s_folder);
    }

    void SetUp() override
    {
        // A fatal failure in SetUp() makes GoogleTest skip the test body, so the tests can rely on
        // a running peer.
        ASSERT_FALSE(peer("v2").empty()) << "the test peer did not start";
        Application::_scheduler = programScheduler();
        ASSERT_NE(HttpClient::getInstance(), nullptr);
    }

    void TearDown() override
    {
        // Whatever a test leaves open ends here, so the next one starts with no transport.
        for (SIOClient* client : _clients) {
            // For a client that is still connecting nothing is requested here; the wait below
            // covers its transport too.
            if (client->isConnected()) client->disconnect();
        }
        // Closing takes scheduler passes, so the clients are kept until none has a transport left
        // or 20 seconds have passed.
        pumpUntil([&] {
            for (SIOClient* client : _clients)
                if (client->getTransport() != nullptr) return false;
            return true;
        });
        // Balances the retain() in connect(). It comes after the wait, which still calls
        // getTransport() on each client.
        for (SIOClient* client : _clients) client->release();
        // Drops just the application's reference; programScheduler() keeps the scheduler alive for
        // the next test.
        Application::_scheduler.reset();
    }

    static std::string peer(const std::string& name) { return peerField(s_json, name); }

    // Runs the main thread until `done`, advancing timers by `dt` per pass.
    static bool pumpUntil(const std::function<bool()>& done, double seconds = 20.0, float dt = 0.016f)
    {
        // The deadline follows the real clock, whatever dt claims. With the default dt a pass
        // advances timers by 16 ms but sleeps for about 2 ms, so timers driven by dt can run ahead
        // of real time.
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < deadline) {
            programScheduler()->update(dt);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Looks once more, so a condition that came true during the last sleep still counts.
        return done();
    }

    // Delegates live to the end of TearDown, which closes what a test left open.
    Recorder& recorder()
    {
        // Each recorder has its own allocation, so references handed out earlier stay valid when
        // the vector grows.
        _recorders.emplace_back(new Recorder());
        return *_recorders.back();
    }

    // A client kept by the test until the end (its transport gives its first reference up).
    SIOClient* connect(const std::string& uri, Recorder& delegate, const std::string& ca = "")
    {
        SIOClient* client = SocketIO::connect(uri, delegate, ca);
        if (client != nullptr) {
            // Taken straight after connecting, before a scheduler pass can close the transport and
            // give up the first reference.
            client->retain();
            _clients.push_back(client);
        }
        return client;
    }

    // The monitor hears every disconnect the servers see, as JSON {server, nsp, reason}.
    Recorder& monitor()
    {
        // Connects on the first call in a test; later calls return the same recorder. It must be
        // connected before the disconnect under test, or that report could be missed.
        if (_monitor == nullptr) {
            _monitor = &recorder();
            SIOClient* client = connect("http://" + peer("monitor") + "/monitor", *_monitor);
            EXPECT_TRUE(pumpUntil([&] { return client->isConnected(); })) << _monitor->joined();
        }
        return *_monitor;
    }

    // Needs an earlier call to monitor() in the same test, because _monitor is null until then.
    bool seen(const std::string& server, const std::string& nsp, const std::string& reason)
    {
        // The report arrives as a JSON string that itself holds JSON, so its inner quotes carry
        // backslashes. The whole entry is compared, which fixes the field order as server, nsp,
        // reason.
        const std::string entry = "event seen \"{\\\"server\\\":\\\"" + server + "\\\",\\\"nsp\\\":\\\"" + nsp +
                                  "\\\",\\\"reason\\\":\\\"" + reason + "\\\"}\"";
        return pumpUntil([&] { return _monitor->has(entry); });
    }

    std::vector<std::unique_ptr<Recorder>> _recorders;
    // Holds one reference per entry, which TearDown() releases.
    std::vector<SIOClient*> _clients;
    Recorder* _monitor = nullptr;
};

PeerProcess SocketIOTest::s_peer;
std::string SocketIOTest::s_folder, SocketIOTest::s_json;

// What differs between the two server versions, so that one test body can run against both. The
// name is also the key of the address in peer.json.
struct Server {
    const char* name;
    const char* disconnectReason;      // what the server says when the client's packet arrives
    const char* leaveReason;           // the same for leaving one namespace
    const char* echoedMessage;         // how `send("hi")` comes back
};
const Server kServers[] = {
    {"v09", "booted", "packet", "event message hi"},
    {"v2", "client namespace disconnect", "client namespace disconnect", "event message \"hi\""},
};

// Runs two servers with three schemes, six connections in all. Each one must close fully before
// the next opens, so that every round starts with a transport of its own.
TEST_F(SocketIOTest, DefaultEndpointWithAndWithoutScheme)
{
    for (const Server& server : kServers) {
        for (const std::string& scheme : {"http://", "", "ws://"}) {
            SCOPED_TRACE(std::string(server.name) + " " + scheme);
            Recorder& events = recorder();
            SIOClient* client = connect(scheme + peer(server.name), events);
            ASSERT_NE(client, nullptr);
            EXPECT_EQ(client->getPath(), "/");
            ASSERT_TRUE(pumpUntil([&] { return events.has("event news {\"a\":1}"); })) << events.joined();
            EXPECT_TRUE(client->isConnected());
            EXPECT_TRUE(events.has("event connect "));
            client->emit("echo", "h\xC3\xA9llo");
            client->send("hi");
            // The echo was sent before this message, so once the message is back the next line
            // reads the echo's answer without a wait of its own.
            ASSERT_TRUE(pumpUntil([&] { return events.has(server.echoedMessage); })) << events.joined();
            EXPECT_EQ(events.last("echo"), "\"h\xC3\xA9llo\"");
            // Messages reach the delegate's onMessage too.
            EXPECT_TRUE(events.has("message {\"a\":1}") || std::string(server.name) == "v09") << events.joined();

            // Connected before the disconnect so that the server's report of it is heard.
            monitor();
            client->disconnect();
            // The client counts as disconnected at once, while its "close" callback comes with a
            // later scheduler pass.
            EXPECT_FALSE(client->isConnected());
            ASSERT_TRUE(pumpUntil([&] { return events.has("close"); })) << events.joined();
            EXPECT_TRUE(seen(server.name, "/", server.disconnectReason)) << _monitor->joined();
            EXPECT_EQ(events.count("close"), 1u);
            // After the close the address must no longer lead to a transport, or a later connect
            // could join a dead one.
            EXPECT_EQ(SocketIO::getInstance()->getSocket(peer(server.name)), nullptr);
        }
    }
}

// Follows one transport through two endpoints: the second connect joins it, leaving one endpoint
// keeps it, and leaving the last one ends it.
TEST_F(SocketIOTest, NamespacesShareOneTransport)
{
    for (const Server& server : kServers) {
        SCOPED_TRACE(server.name);
        monitor();
        Recorder& chat = recorder();
        Recorder& bye = recorder();
        SIOClient* chatClient = connect("http://" + peer(server.name) + "/chat", chat);
        // The first transport has to be open before the second connect, because connects made
        // earlier than that each get their own.
        ASSERT_TRUE(pumpUntil([&] { return chat.has("event news {\"a\":1}"); })) << chat.joined();
        EXPECT_TRUE(chatClient->isConnected());
        SIOClientImpl* transport = SocketIO::getInstance()->getSocket(peer(server.name));
        ASSERT_NE(transport, nullptr);

        SIOClient* byeClient = connect("http://" + peer(server.name) + "/bye", bye);
        ASSERT_TRUE(pumpUntil([&] { return byeClient->isConnected(); })) << bye.joined();
        EXPECT_EQ(SocketIO::getInstance()->getSocket(peer(server.name)), transport);
        EXPECT_EQ(transport->getClient("/bye"), byeClient);

        // Leaving one of two endpoints keeps the transport.
        byeClient->disconnect();
        EXPECT_TRUE(seen(server.name, "/bye", server.leaveReason)) << _monitor->joined();
        EXPECT_EQ(transport->getClient("/bye"), nullptr);
        chatClient->emit("echo", "still");
        ASSERT_TRUE(pumpUntil([&] { return chat.has("event echo \"still\""); })) << chat.joined();
        // Leaving one endpoint of a shared transport brings no "close" to that client, though its
        // later emits are refused.
        EXPECT_FALSE(bye.has("close"));
        byeClient->emit("echo", "gone");
        // Read without a scheduler pass, since the refusal is reported during emit().
        EXPECT_EQ(bye.log.back(), "error Client not yet connected");

        // Leaving the last one ends it.
        chatClient->disconnect();
        ASSERT_TRUE(pumpUntil([&] { return chat.has("close"); })) << chat.joined();
        EXPECT_EQ(SocketIO::getInstance()->getSocket(peer(server.name)), nullptr);
    }
}

// The host is an IPv6 address in brackets, so the colons inside it must not be taken for the start
// of the port.
TEST_F(SocketIOTest, IPv6Host)
{
    Recorder& events = recorder();
    SIOClient* client = connect("http://" + peer("v2six") + "/chat", events);
    ASSERT_NE(client, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return events.has("event news {\"a\":1}"); })) << events.joined();
    EXPECT_TRUE(client->isConnected());
}

TEST_F(SocketIOTest, EmitBeforeConnectIsRefusedAndNotSent)
{
    for (const Server& server : kServers) {
        SCOPED_TRACE(server.name);
        Recorder& events = recorder();
        SIOClient* client = connect(peer(server.name), events);
        client->emit("echo", "early");
        client->send("early");
        // Both refusals are expected before the scheduler has run, one for each call.
        EXPECT_EQ(events.log, std::vector<std::string>({"error Client not yet connected", "error Client not yet connected"}));
        ASSERT_TRUE(pumpUntil([&] { return client->isConnected(); })) << events.joined();
        client->emit("echo", "late");
        ASSERT_TRUE(pumpUntil([&] { return events.has("event echo \"late\""); })) << events.joined();
        // "late" has already come back, so an "early" sent ahead of it would have been echoed by
        // now.
        EXPECT_FALSE(events.has("event echo \"early\""));
        client->disconnect();
        ASSERT_TRUE(pumpUntil([&] { return events.has("close"); }));
    }
}

// Checks that heartbeats follow the real clock and not the dt passed to the scheduler. A dt of 0
// is used while connecting and measuring, so that timers driven by dt stand still.
TEST_F(SocketIOTest, HeartbeatEveryNineTenthsOfTheHandshakeValueOfTheClock)
{
    struct Expect {
        const char* server;
        int timeout;
        Recorder* events;
        SIOClient* client;
    };
    std::vector<Expect> servers = {{"v09", 60, nullptr, nullptr}, {"v1", 1, nullptr, nullptr},
                                   {"v2", 10, nullptr, nullptr}};
    // All connect first and are measured together, so one waiting period serves the three servers.
    for (Expect& e : servers) {
        e.events = &recorder();
        e.client = connect(peer(e.server), *e.events);
    }
    ASSERT_TRUE(pumpUntil([&] {
        return std::all_of(servers.begin(), servers.end(), [](const Expect& e) { return e.client->isConnected(); });
    }, 20.0, 0.0f));
    for (Expect& e : servers) {
        SCOPED_TRACE(e.server);
        SIOClientImpl* transport = SocketIO::getInstance()->getSocket(peer(e.server));
        ASSERT_NE(transport, nullptr);
        EXPECT_EQ(transport->getHeartbeat(), 2);
        EXPECT_EQ(transport->getTimeout(), e.timeout);
    }

    // Frames that claim seconds of work send no heartbeat; 1.8 s of the clock sends one.
    for (int frame = 0; frame < 4; ++frame) programScheduler()->update(5.0f);
    // A handshake value of 2 s gives an interval of 0.9 * 2 = 1.8 s. Beats fall at about 1.8 s and
    // 3.6 s and the third at 5.4 s, so 3.9 s leaves room on both sides of the expected two.
    const auto start = Clock::now();
    pumpUntil([&] { return Clock::now() - start > std::chrono::milliseconds(3900); }, 5.0, 0.0f);
    // Every report is requested before the first is awaited, so a slow answer from one server does
    // not give another time for a third beat.
    for (Expect& e : servers) e.client->emit("report", "");
    for (Expect& e : servers) {
        SCOPED_TRACE(e.server);
        ASSERT_TRUE(pumpUntil([&] { return e.events->last("report") != "(none)"; }, 20.0, 0.0f)) << e.events->joined();
        const std::string report = e.events->last("report");
        // Counts list entries by commas, with one comma outside the list. Two beats give 2 commas,
        // and 2 - 1 + 1 = 2. An empty list gives 1 comma, and 1 - 1 + 0 = 0.
        const size_t beats = std::count(report.begin(), report.end(), ',') - 1 + (report.find("[]") == std::string::npos);
        EXPECT_EQ(beats, 2u) << report;
        EXPECT_FALSE(e.events->has("close"));
        e.client->disconnect();
        ASSERT_TRUE(pumpUntil([&] { return e.events->has("close"); }));
    }
}

TEST_F(SocketIOTest, SecondConnectToTheSameEndpointReplacesTheTransport)
{
    monitor();
    Recorder& first = recorder();
    Recorder& second = recorder();
    SIOClient* a = connect(peer("v2") + "/chat", first);
    ASSERT_TRUE(pumpUntil([&] { return a->isConnected(); })) << first.joined();
    // Kept for comparing addresses; it must not be used after the replacement, when this transport
    // may be gone.
    SIOClientImpl* old = SocketIO::getInstance()->getSocket(peer("v2"));
    SIOClient* b = connect(peer("v2") + "/chat", second);
    // The first client is cut off within the second connect() call, but its "close" is awaited
    // below.
    EXPECT_FALSE(a->isConnected());
    ASSERT_TRUE(pumpUntil([&] { return b->isConnected() && first.has("close"); })) << second.joined();
    // The old client used /chat, yet the server also reports the end of "/", which shows that the
    // whole connection went and not just one endpoint.
    EXPECT_TRUE(seen("v2", "/", "client namespace disconnect")) << _monitor->joined();
    SIOClientImpl* now = SocketIO::getInstance()->getSocket(peer("v2"));
    EXPECT_NE(now, nullptr);
    EXPECT_NE(now, old);
    b->emit("echo", "new");
    ASSERT_TRUE(pumpUntil([&] { return second.has("event echo \"new\""); })) << second.joined();
}

// Each failure must give exactly two callbacks, an error and then a close, and must leave a client
// that refuses further sends.
TEST_F(SocketIOTest, FailedHandshakes)
{
    struct Case {
        const char* peer;
        const char* error; // the start of the error text
    };
    const Case cases[] = {
        {"notfound", ""},
        {"badsid", "the handshake reply has no usable session id"},
        {"closed", "Failed to connect"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.peer);
        Recorder& events = recorder();
        SIOClient* client = connect(peer(c.peer) + "/chat", events);
        ASSERT_TRUE(pumpUntil([&] { return events.has("close"); })) << events.joined();
        ASSERT_EQ(events.log.size(), 2u) << events.joined();
        // 6 is the length of "error ", so the entry is compared up to the end of the expected
        // text. The empty text of "notfound" accepts whatever message follows.
        EXPECT_EQ(events.log[0].compare(0, 6 + strlen(c.error), std::string("error ") + c.error), 0) << events.log[0];
        EXPECT_FALSE(client->isConnected());
        client->emit("echo", "x");
        // This is a third entry, added by the emit after the close.
        EXPECT_EQ(events.log.back(), "error Client not yet connected");
    }
}

TEST_F(SocketIOTest, AddressesThatNameNoServer)
{
    Recorder& events = recorder();
    // 65536 is one above the highest port, 65535. The others have a port that is far too high or
    // not a number, or no host at all. SocketIO::connect() is called directly because there is no
    // client to keep.
    for (const char* uri : {"", "http://127.0.0.1:65536/", "http://127.0.0.1:99999", "http:///chat", "ws://h:x/"})
        EXPECT_EQ(SocketIO::connect(uri, events), nullptr) << uri;
    // The null result is the whole answer: a refused address calls no delegate method, neither
    // error nor close.
    EXPECT_TRUE(events.log.empty());
}

TEST_F(SocketIOTest, SecureConnectionTrustsItsOwnCaFileOnly)
{
    const std::string ca = peerField(s_json, "ca");
    Recorder& trusted = recorder();
    SIOClient* client = connect("https://" + peer("v2tls") + "/chat", trusted, ca);
    ASSERT_TRUE(pumpUntil([&] { return trusted.has("event news {\"a\":1}"); })) << trusted.joined();
    EXPECT_TRUE(client->isConnected());
    client->disconnect();
    // Waits for the full close so that the connections below build new transports and do not join
    // this one.
    ASSERT_TRUE(pumpUntil([&] { return trusted.has("close"); })) << trusted.joined();

    // The CA file stayed with that connection: without one the server is not trusted.
    for (const std::string& scheme : {"wss://", "https://"}) {
        Recorder& untrusted = recorder();
        connect(scheme + peer("v2tls") + "/chat", untrusted);
        ASSERT_TRUE(pumpUntil([&] { return untrusted.has("close"); })) << untrusted.joined();
        // An error and a close and nothing else, so no event may get through before the
        // certificate is refused.
        ASSERT_EQ(untrusted.log.size(), 2u) << untrusted.joined();
        EXPECT_EQ(untrusted.log[0].compare(0, 6, "error "), 0) << untrusted.joined();
    }
}

TEST_F(SocketIOTest, OversizedMessageClosesTheConnection)
{
    Recorder& events = recorder();
    SIOClient* client = connect(peer("v2") + "/chat", events);
    ASSERT_TRUE(pumpUntil([&] { return client->isConnected(); })) << events.joined();
    // Asks for a message of 16 * 1024 * 1024 + 1 = 16777217 bytes, one more than 16 MiB, sending
    // the size as text.
    client->emit("too-big", std::to_string(16 * 1024 * 1024 + 1));
    // Allows 60 seconds, since many megabytes must travel before the client can give up.
    ASSERT_TRUE(pumpUntil([&] { return events.has("close"); }, 60.0)) << events.joined();
    EXPECT_FALSE(events.has("event big"));
}

// What the script engine's end does: open, closing and handshaking transports end at once, each
// client hears its close once, and nothing arrives afterwards (not even the handshake's reply).
TEST_F(SocketIOTest, CloseAllEndsEveryTransportAtOnce)
{
    Recorder& open = recorder();
    SIOClient* openClient = connect(peer("v2") + "/chat", open);
    ASSERT_TRUE(pumpUntil([&] { return openClient->isConnected(); })) << open.joined();
    Recorder& closing = recorder();
    SIOClient* closingClient = connect(peer("v09"), closing);
    ASSERT_TRUE(pumpUntil([&] { return closingClient->isConnected(); })) << closing.joined();
    // No scheduler pass follows, so this transport is still closing when closeAll() runs.
    closingClient->disconnect();
    Recorder& handshaking = recorder();
    // Also left without a pass, so the handshake has not been answered from the client's point of
    // view.
    SIOClient* handshakingClient = connect(peer("v2six") + "/chat", handshaking);

    SocketIO::closeAll();
    // Checked without pumping, because closeAll() must deliver each "close" before it returns. The
    // client that was already closing must not hear a second one.
    for (Recorder* events : {&open, &closing, &handshaking}) {
        EXPECT_EQ(events->count("close"), 1u) << events->joined();
        EXPECT_EQ(events->log.back(), "close");
    }
    for (SIOClient* client : {openClient, closingClient, handshakingClient}) {
        EXPECT_EQ(client->getTransport(), nullptr);
        EXPECT_FALSE(client->isConnected());
    }
    EXPECT_EQ(SocketIO::getInstance()->getSocket(peer("v2")), nullptr);
    const size_t heard = open.log.size() + closing.log.size() + handshaking.log.size();
    // The condition is never true, so this runs the scheduler for a full second and gives late
    // replies the chance to arrive.
    pumpUntil([] { return false; }, 1.0);
    // An unchanged total shows that none of the three delegates was called in that second.
    EXPECT_EQ(open.log.size() + closing.log.size() + handshaking.log.size(), heard);
    EXPECT_EQ(SocketIO::getInstance()->getSocket(peer("v2six")), nullptr);
}

TEST_F(SocketIOTest, ScriptedServer09)
{
    Recorder& root = recorder();
    Recorder& chat = recorder();
    SIOClient* rootClient = connect(peer("raw09"), root);
    SIOClient* chatClient = connect(peer("raw09") + "/chat", chat);
    // The script's final event; once it is in, the whole log above it can be compared.
    ASSERT_TRUE(pumpUntil([&] { return root.has("event last 2"); })) << root.joined();
    SIOClientImpl* transport = rootClient->getTransport();
    ASSERT_NE(transport, nullptr);
    // Two connects made before the first transport opened each have a transport of their own.
    EXPECT_NE(chatClient->getTransport(), transport);
    EXPECT_EQ(transport->getClient("/chat"), nullptr);
    EXPECT_EQ(transport->getSessionId(), "rawsid");
    EXPECT_EQ(transport->getHeartbeat(), 30);
    EXPECT_EQ(transport->getTimeout(), 60);
    EXPECT_TRUE(rootClient->isConnected());
    // Whole logs are compared, so order and extra calls matter. Plain and JSON messages reach
    // onMessage first and then come as an event. The two texts that cannot be split arrive under
    // an empty name, which leaves two spaces after "event".
    EXPECT_EQ(root.log, std::vector<std::string>({
                            "event connect ",
                            "event news {\"a\":1}",
                            "message plain text",
                            "event message plain text",
                            "message {\"j\":1}",
                            "event json {\"j\":1}",
                            "event error oops",
                            "event  {\"name\":\"short\"}",
                            "event  {\"name\"",
                            "event last 2",
                        }));
    ASSERT_TRUE(pumpUntil([&] { return chat.has("event news \"hi\""); })) << chat.joined();
    EXPECT_TRUE(chatClient->isConnected());
    EXPECT_EQ(chat.log, std::vector<std::string>({"event connect ", "event news \"hi\""}));

    rootClient->emit("report", "");
    ASSERT_TRUE(pumpUntil([&] { return root.last("report") != "(none)"; })) << root.joined();
    const std::string report = root.last("report");
    // The report is JSON sent as a string, so its quotes carry one backslash in the data, and
    // quotes within the received frames carry more.
    EXPECT_NE(report.find("\\\"url\\\":\\\"/socket.io/1/websocket/rawsid\\\""), std::string::npos) << report;
    // The chat client's own transport asked for its endpoint; the root one sent nothing but the event.
    EXPECT_NE(report.find("\\\"received\\\":[\\\"5:::{\\\\\\\"name\\\\\\\":\\\\\\\"report\\\\\\\""), std::string::npos)
        << report;
}

TEST_F(SocketIOTest, ScriptedServer10)
{
    Recorder& root = recorder();
    SIOClient* rootClient = connect(peer("raw10"), root);
    ASSERT_TRUE(pumpUntil([&] { return root.has("event last 2"); })) << root.joined();
    SIOClientImpl* transport = SocketIO::getInstance()->getSocket(peer("raw10"));
    ASSERT_NE(transport, nullptr);
    EXPECT_EQ(transport->getSessionId(), "raw-sid_1");
    EXPECT_EQ(transport->getHeartbeat(), 30);
    EXPECT_EQ(transport->getTimeout(), 60);
    Recorder& chat = recorder();
    // Made after the transport opened, so this connect joins it, and the endpoint is registered
    // before any scheduler pass.
    SIOClient* chatClient = connect(peer("raw10") + "/chat", chat);
    EXPECT_EQ(transport->getClient("/chat"), chatClient);
    EXPECT_TRUE(rootClient->isConnected());
    // In this protocol each event is followed by a message with the same data, empty for "bare"
    // and 2 for "last". The connect event has no message.
    EXPECT_EQ(root.log, std::vector<std::string>({
                            "event connect ",
                            "event news {\"a\":1}",
                            "message {\"a\":1}",
                            "event bare ",
                            "message ",
                            "event str \"quoted\"",
                            "message \"quoted\"",
                            "event last 2",
                            "message 2",
                        }));
    // The connect packet for /chat went out before this event, so the report can list both in that
    // order.
    rootClient->emit("report", "");
    ASSERT_TRUE(pumpUntil([&] { return root.last("report") != "(none)"; })) << root.joined();
    const std::string report = root.last("report");
    // The session id from the handshake must appear in the URL unchanged, with its dash and
    // underscore.
    EXPECT_NE(report.find("?EIO=2&transport=websocket&sid=raw-sid_1"), std::string::npos) << report;
    // Upgrade first, the answers to ping and pong probes, the new endpoint, then the event.
    EXPECT_NE(report.find("[\\\"5\\\",\\\"3probe\\\",\\\"5\\\",\\\"40/chat,\\\",\\\"42[\\\\\\\"report\\\\\\\",\\\\\\\"\\\\\\\"]\\\"]"),
              std::string::npos)
        << report;
}

} // namespace
} // namespace network
} // namespace pellum2d
