// The contract between the platform-neutral Downloader and the backend that performs the
// transfers. A backend delivers every callback on the main thread and ends each started task
// with exactly one onTaskDone, unless it is destroyed first.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pellum2d {
namespace network {

class DownloadTask;

// Tuning of one Downloader, copied into its backend.
struct DownloaderHints {
    uint32_t countOfMaxProcessingTasks;
    uint32_t timeoutInSeconds; // 0: the platform default
    std::string tempFileNameSuffix;
    // The most bytes a data task keeps in memory; a longer body ends the task with
    // TransferFailed and a message that says so. 0: no limit.
    int64_t maxDataTaskBytes = int64_t(64) * 1024 * 1024;
};

// The backend's own record of one transfer, owned by its DownloadTask.
class IDownloadTask {
public:
    virtual ~IDownloadTask() = default;
};

class IDownloaderImpl {
public:
    virtual ~IDownloaderImpl() = default;

    // Starts (or queues) the transfer of `task`; the returned object belongs to the task.
    virtual std::unique_ptr<IDownloadTask> createCoTask(std::shared_ptr<const DownloadTask>& task) = 0;
    // Cancels the transfer; its end is reported later through onTaskDone.
    virtual void abort(const std::unique_ptr<IDownloadTask>& backendTask) = 0;

    // For a data task the last argument moves the bytes buffered so far into a caller buffer
    // and returns how many it moved; for a file task it is empty.
    std::function<void(const DownloadTask& task, int64_t bytesReceived, int64_t totalBytesReceived,
                       int64_t totalBytesExpected, std::function<int64_t(void* buffer, int64_t length)>& transferDataToBuffer)>
        onTaskProgress;
    // `data` holds the body of a successful data task and is empty otherwise.
    std::function<void(const DownloadTask& task, int errorCode, int internalCode, const std::string& message,
                       std::vector<unsigned char>& data)>
        onTaskDone;
};

} // namespace network
} // namespace pellum2d
