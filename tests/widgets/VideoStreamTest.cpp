// The FFmpeg reader and the decoder thread over the test clip (tests/js/video/make_clip.py made
// it): 2 s of 160x120 colour quarters at 10 frames a second.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "platform/image/PMImageDeviceSupport.h"
#include "widgets/linux/PMVideoPlayback.h"
#include "widgets/linux/PMVideoStream.h"

using namespace pellum2d;

namespace {

// Checks two layers over one clip. VideoStream is called directly: next() hands out one frame per
// call until the end, and seek() sets where it continues. VideoPlayback works on a thread of its
// own and answers through callbacks, which Reports gathers under a lock so that a test can wait
// for them. Frames are recognised by their time and by the colour at the middle of each quarter.
// PipeFolder supplies a path that is no regular file, for the refusals and for the teardown test.
const std::string kClip = std::string(PELLUM_TEST_FIXTURES) + "/quarters.mp4";

std::vector<uint8_t> clipBytes()
{
    std::ifstream in(kClip, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// B, G, R of one pixel.
std::array<int, 3> bgr(const VideoFrame& frame, int x, int y)
{
    // Rows are bytesPerRow apart and pixels four bytes: (120, 30) in a 640-byte row is at 30 * 640
    // + 480 = 19680.
    const uint8_t* p = frame.pixels.data() + y * frame.bytesPerRow + x * 4;
    return {p[0], p[1], p[2]};
}

bool near(const std::array<int, 3>& a, const std::array<int, 3>& b)
{
    // Lossy compression shifts colours a little, so each channel may be off by up to 40: a red of
    // 215 still passes for 255.
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > 40) return false;
    return true;
}

// A folder of the test's own with a named pipe in it that nobody writes to.
struct PipeFolder {
    // An empty string means that step failed. A constructor cannot use ASSERT, so each test checks
    // `pipe` itself before going on.
    std::string folder, pipe;
    PipeFolder()
    {
        char name[] = "/tmp/pellum_video_XXXXXX";
        if (!mkdtemp(name)) return;
        folder = name;
        pipe = folder + "/pipe.mp4";
        if (mkfifo(pipe.c_str(), 0600) != 0) pipe.clear();
    }
    ~PipeFolder()
    {
        // The pipe goes first, because rmdir removes only an empty folder.
        if (!pipe.empty()) unlink(pipe.c_str());
        if (!folder.empty()) rmdir(folder.c_str());
    }
};

const char kNotAFile[] = "it is not a regular file (a named pipe, a device or a socket)";

} // namespace

TEST(VideoStream, DecodesEveryFrameInBGRAWithItsTime)
{
    VideoStream stream;
    std::string error;
    ASSERT_TRUE(stream.open(kClip, false, nullptr, &error)) << error;
    EXPECT_NEAR(stream.duration(), 2.0, 0.05);
    VideoFrame frame;
    int count = 0;
    // The same frame is refilled each time, and the call that reports the end must leave it alone:
    // the size and colour checks below look at the twentieth frame, at 1.9 s.
    while (stream.next(&frame)) {
        EXPECT_NEAR(frame.time, count * 0.1, 1e-6);
        EXPECT_NEAR(frame.duration, 0.1, 1e-6);
        ++count;
    }
    EXPECT_EQ(count, 20);
    EXPECT_EQ(frame.width, 160);
    EXPECT_EQ(frame.height, 120);
    // 160 pixels of four bytes, with no padding at the end of a row.
    EXPECT_EQ(frame.bytesPerRow, 640);
    ASSERT_EQ(frame.pixels.size(), 640u * 120u);
    EXPECT_TRUE(near(bgr(frame, 40, 30), {0, 0, 255}));      // red
    EXPECT_TRUE(near(bgr(frame, 120, 30), {0, 255, 0}));     // green
    EXPECT_TRUE(near(bgr(frame, 40, 90), {255, 0, 0}));      // blue
    EXPECT_TRUE(near(bgr(frame, 120, 90), {255, 255, 255}));
    // The fourth byte is alpha, fully opaque.
    EXPECT_EQ(frame.pixels[3], 255);
}

TEST(VideoStream, SeeksToTheFrameShownAtATime)
{
    VideoStream stream;
    std::string error;
    const auto bytes = clipBytes();
    ASSERT_TRUE(stream.openMemory(bytes.data(), bytes.size(), &error)) << error;
    VideoFrame frame;
    // A frame is shown from its own time until the next one's: 1.55 falls between 1.5 and 1.6 and
    // gives 1.5, while exactly 1.5 gives its own frame and not the one before.
    const struct { double to, shown; } cases[] = {{1.55, 1.5}, {1.5, 1.5}, {0.0, 0.0}, {0.99, 0.9}, {1.95, 1.9}};
    for (const auto& c : cases) {
        ASSERT_TRUE(stream.seek(c.to));
        ASSERT_TRUE(stream.next(&frame)) << c.to;
        EXPECT_NEAR(frame.time, c.shown, 1e-6) << c.to;
    }
    // Past the end, however far: no frame.
    for (double past : {5.0, 1e300, HUGE_VAL}) {
        // The seek itself succeeds and only next() tells that nothing is there. 1e300 and infinity
        // fit no integer timestamp, so they cannot simply be converted to one.
        ASSERT_TRUE(stream.seek(past)) << past;
        EXPECT_FALSE(stream.next(&frame)) << past;
    }
    // And back.
    ASSERT_TRUE(stream.seek(0.5));
    ASSERT_TRUE(stream.next(&frame));
    EXPECT_NEAR(frame.time, 0.5, 1e-6);
}

TEST(VideoStream, RefusesWhatItCannotOrMustNotRead)
{
    auto bytes = clipBytes();
    const std::vector<uint8_t> damaged(bytes.size(), 0x5a);
    std::string error;
    VideoStream garbage;
    EXPECT_FALSE(garbage.openMemory(damaged.data(), damaged.size(), &error));
    VideoStream empty;
    EXPECT_FALSE(empty.openMemory(nullptr, 0, &error));
    VideoStream relative;
    // The fixtures do hold a file of this name, but the stream does not look for relative paths
    // there.
    EXPECT_FALSE(relative.open("quarters.mp4", false, nullptr, &error));
    EXPECT_EQ(error, "no such file");
    VideoStream other;
    EXPECT_FALSE(other.open("ftp://127.0.0.1/x.mp4", true, nullptr, &error));
    EXPECT_EQ(error, "only http and https addresses are played");
    // Pictures beyond the image decode limits.
    const ImageDecodeLimits saved = getImageDecodeLimits();
    // Both sides of the 160x120 clip are over 100. The limits are shared by the whole process, so
    // they are put back below, and only EXPECT is used in between because a failing ASSERT would
    // return before that.
    setImageDecodeLimits({100, saved.maxPixels});
    VideoStream large;
    EXPECT_FALSE(large.open(kClip, false, nullptr, &error));
    EXPECT_EQ(error, "the video's pictures are larger than the image decode limits");
    setImageDecodeLimits(saved);
    // Cut short: what is there decodes, then the stream ends.
    bytes.resize(bytes.size() * 8 / 10);
    VideoStream truncated;
    // An MP4 opens only with its index, so this needs a clip whose index stands before the
    // pictures; with the index at the end, the cut would remove it and the open would fail.
    ASSERT_TRUE(truncated.openMemory(bytes.data(), bytes.size(), &error)) << error;
    VideoFrame frame;
    int count = 0;
    while (truncated.next(&frame)) ++count;
    EXPECT_GT(count, 0);
    EXPECT_LT(count, 20);
}

// Only regular files are read: a named pipe would block its reader until someone wrote to it,
// a device may never end.
TEST(VideoStream, RefusesWhatIsNotARegularFile)
{
    PipeFolder made;
    ASSERT_FALSE(made.pipe.empty());
    const struct {
        std::string path;
        const char* error;
    } cases[] = {
        {made.pipe, kNotAFile},
        {"/dev/zero", kNotAFile},
        {made.folder, "it is a folder, not a file"},
        {made.folder + "/", "it is a folder, not a file"},
        {made.folder + "/missing.mp4", "no such file"},
    };
    for (const auto& c : cases) {
        VideoStream stream;
        std::string error;
        // Opening a pipe for reading blocks while nobody has it open for writing, so a reader that
        // simply opened it would hang this test, not fail it.
        EXPECT_FALSE(stream.open(c.path, false, nullptr, &error)) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
    }
}

namespace {

// The decoder thread's reports, waited for.
struct Reports {
    // Guards the counts and the text below, which the callbacks write while the test waits on
    // them.
    std::mutex mutex;
    std::condition_variable changed;
    int ready = 0, ended = 0;
    std::string failed;

