// A small transfer session over libcurl, standing where the iOS URL session stands: transfers
// run on one worker thread, and every event about them is posted to the main thread through
// the scheduler. No libcurl type appears here.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pellum2d {

class Scheduler;

namespace network {

struct TransferRequest {
    std::string url;
    std::map<std::string, std::string> headers;
    uint32_t timeoutInSeconds = 0; // 0: the default of 60 seconds
    // Empty: the body comes back in memory. Otherwise the body is written to this file.
    std::string filePath;
    // Continue after the bytes already in filePath (sends a Range request).
    bool resume = false;
    // The status codes that count as failure: data transfers accept only 2xx, file
    // transfers fail from 400 on.
    bool onlySuccessStatus = true;
    // The most body bytes accepted (0: no limit); for a file, counting those kept from an earlier
    // run. A longer body, announced or received, fails the transfer with CURLE_FILESIZE_EXCEEDED
    // and its file is removed.
    int64_t maxBodyBytes = 0;
};

struct TransferResult {
    enum class Outcome { Succeeded, Failed, Cancelled, BadStatus };
    Outcome outcome = Outcome::Failed;
    int code = 0;          // the libcurl result code of a failure
    long httpStatus = 0;
    std::string message;
};

// Receives a session's events, always on the main thread.
class TransferDelegate {
public:
    virtual ~TransferDelegate() = default;
    // A memory transfer received `chunk`; `expected` is the announced body length or -1.
    virtual void onTransferData(uint64_t id, const std::shared_ptr<std::vector<unsigned char>>& chunk,
                                int64_t expected) = 0;
    // A file transfer wrote `written` more bytes; totals include bytes kept from an earlier run.
    virtual void onTransferWrote(uint64_t id, int64_t written, int64_t totalWritten, int64_t totalExpected) = 0;
    // The one last event of a transfer. For a succeeded file transfer the file is complete and closed.
    virtual void onTransferFinished(uint64_t id, const TransferResult& result) = 0;
};

struct Transfer;

class CurlSession {
public:
    CurlSession(std::shared_ptr<Scheduler> scheduler, std::weak_ptr<TransferDelegate> delegate);
    ~CurlSession();

    CurlSession(const CurlSession&) = delete;
    CurlSession& operator=(const CurlSession&) = delete;

    // Registers a suspended transfer; nothing is sent until resume.
    uint64_t createTransfer(const TransferRequest& request);
    void resume(uint64_t id);
    // Ends the transfer with a Cancelled event (if it has not ended already). A file keeps
    // the bytes written so far.
    void cancel(uint64_t id);
    // Stops every transfer and the worker; afterwards no event is posted. Files keep the
    // bytes written so far.
    void invalidateAndCancel();
    // Process exit, main thread: invalidateAndCancel on every session still open, so that no
    // worker runs while the exit handlers unload libcurl and OpenSSL.
    static void invalidateAll();

private:
    friend struct Transfer;
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace network
} // namespace pellum2d
