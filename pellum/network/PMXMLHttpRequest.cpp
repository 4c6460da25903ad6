// XMLHttpRequest: request state, the time-out timer, response parsing and the event order.
#include "network/PMXMLHttpRequest.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>

#include "base/PMLog.h"
#include "network/PMHttpClient.h"
#include "network/PMHttpRequest.h"
#include "network/PMHttpResponse.h"
#include "platform/PMApplication.h"

using pellum2d::network::HttpClient;
using pellum2d::network::HttpRequest;
using pellum2d::network::HttpResponse;

namespace {

// Runs one scripted HTTP load at a time and turns its outcome into event callbacks. open records
// the method and URL, a send method starts the timer and hands the request to the HTTP client, and
// onResponse parses the result and fires the closing events. These paths share _readyState and the
// sending, time-out and abort flags, which decide what may still be reported. A timed-out load
// becomes UNSENT at once but stays marked as sending until its transfer ends or open gives it up,
// whereas abort fires its events immediately and swaps in a fresh request object.
std::string lower(std::string text)
{
    // tolower is undefined for negative values other than EOF, so the character has to pass
    // through unsigned char.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool isToken(const std::string& text)
{
    if (text.empty()) return false;
    for (unsigned char c : text) {
        // strchr also finds the zero that ends the list, so NUL is ruled out first. `X-Id` passes,
        // while `X Id` fails on its space.
        if (!std::isalnum(c) && (c == '\0' || std::strchr("!#$%&'*+-.^_`|~", c) == nullptr)) return false;
    }
    return true;
}

void fire(const std::function<void()>& callback)
{
    // Calling an empty std::function throws, and a handler need not be set.
    if (callback) callback();
}

} // namespace

// Fallback reason phrases, used by getHeader when the status line carries none.
const std::unordered_map<int, std::string> XMLHttpRequest::_httpStatusCodeMap = {
    {100, "Continue"}, {101, "Switching Protocols"}, {102, "Processing"},
    {200, "OK"}, {201, "Created"}, {202, "Accepted"}, {203, "Non-authoritative Information"},
    {204, "No Content"}, {205, "Reset Content"}, {206, "Partial Content"}, {207, "Multi-Status"},
    {208, "Already Reported"}, {226, "IM Used"},
    {300, "Multiple Choices"}, {301, "Moved Permanently"}, {302, "Found"}, {303, "See Other"},
    {304, "Not Modified"}, {305, "Use Proxy"}, {307, "Temporary Redirect"}, {308, "Permanent Redirect"},
    {400, "Bad Request"}, {401, "Unauthorized"}, {402, "Payment Required"}, {403, "Forbidden"},
    {404, "Not Found"}, {405, "Method Not Allowed"}, {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"}, {408, "Request Timeout"}, {409, "Conflict"}, {410, "Gone"},
    {411, "Length Required"}, {412, "Precondition Failed"}, {413, "Payload Too Large"},
    {414, "Request-URI Too Long"}, {415, "Unsupported Media Type"}, {416, "Requested Range Not Satisfiable"},
    {417, "Expectation Failed"}, {418, "I'm a teapot"}, {421, "Misdirected Request"},
    {422, "Unprocessable Entity"}, {423, "Locked"}, {424, "Failed Dependency"}, {426, "Upgrade Required"},
    {428, "Precondition Required"}, {429, "Too Many Requests"}, {431, "Request Header Fields Too Large"},
    {444, "Connection Closed Without Response"}, {451, "Unavailable For Legal Reasons"},
    {499, "Client Closed Request"},
    {500, "Internal Server Error"}, {501, "Not Implemented"}, {502, "Bad Gateway"},
    {503, "Service Unavailable"}, {504, "Gateway Timeout"}, {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"}, {507, "Insufficient Storage"}, {508, "Loop Detected"},
    {510, "Not Extended"}, {511, "Network Authentication Required"}, {599, "Network Connect Timeout Error"},
};

XMLHttpRequest::XMLHttpRequest() : _httpRequest(new HttpRequest()) {}

XMLHttpRequest::~XMLHttpRequest()
{
    // The timer's callback holds a plain `this`, so it must not fire once the object is gone.
    _timeoutTimer.stop();
    // A transfer still in flight must find no callback into this object, and stops.
    _httpRequest->setResponseCallback(nullptr);
    if (_isSending) {
        if (HttpClient* client = HttpClient::getInstance()) client->cancel(_httpRequest);
    }
    _httpRequest->release();
}

// Announces a change of state; setting the current state again fires nothing. Code that writes
// _readyState directly changes it without an event.
void XMLHttpRequest::setReadyState(ReadyState state)
{
    if (_readyState == state) return;
    _readyState = state;
    fire(onreadystatechange);
}

void XMLHttpRequest::detachTransfer()
{
    // The client reads the request's callback when it delivers; a transfer given up must never
    // find the callback of a later send on the same request, so later sends get a fresh one.
    // It stops now rather than holding one of the client's workers until it ends.
    _httpRequest->setResponseCallback(nullptr);
    if (HttpClient* client = HttpClient::getInstance()) client->cancel(_httpRequest);
    auto* fresh = new HttpRequest();
    fresh->setRequestType(_httpRequest->getRequestType());
    fresh->setUrl(_httpRequest->getUrl());
    // The body may refer into the old request, so that request is released only after everything
    // has been taken over.
    const std::vector<char>& body = _httpRequest->getRequestData();
    fresh->setRequestData(body.data(), body.size());
    fresh->setHeaders(_httpRequest->getHeaders());
    fresh->setTimeout(_httpRequest->getTimeout());
    _httpRequest->release();
    _httpRequest = fresh;
    _isSending = false;
}

bool XMLHttpRequest::open(const std::string& method, const std::string& url)
{
    // A load that reached DONE is refused here as well; abort() is what returns it to UNSENT.
    if (_readyState != ReadyState::UNSENT) return false;
    if (_isSending) {
        // Re-opened after a time-out while its transfer still runs: that transfer ends here, and
        // with it the load that timed out.
        detachTransfer();
        _isLoadEnd = true;
        fire(onloadend);
        // Its handler may have opened the object already.
        if (_readyState != ReadyState::UNSENT) return false;
    }
    _method = method;
    _url = url;

    HttpRequest::Type type = HttpRequest::Type::UNKNOWN;
    // Only the all-lower and all-upper spellings match: `Get` yields UNKNOWN.
    if (method == "get" || method == "GET") type = HttpRequest::Type::GET;
    else if (method == "post" || method == "POST") type = HttpRequest::Type::POST;
    else if (method == "put" || method == "PUT") type = HttpRequest::Type::PUT;
    else if (method == "head" || method == "HEAD") type = HttpRequest::Type::HEAD;
    else if (method == "delete" || method == "DELETE") type = HttpRequest::Type::DELETE;
    _httpRequest->setRequestType(type);
    _httpRequest->setUrl(url);

    _status = 0;
    // Left set, this flag would make onResponse drop the result of the new load.
    _isAborted = false;
    _isTimeout = false;
    // Announced last, because a handler may call send() at once and that needs the method and URL
    // in place.
    setReadyState(ReadyState::OPENED);
    return true;
}

void XMLHttpRequest::send()
{
    sendRequest();
}

void XMLHttpRequest::sendString(const std::string& text)
{
    setHttpRequestData(text.data(), text.size());
    sendRequest();
}

void XMLHttpRequest::sendBinary(const pellum2d::Data& data)
{
    setHttpRequestData(reinterpret_cast<const char*>(data.getBytes()), static_cast<size_t>(data.getSize()));
    sendRequest();
}

void XMLHttpRequest::setHttpRequestData(const char* data, size_t length)
{
    if (length == 0) return;
    // Depends on the method that open recorded, so a body passed before the first open is not
    // kept.
    if (_method == "post" || _method == "POST" || _method == "put" || _method == "PUT")
        _httpRequest->setRequestData(data, length);
}

void XMLHttpRequest::sendRequest()
{
    // After a time-out this still holds until the cancelled transfer reports back or open detaches
    // it.
    if (_isSending) return;
    // Nothing to send before open (or after abort or a time-out): such a transfer's result
    // would be dropped and its load would never end.
    if (_readyState == ReadyState::UNSENT) {
        pellum2d::log("XMLHttpRequest: send() ignored, the request is not opened");
        return;
    }
    _isSending = true;
    _isTimeout = false;
    _isLoadEnd = false;

    // The timer's length is read only here, so a value set during a load does not move the running
    // timer. 1500 ms gives a timer of 1.5 s.
    if (_timeoutInMilliseconds > 0)
        _timeoutTimer.start(pellum2d::Application::_scheduler, _timeoutInMilliseconds / 1000.0, false,
                            [this] { onTimeout(); });
    setHttpRequestHeader();
    // Set for each send, since detachTransfer leaves the fresh request without a callback.
    _httpRequest->setResponseCallback(
        std::bind(&XMLHttpRequest::onResponse, this, std::placeholders::_1, std::placeholders::_2));
    if (HttpClient* client = HttpClient::getInstance()) client->sendImmediate(_httpRequest);

    fire(onloadstart);
    _isLoadStart = true;
}

void XMLHttpRequest::onTimeout()
{
    fire(ontimeout);
    _isTimeout = true;
    // Written directly, so no onreadystatechange fires. From here on open is accepted again.
    _readyState = ReadyState::UNSENT;
    // The transfer stops and ends soon, as a failure; its end is this load's end.
    if (_isSending) {
        if (HttpClient* client = HttpClient::getInstance()) client->cancel(_httpRequest);
    }
}

// Ends the load without waiting for the network: DONE is announced first, then onabort and
// onloadend.
void XMLHttpRequest::abort()
{
    // Unsent again (already aborted, or timed out): nothing is left to abort, and a second
    // load end for the same load would be one too many.
    if (!_isLoadStart || _readyState == ReadyState::UNSENT) return;
    _isAborted = true;
    _isSending = false;
    // A request that was aborted does not time out afterwards.
    _timeoutTimer.stop();

    setReadyState(ReadyState::DONE);
    fire(onabort);
    _isLoadEnd = true;
    fire(onloadend);

    // Reset only after the handlers, which therefore run while the state is DONE; the object can
    // then be opened again.
    _readyState = ReadyState::UNSENT;
    detachTransfer();
}

bool XMLHttpRequest::setRequestHeader(const std::string& name, const std::string& value)
{
    static const char* const framing[] = {"content-length", "transfer-encoding", "host", "connection"};
    // The length 3 is explicit because a C string would stop at the NUL. A CR or LF inside a value
    // would break the request's header lines apart.
    bool refused = !isToken(name) || value.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
    const std::string lowered = lower(name);
    // Compared in lower case, so `HOST` is refused like `Host`.
    for (const char* word : framing) refused = refused || lowered == word;
    if (refused) {
        pellum2d::log("XMLHttpRequest: refused the request header \"%s\"", isToken(name) ? name.c_str() : "(invalid)");
        return false;
    }
    auto found = _requestHeader.find(name);
    // `Accept` set to `a` and then to `b` is sent as `a,b`.
    if (found != _requestHeader.end()) found->second += "," + value;
    else _requestHeader[name] = value;
    return true;
}

void XMLHttpRequest::setHttpRequestHeader()
{
    std::vector<std::string> lines;
    for (const auto& entry : _requestHeader) lines.push_back(entry.first + ": " + entry.second);
    if (!lines.empty()) _httpRequest->setHeaders(lines);
}

void XMLHttpRequest::setTimeout(unsigned long timeoutInMilliseconds)
{
    _timeoutInMilliseconds = timeoutInMilliseconds;
    // For 1500 ms the transfer's own limit becomes 3.5 s, while the timer started by sendRequest
    // fires at 1.5 s.
    _httpRequest->setTimeout(static_cast<float>(timeoutInMilliseconds / 1000.0 + 2.0));
}

unsigned long XMLHttpRequest::getTimeout() const
{
    return static_cast<unsigned long>(_httpRequest->getTimeout() * 1000.0f + 0.5f);
}

std::string XMLHttpRequest::getMimeType() const
{
    // An override wins over the header. Otherwise the Content-Type value is returned whole,
    // parameters such as a charset included.
    if (!_overrideMimeType.empty()) return _overrideMimeType;
    const std::string contentType = getResonpseHeader("Content-Type");
    return contentType.empty() ? "text" : contentType;
}

std::string XMLHttpRequest::getResonpseHeader(const std::string& name) const
{
    // getHeader stores names in lower case, which makes the lookup independent of case.
    auto found = _httpHeader.find(lower(name));
    return found == _httpHeader.end() ? std::string() : found->second;
}

std::string XMLHttpRequest::getAllResponseHeaders() const
{
    std::string text;
    // The map is unordered, so the lines need not follow the order of arrival.
    for (const auto& entry : _httpHeader) text += entry.first + ": " + entry.second + "\n";
    return text;
}

void XMLHttpRequest::getHeader(const std::string& line)
{
    // Splits at the first colon only: `X-Time: 10:30` is stored under `x-time` as `10:30`. A
    // repeated name keeps its last value.
    const size_t colon = line.find(':');
    if (colon != std::string::npos) {
        std::string value = line.substr(colon + 1);
        if (!value.empty() && value.back() == '\n') value.pop_back();
        if (!value.empty() && value[0] == ' ') value.erase(0, 1);
        _httpHeader[lower(line.substr(0, colon))] = value;
        return;
    }
    // Other lines without a colon, such as an empty one, are ignored.
    if (line.compare(0, 4, "HTTP") != 0) return;
    int major = 0, minor = 0, code = 0;
    char text[64] = {0};
    // 63 characters and the closing zero just fill the buffer. `HTTP/1.1 404` converts three
    // numbers and leaves the text empty, so the map supplies `Not Found`.
    if (sscanf(line.c_str(), "HTTP/%d.%d %d %63[^\n]", &major, &minor, &code, text) < 3) return;
    _statusText = text;
    if (_statusText.empty()) {
        auto found = _httpStatusCodeMap.find(code);
        if (found != _httpStatusCodeMap.end()) _statusText = found->second;
    }
}

void XMLHttpRequest::onResponse(HttpClient*, HttpResponse* response)
{
    _timeoutTimer.stop();
    // Cleared before any handler runs, so an open() called from onloadend does not take the
    // finished transfer for a running one and end the load twice.
    _isSending = false;

    // Tested before the UNSENT check: a timed-out load is UNSENT already, and that check would
    // swallow its onloadend.
    if (_isTimeout) {
        _isLoadEnd = true;
        fire(onloadend);
        return;
    }
    if (_isAborted || _readyState == ReadyState::UNSENT) return;

    _responseText.clear();
    _responseData.clear();

    if (!response->isSucceed()) {
        printf("Response failed, error buffer: %s\n", response->getErrorBuffer());
        fflush(stdout);
        // Only -1 and 0, which are no HTTP status, end in onerror. An unsuccessful response with a
        // code such as 404 is parsed below and ends in onload.
        if (response->getResponseCode() == -1 || response->getResponseCode() == 0) {
            _errorFlag = true;
            _status = 0;
            _statusText.clear();
            fire(onerror);
            _isLoadEnd = true;
            fire(onloadend);
            return;
        }
    }

    const std::vector<char>& header = *response->getResponseHeader();
    size_t start = 0;
    // Also handles a last line without a newline: for `A: 1\nB: 2`, 9 bytes long, the lines start
    // at 0 and 5, and the next start, 10, ends the loop. After a final newline one empty line is
    // passed on, which getHeader ignores.
    while (start <= header.size()) {
        size_t end = start;
        while (end < header.size() && header[end] != '\n') ++end;
        getHeader(std::string(header.data() + start, end - start));
        start = end + 1;
    }

    const std::vector<char>& body = *response->getResponseData();
    // Only one of the two holders is filled; the other stays empty from the clearing above.
    if (_responseType == ResponseType::STRING || _responseType == ResponseType::JSON) {
        _responseText.append(body.data(), body.size());
    } else {
        _responseData.copy(reinterpret_cast<const unsigned char*>(body.data()), static_cast<ssize_t>(body.size()));
    }

    // Status, headers and body are in place before DONE is announced, so the handlers can read the
    // full result.
    _status = static_cast<uint16_t>(response->getResponseCode());
    setReadyState(ReadyState::DONE);
    fire(onload);
    _isLoadEnd = true;
    fire(onloadend);
}
