// A URI taken apart: scheme, user information, host, port, path, query and fragment, with the
// authority and the path-with-query rebuilt from them. An address without "://" is read as if
// it had a scheme, which then stays empty. A plain value type.
#pragma once

#include <cstdint>
#include <string>

namespace pellum2d {
namespace network {

class Uri {
public:
    Uri();
    Uri(const Uri& other) = default;
    Uri& operator=(const Uri& other) = default;

    // A parsed value; cleared (isValid false) when the text is not a URI.
    static Uri parse(const std::string& str);

    bool doParse(const std::string& str);
    void clear();

    bool isValid() const { return _isValid; }
    bool isSecure() const { return _isSecure; }
    const std::string& getScheme() const { return _scheme; }
    const std::string& getUserName() const { return _username; }
    const std::string& getPassword() const { return _password; }
    // As written, IPv6 brackets included.
    const std::string& getHost() const { return _host; }
    // Without IPv6 brackets.
    const std::string& getHostName() const { return _hostName; }
    bool hasAuthority() const { return _hasAuthority; }
    // 0 when the text names none.
    uint16_t getPort() const { return _port; }
    const std::string& getAuthority() const { return _authority; }
    const std::string& getPathEtc() const { return _pathEtc; }
    const std::string& getPath() const { return _path; }
    const std::string& getQuery() const { return _query; }
    const std::string& getFragment() const { return _fragment; }

private:
    bool _isValid;
    bool _isSecure;
    std::string _scheme;
    std::string _username;
    std::string _password;
    std::string _host;
    std::string _hostName;
    bool _hasAuthority;
    uint16_t _port;
    std::string _authority;
    std::string _pathEtc;
    std::string _path;
    std::string _query;
    std::string _fragment;
};

} // namespace network
} // namespace pellum2d
