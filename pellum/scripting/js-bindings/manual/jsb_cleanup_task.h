// CleanupTask: work handed to the end-of-frame autorelease pool, for what must not run where it
// was asked for (inside the garbage collector's finalizers the skeletal runtimes' free hooks must
// not touch script objects; the task runs when the pool is cleared). Main thread only.
#pragma once

#include <functional>

#include "base/PMRef.h"

class CleanupTask : public pellum2d::Ref {
public:
    using Task = std::function<void()>;

    // Hands a copy of task to the current autorelease pool; it runs when the pool is cleared.
    static void pushTaskToAutoReleasePool(const Task& task);

    CleanupTask() = default;
    // Runs the task when one is set.
    ~CleanupTask() override;

    void setCleanupTask(const Task& task) { _task = task; }

private:
    Task _task;
};
