// Fork-join workers of the render flow.
#include "renderer/scene/PMParallelTask.h"

namespace pellum2d {
namespace renderer {

// Runs fixed task lists on worker threads in fork-join rounds. init sizes the shared vectors and
// flags and then starts the threads; beginAllThreads sets each flag to 0 and wakes the workers,
// which set their own back to 1 when their list is done, and waitAllThreads sleeps until no flag
// is 0. One mutex and one condition variable serve both directions. Finish each round with
// waitAllThreads before beginning another, because a worker's closing 1 would wipe a request made
// while it was still running.
ParallelTask::~ParallelTask() {
    destroy();
}

void ParallelTask::init(int32_t threadNum) {
    _finished = false;
    _threadNum = threadNum > 0 ? threadNum : 0;
    _tasks.assign(static_cast<size_t>(_threadNum), {});
    _threads.resize(static_cast<size_t>(_threadNum));
    _runFlags.reset(new std::atomic<uint8_t>[static_cast<size_t>(_threadNum)]);
    // A worker that found 0 here would run its list before any wake-up, so the flags are set
    // before the first thread starts.
    for (int32_t i = 0; i < _threadNum; ++i) {
        _runFlags[i] = 1;
    }
    for (int32_t i = 0; i < _threadNum; ++i) {
        setThread(i);
    }
}

void ParallelTask::setThread(int32_t index) {
    _threads[static_cast<size_t>(index)].reset(new std::thread([this, index]() { workerLoop(index); }));
}

void ParallelTask::pushTask(int32_t index, const Task& task) {
    if (index < 0 || static_cast<size_t>(index) >= _tasks.size()) {
        return;
    }
    _tasks[static_cast<size_t>(index)].push_back(task);
}

void ParallelTask::beginAllThreads() {
    if (!_runFlags) {
        return;
    }
    for (int32_t i = 0; i < _threadNum; ++i) {
        _runFlags[i] = 0;
    }
    // The flags change outside the mutex. Taking it before notifying means a worker that has just
    // read the old flag is already waiting, so it cannot miss the wake-up.
    std::lock_guard<std::mutex> lock(_mutex);
    _condition.notify_all();
}

bool ParallelTask::allIdle() const {
    // Missing flags count as idle, which lets a waiter return after destroy has dropped them.
    if (!_runFlags || _threadNum == 0) {
        return true;
    }
    for (int32_t i = 0; i < _threadNum; ++i) {
        if (_runFlags[i] == 0) {
            return false;
        }
    }
    return true;
}

void ParallelTask::waitAllThreads() {
    std::unique_lock<std::mutex> lock(_mutex);
    _condition.wait(lock, [this]() { return allIdle(); });
}

void ParallelTask::joinThread(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= _threads.size()) {
        return;
    }
    auto& thread = _threads[static_cast<size_t>(index)];
    if (thread && thread->joinable()) {
        thread->join();
    }
}

void ParallelTask::destroy() {
    _finished = true;
    beginAllThreads();
    for (int32_t i = 0; i < static_cast<int32_t>(_threads.size()); ++i) {
        joinThread(i);
    }
    // Workers hold references into _tasks and _runFlags, so both may go only after the joins.
    _tasks.clear();
    while (!_threads.empty()) {
        _threads.pop_back();
    }
    // Flags go under the mutex: a waiter tests them there.
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _runFlags.reset();
        _threadNum = 0;
    }
    _condition.notify_all();
}

void ParallelTask::workerLoop(int32_t index) {
    std::atomic<uint8_t>& flag = _runFlags[index];
    const std::vector<Task>& tasks = _tasks[static_cast<size_t>(index)];
    while (!_finished) {
        {
            std::unique_lock<std::mutex> lock(_mutex);
            _condition.wait(lock, [this, &flag]() { return flag != 1 || _finished; });
        }
        // On shutdown the flag is 0 as well, so this test keeps a woken worker from running its
        // list once more.
        if (_finished) {
            return;
        }
        for (const Task& task : tasks) {
            task(index);
        }
        flag = 1;
        std::lock_guard<std::mutex> lock(_mutex);
        _condition.notify_all();
    }
}

} // namespace renderer
} // namespace pellum2d
