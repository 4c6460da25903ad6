// HTTP client tests against a real HTTP and HTTPS peer on 127.0.0.1 (tests/network/http_peer.py),
// whose certificate the peer makes with openssl. Responses are delivered by draining a
// scheduler on the test thread, which plays the main thread; every wait has a deadline.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "PeerProcess.h"
#include "ProgramScheduler.h"
#include "base/PMScheduler.h"
#include "network/PMHttpClient.h"
#include "network/PMHttpTransfer.h"
#include "platform/PMApplication.h"
#include "platform/PMFileUtils.h"

namespace pellum2d {
namespace network {
namespace {

using Clock = std::chrono::steady_clock;

std::string text(const std::vector<char>& bytes) { return std::string(bytes.begin(), bytes.end()); }

struct Delivered {
    std::string tag;
    bool succeeded = false;
    long code = 0;
    std::string header;
    std::string body;
    std::string error;
    std::thread::id thread;
};

class HttpClientTest : public ::testing::Test {
protected:
    static PeerProcess s_peer;
    static std::string s_folder, s_http, s_https, s_closed, s_der;
    // The client keeps the scheduler it first saw, so the whole program shares one.
    static std::shared_ptr<Scheduler> s_scheduler;

    static void SetUpTestSuite()
    {
        // No assertion here: a failure in the suite set-up would mark every test skipped, so
        // each test's own set-up fails instead (the peer's URLs stay empty).
        if (!s_scheduler) s_scheduler = programScheduler();
        char folder[] = "/tmp/pellum_http_XXXXXX";
        if (mkdtemp(folder) == nullptr) return;
        s_folder = folder;
        const std::string script = std::string(PELLUM_SOURCE_DIR) + "/tests/network/http_peer.py";
        // A loaded machine can take long to start the interpreter and make the certificate.
        if (s_peer.start(script, {s_folder}, 60.0) != "ready") return;
        std::ifstream in(s_folder + "/peer.json");
        std::stringstream json;
        json << in.rdbuf();
        s_http = peerField(json.str(), "http");
        s_https = peerField(json.str(), "https");
        s_closed = peerField(json.str(), "closed");
        s_der = peerField(json.str(), "der");
    }

    static void TearDownTestSuite()
    {
        s_peer.stop();
        if (!s_folder.empty()) FileUtils::getInstance()->removeDirectory(s_folder);
    }

    void SetUp() override
    {
        ASSERT_FALSE(s_http.empty()) << "the test peer did not start";
        Application::_scheduler = s_scheduler;
        _client = HttpClient::getInstance();
        ASSERT_NE(_client, nullptr);
    }

    void TearDown() override { Application::_scheduler.reset(); }

    bool pumpUntil(const std::function<bool()>& done, double seconds = 10.0)
    {
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < deadline) {
            s_scheduler->update(0.016f);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }

    // A request whose callback records the response into `delivered`.
    HttpRequest* makeRequest(const std::string& url, const std::string& tag, HttpRequest::Type type = HttpRequest::Type::GET)
    {
        auto* request = new HttpRequest();
        request->setUrl(url);
        request->setTag(tag);
        request->setRequestType(type);
        request->setResponseCallback([this](HttpClient* client, HttpResponse* response) {
            EXPECT_EQ(client, _client);
            Delivered d;
            d.tag = response->getHttpRequest()->getTag();
            d.succeeded = response->isSucceed();
            d.code = response->getResponseCode();
            d.header = text(*response->getResponseHeader());
            d.body = text(*response->getResponseData());
            d.error = response->getErrorBuffer();
            d.thread = std::this_thread::get_id();
            delivered.push_back(d);
        });
        return request;
    }

    // Sends one immediate request and waits for its response.
    Delivered fetch(HttpRequest* request)
    {
        const size_t before = delivered.size();
        _client->sendImmediate(request);
        EXPECT_TRUE(pumpUntil([&] { return delivered.size() > before; }));
        request->release();
        return delivered.size() > before ? delivered.back() : Delivered();
    }

