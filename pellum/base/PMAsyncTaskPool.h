// Three independent single-thread task queues. Each task comes with a callback that runs
// afterwards on the main thread through the scheduler's queue; tasks of one queue run one
// after another in order. The hot-update service unzips packages on the third queue.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "base/PMLog.h"

namespace pellum2d {

class Scheduler;

class AsyncTaskPool {
public:
    // Which queue a task goes to.
    enum class TaskType : int {
        TASK_IO = 0,
        TASK_NETWORK = 1,
        TASK_OTHER = 2,
        TASK_MAX_TYPE = 3,
    };

    using TaskCallBack = std::function<void(void*)>;

    static AsyncTaskPool* getInstance();
    // Stops the three queues (running tasks finish, queued ones are dropped).
    static void destroyInstance();

    // The scheduler whose queue carries the callbacks to the main thread. The application
    // sets it when it creates its scheduler; until then finished tasks' callbacks are
    // dropped with a log line. Safe from any thread.
    static void setScheduler(const std::shared_ptr<Scheduler>& scheduler);
    static std::shared_ptr<Scheduler> getScheduler();

    // Runs `task` on queue `type`; then `callback(param)` runs on the main thread. An
    // empty task or an unknown queue is refused with a log line; an empty callback is
    // allowed (nothing is posted).
    template <class F>
    void enqueue(TaskType type, TaskCallBack callback, void* param, F&& task)
    {
        const int index = static_cast<int>(type);
        if (index < 0 || index >= static_cast<int>(TaskType::TASK_MAX_TYPE)) {
            log("AsyncTaskPool::enqueue: unknown queue %d", index);
            return;
        }
        _threadTasks[index].enqueue(std::forward<F>(task), std::move(callback), param);
    }

    class ThreadTasks {
    public:
        struct AsyncTaskCallBack {
            TaskCallBack callback;
            void* param = nullptr;
        };

        ThreadTasks();
        // Drops the queued tasks, lets a running task finish (its callback is still
        // posted) and joins the worker.
        ~ThreadTasks();

        ThreadTasks(const ThreadTasks&) = delete;
        ThreadTasks& operator=(const ThreadTasks&) = delete;

        template <class F>
        void enqueue(F&& task, TaskCallBack callback, void* param)
        {
            std::function<void()> wrapped(std::forward<F>(task));
            if (!wrapped) {
                log("AsyncTaskPool: refusing an empty task");
                return;
            }
            {
                std::lock_guard<std::mutex> lock(_queueMutex);
                if (_closing) return;
                _tasks.push_back(std::move(wrapped));
                _taskCallBacks.push_back(AsyncTaskCallBack{std::move(callback), param});
            }
            _condition.notify_one();
        }

    private:
        void run();

        std::thread _thread;
        std::deque<std::function<void()>> _tasks;
        std::deque<AsyncTaskCallBack> _taskCallBacks;
        std::mutex _queueMutex;
        std::condition_variable _condition;
        bool _closing;
    };

protected:
    AsyncTaskPool();
    ~AsyncTaskPool() = default;

    static AsyncTaskPool* s_asyncTaskPool;

    ThreadTasks _threadTasks[static_cast<int>(TaskType::TASK_MAX_TYPE)];
};

} // namespace pellum2d
