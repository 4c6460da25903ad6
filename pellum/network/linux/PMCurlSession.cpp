// The libcurl transfer session: one worker thread drives a curl multi handle; memory bodies
// travel to the main thread chunk by chunk, file bodies are written on the worker. Commands
// from the main thread (start, cancel) reach the worker through a locked queue and a wake-up.
#include "network/linux/PMCurlSession.h"

#include <curl/curl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "base/PMLog.h"
#include "base/PMScheduler.h"
#include "network/linux/PMCurlCommon.h"

namespace pellum2d {
namespace network {

namespace {

// Stands in when a request leaves timeoutInSeconds at 0; setUp applies it both to connecting and
// to a stalled body.
constexpr long kDefaultTimeoutSeconds = 60;

// Gives -1 for a missing path and for anything that is not a regular file, so callers can tell it
// from an empty file: setUp resumes only above 0, keepPartialFile deletes only at exactly 0.
int64_t fileSize(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<int64_t>(st.st_size);
}

// The two kinds of transfer differ on 3xx: a final 304 fails a data transfer but passes for a file
// transfer, which fails from 400 on. beginBody asks this at the first body bytes, finish asks
// again for responses that brought none.
bool isFailingStatus(long status, const TransferRequest& request)
{
    return request.onlySuccessStatus ? (status < 200 || status >= 300) : status >= 400;
}

} // namespace

// One transfer with the libcurl objects it owns. libcurl keeps raw pointers into it (write data,
// private pointer, error buffer), so it sits behind a unique_ptr: ownership moves from `suspended`
// to `running` while the object stays at its address.
struct Transfer {
    uint64_t id = 0;
    TransferRequest request;
    CurlSession::Impl* session = nullptr;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    FILE* file = nullptr;
    int64_t offset = 0;   // bytes kept in the file from an earlier run
    int64_t received = 0; // body bytes of this run
    // Size of the whole body, for a file including the kept bytes; -1 while it is unknown or when
    // the server announces none.
    int64_t expected = -1;
    // Set by the first beginBody call even if that call refuses the body.
    bool bodyStarted = false;
    // This and the next two members hold the reason why onBody stopped a transfer. libcurl itself
    // then reports just a write error, so finish looks at them before the result code.
    bool badStatus = false;
    bool tooLarge = false; // a memory body passed request.maxBodyBytes
    int writeErrno = 0; // non-zero once the file could not be opened or written
    char errorBuffer[CURL_ERROR_SIZE] = {0};

    // The easy handle must already be out of the multi handle. It goes before the header list,
    // which libcurl uses without copying.
    ~Transfer()
    {
        if (file) fclose(file);
        if (easy) curl().easy_cleanup(easy);
        if (headerList) curl().slist_free_all(headerList);
    }

    bool isFile() const { return !request.filePath.empty(); }
};

struct CurlSession::Impl {
    enum class Command { Start, Cancel };

    std::shared_ptr<Scheduler> scheduler;
    std::weak_ptr<TransferDelegate> delegate;
    // Set before the worker starts and cleaned up after it is joined. In between, the main thread
    // calls only multi_wakeup on it, which libcurl allows from another thread.
    CURLM* multi = nullptr;
    std::thread worker;
    bool invalidated = false; // owner's thread only

    std::mutex mutex; // guards the members down to `stopping`
    uint64_t nextId = 1;
    // Created transfers whose Start command the worker has not handled yet. An entry is taken out
    // under the lock, so a transfer is either started or cancelled from here, not both.
    std::map<uint64_t, std::unique_ptr<Transfer>> suspended;
    std::vector<std::pair<Command, uint64_t>> commands;
    bool stopping = false;

    std::map<uint64_t, std::unique_ptr<Transfer>> running; // worker only

    // The event holds a strong reference, so the delegate lives until the call has been made. If
    // it is already gone, the event is dropped.
    void post(std::function<void(TransferDelegate&)> event)
    {
        auto target = delegate.lock();
        if (!target || !scheduler) return;
        scheduler->performFunctionInPellumThread([target, event] { event(*target); });
    }

    void postFinished(uint64_t id, TransferResult result)
    {
        post([id, result](TransferDelegate& d) { d.onTransferFinished(id, result); });
    }

