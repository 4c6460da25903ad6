// The HTTP client's cookie jar and its writer in the Netscape cookie-file format. The jar keeps
// at most one cookie per domain. No part of the engine creates a jar or names its file yet, and
// nothing reads a cookie file back.
#pragma once

#include <string>
#include <vector>

namespace pellum2d {
namespace network {

struct CookiesInfo {
    std::string domain;
    bool tailmatch = false;
    std::string path;
    bool secure = false;
    std::string name;
    std::string value;
    std::string expires; // seconds since 1970, decimal; "0" for a session cookie
};

class HttpCookie {
public:
    void setCookieFileName(const std::string& fileName) { _cookieFileName = fileName; }
    const std::string& getCookieFileName() const { return _cookieFileName; }

    // The first cookie that may go to `url`: the URL's host equals the cookie's domain or ends
    // with "." and the domain (a leading dot of the domain is ignored), and a secure cookie only
    // over https. An empty domain matches every host. Null when none does.
    const CookiesInfo* getMatchCookie(const std::string& url) const;
    // Replaces every field of the cookie with the same domain, or appends a copy.
    void updateOrAddCookie(CookiesInfo* cookie);
    // Writes the whole jar to the cookie file, replacing it; nothing when it cannot be opened.
    void writeFile() const;

    const std::vector<CookiesInfo>& getCookies() const { return _cookies; }

    // A cookie from the value of a Set-Cookie field received from `url` (domain defaults to the
    // URL's host, path to "/"); false when the value has no name=value pair.
    static bool parseSetCookie(const std::string& setCookie, const std::string& url, CookiesInfo* out);

private:
    std::string _cookieFileName;
    std::vector<CookiesInfo> _cookies;
};

} // namespace network
} // namespace pellum2d
