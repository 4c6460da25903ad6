// WebSocketTransport over libwebsockets. Every connection of the process is served by one
// network thread running one lws context: many sockets cost one thread, not one each. A CA file
// given for a connection gets a virtual host of its own (its TLS anchors), so it never reaches
// another connection. Only the network thread calls into lws, except lws_cancel_service, which
// wakes it when the main thread has queued work for a connection. The thread stops when no
// connection is left and starts again with the next one. A connection that has not opened by its
// opening time-out fails as timed out, whichever step it is stuck at.
#include "network/PMWebSocketTransport.h"

#include <libwebsockets.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "base/PMLazyLibrary.h"
#include "base/PMLog.h"
#include "base/PMScheduler.h"
#include "network/PMUri.h"
#include "platform/PMApplication.h"

namespace pellum2d {
namespace network {

namespace {

// libwebsockets, loaded with the first WebSocket: a game's first frame opens none, and its
// start-up then neither loads nor relocates it (nor libcap, which it brings).
struct LwsLibrary {
    decltype(&::lws_callback_on_writable) callbackOnWritable;
    decltype(&::lws_cancel_service) cancelService;
    decltype(&::lws_client_connect_via_info) clientConnectViaInfo;
    decltype(&::lws_close_reason) closeReason;
    decltype(&::lws_context_destroy) contextDestroy;
    decltype(&::lws_create_context) createContext;
    decltype(&::lws_create_vhost) createVhost;
    decltype(&::lws_frame_is_binary) frameIsBinary;
    decltype(&::lws_get_opaque_user_data) getOpaqueUserData;
    decltype(&::lws_hdr_copy) hdrCopy;
    decltype(&::lws_hdr_total_length) hdrTotalLength;
    decltype(&::lws_is_final_fragment) isFinalFragment;
    decltype(&::lws_remaining_packet_payload) remainingPacketPayload;
    decltype(&::lws_service) service;
    decltype(&::lws_set_log_level) setLogLevel;
    decltype(&::lws_set_timeout) setTimeout;
    decltype(&::lws_set_timer_usecs) setTimerUsecs;
    decltype(&::lws_vhost_destroy) vhostDestroy;
    decltype(&::lws_write) write;
};

bool fillLws(LwsLibrary& table)
{
    LazyLibrary library("libwebsockets.so.17", "WebSocket connections fail");
    return library.open() &&
           library.bind("lws_callback_on_writable", &table.callbackOnWritable) &&
           library.bind("lws_cancel_service", &table.cancelService) &&
           library.bind("lws_client_connect_via_info", &table.clientConnectViaInfo) &&
           library.bind("lws_close_reason", &table.closeReason) &&
           library.bind("lws_context_destroy", &table.contextDestroy) &&
           library.bind("lws_create_context", &table.createContext) &&
           library.bind("lws_create_vhost", &table.createVhost) &&
           library.bind("lws_frame_is_binary", &table.frameIsBinary) &&
           library.bind("lws_get_opaque_user_data", &table.getOpaqueUserData) &&
           library.bind("lws_hdr_copy", &table.hdrCopy) &&
           library.bind("lws_hdr_total_length", &table.hdrTotalLength) &&
           library.bind("lws_is_final_fragment", &table.isFinalFragment) &&
           library.bind("lws_remaining_packet_payload", &table.remainingPacketPayload) &&
           library.bind("lws_service", &table.service) &&
           library.bind("lws_set_log_level", &table.setLogLevel) &&
           library.bind("lws_set_timeout", &table.setTimeout) &&
           library.bind("lws_set_timer_usecs", &table.setTimerUsecs) &&
           library.bind("lws_vhost_destroy", &table.vhostDestroy) &&
           library.bind("lws_write", &table.write);
}

const LwsLibrary* lwsLibrary()
{
    return loadOnce(&fillLws);
}

// Every caller runs for a connection, and a connection is only made once the library is loaded.
const LwsLibrary& lwsApi()
{
    return *lwsLibrary();
}

const char kProtocolName[] = "pellum-ws";
// libwebsockets keeps a connection's request tokens (path, host, origin, sub-protocols) and the
// answer's headers in a table of kHeaderSpace bytes, and writes the opening request into a
// buffer of kRequestSpace bytes without checking its end. Its request line has room for a path
// (with its query) of about 2 KB only: longer, it is cut off in the middle. So what a script
// puts into the request is bounded before it gets there.
constexpr int kHeaderSpace = 32 * 1024;
constexpr unsigned kRequestSpace = 16 * 1024;
constexpr size_t kMaxRequestPath = 2000;
constexpr size_t kMaxHost = 255;
constexpr size_t kMaxProtocols = 4 * 1024;
// libwebsockets limits each step of opening a connection on its own (5 seconds for the server's
// answer to the opening request), ends the connection without saying why, and would do so long
// before the connection's own opening time-out. Its limits are set beyond the longest opening
// time-out, so that the connection's own timer always ends a stalled opening, named as a time-out.
constexpr unsigned kMaxOpeningSeconds = 10 * 60;
constexpr unsigned kLwsStepSeconds = kMaxOpeningSeconds + 60;

void logFromLws(int level, const char* line)
{
    (void)level;
    pellum2d::log("libwebsockets: %s", line);
}

class LwsTransport;

// The network thread, its lws context and its virtual hosts.
class LwsService {
public:
    static LwsService& get()
    {
        // Never destroyed: a thread may still be serving connections when the process exits.
        static LwsService* service = new LwsService();
        return *service;
    }