    void run();
    void start(std::unique_ptr<Transfer> transfer);
    void cancelRunning(uint64_t id);
    void finish(CURL* easy, CURLcode code);
    bool setUp(Transfer& t);
    // Closes the file of an unfinished transfer, keeping its bytes for a later resume.
    static void keepPartialFile(Transfer& t, long status);

    static size_t onBody(char* data, size_t size, size_t count, void* user);
    static bool beginBody(Transfer& t);
};

// ---------------------------------------------------------------------------------------------
// Worker

void CurlSession::Impl::run()
{
    // Commands come before multi_perform so that a transfer started in this round also takes its
    // first step in it.
    for (;;) {
        std::vector<std::pair<Command, uint64_t>> pending;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopping) return;
            // The swap empties the shared queue in one step, so the lock is not held while the
            // commands run. Commands queued meanwhile wait for the next round.
            pending.swap(commands);
        }
        for (const auto& command : pending) {
            if (command.first == Command::Start) {
                std::unique_ptr<Transfer> transfer;
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    auto it = suspended.find(command.second);
                    if (it == suspended.end()) continue; // cancelled before it started
                    transfer = std::move(it->second);
                    suspended.erase(it);
                }
                start(std::move(transfer));
            } else {
                bool wasSuspended = false;
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    // A transfer still in `suspended` has no easy handle and no open file, so
                    // erasing it is all the cleanup. finish will not see it, hence the Cancelled
                    // event is posted here.
                    wasSuspended = suspended.erase(command.second) > 0;
                }
                if (wasSuspended) {
                    TransferResult result;
                    result.outcome = TransferResult::Outcome::Cancelled;
                    postFinished(command.second, result);
                } else {
                    cancelRunning(command.second);
                }
            }
        }

        int stillRunning = 0;
        curl().multi_perform(multi, &stillRunning);
        int left = 0;
        // Handle and result are passed on as values because finish removes the handle from the
        // multi handle, after which libcurl's message is no longer valid.
        while (CURLMsg* message = curl().multi_info_read(multi, &left)) {
            if (message->msg == CURLMSG_DONE) finish(message->easy_handle, message->data.result);
        }
        // Sleeps until a socket is ready, a libcurl timer is due, a wake-up comes or a second has
        // passed. A wake-up sent before this call is not lost: it makes the poll return at once.
        curl().multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
}

// On false the caller just drops the transfer; its destructor frees whatever was made up to that
// point.
bool CurlSession::Impl::setUp(Transfer& t)
{
    t.easy = curl().easy_init();
    if (!t.easy) return false;
    const long timeout = t.request.timeoutInSeconds ? static_cast<long>(t.request.timeoutInSeconds)
                                                    : kDefaultTimeoutSeconds;
    CURL* e = t.easy;
    curl().easy_setopt(e, CURLOPT_URL, t.request.url.c_str());
    curlSetWebDefaults(e);
    // The time-out is one of inactivity, as the platform's request time-out: a large body
    // may take longer as long as bytes keep coming.
    curl().easy_setopt(e, CURLOPT_CONNECTTIMEOUT, timeout);
    // Gives up when the rate stays below 1 byte per second for `timeout` seconds.
    curl().easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl().easy_setopt(e, CURLOPT_LOW_SPEED_TIME, timeout);
    curl().easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorBuffer);
    curl().easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::onBody);
    curl().easy_setopt(e, CURLOPT_WRITEDATA, &t);
    // Lets finish get back from an easy handle to its Transfer.
    curl().easy_setopt(e, CURLOPT_PRIVATE, &t);

    for (const auto& header : t.request.headers) {
        const std::string line = header.first + ": " + header.second;
        // slist_append returns null on failure and leaves the old list as it was. Assigning
        // straight to headerList would lose that list and leak it.
        curl_slist* grown = curl().slist_append(t.headerList, line.c_str());
        if (!grown) return false;
        t.headerList = grown;
    }
    if (t.isFile() && t.request.resume) {
        const int64_t kept = fileSize(t.request.filePath);
        // With 400 bytes kept the header asks for "bytes=400-", the 401st byte onward. The offset
        // is provisional until beginBody sees whether the server answered 206.
        if (kept > 0) {
            t.offset = kept;
            const std::string range = "Range: bytes=" + std::to_string(kept) + "-";
            curl_slist* grown = curl().slist_append(t.headerList, range.c_str());
            if (!grown) return false;
            t.headerList = grown;
        }
    }
    if (t.headerList) curl().easy_setopt(e, CURLOPT_HTTPHEADER, t.headerList);
    return true;
}

