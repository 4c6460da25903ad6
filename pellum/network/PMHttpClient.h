// The engine's HTTP client: performs HttpRequests away from the main thread and hands every
// response to the request's callback on the main thread, through the application's scheduler
// (Application::_scheduler, taken when the client is first created). `send` queues requests for
// one worker that performs them one at a time in order (the Socket.IO handshake uses it);
// `sendImmediate` performs a request at once on a worker of its own (XMLHttpRequest uses it).
// The transfer itself is the platform layer of network/PMHttpTransfer.h.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "network/PMHttpRequest.h"
#include "network/PMHttpResponse.h"

namespace pellum2d {

class Scheduler;

namespace network {

class HttpCookie;
struct HttpTransferRequest;

class HttpClient {
public:
    // Immediate sends never wait for one another: a send that finds no idle worker starts one
    // more. Workers left idle are kept for later sends, this many at most, each for this long.
    static constexpr int kIdleWorkersKept = 6;
    static constexpr std::chrono::seconds kIdleWorkerLinger{30};

    // Main thread only. Null only when the client cannot be allocated.
    static HttpClient* getInstance();
    // Main thread, at process exit: stops every transfer waiting or under way, joins the
    // workers and deletes the client; responses not yet delivered are dropped. A later
    // getInstance makes a new client.
    static void destroyInstance();

    // Queued send: the request is performed after every request sent before it, and its
    // callback runs on the main thread. A null request starts the worker and does nothing more.
    void send(HttpRequest* request);
    // Performs the request at once, on an idle worker or a new one; the callback runs on the
    // main thread.
    void sendImmediate(HttpRequest* request);
    // Stops the request's transfers that are waiting or under way, so that they free their
    // worker at once: each still ends through the request's callback (if one is set then), as
    // a failure with code -1.
    void cancel(HttpRequest* request);

    // A CA file for every later transfer that names none of its own
    // (HttpRequest::setSSLVerification): the stem of the name, with ".der", is looked up along
    // the file search paths and becomes the only trusted anchor. Empty: the system's anchors.
    // A connection that needs its own anchor should set it on its request instead.
    void setSSLVerification(const std::string& caFile);

    virtual ~HttpClient();

private:
    // What a worker needs of one send, taken on the main thread when it is sent.
    struct Job {
        HttpRequest* request = nullptr;
        HttpResponse* response = nullptr;
        std::shared_ptr<HttpTransferRequest> transfer;
        std::string caFile;
    };

    HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    Job makeJob(HttpRequest* request);
    void lazyInitThreadSemaphore();
    void networkThread();
    void immediateThread();
    void processResponse(Job& job, char* responseMessage);
    void dispatchResponseCallbacks();
    void dispatchImmediateCallback();
    // Takes the first response of one of the two queues (under their lock) and calls its callback.
    void deliverFirstOf(std::deque<HttpResponse*>& responses);
    // Raises every cancel flag, wakes the workers so that they leave, and joins them.
    void stopWorkers();
    // Joins the immediate workers that left after lingering idle (main thread).
    void joinLeftWorkers();

    bool _isInited = false;
    // Set by stopWorkers: workers leave instead of waiting for more.
    std::atomic<bool> _stopping{false};
    std::thread _worker;
    // Every immediate worker started and not yet joined (main thread only).
    std::vector<std::thread> _immediateThreads;
    // The cancel flag of every send not yet delivered (main thread only).
    std::vector<std::weak_ptr<std::atomic<bool>>> _liveFlags;

    int _timeoutForConnect = 30;
    std::mutex _timeoutForConnectMutex;
    int _timeoutForRead = 60;
    std::mutex _timeoutForReadMutex;

    std::weak_ptr<Scheduler> _scheduler;
    std::mutex _schedulerMutex;

    std::deque<Job> _requestQueue;
    std::mutex _requestQueueMutex;
    std::deque<HttpResponse*> _responseQueue;
    std::mutex _responseQueueMutex;
    // Immediate sends' responses, in the order they ended, each delivered by one posted call.
    std::deque<HttpResponse*> _immediateResponses;

    std::string _cookieFilename;
    std::mutex _cookieFileMutex;
    std::string _sslCaFilename;
    std::mutex _sslCaFileMutex;
    HttpCookie* _cookie = nullptr;
    std::mutex _cookieMutex;

    std::condition_variable_any _sleepCondition;
    char _responseMessage[256] = {0};
    HttpRequest* _requestSentinel = nullptr;

    // Immediate sends not yet taken by a worker; there is always an idle worker or a new one
    // for each of them.
    std::deque<Job> _immediateQueue;
    std::mutex _immediateMutex;
    std::condition_variable _immediateCondition;
    int _immediateIdle = 0;
    // Workers that left after lingering idle, to be joined (under _immediateMutex).
    std::vector<std::thread::id> _leftWorkers;
};

} // namespace network
} // namespace pellum2d
