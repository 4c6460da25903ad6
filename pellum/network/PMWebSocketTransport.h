// The platform WebSocket client behind network::WebSocket: one connection whose framing, opening
// handshake, TLS and socket I/O run on a network thread of its own. Every event reaches the
// Listener on the main thread through the application's scheduler, and the ready state it
// reports changes only there, so the engine layer never sees a state ahead of its events.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace pellum2d {
namespace network {

class WebSocketTransport {
public:
    enum class State { CONNECTING = 0, OPEN = 1, CLOSING = 2, CLOSED = 3 };

    // Main-thread receiver of one connection's events. `onFailed` is followed by `onClosed`.
    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void onOpened(const std::string& selectedProtocol) = 0;
        virtual void onText(const char* bytes, size_t length) = 0;
        virtual void onBinary(const char* bytes, size_t length) = 0;
        virtual void onFailed(const std::string& description) = 0;
        virtual void onClosed() = 0;
    };

    struct Options {
        std::string url;
        std::vector<std::string> protocols;
        // PEM file of the only anchors trusted for this connection; empty: the system's anchors.
        std::string caFile;
        // Largest incoming message; a larger one fails the connection.
        size_t maxMessageBytes = 0;
        // How long connecting, TLS and the opening handshake may take together before the
        // connection fails as timed out (1 to 600). As long as a download may take when the game
        // sets no time-out: a slow server or a busy machine must not fail a healthy connection.
        unsigned openingTimeoutSeconds = 60;
    };

    virtual ~WebSocketTransport() = default;

    // Starts connecting. An unusable URL is reported as a failure like any other. The listener
    // is not retained and must outlive `detach`.
    static std::shared_ptr<WebSocketTransport> open(const Options& options, Listener* listener);
    // Process exit, main thread: drops every connection at once (their events are never
    // delivered) and joins the network thread; later connections fail at once.
    static void stopAll();

    virtual void sendText(const std::string& text) = 0;
    virtual void sendBinary(const void* bytes, size_t length) = 0;
    virtual void close() = 0;
    virtual State getReadyState() const = 0;
    // Stops the connection and delivers nothing more to the listener.
    virtual void detach() = 0;
};

} // namespace network
} // namespace pellum2d