void CurlSession::Impl::start(std::unique_ptr<Transfer> transfer)
{
    Transfer& t = *transfer;
    // On failure the handle is not in the multi handle, so leaving the function frees everything.
    // The event is still needed: the main thread counts the transfer as running until it hears of
    // its end.
    if (!setUp(t) || curl().multi_add_handle(multi, t.easy) != CURLM_OK) {
        TransferResult result;
        result.outcome = TransferResult::Outcome::Failed;
        result.code = CURLE_FAILED_INIT;
        result.message = "Downloader: could not start the transfer of " + t.request.url;
        postFinished(t.id, result);
        return;
    }
    running[t.id] = std::move(transfer);
}

void CurlSession::Impl::cancelRunning(uint64_t id)
{
    auto it = running.find(id);
    if (it == running.end()) return; // already finished: its one last event is on its way
    Transfer& t = *it->second;
    // The handle has to leave the multi handle before the erase below cleans it up, but it must
    // still exist for the status query.
    curl().multi_remove_handle(multi, t.easy);
    long status = 0;
    curl().easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    keepPartialFile(t, status);
    running.erase(it);
    TransferResult result;
    result.outcome = TransferResult::Outcome::Cancelled;
    postFinished(id, result);
}

void CurlSession::Impl::keepPartialFile(Transfer& t, long status)
{
    if (!t.isFile()) return;
    // Closing first writes out the buffered bytes; otherwise the size test below could take a file
    // with data for an empty one.
    if (t.file) {
        fclose(t.file);
        t.file = nullptr;
    }
    // A refused range means the kept bytes cannot be continued: start over next time. An
    // empty file resumes nothing and is only litter.
    if (status == 416 || fileSize(t.request.filePath) == 0) remove(t.request.filePath.c_str());
}

// Turns a completed handle into the transfer's last event. The reasons recorded by our own
// callback are tested first, then libcurl's result, then the HTTP status, so the most exact cause
// is the one reported.
void CurlSession::Impl::finish(CURL* easy, CURLcode code)
{
    Transfer* t = nullptr;
    curl().easy_getinfo(easy, CURLINFO_PRIVATE, reinterpret_cast<char**>(&t));
    if (!t) return;
    auto it = running.find(t->id);
    if (it == running.end()) return;

    long status = 0;
    curl().easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    TransferResult result;
    result.httpStatus = status;
    if (t->badStatus) {
        result.outcome = TransferResult::Outcome::BadStatus;
    } else if (t->tooLarge) {
        // The outcome is not set in this branch or the next two: a TransferResult starts out as
        // Failed.
        result.code = CURLE_FILESIZE_EXCEEDED;
        result.message = "Downloader: the body of " + t->request.url + " is larger than the " +
                         std::to_string(t->request.maxBodyBytes) +
                         (t->isFile() ? " bytes its file may have" : " bytes a data task may keep in memory");
    } else if (t->writeErrno) {
        result.code = CURLE_WRITE_ERROR;
        result.message = "Downloader: can't write \"" + t->request.filePath + "\": " + strerror(t->writeErrno);
    } else if (code != CURLE_OK) {
        result.code = code;
        // The buffer stays empty when libcurl has no details to give; the generic text for the
        // code is used then.
        result.message = t->errorBuffer[0] ? t->errorBuffer : curl().easy_strerror(code);
    } else if (isFailingStatus(status, t->request)) {
        result.outcome = TransferResult::Outcome::BadStatus;
    } else {
        result.outcome = TransferResult::Outcome::Succeeded;
        if (t->isFile()) {
            // A response without a body still gives its (empty) file.
            if (!t->bodyStarted && !beginBody(*t)) {
                result.outcome = TransferResult::Outcome::Failed;
                result.code = CURLE_WRITE_ERROR;
                result.message = "Downloader: can't write \"" + t->request.filePath + "\": " + strerror(t->writeErrno);
            } else if (t->file) {
                // stdio may write the last bytes only on closing, so a full disk can show up here
                // for the first time. errno is saved before another call can change it.
                const bool closed = fclose(t->file) == 0;
                const int err = errno;
                // The stream is gone even if fclose failed; the null keeps keepPartialFile and the
                // destructor from closing it twice.
                t->file = nullptr;
                if (!closed) {
                    result.outcome = TransferResult::Outcome::Failed;
                    result.code = CURLE_WRITE_ERROR;
                    result.message = "Downloader: can't write \"" + t->request.filePath + "\": " + strerror(err);
                }
            }
        }
    }
    if (result.outcome != TransferResult::Outcome::Succeeded) keepPartialFile(*t, status);
    // Bytes beyond the limit are nothing to resume from.
    if (t->tooLarge && t->isFile()) remove(t->request.filePath.c_str());

    curl().multi_remove_handle(multi, easy);
    // The erase destroys the Transfer, so the id is copied out first.
    const uint64_t id = t->id;
    running.erase(it);
    postFinished(id, result);
}

