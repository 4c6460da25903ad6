// What a Socket.IO server sends, through the client's own paths: the input's first line is the
// handshake reply's body, every further line one WebSocket text frame. The transport has two
// endpoint clients and no network under it (its address has no host, so its WebSocket never
// connects); it is opened by hand, fed the frames and closed, and must free itself.
#include "network/PMHttpRequest.h"
#include "network/PMHttpResponse.h"
#include "network/PMSIOClientImpl.h"
#include "network/PMSocketIO.h"

#include <cstdlib>
#include <string>

namespace {

using namespace pellum2d::network;

// Answers some events by sending, as a user would.
class Delegate : public SocketIO::SIODelegate {
public:
    void onConnect(SIOClient*) override {}
    void onMessage(SIOClient*, const std::string&) override {}
    void onClose(SIOClient*) override { ++closes; }
    void onError(SIOClient*, const std::string&) override {}
    void fireEventToScript(SIOClient* client, const std::string& name, const std::string& data) override
    {
        if (name == "connect") client->emit("hello", data);
        if (name == "bye") client->disconnect();
    }
    int closes = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t firstLine = input.find('\n');
    const std::string body = input.substr(0, firstLine);

    Delegate delegate;
    SIOClientImpl* transport = SIOClientImpl::create(Uri::parse("http:///"), "");
    auto* root = new SIOClient("/", transport, delegate);
    auto* chat = new SIOClient("/chat", transport, delegate);
    transport->addClient("/", root);
    transport->addClient("/chat", chat);
    root->retain();
    chat->retain();
    transport->retain();

    auto* request = new HttpRequest();
    auto* response = new HttpResponse(request);
    response->setSucceed(true);
    response->setResponseCode(200);
    response->getResponseData()->assign(body.begin(), body.end());
    transport->handshakeResponse(nullptr, response);
    response->release();
    request->release();

    // A refused handshake has closed the transport already.
    if (root->getTransport() != nullptr) {
        transport->onOpen(nullptr);
        size_t pos = firstLine;
        while (pos != std::string::npos && pos < input.size()) {
            const size_t next = input.find('\n', pos + 1);
            std::string frame = input.substr(pos + 1, next == std::string::npos ? std::string::npos : next - pos - 1);
            WebSocket::Data message;
            message.bytes = &frame[0];
            message.length = static_cast<int64_t>(frame.size());
            transport->onMessage(nullptr, message);
            pos = next;
        }
        transport->onClose(nullptr);
    }
    // Every client still on the transport heard of its end exactly once.
    if (root->getTransport() != nullptr || chat->getTransport() != nullptr || delegate.closes > 2) abort();
    if (SocketIO::getInstance()->getSocket("") != nullptr) abort();
    transport->release();
    root->release();
    chat->release();
    return 0;
}
