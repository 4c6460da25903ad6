// A test peer run as a child process: a Python script that prints one line when it is ready
// and exits when its standard input closes, so it never outlives the test program.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace pellum2d {
namespace network {

class PeerProcess {
public:
    ~PeerProcess() { stop(); }

    // Starts `python3 script args...` and waits up to `seconds` for its first line, which it
    // returns (without the line end); empty when the peer did not start.
    std::string start(const std::string& script, const std::vector<std::string>& args, double seconds = 10.0);
    void stop();

private:
    pid_t _pid = 0;
    int _stdin = -1;
};

// One string value of the flat JSON object a peer writes (json.dump's spacing), e.g.
// peerField(json, "http"); empty when absent.
inline std::string peerField(const std::string& json, const std::string& key)
{
    const std::string marker = "\"" + key + "\": \"";
    const size_t start = json.find(marker);
    if (start == std::string::npos) return "";
    const size_t valueStart = start + marker.size();
    return json.substr(valueStart, json.find('"', valueStart) - valueStart);
}

} // namespace network
} // namespace pellum2d