    // Main thread: `transport` is looked at on the network thread soon, which is started first
    // when it is not running. False when no thread can be started.
    bool wake(const std::shared_ptr<LwsTransport>& transport, bool startThread);

    // Network thread: the virtual host for a connection (plain, TLS with the system's anchors, or
    // TLS with the anchors of a CA file), made on first use and kept while connections use it.
    lws_vhost* acquireVhost(bool secure, const std::string& caFile);
    void releaseVhost(lws_vhost* vhost);
    // Network thread: a connection being made is kept until its socket is gone (forget).
    void adopt(const std::shared_ptr<LwsTransport>& transport) { _live.emplace(transport.get(), transport); }
    void forget(LwsTransport* transport) { _live.erase(transport); }
    lws_context* context() const { return _serviced; }
    // Main thread, at process exit: the network thread drops its connections and is joined.
    void stop();

private:
    struct Vhost {
        lws_vhost* vhost = nullptr;
        int users = 0;
    };

    LwsService() = default;
    void run();
    // Network thread: the transports woken since the last call, in order.
    std::vector<std::shared_ptr<LwsTransport>> takeWoken();
    void destroyUnusedVhosts();

    static int callback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len);

    std::mutex _mutex; // guards the members down to _woken
    std::thread _thread;
    bool _running = false;
    bool _stopped = false;
    lws_context* _context = nullptr;
    std::vector<std::shared_ptr<LwsTransport>> _woken;

    // Network thread only.
    lws_context* _serviced = nullptr;
    std::map<LwsTransport*, std::shared_ptr<LwsTransport>> _live;
    std::map<std::string, Vhost> _vhosts;
    int _nextVhostNumber = 0;
};

class LwsTransport : public WebSocketTransport, public std::enable_shared_from_this<LwsTransport> {
public:
    LwsTransport(const Options& options, Listener* listener, const Uri& uri)
        : _options(options),
          _uri(uri),
          _openingSeconds(std::max(1u, std::min(options.openingTimeoutSeconds, kMaxOpeningSeconds))),
          _listener(listener),
          _scheduler(Application::_scheduler)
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

    void start()
    {
        if (!LwsService::get().wake(shared_from_this(), true)) end("the network thread could not be started");
    }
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
        LwsService::get().wake(shared_from_this(), false);
    }

    State getReadyState() const override { return _state; }

    void detach() override
    {
        _listener = nullptr;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _detached = true;
        }
        LwsService::get().wake(shared_from_this(), false);
    }

