// One HTTP transfer over a libcurl easy handle, run to its end on the calling thread. The
// header callback follows the responses of a redirect chain so that only the last one's
// status, fields and body are kept, as the platform URL loading does.
#include <curl/curl.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <string>

#include "base/PMLog.h"
#include "network/PMHttpTransfer.h"
#include "network/linux/PMCurlCommon.h"

namespace pellum2d {
namespace network {

namespace {

using Clock = std::chrono::steady_clock;

// Used both when onProgress sees the deadline pass and when libcurl's own limit ends the transfer,
// so callers meet one text for either.
const char kTimedOut[] = "The request timed out.";
const char kCancelled[] = "cancelled";

// Sizes are compared first, so the loop can index both strings by the same i. The casts matter:
// std::tolower is undefined for a negative char, which bytes above 127 can be.
bool equalsIgnoreCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

bool isTokenChar(unsigned char c)
{
    if (std::isalnum(c)) return true;
    // strchr also finds the terminating zero of its string, so a zero byte would pass as a token
    // character without the second test.
    return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != '\0';
}

bool isToken(const std::string& text)
{
    if (text.empty()) return false;
    for (unsigned char c : text)
        if (!isTokenChar(c)) return false;
    return true;
}

// Only the end loses CR and LF, because header lines arrive with their line ending. A bare "\r\n"
// becomes an empty string, and so does text made of blanks alone.
std::string trim(const std::string& text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r' ||
                           text[end - 1] == '\n'))
        --end;
    return text.substr(begin, end - begin);
}

// libcurl's PEM reader takes the anchor; the file on disk is DER.
std::string derToPem(const std::vector<unsigned char>& der)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (size_t i = 0; i < der.size(); i += 3) {
        // Packs up to three bytes into 24 bits, with zeros for those past the end, then cuts them
        // into four 6-bit indexes. The single byte 0x4D gives v = 0x4D0000, indexes 19 and 16, and
        // so "TQ==".
        const unsigned v = (der[i] << 16) | (i + 1 < der.size() ? der[i + 1] << 8 : 0) |
                           (i + 2 < der.size() ? der[i + 2] : 0);
        text += alphabet[(v >> 18) & 63];
        text += alphabet[(v >> 12) & 63];
        text += i + 1 < der.size() ? alphabet[(v >> 6) & 63] : '=';
        text += i + 2 < der.size() ? alphabet[v & 63] : '=';
    }
    std::string pem = "-----BEGIN CERTIFICATE-----\n";
    // PEM bodies are broken into lines of 64 characters: 100 bytes of DER make 136 characters,
    // written as lines of 64, 64 and 8.
    for (size_t i = 0; i < text.size(); i += 64) pem += text.substr(i, 64) + "\n";
    pem += "-----END CERTIFICATE-----\n";
    return pem;
}

// What the three callbacks share with performHttpTransfer, on whose stack it lives. They run
// inside easy_perform on the same thread, so the plain flags need no lock. The flags record why a
// callback stopped the transfer, which libcurl's own code does not tell.
struct Progress {
    const HttpTransferRequest* request = nullptr;
    HttpTransferResult* result = nullptr;
    // Measured on the steady clock, so setting the system's time neither shortens nor extends a
    // transfer.
    Clock::time_point deadline;
    bool timedOut = false;
    bool cancelled = false;
    bool tooLarge = false;
};

// libcurl hands over one complete header line per call, and a return value other than its length
// aborts the transfer. Lines of no interest therefore return length too.
size_t onHeader(char* data, size_t size, size_t count, void* user)
{
    auto* p = static_cast<Progress*>(user);
    const size_t length = size * count;
    const std::string line = trim(std::string(data, length));
    HttpTransferResult& r = *p->result;
    if (line.compare(0, 5, "HTTP/") == 0) {
        // A new response (after a redirect or an interim 1xx): forget the previous one.
        r.headerFields.clear();
        r.setCookies.clear();
        r.body.clear();
        r.statusText.clear();
        // "HTTP/1.1 404 Not Found" has its first space at 8 and the next at 12, giving code 404
        // and text "Not Found".
        const size_t codeStart = line.find(' ');
        if (codeStart != std::string::npos) {
            r.statusCode = std::strtol(line.c_str() + codeStart + 1, nullptr, 10);
            const size_t textStart = line.find(' ', codeStart + 1);
            if (textStart != std::string::npos) r.statusText = trim(line.substr(textStart + 1));
        }
        // HTTP/2 sends no reason phrase, so "HTTP/2 200" would otherwise leave the text empty.
        if (r.statusCode == 200 && r.statusText.empty()) r.statusText = "OK";
        return length;
    }
    const size_t colon = line.find(':');
    // The blank line that ends the headers has no colon and leaves here.
    if (colon == std::string::npos || colon == 0) return length;
    const std::string name = line.substr(0, colon);
    const std::string value = trim(line.substr(colon + 1));
    // Cookies are also kept one by one: an expiry date may contain a comma, so the joined field
    // below cannot be split back reliably.
    if (equalsIgnoreCase(name, "Set-Cookie")) r.setCookies.push_back(value);
    // Repeated fields become one under the spelling that came first: "Vary: Accept" then "vary:
    // Origin" is stored as Vary with "Accept, Origin".
    for (auto& field : r.headerFields) {
        if (equalsIgnoreCase(field.first, name)) {
            field.second += ", " + value;
            return length;
        }
    }
    r.headerFields.emplace_back(name, value);
    return length;
}

