// The platform layer under the HTTP client: one blocking HTTP transfer on the calling thread.
// The client hands it a plain description and gets back the last response's status, header
// fields and body, or the text of the failure.
//
// On Linux it runs over libcurl (network/linux/PMHttpTransferCurl.cpp). It does:
//  - fetch only http and https URLs, following at most 10 redirects, and only to http/https;
//  - verify the server's certificate and host name, against the system's anchors or, when a
//    DER certificate is given, against that certificate alone;
//  - fail a transfer that has not ended within the time-out, or whose body grows past the cap;
//  - stop a transfer as soon as its cancel flag is raised.
// It does not: cache, keep a cookie store of its own, or read proxy settings from anywhere but
// libcurl's usual environment variables.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pellum2d {
namespace network {

struct HttpTransferRequest {
    std::string method; // "GET", "POST", "PUT", "HEAD", "DELETE", or empty for none (a GET)
    std::string url;
    // "Name: value" lines. The name is what precedes the first colon, the value what follows
    // it, unchanged; a later equal name replaces an earlier one. Lines that could break the
    // request apart (CR, LF, NUL, a name that is not an HTTP token) are dropped with a log line.
    std::vector<std::string> headerLines;
    // Sent only for POST and PUT.
    std::vector<char> body;
    // Seconds after which the transfer fails, connecting included, whether bytes still come or not.
    float timeoutInSeconds = 10.0f;
    // Raised from another thread to stop the transfer; may be empty.
    std::shared_ptr<std::atomic<bool>> cancelled;
    // With useCaCertificate, this DER certificate is the only trusted anchor; an empty or
    // unreadable one makes every secure transfer fail.
    bool useCaCertificate = false;
    std::vector<unsigned char> caCertificateDer;
    // "name=value" sent as a Cookie header when not empty.
    std::string cookie;
    // Bodies larger than this fail the transfer.
    size_t maxBodyBytes = 0;
};

struct HttpTransferResult {
    // True when a server answered (whatever its status).
    bool responded = false;
    long statusCode = 0;
    // The reason phrase of the last status line ("OK" for 200 when the server gives none).
    std::string statusText;
    // The last response's fields in the order they came; repeated names are joined with ", ".
    std::vector<std::pair<std::string, std::string>> headerFields;
    // The value of each Set-Cookie field of the last response.
    std::vector<std::string> setCookies;
    // The last response's body only (bodies of redirects are dropped).
    std::vector<char> body;
    // Why the transfer failed when responded is false.
    std::string errorText;
};

// Loads and sets up the transfer library once per process (later calls return at once). Its
// set-up is not safe while other threads run, so the main thread calls this before it hands
// a worker the first transfer. False when the library is missing: transfers then fail.
bool prepareHttpTransfers();

// Performs the transfer on this thread; returns result.responded.
bool performHttpTransfer(const HttpTransferRequest& request, HttpTransferResult& result);

} // namespace network
} // namespace pellum2d