// Decides, once the headers are in, whether the body is wanted and where it goes. On false the
// reason is already recorded in the transfer.
bool CurlSession::Impl::beginBody(Transfer& t)
{
    t.bodyStarted = true;
    long status = 0;
    curl().easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    if (isFailingStatus(status, t.request)) {
        // An error page is neither data nor file content.
        t.badStatus = true;
        return false;
    }
    curl_off_t length = -1;
    curl().easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (!t.isFile()) {
        t.expected = length;
        // An unannounced length is -1 and passes here; onBody then counts the bytes as they come.
        if (t.request.maxBodyBytes > 0 && length > t.request.maxBodyBytes) {
            t.tooLarge = true;
            return false;
        }
        return true;
    }
    // A server that ignores the range sends the whole body again: start the file over.
    const bool append = t.offset > 0 && status == 206;
    if (!append) t.offset = 0;
    // Compares with the room that is left: with a limit of 1000 and 400 bytes kept, 600 more are
    // accepted and 601 refused.
    if (t.request.maxBodyBytes > 0 && length > t.request.maxBodyBytes - t.offset) {
        t.tooLarge = true;
        return false;
    }
    t.file = fopen(t.request.filePath.c_str(), append ? "ab" : "wb");
    if (!t.file) {
        // finish takes a non-zero writeErrno as the sign of failure, so an errno of 0 is replaced.
        t.writeErrno = errno ? errno : EIO;
        return false;
    }
    // A 206 announces only the rest of the body: 400 kept and 600 announced make 1000.
    t.expected = length >= 0 ? t.offset + length : -1;
    return true;
}

// Called by libcurl on the worker. Returning anything but the offered byte count makes libcurl
// abort the transfer, so each refusal records its reason and returns 0.
size_t CurlSession::Impl::onBody(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const size_t length = size * count;
    if (!t->bodyStarted && !beginBody(*t)) return 0;
    if (length == 0) return 0;

    const uint64_t id = t->id;
    if (!t->isFile()) {
        if (t->request.maxBodyBytes > 0 && static_cast<int64_t>(length) > t->request.maxBodyBytes - t->received) {
            t->tooLarge = true;
            return 0;
        }
        // libcurl's buffer is valid only during this call, so the bytes are copied. Sharing the
        // copy lets the event be passed around without copying them again.
        auto chunk = std::make_shared<std::vector<unsigned char>>(data, data + length);
        t->received += static_cast<int64_t>(length);
        const int64_t expected = t->expected;
        t->session->post([id, chunk, expected](TransferDelegate& d) { d.onTransferData(id, chunk, expected); });
        return length;
    }
    if (t->request.maxBodyBytes > 0 &&
        static_cast<int64_t>(length) > t->request.maxBodyBytes - t->offset - t->received) {
        t->tooLarge = true;
        return 0;
    }
    if (fwrite(data, 1, length, t->file) != length) {
        t->writeErrno = errno ? errno : EIO;
        return 0;
    }
    t->received += static_cast<int64_t>(length);
    const int64_t written = static_cast<int64_t>(length);
    const int64_t total = t->offset + t->received;
    const int64_t expected = t->expected;
    // Captures plain values, not the Transfer, which may be destroyed before the main thread runs
    // the event.
    t->session->post([id, written, total, expected](TransferDelegate& d) {
        d.onTransferWrote(id, written, total, expected);
    });
    return length;
}

