// The HTTP client: the queued worker, the immediate workers and main-thread delivery.
// Reference counts are main-thread business, so every retain and release of requests and
// responses happens on the main thread: a send takes its references and makes the response
// there, workers only fill the response, and delivery releases both on the main thread.
// The workers are joined, not detached: at process exit destroyInstance stops them before the
// exit handlers tear down the libraries a transfer uses (libcurl, OpenSSL).
#include "network/PMHttpClient.h"

#include <cstdio>
#include <new>
#include <system_error>
#include <thread>

#include "base/PMData.h"
#include "base/PMLog.h"
#include "base/PMScheduler.h"
#include "network/PMHttpCookie.h"
#include "network/PMHttpTransfer.h"
#include "platform/PMApplication.h"
#include "platform/PMFileUtils.h"

#ifndef PELLUM_HTTP_MAX_BODY_BYTES
// 64u * 1024u * 1024u is 67,108,864 bytes (64 MiB), copied into each transfer by makeJob. A build
// that defines the macro beforehand keeps its own value.
#define PELLUM_HTTP_MAX_BODY_BYTES (64u * 1024u * 1024u)
#endif

namespace pellum2d {
namespace network {

namespace {

// Read and written on the main thread without a lock. The calls that workers post read it when
// they run, so after the destructor has cleared it they do nothing.
HttpClient* s_httpClient = nullptr;

const char* methodWord(HttpRequest::Type type)
{
    switch (type) {
    case HttpRequest::Type::GET: return "GET";
    case HttpRequest::Type::POST: return "POST";
    case HttpRequest::Type::PUT: return "PUT";
    case HttpRequest::Type::HEAD: return "HEAD";
    case HttpRequest::Type::DELETE: return "DELETE";
    default: return "";
    }
}

// "dir/server.pem" -> "dir/server": the extension of the file name only.
std::string stemOf(const std::string& name)
{
    // Only "/" counts as a separator. In "certs.v2/server" the last dot is at 5 and the slash at
    // 8, so the dot belongs to the folder and the name comes back whole.
    const size_t dot = name.rfind('.');
    const size_t slash = name.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name;
    return name.substr(0, dot);
}

} // namespace

HttpClient* HttpClient::getInstance()
{
    if (!s_httpClient) s_httpClient = new (std::nothrow) HttpClient();
    return s_httpClient;
}

void HttpClient::destroyInstance()
{
    HttpClient* client = s_httpClient;
    if (!client) return;
    // The workers use the client's queues, mutexes and message buffer, so they must be joined
    // before the delete. The destructor clears s_httpClient.
    client->stopWorkers();
    delete client;
}

void HttpClient::stopWorkers()
{
    // The flags go up before the joins below, so that a transfer under way can end early instead
    // of holding up its join. An expired entry belongs to a job that is already gone.
    for (const auto& weak : _liveFlags) {
        if (auto flag = weak.lock()) flag->store(true);
    }
    _liveFlags.clear();
    {
        // Although _stopping is atomic, it is set under the mutex of each condition. A worker that
        // has just found nothing to do still holds that mutex until it sleeps, so the notification
        // cannot fall between its check and its sleep and be lost.
        std::lock_guard<std::mutex> lock(_requestQueueMutex);
        _stopping = true;
    }
    {
        std::lock_guard<std::mutex> lock(_immediateMutex);
        _stopping = true;
    }
    _sleepCondition.notify_all();
    _immediateCondition.notify_all();
    if (_worker.joinable()) _worker.join();
    // This list also holds workers that left by themselves, since only a join removes them. Their
    // ids in _leftWorkers are therefore of no further use and are cleared below.
    for (std::thread& thread : _immediateThreads) {
        if (thread.joinable()) thread.join();
    }
    _immediateThreads.clear();
    _leftWorkers.clear();
}

HttpClient::HttpClient() : _scheduler(Application::_scheduler), _requestSentinel(new HttpRequest()) {}

HttpClient::~HttpClient()
{
    if (_requestSentinel) _requestSentinel->release();
    {
        std::lock_guard<std::mutex> lock(_cookieFileMutex);
        if (!_cookieFilename.empty() && _cookie) _cookie->writeFile();
    }
    delete _cookie;
    _cookie = nullptr;
    // destroyInstance has joined the workers by now, so the queues are walked without their locks.
    // What is still here was never performed or never delivered, and the references makeJob took
    // are given back without calling a callback.
    for (Job& job : _requestQueue) {
        job.response->release();
        job.request->release();
    }
    for (Job& job : _immediateQueue) {
        job.response->release();
        job.request->release();
    }
    for (auto* queue : {&_responseQueue, &_immediateResponses}) {
        for (HttpResponse* response : *queue) {
            // The request is read out first, because the response may be gone once it is released.
            HttpRequest* request = response->getHttpRequest();
            response->release();
            request->release();
        }
    }
    if (s_httpClient == this) s_httpClient = nullptr;
}

void HttpClient::setSSLVerification(const std::string& caFile)
{
    // makeJob copies this name into each job, so sends already queued keep the file they were made
    // with.
    std::lock_guard<std::mutex> lock(_sslCaFileMutex);
    _sslCaFilename = caFile;
}

HttpClient::Job HttpClient::makeJob(HttpRequest* request)
{
    Job job;
    // This reference and the new response belong to the job. They are given back by deliverFirstOf
    // after the callback, or by the destructor if the response is not delivered.
    request->retain();
    job.request = request;
    job.response = new HttpResponse(request);
    auto transfer = std::make_shared<HttpTransferRequest>();
    transfer->method = methodWord(request->getRequestType());
    transfer->url = request->getUrl();
    transfer->headerLines = request->getHeaders();
    transfer->body = request->getRequestData();
    transfer->timeoutInSeconds = request->getTimeout();
    transfer->maxBodyBytes = PELLUM_HTTP_MAX_BODY_BYTES;
    // The transfer owns the flag, while the request and the client hold only weak pointers to it.
    // When the worker drops its job the flag expires, which is how the lists below know which
    // entries to remove.
    transfer->cancelled = std::make_shared<std::atomic<bool>>(false);
    // Flags of sends already delivered are gone; the rest stay for cancel().
    auto& flags = request->_cancelFlags;
    for (auto it = flags.begin(); it != flags.end();) it = it->expired() ? flags.erase(it) : it + 1;
    flags.push_back(transfer->cancelled);
    for (auto it = _liveFlags.begin(); it != _liveFlags.end();) it = it->expired() ? _liveFlags.erase(it) : it + 1;
    _liveFlags.push_back(transfer->cancelled);
    job.transfer = transfer;
    // The request's own CA file wins. The client-wide name is used only when the request names
    // none, and an empty result leaves processResponse with no certificate to load.
    if (!request->getSSLVerification().empty()) {
        job.caFile = request->getSSLVerification();
    } else {
        std::lock_guard<std::mutex> lock(_sslCaFileMutex);
        job.caFile = _sslCaFilename;
    }
    return job;
}

void HttpClient::lazyInitThreadSemaphore()
{
    // The mark is set only once the thread exists. After a failed start the job stays queued, and
    // the next send tries to start the worker again.
    if (_isInited) return;
    try {
        _worker = std::thread([this] { networkThread(); });
    } catch (const std::system_error& error) {
        log("HttpClient: the network thread could not be started: %s", error.what());
        return;
    }
    _isInited = true;
}

void HttpClient::send(HttpRequest* request)
{
    // The transfer library's process-wide set-up is not safe beside other threads: done here,
    // on the main thread, before any worker can need it.
    prepareHttpTransfers();
    lazyInitThreadSemaphore();
    if (!request) return;
    Job job = makeJob(request);
    {
        std::lock_guard<std::mutex> lock(_requestQueueMutex);
        _requestQueue.push_back(std::move(job));
    }
    _sleepCondition.notify_one();
}

void HttpClient::networkThread()
{
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(_requestQueueMutex);
            // The predicate is checked before sleeping, so a job queued before the worker got here
            // is found without a notification, and a spurious wake-up goes back to sleep.
            _sleepCondition.wait(lock, [this] { return _stopping || !_requestQueue.empty(); });
            // Stopping wins over waiting jobs, which stay in the queue for the destructor to
            // release.
            if (_stopping) break;
            job = std::move(_requestQueue.front());
            _requestQueue.pop_front();
        }
        if (job.request == _requestSentinel) break;

