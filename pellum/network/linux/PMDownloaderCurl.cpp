// The main-thread half of the Linux downloader backend: turns download tasks into session
// transfers, bounds how many run at once, buffers the chunks of in-memory bodies, moves
// finished files into place and reports to the Downloader.
#include "network/linux/PMDownloaderCurl.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>

#include "base/PMLog.h"
#include "base/PMScheduler.h"
#include "network/PMDownloader.h"
#include "network/PMStoragePath.h"
#include "network/linux/PMCurlSession.h"
#include "platform/PMApplication.h"
#include "platform/PMFileUtils.h"

namespace pellum2d {
namespace network {

namespace {

// Transfers that never reach the session (refused destinations) get ids from here.
constexpr uint64_t kFirstLocalId = uint64_t(1) << 63;
// With no suffix there is no resume file; the body still lands beside the destination first.
const char* const kPlainTempSuffix = ".part";

// The handle a Downloader holds for its task: just enough to find the transfer again in abort.
class DownloadTaskCurl : public IDownloadTask {
public:
    DownloadTaskCurl(const void* ownerImpl, uint64_t transferId) : owner(ownerImpl), id(transferId) {}
    // Ids are unique per downloader only; a task handed to another downloader must not match.
    const void* owner;
    // Session transfers count up from 1, local ids from kFirstLocalId, so the two ranges stay
    // apart.
    uint64_t id;
};

// "/a/b.txt" gives "/a"; "b.txt" and "/b.txt" give an empty string, which callers take as no
// folder to create.
std::string parentFolder(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

} // namespace

// One transfer as the main thread sees it.
struct DownloadTaskWrapper {
    std::shared_ptr<const DownloadTask> task;
    std::deque<std::shared_ptr<std::vector<unsigned char>>> dataArray; // received, not yet handed out
    int64_t bytesReceived = 0;                                        // bytes in dataArray
    // Unlike bytesReceived this does not go down when bytes are handed out.
    int64_t totalBytesReceived = 0;
    bool started = false; // counted against the limit of running transfers
    std::string destination;
    std::string tempPath;
    // Set when the temporary file can't serve a later resume.
    bool removeTempOnFailure = false;

    void addData(const std::shared_ptr<std::vector<unsigned char>>& chunk)
    {
        dataArray.push_back(chunk);
        bytesReceived += static_cast<int64_t>(chunk->size());
        totalBytesReceived += static_cast<int64_t>(chunk->size());
    }

    // Moves whole chunks, in order, while they fit; returns the bytes moved.
    int64_t transferDataToBuffer(void* buffer, int64_t length)
    {
        // An empty vector may pass a null buffer here; 0 bytes moved is the right answer for it.
        if (!buffer || length <= 0) return 0;
        int64_t copied = 0;
        auto* out = static_cast<unsigned char*>(buffer);
        while (!dataArray.empty()) {
            const auto& chunk = *dataArray.front();
            const int64_t size = static_cast<int64_t>(chunk.size());
            // A chunk is not split. With chunks of 100 and 50 bytes and room for 120, the first is
            // moved, the second stays and 100 is returned; a first chunk larger than the buffer
            // gives 0.
            if (copied + size > length) break;
            if (size > 0) memcpy(out + copied, chunk.data(), chunk.size());
            copied += size;
            dataArray.pop_front();
        }
        bytesReceived -= copied;
        return copied;
    }
};

// Keeps one wrapper per unfinished task in _taskDict and feeds the session from a queue. Scheduled
// events hold a strong reference to this object, so it can outlive the DownloaderCurl; _outer is
// null from then on.
class DownloaderCurlImpl : public TransferDelegate, public std::enable_shared_from_this<DownloaderCurlImpl> {
public:
    DownloaderCurlImpl(DownloaderCurl* outer, const DownloaderHints& hints) : _outer(outer), _hints(hints)
    {
        _maxRunning = hints.countOfMaxProcessingTasks;
        if (_maxRunning == 0) {
            log("Downloader: countOfMaxProcessingTasks 0 would never start a transfer; using 1");
            _maxRunning = 1;
        }
        _scheduler = Application::_scheduler;
        if (!_scheduler) log("Downloader: no application scheduler; transfers can't report back and will fail");
    }

    // Separate from the constructor: the session needs a weak reference to this object.
    void init()
    {
        // Without a scheduler _session stays null, which the other methods test for.
        if (_scheduler) _session.reset(new CurlSession(_scheduler, weak_from_this()));
    }

