// Downloader tests against a real HTTP server on 127.0.0.1 (tests/network/http_server.py),
// started once for the program. Results are delivered by draining a scheduler on the test
// thread, which plays the main thread; every wait has a deadline.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/PMScheduler.h"
#include "network/PMDownloader.h"
#include "platform/PMApplication.h"
#include "platform/PMFileUtils.h"
#include "PeerProcess.h"

namespace pellum2d {
namespace network {
namespace {

using Clock = std::chrono::steady_clock;

// Expected content of a /bytes body. The period 251 is prime and divides none of the chunk sizes
// used here, so a chunk that is lost, repeated or put in the wrong place changes the bytes after
// it: a shift of 16384 moves the sequence by 69.
std::vector<unsigned char> pattern(size_t size)
{
    std::vector<unsigned char> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(i % 251);
    return bytes;
}

// Kept outside the fixture, whose own static stat() hides the POSIX function of that name inside
// its tests.
bool exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Returns -1 for a path that cannot be examined, so a missing file and an empty one (0) stay
// distinct.
long long sizeOf(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// A file that cannot be opened reads as empty. Comparing with a non-empty pattern therefore also
// proves that the file is there.
std::vector<unsigned char> readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces an existing file. The folder has to exist already: a failed open is not reported, and
// the test would go on without its file.
void writeBytes(const std::string& path, size_t count, unsigned char value)
{
    std::ofstream out(path, std::ios::binary);
    out << std::string(count, static_cast<char>(value));
}

// One callback as the test saw it.
struct Event {
    // The kind decides which of the fields below carry a value: progress fills the three counts,
    // an error the two codes and the message, a data success the body. The rest keep their
    // defaults. The attach() initialisers rely on kind, identifier and storagePath being the first
    // three members, in this order.
    enum Kind { Progress, DataSuccess, FileSuccess, Error } kind;
    std::string identifier;
    std::string storagePath;
    int64_t received = 0, total = 0, expected = 0;
    int code = 0, internal = 0;
    std::string message;
    std::vector<unsigned char> data;
    std::thread::id thread;
};

// Keeps the callbacks of one downloader in the order they arrive. There is no lock around the
// list, because delivery is expected on the thread that pumps the scheduler.
struct Recorder {
    std::vector<Event> events;

    void attach(Downloader& downloader)
    {
        // The callbacks hold a pointer to this recorder, so it must not move or go away while they
        // can still run. Attaching a second recorder to the same downloader replaces the first
        // one's callbacks.
        downloader.onTaskProgress = [this](const DownloadTask& t, int64_t r, int64_t total, int64_t expected) {
            Event e{Event::Progress, t.identifier, t.storagePath};
            e.received = r;
            e.total = total;
            e.expected = expected;
            add(std::move(e));
        };
        downloader.onDataTaskSuccess = [this](const DownloadTask& t, std::vector<unsigned char>& data) {
            Event e{Event::DataSuccess, t.identifier, t.storagePath};
            // Copies the body: the reference belongs to the downloader, while the test compares
            // the bytes after the callback has returned.
            e.data = data;
            add(std::move(e));
        };
        downloader.onFileTaskSuccess = [this](const DownloadTask& t) {
            add(Event{Event::FileSuccess, t.identifier, t.storagePath});
        };
        downloader.onTaskError = [this](const DownloadTask& t, int code, int internal, const std::string& message) {
            Event e{Event::Error, t.identifier, t.storagePath};
            e.code = code;
            e.internal = internal;
            e.message = message;
            add(std::move(e));
        };
    }

    void add(Event e)
    {
        // Taken inside the callback, so this is the thread that delivered the event, which
        // expectAllOnMainThread() compares later.
        e.thread = std::this_thread::get_id();
        events.push_back(std::move(e));
    }

    // Counts the events that end a task, successes and errors alike. The tests wait on this
    // number, and a value above the number of tasks means that a task ended twice.
    size_t finished() const
    {
        size_t n = 0;
        for (const auto& e : events) n += e.kind != Event::Progress;
        return n;
    }

    // Returns copies, so the list stays usable while further events arrive.
    std::vector<Event> of(Event::Kind kind) const
    {
        std::vector<Event> out;
        for (const auto& e : events)
            if (e.kind == kind) out.push_back(e);
        return out;
    }

    // Points into the event list: the next recorded event may reallocate it, so use the result
    // before pumping again. Null when no event of that kind was recorded.
    const Event* last(Event::Kind kind) const
    {
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if (it->kind == kind) return &*it;
        return nullptr;
    }
};

class DownloaderTest : public ::testing::Test {
protected:
    // Shared by all tests of the suite, as starting the interpreter is slow. What the server has
    // counted therefore outlives a test and has to be reset.
    static PeerProcess s_server;
    static int s_port;

    static void SetUpTestSuite()
    {
        const std::string script = std::string(PELLUM_SOURCE_DIR) + "/tests/network/http_server.py";
        // The first line is the port. A loaded machine can take long to start the interpreter.
        // No assertion here: a failure in the suite set-up would mark every test skipped, so
        // each test's own set-up fails instead.
        s_port = atoi(s_server.start(script, {}, 60.0).c_str());
    }

    static void TearDownTestSuite() { s_server.stop(); }

    void SetUp() override
    {
        // atoi gives 0 for text without a leading number, including an empty first line, so one
        // check covers a server that failed to start and one that printed something else.
        ASSERT_GT(s_port, 0) << "the test HTTP server did not start";
        // Each test gets its own scheduler, so work queued in an earlier one cannot be delivered
        // here. It has to be in Application before the test body creates its downloader.
        _scheduler = std::make_shared<Scheduler>();
        Application::_scheduler = _scheduler;
        char folder[] = "/tmp/pellum_downloader_XXXXXX";
        // mkdtemp replaces the six X in place, hence the writable array instead of a string
        // literal. The folder is new for each test, so no file of another run can be found in it.
        ASSERT_NE(mkdtemp(folder), nullptr);
        _dir = folder;
        // Starts the server's counts afresh; the exact numbers expected from stat() hold only for
        // requests made after this.
        serverGet("/reset");
    }

    // Runs after the locals of the test body are gone, so its downloaders are already destroyed
    // when the folder is removed.
    void TearDown() override
    {
        Application::_scheduler.reset();
        FileUtils::getInstance()->removeDirectory(_dir);
    }

    static std::string url(const std::string& path) { return "http://127.0.0.1:" + std::to_string(s_port) + path; }

    // Drains the scheduler on this thread until `done` holds or the deadline passes.
    bool pumpUntil(const std::function<bool()>& done, double seconds = 20.0)
    {
        // The limit is wall-clock time from a steady clock; the 0.016 handed to update() is only a
        // nominal frame time. The condition is tested after each update, so a result delivered by
        // that update ends the wait at once.
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < deadline) {
            _scheduler->update(0.016f);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // One more round after the deadline: a result that was queued during the last sleep still
        // counts.
        _scheduler->update(0.016f);
        return done();
    }

    // Always runs the full time. The tests use it to give an unwanted second callback the chance
    // to appear before they check that none did.
    void pumpFor(double seconds)
    {
        pumpUntil([] { return false; }, seconds);
    }

    // A plain HTTP/1.0 GET, outside the code under test, for the server's statistics.
    static std::string serverGet(const std::string& path)
    {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0) return "";
        // Limits each recv to five seconds, so a server that stops answering gives an empty or
        // short reply instead of a hanging test.
        timeval timeout{5, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(s_port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        std::string response;
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
            // With HTTP/1.0 and no keep-alive the server closes the connection after the body. The
            // loop below relies on that: it reads until recv returns 0 and needs no
            // Content-Length.
            const std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
            if (send(fd, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size())) {
                char buffer[4096];
                ssize_t n;
                while ((n = recv(fd, buffer, sizeof(buffer), 0)) > 0) response.append(buffer, static_cast<size_t>(n));
            }
        }
        close(fd);
        // The blank line ends the headers and the body starts four characters later. A reply
        // without one, also after a failed connect, counts as empty.
        const size_t bodyStart = response.find("\r\n\r\n");
        return bodyStart == std::string::npos ? "" : response.substr(bodyStart + 4);
    }

    // One value of the /stats line, e.g. stat("max_active").
    static std::string stat(const std::string& key)
    {
        // The reply is a row of key=value fields separated by white space. An unknown key or a
        // failed request gives an empty string, which no caller expects.
        std::istringstream in(serverGet("/stats"));
        std::string field;
        while (in >> field) {
            // The "=" is part of the comparison, so a key that is only the beginning of another
            // one, such as "max" for "max_active", does not match.
            if (field.compare(0, key.size() + 1, key + "=") == 0) return field.substr(key.size() + 1);
        }
        return "";
    }

    void expectAllOnMainThread(const Recorder& recorder) const
    {
        for (const auto& e : recorder.events) EXPECT_EQ(e.thread, std::this_thread::get_id());
    }

    // A second owner beside Application: pumping still works in a test that takes the scheduler
    // away from Application.
    std::shared_ptr<Scheduler> _scheduler;
    std::string _dir;
};

PeerProcess DownloaderTest::s_server;
int DownloaderTest::s_port = 0;

TEST_F(DownloaderTest, RefusesEmptyArgumentsAndOtherSchemesAtOnce)
{
    struct Case {
        const char* name;
        std::string url;
        std::string storagePath; // empty: data task
        bool fileTask;
        std::string message; // empty: only check the code
    };
    // No case may create this file, not even the one that names it together with a refused scheme.
    const std::string path = _dir + "/refused.bin";
    const std::vector<Case> cases = {
        {"empty data URL", "", "", false, "URL or is empty."},
        {"empty file URL", "", path, true, "URL or storage path is empty."},
        {"empty storage path", url("/bytes/10"), "", true, "URL or storage path is empty."},
        {"ftp", "ftp://127.0.0.1/x", "", false, ""},
        {"file URL", "file:///etc/hostname", "", false, ""},
        {"no scheme", "127.0.0.1:" + std::to_string(s_port) + "/bytes/10", "", false, ""},
        {"javascript", "javascript:alert(1)", "", false, ""},
        {"scheme only", "http://", "", false, ""},
        {"ftp file task", "ftp://127.0.0.1/x", path, true, ""},
    };
    Downloader downloader;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder recorder;
        recorder.attach(downloader);
        auto task = c.fileTask ? downloader.createDownloadFileTask(c.url, c.storagePath, "id")
                               : downloader.createDownloadDataTask(c.url, "id");
        EXPECT_EQ(task, nullptr);
        // Reported inside the create call, once.
        ASSERT_EQ(recorder.events.size(), 1u);
        EXPECT_EQ(recorder.events[0].kind, Event::Error);
        EXPECT_EQ(recorder.events[0].code, DownloadTask::InvalidArguments);
        EXPECT_EQ(recorder.events[0].internal, 0);
        EXPECT_EQ(recorder.events[0].identifier, "id");
        // For cases without a fixed text the message still has to mention "http", so that the
        // caller learns which schemes are accepted.
        if (!c.message.empty()) EXPECT_EQ(recorder.events[0].message, c.message);
        else EXPECT_NE(recorder.events[0].message.find("http"), std::string::npos);
        // A second report of the same refusal through the scheduler would arrive now.
        pumpFor(0.01);
        EXPECT_EQ(recorder.events.size(), 1u);
    }
    // Counts for all cases together, including the one with a good URL and an empty storage path.
    EXPECT_EQ(stat("requests"), "0");
    EXPECT_FALSE(exists(path));
}

TEST_F(DownloaderTest, DataTaskDeliversWholeBodyAfterOrderedProgress)
{
    const size_t size = 300000;
    Downloader downloader;
    Recorder recorder;
    recorder.attach(downloader);
    // Chunks of 16384 bytes cut the body into 19 pieces, 18 full ones and a rest of 5088, with
    // pauses between them, so progress can be seen while the transfer runs.
    auto task = downloader.createDownloadDataTask(url("/bytes/300000?chunk=16384&delay=1"), "big");
    ASSERT_NE(task, nullptr);
    EXPECT_TRUE(task->storagePath.empty());
    task.reset(); // the transfer keeps its own reference

    ASSERT_TRUE(pumpUntil([&] { return recorder.finished() > 0; }));
    // Gives a second final callback time to show up before the count below.
    pumpFor(0.05);
    ASSERT_EQ(recorder.finished(), 1u);
    // The final event has to be the last one: progress delivered after the success would land here
    // and fail the kind check.
    const Event& last = recorder.events.back();
    ASSERT_EQ(last.kind, Event::DataSuccess) << last.message;
    EXPECT_EQ(last.identifier, "big");
    EXPECT_EQ(last.data, pattern(size));

    const auto progress = recorder.of(Event::Progress);
    ASSERT_GE(progress.size(), 2u);
    int64_t previous = 0;
    for (const auto& p : progress) {
        // Strictly greater, so neither a repeated nor a late progress report passes.
        EXPECT_GT(p.total, previous);
        EXPECT_EQ(p.expected, static_cast<int64_t>(size));
        // Nothing is handed out early, so the buffered count is the received count.
        EXPECT_EQ(p.received, p.total);
        previous = p.total;
    }
    EXPECT_EQ(previous, static_cast<int64_t>(size));
    expectAllOnMainThread(recorder);
}

TEST_F(DownloaderTest, FileTaskReplacesDestinationAndLeavesNoResumeFile)
{
    const std::string path = _dir + "/deep/er/out.bin";
    ASSERT_TRUE(FileUtils::getInstance()->createDirectory(_dir + "/deep/er"));
    // Ten bytes of another value: had the download been appended or dropped, the comparison with
    // the pattern would fail.
    writeBytes(path, 10, 0xAA); // an older version of the file
    Downloader downloader;
    Recorder recorder;
    recorder.attach(downloader);
    auto task = downloader.createDownloadFileTask(url("/bytes/150000?chunk=30000"), path, "f");
    ASSERT_NE(task, nullptr);

    ASSERT_TRUE(pumpUntil([&] { return recorder.finished() > 0; }));
    const Event& last = recorder.events.back();
    ASSERT_EQ(last.kind, Event::FileSuccess) << last.message;
    EXPECT_EQ(last.storagePath, path);
    EXPECT_EQ(readAll(path), pattern(150000));
    // The data is collected in the resume file first and ends up at the destination, so nothing
    // may remain under the temporary name.
    EXPECT_FALSE(exists(path + ".tmp"));
    const auto progress = recorder.of(Event::Progress);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().total, 150000);
    EXPECT_EQ(progress.back().expected, 150000);
    // A file task reports its end through the file callback alone.
    EXPECT_TRUE(recorder.of(Event::DataSuccess).empty());
    expectAllOnMainThread(recorder);
}

TEST_F(DownloaderTest, RelativeStoragePathLandsInWritableFolder)
{
    FileUtils* files = FileUtils::getInstance();
    // The writable path belongs to the shared FileUtils object, so the old value is kept for the
    // tests that follow.
    const std::string previous = files->getWritablePath();
    files->setWritablePath(_dir + "/");
    Downloader downloader;
    Recorder recorder;
    recorder.attach(downloader);
    // The test creates no folder x; the file can only arrive if the missing folder is made on the
    // way.
    downloader.createDownloadFileTask(url("/bytes/1000"), "x/y.bin");
    // One that climbs out of the writable folder is refused, and nothing is written there.
    downloader.createDownloadFileTask(url("/bytes/1000"), "x/../../climb.bin");
    const bool finished = pumpUntil([&] { return recorder.finished() > 1; });
    // Comes before the assertion, because a failing ASSERT leaves the function at once and later
    // tests would keep a path into a deleted folder.
    files->setWritablePath(previous);
    ASSERT_TRUE(finished);
    for (const auto& event : recorder.events) {
        if (event.kind == Event::Progress) continue;
        // The two tasks may finish in either order, so events are told apart by their path, which
        // is reported as it was passed in, still relative.
        if (event.storagePath == "x/y.bin") {
            EXPECT_EQ(event.kind, Event::FileSuccess) << event.message;
        } else {
            EXPECT_EQ(event.kind, Event::Error);
            EXPECT_EQ(event.code, DownloadTask::FileMoveFailed) << event.message;
        }
    }
    EXPECT_EQ(readAll(_dir + "/x/y.bin"), pattern(1000));
    // "x/../../climb.bin" goes down one level and up two, which is the parent of the test's
    // folder.
    EXPECT_FALSE(files->isFileExist(_dir + "/../climb.bin"));
}

TEST_F(DownloaderTest, ResumeSuffixThatIsAPathIsRefused)
{
    // The suffix would name a file beside the download folder: ".tmp" is used instead.
    const std::string outside = _dir + "/outside.txt";
    writeBytes(outside, 8, 'p');
    // This folder makes the suffix resolvable: in/a.bin.x/../../outside.txt leads back to
    // outside.txt only if in/a.bin.x exists. Without it opening that path would fail anyway and
    // the test would prove nothing.
    ASSERT_TRUE(FileUtils::getInstance()->createDirectory(_dir + "/in/a.bin.x/"));
    // The first three hints are the number of parallel transfers, the timeout in seconds and the
    // resume suffix.
    Downloader downloader(DownloaderHints{2, 10, ".x/../../outside.txt"});
    Recorder recorder;
    recorder.attach(downloader);
    downloader.createDownloadFileTask(url("/bytes/1000"), _dir + "/in/a.bin");
    ASSERT_TRUE(pumpUntil([&] { return recorder.finished() > 0; }));
    EXPECT_EQ(recorder.events.back().kind, Event::FileSuccess) << recorder.events.back().message;
    EXPECT_EQ(readAll(_dir + "/in/a.bin"), pattern(1000));
    // Still the eight original bytes: neither written to, nor moved onto the destination, nor
    // removed.
    EXPECT_EQ(readAll(outside), std::vector<unsigned char>(8, 'p'));
}

TEST_F(DownloaderTest, EmptyBodiesSucceed)
{
    Downloader downloader;
    Recorder recorder;
    recorder.attach(downloader);
    const std::string path = _dir + "/empty.bin";
    downloader.createDownloadDataTask(url("/bytes/0"), "data");
    downloader.createDownloadFileTask(url("/bytes/0"), path, "file");
    // A body of zero bytes may never trigger a write, so both tasks must finish without depending
    // on received data.
    ASSERT_TRUE(pumpUntil([&] { return recorder.finished() == 2; }));
    ASSERT_NE(recorder.last(Event::DataSuccess), nullptr);
    EXPECT_TRUE(recorder.last(Event::DataSuccess)->data.empty());
    ASSERT_NE(recorder.last(Event::FileSuccess), nullptr);
    // 0 and not -1: the empty file has really been created.
    EXPECT_EQ(sizeOf(path), 0);
}

TEST_F(DownloaderTest, ErrorStatusFailsWithoutWritingAnything)
{
    const std::string path = _dir + "/missing.bin";
    Downloader downloader;
    Recorder recorder;
    recorder.attach(downloader);
    const std::string dataUrl = url("/status/404");
    const std::string fileUrl = url("/status/500");
    downloader.createDownloadDataTask(dataUrl, "data");
    downloader.createDownloadFileTask(fileUrl, path, "file");
    // The status alone decides here.
    downloader.createDownloadDataTask(url("/status/302"), "redirect without target"); // not 2xx: no data
    ASSERT_TRUE(pumpUntil([&] { return recorder.finished() == 3; }));
    const auto errors = recorder.of(Event::Error);
    ASSERT_EQ(errors.size(), 3u);
    for (const auto& e : errors) {
        SCOPED_TRACE(e.identifier);
        EXPECT_EQ(e.code, DownloadTask::TransferFailed);
        // The HTTP exchange itself worked, so there is no transfer error code to pass on; the
        // status appears only in the message. A failed connection, in contrast, gives a non-zero
        // value.
        EXPECT_EQ(e.internal, 0);
        if (e.identifier == "data")
            EXPECT_EQ(e.message, "Downloader: Failed to download " + dataUrl + " with status code (404)");
        if (e.identifier == "file")
            EXPECT_EQ(e.message, "Downloader: Failed to download " + fileUrl + " with status code (500)");
    }
    EXPECT_FALSE(exists(path));
    // The body of an error page must not be kept as a partial download, or the next attempt would
    // resume behind it.
    EXPECT_FALSE(exists(path + ".tmp"));
    expectAllOnMainThread(recorder);
}

TEST_F(DownloaderTest, ConnectionFailureIsReported)
{
    // A port nobody listens on: bind one, learn it, close it.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The zeroed port asks the system for any free one, and getsockname then tells which it was.
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    socklen_t length = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    // The socket never listened and is now closed, so a connection to this port is refused at once
    // instead of running into the timeout.
    close(fd);

    Downloader downloader;
    Recorder recorder;
    recorder.attach(downloader);
    const std::string path = _dir + "/refused.bin";
    downloader.createDownloadFileTask("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/x", path);
    ASSERT_TRUE(pumpUntil([&] { return recorder.finished() == 1; }));
    const Event& e = recorder.events.back();
    ASSERT_EQ(e.kind, Event::Error);
    EXPECT_EQ(e.code, DownloadTask::TransferFailed);
    // Carries the code of the failed transfer, unlike the HTTP error statuses, which leave it at
    // 0.
    EXPECT_NE(e.internal, 0);
    EXPECT_FALSE(e.message.empty());
    EXPECT_FALSE(exists(path));
    EXPECT_FALSE(exists(path + ".tmp"));
}

TEST_F(DownloaderTest, SilentServerTimesOut)
{
    // One second of timeout against a server that stays silent for four.
    Downloader downloader(DownloaderHints{6, 1, ".tmp"});
    Recorder recorder;
    recorder.attach(downloader);
    const auto start = Clock::now();
    downloader.createDownloadDataTask(url("/slow?ms=4000"));
    ASSERT_TRUE(pumpUntil([&] { return recorder.finished() == 1; }, 4.0));
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const Event& e = recorder.events.back();
    ASSERT_EQ(e.kind, Event::Error);
    EXPECT_EQ(e.code, DownloadTask::TransferFailed);
    EXPECT_EQ(e.internal, 28); // libcurl's "operation timed out"
    // Well below the four seconds of the server, so the end must come from the timeout and not
    // from a late answer.
    EXPECT_LT(elapsed, 3.5);
}

TEST_F(DownloaderTest, ConcurrencyLimitHolds)
{
    Downloader downloader(DownloaderHints{2, 45, ".tmp"});
    Recorder recorder;
    recorder.attach(downloader);
    // With two at a time the five requests need three rounds of 200 ms, long enough for the server
    // to see overlapping ones.
    for (int i = 0; i < 5; ++i) downloader.createDownloadDataTask(url("/slow?ms=200"), std::to_string(i));
    ASSERT_TRUE(pumpUntil([&] { return recorder.finished() == 5; }));
    EXPECT_EQ(recorder.of(Event::DataSuccess).size(), 5u);
    // Equality checks both directions: 3 would break the limit, 1 would mean that the tasks ran
    // one after another.
    EXPECT_EQ(stat("max_active"), "2");
    EXPECT_EQ(stat("requests"), "5");
    // Created later while the earlier ones are long done: still bounded.
    serverGet("/reset");
    for (int i = 0; i < 3; ++i) downloader.createDownloadDataTask(url("/slow?ms=200"));
    // The recorder goes on counting, so five earlier ends plus three new ones make 8.
    ASSERT_TRUE(pumpUntil([&] { return recorder.finished() == 8; }));
    EXPECT_EQ(stat("max_active"), "2");
}

TEST_F(DownloaderTest, AbortOfWaitingTaskNeverSendsIt)
{
    // With a single slot the first task occupies it for 200 ms, so the second is still waiting
    // when it is aborted.
    Downloader downloader(DownloaderHints{1, 45, ".tmp"});
    Recorder recorder;
    recorder.attach(downloader);
    auto first = downloader.createDownloadDataTask(url("/slow?ms=200"), "first");
    auto second = downloader.createDownloadDataTask(url("/slow?ms=200"), "second");
    downloader.abort(*second);
    ASSERT_TRUE(pumpUntil([&] { return recorder.finished() == 2; }));
    ASSERT_NE(recorder.last(Event::Error), nullptr);
    EXPECT_EQ(recorder.last(Event::Error)->identifier, "second");
    EXPECT_EQ(recorder.last(Event::Error)->code, DownloadTask::TransferFailed);
    // An abort shares its outer code with failed transfers; only the internal code and the message
    // tell them apart.
    EXPECT_EQ(recorder.last(Event::Error)->internal, DownloadTask::Aborted);
    EXPECT_EQ(recorder.last(Event::Error)->message, "downloadFile:fail abort");
    ASSERT_NE(recorder.last(Event::DataSuccess), nullptr);
    EXPECT_EQ(recorder.last(Event::DataSuccess)->identifier, "first");
    // Only the first task reached the server.
    EXPECT_EQ(stat("requests"), "1");
}

TEST_F(DownloaderTest, AbortedFileTaskResumesFromItsResumeFile)
{
    const std::string path = _dir + "/r/out.bin";
    const std::string resumeFile = path + ".tmp";
    Downloader downloader;
    Recorder recorder;
    recorder.attach(downloader);
    // The server stops sending after 60000 of the 200000 bytes, so the abort hits a transfer that
    // is certainly unfinished.
    auto task = downloader.createDownloadFileTask(url("/bytes/200000?stall=60000&chunk=20000"), path);
    // Waits for all 60000 bytes, not just for the first progress event, because the exact file
    // size is checked after the abort.
    ASSERT_TRUE(pumpUntil([&] {
        auto p = recorder.of(Event::Progress);
        return !p.empty() && p.back().total >= 60000;
    }));
    downloader.abort(*task);
    ASSERT_TRUE(pumpUntil([&] { return recorder.finished() == 1; }));
    ASSERT_EQ(recorder.events.back().kind, Event::Error);
    EXPECT_EQ(recorder.events.back().internal, DownloadTask::Aborted);
    EXPECT_EQ(recorder.events.back().message, "downloadFile:fail abort");
    EXPECT_FALSE(exists(path));
    // Everything received so far must be on disk by the time the abort is reported; otherwise a
    // resume would start too early or leave a gap.
    EXPECT_EQ(sizeOf(resumeFile), 60000);

    serverGet("/reset");
    downloader.createDownloadFileTask(url("/bytes/200000"), path);
    ASSERT_TRUE(pumpUntil([&] { return recorder.finished() == 2; }));
    ASSERT_EQ(recorder.events.back().kind, Event::FileSuccess) << recorder.events.back().message;
    // Byte positions count from 0, so with 60000 bytes kept the next one wanted is number 60000.
    EXPECT_EQ(stat("last_range"), "bytes=60000-");
    // Compares across the seam: byte 60000 has to be 60000 % 251 = 11. An overlap or a gap would
    // shift everything behind it.
    EXPECT_EQ(readAll(path), pattern(200000));
    EXPECT_FALSE(exists(resumeFile));
    const auto progress = recorder.of(Event::Progress);
    // The counts cover the whole file including the kept part. Counting only the second transfer
    // would end at 140000.
    EXPECT_EQ(progress.back().total, 200000);
    EXPECT_EQ(progress.back().expected, 200000);
}

TEST_F(DownloaderTest, ResumeFileIsIgnoredWhenItCannotBeContinued)
{
    struct Case {
        const char* name;
        std::string path;
        size_t size;
        std::map<std::string, std::string> headers;
        size_t kept;           // bytes of junk in the resume file beforehand
        bool succeeds;
        std::string lastRange; // what the server saw
    };
    const std::vector<Case> cases = {
        // Custom headers always start from zero.
        {"custom header", "/bytes/3000", 3000, {{"X-Test", "1"}}, 1000, true, "none"},
        // The server ignores the range and sends everything: the file starts over.
        {"range ignored", "/bytes/3000?norange=1", 3000, {}, 500, true, "bytes=500-"},
        // More kept than the resource has: refused range, resume file dropped.
        {"range refused", "/bytes/100", 100, {}, 5000, false, "bytes=5000-"},
    };
    Downloader downloader;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder for each case lets the wait below count from zero again; attaching it
        // replaces the callbacks of the previous one.
        Recorder recorder;
        recorder.attach(downloader);
        serverGet("/reset");
        const std::string path = _dir + "/" + c.name + ".bin";
        // The pattern begins 0, 1, 2, so a single kept junk byte at the front makes the comparison
        // fail.
        writeBytes(path + ".tmp", c.kept, 0xEE);
        downloader.createDownloadFileTask(url(c.path), path, c.headers);
        ASSERT_TRUE(pumpUntil([&] { return recorder.finished() == 1; }));
        EXPECT_EQ(stat("last_range"), c.lastRange);
        // Holds for the failing case too: a file of 5000 bytes for a resource of 100 would have
        // its range refused on each further try.
        EXPECT_FALSE(exists(path + ".tmp"));
        if (c.succeeds) {
            ASSERT_EQ(recorder.events.back().kind, Event::FileSuccess) << recorder.events.back().message;
            EXPECT_EQ(readAll(path), pattern(c.size));
        } else {
            ASSERT_EQ(recorder.events.back().kind, Event::Error);
            // 416 is the HTTP status for a range that cannot be satisfied, here one starting at
            // byte 5000 of 100.
            EXPECT_NE(recorder.events.back().message.find("(416)"), std::string::npos);
            EXPECT_FALSE(exists(path));
        }
    }
}

TEST_F(DownloaderTest, EmptySuffixMeansNoResumeAndNoLeftovers)
{
    Downloader downloader(DownloaderHints{6, 45, ""});
    Recorder recorder;
    recorder.attach(downloader);
    const std::string whole = _dir + "/whole.bin";
    downloader.createDownloadFileTask(url("/bytes/5000"), whole);
    ASSERT_TRUE(pumpUntil([&] { return recorder.finished() == 1; }));
    ASSERT_EQ(recorder.events.back().kind, Event::FileSuccess) << recorder.events.back().message;
    EXPECT_EQ(readAll(whole), pattern(5000));

    const std::string cut = _dir + "/cut.bin";
    auto task = downloader.createDownloadFileTask(url("/bytes/100000?stall=40000&chunk=40000"), cut);
    ASSERT_TRUE(pumpUntil([&] {
        auto p = recorder.of(Event::Progress);
        // The recorder still holds the progress of the first file, so the path is checked along
        // with the amount.
        return !p.empty() && p.back().total >= 40000 && p.back().storagePath == cut;
    }));
    downloader.abort(*task);
    ASSERT_TRUE(pumpUntil([&] { return recorder.finished() == 2; }));
    EXPECT_EQ(recorder.events.back().kind, Event::Error);
    // The 40000 bytes already received may not appear under the final name, as a caller would take
    // them for the complete file.
    EXPECT_FALSE(exists(cut));
    // Looks for the working file of both tasks: the aborted one has to delete it, the finished one
    // has to turn it into the destination.
    EXPECT_FALSE(exists(cut + ".part"));
    EXPECT_FALSE(exists(whole + ".part"));
}

TEST_F(DownloaderTest, AbortThroughAnotherDownloaderIsIgnored)
{
    // Only the owner reports to the recorder. The request takes 100 ms, so the task is still
    // running when the other downloader is asked to abort it.
    Downloader owner;
    Downloader other;
    Recorder recorder;
    recorder.attach(owner);
    auto task = owner.createDownloadDataTask(url("/slow?ms=100"));
    other.abort(*task);
    ASSERT_TRUE(pumpUntil([&] { return recorder.finished() == 1; }));
    // A success, not an abort error: a downloader acts only on tasks of its own.
    EXPECT_EQ(recorder.events.back().kind, Event::DataSuccess);
}

TEST_F(DownloaderTest, WithoutSchedulerTasksFailInsteadOfHanging)
{
    // Removed before the downloader is created. The fixture still holds the scheduler, but nothing
    // is pumped in this test.
    Application::_scheduler.reset();
    Downloader downloader;
    Recorder recorder;
    recorder.attach(downloader);
    // Unlike refused arguments this gives a task, although its error has already been reported by
    // the time the call returns. Without a scheduler there is no later moment for the callback.
    EXPECT_NE(downloader.createDownloadDataTask(url("/bytes/10")), nullptr);
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_EQ(recorder.events[0].kind, Event::Error);
    EXPECT_EQ(recorder.events[0].code, DownloadTask::TransferFailed);
    EXPECT_EQ(stat("requests"), "0");
}

TEST_F(DownloaderTest, FileUrlStoragePathEndsWithOneError)
{
    Downloader downloader;
    Recorder recorder;
    recorder.attach(downloader);
    auto task = downloader.createDownloadFileTask(url("/bytes/10"), "file://" + _dir + "/u.bin");
    ASSERT_NE(task, nullptr);
    // The arguments pass the check at creation, so the failure must come later through the
    // scheduler and not inside the call.
    EXPECT_TRUE(recorder.events.empty());
    ASSERT_TRUE(pumpUntil([&] { return recorder.finished() == 1; }));
    pumpFor(0.05);
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_EQ(recorder.events[0].code, DownloadTask::FileMoveFailed);
    // The destination is found to be unusable before anything is sent, so no data is fetched in
    // vain.
    EXPECT_EQ(stat("requests"), "0");
}

TEST_F(DownloaderTest, DestroyedDownloaderCallsNothingAndKeepsResumeFile)
{
    const std::string path = _dir + "/kept.bin";
    // Declared outside the block so that it outlives the downloader: it is read afterwards, and a
    // stray callback would be recorded instead of touching a dead object.
    Recorder recorder;
    {
        Downloader downloader;
        recorder.attach(downloader);
        downloader.createDownloadDataTask(url("/slow?ms=100"));
        downloader.createDownloadFileTask(url("/bytes/100000?stall=40000&chunk=40000"), path);
        // Makes sure that the file task has stored its 40000 bytes and is waiting for more when
        // the block ends.
        ASSERT_TRUE(pumpUntil([&] {
            auto p = recorder.of(Event::Progress);
            return !p.empty() && p.back().total >= 40000;
        }));
    }
    const size_t seen = recorder.events.size();
    // Longer than the 100 ms of the slow request, so its answer would have come in by now if it
    // were still delivered.
    pumpFor(0.4);
    EXPECT_EQ(recorder.events.size(), seen);
    EXPECT_EQ(recorder.finished(), 0u);
    // Destruction keeps the partial file just as an abort does, so a later downloader can continue
    // at byte 40000.
    EXPECT_EQ(sizeOf(path + ".tmp"), 40000);
    EXPECT_FALSE(exists(path));
}

TEST_F(DownloaderTest, CallbackMayDestroyItsDownloader)
{
    auto downloader = std::make_unique<Downloader>();
    int successes = 0;
    int others = 0;
    downloader->onDataTaskSuccess = [&](const DownloadTask&, std::vector<unsigned char>&) {
        // Counted before the reset: destroying the downloader may also destroy the std::function
        // holding this lambda, and its captures must not be used after that.
        ++successes;
        downloader.reset();
    };
    downloader->onTaskError = [&](const DownloadTask&, int, int, const std::string&) { ++others; };
    downloader->createDownloadDataTask(url("/bytes/10"));
    // Still on its way when the first task succeeds, so the downloader is destroyed with a
    // transfer running.
    downloader->createDownloadDataTask(url("/slow?ms=300"));
    ASSERT_TRUE(pumpUntil([&] { return successes == 1; }));
    // Goes past the 300 ms of the second task. Its success would raise the first count and its
    // failure the second, so both are checked.
    pumpFor(0.5);
    EXPECT_EQ(successes, 1);
    EXPECT_EQ(others, 0);
    EXPECT_EQ(downloader, nullptr);
}

// Bodies kept in memory stop at the hint, announced or not; bodies written to files do not.
TEST_F(DownloaderTest, DataTaskBodiesAreCappedInMemory)
{
    DownloaderHints hints{6, 45, ".tmp"};
    // Small enough for exact limits: 1000 bytes must pass and 1001 must not.
    hints.maxDataTaskBytes = 1000;
    Downloader downloader(hints);
    Recorder recorder;
    recorder.attach(downloader);
    // With nolength the size is not known in advance, so only counting the received bytes can
    // enforce the limit. Chunks of 300 reach exactly 1000 (three full ones and 100) and pass;
    // chunks of 600 exceed it with the second one at 1200.
    const struct {
        const char* id;
        const char* path;
        bool fits;
    } cases[] = {
        {"announced, at the cap", "/bytes/1000", true},
        {"announced, past the cap", "/bytes/1001", false},
        {"unannounced, at the cap", "/bytes/1000?nolength=1&chunk=300", true},
        {"unannounced, past the cap", "/bytes/5000?nolength=1&chunk=600", false},
    };
    for (const auto& c : cases) downloader.createDownloadDataTask(url(c.path), c.id);
    const std::string path = _dir + "/large.bin";
    // Five times the limit, but written to disk, so it must succeed next to the data tasks.
    downloader.createDownloadFileTask(url("/bytes/5000"), path, "file");
    // Four data tasks and one file task.
    ASSERT_TRUE(pumpUntil([&] { return recorder.finished() == 5; }));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const Event* end = nullptr;
        // The tasks run in parallel and end in no fixed order, so the final event is looked up by
        // identifier. The pointer stays valid because nothing is pumped any more.
        for (const auto& e : recorder.events)
            if (e.kind != Event::Progress && e.identifier == c.id) end = &e;
        ASSERT_NE(end, nullptr);
        if (c.fits) {
            ASSERT_EQ(end->kind, Event::DataSuccess) << end->message;
            EXPECT_EQ(end->data, pattern(1000));
        } else {
            ASSERT_EQ(end->kind, Event::Error);
            EXPECT_EQ(end->code, DownloadTask::TransferFailed);
            EXPECT_EQ(end->internal, 63);  // libcurl's "maximum file size exceeded"
            EXPECT_NE(end->message.find("larger than the 1000 bytes a data task may keep in memory"), std::string::npos)
                << end->message;
        }
    }
    ASSERT_NE(recorder.last(Event::FileSuccess), nullptr);
    // The full size shows that the cap did not cut the file short without an error.
    EXPECT_EQ(sizeOf(path), 5000);
}

} // namespace
} // namespace network
} // namespace pellum2d