        processResponse(job, _responseMessage);
        {
            std::lock_guard<std::mutex> lock(_responseQueueMutex);
            // The response is queued before the call is posted, so each posted call finds one to
            // deliver. If the scheduler is gone, the response stays here until the destructor
            // releases it.
            _responseQueue.push_back(job.response);
        }
        std::lock_guard<std::mutex> lock(_schedulerMutex);
        // Through the current client: a call still queued after destroyInstance finds none.
        if (auto scheduler = _scheduler.lock())
            scheduler->performFunctionInPellumThread([] {
                if (s_httpClient) s_httpClient->dispatchResponseCallbacks();
            });
    }
}

void HttpClient::dispatchResponseCallbacks()
{
    deliverFirstOf(_responseQueue);
}

void HttpClient::dispatchImmediateCallback()
{
    deliverFirstOf(_immediateResponses);
}

void HttpClient::deliverFirstOf(std::deque<HttpResponse*>& responses)
{
    HttpResponse* response = nullptr;
    {
        // The lock covers only the removal. The callback runs without it, so workers can go on
        // adding responses and the callback may itself send or cancel.
        std::lock_guard<std::mutex> lock(_responseQueueMutex);
        if (responses.empty()) return;
        response = responses.front();
        responses.pop_front();
    }
    HttpRequest* request = response->getHttpRequest();
    // A copy: the callback may replace or clear the request's callback while it runs.
    const HttpRequestCallback callback = request->getCallback();
    if (callback) callback(this, response);
    // The job's references end here whether or not a callback was set. A callback that keeps the
    // response or the request for later must retain it.
    response->release();
    request->release();
}