    // Builds the request, then takes one of three ways: report at once without a session, report a
    // refused destination through the scheduler, or register the transfer and start or queue it.
    uint64_t createTask(const std::shared_ptr<const DownloadTask>& task)
    {
        auto wrapper = std::make_shared<DownloadTaskWrapper>();
        wrapper->task = task;

        TransferRequest request;
        request.url = task->requestURL;
        request.timeoutInSeconds = _hints.timeoutInSeconds;
        request.maxBodyBytes = _hints.maxDataTaskBytes;
        std::string refusal;
        if (!task->storagePath.empty()) {
            // A file task has its own limit in place of the one for data tasks, and it alone
            // passes on custom headers.
            request.maxBodyBytes = task->maxBytes;
            request.onlySuccessStatus = false;
            request.headers = task->requestHeaders;
            refusal = prepareFile(*wrapper, request);
        }

        if (!_session) {
            // Nothing can run; say so now rather than never.
            finishNow(wrapper, DownloadTask::TransferFailed, 0, "Downloader: no main-thread scheduler to deliver results");
            return _nextLocalId++;
        }
        // The refusal goes through the scheduler under a local id instead of being reported inside
        // this call. The lambda keeps this object alive and checks _outer, since the downloader
        // may be destroyed in between.
        if (!refusal.empty()) {
            const uint64_t id = _nextLocalId++;
            _taskDict[id] = wrapper;
            auto self = shared_from_this();
            _scheduler->performFunctionInPellumThread([self, id, refusal] {
                auto it = self->_taskDict.find(id);
                if (it == self->_taskDict.end()) return;
                auto w = it->second;
                self->_taskDict.erase(it);
                if (self->_outer) self->finishNow(w, DownloadTask::FileMoveFailed, 0, refusal);
            });
            return id;
        }

        const uint64_t id = _session->createTransfer(request);
        _taskDict[id] = wrapper;
        // A free slot is not enough: while older transfers wait, a new one has to queue behind
        // them.
        if (_running < _maxRunning && _waiting.empty()) {
            startTransfer(id, *wrapper);
        } else {
            _waiting.push_back(id);
        }
        return id;
    }

    // Does not report by itself. The wrapper stays in _taskDict until the session's Cancelled
    // event reaches onTransferFinished. Local ids are turned away because the session does not
    // know them.
    void abort(uint64_t id)
    {
        auto it = _taskDict.find(id);
        if (it == _taskDict.end() || id >= kFirstLocalId || !_session) return;
        // Taken out of the queue so that advanceQueue won't start it. It was not counted in
        // _running, and its `started` flag keeps it from being subtracted later.
        for (auto w = _waiting.begin(); w != _waiting.end(); ++w) {
            if (*w == id) {
                _waiting.erase(w);
                break;
            }
        }
        _session->cancel(id);
    }

    void doDestroy()
    {
        // Comes first, since events already scheduled still arrive after the session has stopped;
        // with _outer null they report nothing.
        _outer = nullptr;
        _waiting.clear();
        if (_session) _session->invalidateAndCancel();
    }

    // Buffers the chunk, then offers the callback a function to take bytes out early. Bytes it
    // leaves are delivered when the task is done.
    void onTransferData(uint64_t id, const std::shared_ptr<std::vector<unsigned char>>& chunk,
                        int64_t expected) override
    {
        if (!_outer) return;
        auto it = _taskDict.find(id);
        if (it == _taskDict.end()) return;
        std::shared_ptr<DownloadTaskWrapper> wrapper = it->second;
        wrapper->addData(chunk);
        // Captures the wrapper itself, so the buffer exists as long as the function does.
        std::function<int64_t(void*, int64_t)> transfer = [wrapper](void* buffer, int64_t length) {
            return wrapper->transferDataToBuffer(buffer, length);
        };
        // Called through a copy, as the callback may destroy the downloader that holds the
        // original.
        auto progress = _outer->onTaskProgress;
        if (progress)
            progress(*wrapper->task, wrapper->bytesReceived, wrapper->totalBytesReceived, expected, transfer);
    }

    // The body is on disk, so the callback gets an empty transfer function and `written` counts
    // only the latest piece.
    void onTransferWrote(uint64_t id, int64_t written, int64_t totalWritten, int64_t totalExpected) override
    {
        if (!_outer) return;
        auto it = _taskDict.find(id);
        if (it == _taskDict.end()) return;
        std::shared_ptr<DownloadTaskWrapper> wrapper = it->second;
        std::function<int64_t(void*, int64_t)> none;
        auto progress = _outer->onTaskProgress;
        if (progress) progress(*wrapper->task, written, totalWritten, totalExpected, none);
    }

