// One video stream read and decoded with FFmpeg on the caller's thread, frame after frame, into
// BGRA pixels whose rows start every bytesPerRow bytes (a multiple of 64 bytes, as the
// platform's pixel buffers have them). Sources: a file, an http or https address, or bytes in
// memory. Only the containers a game ships its videos in are read (MP4/QuickTime, Matroska and
// WebM, AVI, MPEG program and transport streams, FLV, Ogg; HLS playlists from the network), and
// nothing a file names is opened beside it. A file is opened here, never by FFmpeg, and only a
// regular file is read: a named pipe, a device or a folder would block its reader or never end.
//
// Does not: decode sound, or accept a picture larger than the image decode limits allow.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVPacket;
struct SwsContext;

namespace pellum2d {

struct FFmpegLibrary;

struct VideoFrame {
    std::vector<uint8_t> pixels;   // bytesPerRow * height bytes, B, G, R, A
    int width = 0;
    int height = 0;
    int bytesPerRow = 0;
    double time = 0;       // seconds from the stream's start
    double duration = 0;   // seconds until the next frame
};

class VideoStream {
public:
    VideoStream();
    ~VideoStream();
    VideoStream(const VideoStream&) = delete;
    VideoStream& operator=(const VideoStream&) = delete;

    // Opens a file path, or with `network` an http or https address. `interrupted` is asked
    // while FFmpeg waits for data and before every read: true gives up. False, with `error`
    // saying why, when the source is refused (not a regular file, another scheme) or unreadable,
    // holds no video FFmpeg decodes, or claims pictures beyond the image decode limits.
    bool open(const std::string& location, bool network, const std::function<bool()>& interrupted, std::string* error);
    // The same over bytes in memory, which the caller keeps while the stream lives.
    bool openMemory(const uint8_t* data, size_t size, std::string* error);

    // Seconds; NaN when the source does not say.
    double duration() const { return _duration; }
    // The next frame. False at the end of the stream, or where damage ends what can be decoded.
    bool next(VideoFrame* frame);
    // The next frame becomes the one shown at `seconds`. False when the source cannot seek.
    bool seek(double seconds);

private:
    struct MemorySource {
        const uint8_t* data = nullptr;
        size_t size = 0;
        size_t position = 0;
    };
    static int interruptCallback(void* self);
    static int readMemory(void* opaque, uint8_t* buffer, int size);
    static int64_t seekMemory(void* opaque, int64_t offset, int whence);
    static int readFile(void* self, uint8_t* buffer, int size);
    static int64_t seekFile(void* self, int64_t offset, int whence);
    // Opens a regular file at an absolute path into _fd.
    bool openFile(const std::string& path, std::string* error);
    // FFmpeg reads through the two callbacks only: no protocol of its own opens anything.
    bool openCustomInput(void* opaque, int bufferSize, int (*read)(void*, uint8_t*, int),
                         int64_t (*seek)(void*, int64_t, int), std::string* error);
    bool openInput(const char* url, const char* protocols, const char* formats, std::string* error);
    bool convert(VideoFrame* frame);
    void close();

    const FFmpegLibrary* _ff = nullptr;
    AVFormatContext* _format = nullptr;
    AVCodecContext* _codec = nullptr;
    AVIOContext* _io = nullptr;
    AVFrame* _frame = nullptr;
    AVPacket* _packet = nullptr;
    SwsContext* _scaler = nullptr;
    MemorySource _memory;
    int _fd = -1;
    std::function<bool()> _interrupted;
    int _streamIndex = -1;
    double _timeBase = 0;
    double _startTime = 0;
    double _frameDuration = 0;   // when frames do not say
    double _duration = std::numeric_limits<double>::quiet_NaN();
    double _skipBefore = -std::numeric_limits<double>::infinity();
    double _nextTime = 0;
    bool _draining = false;
    int _errors = 0;
};

} // namespace pellum2d
