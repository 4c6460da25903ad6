// Starting and stopping a test peer process.
#include "PeerProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

// Spawns a Python child with pipes on its standard input and output, then waits for its first
// output line or a deadline. start() keeps the process id and the write end of the child's input,
// and stop() uses both to end it. An empty result can still leave a child running, for example
// after a timeout, until stop() or the destructor runs.
extern char** environ;

namespace pellum2d {
namespace network {

std::string PeerProcess::start(const std::string& script, const std::vector<std::string>& args, double seconds)
{
    int toPeer[2], fromPeer[2];
    if (pipe(toPeer) != 0) return "";
    if (pipe(fromPeer) != 0) {
        close(toPeer[0]);
        close(toPeer[1]);
        return "";
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toPeer[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromPeer[1], 1);
    // A child that kept this write end would hold its own input open and never see it end.
    posix_spawn_file_actions_addclose(&actions, toPeer[1]);
    posix_spawn_file_actions_addclose(&actions, fromPeer[0]);
    std::vector<std::string> words = {"python3", script};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    const int spawned = posix_spawnp(&_pid, "python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(toPeer[0]);
    close(fromPeer[1]);
    _stdin = toPeer[1];
    // Children spawned later must not inherit this end, or closing it here would not end the
    // peer's input.
    fcntl(_stdin, F_SETFD, FD_CLOEXEC);
    if (spawned != 0) {
        _pid = 0;
        close(fromPeer[0]);
        return "";
    }

    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fromPeer[0], POLLIN, 0};
        // Gives up after 100 ms without output so that the deadline is checked again.
        if (poll(&p, 1, 100) <= 0) continue;
        char buffer[256];
        const ssize_t n = read(fromPeer[0], buffer, sizeof(buffer));
        if (n <= 0) break;
        line.append(buffer, static_cast<size_t>(n));
    }
    close(fromPeer[0]);
    const size_t end = line.find('\n');
    return end == std::string::npos ? "" : line.substr(0, end);
}

void PeerProcess::stop()
{
    // kill() with id 0 would signal the test program's own process group. Clearing _pid lets
    // stop() run twice.
    if (_pid > 0) {
        kill(_pid, SIGTERM);
        waitpid(_pid, nullptr, 0);
        _pid = 0;
    }
    if (_stdin >= 0) close(_stdin);
    _stdin = -1;
}

} // namespace network
} // namespace pellum2d
