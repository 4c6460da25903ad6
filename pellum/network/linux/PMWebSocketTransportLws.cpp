// WebSocketTransport over libwebsockets. Each connection has its own lws context, serviced by
// its own thread: the context carries the connection's TLS anchors, so a CA file given for one
// connection never reaches another. Only that thread calls into lws, except
// lws_cancel_service, which wakes it when the main thread has queued a message or a close.
#include "network/PMWebSocketTransport.h"

#include <libwebsockets.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "base/PMLog.h"
#include "base/PMScheduler.h"
#include "network/PMUri.h"
#include "platform/PMApplication.h"

namespace pellum2d {
namespace network {

namespace {

const char kProtocolName[] = "pellum-ws";

void logFromLws(int level, const char* line)
{
    (void)level;
    pellum2d::log("libwebsockets: %s", line);
}

class LwsTransport : public WebSocketTransport, public std::enable_shared_from_this<LwsTransport> {
public:
    LwsTransport(const Options& options, Listener* listener, const Uri& uri)
        : _options(options), _uri(uri), _listener(listener), _scheduler(Application::_scheduler)
    {
        _host = uri.getHostName();
        _port = uri.getPort() != 0 ? uri.getPort() : (uri.isSecure() ? 443 : 80);
        _path = uri.getPath().empty() ? "/" : uri.getPath();
        if (!uri.getQuery().empty()) _path += "?" + uri.getQuery();
        _hostHeader = uri.getHost();
        if (uri.getPort() != 0) _hostHeader += ":" + std::to_string(uri.getPort());
        for (const std::string& protocol : options.protocols) {
            if (!_protocolList.empty()) _protocolList += ", ";
            _protocolList += protocol;
        }
    }

    ~LwsTransport() override { stopThread(); }

    void start() { _thread = std::thread([this] { run(); }); }
    // For an address no connection can be made to: the failure arrives like any other.
    void refuse(const std::string& reason) { end(reason); }

    void sendText(const std::string& text) override { queue(false, text.data(), text.size()); }
    void sendBinary(const void* bytes, size_t length) override
    {
        queue(true, static_cast<const char*>(bytes), length);
    }

    void close() override
    {
        if (_state == State::CLOSING || _state == State::CLOSED) return;
        _state = State::CLOSING;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _closeRequested = true;
        }
        wake();
    }

    State getReadyState() const override { return _state; }

    void detach() override
    {
        _listener = nullptr;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _stop = true;
        }
        wake();
        stopThread();
    }

private:
    struct Outgoing {
        bool binary;
        std::string bytes;
    };

    static int callback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len)
    {
        (void)user;
        lws_context* context = lws_get_context(wsi);
        auto* self = context ? static_cast<LwsTransport*>(lws_context_user(context)) : nullptr;
        if (self == nullptr) return 0;
        return self->handle(wsi, reason, in, len);
    }