    // Network thread: acts on what the main thread asked for since the last visit.
    void visit()
    {
        bool detached, closing, pendingWrites;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            detached = _detached;
            closing = _closeRequested;
            pendingWrites = !_outgoing.empty();
        }
        if (_ended) return;
        if (!_started) {
            _started = true;
            if (detached || closing) {
                end(std::string());
                return;
            }
            LwsService::get().adopt(shared_from_this());
            connect();
            return;
        }
        if (_wsi == nullptr) return;
        if (!_established) {
            // Nothing was sent yet: a close or a departed owner ends the attempt at once.
            if (detached || closing) lwsApi().setTimeout(_wsi, PENDING_TIMEOUT_CLOSE_SEND, LWS_TO_KILL_ASYNC);
        } else if (pendingWrites || closing || detached) {
            lwsApi().callbackOnWritable(_wsi);
        }
    }

    // Network thread: the context is gone (or could not be made) with this connection on it.
    void abandon(const char* why)
    {
        _started = true;
        _wsi = nullptr;
        _socketGone = true;
        end(_failure.empty() ? why : _failure);
    }

    int handle(lws* wsi, lws_callback_reasons reason, void* in, size_t len)
    {
        switch (reason) {
        case LWS_CALLBACK_CLIENT_FILTER_PRE_ESTABLISH: {
            // The answer's headers are gone once the connection is established.
            const int size = lwsApi().hdrTotalLength(wsi, WSI_TOKEN_PROTOCOL);
            if (size > 0) {
                std::string buffer(static_cast<size_t>(size) + 1, '\0');
                if (lwsApi().hdrCopy(wsi, &buffer[0], size + 1, WSI_TOKEN_PROTOCOL) >= 0) _selected = buffer.c_str();
            }
            return 0;
        }
        case LWS_CALLBACK_CLIENT_ESTABLISHED:
            _established = true;
            lwsApi().setTimerUsecs(wsi, LWS_SET_TIMER_USEC_CANCEL);
            post([protocol = _selected](LwsTransport& t, Listener& l) {
                if (t._state == State::CONNECTING) t._state = State::OPEN;
                l.onOpened(protocol);
            });
            lwsApi().callbackOnWritable(wsi);
            return 0;
        case LWS_CALLBACK_CLIENT_RECEIVE:
            receive(wsi, in, len);
            return 0;
        case LWS_CALLBACK_CLIENT_WRITEABLE:
            return write(wsi);
        case LWS_CALLBACK_WS_PEER_INITIATED_CLOSE:
            _peerClosed = true;
            post([](LwsTransport& t, Listener&) {
                if (t._state != State::CLOSED) t._state = State::CLOSING;
            });
            return 0;
        case LWS_CALLBACK_CLIENT_CONNECTION_ERROR:
            // An attempt ended because its owner closed it, or left, is no failure, though lws
            // names the step it was stopped at ("closed before established", "Timed out waiting
            // SSL"). Its text may count its terminating zero.
            if (_failure.empty() && !closeWasRequested()) {
                const char* text = static_cast<const char*>(in);
                _failure = text == nullptr ? std::string("connection failed")
                           : len > 0       ? std::string(text, strnlen(text, len))
                                           : std::string(text);
            }
            end(_failure);
            return 0;
        case LWS_CALLBACK_TIMER:
            // The opening deadline: returning an error closes the attempt at whatever stage it is.
            if (_established) return 0;
            _failure = "timed out: the connection did not open within " + std::to_string(_openingSeconds) + " seconds";
            return -1;
        case LWS_CALLBACK_CLIENT_CLOSED:
            // Neither side asked to close: libwebsockets failed the connection (text that is not
            // UTF-8, a broken frame) or the socket was lost.
            if (_failure.empty() && !_peerClosed && !closeWasRequested())
                _failure = "the connection ended without a closing handshake";
            end(_failure);
            return 0;
        case LWS_CALLBACK_WSI_DESTROY:
            socketGone();
            return 0;
        default:
            return 0;
        }
    }

