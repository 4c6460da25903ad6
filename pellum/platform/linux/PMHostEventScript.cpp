// Reader of the host event script.
#include "platform/linux/PMHostEventScript.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <rapidjson/document.h>

namespace pellum2d {

namespace {

// Turns the text of an event script into a list of events sorted by frame and hands them out as
// the frames come round. load reads the file and passes its text to parse, which splits each line
// into a frame number, an event kind and that kind's arguments, using the strict number readers
// below. take then moves a cursor through the sorted list, so it depends on both the sorting and
// the cursor reset done at the end of parse.
bool parseUnsigned(const std::string& word, unsigned long* out)
{
    // strtoul accepts a minus sign and wraps the value, so "-1" would otherwise turn into the
    // largest unsigned long.
    if (word.empty() || word[0] == '-' || word[0] == '+') return false;
    char* end = nullptr;
    errno = 0;
    unsigned long v = strtoul(word.c_str(), &end, 10);
    if (errno || *end) return false;
    *out = v;
    return true;
}

bool parseLong(const std::string& word, long* out)
{
    if (word.empty()) return false;
    char* end = nullptr;
    errno = 0;
    long v = strtol(word.c_str(), &end, 10);
    // errno reports a value out of range; a character left at end reports trailing text such as
    // "12x", or a word with no digits at all, where end stays at the start.
    if (errno || *end) return false;
    *out = v;
    return true;
}

bool parseFloat(const std::string& word, float* out)
{
    if (word.empty()) return false;
    char* end = nullptr;
    errno = 0;
    float v = strtof(word.c_str(), &end);
    // strtof also reads "nan" and "inf" without an error, so these need the separate finite check.
    if (errno || *end || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

// Returns -1 for a name not in the table, which cannot be confused with the numbers 1 to 6.
int orientationNumber(const std::string& name)
{
    static const struct { const char* name; int number; } table[] = {
        {"portrait", 1}, {"upside-down", 2}, {"landscape-left", 3}, {"landscape-right", 4},
        {"face-up", 5}, {"face-down", 6},
    };
    for (auto& entry : table)
        if (name == entry.name) return entry.number;
    return -1;
}

} // namespace

// Works on a local list and touches the members only once the whole text has been accepted, so a
// failed parse leaves the previous script and its position as they were. error may be null.
bool HostEventScript::parse(const std::string& text, std::string* error)
{
    std::vector<HostEvent> events;
    std::istringstream lines(text);
    std::string line;
    int lineNumber = 0;
    auto fail = [&](const std::string& why) {
        if (error) *error = "events line " + std::to_string(lineNumber) + ": " + why;
        return false;
    };
    while (std::getline(lines, line)) {
        ++lineNumber;
        // getline leaves the '\r' of a CRLF line in place, and a text event would otherwise carry
        // it at the end of its string.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::string frameWord, kind;
        // Extraction fails on a blank line. It also skips leading spaces, so an indented '#'
        // starts a comment too.
        if (!(words >> frameWord) || frameWord[0] == '#') continue;
        HostEvent event;
        event.line = lineNumber;
        if (!parseUnsigned(frameWord, &event.frame)) return fail("bad frame number '" + frameWord + "'");
        if (!(words >> kind)) return fail("missing event after the frame number");
        std::vector<std::string> rest;
        std::string word;
        // message and text take the raw remainder of the line, so they are handled before it is
        // split into words, which would lose the spacing.
        if (kind == "message") {
            // One JSON string, so that quotes, backslashes and line breaks can be written.
            std::string json;
            std::getline(words, json);
            rapidjson::Document document;
            document.Parse(json.c_str(), json.size());
            if (document.HasParseError() || !document.IsString())
                return fail("message needs one JSON string");
            event.text.assign(document.GetString(), document.GetStringLength());
            event.type = HostEvent::Type::Message;
            events.push_back(event);
            continue;
        }
        if (kind == "text") {
            std::getline(words, event.text);
            // Drops just the one space that separates the keyword: two spaces before "hi" give "
            // hi". With nothing after the keyword the text is empty.
            if (!event.text.empty() && event.text[0] == ' ') event.text.erase(0, 1);
            event.type = HostEvent::Type::Text;
            events.push_back(event);
            continue;
        }
        while (words >> word) rest.push_back(word);

        if (kind == "touch") {
            static const struct { const char* name; HostEvent::Type type; } phases[] = {
                {"began", HostEvent::Type::TouchBegan}, {"moved", HostEvent::Type::TouchMoved},
                {"ended", HostEvent::Type::TouchEnded}, {"cancelled", HostEvent::Type::TouchCancelled},
            };
            if (rest.empty()) return fail("touch needs a phase");
            auto phase = std::find_if(std::begin(phases), std::end(phases),
                                      [&](const auto& p) { return rest[0] == p.name; });
            if (phase == std::end(phases)) return fail("unknown touch phase '" + rest[0] + "'");
            event.type = phase->type;
            // rest still holds the phase, hence the minus one: one finger makes 4 words and two
            // make 7, while 5 words leave a remainder of 1 and are refused.
            if (rest.size() < 4 || (rest.size() - 1) % 3 != 0) return fail("touch needs <finger> <x> <y> triples");
            for (size_t i = 1; i < rest.size(); i += 3) {
                HostEvent::Finger finger{};
                if (!parseLong(rest[i], &finger.id)) return fail("bad finger '" + rest[i] + "'");
                if (!parseFloat(rest[i + 1], &finger.x) || !parseFloat(rest[i + 2], &finger.y))
                    return fail("bad touch point");
                // Compares the parsed numbers, so "1" and "01" count as the same finger.
                for (auto& other : event.fingers)
                    if (other.id == finger.id) return fail("finger " + rest[i] + " twice in one event");
                event.fingers.push_back(finger);
            }
        } else if (kind == "pause" || kind == "resume" || kind == "memory-warning" || kind == "quit" ||
                   kind == "confirm") {
            if (!rest.empty()) return fail(kind + " takes no arguments");
            // The last branch stands for memory-warning alone because the condition above admits
            // just these five kinds. A kind added there needs its own branch here, or it becomes a
            // MemoryWarning.
            event.type = kind == "pause" ? HostEvent::Type::Pause
                       : kind == "resume" ? HostEvent::Type::Resume
                       : kind == "quit" ? HostEvent::Type::Quit
                       : kind == "confirm" ? HostEvent::Type::Confirm
                       : HostEvent::Type::MemoryWarning;
        } else if (kind == "resize") {
            long w = 0, h = 0;
            // The word count is tested first so that rest[0] and rest[1] exist, and the limits are
            // tested on the long values before they are narrowed to int.
            if (rest.size() != 2 || !parseLong(rest[0], &w) || !parseLong(rest[1], &h) || w < 1 || h < 1 ||
                w > 16384 || h > 16384)
                return fail("resize needs a width and a height in points (1 to 16384)");
            event.type = HostEvent::Type::Resize;
            event.width = static_cast<int>(w);
            event.height = static_cast<int>(h);
        } else if (kind == "orientation") {
            if (rest.size() != 1 || orientationNumber(rest[0]) < 0) return fail("unknown orientation");
            event.type = HostEvent::Type::Orientation;
            event.orientation = orientationNumber(rest[0]);
        } else if (kind == "motion" || kind == "accelerometer") {
            // An accelerometer event fills motion[0] to motion[2] and leaves the other six at 0.
            const size_t count = kind == "motion" ? 9 : 3;
            if (rest.size() != count) return fail(kind + " needs " + std::to_string(count) + " numbers");
            for (size_t i = 0; i < count; ++i)
                if (!parseFloat(rest[i], &event.motion[i])) return fail("bad " + kind + " value '" + rest[i] + "'");
            event.type = kind == "motion" ? HostEvent::Type::Motion : HostEvent::Type::Accelerometer;
        } else {
            return fail("unknown event '" + kind + "'");
        }
        events.push_back(event);
    }
    // Stability keeps file order within a frame: lines for frames 5, 2, 5 come out as 2, then the
    // first 5, then the second.
    std::stable_sort(events.begin(), events.end(),
                     [](const HostEvent& a, const HostEvent& b) { return a.frame < b.frame; });
    _events.swap(events);
    _next = 0;
    return true;
}

bool HostEventScript::load(const std::string& path, std::string* error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot read the events file " + path;
        return false;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    return parse(buffer.str(), error);
}

// Each event is handed out once, since the cursor only moves forward until the next successful
// parse. With events at frames 0, 3 and 3, take(1) returns the first, take(2) nothing and take(3)
// the other two.
std::vector<HostEvent> HostEventScript::take(unsigned long frame)
{
    std::vector<HostEvent> due;
    // Events of frames already passed (frame 0 included) are delivered now rather than lost.
    while (_next < _events.size() && _events[_next].frame <= frame) due.push_back(_events[_next++]);
    return due;
}

} // namespace pellum2d
