// Worker thread pool with one shared, locked task queue.
#include "base/PMThreadPool.h"

#include <algorithm>
#include <exception>
#include <system_error>

#include "base/PMLog.h"

namespace pellum2d {

namespace {

// Runs pushed tasks on worker threads that draw from one queue and park on a condition variable
// when it is empty. Each worker occupies a numbered slot with three shared flags: asked to leave,
// waiting, running. The thread that calls pushTask also resizes the pool, so growing and shrinking
// happen before its task is queued. State that parked workers react to is changed first, and the
// wake-up is sent afterwards under _parkMutex, so that none is missed. stop() lets the workers
// empty the queue, joins them and then gives up the slots.
double secondsBetween(const struct timeval& from, const struct timeval& to)
{
    // The microsecond difference may be negative and then corrects the whole seconds: from 10.9 s
    // to 12.1 s gives 2 + (100000 - 900000) / 1000000 = 1.2.
    return static_cast<double>(to.tv_sec - from.tv_sec) + static_cast<double>(to.tv_usec - from.tv_usec) / 1000000.0;
}

struct timeval wallClockNow()
{
    struct timeval now;
    gettimeofday(&now, nullptr);
    return now;
}

} // namespace

ThreadPool* ThreadPool::newFixedThreadPool(int count)
{
    if (count < 1) {
        // A fixed pool without workers would never run its tasks.
        log("ThreadPool::newFixedThreadPool: %d workers raised to 1", count);
        count = 1;
    }
    // The caller owns the returned pool. Its workers are already running when _fixed is set, which
    // does no harm because only pushTask reads that field.
    auto* pool = new ThreadPool(count, count);
    pool->_fixed = true;
    return pool;
}

ThreadPool::ThreadPool(int minWorkers, int maxWorkers)
    : _stopping(false), _halted(false), _idleThreadNum(0), _minWorkers(minWorkers), _maxWorkers(maxWorkers),
      _runningWorkers(0), _lastShrinkCheck{}, _shrinkPeriod(5.0f), _shrinkBatch(2), _growBatch(2), _fixed(false)
{
    // A pool without any possible worker would keep its tasks forever.
    if (_minWorkers < 0) {
        log("ThreadPool: minimum of %d workers raised to 0", _minWorkers);
        _minWorkers = 0;
    }
    // A low maximum matters only without a minimum, since init() lifts the maximum to the minimum:
    // (3, 1) becomes 3 and 3, while (0, -2) becomes 0 and 1.
    if (_maxWorkers < 1 && _minWorkers < 1) {
        log("ThreadPool: maximum of %d workers raised to 1", _maxWorkers);
        _maxWorkers = 1;
    }
    // Workers use the queue, mutexes and counters as soon as they start, so they are started from
    // the body, when all members have been constructed.
    init();
}

ThreadPool::~ThreadPool()
{
    stop();
}

bool ThreadPool::init()
{
    _lastShrinkCheck = wallClockNow();
    _maxWorkers = std::max(_minWorkers, _maxWorkers);

    // There is one slot per possible worker from the start. Growing and shrinking fill and empty
    // slots but do not resize these vectors, so a slot number stays valid until stop().
    _workers.resize(_maxWorkers);
    _leaveFlags.resize(_maxWorkers);
    _waitingFlags.resize(_maxWorkers);
    _runningFlags.resize(_maxWorkers);

    bool allStarted = true;
    for (int i = 0; i < _maxWorkers; ++i) {
        _waitingFlags[i] = std::make_shared<std::atomic<bool>>(false);
        if (i < _minWorkers) {
            _leaveFlags[i] = std::make_shared<std::atomic<bool>>(false);
            _runningFlags[i] = std::make_shared<std::atomic<bool>>(false);
            if (setThread(i)) {
                *_runningFlags[i] = true;
                ++_runningWorkers;
            } else {
                allStarted = false;
            }
        } else {
            // Slots above the minimum begin empty; stretchPool looks for a false running flag to
            // find them.
            _leaveFlags[i] = std::make_shared<std::atomic<bool>>(true);
            _runningFlags[i] = std::make_shared<std::atomic<bool>>(false);
        }
    }
    return allStarted;
}

bool ThreadPool::setThread(int threadId)
{
    if (threadId < 0 || threadId >= static_cast<int>(_workers.size())) {
        log("Invalid thread id %d", threadId);
        return false;
    }
    // A slot is reused only after its previous thread was joined; make sure of it.
    if (_workers[threadId] && _workers[threadId]->joinable()) _workers[threadId]->join();
    try {
        // The thread gets its own copies of the shared flag pointers, so it can still read them
        // after stop() has cleared the vector.
        _workers[threadId] = std::make_unique<std::thread>(&ThreadPool::workerLoop, this, threadId,
                                                           _leaveFlags[threadId], _waitingFlags[threadId]);
    } catch (const std::system_error& e) {
        log("ThreadPool: cannot start worker %d: %s", threadId, e.what());
        _workers[threadId].reset();
        return false;
    }
    return true;
}

void ThreadPool::runTask(Task& task, int threadId)
{
    // An exception leaving a worker would end the process.
    try {
        (*task.callback)(threadId);
    } catch (const std::exception& e) {
        log("ThreadPool: task on worker %d threw: %s", threadId, e.what());
    } catch (...) {
        log("ThreadPool: task on worker %d threw an unknown exception", threadId);
    }
    // Frees whatever the callback captured right away, instead of keeping it until this worker
    // takes its next task.
    task.callback.reset();
}

void ThreadPool::workerLoop(int threadId, Flag leaveFlag, Flag waitingFlag)
{
    Task task;
    bool haveTask = _queue.pop(task);

    while (true) {
        if (!haveTask) {
            // _parkMutex is taken before _idleThreadNumMutex; code that needs both must keep this
            // order.
            std::unique_lock<std::mutex> lock(_parkMutex);
            {
                std::lock_guard<std::mutex> idleLock(_idleThreadNumMutex);
                ++_idleThreadNum;
            }
            *waitingFlag = true;
            bool giveUp = false;
            // Look once more now that the lock is held. pushTask queues before it takes this lock,
            // so a task is either found here or its notification comes after the wait has begun.
            haveTask = _queue.pop(task);
            while (!haveTask) {
                // Checked only after a failed pop, so a stopping pool still runs what is queued. A
                // spurious wake-up just goes round the loop again.
                if (_stopping || *leaveFlag) {
                    giveUp = true;
                    break;
                }
                _parkCondition.wait(lock);
                haveTask = _queue.pop(task);
            }
            *waitingFlag = false;
            {
                std::lock_guard<std::mutex> idleLock(_idleThreadNumMutex);
                --_idleThreadNum;
            }
            lock.unlock();
            if (giveUp) return;
        }

        while (haveTask) {
            runTask(task, threadId);
            --_outstandingTasks;
            // A worker picked for shrinking leaves after its current task, even if more are
            // queued, because tryShrinkPool is blocked joining it.
            if (*leaveFlag) return;
            haveTask = _queue.pop(task);
        }
    }
}

int ThreadPool::getIdleThreadNum()
{
    std::lock_guard<std::mutex> lock(_idleThreadNumMutex);
    return _idleThreadNum;
}

void ThreadPool::pushTask(const std::function<void(int)>& task, TaskType type)
{
    if (!task) {
        log("ThreadPool::pushTask: refusing an empty task");
        return;
    }
    if (_stopping || _halted) {
        // No worker would ever run it.
        log("ThreadPool::pushTask: the pool is stopped; task refused");
        return;
    }

    // With 4 workers and 4 unfinished tasks, the next push starts up to 2 more workers, even if
    // some still count as idle.
    if (!_fixed) {
        const int idle = getIdleThreadNum();
        if (idle > _minWorkers && _queue.empty()) {
            const struct timeval now = wallClockNow();
            if (secondsBetween(_lastShrinkCheck, now) > _shrinkPeriod) {
                tryShrinkPool();
                _lastShrinkCheck = now;
            }
        } else if (idle == 0 || _outstandingTasks >= _runningWorkers) {
            // A worker woken for an earlier task still counts as idle until it runs, so the
            // idle count alone would let tasks pile up behind busy workers: every task queued
            // or running takes one worker.
            stretchPool(_growBatch);
        }
    }

    Task entry;
    entry.type = type;
    entry.callback = std::make_unique<std::function<void(int)>>(task);
    // Counted before the push; otherwise a fast worker could finish the task and decrement first.
    ++_outstandingTasks;
    _queue.push(std::move(entry));

    std::lock_guard<std::mutex> lock(_parkMutex);
    _parkCondition.notify_one();
}

// Blocks the caller until the chosen workers have ended. With a minimum of 2 and 5 running, the
// first call takes at most 2 and the next at most 1.
bool ThreadPool::tryShrinkPool()
{
    if (_stopping) return true;
    log("shrink pool, _idleThreadNum = %d ", getIdleThreadNum());
    const struct timeval start = wallClockNow();

    const int maxToTake = std::min(_shrinkBatch, _runningWorkers - _minWorkers);
    std::vector<int> taken;
    for (int i = 0; i < static_cast<int>(_waitingFlags.size()) && static_cast<int>(taken.size()) < maxToTake; ++i) {
        // The waiting flag is only a snapshot: the worker may pick up a task before it sees the
        // leave flag, and the join below then lasts until that task is done.
        if (*_waitingFlags[i] && *_runningFlags[i]) {
            *_leaveFlags[i] = true;
            taken.push_back(i);
        }
    }

    {
        std::lock_guard<std::mutex> lock(_parkMutex);
        // All parked workers share one condition, so a single notification could wake one that was
        // not chosen.
        _parkCondition.notify_all();
    }

    for (int i : taken) {
        if (_workers[i] && _workers[i]->joinable()) _workers[i]->join();
        _workers[i].reset();
        *_runningFlags[i] = false;
        --_runningWorkers;
    }

    log("shrink %d threads, waste: %f seconds", static_cast<int>(taken.size()),
        secondsBetween(start, wallClockNow()));
    return _runningWorkers <= _minWorkers;
}

void ThreadPool::stretchPool(int count)
{
    if (_stopping) {
        log("ThreadPool::stretchPool: the pool is stopped");
        return;
    }
    const struct timeval start = wallClockNow();
    const int oldRunning = _runningWorkers;
    int started = 0;
    // Stops early when the slots run out: with 3 of 4 running and a count of 2, one worker is
    // added. The leave flag is lowered before the thread starts, or the new worker would quit at
    // its first idle moment.
    for (int i = 0; i < static_cast<int>(_runningFlags.size()) && started < count; ++i) {
        if (*_runningFlags[i]) continue;
        *_leaveFlags[i] = false;
        if (!setThread(i)) continue;
        *_runningFlags[i] = true;
        ++_runningWorkers;
        ++started;
    }
    if (started > 0) {
        log("stretch pool from %d to %d, waste %f seconds", oldRunning, _runningWorkers,
            secondsBetween(start, wallClockNow()));
    }
}

// Only waits and does not ask the worker to leave, so the caller must have arranged that first, as
// stop() does through _stopping.
void ThreadPool::joinThread(int threadId)
{
    if (threadId < 0 || threadId >= static_cast<int>(_workers.size())) {
        log("Invalid thread id %d", threadId);
        return;
    }
    if (*_runningFlags[threadId] && _workers[threadId] && _workers[threadId]->joinable()) {
        _workers[threadId]->join();
        *_runningFlags[threadId] = false;
        --_runningWorkers;
    }
}

void ThreadPool::stop()
{
    // A second call, such as the destructor's after an explicit stop(), does nothing.
    if (_stopping || _halted) return;
    _stopping = true;
    {
        std::lock_guard<std::mutex> lock(_parkMutex);
        _parkCondition.notify_all();
    }
    for (int i = 0; i < static_cast<int>(_workers.size()); ++i) {
        joinThread(i);
        _workers[i].reset();
    }
    // Discards tasks that no worker took; it runs after the joins so that workers get their chance
    // at the queue first.
    stopAllTasks();
    _workers.clear();
    _leaveFlags.clear();
}

// Tasks already running are unaffected. Each dropped one is subtracted, so the counter keeps
// matching queued plus running tasks.
void ThreadPool::stopAllTasks()
{
    Task task;
    while (_queue.pop(task)) {
        task.callback.reset();
        --_outstandingTasks;
    }
}

} // namespace pellum2d