    HttpClient* _client = nullptr;
    std::vector<Delivered> delivered;
};

PeerProcess HttpClientTest::s_peer;
std::string HttpClientTest::s_folder, HttpClientTest::s_http, HttpClientTest::s_https, HttpClientTest::s_closed,
    HttpClientTest::s_der;
std::shared_ptr<Scheduler> HttpClientTest::s_scheduler;

// The peer's own count, fetched outside the client's workers.
std::string peerGet(const std::string& url)
{
    HttpTransferRequest request;
    request.method = "GET";
    request.url = url;
    request.maxBodyBytes = 1000;
    HttpTransferResult result;
    performHttpTransfer(request, result);
    return std::string(result.body.begin(), result.body.end());
}

TEST_F(HttpClientTest, QueuedRequestsRunOneAtATimeInOrder)
{
    ASSERT_EQ(peerGet(s_http + "reset"), "ok");
    _client->send(nullptr); // starts the worker, queues nothing
    HttpRequest* slow = makeRequest(s_http + "stall?s=0.5", "slow");
    HttpRequest* quick = makeRequest(s_http + "final", "quick");
    const auto start = Clock::now();
    _client->send(slow);
    _client->send(quick);
    ASSERT_TRUE(pumpUntil([&] { return delivered.size() == 2; }));
    EXPECT_GE(std::chrono::duration<double>(Clock::now() - start).count(), 0.5);
    EXPECT_EQ(delivered[0].tag, "slow");
    EXPECT_EQ(delivered[0].body, "late");
    EXPECT_EQ(delivered[1].tag, "quick");
    EXPECT_EQ(delivered[1].body, "final");
    EXPECT_EQ(peerGet(s_http + "stats"), "max_active=1");
    for (const auto& d : delivered) EXPECT_EQ(d.thread, std::this_thread::get_id());
    EXPECT_EQ(slow->getReferenceCount(), 1u);
    EXPECT_EQ(quick->getReferenceCount(), 1u);
    slow->release();
    quick->release();
}

// Eight long polls held by the server (their time-out far away) never hold up a ninth request:
// it is answered while they are all still held, and the server releases them only then.
TEST_F(HttpClientTest, LongPollsHoldUpNoOtherRequest)
{
    std::vector<HttpRequest*> polls;
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 8; ++i) {
            polls.push_back(makeRequest(s_http + "hold", "poll"));
            polls.back()->setTimeout(120);
            _client->sendImmediate(polls.back());
        }
        ASSERT_TRUE(pumpUntil([] { return peerGet(s_http + "held") == "8"; }, 30.0)) << peerGet(s_http + "held");
        HttpRequest* quick = makeRequest(s_http + "final", "quick");
        _client->sendImmediate(quick);
        ASSERT_TRUE(pumpUntil([&] { return !delivered.empty(); }, 30.0));
        quick->release();
        EXPECT_EQ(delivered[0].tag, "quick");
        EXPECT_EQ(delivered[0].body, "final");
        EXPECT_EQ(peerGet(s_http + "held"), "8");
        ASSERT_EQ(peerGet(s_http + "release"), "ok");
        ASSERT_TRUE(pumpUntil([&] { return delivered.size() == 9; }, 30.0));
        for (size_t i = 1; i < delivered.size(); ++i) EXPECT_EQ(delivered[i].body, "released");
        // The second round finds the workers of the first one idle.
        delivered.clear();
    }
    for (HttpRequest* poll : polls) poll->release();
}

TEST_F(HttpClientTest, CancelledTransfersFreeTheirWorkersAtOnce)
{
    // Responses that trickle for a minute, all cancelled.
    const int count = 8;
    std::vector<HttpRequest*> requests;
    for (int i = 0; i < count; ++i) {
        requests.push_back(makeRequest(s_http + "trickle?n=120&ms=500", "trickle"));
        _client->sendImmediate(requests.back());
    }
    ASSERT_TRUE(pumpUntil([] { return peerGet(s_http + "trickling") == std::to_string(count); }, 30.0));
    const auto start = Clock::now();
    for (HttpRequest* request : requests) _client->cancel(request);
    ASSERT_TRUE(pumpUntil([&] { return delivered.size() == requests.size(); }));
    for (const auto& d : delivered) {
        EXPECT_FALSE(d.succeeded);
        EXPECT_EQ(d.code, -1);
        EXPECT_EQ(d.error, "cancelled");
    }
    // The workers are free again: a quick request is answered at once.
    Delivered d = fetch(makeRequest(s_http + "final", "quick"));
    EXPECT_EQ(d.body, "final");
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 3.0);
    EXPECT_TRUE(pumpUntil([] { return peerGet(s_http + "trickling") == "0"; }));
    for (HttpRequest* request : requests) request->release();
}

