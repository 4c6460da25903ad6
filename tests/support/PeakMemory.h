// Peak memory and time of one piece of work, measured in a child process so that nothing the test
// program did before counts: the child resets its peak resident size, runs the work and reports
// how far its resident size rose, how long the work took and whether it gave what it expected
// (test assertions would not reach the parent from the child).
#pragma once

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace pellumtest {

struct WorkCost {
    bool measured = false;
    bool workSucceeded = false;
    long peakGrowthKiB = 0;
    double milliseconds = 0;
};

namespace detail {

// A "Name:   123 kB" line of /proc/self/status, in kibibytes; -1 when absent.
inline long statusKiB(const char* name)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(name);
    while (std::getline(status, line)) {
        if (line.compare(0, length, name) == 0 && line.size() > length && line[length] == ':')
            return std::stol(line.substr(length + 1));
    }
    return -1;
}

} // namespace detail

inline WorkCost measureWork(const std::function<bool()>& work)
{
    WorkCost cost;
    int fds[2];
    if (pipe(fds) != 0) return cost;
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return cost;
    }
    if (child == 0) {
        close(fds[0]);
        WorkCost result;
        const long start = detail::statusKiB("VmRSS");
        // Writing 5 resets the peak resident size to the current one.
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5" << std::flush;
        if (start >= 0 && reset.good()) {
            const auto begin = std::chrono::steady_clock::now();
            result.workSucceeded = work();
            const auto end = std::chrono::steady_clock::now();
            const long peak = detail::statusKiB("VmHWM");
            result.measured = peak >= 0;
            result.peakGrowthKiB = peak - start;
            result.milliseconds = std::chrono::duration<double, std::milli>(end - begin).count();
        }
        const ssize_t written = write(fds[1], &result, sizeof result);
        _exit(written == static_cast<ssize_t>(sizeof result) ? 0 : 1);
    }
    close(fds[1]);
    WorkCost result;
    const ssize_t got = read(fds[0], &result, sizeof result);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (got == static_cast<ssize_t>(sizeof result) && WIFEXITED(status) && WEXITSTATUS(status) == 0) cost = result;
    return cost;
}

} // namespace pellumtest
