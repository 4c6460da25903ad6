// Worker thread pools: every task runs, fixed pools keep their size, growing pools stretch
// when no worker is idle and shrink when too many are, stopping drains the queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/PMThreadPool.h"

using namespace pellum2d;

namespace {

// Waits (bounded) until `condition` holds; tests fail rather than hang.
template <class F>
bool waitFor(F condition, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    // The steady clock keeps the limit independent of changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the deadline, so one that already holds returns at once
    // without sleeping.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// A gate tasks can wait on until the test opens it.
class Gate {
public:
    void open()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Set under the mutex, so a waiter cannot test the flag, miss the notification and then go
        // to sleep. The gate stays open, and later waits pass straight through.
        _open = true;
        _condition.notify_all();
    }
    void wait()
    {
        std::unique_lock<std::mutex> lock(_mutex);
        // The predicate covers spurious wake-ups and a gate opened earlier. The result is ignored:
        // after ten seconds the task simply carries on, so a failed test can still join its
        // workers.
        _condition.wait_for(lock, std::chrono::seconds(10), [this] { return _open; });
    }

private:
    std::mutex _mutex;
    std::condition_variable _condition;
    bool _open = false;
};

TEST(ThreadPool, FixedPoolRunsEveryTaskAtMostThreeAtATimeAndKeepsItsSize)
{
    std::unique_ptr<ThreadPool> pool(ThreadPool::newFixedThreadPool(3));
    EXPECT_EQ(pool->getRunningWorkerCount(), 3);

    std::atomic<int> active{0};
    std::atomic<int> maxActive{0};
    std::atomic<int> done{0};
    std::atomic<int> badSlot{0};
    // Sized once here, because atomics can be neither copied nor moved and the vector could not
    // grow later.
    std::vector<std::atomic<int>> runs(10);
    Gate firstThree;

    for (int i = 0; i < 10; ++i) {
        pool->pushTask([&, i](int slot) {
            if (slot < 0 || slot >= 3) ++badSlot;
            const int now = ++active;
            int seen = maxActive;
            // Raises the maximum without a lock. A failed exchange reloads seen: with now at 2 and
            // seen at 1, another task storing 3 first makes seen 3, and the loop ends without
            // lowering the maximum.
            while (now > seen && !maxActive.compare_exchange_weak(seen, now)) {
            }
            // The first three wait until all three run together.
            if (i < 3) {
                // Tasks 0 to 2 hold all three workers until the last of them to arrive counts 3
                // and opens the gate. This makes the peak of 3 certain and not a matter of timing.
                if (now == 3) firstThree.open();
                firstThree.wait();
            }
            ++runs[i];
            --active;
            // Counted last, so once done reaches 10 the other counters have their final values.
            ++done;
        });
    }
    ASSERT_TRUE(waitFor([&] { return done == 10; }));
    EXPECT_EQ(maxActive.load(), 3);
    EXPECT_EQ(badSlot.load(), 0);
    for (auto& r : runs) EXPECT_EQ(r.load(), 1);
    EXPECT_EQ(pool->getRunningWorkerCount(), 3);
}

TEST(ThreadPool, OneWorkerRunsTasksInPushOrder)
{
    std::unique_ptr<ThreadPool> pool(ThreadPool::newFixedThreadPool(1));
    std::mutex mutex;
    std::vector<int> order;
    for (int i = 0; i < 50; ++i) {
        pool->pushTask([&, i](int) {
            std::lock_guard<std::mutex> lock(mutex);
            order.push_back(i);
        });
    }
    // Stopping runs what is queued and joins the worker, so the vector can be read below without
    // the mutex.
    pool->stop();
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
}

TEST(ThreadPool, StopDrainsQueuedTasksAndLaterPushesAreRefused)
{
    std::unique_ptr<ThreadPool> pool(ThreadPool::newFixedThreadPool(2));
    std::atomic<int> ran{0};
    Gate gate;
    pool->pushTask([&](int) {
        gate.wait();
        ++ran;
    });
    for (int i = 0; i < 20; ++i) pool->pushTask([&](int) { ++ran; });
    // The main thread is blocked inside stop, so another thread has to open the gate. The short
    // sleep lets stop begin while a task is still held.
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        gate.open();
    });
    pool->stop();
    opener.join();
    // The gated task plus the 20 queued behind it.
    EXPECT_EQ(ran.load(), 21);

    testing::internal::CaptureStdout();
    pool->pushTask([&](int) { ++ran; });
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("stopped"), std::string::npos) << out;
    EXPECT_EQ(ran.load(), 21);
}

