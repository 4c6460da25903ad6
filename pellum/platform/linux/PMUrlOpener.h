// Opens URLs with the desktop's opener program (xdg-open), one process at a time. A request that
// comes while one runs waits in a short queue; past that queue it is refused with a log line, so
// a script that asks thousands of times starts one process after the other, never thousands.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

namespace pellum2d {

class UrlOpener {
public:
    // Requests that may wait while an opener runs (the running one not counted).
    static constexpr size_t kMaxWaiting = 8;

    static UrlOpener* getInstance();

    // Hands the URL to the opener, now or after the ones before it. False (with a log line)
    // when the queue is full or no thread can run the opener.
    bool open(const std::string& url);

private:
    UrlOpener() = default;
    // The worker: runs the opener for url, then for the queued ones in turn until none is left.
    void drain(std::string url);

    std::mutex _mutex;
    std::deque<std::string> _waiting;
    bool _draining = false;
};

} // namespace pellum2d
