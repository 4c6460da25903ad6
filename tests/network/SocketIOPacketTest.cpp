// Wire texts of the outgoing Socket.IO packets in both protocol versions.
#include <gtest/gtest.h>

#include <memory>

#include "network/PMSocketIOPacket.h"

namespace pellum2d {
namespace network {
namespace {

using Version = SocketIOPacket::SocketIOVersion;

// Builds one packet from a type name, endpoint, event name and data items, and returns the text
// that would go on the wire. The table test calls it twice for each row, once per protocol
// version, so no state carries over between the two texts. The last test skips it and reads type
// numbers straight from packets, including after the type of an existing packet changes.
std::string wire(Version version, const char* type, const char* endpoint, const char* name,
                 std::initializer_list<const char*> data)
{
    std::unique_ptr<SocketIOPacket> packet(SocketIOPacket::createPacketWithType(type, version));
    packet->setEndpoint(endpoint);
    packet->setEvent(name);
    for (const char* item : data) packet->addData(item);
    return packet->toString();
}

TEST(SocketIOPacket, WireTexts)
{
    struct Case {
        const char* type;
        const char* endpoint;
        const char* name;
        std::initializer_list<const char*> data;
        const char* v09;
        const char* v10;
    };
    // The 0.9 text is number::endpoint:data, and the endpoint "/" is written as nothing. The newer
    // text puts the endpoint and a comma straight after the number, as in 40/chat, and leaves both
    // out for "/". Heartbeat and disconnect carry no endpoint in either version. An event without
    // data loses its name too and becomes 5::: or 42, while one empty string still counts as data.
    const Case cases[] = {
        {"heartbeat", "/chat", "", {}, "2:::", "2"},
        {"connect", "/chat", "", {}, "1::/chat:", "40/chat,"},
        {"connect", "/", "", {}, "1:::", "40"},
        {"disconnect", "/chat", "", {}, "0:::", "41"},
        {"message", "/", "", {"hi"}, "3:::hi", "3[\"\",\"hi\"]"},
        {"message", "/chat", "", {"hi"}, "3::/chat:hi", "3/chat,[\"\",\"hi\"]"},
        {"event", "", "ev", {"x"}, "5:::{\"name\":\"ev\",\"args\":[\"x\"]}", "42[\"ev\",\"x\"]"},
        {"event", "/chat", "ev", {"x"}, "5::/chat:{\"name\":\"ev\",\"args\":[\"x\"]}", "42/chat,[\"ev\",\"x\"]"},
        // JSON text travels as a string, quoted and escaped.
        {"event", "/", "ev", {"{\"a\":1}"}, "5:::{\"name\":\"ev\",\"args\":[\"{\\\"a\\\":1}\"]}",
         "42[\"ev\",\"{\\\"a\\\":1}\"]"},
        {"event", "", "ev", {""}, "5:::{\"name\":\"ev\",\"args\":[\"\"]}", "42[\"ev\",\"\"]"},
        {"event", "", "ev", {}, "5:::", "42"},
        {"nonsense", "", "", {}, "0:::", "16"},
        {"pong", "", "", {}, "0:::", "12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.endpoint);
        EXPECT_EQ(wire(Version::V09x, c.type, c.endpoint, c.name, c.data), c.v09);
        EXPECT_EQ(wire(Version::V10x, c.type, c.endpoint, c.name, c.data), c.v10);
    }
}

// The version given at creation picks the set of type names. setType() then changes the number of
// the same packet, here from 46 to 8 to 14.
TEST(SocketIOPacket, TypeNumbers)
{
    std::unique_ptr<SocketIOPacket> v09(SocketIOPacket::createPacketWithType("noop", Version::V09x));
    std::unique_ptr<SocketIOPacket> v10(SocketIOPacket::createPacketWithType("binaryack", Version::V10x));
    EXPECT_EQ(v09->typeAsNumber(), 8);
    EXPECT_EQ(v10->typeAsNumber(), 46);
    v10->setType("noop");
    EXPECT_EQ(v10->typeAsNumber(), 8); // the first equal name among the type names
    v10->setType("upgrade");
    EXPECT_EQ(v10->typeAsNumber(), 14);
}

} // namespace
} // namespace network
} // namespace pellum2d