TEST(ThreadPool, DestructorRunsQueuedTasksBeforeLeaving)
{
    // Declared outside the inner scope so that it outlives the pool, whose destructor is still
    // running tasks that use it.
    std::atomic<int> ran{0};
    {
        std::unique_ptr<ThreadPool> pool(ThreadPool::newFixedThreadPool(3));
        for (int i = 0; i < 30; ++i) pool->pushTask([&](int) { ++ran; });
    }
    EXPECT_EQ(ran.load(), 30);
}

TEST(ThreadPool, GrowingPoolStretchesWhenNoWorkerIsIdleThenShrinks)
{
    ThreadPool pool(1, 4);
    ASSERT_EQ(pool.getRunningWorkerCount(), 1);
    // A new worker counts as idle only once it is waiting for work. Pushing before that could
    // stretch the pool too early and upset the counts below.
    ASSERT_TRUE(waitFor([&] { return pool.getIdleThreadNum() == 1; }));

    Gate gate;
    std::atomic<int> started{0};
    std::atomic<int> done{0};
    // Each task reports its start before it blocks, so started tells how many workers are held.
    auto blocking = [&](int) {
        ++started;
        gate.wait();
        ++done;
    };

    // One idle worker (= the minimum): neither grows nor shrinks.
    testing::internal::CaptureStdout();
    pool.pushTask(blocking);
    // Both halves are needed: the next push decides by the idle count, while started proves that
    // the task is really running.
    ASSERT_TRUE(waitFor([&] { return started == 1 && pool.getIdleThreadNum() == 0; }));
    EXPECT_EQ(pool.getRunningWorkerCount(), 1);

    // No idle worker: two more start.
    pool.pushTask(blocking);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(pool.getRunningWorkerCount(), 3);
    EXPECT_NE(out.find("stretch pool from 1 to 3"), std::string::npos) << out;

    // One idle worker again: no change; then none idle: only one slot is left.
    ASSERT_TRUE(waitFor([&] { return started == 2 && pool.getIdleThreadNum() == 1; }));
    pool.pushTask(blocking);
    EXPECT_EQ(pool.getRunningWorkerCount(), 3);
    ASSERT_TRUE(waitFor([&] { return started == 3 && pool.getIdleThreadNum() == 0; }));
    testing::internal::CaptureStdout();
    pool.pushTask(blocking);
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(pool.getRunningWorkerCount(), 4);
    // Growing by two again would give 5, over the maximum of 4, so only one worker is added.
    EXPECT_NE(out.find("stretch pool from 3 to 4"), std::string::npos) << out;
    ASSERT_TRUE(waitFor([&] { return started == 4 && pool.getIdleThreadNum() == 0; }));
    pool.pushTask(blocking);
    // The fifth task waits in the queue at full size and runs once the gate frees a worker, which
    // is why done reaches 5 below.
    EXPECT_EQ(pool.getRunningWorkerCount(), 4);

    gate.open();
    ASSERT_TRUE(waitFor([&] { return done == 5 && pool.getIdleThreadNum() == 4; }));

    // Too many idle workers, an empty queue and the period passed: two leave.
    pool.setShrinkPeriod(0.0f);
    std::atomic<int> after{0};
    testing::internal::CaptureStdout();
    pool.pushTask([&](int) { ++after; });
    out = testing::internal::GetCapturedStdout();
    // The pool has already shrunk when pushTask returns: 4 workers minus 2 leaves 2, still above
    // the minimum of 1.
    EXPECT_EQ(pool.getRunningWorkerCount(), 2);
    EXPECT_NE(out.find("shrink pool, _idleThreadNum = 4"), std::string::npos) << out;
    EXPECT_NE(out.find("shrink 2 threads"), std::string::npos) << out;
    ASSERT_TRUE(waitFor([&] { return after == 1; }));

    // Never below the minimum.
    ASSERT_TRUE(waitFor([&] { return pool.getIdleThreadNum() == 2; }));
    // Two idle workers and a minimum of 1 let only one leave. The second call has none to remove,
    // yet it also returns true.
    EXPECT_TRUE(pool.tryShrinkPool());
    EXPECT_EQ(pool.getRunningWorkerCount(), 1);
    EXPECT_TRUE(pool.tryShrinkPool());
    EXPECT_EQ(pool.getRunningWorkerCount(), 1);

    // The remaining worker still serves tasks.
    pool.pushTask([&](int) { ++after; });
    ASSERT_TRUE(waitFor([&] { return after == 2; }));
}