    int handle(lws* wsi, lws_callback_reasons reason, void* in, size_t len)
    {
        switch (reason) {
        case LWS_CALLBACK_CLIENT_FILTER_PRE_ESTABLISH: {
            // The answer's headers are gone once the connection is established.
            const int size = lws_hdr_total_length(wsi, WSI_TOKEN_PROTOCOL);
            if (size > 0) {
                std::string buffer(static_cast<size_t>(size) + 1, '\0');
                if (lws_hdr_copy(wsi, &buffer[0], size + 1, WSI_TOKEN_PROTOCOL) >= 0) _selected = buffer.c_str();
            }
            return 0;
        }
        case LWS_CALLBACK_CLIENT_ESTABLISHED: {
            _established = true;
            post([protocol = _selected](LwsTransport& t, Listener& l) {
                if (t._state == State::CONNECTING) t._state = State::OPEN;
                l.onOpened(protocol);
            });
            if (pending()) lws_callback_on_writable(wsi);
            return 0;
        }
        case LWS_CALLBACK_CLIENT_RECEIVE: {
            if (!_inMessage) {
                _incoming.clear();
                _incomingBinary = lws_frame_is_binary(wsi) != 0;
                _inMessage = true;
            }
            if (len > _options.maxMessageBytes - _incoming.size()) {
                _failure = "incoming message larger than " + std::to_string(_options.maxMessageBytes) + " bytes";
                lws_close_reason(wsi, LWS_CLOSE_STATUS_MESSAGE_TOO_LARGE, nullptr, 0);
                return -1;
            }
            _incoming.append(static_cast<const char*>(in), len);
            if (lws_is_final_fragment(wsi) && lws_remaining_packet_payload(wsi) == 0) {
                _inMessage = false;
                post([message = std::move(_incoming), binary = _incomingBinary](LwsTransport&, Listener& l) {
                    if (binary) l.onBinary(message.data(), message.size());
                    else l.onText(message.c_str(), message.size());
                });
                _incoming = std::string();
            }
            return 0;
        }
        case LWS_CALLBACK_CLIENT_WRITEABLE: {
            Outgoing message;
            bool have = false, more = false, closing = false;
            {
                std::lock_guard<std::mutex> lock(_mutex);
                if (!_outgoing.empty()) {
                    message = std::move(_outgoing.front());
                    _outgoing.pop_front();
                    have = true;
                }
                more = !_outgoing.empty();
                closing = _closeRequested;
            }
            if (have) {
                std::string frame(LWS_PRE + message.bytes.size(), '\0');
                std::memcpy(&frame[LWS_PRE], message.bytes.data(), message.bytes.size());
                const int written = lws_write(wsi, reinterpret_cast<unsigned char*>(&frame[LWS_PRE]),
                                              message.bytes.size(), message.binary ? LWS_WRITE_BINARY : LWS_WRITE_TEXT);
                if (written < static_cast<int>(message.bytes.size())) {
                    _failure = "write failed";
                    return -1;
                }
            }
            if (more || (closing && have)) {
                lws_callback_on_writable(wsi);
            } else if (closing) {
                lws_close_reason(wsi, LWS_CLOSE_STATUS_NORMAL, nullptr, 0);
                return -1;
            }
            return 0;
        }
        case LWS_CALLBACK_WS_PEER_INITIATED_CLOSE:
            post([](LwsTransport& t, Listener&) {
                if (t._state != State::CLOSED) t._state = State::CLOSING;
            });
            return 0;
        case LWS_CALLBACK_CLIENT_CONNECTION_ERROR:
            end(in != nullptr && len > 0 ? std::string(static_cast<const char*>(in), len)
                                         : in != nullptr ? std::string(static_cast<const char*>(in))
                                                         : std::string("connection failed"));
            return 0;
        case LWS_CALLBACK_CLIENT_CLOSED:
            end(_failure);
            return 0;
        case LWS_CALLBACK_WSI_DESTROY:
            if (wsi == _wsi) {
                _wsi = nullptr;
                if (!_failure.empty() || !closeWasRequested()) end(_failure.empty() ? "connection lost" : _failure);
                else end(std::string());
            }
            return 0;
        case LWS_CALLBACK_EVENT_WAIT_CANCELLED:
            if (_wsi == nullptr) return 0;
            if (!_established) {
                if (closeWasRequested()) lws_set_timeout(_wsi, PENDING_TIMEOUT_CLOSE_SEND, LWS_TO_KILL_ASYNC);
            } else if (pending() || closeWasRequested()) {
                lws_callback_on_writable(_wsi);
            }
            return 0;
        default:
            return 0;
        }
    }

    // Reports the end of the connection once: the failure first when there is one.
    void end(const std::string& failure)
    {
        if (_ended) return;
        _ended = true;
        post([failure](LwsTransport& t, Listener& l) {
            t._state = State::CLOSED;
            if (!failure.empty()) {
                l.onFailed(failure);
                if (t._listener == nullptr) return;
            }
            l.onClosed();
        });
    }

