// The desktop URL opener, one process at a time.
#include "platform/linux/PMUrlOpener.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

#include "base/PMLog.h"

extern char** environ;

namespace pellum2d {

namespace {

// Runs the opener with the URL as its one argument (never through a shell, so no text in the
// URL can run anything) and waits for it.
void runOpener(const std::string& url)
{
    char opener[] = "xdg-open";
    std::string argument = url;
    char* argv[] = {opener, &argument[0], nullptr};
    pid_t pid = 0;
    int error = posix_spawnp(&pid, opener, nullptr, nullptr, argv, environ);
    if (error != 0) {
        log("Application: cannot open %s: no URL opener (%s)", url.c_str(), strerror(error));
        return;
    }
    log("Application: open URL %s", url.c_str());
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

UrlOpener* UrlOpener::getInstance()
{
    // Never destroyed: a worker may still wait for an opener while the process exits.
    static UrlOpener* instance = new UrlOpener();
    return instance;
}

bool UrlOpener::open(const std::string& url)
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (_draining) {
        if (_waiting.size() >= kMaxWaiting) {
            log("Application: not opening %s: %zu URLs are already waiting for the opener", url.c_str(),
                _waiting.size());
            return false;
        }
        _waiting.push_back(url);
        return true;
    }
    // No opener runs: a worker starts with this one and then takes what queues up meanwhile.
    try {
        std::thread([this, url] { drain(url); }).detach();
        _draining = true;
    } catch (const std::system_error& e) {
        log("Application: not opening %s: no thread for the opener (%s)", url.c_str(), e.what());
        return false;
    }
    return true;
}

void UrlOpener::drain(std::string url)
{
    for (;;) {
        runOpener(url);
        std::lock_guard<std::mutex> lock(_mutex);
        if (_waiting.empty()) {
            _draining = false;
            return;
        }
        url = std::move(_waiting.front());
        _waiting.pop_front();
    }
}

} // namespace pellum2d
