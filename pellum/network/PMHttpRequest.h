// One HTTP request as its sender describes it: method, URL, body, headers, time-out and the
// callback that receives the response on the main thread. The sender creates it and may send
// it again once its callback has run; the client copies what it needs when it is sent, so
// changing a request later never touches a transfer already under way.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/PMRef.h"

namespace pellum2d {
namespace network {

class HttpClient;
class HttpResponse;

typedef std::function<void(HttpClient* client, HttpResponse* response)> HttpRequestCallback;

class HttpRequest : public Ref {
public:
    enum class Type { GET = 0, POST = 1, PUT = 2, HEAD = 3, DELETE = 4, UNKNOWN = 5 };

    HttpRequest() = default;

    // UNKNOWN sends no method word of its own (the transfer is a GET).
    void setRequestType(Type type) { _requestType = type; }
    Type getRequestType() const { return _requestType; }

    void setUrl(const std::string& url) { _url = url; }
    const std::string& getUrl() const { return _url; }

    // The body; only POST and PUT send it.
    void setRequestData(const char* buffer, size_t length) { _requestData.assign(buffer, buffer + length); }
    const std::vector<char>& getRequestData() const { return _requestData; }
    size_t getRequestDataSize() const { return _requestData.size(); }

    // A label for log lines.
    void setTag(const std::string& tag) { _tag = tag; }
    const std::string& getTag() const { return _tag; }

    // Never read by the client.
    void setUserData(void* userData) { _userData = userData; }
    void* getUserData() const { return _userData; }

    void setResponseCallback(const HttpRequestCallback& callback) { _callback = callback; }
    const HttpRequestCallback& getCallback() const { return _callback; }

    // One "Name: value" string per header.
    void setHeaders(const std::vector<std::string>& headers) { _headers = headers; }
    const std::vector<std::string>& getHeaders() const { return _headers; }

    // Seconds after which the transfer fails, however far it got (10 by default).
    void setTimeout(float seconds) { _timeoutInSeconds = seconds; }
    float getTimeout() const { return _timeoutInSeconds; }

    // A CA certificate for this request alone: the stem of its name is looked up as
    // "<stem>.der" along the file search paths and becomes the only trusted anchor. Empty
    // (the default): the client's CA file, if any, else the system's anchors.
    void setSSLVerification(const std::string& caFile) { _sslCaFile = caFile; }
    const std::string& getSSLVerification() const { return _sslCaFile; }

private:
    friend class HttpClient;

    Type _requestType = Type::UNKNOWN;
    std::string _url;
    std::vector<char> _requestData;
    std::string _tag;
    HttpRequestCallback _callback;
    void* _userData = nullptr;
    std::vector<std::string> _headers;
    float _timeoutInSeconds = 10.0f;
    std::string _sslCaFile;
    // One flag per send not yet delivered; HttpClient::cancel raises them.
    std::vector<std::weak_ptr<std::atomic<bool>>> _cancelFlags;
};

} // namespace network
} // namespace pellum2d
