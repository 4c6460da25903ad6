// URI splitting with three whole-string regular expressions, compiled once.
#include "network/PMUri.h"

#include <regex>

namespace pellum2d {
namespace network {

namespace {

const std::regex& uriRegex()
{
    static const std::regex re("([a-zA-Z][a-zA-Z0-9+.-]*):([^?#]*)(?:\\?([^#]*))?(?:#(.*))?");
    return re;
}

const std::regex& authorityAndPathRegex()
{
    static const std::regex re("//([^/]*)(/.*)?");
    return re;
}

const std::regex& authorityRegex()
{
    static const std::regex re("(?:([^@:]*)(?::([^@]*))?@)?(\\[[^\\]]*\\]|[^\\[:]*)(?::(\\d*))?");
    return re;
}

std::string lowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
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

    std::smatch uri;
    if (!std::regex_match(text, uri, uriRegex())) return false;
    if (hasScheme) {
        _scheme = lowerAscii(uri[1].str());
        _isSecure = _scheme == "https" || _scheme == "wss";
    }

    const std::string authorityAndPath = uri[2].str();
    std::smatch parts;
    if (std::regex_match(authorityAndPath, parts, authorityAndPathRegex())) {
        _hasAuthority = true;
        const std::string authority = parts[1].str();
        std::smatch auth;
        if (!std::regex_match(authority, auth, authorityRegex())) return false;
        const std::string port = auth[4].str();
        if (!port.empty()) {
            // A port that does not fit 16 bits names no port at all: refuse it rather than wrap.
            unsigned long value = 0;
            for (char c : port) {
                value = value * 10 + static_cast<unsigned long>(c - '0');
                if (value > 65535) return false;
            }
            _port = static_cast<uint16_t>(value);
        }
        _username = auth[1].str();
        _password = auth[2].str();
        _host = auth[3].str();
        _path = parts[2].str();
    } else {
        _hasAuthority = false;
        _path = authorityAndPath;
    }
    _query = uri[3].str();
    _fragment = uri[4].str();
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
