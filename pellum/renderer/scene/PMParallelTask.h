// ParallelTask: a small fork-join facility. A fixed set of worker threads, each with its own
// task list, that the owner wakes all at once and then waits for; every wake-up runs each
// worker's whole list once. The render flow shares its large matrix passes through one.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace pellum2d {
namespace renderer {

class ParallelTask {
public:
    using Task = std::function<void(int32_t)>;

    ParallelTask() = default;
    virtual ~ParallelTask();

    // Starts threadNum workers. Called once.
    void init(int32_t threadNum);
    void setThread(int32_t index);
    // Tasks are pushed before the first wake-up; an index without a worker does nothing.
    void pushTask(int32_t index, const Task& task);
    void beginAllThreads();
    // Returns once every worker has run its list and is idle again.
    void waitAllThreads();
    void joinThread(int32_t index);
    void destroy();

private:
    void workerLoop(int32_t index);
    bool allIdle() const;

    std::vector<std::vector<Task>> _tasks;
    std::vector<std::unique_ptr<std::thread>> _threads;
    // One per worker: 1 idle, 0 run requested.
    std::unique_ptr<std::atomic<uint8_t>[]> _runFlags;
    std::atomic<bool> _finished{false};
    int32_t _threadNum = 0;
    std::mutex _mutex;
    std::condition_variable _condition;
};

} // namespace renderer
} // namespace pellum2d
