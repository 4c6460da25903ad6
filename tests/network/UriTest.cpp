// URI splitting: schemes, addresses without a scheme, IPv6 hosts, user information, ports.
#include <gtest/gtest.h>

#include "network/PMUri.h"

namespace pellum2d {
namespace network {
namespace {

struct UriCase {
    const char* text;
    bool valid;
    const char* scheme;
    bool secure;
    const char* host;
    const char* hostName;
    uint16_t port;
    const char* authority;
    const char* path;
    const char* query;
    const char* fragment;
    const char* pathEtc;
};

TEST(Uri, SplitsTheCases)
{
    const UriCase cases[] = {
        {"WS://Example.com:8080/a/b?x=1#frag", true, "ws", false, "Example.com", "Example.com", 8080,
         "Example.com:8080", "/a/b", "x=1", "frag", "/a/b?x=1#frag"},
        {"WSS://h/", true, "wss", true, "h", "h", 0, "h", "/", "", "", "/"},
        {"https://h", true, "https", true, "h", "h", 0, "h", "", "", "", ""},
        {"127.0.0.1:3000/chat", true, "", false, "127.0.0.1", "127.0.0.1", 3000, "127.0.0.1:3000", "/chat", "", "",
         "/chat"},
        {"http://[::1]:4000/x", true, "http", false, "[::1]", "::1", 4000, "[::1]:4000", "/x", "", "", "/x"},
        {"ws://user@h:", true, "ws", false, "h", "h", 0, "user@h", "", "", "", ""},
        {"ws://user:pw@h:65535", true, "ws", false, "h", "h", 65535, "user:pw@h:65535", "", "", "", ""},
        {"ws://a@b@c/", true, "ws", false, "b@c", "b@c", 0, "a@b@c", "/", "", "", "/"},
        {"urn:x://y?q", true, "urn", false, "", "", 0, "", "x://y", "q", "", "x://y?q"},
        {"mailto:someone", false, "", false, "", "", 0, "", "", "", "", ""},
        // A port beyond 16 bits is refused rather than wrapped round.
        {"ws://h:99999/", false, "", false, "", "", 0, "", "", "", "", ""},
        {"ws://h:abc/", false, "", false, "", "", 0, "", "", "", "", ""},
        {"", false, "", false, "", "", 0, "", "", "", "", ""},
        {"1ws://h/", false, "", false, "", "", 0, "", "", "", "", ""},
    };
    for (const UriCase& c : cases) {
        SCOPED_TRACE(c.text);
        const Uri uri = Uri::parse(c.text);
        EXPECT_EQ(uri.isValid(), c.valid);
        EXPECT_EQ(uri.getScheme(), c.scheme);
        EXPECT_EQ(uri.isSecure(), c.secure);
        EXPECT_EQ(uri.getHost(), c.host);
        EXPECT_EQ(uri.getHostName(), c.hostName);
        EXPECT_EQ(uri.getPort(), c.port);
        EXPECT_EQ(uri.getAuthority(), c.authority);
        EXPECT_EQ(uri.getPath(), c.path);
        EXPECT_EQ(uri.getQuery(), c.query);
        EXPECT_EQ(uri.getFragment(), c.fragment);
        EXPECT_EQ(uri.getPathEtc(), c.pathEtc);
    }
}

TEST(Uri, CopiesAndClears)
{
    Uri uri = Uri::parse("ws://u:p@h:1/p?q#f");
    Uri copy(uri);
    EXPECT_EQ(copy.getAuthority(), "u:p@h:1");
    EXPECT_EQ(copy.getUserName(), "u");
    EXPECT_EQ(copy.getPassword(), "p");
    EXPECT_TRUE(copy.hasAuthority());
    uri.clear();
    EXPECT_FALSE(uri.isValid());
    EXPECT_EQ(uri.getAuthority(), "");
    EXPECT_EQ(copy.getPathEtc(), "/p?q#f");
    copy = uri;
    EXPECT_FALSE(copy.hasAuthority());
    EXPECT_EQ(copy.getPort(), 0);
}

} // namespace
} // namespace network
} // namespace pellum2d
