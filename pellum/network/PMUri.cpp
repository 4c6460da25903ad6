// URI splitting by plain scanning, in one pass over each part: the text may come from a script
// and be megabytes long. The parts follow the classic whole-string patterns
//   URI        scheme ":" rest, rest = [^?#]* ("?" [^#]*)? ("#" .*)?
//   rest       "//" authority ("/" path)?
//   authority  (user (":" password)? "@")? ("[" [^\]]* "]" | [^\[:]*) (":" digits)?
// where "." (in the fragment and the path after an authority) stands for any byte but a line
// break.
#include "network/PMUri.h"


namespace pellum2d {
namespace network {

namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool hasLineBreak(const std::string& text, size_t from)
{
    return text.find_first_of("\r\n", from) != std::string::npos;
}

std::string lowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// scheme ":" hierarchical part, then the query and the fragment.
struct UriParts {
    std::string scheme, rest, query, fragment;
};

bool splitUri(const std::string& text, UriParts* out)
{
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || !isAlpha(text[0])) return false;
    for (size_t i = 1; i < colon; ++i) {
        const char c = text[i];
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '.' && c != '-') return false;
    }
    size_t end = text.find_first_of("?#", colon + 1);
    if (end == std::string::npos) end = text.size();
    out->scheme = text.substr(0, colon);
    out->rest = text.substr(colon + 1, end - colon - 1);
    if (end < text.size() && text[end] == '?') {
        size_t queryEnd = text.find('#', end + 1);
        if (queryEnd == std::string::npos) queryEnd = text.size();
        out->query = text.substr(end + 1, queryEnd - end - 1);
        end = queryEnd;
    }
    if (end < text.size()) {
        // A fragment is anything up to the end, but not a line break.
        if (hasLineBreak(text, end + 1)) return false;
        out->fragment = text.substr(end + 1);
    }
    return true;
}

// host and port: "[" [^\]]* "]" or [^\[:]*, then optionally ":" and digits; all of `text`.
bool splitHostPort(const std::string& text, std::string* host, std::string* port)
{
    size_t hostEnd;
    if (!text.empty() && text[0] == '[') {
        const size_t close = text.find(']', 1);
        if (close == std::string::npos) return false;
        hostEnd = close + 1;
    } else {
        hostEnd = text.find_first_of("[:");
        if (hostEnd == std::string::npos) hostEnd = text.size();
    }
    if (hostEnd < text.size()) {
        if (text[hostEnd] != ':') return false;
        for (size_t i = hostEnd + 1; i < text.size(); ++i)
            if (!isDigit(text[i])) return false;
        *port = text.substr(hostEnd + 1);
    } else {
        port->clear();
    }
    *host = text.substr(0, hostEnd);
    return true;
}

struct AuthorityParts {
    std::string user, password, host, port;
};

bool splitAuthority(const std::string& text, AuthorityParts* out)
{
    // User information is tried first: the user ends at the first ":" or "@", a password at the
    // next "@". When what follows it is no host and port, the whole text is taken as one.
    const size_t userEnd = text.find_first_of(":@");
    if (userEnd != std::string::npos) {
        size_t at = std::string::npos;
        if (text[userEnd] == '@') {
            at = userEnd;
        } else {
            at = text.find('@', userEnd + 1);
        }
        if (at != std::string::npos &&
            splitHostPort(text.substr(at + 1), &out->host, &out->port)) {
            out->user = text.substr(0, userEnd);
            out->password = at > userEnd ? text.substr(userEnd + 1, at - userEnd - 1) : std::string();
            return true;
        }
    }
    out->user.clear();
    out->password.clear();
    return splitHostPort(text, &out->host, &out->port);
}

} // namespace

Uri::Uri() { clear(); }

Uri Uri::parse(const std::string& str)
{
    Uri uri;
    if (!uri.doParse(str)) uri.clear();
    return uri;
}

void Uri::clear()
{
    _isValid = false;
    _isSecure = false;
    _scheme.clear();
    _username.clear();
    _password.clear();
    _host.clear();
    _hostName.clear();
    _hasAuthority = false;
    _port = 0;
    _authority.clear();
    _pathEtc.clear();
    _path.clear();
    _query.clear();
    _fragment.clear();
}

bool Uri::doParse(const std::string& str)
{
    if (str.empty()) return false;
    const bool hasScheme = str.find("://") != std::string::npos;
    const std::string text = hasScheme ? str : "abc://" + str;

    UriParts uri;
    if (!splitUri(text, &uri)) return false;
    if (hasScheme) {
        _scheme = lowerAscii(uri.scheme);
        _isSecure = _scheme == "https" || _scheme == "wss";
    }

    const std::string& rest = uri.rest;
    const size_t pathStart = rest.compare(0, 2, "//") == 0 ? rest.find('/', 2) : std::string::npos;
    if (rest.compare(0, 2, "//") == 0 && (pathStart == std::string::npos || !hasLineBreak(rest, pathStart))) {
        _hasAuthority = true;
        AuthorityParts auth;
        const size_t authorityEnd = pathStart == std::string::npos ? rest.size() : pathStart;
        if (!splitAuthority(rest.substr(2, authorityEnd - 2), &auth)) return false;
        if (!auth.port.empty()) {
            // A port that does not fit 16 bits names no port at all: refuse it rather than wrap.
            unsigned long value = 0;
            for (char c : auth.port) {
                value = value * 10 + static_cast<unsigned long>(c - '0');
                if (value > 65535) return false;
            }
            _port = static_cast<uint16_t>(value);
        }
        _username = auth.user;
        _password = auth.password;
        _host = auth.host;
        if (pathStart != std::string::npos) _path = rest.substr(pathStart);
    } else {
        _hasAuthority = false;
        _path = rest;
    }
    _query = uri.query;
    _fragment = uri.fragment;
    _isValid = true;

    _authority.clear();
    if (!_username.empty() || !_password.empty()) {
        _authority = _username;
        if (!_password.empty()) _authority += ":" + _password;
        _authority += "@";
    }
    _authority += _host;
    if (_port != 0) _authority += ":" + std::to_string(_port);

    _pathEtc = _path;
    if (!_query.empty()) _pathEtc += "?" + _query;
    if (!_fragment.empty()) _pathEtc += "#" + _fragment;

    _hostName = _host;
    if (!_hostName.empty() && _hostName[0] == '[') _hostName = _hostName.substr(1, _hostName.size() - 2);
    return true;
}

} // namespace network
} // namespace pellum2d