void HttpClient::sendImmediate(HttpRequest* request)
{
    if (!request) return;
    prepareHttpTransfers();
    // Threads that ended after idling are collected at each immediate send, so finished ones do
    // not pile up in _immediateThreads.
    joinLeftWorkers();
    Job job = makeJob(request);
    bool startWorker = false;
    {
        std::lock_guard<std::mutex> lock(_immediateMutex);
        _immediateQueue.push_back(std::move(job));
        // Idle workers count as free until they wake, so compare with everything waiting: a
        // request never waits for a busy worker (a game may hold several long polls open).
        startWorker = _immediateQueue.size() > static_cast<size_t>(_immediateIdle);
    }
    if (startWorker) {
        try {
            _immediateThreads.emplace_back([this] { immediateThread(); });
        } catch (const std::system_error& error) {
            // The job waits for a worker already running, or for destroyInstance to drop it.
            log("HttpClient: a request thread could not be started: %s", error.what());
        }
    }
    _immediateCondition.notify_one();
}

void HttpClient::joinLeftWorkers()
{
    std::vector<std::thread::id> left;
    {
        std::lock_guard<std::mutex> lock(_immediateMutex);
        // The ids are swapped out so that the joins run without the mutex. A worker records its id
        // as its last act, so joining it takes hardly any time.
        left.swap(_leftWorkers);
    }
    for (const std::thread::id& id : left) {
        for (auto it = _immediateThreads.begin(); it != _immediateThreads.end(); ++it) {
            if (it->get_id() != id) continue;
            it->join();
            // The erase invalidates the iterator, so the search must stop here. An id matches one
            // thread at most.
            _immediateThreads.erase(it);
            break;
        }
    }
}

void HttpClient::cancel(HttpRequest* request)
{
    if (!request) return;
    // Raising a flag does not take the job out of its queue. A worker still picks it up and its
    // response is delivered as usual, so the references are released along the normal path.
    for (const auto& weak : request->_cancelFlags) {
        if (auto flag = weak.lock()) flag->store(true);
    }
    request->_cancelFlags.clear();
}