    VideoPlayback::Callbacks callbacks()
    {
        VideoPlayback::Callbacks c;
        // The callbacks hold a pointer to this object, so a Reports must be declared before its
        // VideoPlayback and so outlive it.
        c.ready = [this] { note([this] { ++ready; }); };
        c.ended = [this] { note([this] { ++ended; }); };
        c.failed = [this](const std::string& why) { note([this, why] { failed = why; }); };
        return c;
    }
    template <typename F>
    void note(F f)
    {
        // The change is made under the lock that waitFor holds while it tests `done`, so it cannot
        // slip in between that test and the sleep.
        std::lock_guard<std::mutex> lock(mutex);
        f();
        changed.notify_all();
    }
    template <typename P>
    bool waitFor(P done, double seconds = 5)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Returns at once if `done` already holds; on a timeout the result is what `done` says
        // then.
        return changed.wait_for(lock, std::chrono::duration<double>(seconds), done);
    }
};

} // namespace

TEST(VideoPlayback, PlaysOnItsClockPausesSeeksAndEnds)
{
    Reports reports;
    VideoPlayback playback(kClip, false, reports.callbacks());
    ASSERT_TRUE(reports.waitFor([&] { return reports.ready == 1; }));
    EXPECT_NEAR(playback.duration(), 2.0, 0.05);
    EXPECT_EQ(playback.currentTime(), 0);
    // Loaded but neither played nor sought, the playback has no frame to hand out yet.
    EXPECT_FALSE(playback.readFrame([](const VideoFrame&) {}));
    // Paused, a seek shows the frame at its position.
    playback.seek(1.25);
    // -1 marks that no frame has come, since frame times start at 0. The loop gives the decoder
    // about two seconds, 200 tries 10 ms apart.
    double shown = -1;
    for (int i = 0; i < 200 && shown < 0; ++i) {
        playback.readFrame([&](const VideoFrame& f) { shown = f.time; });
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_NEAR(shown, 1.2, 1e-6);
    // The clock keeps the position asked for, 1.25, although the picture shown there began at 1.2.
    EXPECT_EQ(playback.currentTime(), 1.25);
    playback.play();
    EXPECT_TRUE(playback.isPlaying());
    // From 1.25 some 0.75 s are left to play, well inside the five-second wait.
    ASSERT_TRUE(reports.waitFor([&] { return reports.ended == 1; }));
    EXPECT_FALSE(playback.isPlaying());
    EXPECT_NEAR(playback.currentTime(), 2.0, 0.05);
    playback.readFrame([&](const VideoFrame& f) { shown = f.time; });
    // The last frame stays readable after the end; had none been handed out, `shown` would still
    // be 1.2.
    EXPECT_NEAR(shown, 1.9, 1e-6);
    EXPECT_TRUE(reports.failed.empty());
}

TEST(VideoPlayback, ReportsASourceThatCannotBeOpened)
{
    PipeFolder made;
    ASSERT_FALSE(made.pipe.empty());
    const struct {
        std::string location;
        const char* error;
    } cases[] = {{"/no/such/video.mp4", "no such file"}, {made.pipe, kNotAFile}, {"", "no source"}};
    for (const auto& c : cases) {
        Reports reports;
        {
            // The inner block ends the playback before the reports are read without their lock.
            VideoPlayback playback(c.location, false, reports.callbacks());
            ASSERT_TRUE(reports.waitFor([&] { return !reports.failed.empty(); })) << c.location;
        }
        EXPECT_EQ(reports.failed, c.error);
        EXPECT_EQ(reports.ready, 0);
    }
}

// Whatever the thread is opening, its teardown never waits for the open to return: a named
// pipe, or a server that takes the connection and never answers.
TEST(VideoPlayback, IsTornDownWhileItsSourceOpens)
{
    PipeFolder made;
    ASSERT_FALSE(made.pipe.empty());
    const int server = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(server, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // Nobody ever calls accept: the system completes the connection from the queue, so the client
    // connects and then waits for a reply that never comes. The queue of 8 has room for both
    // rounds.
    ASSERT_EQ(listen(server, 8), 0);
    // The port was left at 0, which lets the system choose a free one; this reads back its choice.
    ASSERT_EQ(getsockname(server, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string stalled = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/clip.mp4";
    // With 0 ms the teardown may come before the thread has begun to open; with 300 ms it should
    // find it waiting on the silent server.
    for (int pause : {0, 300}) {
        for (const auto& source : {std::make_pair(made.pipe, false), std::make_pair(stalled, true)}) {
            Reports reports;
            {
                VideoPlayback playback(source.first, source.second, reports.callbacks());
                std::this_thread::sleep_for(std::chrono::milliseconds(pause));
            }
            EXPECT_EQ(reports.ready, 0) << source.first;
        }
    }
    // Kept open through all rounds, because a closed port would refuse the connection at once and
    // leave nothing to stall on.
    close(server);
}
