// An HTTP response as XMLHttpRequest takes it in: any header block (status line and fields)
// and body, for each response type, then the header queries a script makes.
#include "network/PMHttpRequest.h"
#include "network/PMHttpResponse.h"
#include "network/PMXMLHttpRequest.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    // First byte: the response type; then the header block up to the first NUL, then the body.
    const auto type = static_cast<XMLHttpRequest::ResponseType>(data[0] % 5);
    const char* rest = reinterpret_cast<const char*>(data + 1);
    const std::string input(rest, size - 1);
    const size_t split = input.find('\0');
    const std::string header = input.substr(0, split);
    const std::string body = split == std::string::npos ? std::string() : input.substr(split + 1);

    auto* xhr = new XMLHttpRequest();
    xhr->open("GET", "http://127.0.0.1/");
    xhr->setResponseType(type);
    auto* request = new pellum2d::network::HttpRequest();
    auto* response = new pellum2d::network::HttpResponse(request);
    request->release();
    response->setSucceed(true);
    response->setResponseCode(200);
    response->getResponseHeader()->assign(header.begin(), header.end());
    response->getResponseData()->assign(body.begin(), body.end());
    xhr->onResponse(nullptr, response);
    response->release();
    const std::string all = xhr->getAllResponseHeaders();
    const std::string type_ = xhr->getResonpseHeader("Content-Type");
    const std::string mime = xhr->getMimeType();
    (void)all;
    (void)type_;
    (void)mime;
    xhr->release();
    return 0;
}
