// The native object behind the scripts' XMLHttpRequest: method, URL, headers and body of one
// request, sent with the HTTP client's immediate send; a time-out timer on real time, checked
// by the main-thread scheduler; and, on the main thread, the parsed status line and headers, the
// body as text or bytes, and the seven event callbacks. Only the ready states unsent, opened and
// done occur. Every load start is followed by exactly one load end, whichever way the load ends
// (response, failure, abort, time-out, or a re-open that gives up a timed-out transfer).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/PMData.h"
#include "base/PMRef.h"
#include "network/PMWallClockTimer.h"

namespace pellum2d {
namespace network {
class HttpClient;
class HttpRequest;
class HttpResponse;
} // namespace network
} // namespace pellum2d

class XMLHttpRequest : public pellum2d::Ref {
public:
    enum class ResponseType : uint8_t { STRING = 0, ARRAY_BUFFER = 1, BLOB = 2, DOCUMENT = 3, JSON = 4 };
    enum class ReadyState : uint8_t { UNSENT = 0, OPENED = 1, HEADERS_RECEIVED = 2, LOADING = 3, DONE = 4 };

    std::function<void()> onloadstart;
    std::function<void()> onload;
    std::function<void()> onloadend;
    std::function<void()> onreadystatechange;
    std::function<void()> onabort;
    std::function<void()> onerror;
    std::function<void()> ontimeout;

    XMLHttpRequest();
    ~XMLHttpRequest() override;

    // False (and nothing changes) unless the object is unsent.
    bool open(const std::string& method, const std::string& url);

    void send();
    void sendString(const std::string& text);
    void sendBinary(const pellum2d::Data& data);
    // Keeps a copy of the body for POST and PUT (and drops it for other methods).
    void setHttpRequestData(const char* data, size_t length);
    // Starts the transfer, unless one is in flight or the object is not opened.
    void sendRequest();
    void abort();

    // Refuses (false, with a log line) a name that is not an HTTP token, a value holding CR,
    // LF or NUL, and the headers that frame the message (Content-Length, Transfer-Encoding,
    // Host, Connection). A name set again gets the values joined with ",".
    bool setRequestHeader(const std::string& name, const std::string& value);
    std::string getAllResponseHeaders() const;
    std::string getResonpseHeader(const std::string& name) const;

    std::string getMimeType() const;
    void overrideMimeType(const std::string& mimeType) { _overrideMimeType = mimeType; }

    // Milliseconds of real time. The transfer itself gets 2 s more, so the timer fires first;
    // when it fires the transfer is cancelled.
    void setTimeout(unsigned long timeoutInMilliseconds);
    unsigned long getTimeout() const;

    void setResponseType(ResponseType type) { _responseType = type; }
    ResponseType getResponseType() const { return _responseType; }
    ReadyState getReadyState() const { return _readyState; }
    uint16_t getStatus() const { return _status; }
    const std::string& getStatusText() const { return _statusText; }
    const std::string& getResponseText() const { return _responseText; }
    const pellum2d::Data& getResponseData() const { return _responseData; }

    // The HTTP request's callback; runs on the main thread.
    void onResponse(pellum2d::network::HttpClient* client, pellum2d::network::HttpResponse* response);

    static const std::unordered_map<int, std::string> _httpStatusCodeMap;

private:
    void setReadyState(ReadyState state);
    void getHeader(const std::string& line);
    void setHttpRequestHeader();
    void onTimeout();
    // Stops the transfer in flight and makes sure its result reaches nobody.
    void detachTransfer();

    std::unordered_map<std::string, std::string> _httpHeader;
    std::unordered_map<std::string, std::string> _requestHeader;
    std::string _url;
    std::string _method;
    std::string _responseText;
    std::string _statusText;
    std::string _overrideMimeType;
    pellum2d::Data _responseData;
    pellum2d::network::HttpRequest* _httpRequest;
    unsigned long _timeoutInMilliseconds = 0;
    pellum2d::network::WallClockTimer _timeoutTimer;
    uint16_t _status = 0;
    ResponseType _responseType = ResponseType::STRING;
    ReadyState _readyState = ReadyState::UNSENT;
    bool _errorFlag = false;
    bool _isAborted = false;
    bool _isLoadStart = false;
    bool _isLoadEnd = false;
    bool _isTimeout = false;
    bool _isSending = false;
};
