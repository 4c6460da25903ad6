// The Socket.IO registry, transports and endpoint clients. A transport lives from `create` to
// its close (one reference of its own) and, while its WebSocket is open, is also held by the
// registry under its authority. Clients are held by their transport's map and by their users.
// Script code runs inside every delegate call, so anything it might drop is held across them.
#include "network/PMSocketIO.h"

#include <cstring>
#include <memory>

#include "base/PMLog.h"
#include "network/PMHttpClient.h"
#include "network/PMSIOClientImpl.h"
#include "network/PMSocketIOFrames.h"
#include "platform/PMApplication.h"

namespace pellum2d {
namespace network {

namespace {

using Version = SocketIOPacket::SocketIOVersion;

// Keeps a Ref alive for a scope.
class Hold {
public:
    // A null pointer is accepted, because the dispatch methods hold the result of a client lookup
    // that may have found no one.
    explicit Hold(Ref* ref) : _ref(ref)
    {
        if (_ref) _ref->retain();
    }
    ~Hold()
    {
        if (_ref) _ref->release();
    }
    // A copy would release a reference it never took, so copying is ruled out.
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    Ref* _ref;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// SocketIO

SocketIO* SocketIO::_inst = nullptr;

SocketIO::SocketIO() : _sockets(new Map<std::string, SIOClientImpl*>()) {}

SocketIO::~SocketIO() = default;

SocketIO* SocketIO::getInstance()
{
    // Unlocked creation is enough because everything here runs on the main thread.
    if (_inst == nullptr) _inst = new SocketIO();
    return _inst;
}

SIOClientImpl* SocketIO::getSocket(const std::string& authority) const { return _sockets->at(authority); }

void SocketIO::addSocket(const std::string& authority, SIOClientImpl* socket) { _sockets->insert(authority, socket); }

void SocketIO::removeSocket(const std::string& authority, SIOClientImpl* socket)
{
    // A newer transport may already have taken this authority. Without the comparison, the late
    // close of the older one would unregister its successor.
    if (_sockets->at(authority) == socket) _sockets->erase(authority);
}

void SocketIO::closeAll()
{
    // The constructor of a transport creates the registry, so without an instance there is nothing
    // to close, and none is made just for that.
    if (_inst == nullptr) return;
    // Held meanwhile: a delegate's onClose may end or start other transports.
    std::vector<SIOClientImpl*> transports(_inst->_transports.begin(), _inst->_transports.end());
    // The loop walks a copy because transports add and remove themselves in _transports as they
    // are made and destroyed. All are retained before the first close, so none can vanish while it
    // waits its turn.
    for (SIOClientImpl* transport : transports) transport->retain();
    for (SIOClientImpl* transport : transports) {
        // A transport that an earlier callback has already closed returns at once here, and the
        // release below may then be what destroys it.
        transport->closeNow();
        transport->release();
    }
}

// Reuses the open transport of the authority when the endpoint is still free on it, and otherwise
// starts a new one with its own handshake. A transport is registered only once its WebSocket
// opens, so two connects to one authority made before that each get their own transport.
SIOClient* SocketIO::connect(const std::string& uri, SIODelegate& delegate, const std::string& caFilePath)
{
    const Uri parsed = Uri::parse(uri);
    if (!parsed.isValid() || parsed.getHostName().empty()) {
        log("SocketIO: cannot connect to \"%s\": not a server address", uri.c_str());
        return nullptr;
    }
    const std::string path = parsed.getPath().empty() ? "/" : parsed.getPath();
    SIOClientImpl* socket = getInstance()->getSocket(parsed.getAuthority());

    if (socket != nullptr && socket->getClient(path) == nullptr) {
        auto* client = new SIOClient(path, socket, delegate);
        socket->addClient(path, client);
        // A registered transport is already open and its onOpen has passed, so the connect packet
        // is sent here. The client still counts as unconnected until the server confirms the
        // endpoint.
        socket->connectToEndpoint(path);
        return client;
    }
    if (socket != nullptr) {
        // The endpoint is taken on that transport: a fresh transport replaces it once open.
        SIOClient* old = socket->getClient(path);
        // This may release the old client, so it is not touched afterwards. If it shared its
        // transport and was not the default endpoint, only that endpoint is left and the other
        // clients stay connected.
        if (old->isConnected()) old->disconnect();
    }
    socket = SIOClientImpl::create(parsed, caFilePath);
    auto* client = new SIOClient(path, socket, delegate);
    // The client is listed before the handshake starts, so that a failed handshake finds its
    // delegate.
    socket->addClient(path, client);
    socket->handshake();
    return client;
}

// ---------------------------------------------------------------------------------------------
// SIOClientImpl

SIOClientImpl* SIOClientImpl::create(const Uri& uri, const std::string& caFilePath)
{
    return new SIOClientImpl(uri, caFilePath);
}

SIOClientImpl::SIOClientImpl(const Uri& uri, const std::string& caFilePath) : _uri(uri), _caFilePath(caFilePath)
{
    // Listed from construction on, so closeAll also reaches transports still in their handshake,
    // which the authority map does not know yet.
    SocketIO::getInstance()->_transports.insert(this);
}

SIOClientImpl::~SIOClientImpl()
{
    SocketIO::getInstance()->_transports.erase(this);
    // A WebSocket that closed by itself stays in _ws until this point; closeNow has already taken
    // it out.
    if (_ws != nullptr) _ws->release();
    // Clients point to their transport without retaining it, so any still listed must lose the
    // pointer before it dangles.
    for (auto& entry : _clients) entry.second->setTransport(nullptr);
}

void SIOClientImpl::addClient(const std::string& path, SIOClient* client) { _clients.insert(path, client); }

SIOClient* SIOClientImpl::getClient(const std::string& path) const { return _clients.at(path); }

// One request serves both protocol versions: handshakeResponse learns from the reply which one the
// server speaks and sets _version before the WebSocket is opened.
void SIOClientImpl::handshake()
{
    std::string url = _uri.isSecure() ? "https://" : "http://";
    url += _uri.getAuthority();
    url += "/socket.io/1/?EIO=2&transport=polling&b64=true";

    auto* request = new HttpRequest();
    request->setUrl(url);
    request->setRequestType(HttpRequest::Type::GET);
    request->setTag("handshake");
    // The reply may come after the transport has closed (closeNow): it holds the transport until
    // then, and a closed transport ignores it.
    retain();
    // Copies of the callback share this one reference. It is given back when the last copy goes,
    // even if the callback never ran.
    std::shared_ptr<SIOClientImpl> self(this, [](SIOClientImpl* transport) { transport->release(); });
    request->setResponseCallback(
        [self](HttpClient* sender, HttpResponse* response) { self->handshakeResponse(sender, response); });
    // The CA file belongs to this connection only, not to the shared client's later transfers.
    if (_uri.isSecure() && !_caFilePath.empty()) request->setSSLVerification(_caFilePath);
    HttpClient* client = HttpClient::getInstance();
    if (client != nullptr) client->send(request);
    request->release();
}

void SIOClientImpl::handshakeResponse(HttpClient*, HttpResponse* response)
{
    if (response == nullptr || _closed) return;
    // Both tests are needed: a 404 counts as succeeded because a server answered, while a transfer
    // without any answer has code -1 and passes the first test.
    if (response->getResponseCode() > 399 || !response->isSucceed()) {
        log("SocketIO: the handshake with %s failed (%ld): %s", _uri.getAuthority().c_str(),
            response->getResponseCode(), response->getErrorBuffer());
        fail(response->getErrorBuffer());
        return;
    }
    const std::vector<char>* data = response->getResponseData();
    const std::string body(data->begin(), data->end());
    sioframes::Handshake reply;
    if (!sioframes::parseHandshake(body, &reply)) {
        log("SocketIO: the handshake reply of %s cannot be read", _uri.getAuthority().c_str());
        fail("the handshake reply cannot be read");
        return;
    }
    // The id comes from the server and is appended unescaped to the WebSocket URL, where a
    // character with a meaning of its own would change the address.
    if (!sioframes::isUrlSafeSessionId(reply.sid)) {
        log("SocketIO: the handshake reply of %s has no usable session id", _uri.getAuthority().c_str());
        fail("the handshake reply has no usable session id");
        return;
    }
    // Everything is stored before openSocket, which builds its URL from _version and _sid; onOpen
    // later uses the heartbeat and the packets.
    _version = reply.version;
    _sid = reply.sid;
    _heartbeat = reply.heartbeat;
    _timeout = reply.timeout;
    _handshakePackets = reply.packets;
    openSocket();
}

void SIOClientImpl::fail(const std::string& error)
{
    // The close below gives up the transport's own reference, and a delegate may already have
    // closed it, so it is held to the end. The loop walks a copy because delegates may change
    // _clients.
    Hold self(this);
    Map<std::string, SIOClient*> clients(_clients);
    for (auto& entry : clients) {
        SocketIO::SIODelegate* delegate = entry.second->getDelegate();
        if (delegate != nullptr) delegate->onError(entry.second, error);
    }
    // Each client still listed thus hears onClose after its onError. If a delegate closed the
    // transport meanwhile, this call does nothing.
    onClose(nullptr);
}

void SIOClientImpl::openSocket()
{
    std::string url = _uri.isSecure() ? "wss://" : "ws://";
    url += _uri.getAuthority();
    // The session id goes into the path for 0.9 and into the query for 1.x: with the id "abc", the
    // URL ends in "/websocket/abc" or in "&sid=abc".
    if (_version == Version::V09x) url += "/socket.io/1/websocket/" + _sid;
    else url += "/socket.io/1/websocket/?EIO=2&transport=websocket&sid=" + _sid;

    _ws = new WebSocket();
    if (!_ws->init(*this, url, nullptr, _caFilePath)) {
        _ws->release();
        _ws = nullptr;
    }
}

void SIOClientImpl::onOpen(WebSocket*)
{
    Hold self(this);
    // Set before anything is sent, since send drops packets while it is false.
    _connected = true;
    SocketIO::getInstance()->addSocket(_uri.getAuthority(), this);
    // In Engine.IO, packet 5 completes the upgrade from polling, with which the session began, to
    // the WebSocket. It therefore goes out before any endpoint's packet.
    if (_version == Version::V10x) sendText("5");

    // Beating at nine tenths of the server's interval leaves a margin for delays: 60 seconds give
    // a beat every 54. The callback holds no reference to the transport, so disconnect and onClose
    // stop the timer.
    _heartbeatTimer.start(Application::_scheduler, _heartbeat * 0.9, true, [this] { heartbeat(0); });

    Map<std::string, SIOClient*> clients(_clients);
    for (auto& entry : clients) entry.second->onOpen();

    // What the server sent along with its handshake (its connect packet for the default
    // endpoint) comes before anything on the WebSocket.
    std::vector<std::string> packets;
    // The member is emptied first, so each packet is dispatched once whatever the delegates do
    // meanwhile.
    packets.swap(_handshakePackets);
    for (const std::string& packet : packets) dispatch(packet);
}

void SIOClientImpl::heartbeat(float)
{
    std::unique_ptr<SocketIOPacket> packet(SocketIOPacket::createPacketWithType("heartbeat", _version));
    send(packet.get());
}

void SIOClientImpl::send(SocketIOPacket* packet)
{
    // Packets offered too early are dropped, not queued. Endpoints lose nothing by this, as onOpen
    // asks for each non-default one again.
    if (!_connected || packet == nullptr) return;
    sendText(packet->toString());
}

void SIOClientImpl::sendText(const std::string& text)
{
    // Unlike send, this does not look at _connected; pongs and disconnect packets come straight
    // here.
    if (_ws != nullptr) _ws->send(text);
}

void SIOClientImpl::connectToEndpoint(const std::string& endpoint)
{
    std::unique_ptr<SocketIOPacket> packet(SocketIOPacket::createPacketWithType("connect", _version));
    packet->setEndpoint(endpoint);
    send(packet.get());
}

void SIOClientImpl::send(const std::string& endpoint, const std::string& s)
{
    if (_version == Version::V10x) {
        // For 1.x, plain text travels as an event named "message" with the text as its arguments.
        emit(endpoint, "message", s);
        return;
    }
    std::unique_ptr<SocketIOPacket> packet(SocketIOPacket::createPacketWithType("message", _version));
    packet->setEndpoint(endpoint);
    packet->addData(s);
    send(packet.get());
}

void SIOClientImpl::emit(const std::string& endpoint, const std::string& eventname, const std::string& args)
{
    std::unique_ptr<SocketIOPacket> packet(SocketIOPacket::createPacketWithType("event", _version));
    // The default endpoint is written as an empty name in an event packet; "/chat" stays as it is.
    packet->setEndpoint(endpoint == "/" ? "" : endpoint);
    packet->setEvent(eventname);
    packet->addData(args);
    send(packet.get());
}

// Serves both a client that leaves and a server that ends an endpoint. With clients on "/" and
// "/chat", leaving "/chat" sends "41/chat," (1.x) or "0::/chat" (0.9) and drops that client alone,
// while leaving "/" ends the connection for both.
void SIOClientImpl::disconnectFromEndpoint(const std::string& endpoint)
{
    if (_clients.size() == 1 || endpoint == "/") {
        if (_connected) disconnect();
        return;
    }
    // A 1.x server only understands its own disconnect packet for a namespace.
    if (_version == Version::V10x) sendText("41" + endpoint + ",");
    else sendText("0::" + endpoint);
    removeClient(endpoint);
}

// Leaving a shared transport this way calls no delegate. The erase drops the map's reference; the
// starting one keeps the pointer valid until the release at the end.
void SIOClientImpl::removeClient(const std::string& endpoint)
{
    SIOClient* client = _clients.at(endpoint);
    if (client == nullptr) return;
    client->setConnected(false);
    client->setTransport(nullptr);
    // The reference the client started with goes when it leaves its transport, as at a close.
    _clients.erase(endpoint);
    client->release();
}

// Only begins the close: clients stay listed and _closed stays false until the WebSocket reports
// its end to onClose, which tells the delegates. The transport's own reference carries it until
// then, although the registry lets go here.
void SIOClientImpl::disconnect()
{
    if (_ws != nullptr && _ws->getReadyState() == WebSocket::State::OPEN)
        sendText(_version == Version::V10x ? "41" : "0::");
    _heartbeatTimer.stop();
    _connected = false;
    SocketIO::getInstance()->removeSocket(_uri.getAuthority(), this);
    if (_ws != nullptr) _ws->closeAsync();
}

void SIOClientImpl::closeNow()
{
    if (_closed) return;
    // onClose gives up the transport's own reference, which may be the last one.
    Hold self(this);
    // Its only owner lets it go: the WebSocket stops where it is and calls this transport no more.
    WebSocket* ws = _ws;
    _ws = nullptr;
    if (ws != nullptr) ws->release();
    onClose(nullptr);
}

void SIOClientImpl::onMessage(WebSocket*, const WebSocket::Data& data)
{
    if (data.bytes == nullptr || data.length <= 0) return;
    // The text ends at its first zero byte.
    const std::string text(data.bytes, strnlen(data.bytes, static_cast<size_t>(data.length)));
    if (text.empty()) return;
    Hold self(this);
    dispatch(text);
}

void SIOClientImpl::dispatch(const std::string& text)
{
    if (_version == Version::V09x) dispatch09(text);
    else dispatch10(text);
}

void SIOClientImpl::dispatch09(const std::string& text)
{
    sioframes::Frame09 frame;
    if (!sioframes::parseFrame09(text, &frame)) {
        log("SocketIO: dropped a malformed frame of %zu bytes", text.size());
        return;
    }
    SIOClient* client = _clients.at(frame.endpoint);
    // A disconnect frame can make the transport release the client before its event is fired
    // below.
    Hold holdClient(client);
    switch (frame.code) {
    case 0:
        disconnectFromEndpoint(frame.endpoint);
        if (client) client->fireEvent("disconnect", frame.data);
        break;
    case 1:
        if (client) {
            // Set before the event, so that a script can already send from its "connect" handler.
            client->setConnected(true);
            client->fireEvent("connect", frame.data);
        }
        break;
    case 3:
    case 4:
        if (client) {
            // Text and JSON both reach onMessage first, and then a named event as well.
            if (client->getDelegate() != nullptr) client->getDelegate()->onMessage(client, frame.data);
            client->fireEvent(frame.code == 3 ? "message" : "json", frame.data);
        }
        break;
    case 5:
        if (client) {
            std::string name, args;
            if (sioframes::splitEvent09(frame.data, &name, &args)) client->fireEvent(name, args);
            else log("SocketIO: dropped an event that cannot be read");
        }
        break;
    case 7:
        if (client) client->fireEvent("error", frame.data);
        break;
    // The protocol's heartbeats (2), acknowledgements (6) and no-ops (8) end here without effect.
    default:
        break;
    }
}

// Unwraps two layers: the Engine.IO type first, then, for messages (4), the Socket.IO type. A
// frame starting "42/chat," is thus an event (2) for the client of "/chat".
void SIOClientImpl::dispatch10(const std::string& text)
{
    sioframes::Frame10 frame;
    if (!sioframes::parseFrame10(text, &frame)) {
        log("SocketIO: dropped a malformed frame of %zu bytes", text.size());
        return;
    }
    switch (frame.engineType) {
    case 2:
        // A pong must carry the payload of its ping, so "2probe" is answered with "3probe".
        sendText("3" + frame.payload);
        return;
    case 3:
        if (frame.payload == "probe") sendText("5");
        return;
    case 4:
        break;
    default:
        return;
    }
    // This is the number 0, not the character '0' that marks a connect below.
    if (frame.socketType == 0) return;
    SIOClient* client = _clients.at(frame.endpoint);
    Hold holdClient(client);
    switch (frame.socketType) {
    case '0':
        if (client) {
            client->setConnected(true);
            client->fireEvent("connect", frame.body);
        }
        break;
    case '1':
        disconnectFromEndpoint(frame.endpoint);
        if (client) client->fireEvent("disconnect", frame.body);
        break;
    case '2':
        if (client) {
            std::string name, args;
            if (!sioframes::splitEvent10(frame.body, &name, &args)) {
                log("SocketIO: dropped an event that cannot be read");
                break;
            }
            client->fireEvent(name, args);
            // Here, unlike in 0.9, the named event comes first, and every readable event reaches
            // onMessage too, whatever its name.
            if (client->getDelegate() != nullptr) client->getDelegate()->onMessage(client, args);
        }
        break;
    case '4':
        if (client) client->fireEvent("error", frame.body);
        break;
    default:
        break;
    }
}

// The one place where a transport ends, reached from the WebSocket, closeNow and fail.
void SIOClientImpl::onClose(WebSocket*)
{
    if (_closed) return;
    _closed = true;
    // Forgotten first, so that a connect made by a delegate below starts a transport of its own.
    _connected = false;
    _heartbeatTimer.stop();
    SocketIO::getInstance()->removeSocket(_uri.getAuthority(), this);
    Map<std::string, SIOClient*> clients;
    // Delegates called below find the transport already empty, and nothing they do to _clients
    // disturbs the loop.
    clients.swap(_clients);
    for (auto& entry : clients) {
        SIOClient* client = entry.second;
        client->setConnected(false);
        if (client->getDelegate() != nullptr) client->getDelegate()->onClose(client);
        client->setTransport(nullptr);
        // A client nobody else retained has two references, its starting one and the map's: this
        // leaves one, and the clear below frees it.
        client->release();
    }
    // Leaving scope releases each client again: the map's own references.
    clients.clear();
    // Gives up the reference from create. The transport may be destroyed here, so nothing may
    // follow.
    release();
}

void SIOClientImpl::onError(WebSocket*, const WebSocket::ErrorCode&) {}

// ---------------------------------------------------------------------------------------------
// SIOClient

SIOClient::SIOClient(const std::string& path, SIOClientImpl* impl, SocketIO::SIODelegate& delegate)
    : _path(path), _socket(impl), _delegate(&delegate)
{
}

SIOClient::~SIOClient() = default;

void SIOClient::onOpen()
{
    // The default endpoint needs no request of its own; the server connects it unasked.
    if (_path != "/" && _socket != nullptr) _socket->connectToEndpoint(_path);
}

void SIOClient::send(const std::string& s)
{
    if (_connected && _socket != nullptr) {
        _socket->send(_path, s);
    } else if (_delegate != nullptr) {
        _delegate->onError(this, "Client not yet connected");
    }
}

void SIOClient::emit(const std::string& eventname, const std::string& args)
{
    if (_connected && _socket != nullptr) {
        _socket->emit(_path, eventname, args);
    } else if (_delegate != nullptr) {
        _delegate->onError(this, "Client not yet connected");
    }
}

void SIOClient::disconnect()
{
    if (!_connected) return;
    // Cleared first because the call below may release this client, and so that a repeated
    // disconnect does nothing.
    _connected = false;
    if (_socket != nullptr) _socket->disconnectFromEndpoint(_path);
}

void SIOClient::setTag(const char* tag) { _tag = tag != nullptr ? tag : ""; }

void SIOClient::fireEvent(const std::string& eventName, const std::string& data)
{
    if (_delegate != nullptr) _delegate->fireEventToScript(this, eventName, data);
}

} // namespace network
} // namespace pellum2d
