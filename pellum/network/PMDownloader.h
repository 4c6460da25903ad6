// The engine's file downloader: fetches http and https URLs into memory (data tasks) or into a
// file (file tasks) and reports progress, success and failure through callbacks that always
// run on the main thread. Script image loading, the hot-update assets manager and the script
// `Downloader` class all download through it. Callbacks are delivered by the application's
// scheduler (`Scheduler::update`), so a Downloader needs `Application::_scheduler` to exist
// when it is created.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "network/PMIDownloaderImpl.h"

namespace pellum2d {
namespace network {

class Downloader;

// One transfer. A non-empty storagePath makes it a file task.
class DownloadTask {
public:
    static constexpr int NoError = 0;
    static constexpr int InvalidArguments = -1;
    static constexpr int FileMoveFailed = -2;
    static constexpr int TransferFailed = -3;
    static constexpr int Aborted = -4; // internal code of a cancelled transfer

    DownloadTask();
    virtual ~DownloadTask();

    std::string identifier;
    std::string requestURL;
    std::string storagePath;
    std::map<std::string, std::string> requestHeaders; // sent by file tasks only
    // File tasks: the most bytes the file may have (0: no limit). A longer body ends the task with
    // TransferFailed, and no partial file is kept.
    int64_t maxBytes = 0;

private:
    friend class Downloader;
    std::unique_ptr<IDownloadTask> _coTask;
};

class Downloader {
public:
    // Hints {6, 45, ".tmp"}.
    Downloader();
    // A resume suffix that is more than the end of a file name (a path separator, "..") is
    // refused with a log line, and ".tmp" used instead.
    explicit Downloader(const DownloaderHints& hints);
    // Cancels every running transfer (file tasks keep their resume file); no callback runs afterwards.
    ~Downloader();

    Downloader(const Downloader&) = delete;
    Downloader& operator=(const Downloader&) = delete;

    std::function<void(const DownloadTask& task, std::vector<unsigned char>& data)> onDataTaskSuccess;
    std::function<void(const DownloadTask& task)> onFileTaskSuccess;
    std::function<void(const DownloadTask& task, int64_t bytesReceived, int64_t totalBytesReceived,
                       int64_t totalBytesExpected)>
        onTaskProgress;
    std::function<void(const DownloadTask& task, int errorCode, int internalCode, const std::string& message)>
        onTaskError;

    // An empty, or not http/https, URL is reported through onTaskError (-1) before this
    // returns, and the result is then empty. The result may be dropped: the transfer keeps
    // its task alive until its last callback has returned.
    std::shared_ptr<const DownloadTask> createDownloadDataTask(const std::string& srcUrl,
                                                               const std::string& identifier = "");
    // A relative storage path lands in the writable folder (one that would leave it fails the
    // task with FileMoveFailed). `maxBytes`: see DownloadTask.
    std::shared_ptr<const DownloadTask> createDownloadFileTask(const std::string& srcUrl,
                                                               const std::string& storagePath,
                                                               const std::map<std::string, std::string>& headers,
                                                               const std::string& identifier = "",
                                                               int64_t maxBytes = 0);
    std::shared_ptr<const DownloadTask> createDownloadFileTask(const std::string& srcUrl,
                                                               const std::string& storagePath,
                                                               const std::string& identifier = "");

    // The end is reported later through onTaskError with -3 and internal code -4.
    void abort(const DownloadTask& task);

private:
    std::shared_ptr<const DownloadTask> startTask(const std::shared_ptr<DownloadTask>& task, bool fileTask);

    std::unique_ptr<IDownloaderImpl> _impl;
};

} // namespace network
} // namespace pellum2d