size_t onBody(char* data, size_t size, size_t count, void* user)
{
    auto* p = static_cast<Progress*>(user);
    const size_t length = size * count;
    std::vector<char>& body = p->result->body;
    // The limit counts bytes after decompression, since libcurl decodes before this callback. A
    // body of exactly maxBodyBytes still passes. Returning 0 for a non-empty chunk makes libcurl
    // fail with a write error, and tooLarge lets performHttpTransfer name the real cause.
    if (body.size() + length > p->request->maxBodyBytes) {
        p->tooLarge = true;
        return 0;
    }
    body.insert(body.end(), data, data + length);
    return length;
}

// Stops the transfer once it is cancelled or its time is up, whether bytes still trickle in or
// not: a slow server must not hold a worker for longer than the request allows.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* p = static_cast<Progress*>(user);
    // The flag is optional. It is tested before the deadline, so a transfer that is both cancelled
    // and late is reported as cancelled.
    if (p->request->cancelled && p->request->cancelled->load()) {
        p->cancelled = true;
        return 1;
    }
    if (Clock::now() >= p->deadline) {
        p->timedOut = true;
        return 1;
    }
    return 0;
}

// Turns the request's header lines into libcurl's list, later names replacing earlier ones.
curl_slist* buildHeaders(const HttpTransferRequest& request)
{
    std::vector<std::pair<std::string, std::string>> fields;
    for (const std::string& line : request.headerLines) {
        const size_t colon = line.find(':');
        const std::string name = colon == std::string::npos ? line : line.substr(0, colon);
        const std::string value = colon == std::string::npos ? line : line.substr(colon + 1);
        // The length 3 is needed: built from the literal alone, the set would end at its zero byte
        // and not look for one. A CR or LF inside a value would start another header line in the
        // request.
        if (!isToken(name) || value.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
            log("HttpClient: dropped the request header \"%s\": not a valid header", name.c_str());
            continue;
        }
        bool replaced = false;
        for (auto& field : fields) {
            if (equalsIgnoreCase(field.first, name)) {
                // The field keeps its first position and spelling: "Accept: a", "X-Id: 1",
                // "accept: c" are sent as Accept with c, then X-Id.
                field.second = value;
                replaced = true;
            }
        }
        if (!replaced) fields.emplace_back(name, value);
    }
    bool hasExpect = false;
    curl_slist* list = nullptr;
    for (const auto& field : fields) {
        hasExpect = hasExpect || equalsIgnoreCase(field.first, "Expect");
        // "Name:" alone would make libcurl drop the header; "Name;" sends it empty.
        const std::string line = trim(field.second).empty() ? field.first + ";" : field.first + ":" + field.second;
        curl_slist* grown = curl().slist_append(list, line.c_str());
        // A failed append returns null and leaves the old list intact, so list is overwritten only
        // on success and can still be freed by the caller.
        if (!grown) break;
        list = grown;
    }
    // No "100 Continue" round trip before a body.
    if (!hasExpect) {
        if (curl_slist* grown = curl().slist_append(list, "Expect:")) list = grown;
    }
    return list;
}

} // namespace

// Optional before a transfer, as performHttpTransfer makes the same call itself.
bool prepareHttpTransfers()
{
    return curlInitOnce();
}

