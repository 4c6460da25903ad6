// One Socket.IO transport: the HTTP handshake with a server authority, then the WebSocket that
// carries every endpoint's traffic, its heartbeat, and the client of each endpoint on it.
// SocketIO::connect makes and drives these; users hold SIOClients.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/PMMap.h"
#include "base/PMRef.h"
#include "network/PMSocketIO.h"
#include "network/PMSocketIOPacket.h"
#include "network/PMUri.h"
#include "network/PMWallClockTimer.h"
#include "network/PMWebSocket.h"

namespace pellum2d {
namespace network {

class HttpClient;
class HttpResponse;

class SIOClientImpl : public Ref, public WebSocket::Delegate {
public:
    // A transport with one reference, which its close gives up.
    static SIOClientImpl* create(const Uri& uri, const std::string& caFilePath);
    ~SIOClientImpl() override;

    void handshake();
    void handshakeResponse(HttpClient* sender, HttpResponse* response);
    void openSocket();
    void connectToEndpoint(const std::string& endpoint);
    void disconnectFromEndpoint(const std::string& endpoint);
    void disconnect();
    // The close, now: the WebSocket is dropped (it reports nothing more) and onClose runs at once.
    // Nothing happens once the transport has closed.
    void closeNow();
    void heartbeat(float dt);

    // Sent only while connected.
    void send(SocketIOPacket* packet);
    void send(const std::string& endpoint, const std::string& s);
    void emit(const std::string& endpoint, const std::string& eventname, const std::string& args);

    void onOpen(WebSocket* ws) override;
    void onMessage(WebSocket* ws, const WebSocket::Data& data) override;
    void onClose(WebSocket* ws) override;
    void onError(WebSocket* ws, const WebSocket::ErrorCode& error) override;

    void addClient(const std::string& path, SIOClient* client);
    SIOClient* getClient(const std::string& path) const;
    const Uri& getUri() const { return _uri; }
    bool isConnected() const { return _connected; }
    SocketIOPacket::SocketIOVersion getVersion() const { return _version; }
    int getHeartbeat() const { return _heartbeat; }
    int getTimeout() const { return _timeout; }
    const std::string& getSessionId() const { return _sid; }

private:
    SIOClientImpl(const Uri& uri, const std::string& caFilePath);
    SIOClientImpl(const SIOClientImpl&) = delete;
    SIOClientImpl& operator=(const SIOClientImpl&) = delete;

    // The handshake could not be used: every client hears the error, then the transport closes.
    void fail(const std::string& error);
    void sendText(const std::string& text);
    void dispatch(const std::string& text);
    void dispatch09(const std::string& text);
    void dispatch10(const std::string& text);
    // Drops the client of the endpoint from this transport, which it no longer uses.
    void removeClient(const std::string& endpoint);

    int _heartbeat = 0;
    int _timeout = 0;
    std::string _sid;
    Uri _uri;
    std::string _caFilePath;
    bool _connected = false;
    // Set by the close, which runs once.
    bool _closed = false;
    SocketIOPacket::SocketIOVersion _version = SocketIOPacket::SocketIOVersion::V09x;
    WebSocket* _ws = nullptr;
    Map<std::string, SIOClient*> _clients;
    // 1.x: packets that came with the handshake, read once the WebSocket is open.
    std::vector<std::string> _handshakePackets;
    // Heartbeats count seconds of the clock: a server drops a client whose heartbeats are late.
    WallClockTimer _heartbeatTimer;
};

} // namespace network
} // namespace pellum2d
