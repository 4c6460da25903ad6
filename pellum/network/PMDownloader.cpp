// The platform-neutral downloader front end: checks the arguments, hands tasks to the backend
// and routes the backend's final report to the success or error callback.
#include "network/PMDownloader.h"

#include <cctype>

#include "base/PMLog.h"
#include "network/PMStoragePath.h"
#include "network/linux/PMDownloaderCurl.h"

namespace pellum2d {
namespace network {

namespace {

const DownloaderHints kDefaultHints = {6, 45, ".tmp"};

// Only plain web transfers are allowed; anything else (file, ftp, data, ...) would let a
// script or a manifest reach local files or other services.
bool hasWebScheme(const std::string& url)
{
    const size_t colon = url.find("://");
    if (colon == std::string::npos || colon + 3 >= url.size()) return false;
    std::string scheme = url.substr(0, colon);
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme == "http" || scheme == "https";
}

// The resume file is the storage path with the suffix appended: a suffix that is more than a
// name's ending would put it (and the file resumed from, then deleted) somewhere else.
DownloaderHints checkedHints(const DownloaderHints& hints)
{
    if (isFileNameSuffix(hints.tempFileNameSuffix)) return hints;
    log("Downloader: the resume file suffix \"%s\" is refused (it holds a path separator or \"..\"); using \"%s\"",
        hints.tempFileNameSuffix.c_str(), kDefaultHints.tempFileNameSuffix.c_str());
    DownloaderHints checked = hints;
    checked.tempFileNameSuffix = kDefaultHints.tempFileNameSuffix;
    return checked;
}

} // namespace

DownloadTask::DownloadTask() = default;
DownloadTask::~DownloadTask() = default;

Downloader::Downloader() : Downloader(kDefaultHints) {}

Downloader::Downloader(const DownloaderHints& hints) : _impl(new DownloaderCurl(checkedHints(hints)))
{
    _impl->onTaskProgress = [this](const DownloadTask& task, int64_t bytesReceived, int64_t totalBytesReceived,
                                   int64_t totalBytesExpected, std::function<int64_t(void*, int64_t)>&) {
        // A copy, so that a callback may replace itself or destroy this downloader.
        auto callback = onTaskProgress;
        if (callback) callback(task, bytesReceived, totalBytesReceived, totalBytesExpected);
    };
    _impl->onTaskDone = [this](const DownloadTask& task, int errorCode, int internalCode, const std::string& message,
                               std::vector<unsigned char>& data) {
        if (errorCode != DownloadTask::NoError) {
            auto callback = onTaskError;
            if (callback) callback(task, errorCode, internalCode, message);
        } else if (!task.storagePath.empty()) {
            auto callback = onFileTaskSuccess;
            if (callback) callback(task);
        } else {
            auto callback = onDataTaskSuccess;
            if (callback) callback(task, data);
        }
    };
}

Downloader::~Downloader()
{
    // The backend goes first: once it is gone no callback below can be reached.
    _impl.reset();
}

std::shared_ptr<const DownloadTask> Downloader::createDownloadDataTask(const std::string& srcUrl,
                                                                       const std::string& identifier)
{
    auto task = std::make_shared<DownloadTask>();
    task->requestURL = srcUrl;
    task->identifier = identifier;
    return startTask(task, false);
}

std::shared_ptr<const DownloadTask> Downloader::createDownloadFileTask(const std::string& srcUrl,
                                                                       const std::string& storagePath,
                                                                       const std::map<std::string, std::string>& headers,
                                                                       const std::string& identifier, int64_t maxBytes)
{
    auto task = std::make_shared<DownloadTask>();
    task->requestURL = srcUrl;
    task->storagePath = storagePath;
    task->requestHeaders = headers;
    task->identifier = identifier;
    task->maxBytes = maxBytes > 0 ? maxBytes : 0;
    return startTask(task, true);
}

std::shared_ptr<const DownloadTask> Downloader::createDownloadFileTask(const std::string& srcUrl,
                                                                       const std::string& storagePath,
                                                                       const std::string& identifier)
{
    return createDownloadFileTask(srcUrl, storagePath, std::map<std::string, std::string>(), identifier);
}

std::shared_ptr<const DownloadTask> Downloader::startTask(const std::shared_ptr<DownloadTask>& task, bool fileTask)
{
    std::string refusal;
    if (task->requestURL.empty() || (fileTask && task->storagePath.empty())) {
        refusal = fileTask ? "URL or storage path is empty." : "URL or is empty.";
    } else if (!hasWebScheme(task->requestURL)) {
        refusal = "Downloader: only http and https URLs can be downloaded: " + task->requestURL;
    }
    if (!refusal.empty()) {
        log("Downloader: refused \"%s\": %s", task->requestURL.c_str(), refusal.c_str());
        auto callback = onTaskError;
        if (callback) callback(*task, DownloadTask::InvalidArguments, 0, refusal);
        return nullptr;
    }

    std::shared_ptr<const DownloadTask> shared = task;
    task->_coTask = _impl->createCoTask(shared);
    return shared;
}

void Downloader::abort(const DownloadTask& task)
{
    if (!task._coTask) {
        log("Downloader: abort of a task that was never started (\"%s\")", task.requestURL.c_str());
        return;
    }
    _impl->abort(task._coTask);
}

} // namespace network
} // namespace pellum2d