TEST_F(HttpClientTest, DestroyInstanceStopsAndJoinsEveryWorker)
{
    // Immediate transfers held by the server or trickling, queued ones under way and waiting
    // behind them, then the process-exit stop.
    std::vector<HttpRequest*> requests;
    for (int i = 0; i < 8; ++i) {
        requests.push_back(makeRequest(s_http + "hold", "held"));
        requests.back()->setTimeout(120);
        _client->sendImmediate(requests.back());
    }
    for (int i = 0; i < 2; ++i) {
        requests.push_back(makeRequest(s_http + "trickle?n=120&ms=500", "trickle"));
        _client->sendImmediate(requests.back());
    }
    for (int i = 0; i < 2; ++i) {
        requests.push_back(makeRequest(s_http + "trickle?n=120&ms=500", "queued"));
        _client->send(requests.back());
    }
    ASSERT_TRUE(pumpUntil([] { return peerGet(s_http + "held") == "8" && peerGet(s_http + "trickling") == "3"; }, 30.0));
    const auto start = Clock::now();
    HttpClient::destroyInstance();
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 3.0);
    // Nothing is delivered afterwards, and every reference the client took is given back.
    pumpUntil([] { return false; }, 0.2);
    EXPECT_TRUE(delivered.empty());
    for (HttpRequest* request : requests) {
        EXPECT_EQ(request->getReferenceCount(), 1u);
        request->release();
    }
    EXPECT_EQ(peerGet(s_http + "release"), "ok");
    EXPECT_TRUE(pumpUntil([] { return peerGet(s_http + "trickling") == "0" && peerGet(s_http + "held") == "0"; }));
    // A new client serves the next request.
    _client = HttpClient::getInstance();
    ASSERT_NE(_client, nullptr);
    EXPECT_EQ(fetch(makeRequest(s_http + "final", "quick")).body, "final");
}

TEST_F(HttpClientTest, OutcomesOfOneTransfer)
{
    // A 404 is a success with its status, text and body.
    Delivered d = fetch(makeRequest(s_http + "nf", "nf"));
    EXPECT_TRUE(d.succeeded);
    EXPECT_EQ(d.code, 404);
    EXPECT_EQ(d.body, "nf");
    EXPECT_EQ(d.header.compare(0, 23, "HTTP/1.1 404 Not Found\n"), 0) << d.header;
    EXPECT_STREQ(d.error.c_str(), "");

    d = fetch(makeRequest(s_http + "custom", "custom"));
    EXPECT_EQ(d.code, 200);
    EXPECT_EQ(d.header.compare(0, 16, "HTTP/1.1 200 OK\n"), 0) << d.header;
    EXPECT_NE(d.header.find("\nX-Custom: hello"), std::string::npos) << d.header;
    EXPECT_NE(d.header.back(), '\n');
    EXPECT_EQ(d.body, "ok");

    // Only the last body of a redirect chain.
    d = fetch(makeRequest(s_http + "redirect", "redirect"));
    EXPECT_EQ(d.code, 200);
    EXPECT_EQ(d.body, "final");

    // Nobody listening: no HTTP response at all.
    d = fetch(makeRequest(s_closed, "closed"));
    EXPECT_FALSE(d.succeeded);
    EXPECT_EQ(d.code, -1);
    EXPECT_NE(d.error.find("127.0.0.1"), std::string::npos) << d.error;
    EXPECT_TRUE(d.body.empty());
}

TEST_F(HttpClientTest, MethodWordsAndBodies)
{
    struct Case {
        HttpRequest::Type type;
        std::string body;
        std::string method; // as the server saw it
        std::string seenBody;
    };
    const std::vector<Case> cases = {
        {HttpRequest::Type::UNKNOWN, "", "GET", ""},
        {HttpRequest::Type::GET, "dropped", "GET", ""},
        {HttpRequest::Type::POST, "", "POST", ""},
        {HttpRequest::Type::POST, "abc", "POST", "abc"},
        {HttpRequest::Type::PUT, "xyz", "PUT", "xyz"},
        {HttpRequest::Type::DELETE, "dropped", "DELETE", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " " + c.body);
        HttpRequest* request = makeRequest(s_http + "echo", "echo", c.type);
        if (!c.body.empty()) request->setRequestData(c.body.data(), c.body.size());
        const Delivered d = fetch(request);
        EXPECT_EQ(peerField(d.body, "method"), c.method) << d.body;
        EXPECT_EQ(peerField(d.body, "body"), c.seenBody) << d.body;
    }
    HttpRequest* head = makeRequest(s_http + "custom", "head", HttpRequest::Type::HEAD);
    const Delivered d = fetch(head);
    EXPECT_EQ(d.code, 200);
    EXPECT_TRUE(d.body.empty());
}

TEST_F(HttpClientTest, HeaderLinesThatCouldSplitTheRequestAreDropped)
{
    HttpRequest* request = makeRequest(s_http + "echo", "headers");
    request->setHeaders({"X-One: 1", "X-One: 2", "X-Evil: a\r\nX-Injected: 1", "Bad Name: v", "X-Empty:"});
    const Delivered d = fetch(request);
    EXPECT_NE(d.body.find("[\"X-One\", \"2\"]"), std::string::npos) << d.body;
    EXPECT_EQ(d.body.find("X-One\", \"1"), std::string::npos) << d.body;
    EXPECT_EQ(d.body.find("Injected"), std::string::npos) << d.body;
    EXPECT_EQ(d.body.find("X-Evil"), std::string::npos) << d.body;
    EXPECT_EQ(d.body.find("Bad Name"), std::string::npos) << d.body;
    EXPECT_NE(d.body.find("[\"X-Empty\", \"\"]"), std::string::npos) << d.body;
}