// Returns true once a response with a status has arrived in full, and the code is not judged here:
// an error status is for the caller to read in result. On false, errorText says why.
bool performHttpTransfer(const HttpTransferRequest& request, HttpTransferResult& result)
{
    // Clears what an earlier transfer left, since the callbacks append to these fields.
    result = HttpTransferResult();
    if (!curlInitOnce()) {
        result.errorText = "HttpClient: libcurl could not be loaded";
        return false;
    }
    CURL* e = curl().easy_init();
    if (!e) {
        result.errorText = "HttpClient: libcurl could not start a transfer";
        return false;
    }
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    Progress progress;
    progress.request = &request;
    progress.result = &result;
    // A zero or negative time-out becomes one millisecond, not an unlimited wait.
    const double seconds = request.timeoutInSeconds > 0 ? request.timeoutInSeconds : 0.001;
    progress.deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    if (request.cancelled && request.cancelled->load()) {
        curl().easy_cleanup(e);
        result.errorText = kCancelled;
        return false;
    }

    curl().easy_setopt(e, CURLOPT_URL, request.url.c_str());
    // Set before the options below, so that these win wherever both touch the same one.
    curlSetWebDefaults(e);
    curl().easy_setopt(e, CURLOPT_ERRORBUFFER, errorBuffer);
    curl().easy_setopt(e, CURLOPT_HEADERFUNCTION, &onHeader);
    curl().easy_setopt(e, CURLOPT_HEADERDATA, &progress);
    curl().easy_setopt(e, CURLOPT_WRITEFUNCTION, &onBody);
    curl().easy_setopt(e, CURLOPT_WRITEDATA, &progress);
    // libcurl leaves progress reports off by default, and without them onProgress would not run to
    // notice a cancellation.
    curl().easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl().easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl().easy_setopt(e, CURLOPT_XFERINFODATA, &progress);
    // The whole transfer, not only its connection; the progress callback checks it too, so that
    // the time-out text is ours.
    const long timeoutMs = static_cast<long>(seconds * 1000) + 1;
    curl().easy_setopt(e, CURLOPT_TIMEOUT_MS, timeoutMs);
    // Accept whatever compressions libcurl can undo.
    curl().easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");

    const bool sendsBody = (request.method == "POST" || request.method == "PUT") && !request.body.empty();
    if (request.method == "POST" || request.method == "PUT") {
        curl().easy_setopt(e, CURLOPT_POST, 1L);
        // The size must be set before COPYPOSTFIELDS, which copies that many bytes. Otherwise
        // libcurl would measure the body with strlen and cut it at its first zero byte.
        curl().easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(sendsBody ? request.body.size() : 0));
        curl().easy_setopt(e, CURLOPT_COPYPOSTFIELDS, sendsBody ? request.body.data() : "");
        // PUT travels as a POST with its method name replaced, so both share the in-memory body.
        if (request.method == "PUT") curl().easy_setopt(e, CURLOPT_CUSTOMREQUEST, "PUT");
    } else if (request.method == "HEAD") {
        curl().easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (request.method == "DELETE") {
        curl().easy_setopt(e, CURLOPT_CUSTOMREQUEST, "DELETE");
    } else {
        curl().easy_setopt(e, CURLOPT_HTTPGET, 1L);
    }

    // libcurl keeps the pointer and does not copy the list, so it is freed only after
    // easy_perform.
    curl_slist* headers = buildHeaders(request);
    if (headers) curl().easy_setopt(e, CURLOPT_HTTPHEADER, headers);
    if (!request.cookie.empty()) curl().easy_setopt(e, CURLOPT_COOKIE, request.cookie.c_str());

    std::string pem;
    if (request.useCaCertificate) {
        // The given certificate is the only anchor: no bundle, no folder of the system's.
        pem = request.caCertificateDer.empty() ? std::string() : derToPem(request.caCertificateDer);
        // CURL_BLOB_COPY makes libcurl take its own copy of the PEM text.
        curl_blob blob{const_cast<char*>(pem.data()), pem.size(), CURL_BLOB_COPY};
        curl().easy_setopt(e, CURLOPT_CAINFO_BLOB, &blob);
        curl().easy_setopt(e, CURLOPT_CAINFO, nullptr);
        curl().easy_setopt(e, CURLOPT_CAPATH, nullptr);
    }

    const CURLcode code = curl().easy_perform(e);
    if (code == CURLE_OK && result.statusCode > 0) {
        result.responded = true;
    } else {
        result.responded = false;
        // Our own flags come before libcurl's code, because a stop from a callback shows there
        // only as a generic abort or write error.
        if (progress.cancelled) {
            result.errorText = kCancelled;
        } else if (progress.timedOut || code == CURLE_OPERATION_TIMEDOUT) {
            result.errorText = kTimedOut;
        } else if (progress.tooLarge) {
            result.errorText = "The response body is larger than " + std::to_string(request.maxBodyBytes) + " bytes.";
        } else if (code == CURLE_OK) {
            result.errorText = "The server sent no HTTP response.";
        } else {
            result.errorText = errorBuffer[0] ? errorBuffer : curl().easy_strerror(code);
        }
        // A failed transfer hands over no partial body or fields, though statusCode and statusText
        // keep what the last status line gave.
        result.body.clear();
        result.headerFields.clear();
        result.setCookies.clear();
    }
    if (headers) curl().slist_free_all(headers);
    curl().easy_cleanup(e);
    return result.responded;
}

} // namespace network
} // namespace pellum2d
