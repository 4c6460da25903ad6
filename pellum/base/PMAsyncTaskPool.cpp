// Three single-thread task queues whose callbacks come back on the main thread.
#include "base/PMAsyncTaskPool.h"

#include <exception>
#include <system_error>

#include "base/PMScheduler.h"

namespace pellum2d {

namespace {

// Runs tasks on one worker per queue and passes each callback to the scheduler once its task has
// ended. A worker takes a task and its callback together under the queue's lock, runs the task
// unlocked, then looks up the scheduler. The pool pointer and the scheduler slot have separate
// locks, so a worker fetching the scheduler never waits for someone creating or detaching the
// pool.
std::mutex& schedulerMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::weak_ptr<Scheduler>& schedulerSlot()
{
    // Weak, so the pool does not keep the scheduler alive; once its owners let go, getScheduler()
    // returns null.
    static std::weak_ptr<Scheduler> scheduler;
    return scheduler;
}

std::mutex& instanceMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

AsyncTaskPool* AsyncTaskPool::s_asyncTaskPool = nullptr;

AsyncTaskPool* AsyncTaskPool::getInstance()
{
    std::lock_guard<std::mutex> lock(instanceMutex());
    if (s_asyncTaskPool == nullptr) s_asyncTaskPool = new AsyncTaskPool();
    return s_asyncTaskPool;
}

void AsyncTaskPool::destroyInstance()
{
    AsyncTaskPool* pool = nullptr;
    {
        std::lock_guard<std::mutex> lock(instanceMutex());
        pool = s_asyncTaskPool;
        s_asyncTaskPool = nullptr;
    }
    // Deleted outside the lock because the destructor joins the workers: a running task that calls
    // getInstance() would otherwise wait for this thread while this thread waits for it.
    delete pool;
}

void AsyncTaskPool::setScheduler(const std::shared_ptr<Scheduler>& scheduler)
{
    std::lock_guard<std::mutex> lock(schedulerMutex());
    schedulerSlot() = scheduler;
}

std::shared_ptr<Scheduler> AsyncTaskPool::getScheduler()
{
    std::lock_guard<std::mutex> lock(schedulerMutex());
    return schedulerSlot().lock();
}

AsyncTaskPool::AsyncTaskPool() = default;

AsyncTaskPool::ThreadTasks::ThreadTasks() : _closing(false)
{
    try {
        // Started in the body, not the initializer list, because run() uses the mutex, condition
        // and deques, which are declared after _thread and must be constructed first.
        _thread = std::thread(&ThreadTasks::run, this);
    } catch (const std::system_error& e) {
        // Without a worker nothing could run; refuse further tasks.
        log("AsyncTaskPool: cannot start a task thread: %s", e.what());
        _closing = true;
    }
}

AsyncTaskPool::ThreadTasks::~ThreadTasks()
{
    {
        std::lock_guard<std::mutex> lock(_queueMutex);
        _closing = true;
        // Both deques are cleared together, since a callback belongs to the task at the same
        // position. A task already running was moved out before, so its callback is unaffected.
        _tasks.clear();
        _taskCallBacks.clear();
    }
    _condition.notify_all();
    // Not joinable when the constructor failed to start the thread.
    if (_thread.joinable()) _thread.join();
}

void AsyncTaskPool::ThreadTasks::run()
{
    while (true) {
        std::function<void()> task;
        AsyncTaskCallBack callback;
        {
            std::unique_lock<std::mutex> lock(_queueMutex);
            // The predicate is checked before sleeping, so a task queued before the worker got
            // here is not missed.
            _condition.wait(lock, [this] { return _closing || !_tasks.empty(); });
            if (_closing && _tasks.empty()) return;
            task = std::move(_tasks.front());
            _tasks.pop_front();
            callback = std::move(_taskCallBacks.front());
            _taskCallBacks.pop_front();
        }

        // An exception leaving this thread would end the process.
        try {
            task();
        } catch (const std::exception& e) {
            log("AsyncTaskPool: task threw: %s", e.what());
        } catch (...) {
            log("AsyncTaskPool: task threw an unknown exception");
        }

        // Also reached after a task that threw: its callback is still posted.
        if (!callback.callback) continue;
        std::shared_ptr<Scheduler> scheduler = AsyncTaskPool::getScheduler();
        if (!scheduler) {
            log("AsyncTaskPool: no scheduler to carry a task's callback to the main thread; callback dropped");
            continue;
        }
        TaskCallBack function = std::move(callback.callback);
        void* param = callback.param;
        // Captured by value, as these locals are gone by the time the scheduler runs it. param is
        // only a copied pointer, so what it points to must live until then.
        scheduler->performFunctionInPellumThread([function, param]() { function(param); });
    }
}

} // namespace pellum2d
