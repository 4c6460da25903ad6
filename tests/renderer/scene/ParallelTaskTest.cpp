// Fork-join worker: one run of every task list per wake-up, and the calls that must return
// at once or do nothing.
#include <gtest/gtest.h>

#include <atomic>

#include "renderer/scene/PMParallelTask.h"

namespace {

using pellum2d::renderer::ParallelTask;

TEST(ParallelTaskTest, EveryWakeUpRunsEachListOnce) {
    ParallelTask task;
    task.waitAllThreads();  // before init: returns at once
    task.init(2);
    std::atomic<int> runs[2] = {{0}, {0}};
    std::atomic<int> seenIndex{-1};
    task.pushTask(0, [&](int32_t i) { runs[0] += 1; seenIndex = i; });
    task.pushTask(1, [&](int32_t i) { runs[1] += 10 + i; });
    task.pushTask(1, [&](int32_t) { runs[1] += 100; });
    task.pushTask(-1, [&](int32_t) { runs[0] += 1000; });
    task.pushTask(2, [&](int32_t) { runs[0] += 1000; });
    for (int cycle = 1; cycle <= 50; ++cycle) {
        task.beginAllThreads();
        task.waitAllThreads();
        ASSERT_EQ(runs[0], cycle);
        ASSERT_EQ(runs[1], cycle * 111);
    }
    EXPECT_EQ(seenIndex, 0);
    task.destroy();  // idle workers end without running again
    EXPECT_EQ(runs[0], 50);
    task.waitAllThreads();  // after destroy: returns at once
}

TEST(ParallelTaskTest, AWorkerWithoutTasksReportsIdle) {
    ParallelTask task;
    task.init(1);
    task.beginAllThreads();
    task.waitAllThreads();
}

} // namespace
