// The Socket.IO client for servers of protocol 0.9 and 1.x. SocketIO::connect hands out one
// SIOClient per endpoint (namespace); the clients of one server authority share one transport
// (SIOClientImpl: an HTTP handshake, then a WebSocket), which keeps it alive with heartbeats and
// hands incoming traffic to each endpoint's delegate. Everything runs on the main thread.
#pragma once

#include <memory>
#include <string>
#include <unordered_set>

#include "base/PMMap.h"
#include "base/PMRef.h"

namespace pellum2d {
namespace network {

class SIOClient;
class SIOClientImpl;

class SocketIO {
public:
    // What a user of the client implements; one per connect call.
    class SIODelegate {
    public:
        virtual ~SIODelegate() = default;
        virtual void onConnect(SIOClient* client) = 0;
        virtual void onMessage(SIOClient* client, const std::string& data) = 0;
        virtual void onClose(SIOClient* client) = 0;
        virtual void onError(SIOClient* client, const std::string& data) = 0;
        // Every event of the endpoint, "connect", "disconnect", "message" and "error" included.
        virtual void fireEventToScript(SIOClient* client, const std::string& eventName, const std::string& data) = 0;
    };

    // Made on first use, never destroyed.
    static SocketIO* getInstance();

    // A client for the URI's endpoint (its path, "/" when empty). It starts with one reference,
    // which its transport gives up when the client leaves it (when the transport closes, after
    // the delegate's onClose, or when the endpoint is left): retain it to keep it longer. Null, with a log line, for a URI that cannot be taken apart (a port
    // above 65535 among them) or that names no host.
    // caFilePath, for a secure URI, names the certificate authorities this connection alone
    // trusts, for both its handshake and its WebSocket.
    static SIOClient* connect(const std::string& uri, SIODelegate& delegate, const std::string& caFilePath = "");

    // Ends every transport at once, for when the users of the connections go away (the script
    // engine ends): each one's WebSocket stops without a further event and its close runs now,
    // so every client still on one gets its delegate's onClose and is let go by its transport.
    static void closeAll();

    // The open transport registered for an authority, or null.
    SIOClientImpl* getSocket(const std::string& authority) const;
    void addSocket(const std::string& authority, SIOClientImpl* socket);
    // Forgets the authority only while it still names `socket`.
    void removeSocket(const std::string& authority, SIOClientImpl* socket);

    virtual ~SocketIO();

private:
    friend class SIOClientImpl;

    SocketIO();
    SocketIO(const SocketIO&) = delete;
    SocketIO& operator=(const SocketIO&) = delete;

    static SocketIO* _inst;
    // Authority -> open transport. Held through a pointer only because the transport's class
    // needs this header first.
    std::unique_ptr<Map<std::string, SIOClientImpl*>> _sockets;
    // Every transport alive, from its creation to its destruction (not retained), open or not.
    std::unordered_set<SIOClientImpl*> _transports;
};

class SIOClient : public Ref {
public:
    SIOClient(const std::string& path, SIOClientImpl* impl, SocketIO::SIODelegate& delegate);
    ~SIOClient() override;

    // Both need the endpoint confirmed by the server; before that the delegate gets onError
    // "Client not yet connected" and nothing is sent.
    void send(const std::string& s);
    void emit(const std::string& eventname, const std::string& args);
    // Leaves the endpoint (the whole connection when it is the last or the default one).
    void disconnect();

    void setTag(const char* tag);
    const char* getTag() const { return _tag.c_str(); }
    const std::string& getPath() const { return _path; }
    bool isConnected() const { return _connected; }
    SocketIO::SIODelegate* getDelegate() const { return _delegate; }
    // The transport that carries this client; null once it no longer does.
    SIOClientImpl* getTransport() const { return _socket; }

    // Called by the transport.
    void fireEvent(const std::string& eventName, const std::string& data);
    void onOpen();
    void setConnected(bool connected) { _connected = connected; }
    // Null once the transport no longer carries this client.
    void setTransport(SIOClientImpl* impl) { _socket = impl; }

private:
    std::string _path;
    std::string _tag;
    bool _connected = false;
    SIOClientImpl* _socket; // not retained: the transport holds the client
    SocketIO::SIODelegate* _delegate;
};

} // namespace network
} // namespace pellum2d
