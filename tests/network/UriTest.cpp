// URI splitting: schemes, addresses without a scheme, IPv6 hosts, user information, ports;
// the same parts as the classic whole-string patterns for every short text over the characters
// that matter, and megabyte-long texts.
#include <gtest/gtest.h>

#include <random>
#include <regex>

#include "network/PMUri.h"

namespace pellum2d {
namespace network {
namespace {

// Checks Uri::parse from several sides. A table gives the exact parts of chosen texts, and a copy
// must survive the clearing of its original. Random short texts are compared with
// splitWithPatterns, which finds the parts with regular expressions, and megabyte texts are
// compared by size only. UriCase is one row of the table; a refused text expects empty strings,
// false and port 0.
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
    // The copy must hold its own parts: clearing uri leaves it whole, while assigning the emptied
    // uri to it later must wipe its authority and port.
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

// What the classic whole-string patterns make of a text; fine for the short texts used here.
struct PatternParts {
    bool valid = false;
    std::string scheme, user, password, host, path, query, fragment;
    unsigned long port = 0;
};

PatternParts splitWithPatterns(const std::string& str)
{
    // regex_match must cover the whole text, and the dot does not match a line break. A line break
    // in the fragment therefore refuses the text, while one before ? or # is accepted.
    static const std::regex uriPattern("([a-zA-Z][a-zA-Z0-9+.-]*):([^?#]*)(?:\\?([^#]*))?(?:#(.*))?");
    // A line break after the slash that starts the path makes this pattern fail; the text then
    // counts as having no authority, but stays valid.
    static const std::regex restPattern("//([^/]*)(/.*)?");
    static const std::regex authorityPattern("(?:([^@:]*)(?::([^@]*))?@)?(\\[[^\\]]*\\]|[^\\[:]*)(?::(\\d*))?");
    // none is never filled in, so returning it drops whatever parts has already collected, such as
    // the scheme.
    PatternParts parts, none;
    if (str.empty()) return none;
    const bool hasScheme = str.find("://") != std::string::npos;
    const std::string text = hasScheme ? str : "abc://" + str;
    std::smatch uri, rest, authority;
    if (!std::regex_match(text, uri, uriPattern)) return none;
    if (hasScheme) parts.scheme = uri[1].str();
    for (char& c : parts.scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    parts.path = uri[2].str();
    // A named string, because rest keeps iterators into it and is still read when the path is
    // taken below.
    const std::string restText = uri[2].str();
    if (std::regex_match(restText, rest, restPattern)) {
        const std::string authorityText = rest[1].str();
        if (!std::regex_match(authorityText, authority, authorityPattern)) return none;
        for (char c : authority[4].str()) {
            parts.port = parts.port * 10 + static_cast<unsigned long>(c - '0');
            // Tested after each digit, so a long run of digits is refused before the sum can
            // overflow: 99999 passes 9, 99, 999 and 9999, then fails. With no digits the port
            // stays 0.
            if (parts.port > 65535) return none;
        }
        parts.user = authority[1].str();
        parts.password = authority[2].str();
        parts.host = authority[3].str();
        parts.path = rest[2].str();
    }
    parts.query = uri[3].str();
    parts.fragment = uri[4].str();
    parts.valid = true;
    return parts;
}

TEST(Uri, SplitsLikeTheClassicPatterns)
{
    const std::string alphabet = "a1:/?#@[]\n.+x";
    std::mt19937 random(35);
    for (int i = 0; i < 20000; ++i) {
        const size_t length = 1 + random() % 14;
        std::string text;
        for (size_t j = 0; j < length; ++j) text += alphabet[random() % alphabet.size()];
        // Random characters seldom form ://, so about half the texts get a prefix that leads them
        // through the branch with a scheme.
        if (random() % 2) text = "ws://" + text;
        const PatternParts expected = splitWithPatterns(text);
        const Uri uri = Uri::parse(text);
        ASSERT_EQ(uri.isValid(), expected.valid) << text;
        EXPECT_EQ(uri.getScheme(), expected.scheme) << text;
        EXPECT_EQ(uri.getUserName(), expected.user) << text;
        EXPECT_EQ(uri.getPassword(), expected.password) << text;
        EXPECT_EQ(uri.getHost(), expected.host) << text;
        EXPECT_EQ(uri.getPort(), expected.port) << text;
        EXPECT_EQ(uri.getPath(), expected.path) << text;
        EXPECT_EQ(uri.getQuery(), expected.query) << text;
        EXPECT_EQ(uri.getFragment(), expected.fragment) << text;
    }
}

TEST(Uri, TakesMegabyteTextsApart)
{
    const std::string big(1 << 20, 'a');
    struct Case {
        std::string text;
        bool valid;
        // Refused texts expect four zeros. In the last row the line break keeps the path from
        // matching, so there is no host and everything after ws: is the path: //h/ gives 4, the
        // line break 1, hence big.size() + 5.
        size_t hostSize, pathSize, querySize, fragmentSize;
    } cases[] = {
        {"ws://h/" + big, true, 1, big.size() + 1, 0, 0},
        {"ws://" + big + ":80/", true, big.size(), 1, 0, 0},
        {"ws://" + big + "@h/", true, 1, 1, 0, 0},
        {"ws://[" + big + "]:1/", true, big.size() + 2, 1, 0, 0},
        {"ws://h/?" + big + "#" + big, true, 1, 1, big.size(), big.size()},
        {big + ":1/x", true, big.size(), 2, 0, 0},
        {big, true, big.size(), 0, 0, 0},
        {"ws://h:" + big, false, 0, 0, 0, 0},
        {big + "://h", true, 1, 0, 0, 0},
        {std::string(1 << 20, '/'), true, 0, 1 << 20, 0, 0},
        {"ws://h/" + big + "\n", true, 0, big.size() + 5, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 16));
        const Uri uri = Uri::parse(c.text);
        EXPECT_EQ(uri.isValid(), c.valid);
        EXPECT_EQ(uri.getHost().size(), c.hostSize);
        EXPECT_EQ(uri.getPath().size(), c.pathSize);
        EXPECT_EQ(uri.getQuery().size(), c.querySize);
        EXPECT_EQ(uri.getFragment().size(), c.fragmentSize);
    }
}

} // namespace
} // namespace network
} // namespace pellum2d
