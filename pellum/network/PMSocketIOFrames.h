// Reading what a Socket.IO server sends: the handshake reply and the text frames of both protocol
// versions, taken apart into plain values. Every position is checked against the text's length,
// so a short or malformed input is refused (false) instead of being read past its end. The
// client (network/PMSocketIO.cpp) decides what each value means.
#pragma once

#include <string>
#include <vector>

#include "network/PMSocketIOPacket.h"

namespace pellum2d {
namespace network {
namespace sioframes {

struct Handshake {
    SocketIOPacket::SocketIOVersion version = SocketIOPacket::SocketIOVersion::V09x;
    std::string sid;
    int heartbeat = 0; // seconds
    int timeout = 0;   // seconds
    // 1.x: the packets the server sent after its handshake in the same reply (its connect
    // packet for the default endpoint among them), each as the text of one WebSocket frame.
    std::vector<std::string> packets;
};

// A reply body of 0.9 ("sid:heartbeat:timeout:transports") or 1.x (a JSON object with sid,
// upgrades, pingInterval and pingTimeout in that order, possibly after a length prefix).
bool parseHandshake(const std::string& body, Handshake* out);

// True for a session id that can go into a URL as it is: letters, digits, "-", ".", "_", "~"
// and percent-escapes, and not empty.
bool isUrlSafeSessionId(const std::string& sid);

// A 0.9 frame "type:id:endpoint:data"; the endpoint is "/" when empty.
struct Frame09 {
    int code = 0;
    std::string endpoint;
    std::string data;
};
bool parseFrame09(const std::string& text, Frame09* out);

// The event name and the text of its single argument from a 0.9 event object
// {"name":"x","args":[...]}. False when the positions do not fit the data (the event is
// dropped); data without both a ":" before a "," gives an empty name and the data unchanged.
bool splitEvent09(const std::string& data, std::string* name, std::string* args);

// A 1.x frame: the engine packet type and its payload; for a message (type 4) also the socket
// packet type, its endpoint ("/" when none) and the payload without type and endpoint.
struct Frame10 {
    int engineType = 0;
    std::string payload;
    char socketType = 0; // 0 when the frame is not a message or its payload is empty
    std::string endpoint;
    std::string body;
};
bool parseFrame10(const std::string& text, Frame10* out);

// The event name and the JSON text of its first argument from a 1.x event array
// ["x", arg]; an event without an argument gives empty data. False when no quoted name can
// be found at the expected places (the event is dropped).
bool splitEvent10(const std::string& body, std::string* name, std::string* args);

} // namespace sioframes
} // namespace network
} // namespace pellum2d