TEST_F(HttpClientTest, RequestWithoutCallbackLeavesNoReference)
{
    auto* request = new HttpRequest();
    request->setUrl(s_http + "final");
    _client->sendImmediate(request);
    EXPECT_EQ(request->getReferenceCount(), 3u); // ours, the send's, the response's
    EXPECT_TRUE(pumpUntil([&] { return request->getReferenceCount() == 1; }));
    request->release();
    _client->sendImmediate(nullptr); // nothing
}

TEST_F(HttpClientTest, ServerTrustWithTheSystemAnchorsOrOneDerCertificate)
{
    // Self-signed: the system's anchors refuse it.
    Delivered d = fetch(makeRequest(s_https + "final", "system"));
    EXPECT_FALSE(d.succeeded);
    EXPECT_EQ(d.code, -1);

    // Its own certificate as the only anchor; the extension given does not matter, ".der" is read.
    const std::string pemName = s_der.substr(0, s_der.size() - 4) + ".pem";
    HttpRequest* trusted = makeRequest(s_https + "final", "trusted");
    trusted->setSSLVerification(pemName);
    d = fetch(trusted);
    EXPECT_TRUE(d.succeeded) << d.error;
    EXPECT_EQ(d.body, "final");

    // The anchor was for that request only.
    d = fetch(makeRequest(s_https + "final", "after"));
    EXPECT_FALSE(d.succeeded);

    // A missing certificate, or a file that is no certificate, trusts nothing.
    const std::string junk = s_folder + "/junk.der";
    std::ofstream(junk) << "not a certificate";
    for (const std::string& ca : {s_folder + "/missing.pem", junk}) {
        SCOPED_TRACE(ca);
        HttpRequest* request = makeRequest(s_https + "final", "bad anchor");
        request->setSSLVerification(ca);
        d = fetch(request);
        EXPECT_FALSE(d.succeeded);
        EXPECT_EQ(d.code, -1);
    }

    // The client-wide CA file applies to requests that name none, until it is cleared.
    _client->setSSLVerification(pemName);
    d = fetch(makeRequest(s_https + "final", "client anchor"));
    EXPECT_TRUE(d.succeeded) << d.error;
    d = fetch(makeRequest(s_http + "final", "plain http"));
    EXPECT_TRUE(d.succeeded) << d.error;
    _client->setSSLVerification("");
    d = fetch(makeRequest(s_https + "final", "cleared"));
    EXPECT_FALSE(d.succeeded);
}

TEST_F(HttpClientTest, TransferLimits)
{
    HttpTransferRequest request;
    request.method = "GET";
    request.maxBodyBytes = 1000;
    HttpTransferResult result;

    request.url = s_http + "big?n=1000";
    EXPECT_TRUE(performHttpTransfer(request, result)) << result.errorText;
    EXPECT_EQ(result.body.size(), 1000u);

    request.url = s_http + "big?n=1001";
    EXPECT_FALSE(performHttpTransfer(request, result));
    EXPECT_NE(result.errorText.find("larger than 1000 bytes"), std::string::npos) << result.errorText;
    EXPECT_TRUE(result.body.empty());

    request.url = s_http + "stall?s=3";
    request.timeoutInSeconds = 0.5f;
    auto start = Clock::now();
    EXPECT_FALSE(performHttpTransfer(request, result));
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 2.9);
    EXPECT_EQ(result.errorText, "The request timed out.");

    // A body that keeps coming, a byte every 0.2 s, is cut at the time-out all the same.
    request.url = s_http + "trickle?n=100&ms=200";
    request.timeoutInSeconds = 1.0f;
    start = Clock::now();
    EXPECT_FALSE(performHttpTransfer(request, result));
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_GE(took, 0.9);
    EXPECT_LT(took, 2.5);
    EXPECT_EQ(result.errorText, "The request timed out.");

    request.timeoutInSeconds = 5.0f;
    for (const std::string& url : {std::string("file:///etc/hostname"), std::string("ftp://127.0.0.1/x"),
                                   s_http + "tofile"}) {
        SCOPED_TRACE(url);
        request.url = url;
        EXPECT_FALSE(performHttpTransfer(request, result));
        EXPECT_FALSE(result.errorText.empty());
    }
}

} // namespace
} // namespace network
} // namespace pellum2d