    void run()
    {
        lws_context_creation_info info;
        std::memset(&info, 0, sizeof info);
        static const lws_protocols protocols[] = {
            {kProtocolName, &LwsTransport::callback, 0, 0, 0, nullptr, 0},
            {nullptr, nullptr, 0, 0, 0, nullptr, 0},
        };
        info.port = CONTEXT_PORT_NO_LISTEN;
        info.protocols = protocols;
        info.gid = -1;
        info.uid = -1;
        // Plain connections need no TLS context: making one loads the whole system trust store.
        info.options = _uri.isSecure() ? LWS_SERVER_OPTION_DO_SSL_GLOBAL_INIT : 0;
        if (!_options.caFile.empty()) info.client_ssl_ca_filepath = _options.caFile.c_str();
        info.user = this;
        lws_context* context = lws_create_context(&info);
        if (context == nullptr) {
            end("the WebSocket client could not be set up");
            return;
        }
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _context = context;
        }

        lws_client_connect_info connect;
        std::memset(&connect, 0, sizeof connect);
        connect.context = context;
        connect.address = _host.c_str();
        connect.port = _port;
        connect.path = _path.c_str();
        connect.host = _hostHeader.c_str();
        connect.origin = _hostHeader.c_str();
        connect.ssl_connection = _uri.isSecure() ? LCCSCF_USE_SSL : 0;
        connect.protocol = _protocolList.empty() ? nullptr : _protocolList.c_str();
        connect.local_protocol_name = kProtocolName;
        connect.pwsi = &_wsi;
        if (lws_client_connect_via_info(&connect) == nullptr) end(_failure.empty() ? "connection failed" : _failure);

        while (!_ended) {
            {
                std::lock_guard<std::mutex> lock(_mutex);
                if (_stop) break;
            }
            if (lws_service(context, 0) < 0) break;
        }
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _context = nullptr;
        }
        lws_context_destroy(context);
        end("connection lost");
    }

    void queue(bool binary, const char* bytes, size_t length)
    {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _outgoing.push_back(Outgoing{binary, std::string(bytes, length)});
        }
        wake();
    }

    void wake()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_context != nullptr) lws_cancel_service(_context);
    }

    bool pending()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return !_outgoing.empty();
    }

    bool closeWasRequested()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _closeRequested;
    }

    // Runs `event` on the main thread unless the owner has detached by then.
    void post(std::function<void(LwsTransport&, Listener&)> event)
    {
        auto scheduler = _scheduler.lock();
        if (!scheduler) return;
        std::weak_ptr<LwsTransport> weak = shared_from_this();
        scheduler->performFunctionInPellumThread([weak, event = std::move(event)] {
            auto self = weak.lock();
            if (self && self->_listener != nullptr) event(*self, *self->_listener);
        });
    }

    void stopThread()
    {
        if (_thread.joinable() && _thread.get_id() != std::this_thread::get_id()) _thread.join();
    }

    const Options _options;
    const Uri _uri;
    std::string _host;
    int _port = 0;
    std::string _path;
    std::string _hostHeader;
    std::string _protocolList;

    // Main thread.
    Listener* _listener;
    State _state = State::CONNECTING;
    std::weak_ptr<Scheduler> _scheduler;

    // Shared with the network thread, under _mutex.
    std::mutex _mutex;
    lws_context* _context = nullptr;
    std::deque<Outgoing> _outgoing;
    bool _closeRequested = false;
    bool _stop = false;

    // Network thread only.
    std::thread _thread;
    lws* _wsi = nullptr;
    bool _established = false;
    bool _ended = false;
    bool _inMessage = false;
    bool _incomingBinary = false;
    std::string _incoming;
    std::string _failure;
    std::string _selected;
};

} // namespace

std::shared_ptr<WebSocketTransport> WebSocketTransport::open(const Options& options, Listener* listener)
{
    static std::once_flag logSetup;
    std::call_once(logSetup, [] { lws_set_log_level(LLL_ERR, logFromLws); });

    const Uri uri = Uri::parse(options.url);
    auto transport = std::make_shared<LwsTransport>(options, listener, uri);
    if (!uri.isValid() || !uri.hasAuthority() || (uri.getScheme() != "ws" && uri.getScheme() != "wss") ||
        uri.getHostName().empty())
        transport->refuse("\"" + options.url + "\" is not a ws:// or wss:// URL");
    else
        transport->start();
    return transport;
}

} // namespace network
} // namespace pellum2d
