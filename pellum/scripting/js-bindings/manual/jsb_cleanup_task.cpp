// Tasks run when the autorelease pool drops them.
#include "manual/jsb_cleanup_task.h"

void CleanupTask::pushTaskToAutoReleasePool(const Task& task)
{
    auto* cleanup = new CleanupTask();
    cleanup->setCleanupTask(task);
    cleanup->autorelease();
}

CleanupTask::~CleanupTask()
{
    if (_task) {
        Task task;
        task.swap(_task);
        task();
    }
}