    void onTransferFinished(uint64_t id, const TransferResult& result) override
    {
        auto it = _taskDict.find(id);
        if (it == _taskDict.end()) return;
        std::shared_ptr<DownloadTaskWrapper> wrapper = it->second;
        // Removed before the report, so that an abort from inside the callback finds nothing to
        // cancel.
        _taskDict.erase(it);
        // The slot is given back before the report; a task created in the callback then sees the
        // right count.
        if (wrapper->started) --_running;
        if (_outer) report(wrapper, result);
        // The report may have destroyed the downloader; then nothing more starts.
        if (_outer) advanceQueue();
    }

private:
    // Resolves the destination and resume file of a file task; returns why it can't run, if so.
    std::string prepareFile(DownloadTaskWrapper& wrapper, TransferRequest& request)
    {
        const std::string& storagePath = wrapper.task->storagePath;
        // Compares the first seven characters; a shorter path simply does not match.
        if (storagePath.compare(0, 7, "file://") == 0) {
            return "Downloader: the storage path must be a path, not a file URL: " + storagePath;
        }
        FileUtils* files = FileUtils::getInstance();
        // Relative paths live in the writable folder, as on the device they live in Documents.
        const std::string destination = resolveStoragePath(storagePath);
        if (destination.empty())
            return "Downloader: the relative storage path " + storagePath + " does not lead into the writable folder";
        wrapper.destination = destination;
        // Without a suffix each run starts afresh and a failed one leaves no temporary file. With
        // a suffix the partial file is kept under a stable name, where the next run of the same
        // destination finds it.
        if (_hints.tempFileNameSuffix.empty()) {
            wrapper.tempPath = destination + kPlainTempSuffix;
            wrapper.removeTempOnFailure = true;
            request.resume = false;
        } else {
            wrapper.tempPath = destination + _hints.tempFileNameSuffix;
            // Custom headers always restart the transfer from the beginning.
            request.resume = wrapper.task->requestHeaders.empty();
        }
        request.filePath = wrapper.tempPath;
        const std::string parent = parentFolder(destination);
        // The temporary file lies beside the destination, so the folder has to exist before the
        // worker opens it.
        if (files && !parent.empty() && !files->isDirectoryExist(parent)) files->createDirectory(parent);
        return std::string();
    }

    // Takes a slot that is held until onTransferFinished sees `started` and gives it back.
    void startTransfer(uint64_t id, DownloadTaskWrapper& wrapper)
    {
        wrapper.started = true;
        ++_running;
        _session->resume(id);
    }

    void advanceQueue()
    {
        // With a limit of 2, one running and two waiting, the older one starts and the loop ends.
        // An id without a wrapper is dropped and takes no slot.
        while (_running < _maxRunning && !_waiting.empty()) {
            const uint64_t id = _waiting.front();
            _waiting.pop_front();
            auto it = _taskDict.find(id);
            if (it != _taskDict.end()) startTransfer(id, *it->second);
        }
    }

    // Every path ends in one finishNow call. Nothing here touches _outer afterwards, because the
    // callback may have destroyed the downloader.
    void report(const std::shared_ptr<DownloadTaskWrapper>& wrapper, const TransferResult& result)
    {
        const DownloadTask& task = *wrapper->task;
        switch (result.outcome) {
        case TransferResult::Outcome::Cancelled:
            cleanFailedTemp(*wrapper);
            finishNow(wrapper, DownloadTask::TransferFailed, DownloadTask::Aborted, "downloadFile:fail abort");
            return;
        case TransferResult::Outcome::Failed:
            cleanFailedTemp(*wrapper);
            finishNow(wrapper, DownloadTask::TransferFailed, result.code, result.message);
            return;
        case TransferResult::Outcome::BadStatus: {
            cleanFailedTemp(*wrapper);
            // snprintf cuts a longer text to fit and still ends it with a null character.
            char message[2048];
            snprintf(message, sizeof(message), "Downloader: Failed to download %s with status code (%d)",
                     task.requestURL.c_str(), static_cast<int>(result.httpStatus));
            finishNow(wrapper, DownloadTask::TransferFailed, 0, message);
            return;
        }
        case TransferResult::Outcome::Succeeded:
            break;
        }

        if (task.storagePath.empty()) {
            // Sized for the whole body, so every remaining chunk fits. If 300 bytes came and a
            // progress callback took 100, then 200 are copied and the vector shrinks to 200.
            std::vector<unsigned char> data(static_cast<size_t>(wrapper->totalBytesReceived));
            const int64_t copied = wrapper->transferDataToBuffer(data.data(), static_cast<int64_t>(data.size()));
            // Bytes a backend user already took out are not in the buffer: don't hand out blanks.
            data.resize(static_cast<size_t>(copied));
            finishNow(wrapper, DownloadTask::NoError, 0, std::string(), data);
            return;
        }

        int internalCode = 0;
        std::string message;
        if (!moveIntoPlace(*wrapper, internalCode, message)) {
            finishNow(wrapper, DownloadTask::FileMoveFailed, internalCode, message);
            return;
        }
        finishNow(wrapper, DownloadTask::NoError, 0, std::string());
    }

