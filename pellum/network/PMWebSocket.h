// The engine's WebSocket connection: one connection to a ws:// or wss:// URL, text and binary
// messages both ways, and what happens on it reported to one Delegate on the main thread.
// The script class WebSocket and the Socket.IO client build on it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/PMRef.h"

namespace pellum2d {
namespace network {

class WebSocketImpl;

class WebSocket : public Ref {
public:
    enum class State { CONNECTING = 0, OPEN = 1, CLOSING = 2, CLOSED = 3 };

    // One received message, valid only during onMessage. A text message is followed by one
    // zero byte that `length` does not count.
    struct Data {
        char* bytes = nullptr;
        int64_t length = 0;
        int64_t reservedSize = 0;
        bool isBinary = false;
        void* reservedPtr = nullptr;
    };

    enum class ErrorCode { TIME_OUT = 0, CONNECTION_FAILURE = 1, UNKNOWN = 2 };

    class Delegate {
    public:
        virtual ~Delegate() = default;
        virtual void onOpen(WebSocket* ws) = 0;
        virtual void onMessage(WebSocket* ws, const Data& data) = 0;
        virtual void onClose(WebSocket* ws) = 0;
        virtual void onError(WebSocket* ws, const ErrorCode& error) = 0;
    };

    WebSocket();
    ~WebSocket() override;

    // Starts connecting at once; false only for an empty URL. Failures arrive as onError, then
    // onClose. caFilePath, when not empty, names a PEM file holding the only certificate
    // authorities this connection trusts.
    bool init(Delegate& delegate, const std::string& url, const std::vector<std::string>* protocols = nullptr,
              const std::string& caFilePath = "");

    void send(const std::string& message);
    void send(const unsigned char* binaryMsg, unsigned int len);
    void closeAsync();
    // The code and the reason are not sent.
    void closeAsync(int code, const std::string& reason);

    State getReadyState() const;
    const std::string& getProtocol() const;
    Delegate* getDelegate() const;
    int64_t getBufferedAmount() const { return 0; }
    std::string getExtensions() const { return std::string(); }

private:
    WebSocket(const WebSocket&) = delete;
    WebSocket& operator=(const WebSocket&) = delete;

    std::unique_ptr<WebSocketImpl> _impl;
};

} // namespace network
} // namespace pellum2d