void HttpClient::immediateThread()
{
    char responseMessage[256] = {0};
    std::unique_lock<std::mutex> lock(_immediateMutex);
    for (;;) {
        // The idle count changes only under _immediateMutex, which the wait gives up while it
        // sleeps. sendImmediate therefore sees this worker as free from here until it has woken
        // and taken the lock again.
        ++_immediateIdle;
        const bool woken = _immediateCondition.wait_for(lock, kIdleWorkerLinger,
                                                        [this] { return _stopping || !_immediateQueue.empty(); });
        --_immediateIdle;
        // stopWorkers joins every worker itself.
        if (_stopping) return;
        // The wait returns the predicate's last value, so false means the linger time ran out with
        // the queue still empty.
        if (!woken) break;
        Job job = std::move(_immediateQueue.front());
        _immediateQueue.pop_front();
        // The lock is dropped for the transfer, so other workers can take jobs and the main thread
        // can queue more. It is taken again below because the loop and _leftWorkers need it.
        lock.unlock();
        processResponse(job, responseMessage);
        {
            std::lock_guard<std::mutex> responsesLock(_responseQueueMutex);
            _immediateResponses.push_back(job.response);
        }
        {
            std::lock_guard<std::mutex> schedulerLock(_schedulerMutex);
            if (auto scheduler = _scheduler.lock())
                scheduler->performFunctionInPellumThread([] {
                    if (s_httpClient) s_httpClient->dispatchImmediateCallback();
                });
        }
        lock.lock();
        // Enough idle workers already wait for the next burst.
        if (_immediateQueue.empty() && _immediateIdle >= kIdleWorkersKept) break;
    }
    _leftWorkers.push_back(std::this_thread::get_id());
}

void HttpClient::processResponse(Job& job, char* responseMessage)
{
    HttpTransferRequest& transfer = *job.transfer;
    HttpResponse* response = job.response;

    if (!job.caFile.empty()) {
        // Set before the file is read, so a missing or unreadable certificate leaves the transfer
        // asking for a private anchor with none given, instead of falling back to the system's
        // anchors.
        transfer.useCaCertificate = true;
        const std::string path = FileUtils::getInstance()->fullPathForFilename(stemOf(job.caFile) + ".der");
        const Data der = path.empty() ? Data() : FileUtils::getInstance()->getDataFromFile(path);
        if (der.isNull()) {
            log("HttpClient: the CA certificate %s.der cannot be read; the server will not be trusted",
                stemOf(job.caFile).c_str());
        } else {
            transfer.caCertificateDer.assign(der.getBytes(), der.getBytes() + der.getSize());
        }
    }
    bool useJar;
    {
        std::lock_guard<std::mutex> lock(_cookieFileMutex);
        useJar = !_cookieFilename.empty();
    }
    if (useJar) {
        std::lock_guard<std::mutex> lock(_cookieMutex);
        if (_cookie) {
            // The pointer leads into the jar's vector, which another worker's update may
            // reallocate, so name and value are copied while _cookieMutex is held.
            if (const CookiesInfo* cookie = _cookie->getMatchCookie(transfer.url))
                transfer.cookie = cookie->name + "=" + cookie->value;
        } else {
            // Without a jar the flag is lowered, which also keeps the storing step after the
            // transfer from using a null _cookie.
            useJar = false;
        }
    }

    HttpTransferResult result;
    if (!performHttpTransfer(transfer, result)) {
        // The error text is cut to 255 characters and a terminating zero. Header and body stay
        // empty on this path.
        snprintf(responseMessage, 256, "%s", result.errorText.c_str());
        response->setResponseCode(-1);
        response->setSucceed(false);
        response->setErrorBuffer(responseMessage);
        return;
    }

    response->setResponseCode(result.statusCode);
    // Success means that an answer arrived, whatever its status. A 404 is delivered as succeeded
    // with code 404, so callbacks must look at the code as well.
    response->setSucceed(true);
    if (result.statusCode < 200 || result.statusCode >= 300) snprintf(responseMessage, 256, "Bad HTTP Response Code");

    if (useJar) {
        std::lock_guard<std::mutex> lock(_cookieMutex);
        for (const std::string& line : result.setCookies) {
            CookiesInfo cookie;
            if (HttpCookie::parseSetCookie(line, transfer.url, &cookie)) _cookie->updateOrAddCookie(&cookie);
        }
    }

    // Status 200 with "OK" and one field becomes "HTTP/1.1 200 OK\nContent-Length: 5". The version
    // is fixed text, and the last newline is removed below; the status line ensures there is one
    // to remove.
    std::string header = "HTTP/1.1 " + std::to_string(result.statusCode) + " " + result.statusText + "\n";
    for (const auto& field : result.headerFields) header += field.first + ": " + field.second + "\n";
    header.pop_back();
    std::vector<char>* headerOut = response->getResponseHeader();
    headerOut->insert(headerOut->end(), header.begin(), header.end());
    std::vector<char>* dataOut = response->getResponseData();
    dataOut->insert(dataOut->end(), result.body.begin(), result.body.end());
}

} // namespace network
} // namespace pellum2d