    bool moveIntoPlace(const DownloadTaskWrapper& wrapper, int& internalCode, std::string& message)
    {
        FileUtils* files = FileUtils::getInstance();
        if (!files) {
            message = "Downloader: the file service is not available";
            return false;
        }
        const std::string& destination = wrapper.destination;
        // A file there is replaced by the rename itself, in one step: removed first, a process
        // that died in between would lose it (the temporary manifest of an update, say).
        if (files->isDirectoryExist(destination)) {
            // A rename can't put a file in the place of a directory, so a directory there has to
            // go first.
            files->removeDirectory(destination);
        }
        const std::string parent = parentFolder(destination);
        if (!parent.empty() && !files->createDirectory(parent)) {
            message = "Downloader: can't create the folder " + parent;
            return false;
        }
        // The temporary path is the destination plus a suffix, so the rename normally stays within
        // one folder. Only this step sets internalCode; the earlier failures leave it at 0.
        if (!files->renameFile(wrapper.tempPath, destination)) {
            internalCode = errno;
            message = std::string("Downloader: can't move the download to ") + destination + ": " + strerror(errno);
            return false;
        }
        return true;
    }

    // Runs after the session's last event, when the worker has already closed the file. Files
    // meant for a resume are left alone.
    void cleanFailedTemp(const DownloadTaskWrapper& wrapper)
    {
        if (wrapper.removeTempOnFailure && !wrapper.tempPath.empty()) remove(wrapper.tempPath.c_str());
    }

    void finishNow(const std::shared_ptr<DownloadTaskWrapper>& wrapper, int errorCode, int internalCode,
                   const std::string& message)
    {
        // The callback takes the data by non-const reference, so even an empty result needs a real
        // vector.
        std::vector<unsigned char> none;
        finishNow(wrapper, errorCode, internalCode, message, none);
    }

    void finishNow(const std::shared_ptr<DownloadTaskWrapper>& wrapper, int errorCode, int internalCode,
                   const std::string& message, std::vector<unsigned char>& data)
    {
        if (!_outer) return;
        // Copies: the callback may destroy the downloader, and with it the callback.
        auto done = _outer->onTaskDone;
        // Keeps the task alive during the callback, whatever the callback releases.
        std::shared_ptr<const DownloadTask> task = wrapper->task;
        if (done) done(*task, errorCode, internalCode, message, data);
    }

    // Not owned; doDestroy clears it when the downloader goes away.
    DownloaderCurl* _outer;
    DownloaderHints _hints;
    uint32_t _maxRunning = 1;
    // Transfers handed to the session whose last event has not arrived yet.
    uint32_t _running = 0;
    std::deque<uint64_t> _waiting; // created transfers not yet started, oldest first
    // Holds waiting and running transfers as well as refused ones whose report is still due.
    std::map<uint64_t, std::shared_ptr<DownloadTaskWrapper>> _taskDict;
    uint64_t _nextLocalId = kFirstLocalId;
    std::shared_ptr<Scheduler> _scheduler;
    // Declared last and so destroyed first: the worker is joined while the other members still
    // exist.
    std::unique_ptr<CurlSession> _session;
};

DownloaderCurl::DownloaderCurl(const DownloaderHints& hints)
    : _impl(std::make_shared<DownloaderCurlImpl>(this, hints))
{
    _impl->init();
}

DownloaderCurl::~DownloaderCurl()
{
    // Releasing _impl would not be enough: a scheduled event may still hold it, and _outer would
    // then point to a destroyed object.
    _impl->doDestroy();
}

std::unique_ptr<IDownloadTask> DownloaderCurl::createCoTask(std::shared_ptr<const DownloadTask>& task)
{
    const uint64_t id = _impl->createTask(task);
    return std::unique_ptr<IDownloadTask>(new DownloadTaskCurl(_impl.get(), id));
}

void DownloaderCurl::abort(const std::unique_ptr<IDownloadTask>& backendTask)
{
    // The cast gives null for an empty pointer as well as for another backend's task. The owner
    // test is needed besides, because two downloaders can both have a transfer with id 1.
    auto* curlTask = dynamic_cast<DownloadTaskCurl*>(backendTask.get());
    if (!curlTask || curlTask->owner != _impl.get()) {
        log("Downloader: abort of a task this downloader did not create");
        return;
    }
    _impl->abort(curlTask->id);
}

} // namespace network
} // namespace pellum2d
