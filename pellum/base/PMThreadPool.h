// A pool of worker threads sharing one task queue, fixed in size or growing and shrinking
// between a minimum and a maximum. Moves blocking work (image decoding) off the main
// thread; results go back through Scheduler::performFunctionInPellumThread.
#pragma once

#include <sys/time.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <condition_variable>
#include <thread>
#include <vector>

namespace pellum2d {

class ThreadPool {
public:
    // A tag stored with each task; nothing reads it.
    enum class TaskType : int {
        DEFAULT = 0,
    };

    // A pool of exactly `count` workers that never grows or shrinks.
    static ThreadPool* newFixedThreadPool(int count);

    ThreadPool(int minWorkers, int maxWorkers);
    // Stops the pool: workers finish the queued tasks first.
    ~ThreadPool();

    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Queues `task`, later called on a worker with that worker's slot number. A growing
    // pool first shrinks (too many idle workers) or grows (none idle). An empty task, or
    // a task pushed after stop(), is refused with a log line.
    void pushTask(const std::function<void(int)>& task, TaskType type = TaskType::DEFAULT);

    // Tells the workers to leave once the queue is empty and joins them.
    void stop();
    // Drops every queued task without running it.
    void stopAllTasks();
    void joinThread(int threadId);
    // Lets up to two idle workers above the minimum leave; true when the pool is down to
    // its minimum.
    bool tryShrinkPool();
    // Starts up to `count` more workers in empty slots.
    void stretchPool(int count);
    // Starts a worker in slot `threadId`; false (and a log line) when the thread cannot start.
    bool setThread(int threadId);
    bool init();

    // Seconds that must pass between two shrink checks (5 by default).
    void setShrinkPeriod(float seconds) { _shrinkPeriod = seconds; }

    int getMinWorkers() const { return _minWorkers; }
    int getMaxWorkers() const { return _maxWorkers; }
    int getRunningWorkerCount() const { return _runningWorkers; }
    int getIdleThreadNum();

    template <typename T>
    class ThreadSafeQueue {
    public:
        void push(T&& value)
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _queue.push_back(std::move(value));
        }
        bool pop(T& value)
        {
            std::lock_guard<std::mutex> lock(_mutex);
            if (_queue.empty()) return false;
            value = std::move(_queue.front());
            _queue.pop_front();
            return true;
        }
        bool empty()
        {
            std::lock_guard<std::mutex> lock(_mutex);
            return _queue.empty();
        }
        size_t size()
        {
            std::lock_guard<std::mutex> lock(_mutex);
            return _queue.size();
        }

    private:
        std::deque<T> _queue;
        std::mutex _mutex;
    };

    struct Task {
        TaskType type = TaskType::DEFAULT;
        std::unique_ptr<std::function<void(int)>> callback;
    };

private:
    using Flag = std::shared_ptr<std::atomic<bool>>;

    void workerLoop(int threadId, Flag leaveFlag, Flag waitingFlag);
    void runTask(Task& task, int threadId);

    std::vector<std::unique_ptr<std::thread>> _workers;
    std::vector<Flag> _leaveFlags;
    std::vector<Flag> _waitingFlags;
    std::vector<Flag> _runningFlags;
    ThreadSafeQueue<Task> _queue;
    std::atomic<bool> _stopping;
    std::atomic<bool> _halted;

    int _idleThreadNum;
    // Tasks pushed and not yet finished (queued or running).
    std::atomic<int> _outstandingTasks{0};
    std::mutex _idleThreadNumMutex;

    std::mutex _parkMutex;
    std::condition_variable _parkCondition;

    int _minWorkers;
    int _maxWorkers;
    int _runningWorkers;

    struct timeval _lastShrinkCheck;
    float _shrinkPeriod;
    int _shrinkBatch;
    int _growBatch;
    bool _fixed;
};

} // namespace pellum2d