TEST(ThreadPool, ShrinkWaitsForThePeriod)
{
    ThreadPool pool(1, 4);
    // Adds three to the single starting worker, which reaches the maximum.
    pool.stretchPool(3);
    ASSERT_EQ(pool.getRunningWorkerCount(), 4);
    // With four idle workers the pool would otherwise be ready to shrink, so only the period can
    // hold it back.
    ASSERT_TRUE(waitFor([&] { return pool.getIdleThreadNum() == 4; }));
    std::atomic<int> ran{0};
    // The default period (5 s) has not passed since the pool was made.
    pool.pushTask([&](int) { ++ran; });
    EXPECT_EQ(pool.getRunningWorkerCount(), 4);
    ASSERT_TRUE(waitFor([&] { return ran == 1; }));
}

TEST(ThreadPool, RefusesBadInputWithoutCrashing)
{
    std::unique_ptr<ThreadPool> pool(ThreadPool::newFixedThreadPool(1));
    std::atomic<int> ran{0};
    testing::internal::CaptureStdout();
    pool->pushTask(std::function<void(int)>());
    // A pool of one has only slot 0, so both ids are out of range, one on each side.
    pool->joinThread(-1);
    pool->joinThread(7);
    // A throwing task is logged; the worker goes on.
    pool->pushTask([](int) { throw std::runtime_error("task failed"); });
    pool->pushTask([&](int) { ++ran; });
    // Waits for the throwing task and the one after it, so their output is complete before the
    // capture ends.
    pool->stop();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ran.load(), 1);
    EXPECT_NE(out.find("Invalid thread id -1"), std::string::npos) << out;
    EXPECT_NE(out.find("Invalid thread id 7"), std::string::npos) << out;
    EXPECT_NE(out.find("empty task"), std::string::npos) << out;
    EXPECT_NE(out.find("task failed"), std::string::npos) << out;

    // A fixed pool always has a worker.
    std::unique_ptr<ThreadPool> empty(ThreadPool::newFixedThreadPool(0));
    // A request for 0 workers is raised to 1; otherwise the task pushed below would have nobody to
    // run it.
    EXPECT_EQ(empty->getRunningWorkerCount(), 1);
    empty->pushTask([&](int) { ++ran; });
    ASSERT_TRUE(waitFor([&] { return ran == 2; }));
}

TEST(ThreadPool, StopAllTasksDropsQueuedTasks)
{
    std::unique_ptr<ThreadPool> pool(ThreadPool::newFixedThreadPool(1));
    Gate gate;
    std::atomic<int> started{0};
    std::atomic<int> ran{0};
    pool->pushTask([&](int) {
        ++started;
        gate.wait();
    });
    // The only worker must hold the first task before the drop; if still queued, that task would
    // be dropped too.
    ASSERT_TRUE(waitFor([&] { return started == 1; }));
    auto token = std::make_shared<int>(0);
    for (int i = 0; i < 5; ++i) pool->pushTask([&, token](int) { ++ran; });
    // One reference here plus one in each of the five queued tasks.
    EXPECT_EQ(token.use_count(), 6);
    pool->stopAllTasks();
    // Back to 1 while the gate is still closed: the queued tasks are destroyed during the call,
    // along with what they captured, and not just skipped later.
    EXPECT_EQ(token.use_count(), 1);
    // Must come before stop, which waits for the running task.
    gate.open();
    pool->stop();
    EXPECT_EQ(ran.load(), 0);
}

} // namespace

// A worker woken for a task still looks idle until it runs: tasks pushed back to back must
// still each find a worker, up to the maximum.
TEST(ThreadPool, TasksPushedBackToBackEachGetAWorker)
{
    ThreadPool pool(1, 4);
    ASSERT_TRUE(waitFor([&] { return pool.getIdleThreadNum() == 1; }));
    Gate gate;
    std::atomic<int> started{0};
    testing::internal::CaptureStdout();
    // There is no wait between pushes. If the second push took the worker just woken by the first
    // for a free one, the pool would not grow and the second task would be stuck behind a blocked
    // one.
    for (int i = 0; i < 4; ++i) {
        pool.pushTask([&](int) {
            ++started;
            gate.wait();
        });
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(pool.getRunningWorkerCount(), 4);
    // The limit of three seconds is shorter than the gate's ten, so a task that starts only
    // because an earlier wait timed out does not count.
    EXPECT_TRUE(waitFor([&] { return started == 4; }, std::chrono::seconds(3))) << started;
    gate.open();
}
