// The outcome of one transfer of an HttpRequest, handed to the request's callback on the main
// thread and released right after it returns: copy what you want to keep.
#pragma once

#include <string>
#include <vector>

#include "base/PMRef.h"
#include "network/PMHttpRequest.h"

namespace pellum2d {
namespace network {

class HttpResponse : public Ref {
public:
    // Keeps one reference on the request for its whole life.
    explicit HttpResponse(HttpRequest* request) : _request(request)
    {
        if (_request) _request->retain();
    }
    ~HttpResponse() override
    {
        if (_request) _request->release();
    }

    HttpRequest* getHttpRequest() const { return _request; }

    // True when a server answered, whatever its status; false when no HTTP response came
    // (then the code is -1 and the error buffer says why).
    bool isSucceed() const { return _succeed; }
    void setSucceed(bool value) { _succeed = value; }

    std::vector<char>* getResponseData() { return &_responseData; }
    // "HTTP/1.1 <code> <text>" and one "Name: value" line per header field, joined by "\n".
    std::vector<char>* getResponseHeader() { return &_responseHeader; }

    long getResponseCode() const { return _responseCode; }
    void setResponseCode(long code) { _responseCode = code; }

    const char* getErrorBuffer() const { return _errorBuffer.c_str(); }
    void setErrorBuffer(const char* text) { _errorBuffer = text ? text : ""; }

private:
    HttpRequest* _request;
    bool _succeed = false;
    std::vector<char> _responseData;
    std::vector<char> _responseHeader;
    long _responseCode = 0;
    std::string _errorBuffer;
};

} // namespace network
} // namespace pellum2d