private:
    struct Outgoing {
        bool binary;
        std::string bytes;
    };

    // Network thread.
    void connect()
    {
        _vhost = LwsService::get().acquireVhost(_uri.isSecure(), _options.caFile);
        if (_vhost == nullptr) {
            _failure = _options.caFile.empty() ? "the WebSocket client could not be set up"
                                               : "the CA file \"" + _options.caFile + "\" cannot be used";
            socketGone();
            return;
        }
        lws_client_connect_info connect;
        std::memset(&connect, 0, sizeof connect);
        connect.context = LwsService::get().context();
        connect.vhost = _vhost;
        connect.address = _host.c_str();
        connect.port = _port;
        connect.path = _path.c_str();
        connect.host = _hostHeader.c_str();
        connect.origin = _hostHeader.c_str();
        connect.ssl_connection = _uri.isSecure() ? LCCSCF_USE_SSL : 0;
        connect.protocol = _protocolList.empty() ? nullptr : _protocolList.c_str();
        connect.local_protocol_name = kProtocolName;
        connect.opaque_user_data = this;
        connect.pwsi = &_wsi;
        if (lwsApi().clientConnectViaInfo(&connect) == nullptr) {
            // The attempt is over, its socket (if one was made) already gone.
            if (_failure.empty()) _failure = "connection failed";
            socketGone();
        } else if (_wsi != nullptr) {
            lwsApi().setTimerUsecs(_wsi, static_cast<lws_usec_t>(_openingSeconds) * LWS_USEC_PER_SEC);
        }
    }

    // Network thread, once: the connection's socket is gone, and with it every later event.
    void socketGone()
    {
        if (_socketGone) return;
        _socketGone = true;
        _wsi = nullptr;
        if (!_failure.empty() || !closeWasRequested()) end(_failure.empty() ? "connection lost" : _failure);
        else end(std::string());
        if (_vhost != nullptr) LwsService::get().releaseVhost(_vhost);
        _vhost = nullptr;
        LwsService::get().forget(this);
    }

    void receive(lws* wsi, void* in, size_t len)
    {
        if (!_inMessage) {
            _incoming.clear();
            _incomingBinary = lwsApi().frameIsBinary(wsi) != 0;
            _inMessage = true;
        }
        const bool last = lwsApi().isFinalFragment(wsi) && lwsApi().remainingPacketPayload(wsi) == 0;
        if (last) _inMessage = false;
        if (_discarding) return;
        if (len > _options.maxMessageBytes - _incoming.size()) {
            // Leaving the receive callback with an error in the middle of a frame is not safe:
            // the rest is dropped as it comes, and the connection closes from the write side.
            _discarding = true;
            _failure = "incoming message larger than " + std::to_string(_options.maxMessageBytes) + " bytes";
            _incoming = std::string();
            lwsApi().closeReason(wsi, LWS_CLOSE_STATUS_MESSAGE_TOO_LARGE, nullptr, 0);
            lwsApi().callbackOnWritable(wsi);
            return;
        }
        _incoming.append(static_cast<const char*>(in), len);
        if (last) {
            post([message = std::move(_incoming), binary = _incomingBinary](LwsTransport&, Listener& l) {
                if (binary) l.onBinary(message.data(), message.size());
                else l.onText(message.c_str(), message.size());
            });
            _incoming = std::string();
        }
    }

    int write(lws* wsi)
    {
        if (_discarding) return -1;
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
            closing = _closeRequested || _detached;
        }
        if (have) {
            std::string frame(LWS_PRE + message.bytes.size(), '\0');
            std::memcpy(&frame[LWS_PRE], message.bytes.data(), message.bytes.size());
            const int written = lwsApi().write(wsi, reinterpret_cast<unsigned char*>(&frame[LWS_PRE]),
                                          message.bytes.size(), message.binary ? LWS_WRITE_BINARY : LWS_WRITE_TEXT);
            if (written < static_cast<int>(message.bytes.size())) {
                _failure = "write failed";
                return -1;
            }
        }
        if (more || (closing && have)) {
            lwsApi().callbackOnWritable(wsi);
        } else if (closing) {
            lwsApi().closeReason(wsi, LWS_CLOSE_STATUS_NORMAL, nullptr, 0);
            return -1;
        }
        return 0;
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

    void queue(bool binary, const char* bytes, size_t length)
    {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _outgoing.push_back(Outgoing{binary, std::string(bytes, length)});
        }
        LwsService::get().wake(shared_from_this(), false);
    }

    bool closeWasRequested()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _closeRequested || _detached;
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

    const Options _options;
    const Uri _uri;
    const unsigned _openingSeconds;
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
    std::deque<Outgoing> _outgoing;
    bool _closeRequested = false;
    bool _detached = false;

    // Network thread only (and `end` from the main thread before the connection has started).
    lws* _wsi = nullptr;
    lws_vhost* _vhost = nullptr;
    bool _started = false;
    bool _established = false;
    bool _ended = false;
    bool _inMessage = false;
    bool _incomingBinary = false;
    bool _discarding = false;
    bool _socketGone = false;
    bool _peerClosed = false;
    std::string _incoming;
    std::string _failure;
    std::string _selected;
};

