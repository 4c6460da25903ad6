// The Socket.IO readers. The positions follow the servers' own layouts ("{"sid":"...", ...}",
// "5:::{"name":"x","args":[...]}", "42/chat,["x",...]"); each is checked before it is used.
#include "network/PMSocketIOFrames.h"

#include <climits>

namespace pellum2d {
namespace network {
namespace sioframes {

namespace {

// Takes the text a Socket.IO server sends apart into plain values, for protocols 0.9 and 1.x.
// parseHandshake picks the reader by version; the 1.x one also passes the text behind the JSON
// object to splitPayload. For events, parseFrame09 or parseFrame10 comes first, and the data or
// body it fills has the form splitEvent09 or splitEvent10 reads. No state is kept between calls:
// results go into the caller's objects, whose pointers must not be null.
const size_t npos = std::string::npos;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The decimal number at `pos` (blanks first, then an optional sign), 0 when there is none;
// numbers beyond int saturate.
int leadingInt(const std::string& text, size_t pos)
{
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) negative = text[pos++] == '-';
    long long value = 0;
    for (; pos < text.size() && isDigit(text[pos]); ++pos) {
        value = value * 10 + (text[pos] - '0');
        // Held at INT_MAX + 1, the value cannot overflow however many digits follow; negated, it
        // is exactly INT_MIN.
        if (value > INT_MAX) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// Bytes of the UTF-8 sequence at `pos` and the UTF-16 units it stands for, which is how the
// servers count the length prefixes of their packets. A broken sequence counts byte by byte.
void utf8Step(const std::string& text, size_t pos, size_t* bytes, size_t* units)
{
    const unsigned char lead = static_cast<unsigned char>(text[pos]);
    size_t length = 1;
    if (lead >= 0xF0 && lead <= 0xF4) length = 4;
    else if (lead >= 0xE0) length = lead <= 0xEF ? 3 : 1;
    else if (lead >= 0xC2) length = 2;
    // A sequence cut off by the end of the text counts as one byte, so the loop below cannot read
    // past it.
    if (pos + length > text.size()) length = 1;
    for (size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[pos + i]) & 0xC0) != 0x80) {
            length = 1;
            break;
        }
    }
    *bytes = length;
    *units = length == 4 ? 2 : 1;
}

// "<length>:<packet>" repeated, as a polling reply carries several packets. Stops at the first
// piece that does not fit.
std::vector<std::string> splitPayload(const std::string& text)
{
    std::vector<std::string> packets;
    size_t pos = 0;
    // For "2:403:2ab" the first round takes "40" and leaves pos at the "3"; the second takes
    // "2ab".
    while (pos < text.size()) {
        size_t digitsEnd = pos;
        while (digitsEnd < text.size() && isDigit(text[digitsEnd]) && digitsEnd - pos < 9) ++digitsEnd;
        // At most nine digits are taken, so the length cannot saturate; a tenth stands where the
        // colon must be and ends the reading.
        if (digitsEnd == pos || digitsEnd >= text.size() || text[digitsEnd] != ':') break;
        size_t units = static_cast<size_t>(leadingInt(text, pos));
        size_t end = digitsEnd + 1;
        while (units > 0 && end < text.size()) {
            size_t stepBytes = 0, stepUnits = 0;
            utf8Step(text, end, &stepBytes, &stepUnits);
            // A character of two units does not fit when one is left. Units then stays above 0 and
            // the piece is dropped below.
            if (stepUnits > units) break;
            units -= stepUnits;
            end += stepBytes;
        }
        if (units != 0) break;
        if (end > digitsEnd + 1) packets.push_back(text.substr(digitsEnd + 1, end - digitsEnd - 1));
        pos = end;
    }
    return packets;
}

// "ab:60:65:websocket" gives sid "ab", heartbeat 60 and timeout 65. Without a colon the whole body
// is the sid and both times stay 0.
bool parseHandshake09(const std::string& body, Handshake* out)
{
    const size_t first = body.find(':');
    if (first == npos) {
        out->sid = body;
        return true;
    }
    out->sid = body.substr(0, first);
    out->heartbeat = leadingInt(body, first + 1);
    const size_t second = body.find(':', first + 1);
    if (second != npos) out->timeout = leadingInt(body, second + 1);
    return true;
}

// Finds the values by their separators, not by key names, so it depends on the field order. On
// false, out may already hold the sid.
bool parseHandshake10(const std::string& body, Handshake* out)
{
    const size_t brace = body.find('{');
    if (brace == npos) return false;
    std::string rest = body.substr(brace);
    // {"sid":"<sid>","upgrades":[...],"pingInterval":<ms>,"pingTimeout":<ms>}
    const size_t colon = rest.find(':');
    const size_t comma = rest.find(',');
    // In {"sid":"ab",... the colon is at 6 and the comma at 11, so the sid is the 11 - 6 - 3 = 2
    // characters from 8. A comma nearer than colon + 3 would make that length wrap around.
    if (colon == npos || comma == npos || comma < colon + 3) return false;
    out->sid = rest.substr(colon + 2, comma - colon - 3);
    rest.erase(0, comma + 1);
    size_t next = rest.find(',');
    if (next == npos) return false;
    rest.erase(0, next + 1);
    next = rest.find(':');
    if (next == npos) return false;
    // Milliseconds become whole seconds: 25000 gives 25, 999 gives 0.
    out->heartbeat = leadingInt(rest, next + 1) / 1000;
    next = rest.find(',');
    if (next == npos) return false;
    rest.erase(0, next + 1);
    next = rest.find(':');
    if (next == npos) return false;
    out->timeout = leadingInt(rest, next + 1) / 1000;
    const size_t end = rest.find('}', next + 1);
    if (end != npos) out->packets = splitPayload(rest.substr(end + 1));
    return true;
}

} // namespace

bool parseHandshake(const std::string& body, Handshake* out)
{
    *out = Handshake();
    if (body.find('}') != npos) {
        out->version = SocketIOPacket::SocketIOVersion::V10x;
        return parseHandshake10(body, out);
    }
    out->version = SocketIOPacket::SocketIOVersion::V09x;
    return parseHandshake09(body, out);
}

bool isUrlSafeSessionId(const std::string& sid)
{
    if (sid.empty()) return false;
    for (size_t i = 0; i < sid.size(); ++i) {
        const char c = sid[i];
        if (isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '.' || c == '_' ||
            c == '~')
            continue;
        // Both hex digits must exist, so a final "%4" is refused while "%2F" passes. The loop's
        // own ++i then steps over the second digit.
        if (c == '%' && i + 2 < sid.size() && isHexDigit(sid[i + 1]) && isHexDigit(sid[i + 2])) {
            i += 2;
            continue;
        }
        return false;
    }
    return true;
}

bool parseFrame09(const std::string& text, Frame09* out)
{
    *out = Frame09();
    if (text.empty() || !isDigit(text[0])) return false;
    out->code = text[0] - '0';
    std::string rest = text.substr(1);
    // "5::/chat:{...}" loses its code, then the type's colon, then the id with its colon, which
    // leaves "/chat:{...}". Only the next colon splits, so colons inside the data survive.
    const size_t type = rest.find(':');
    if (type == npos) return false;
    rest.erase(0, type + 1);
    const size_t id = rest.find(':');
    if (id != npos) rest.erase(0, id + 1);
    const size_t endpoint = rest.find(':');
    if (endpoint == npos) {
        out->endpoint = rest;
    } else {
        out->endpoint = rest.substr(0, endpoint);
        out->data = rest.substr(endpoint + 1);
    }
    if (out->endpoint.empty()) out->endpoint = "/";
    return true;
}

bool splitEvent09(const std::string& data, std::string* name, std::string* args)
{
    const size_t p = data.find(':');
    const size_t q = data.find(',');
    if (p == npos || q == npos || p >= q) {
        name->clear();
        *args = data;
        return true;
    }
    // {"name":"<name>","args":[<args>]}
    if (q < p + 3) return false;
    *name = data.substr(p + 2, q - p - 3);
    // In {"name":"x","args":["hi"]} p is 7 and q is 11. The arguments start 9 characters after q
    // and the final ]} is left off, so 26 - 11 - 11 = 4 characters remain: "hi" with its quotes.
    // The size test keeps the subtraction from wrapping.
    if (q + 11 <= data.size()) *args = data.substr(q + 9, data.size() - q - 11);
    else args->clear();
    return true;
}

bool parseFrame10(const std::string& text, Frame10* out)
{
    *out = Frame10();
    if (text.empty() || !isDigit(text[0])) return false;
    out->engineType = text[0] - '0';
    out->payload = text.substr(1);
    if (out->engineType != 4 || out->payload.empty()) return true;

    const std::string& payload = out->payload;
    out->socketType = payload[0];
    const size_t slash = payload.find('/');
    const size_t bracket = payload.find('[');
    // A slash behind the bracket belongs to the event's data, not to an endpoint.
    if (bracket != npos) {
        // "<type>/chat,[...]": the endpoint ends before the comma that precedes the array.
        if (slash != npos && slash < bracket) out->endpoint = payload.substr(slash, bracket - slash - 1);
    } else if (slash != npos) {
        // "<type>/chat" or "<type>/chat,<data>": newer servers always write the comma.
        const size_t comma = payload.find(',', slash);
        out->endpoint = payload.substr(slash, comma == npos ? npos : comma - slash);
    }
    if (out->endpoint.empty()) out->endpoint = "/";

    out->body = payload.substr(1);
    // For the payload 2/chat,["x",1] the endpoint's five characters go first, then the comma,
    // which leaves ["x",1].
    if (out->endpoint != "/") {
        out->body.erase(0, out->endpoint.size());
        if (!out->body.empty()) out->body.erase(0, 1);
    }
    return true;
}

bool splitEvent10(const std::string& body, std::string* name, std::string* args)
{
    // ["<name>",<args>]
    if (body.size() < 2 || body[0] != '[' || body[1] != '"') return false;
    const size_t close = body.find('"', 2);
    if (close == npos) return false;
    *name = body.substr(2, close - 2);
    const size_t start = close + 2;
    // In ["x",1] the closing quote is at 3, so the arguments start at 5 and stop before the last
    // bracket. ["x"] has size 5, fails the test and gives empty args.
    if (start + 1 <= body.size()) *args = body.substr(start, body.size() - start - 1);
    else args->clear();
    return true;
}

} // namespace sioframes
} // namespace network
} // namespace pellum2d
