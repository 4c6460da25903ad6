// Wire texts of the outgoing Socket.IO packets. Data items always travel as JSON strings.
#include "network/PMSocketIOPacket.h"

#include <algorithm>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace pellum2d {
namespace network {

namespace {

// Builds the wire text of one outgoing packet. createPacketWithType chooses the class by version,
// the setters fill it, and toString joins type number, id, endpoint and data. toString is shared
// by both versions: the separators set in the constructors and the virtual typeAsNumber and
// stringify make the difference. Type numbers are positions in the name tables, found here by a
// linear search with a fallback for unknown names.
int positionOf(const std::vector<std::string>& names, const std::string& name, int absent)
{
    auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? absent : static_cast<int>(it - names.begin());
}

void writeString(rapidjson::Writer<rapidjson::StringBuffer>& writer, const std::string& text)
{
    writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

} // namespace

// The order is the protocol: each name's index is the number sent, from "disconnect" 0 to "noop"
// 8.
SocketIOPacket::SocketIOPacket()
    : _separator(":"),
      _types{"disconnect", "connect", "heartbeat", "message", "json", "event", "ack", "error", "noop"}
{
}

SocketIOPacket::~SocketIOPacket() = default;

SocketIOPacket* SocketIOPacket::createPacketWithType(const std::string& type, SocketIOVersion version)
{
    SocketIOPacket* packet = version == SocketIOVersion::V10x ? new SocketIOPacketV10x() : new SocketIOPacket();
    packet->setType(type);
    return packet;
}

int SocketIOPacket::typeAsNumber() const { return positionOf(_types, _type, 0); }

std::string SocketIOPacket::stringify() const
{
    // A message sends its first data item as it is, without JSON quoting; further items are not
    // written.
    if (_type == "message") return _args.empty() ? std::string() : _args[0];
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("name");
    writeString(writer, _name);
    writer.Key("args");
    writer.StartArray();
    for (const std::string& arg : _args) writeString(writer, arg);
    writer.EndArray();
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

// An event "x" for "/chat" with data "hi" becomes 5::/chat:{"name":"x","args":["hi"]} in 0.9 and
// 42/chat,["x","hi"] in 1.x.
std::string SocketIOPacket::toString() const
{
    std::string text = std::to_string(typeAsNumber());
    text += _separator;
    text += _pId;
    text += _separator;
    if (!_endpoint.empty() && _endpoint != "/" && _type != "heartbeat" && _type != "disconnect")
        text += _endpoint + _endpointseperator;
    text += _separator;
    if (!_args.empty()) text += stringify();
    return text;
}

// The base constructor has already filled _types, so these names are appended from index 9. A
// search stops at the first match, so "heartbeat" still gives 2.
SocketIOPacketV10x::SocketIOPacketV10x()
    : _typesMessage{"connect", "disconnect", "event", "ack", "error", "binarevent", "binaryack"}
{
    _separator.clear();
    _endpointseperator = ",";
    for (const char* name : {"disconnected", "connected", "heartbeat", "pong", "message", "upgrade", "noop"})
        _types.push_back(name);
}

SocketIOPacketV10x::~SocketIOPacketV10x() = default;

int SocketIOPacketV10x::typeAsNumber() const
{
    // This table must be asked first: "connect" and "event" are in both, and here they give 40 and
    // 42 instead of 1 and 5.
    const int message = positionOf(_typesMessage, _type, -1);
    if (message >= 0) return 40 + message;
    return positionOf(_types, _type, 16);
}

std::string SocketIOPacketV10x::stringify() const
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartArray();
    writeString(writer, _name);
    for (const std::string& arg : _args) writeString(writer, arg);
    writer.EndArray();
    return std::string(buffer.GetString(), buffer.GetSize());
}

} // namespace network
} // namespace pellum2d
