// Set-Cookie values as the HTTP client takes them from a response: any text parsed against a
// URL, put into a jar and matched again.
#include "network/PMHttpCookie.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    pellum2d::network::HttpCookie jar;
    for (const char* url : {"http://example.test/a/b", "https://sub.example.test"}) {
        pellum2d::network::CookiesInfo cookie;
        if (pellum2d::network::HttpCookie::parseSetCookie(text, url, &cookie)) {
            jar.updateOrAddCookie(&cookie);
            jar.getMatchCookie(url);
        }
    }
    return 0;
}
