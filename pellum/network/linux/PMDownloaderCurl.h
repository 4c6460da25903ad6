// The downloader backend on Linux: a libcurl transfer session stands where the iOS URL
// session stands. Results reach the Downloader on the main thread through the application's
// scheduler (Application::_scheduler, taken when the backend is created).
#pragma once

#include <memory>

#include "network/PMIDownloaderImpl.h"

namespace pellum2d {
namespace network {

class DownloaderCurlImpl;

class DownloaderCurl : public IDownloaderImpl {
public:
    explicit DownloaderCurl(const DownloaderHints& hints);
    // Cancels every transfer; file transfers keep their resume file. No callback runs afterwards.
    ~DownloaderCurl() override;

    std::unique_ptr<IDownloadTask> createCoTask(std::shared_ptr<const DownloadTask>& task) override;
    void abort(const std::unique_ptr<IDownloadTask>& backendTask) override;

private:
    // Shared with the events queued on the main thread, which may outlive this object.
    std::shared_ptr<DownloaderCurlImpl> _impl;
};

} // namespace network
} // namespace pellum2d
