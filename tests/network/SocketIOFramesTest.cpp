// Reading Socket.IO handshake replies and frames of both protocol versions, well-formed and not.
#include <gtest/gtest.h>

#include "network/PMSocketIOFrames.h"

namespace pellum2d {
namespace network {
namespace {

using namespace sioframes;
using Version = SocketIOPacket::SocketIOVersion;

// Feeds literal texts to the handshake, frame and event parsers and compares the parts they
// return. Apart from the session id check, each test walks a table whose rows hold an input,
// whether it must parse, and the expected parts. The return value is asserted first, and the parts
// of a refused input are skipped, so their columns in such rows are placeholders. The tests share
// no state and need no server.
TEST(SocketIOFrames, Handshakes)
{
    struct Case {
        const char* body;
        bool ok;
        Version version;
        const char* sid;
        int heartbeat;
        int timeout;
        std::vector<std::string> packets;
    };
    // Replies without a brace are 0.9 texts of the form sid:heartbeat:timeout:transports, where
    // missing numbers become 0 and 99999999999 is capped at 2147483647. Replies with a brace are
    // the newer form, whose milliseconds are cut to whole seconds: 1999 gives 1 and 500 gives 0.
    // In 9:42["é😀"] the prefix counts 4 + 1 + 2 + 2 UTF-16 units, though the text has 12 bytes.
    const Case cases[] = {
        {"abc:25:60:websocket,xhr-polling", true, Version::V09x, "abc", 25, 60, {}},
        {"abc:25", true, Version::V09x, "abc", 25, 0, {}},
        {"abc", true, Version::V09x, "abc", 0, 0, {}},
        {"", true, Version::V09x, "", 0, 0, {}},
        {"abc:99999999999:-5:x", true, Version::V09x, "abc", 2147483647, -5, {}},
        {"96:0{\"sid\":\"Zg-A_1\",\"upgrades\":[\"websocket\"],\"pingInterval\":25000,\"pingTimeout\":60000}2:40",
         true, Version::V10x, "Zg-A_1", 25, 60, {"40"}},
        {"{\"sid\":\"s\",\"upgrades\":[],\"pingInterval\":1999,\"pingTimeout\":500}", true, Version::V10x, "s", 1, 0,
         {}},
        // Several packets after the object, counted in UTF-16 units like the servers count them.
        {"0{\"sid\":\"s\",\"upgrades\":[],\"pingInterval\":2000,\"pingTimeout\":5000}2:405:42[1]9:42[\"\xC3\xA9\xF0\x9F\x98\x80\"]",
         true, Version::V10x, "s", 2, 5, {"40", "42[1]", "42[\"\xC3\xA9\xF0\x9F\x98\x80\"]"}},
        // A prefix that overruns the text keeps what came before it.
        {"{\"sid\":\"s\",\"u\":[],\"p\":1000,\"t\":1000}2:4099:42", true, Version::V10x, "s", 1, 1, {"40"}},
        {"{\"sid\":\"\",\"upgrades\":[]}", false, Version::V10x, "", 0, 0, {}},
        {"}", false, Version::V10x, "", 0, 0, {}},
        {"{\"sid\":\"s\"}", false, Version::V10x, "", 0, 0, {}},
        {"{\"sid\":\"s\",\"upgrades\":[]}", false, Version::V10x, "s", 0, 0, {}},
        {"{\"sid\":\"s\",\"upgrades\":[],\"pingInterval\":1}", false, Version::V10x, "s", 0, 0, {}},
        {"{:,}", false, Version::V10x, "", 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        Handshake reply;
        ASSERT_EQ(parseHandshake(c.body, &reply), c.ok);
        // Checked before refused replies are skipped, so the version must be set even when parsing
        // fails.
        EXPECT_EQ(reply.version, c.version);
        if (!c.ok) continue;
        EXPECT_EQ(reply.sid, c.sid);
        EXPECT_EQ(reply.heartbeat, c.heartbeat);
        EXPECT_EQ(reply.timeout, c.timeout);
        EXPECT_EQ(reply.packets, c.packets);
    }
}

// Accepted ids hold letters, digits, the marks - _ . ~ and complete percent escapes. Characters
// that would end or split a part of the URL are refused, and so are an empty id, a cut escape such
// as a%2 and raw non-ASCII bytes.
TEST(SocketIOFrames, SessionIdsThatGoIntoAUrl)
{
    for (const char* sid : {"abc", "Zg-A_1.x~", "a%2Fb", "1234567890"}) EXPECT_TRUE(isUrlSafeSessionId(sid)) << sid;
    for (const char* sid : {"", "a b", "a/b", "a?b", "a&sid=x", "a%2", "a%zz", "a#", "\xC3\xA9"})
        EXPECT_FALSE(isUrlSafeSessionId(sid)) << sid;
}

TEST(SocketIOFrames, Frames09)
{
    struct Case {
        const char* text;
        bool ok;
        int code;
        const char* endpoint;
        const char* data;
    };
    // The form is code:id:endpoint:data. 5:12+::{} gives code 5, skips the id 12+, turns the empty
    // endpoint into "/" and leaves {} as data. Data begins after the third colon and may hold more
    // colons, as in "b:c". One colon after the code is enough, so 1: parses but 5 does not.
    const Case cases[] = {
        {"1::", true, 1, "/", ""},
        {"1::/chat", true, 1, "/chat", ""},
        {"2::", true, 2, "/", ""},
        {"5:::{\"name\":\"a\",\"args\":[1]}", true, 5, "/", "{\"name\":\"a\",\"args\":[1]}"},
        {"5::/chat:{\"a\":\"b:c\"}", true, 5, "/chat", "{\"a\":\"b:c\"}"},
        {"5:12+::{}", true, 5, "/", "{}"},
        {"3:::", true, 3, "/", ""},
        {"7:::oops", true, 7, "/", "oops"},
        {"1:", true, 1, "/", ""},
        {"", false, 0, "", ""},
        {"5", false, 0, "", ""},
        {"x::", false, 0, "", ""},
        {"::", false, 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Frame09 frame;
        ASSERT_EQ(parseFrame09(c.text, &frame), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(frame.code, c.code);
        EXPECT_EQ(frame.endpoint, c.endpoint);
        EXPECT_EQ(frame.data, c.data);
    }
}

TEST(SocketIOFrames, Events09)
{
    struct Case {
        const char* data;
        bool ok;
        const char* name;
        const char* args;
    };
    // A text with a colon and a later comma is either split or refused. The others come back whole
    // as args with an empty name, as {"name":"short"} does because it has no comma.
    const Case cases[] = {
        {"{\"name\":\"news\",\"args\":[{\"a\":1}]}", true, "news", "{\"a\":1}"},
        {"{\"name\":\"s\",\"args\":[\"x\"]}", true, "s", "\"x\""},
        {"{\"name\":\"e\",\"args\":[]}", true, "e", ""},
        {"{\"name\":\"e\",}", true, "e", ""},
        {"{\"name\":\"short\"}", true, "", "{\"name\":\"short\"}"},
        {"{\"name\"", true, "", "{\"name\""},
        {"a,b:c", true, "", "a,b:c"},
        {"{:,}", false, "", ""},
        {":,", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        // An empty name is a valid result here, so the outputs start with another value to show
        // when the parser leaves them unwritten.
        std::string name = "unset", args = "unset";
        ASSERT_EQ(splitEvent09(c.data, &name, &args), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(args, c.args);
    }
}

TEST(SocketIOFrames, Frames10)
{
    struct Case {
        const char* text;
        bool ok;
        int engineType;
        const char* payload;
        char socketType;
        const char* endpoint;
        const char* body;
    };
    // 42/chat,["news",{"a":1}] splits into engine type 4 and a payload, whose first character is
    // socket type '2', followed by the endpoint up to the comma and the body. A slash inside the
    // body, as in "a/b", starts no endpoint. 42/[1] has no comma, so its slash stays in the body
    // and the endpoint is "/".
    const Case cases[] = {
        {"2probe", true, 2, "probe", 0, "", ""},
        {"3", true, 3, "", 0, "", ""},
        {"40", true, 4, "0", '0', "/", ""},
        // A connect of a namespace with and without the comma newer servers write.
        {"40/chat,", true, 4, "0/chat,", '0', "/chat", ""},
        {"40/chat", true, 4, "0/chat", '0', "/chat", ""},
        {"41/chat,", true, 4, "1/chat,", '1', "/chat", ""},
        {"42[\"news\",{\"a\":1}]", true, 4, "2[\"news\",{\"a\":1}]", '2', "/", "[\"news\",{\"a\":1}]"},
        {"42/chat,[\"news\",{\"a\":1}]", true, 4, "2/chat,[\"news\",{\"a\":1}]", '2', "/chat", "[\"news\",{\"a\":1}]"},
        {"42[\"a/b\"]", true, 4, "2[\"a/b\"]", '2', "/", "[\"a/b\"]"},
        {"44/chat,\"Invalid namespace\"", true, 4, "4/chat,\"Invalid namespace\"", '4', "/chat", "\"Invalid namespace\""},
        {"42/[1]", true, 4, "2/[1]", '2', "/", "/[1]"},
        {"4", true, 4, "", 0, "", ""},
        {"", false, 0, "", 0, "", ""},
        {"x42", false, 0, "", 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Frame10 frame;
        ASSERT_EQ(parseFrame10(c.text, &frame), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(frame.engineType, c.engineType);
        EXPECT_EQ(frame.payload, c.payload);
        EXPECT_EQ(frame.socketType, c.socketType);
        // This is the number 0, not the digit '0' of a connect. It marks a frame without a
        // Socket.IO part, so there is no endpoint or body to compare.
        if (c.socketType == 0) continue;
        EXPECT_EQ(frame.endpoint, c.endpoint);
        EXPECT_EQ(frame.body, c.body);
    }
}

TEST(SocketIOFrames, Events10)
{
    struct Case {
        const char* body;
        bool ok;
        const char* name;
        const char* args;
    };
    // The first array element must be a string and becomes the name; the rest, without the closing
    // bracket, becomes args as raw JSON text. An empty name is accepted, and so is a missing
    // bracket after a complete name, but a number in first place is refused.
    const Case cases[] = {
        {"[\"news\",{\"a\":1}]", true, "news", "{\"a\":1}"},
        {"[\"news\",\"text\"]", true, "news", "\"text\""},
        {"[\"bare\"]", true, "bare", ""},
        {"[\"\",1]", true, "", "1"},
        {"[\"x\"", true, "x", ""},
        {"[5,\"x\"]", false, "", ""},
        {"{\"a\":1}", false, "", ""},
        {"[\"", false, "", ""},
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        std::string name, args;
        ASSERT_EQ(splitEvent10(c.body, &name, &args), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(args, c.args);
    }
}

} // namespace
} // namespace network
} // namespace pellum2d
