// network::WebSocket and its bridge, which turns the platform client's events into delegate
// calls. Everything here runs on the main thread.
#include "network/PMWebSocket.h"

#include "base/PMLog.h"
#include "network/PMWebSocketTransport.h"
#include "platform/PMFileUtils.h"

namespace pellum2d {
namespace network {

// Owns one platform transport per connection and forwards its events to the delegate given at
// init. Calls go down from WebSocket through the implementation object to the transport; events
// come back through the Listener overrides, which name the owning WebSocket as the sender. Until
// init has created that object, the outer methods answer for it themselves: state CONNECTING, an
// empty protocol, a null delegate. The ready state is not stored here but read from the transport,
// and both send methods depend on it.
class WebSocketImpl : public WebSocketTransport::Listener {
public:
    WebSocketImpl(const std::string& url, const std::vector<std::string>& protocols, const std::string& caFile,
                  WebSocket* ws, WebSocket::Delegate* delegate)
        : _pmws(ws), _delegate(delegate), _url(url)
    {
        WebSocketTransport::Options options;
        options.url = url;
        options.protocols = protocols;
        options.caFile = caFile;
        options.maxMessageBytes = PELLUM_WEBSOCKET_MAX_MESSAGE_BYTES;
        // Opened last: the transport gets `this` as its listener, so the owner and delegate
        // pointers that its events use must already be set.
        _ws = WebSocketTransport::open(options, this);
    }

    ~WebSocketImpl() override
    {
        // The transport is shared, so dropping this reference need not end it. Detaching keeps its
        // events from reaching a destroyed listener.
        if (_ws) _ws->detach();
    }

    void sendString(const std::string& text) { _ws->sendText(text); }
    void sendData(const unsigned char* bytes, unsigned int length) { _ws->sendBinary(bytes, length); }
    void closeAsync() { _ws->close(); }
    WebSocket::State getReadyState() const
    {
        const int state = static_cast<int>(_ws->getReadyState());
        // Both State enums use the same numbers, so a cast converts between them; a value above 3
        // would read as CLOSED.
        return static_cast<WebSocket::State>(state > 3 ? 3 : state);
    }
    const std::string& getProtocol() const { return _selectedProtocol; }
    WebSocket::Delegate* getDelegate() const { return _delegate; }

    void onOpened(const std::string& selectedProtocol) override
    {
        if (!selectedProtocol.empty()) _selectedProtocol = selectedProtocol;
        _delegate->onOpen(_pmws);
    }

    void onText(const char* bytes, size_t length) override
    {
        // The transport's text is zero-terminated, so it also reads as a C string.
        WebSocket::Data data;
        data.bytes = const_cast<char*>(bytes);
        data.length = static_cast<int64_t>(length);
        data.isBinary = false;
        _delegate->onMessage(_pmws, data);
    }

    void onBinary(const char* bytes, size_t length) override
    {
        WebSocket::Data data;
        data.bytes = const_cast<char*>(bytes);
        data.length = static_cast<int64_t>(length);
        data.isBinary = true;
        _delegate->onMessage(_pmws, data);
    }

    void onFailed(const std::string& description) override
    {
        pellum2d::log(":( Websocket Failed With Error %s", description.c_str());
        // The transport describes a failure only as text, so the detail goes to the log and the
        // delegate gets UNKNOWN, even for a time-out.
        const WebSocket::ErrorCode code = WebSocket::ErrorCode::UNKNOWN;
        _delegate->onError(_pmws, code);
    }

    void onClosed() override { _delegate->onClose(_pmws); }

private:
    std::shared_ptr<WebSocketTransport> _ws;
    WebSocket* _pmws;
    WebSocket::Delegate* _delegate;
    std::string _url;
    std::string _selectedProtocol;
};

WebSocket::WebSocket() = default;

// Defaulted here, where WebSocketImpl is complete: the header only declares it, and unique_ptr
// needs the full type to delete it.
WebSocket::~WebSocket() = default;

bool WebSocket::init(Delegate& delegate, const std::string& url, const std::vector<std::string>* protocols,
                     const std::string& caFilePath)
{
    if (url.empty()) return false;
    std::string caFile;
    if (!caFilePath.empty()) {
        caFile = FileUtils::getInstance()->fullPathForFilename(caFilePath);
        // A CA file that cannot be found must not widen trust to the system's anchors.
        if (caFile.empty()) caFile = caFilePath;
    }
    // On a second init the new connection is opened before reset destroys the old one, whose
    // destructor detaches it.
    _impl.reset(new WebSocketImpl(url, protocols ? *protocols : std::vector<std::string>(), caFile, this, &delegate));
    return _impl != nullptr;
}

void WebSocket::send(const std::string& message)
{
    // OPEN can come only from an existing implementation, since a missing one reads as CONNECTING,
    // so this test also guards the pointer used below.
    if (getReadyState() != State::OPEN) {
        pellum2d::log("Couldn't send message since websocket wasn't opened!");
        return;
    }
    _impl->sendString(message);
}

void WebSocket::send(const unsigned char* binaryMsg, unsigned int len)
{
    if (getReadyState() != State::OPEN) {
        pellum2d::log("Couldn't send message since websocket wasn't opened!");
        return;
    }
    _impl->sendData(binaryMsg, len);
}

void WebSocket::closeAsync()
{
    const State state = getReadyState();
    // The null test is needed beside the state: before init the state reads CONNECTING, which
    // would pass. A connection that is still connecting can be closed.
    if (_impl == nullptr || state == State::CLOSING || state == State::CLOSED) {
        pellum2d::log("WebSocket (%p) was closed, no need to close it again!", static_cast<void*>(this));
        return;
    }
    _impl->closeAsync();
}

void WebSocket::closeAsync(int, const std::string&) { closeAsync(); }

WebSocket::State WebSocket::getReadyState() const
{
    return _impl ? _impl->getReadyState() : State::CONNECTING;
}

const std::string& WebSocket::getProtocol() const
{
    // Static because the method returns a reference, which must outlive the call.
    static const std::string none;
    return _impl ? _impl->getProtocol() : none;
}

WebSocket::Delegate* WebSocket::getDelegate() const { return _impl ? _impl->getDelegate() : nullptr; }

} // namespace network
} // namespace pellum2d