// ---------------------------------------------------------------------------------------------
// Session

namespace {

// Every session made and not yet destroyed, for invalidateAll. Never destroyed itself: a
// session owned by a static object (the image loader's downloader) ends among the exit
// handlers, after the statics of this file would have gone.
struct Sessions {
    std::mutex mutex;
    std::set<CurlSession*> open;
};

Sessions& sessions()
{
    static Sessions* all = new Sessions();
    return *all;
}

} // namespace

void CurlSession::invalidateAll()
{
    std::vector<CurlSession*> open;
    {
        std::lock_guard<std::mutex> lock(sessions().mutex);
        // Works on a copy so that the lock is released before invalidateAndCancel, which waits for
        // a worker to end.
        open.assign(sessions().open.begin(), sessions().open.end());
    }
    for (CurlSession* session : open) session->invalidateAndCancel();
}

CurlSession::CurlSession(std::shared_ptr<Scheduler> scheduler, std::weak_ptr<TransferDelegate> delegate)
    : _impl(new Impl)
{
    {
        std::lock_guard<std::mutex> lock(sessions().mutex);
        sessions().open.insert(this);
    }
    _impl->scheduler = std::move(scheduler);
    _impl->delegate = std::move(delegate);
    if (curlInitOnce()) _impl->multi = curl().multi_init();
    if (!_impl->multi) {
        log("Downloader: libcurl could not create a transfer session");
        // Makes resume and cancel return before they would wake a multi handle that does not
        // exist.
        _impl->stopping = true;
        return;
    }
    // The worker reads scheduler, delegate and multi without the lock, so it may start only after
    // they are set.
    Impl* impl = _impl.get();
    _impl->worker = std::thread([impl] { impl->run(); });
}

CurlSession::~CurlSession()
{
    {
        std::lock_guard<std::mutex> lock(sessions().mutex);
        sessions().open.erase(this);
    }
    invalidateAndCancel();
}

uint64_t CurlSession::createTransfer(const TransferRequest& request)
{
    auto transfer = std::make_unique<Transfer>();
    transfer->request = request;
    transfer->session = _impl.get();
    std::lock_guard<std::mutex> lock(_impl->mutex);
    transfer->id = _impl->nextId++;
    const uint64_t id = transfer->id;
    _impl->suspended[id] = std::move(transfer);
    return id;
}

void CurlSession::resume(uint64_t id)
{
    {
        std::lock_guard<std::mutex> lock(_impl->mutex);
        if (_impl->stopping) return;
        // Only queues the id; the worker finds out whether it is still suspended.
        _impl->commands.emplace_back(Impl::Command::Start, id);
    }
    // The wake-up follows the queued command. The other way round, the worker could wake, find
    // nothing and sleep for up to another second.
    curl().multi_wakeup(_impl->multi);
}

void CurlSession::cancel(uint64_t id)
{
    {
        std::lock_guard<std::mutex> lock(_impl->mutex);
        if (_impl->stopping) return;
        _impl->commands.emplace_back(Impl::Command::Cancel, id);
    }
    curl().multi_wakeup(_impl->multi);
}

void CurlSession::invalidateAndCancel()
{
    // The destructor calls this again after an explicit call; the second time there is nothing
    // left to do.
    if (_impl->invalidated) return;
    _impl->invalidated = true;
    {
        std::lock_guard<std::mutex> lock(_impl->mutex);
        _impl->stopping = true;
        _impl->commands.clear();
        _impl->suspended.clear();
    }
    if (_impl->worker.joinable()) {
        curl().multi_wakeup(_impl->multi);
        // run looks at `stopping` only at the top of a round, so a round under way is completed
        // first. After the join `running` belongs to this thread.
        _impl->worker.join();
    }
    for (auto& entry : _impl->running) {
        Transfer& t = *entry.second;
        curl().multi_remove_handle(_impl->multi, t.easy);
        long status = 0;
        curl().easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
        Impl::keepPartialFile(t, status);
    }
    // Destroys the easy handles, already detached above, before the multi handle is cleaned up.
    _impl->running.clear();
    if (_impl->multi) {
        curl().multi_cleanup(_impl->multi);
        _impl->multi = nullptr;
    }
}

} // namespace network
} // namespace pellum2d