// ---------------------------------------------------------------------------------------------
// LwsService

bool LwsService::wake(const std::shared_ptr<LwsTransport>& transport, bool startThread)
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_running) {
        // Work for a connection that never started needs no thread: it has nothing to close.
        if (!startThread) return true;
        if (_stopped) return false;
        if (_thread.joinable()) _thread.join();
        try {
            _thread = std::thread([this] { run(); });
        } catch (const std::system_error& error) {
            log("WebSocket: the network thread could not be started: %s", error.what());
            return false;
        }
        _running = true;
    }
    _woken.push_back(transport);
    if (_context != nullptr) lwsApi().cancelService(_context);
    return true;
}

void LwsService::stop()
{
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stopped = true;
        if (_context != nullptr) lwsApi().cancelService(_context);
        thread.swap(_thread);
    }
    if (thread.joinable()) thread.join();
}

std::vector<std::shared_ptr<LwsTransport>> LwsService::takeWoken()
{
    std::vector<std::shared_ptr<LwsTransport>> woken;
    std::lock_guard<std::mutex> lock(_mutex);
    woken.swap(_woken);
    return woken;
}

int LwsService::callback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len)
{
    (void)user;
    // Only the connections' own sockets carry a transport; the rest (the wake-up pipe, virtual
    // host set-up) are lws's business.
    auto* transport = static_cast<LwsTransport*>(lwsApi().getOpaqueUserData(wsi));
    if (transport == nullptr) return 0;
    // Held: the connection may be forgotten during its own callback.
    std::shared_ptr<LwsTransport> hold = transport->shared_from_this();
    return transport->handle(wsi, reason, in, len);
}

lws_vhost* LwsService::acquireVhost(bool secure, const std::string& caFile)
{
    const std::string key = !secure ? std::string("plain") : caFile.empty() ? std::string("tls") : "ca:" + caFile;
    auto found = _vhosts.find(key);
    if (found == _vhosts.end()) {
        static const lws_protocols protocols[] = {
            {kProtocolName, &LwsService::callback, 0, 0, 0, nullptr, 0},
            {nullptr, nullptr, 0, 0, 0, nullptr, 0},
        };
        const std::string name = "v" + std::to_string(_nextVhostNumber++);
        lws_context_creation_info info;
        std::memset(&info, 0, sizeof info);
        info.port = CONTEXT_PORT_NO_LISTEN;
        info.protocols = protocols;
        info.vhost_name = name.c_str();
        info.gid = -1;
        info.uid = -1;
        info.timeout_secs = kLwsStepSeconds;
        info.connect_timeout_secs = kLwsStepSeconds;
        // Text must be UTF-8. Plain connections need no TLS context: making one loads the whole
        // system trust store.
        info.options = LWS_SERVER_OPTION_VALIDATE_UTF8 | (secure ? LWS_SERVER_OPTION_DO_SSL_GLOBAL_INIT : 0);
        if (!caFile.empty() && secure) info.client_ssl_ca_filepath = caFile.c_str();
        lws_vhost* vhost = lwsApi().createVhost(_context, &info);
        if (vhost == nullptr) return nullptr;
        found = _vhosts.emplace(key, Vhost{vhost, 0}).first;
    }
    ++found->second.users;
    return found->second.vhost;
}

void LwsService::releaseVhost(lws_vhost* vhost)
{
    for (auto& entry : _vhosts) {
        if (entry.second.vhost == vhost && entry.second.users > 0) --entry.second.users;
    }
}

