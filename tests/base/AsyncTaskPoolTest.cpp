// The three ordered task queues: tasks run off the main thread, their callbacks come back
// on the main thread through the scheduler's queue during the next frame.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/PMAsyncTaskPool.h"
#include "base/PMScheduler.h"

using namespace pellum2d;

namespace {

// Polls from the calling thread every 200 microseconds. The condition is tested before the clock,
// so it runs at least once however short the limit is, and false means the deadline passed without
// it holding. The condition may have side effects; runFramesUntil relies on that.
template <class F>
bool waitFor(F condition, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// Runs frames until `condition` holds (bounded).
template <class F>
bool runFramesUntil(Scheduler& scheduler, F condition)
{
    // Each poll runs one frame and then tests. The frame has to run on this thread because
    // update() is what delivers the callbacks, so a condition may read what they wrote without a
    // lock. The 0.016 is only the time step handed to the scheduler; the real pace is set by the
    // sleep in waitFor.
    return waitFor([&] {
        scheduler.update(0.016f);
        return condition();
    });
}

// Gives each test its own scheduler and registers it with the pool through a static setter. The
// registration outlasts a test unless it is cleared, so TearDown takes it away again. The
// fixture's own pointer stays valid even when a test unregisters the scheduler midway.
class AsyncTaskPoolTest : public testing::Test {
protected:
    void SetUp() override
    {
        _scheduler = std::make_shared<Scheduler>();
        AsyncTaskPool::setScheduler(_scheduler);
    }
    void TearDown() override { AsyncTaskPool::setScheduler(nullptr); }

    std::shared_ptr<Scheduler> _scheduler;
};

TEST_F(AsyncTaskPoolTest, CallbackRunsOnMainThreadDuringTheFrameAfterTheTask)
{
    const std::thread::id mainThread = std::this_thread::get_id();
    // The promise carries the worker's thread id to the main thread, and waiting on its future
    // orders the write before the read. The two callback variables need no such care, since they
    // are written during update() on this thread.
    std::promise<std::thread::id> taskThread;
    auto taskDone = taskThread.get_future();
    std::thread::id callbackThread;
    void* callbackParam = nullptr;
    // Only the address of marker matters: it is a recognisable non-null pointer that has to reach
    // the callback unchanged.
    int marker = 0;

    AsyncTaskPool::getInstance()->enqueue(
        AsyncTaskPool::TaskType::TASK_OTHER,
        [&](void* param) {
            callbackThread = std::this_thread::get_id();
            callbackParam = param;
        },
        &marker, [&] { taskThread.set_value(std::this_thread::get_id()); });

    // The bounded wait comes before get(), which would block forever if the task never ran.
    ASSERT_EQ(taskDone.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_NE(taskDone.get(), mainThread);
    // Nothing happens until the main thread runs a frame.
    ASSERT_TRUE(waitFor([&] { return callbackParam == nullptr; }, std::chrono::milliseconds(1)));
    ASSERT_TRUE(runFramesUntil(*_scheduler, [&] { return callbackParam != nullptr; }));
    EXPECT_EQ(callbackThread, mainThread);
    EXPECT_EQ(callbackParam, &marker);
}

TEST_F(AsyncTaskPoolTest, EachQueueRunsItsTasksInOrderOnOneThread)
{
    constexpr int kTasks = 40;
    // The mutex guards taskOrder and threads, which a worker fills. callbackOrder is written and
    // read on the main thread only, so it is left out of the lock.
    struct Queue {
        std::mutex mutex;
        std::vector<int> taskOrder;
        std::vector<std::thread::id> threads;
        std::vector<int> callbackOrder;
    };
    Queue queues[3];
    AsyncTaskPool* pool = AsyncTaskPool::getInstance();
    for (int i = 0; i < kTasks; ++i) {
        // The queues are filled in turn, 0, 1, 2 and then the next i, so all three have work at
        // the same time and order has to hold within each one. The values 0 to 2 are cast straight
        // to TaskType, so this depends on the numbering of that enum.
        for (int q = 0; q < 3; ++q) {
            Queue& queue = queues[q];
            // i is captured by value because the loop changes it, while the queue is captured by
            // reference to an array element that outlives the loop.
            pool->enqueue(
                static_cast<AsyncTaskPool::TaskType>(q), [&queue, i](void*) { queue.callbackOrder.push_back(i); },
                nullptr, [&queue, i] {
                    std::lock_guard<std::mutex> lock(queue.mutex);
                    queue.taskOrder.push_back(i);
                    queue.threads.push_back(std::this_thread::get_id());
                });
        }
    }
    // Waiting for the callbacks covers the tasks too, as a callback follows its task: 40 callbacks
    // in a queue mean its 40 tasks have run.
    ASSERT_TRUE(runFramesUntil(*_scheduler, [&] {
        for (auto& queue : queues) {
            if (queue.callbackOrder.size() < kTasks) return false;
        }
        return true;
    }));
    for (auto& queue : queues) {
        std::lock_guard<std::mutex> lock(queue.mutex);
        ASSERT_EQ(queue.taskOrder.size(), static_cast<size_t>(kTasks));
        for (int i = 0; i < kTasks; ++i) {
            EXPECT_EQ(queue.taskOrder[i], i);
            EXPECT_EQ(queue.callbackOrder[i], i);
            // Comparing each id with the first one shows that a single thread served the whole
            // queue.
            EXPECT_EQ(queue.threads[i], queue.threads[0]);
        }
    }
    EXPECT_NE(queues[0].threads[0], queues[1].threads[0]);
    EXPECT_NE(queues[1].threads[0], queues[2].threads[0]);
}

TEST_F(AsyncTaskPoolTest, RefusesEmptyTasksAndUnknownQueues)
{
    // Capture starts before the calls because a refusal is reported on stdout from within
    // enqueue(), which lets the output be read straight after them.
    testing::internal::CaptureStdout();
    int called = 0;
    AsyncTaskPool* pool = AsyncTaskPool::getInstance();
    // The callback counts its calls, so a refused task that was still reported as finished would
    // show up in the final check of called.
    pool->enqueue(AsyncTaskPool::TaskType::TASK_IO, [&](void*) { ++called; }, nullptr, std::function<void()>());
    pool->enqueue(AsyncTaskPool::TaskType::TASK_MAX_TYPE, [&](void*) { ++called; }, nullptr, [] {});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("empty task"), std::string::npos) << out;
    EXPECT_NE(out.find("unknown queue 3"), std::string::npos) << out;

    // A task without a callback runs and posts nothing.
    std::promise<void> ran;
    pool->enqueue(AsyncTaskPool::TaskType::TASK_IO, nullptr, nullptr, [&] { ran.set_value(); });
    EXPECT_EQ(ran.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // Runs whatever was posted so far; only after this frame does a zero count mean that no
    // callback was queued.
    _scheduler->update(0.0f);
    EXPECT_EQ(called, 0);
}

TEST_F(AsyncTaskPoolTest, ClosingDropsQueuedTasksButPostsTheRunningOnesCallback)
{
    // A probe whose last copy dying tells us the queued task was dropped.
    struct Probe {
        std::atomic<bool>* dropped;
        ~Probe() { *dropped = true; }
    };
    std::atomic<bool> firstStarted{false};
    std::atomic<bool> secondDropped{false};
    std::atomic<bool> secondRan{false};
    std::vector<std::string> callbacks;

    // The test uses a queue object of its own instead of the shared pool, because it has to
    // destroy the queue while a task is running.
    auto tasks = std::make_unique<AsyncTaskPool::ThreadTasks>();
    // The first task keeps the worker busy so that the second one stays queued. It ends when the
    // second is dropped, or after waitFor's ten seconds if that never happens.
    tasks->enqueue(
        [&] {
            firstStarted = true;
            // Keep running until the closing queue has dropped the second task.
            waitFor([&] { return secondDropped.load(); });
        },
        [&](void*) { callbacks.push_back("first"); }, nullptr);
    {
        // The local pointer goes away with this block, leaving the queued task as the owner of the
        // probe. Dropping that task destroys the probe, which sets secondDropped and so lets the
        // first task finish.
        std::shared_ptr<Probe> probe(new Probe{&secondDropped});
        tasks->enqueue([probe, &secondRan] { secondRan = true; }, [&](void*) { callbacks.push_back("second"); },
                       nullptr);
    }
    // Without this wait the queue could be closed while the first task was still queued too, and
    // then there would be no running task to test.
    ASSERT_TRUE(waitFor([&] { return firstStarted.load(); }));
    tasks.reset(); // joins after the running task finishes

    EXPECT_TRUE(secondDropped.load());
    EXPECT_FALSE(secondRan.load());
    // The callback posted while the queue was closing sits in the scheduler, so it still runs
    // here, after the queue object is gone.
    _scheduler->update(0.0f);
    EXPECT_EQ(callbacks, (std::vector<std::string>{"first"}));
}

TEST_F(AsyncTaskPoolTest, WithoutSchedulerCallbacksAreDroppedWithALogLine)
{
    AsyncTaskPool::setScheduler(nullptr);
    int called = 0;
    std::promise<void> ran;
    testing::internal::CaptureStdout();
    {
        // The inner block matters: destroying the queue joins the worker, so the log line, which
        // may come after ran is set, has been written before the captured output is read.
        AsyncTaskPool::ThreadTasks tasks;
        tasks.enqueue([&] { ran.set_value(); }, [&](void*) { ++called; }, nullptr);
        EXPECT_EQ(ran.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("no scheduler"), std::string::npos) << out;
    // The fixture still holds its scheduler, and running a frame on it shows that nothing was
    // posted there.
    _scheduler->update(0.0f);
    EXPECT_EQ(called, 0);
}

} // namespace