void LwsService::destroyUnusedVhosts()
{
    // Only a CA file's own host goes: the two shared ones are cheap to keep while the thread runs.
    for (auto it = _vhosts.begin(); it != _vhosts.end();) {
        if (it->second.users == 0 && it->first.compare(0, 3, "ca:") == 0) {
            lwsApi().vhostDestroy(it->second.vhost);
            it = _vhosts.erase(it);
        } else {
            ++it;
        }
    }
}

void LwsService::run()
{
    lws_context_creation_info info;
    std::memset(&info, 0, sizeof info);
    info.port = CONTEXT_PORT_NO_LISTEN;
    info.options = LWS_SERVER_OPTION_EXPLICIT_VHOSTS | LWS_SERVER_OPTION_VALIDATE_UTF8;
    info.max_http_header_data = kHeaderSpace;
    info.pt_serv_buf_size = kRequestSpace;
    info.timeout_secs = kLwsStepSeconds;
    info.connect_timeout_secs = kLwsStepSeconds;
    info.gid = -1;
    info.uid = -1;
    lws_context* context = lwsApi().createContext(&info);
    _serviced = context;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _context = context;
    }
    std::vector<std::shared_ptr<LwsTransport>> left;
    for (;;) {
        for (const std::shared_ptr<LwsTransport>& transport : takeWoken()) {
            if (context == nullptr) transport->abandon("the WebSocket client could not be set up");
            else transport->visit();
        }
        if (context != nullptr) destroyUnusedVhosts();
        {
            // With no connection left the thread ends; the next connection starts another.
            std::lock_guard<std::mutex> lock(_mutex);
            if (_stopped) {
                _running = false;
                _context = nullptr;
                left.swap(_woken);
                break;
            }
            if (_live.empty() && _woken.empty()) {
                _running = false;
                _context = nullptr;
                break;
            }
        }
        if (lwsApi().service(context, 0) < 0) {
            // The connections end here, and those woken meanwhile too.
            std::lock_guard<std::mutex> lock(_mutex);
            _running = false;
            _context = nullptr;
            left.swap(_woken);
            break;
        }
    }
    for (auto& entry : _live) left.push_back(entry.second);
    _live.clear();
    for (const std::shared_ptr<LwsTransport>& transport : left) transport->abandon("connection lost");
    // Nothing here takes the lock again: a new thread may be waiting, holding it, to join this one.
    if (context != nullptr) lwsApi().contextDestroy(context);
    _serviced = nullptr;
    _vhosts.clear();
}

} // namespace

void WebSocketTransport::stopAll()
{
    LwsService::get().stop();
}

std::shared_ptr<WebSocketTransport> WebSocketTransport::open(const Options& options, Listener* listener)
{
    const Uri uri = Uri::parse(options.url);
    if (uri.getScheme() == "wss") {
        // OpenSSL's process-wide set-up, which lws would otherwise run on the network thread.
        static std::once_flag sslSetup;
        std::call_once(sslSetup, [] { OPENSSL_init_ssl(0, nullptr); });
    }
    auto transport = std::make_shared<LwsTransport>(options, listener, uri);
    if (!lwsLibrary()) {
        transport->refuse("the WebSocket library cannot be loaded");
        return transport;
    }
    static std::once_flag logSetup;
    std::call_once(logSetup, [] { lwsApi().setLogLevel(LLL_ERR, logFromLws); });

    size_t protocolsSize = 0;
    for (const std::string& protocol : options.protocols) protocolsSize += protocol.size() + 2;
    if (!uri.isValid() || !uri.hasAuthority() || (uri.getScheme() != "ws" && uri.getScheme() != "wss") ||
        uri.getHostName().empty())
        transport->refuse("\"" + options.url.substr(0, 200) + "\" is not a ws:// or wss:// URL");
    else if (uri.getPath().size() + 1 + uri.getQuery().size() > kMaxRequestPath)
        transport->refuse("the address's path and query are longer than " + std::to_string(kMaxRequestPath) + " bytes");
    else if (uri.getAuthority().size() > kMaxHost)
        transport->refuse("the address's host is longer than " + std::to_string(kMaxHost) + " bytes");
    else if (protocolsSize > kMaxProtocols)
        transport->refuse("the sub-protocols are longer than " + std::to_string(kMaxProtocols) + " bytes");
    else
        transport->start();
    return transport;
}

} // namespace network
} // namespace pellum2d
