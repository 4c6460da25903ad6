// Opening, decoding, seeking and BGRA conversion of one video stream with FFmpeg.
#include "widgets/linux/PMVideoStream.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <thread>

#include "platform/image/PMImageDeviceSupport.h"
#include "widgets/linux/PMFFmpegLibrary.h"

namespace pellum2d {

namespace {

// The containers games ship videos in. Formats that open further files or addresses named in
// them (playlists, concatenation lists, image sequences) are not among them.
constexpr const char* kFileFormats = "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi,mpeg,mpegts,mpegvideo,flv,ogg";
// Over the network, HLS playlists as well: their segments come over http and https only.
constexpr const char* kNetworkFormats =
    "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi,mpeg,mpegts,mpegvideo,flv,ogg,hls";
constexpr const char* kNetworkProtocols = "http,https,tls,tcp,crypto,httpproxy";
// No protocol at all: files and bytes in memory are read through callbacks, and what they name
// is not opened.
constexpr const char* kNoProtocols = "none";

// FFmpeg's own read size for files, and a small one for bytes already in memory.
constexpr int kFileBufferSize = 32768;
constexpr int kMemoryBufferSize = 4096;

// A network source that sends nothing for this long is given up.
constexpr const char* kNetworkTimeoutMicroseconds = "15000000";

// Decoding errors in a row after which the rest of a damaged stream is given up.
constexpr int kMaxErrorsInARow = 64;

// Rows of the converted pictures start at multiples of this many bytes.
constexpr int kRowAlignment = 64;

bool startsWithNoCase(const std::string& text, const char* prefix)
{
    return strncasecmp(text.c_str(), prefix, strlen(prefix)) == 0;
}

// Why an entry cannot be played as a file; null for a regular file.
const char* notAFile(const struct stat& entry)
{
    if (S_ISREG(entry.st_mode)) return nullptr;
    if (S_ISDIR(entry.st_mode)) return "it is a folder, not a file";
    return "it is not a regular file (a named pipe, a device or a socket)";
}

} // namespace

VideoStream::VideoStream() = default;

VideoStream::~VideoStream()
{
    close();
}

void VideoStream::close()
{
    if (!_ff) return;
    if (_scaler) _ff->sws_freeContext(_scaler);
    _scaler = nullptr;
    if (_frame) _ff->av_frame_free(&_frame);
    if (_packet) _ff->av_packet_free(&_packet);
    if (_codec) _ff->avcodec_free_context(&_codec);
    if (_format) _ff->avformat_close_input(&_format);
    if (_io) {
        _ff->av_free(_io->buffer);
        _ff->avio_context_free(&_io);
    }
    if (_fd >= 0) ::close(_fd);
    _fd = -1;
}

int VideoStream::interruptCallback(void* self)
{
    auto* stream = static_cast<VideoStream*>(self);
    return stream->_interrupted && stream->_interrupted() ? 1 : 0;
}

bool VideoStream::open(const std::string& location, bool network, const std::function<bool()>& interrupted,
                       std::string* error)
{
    _ff = ffmpegLibrary();
    if (!_ff) {
        *error = "FFmpeg cannot be loaded";
        return false;
    }
    _interrupted = interrupted;
    if (network) {
        if (!startsWithNoCase(location, "http://") && !startsWithNoCase(location, "https://")) {
            *error = "only http and https addresses are played";
            return false;
        }
        return openInput(location.c_str(), kNetworkProtocols, kNetworkFormats, error);
    }
    if (location.empty() || location[0] != '/') {
        *error = "no such file";
        return false;
    }
    return openFile(location, error) &&
           openCustomInput(this, kFileBufferSize, &readFile, &seekFile, error);
}

bool VideoStream::openFile(const std::string& path, std::string* error)
{
    // Opened without blocking (a named pipe would wait for a writer), then judged by what was
    // opened: a look at the path first could be answered by a file that is swapped afterwards.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *error = errno == ENOENT ? "no such file" : std::string("the file cannot be read: ") + strerror(errno);
        return false;
    }
    struct stat entry;
    const char* why = fstat(fd, &entry) != 0 ? "the file cannot be read" : notAFile(entry);
    if (why) {
        ::close(fd);
        *error = why;
        return false;
    }
    _fd = fd;
    return true;
}

int VideoStream::readFile(void* self, uint8_t* buffer, int size)
{
    auto* stream = static_cast<VideoStream*>(self);
    if (stream->_interrupted && stream->_interrupted()) return AVERROR_EXIT;
    for (;;) {
        const ssize_t count = ::read(stream->_fd, buffer, static_cast<size_t>(size));
        if (count > 0) return static_cast<int>(count);
        if (count == 0) return AVERROR_EOF;
        if (errno != EINTR) return AVERROR(errno);
    }
}

int64_t VideoStream::seekFile(void* self, int64_t offset, int whence)
{
    auto* stream = static_cast<VideoStream*>(self);
    if (whence & AVSEEK_SIZE) {
        struct stat entry;
        return fstat(stream->_fd, &entry) == 0 ? static_cast<int64_t>(entry.st_size) : AVERROR(errno);
    }
    const off_t position = lseek(stream->_fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return position < 0 ? AVERROR(errno) : static_cast<int64_t>(position);
}

int VideoStream::readMemory(void* opaque, uint8_t* buffer, int size)
{
    auto* source = static_cast<MemorySource*>(opaque);
    const size_t left = source->size - source->position;
    if (left == 0) return AVERROR_EOF;
    const size_t count = std::min(left, static_cast<size_t>(size));
    memcpy(buffer, source->data + source->position, count);
    source->position += count;
    return static_cast<int>(count);
}

int64_t VideoStream::seekMemory(void* opaque, int64_t offset, int whence)
{
    auto* source = static_cast<MemorySource*>(opaque);
    if (whence & AVSEEK_SIZE) return static_cast<int64_t>(source->size);
    int64_t base = 0;
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = static_cast<int64_t>(source->position); break;
    case SEEK_END: base = static_cast<int64_t>(source->size); break;
    default: return -1;
    }
    if (offset > static_cast<int64_t>(source->size) - base || offset < -base) return -1;
    source->position = static_cast<size_t>(base + offset);
    return static_cast<int64_t>(source->position);
}

bool VideoStream::openMemory(const uint8_t* data, size_t size, std::string* error)
{
    _ff = ffmpegLibrary();
    if (!_ff) {
        *error = "FFmpeg cannot be loaded";
        return false;
    }
    _memory = {data, size, 0};
    return openCustomInput(&_memory, kMemoryBufferSize, &readMemory, &seekMemory, error);
}

bool VideoStream::openCustomInput(void* opaque, int bufferSize, int (*read)(void*, uint8_t*, int),
                                  int64_t (*seek)(void*, int64_t, int), std::string* error)
{
    auto* buffer = static_cast<unsigned char*>(_ff->av_malloc(bufferSize));
    if (!buffer) {
        *error = "out of memory";
        return false;
    }
    _io = _ff->avio_alloc_context(buffer, bufferSize, 0, opaque, read, nullptr, seek);
    if (!_io) {
        _ff->av_free(buffer);
        *error = "out of memory";
        return false;
    }
    return openInput("", kNoProtocols, kFileFormats, error);
}

bool VideoStream::openInput(const char* url, const char* protocols, const char* formats, std::string* error)
{
    _format = _ff->avformat_alloc_context();
    if (!_format) {
        *error = "out of memory";
        return false;
    }
    _format->interrupt_callback.callback = &interruptCallback;
    _format->interrupt_callback.opaque = this;
    if (_io) {
        _format->pb = _io;
        _format->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
    AVDictionary* options = nullptr;
    _ff->av_dict_set(&options, "protocol_whitelist", protocols, 0);
    _ff->av_dict_set(&options, "format_whitelist", formats, 0);
    if (protocols == kNetworkProtocols) _ff->av_dict_set(&options, "rw_timeout", kNetworkTimeoutMicroseconds, 0);
    const int opened = _ff->avformat_open_input(&_format, url, nullptr, &options);
    _ff->av_dict_free(&options);
    if (opened < 0) {
        // FFmpeg frees the context of a failed open.
        _format = nullptr;
        *error = "the source cannot be read as a video";
        return false;
    }
    if (_ff->avformat_find_stream_info(_format, nullptr) < 0) {
        *error = "the source's streams cannot be read";
        return false;
    }
    const AVCodec* decoder = nullptr;
    _streamIndex = _ff->av_find_best_stream(_format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (_streamIndex < 0 || !decoder) {
        *error = "the source holds no video that can be decoded";
        return false;
    }
    AVStream* stream = _format->streams[_streamIndex];
    const AVCodecParameters* parameters = stream->codecpar;
    if (parameters->width <= 0 || parameters->height <= 0) {
        *error = "the video has no picture size";
        return false;
    }
    if (!checkImageDecodeSize("video", static_cast<uint64_t>(parameters->width), static_cast<uint64_t>(parameters->height))) {
        *error = "the video's pictures are larger than the image decode limits";
        return false;
    }
    _codec = _ff->avcodec_alloc_context3(decoder);
    if (!_codec || _ff->avcodec_parameters_to_context(_codec, parameters) < 0) {
        *error = "out of memory";
        return false;
    }
    _codec->thread_count = static_cast<int>(std::min(4u, std::max(1u, std::thread::hardware_concurrency())));
    if (_ff->avcodec_open2(_codec, decoder, nullptr) < 0) {
        *error = "the video's decoder cannot be opened";
        return false;
    }
    _frame = _ff->av_frame_alloc();
    _packet = _ff->av_packet_alloc();
    if (!_frame || !_packet) {
        *error = "out of memory";
        return false;
    }
    _timeBase = stream->time_base.den > 0 ? static_cast<double>(stream->time_base.num) / stream->time_base.den : 0;
    _startTime = stream->start_time != AV_NOPTS_VALUE ? static_cast<double>(stream->start_time) * _timeBase : 0;
    const AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
    _frameDuration = rate.num > 0 && rate.den > 0 ? static_cast<double>(rate.den) / rate.num : 1.0 / 25;
    if (_format->duration > 0) {
        _duration = static_cast<double>(_format->duration) / AV_TIME_BASE;
    } else if (stream->duration > 0) {
        _duration = static_cast<double>(stream->duration) * _timeBase;
    }
    return true;
}

bool VideoStream::next(VideoFrame* frame)
{
    if (!_codec) return false;
    while (true) {
        if (_interrupted && _interrupted()) return false;
        const int received = _ff->avcodec_receive_frame(_codec, _frame);
        if (received == 0) {
            const int64_t stamp = _frame->best_effort_timestamp;
            const double time = stamp != AV_NOPTS_VALUE ? static_cast<double>(stamp) * _timeBase - _startTime : _nextTime;
            const double duration =
                _frame->pkt_duration > 0 ? static_cast<double>(_frame->pkt_duration) * _timeBase : _frameDuration;
            _nextTime = time + duration;
            // Frames that end before a seek's position are decoded only to reach it.
            if (time + duration <= _skipBefore) {
                _ff->av_frame_unref(_frame);
                continue;
            }
            const bool converted = convert(frame);
            _ff->av_frame_unref(_frame);
            if (!converted) return false;
            _skipBefore = -std::numeric_limits<double>::infinity();
            _errors = 0;
            frame->time = time;
            frame->duration = duration;
            return true;
        }
        if (received == AVERROR_EOF) return false;
        if (received != AVERROR(EAGAIN)) {
            if (++_errors > kMaxErrorsInARow) return false;
            continue;
        }
        if (_draining) return false;
        const int read = _ff->av_read_frame(_format, _packet);
        if (read < 0) {
            // The end, or damage past which nothing can be read: what is buffered comes out.
            _draining = true;
            _ff->avcodec_send_packet(_codec, nullptr);
            continue;
        }
        if (_packet->stream_index == _streamIndex) {
            const int sent = _ff->avcodec_send_packet(_codec, _packet);
            if (sent < 0 && sent != AVERROR(EAGAIN) && ++_errors > kMaxErrorsInARow) {
                _ff->av_packet_unref(_packet);
                return false;
            }
        }
        _ff->av_packet_unref(_packet);
    }
}

bool VideoStream::convert(VideoFrame* frame)
{
    const int width = _frame->width;
    const int height = _frame->height;
    // A stream may change its picture size on the way: each picture is checked.
    if (width <= 0 || height <= 0 ||
        !checkImageDecodeSize("video", static_cast<uint64_t>(width), static_cast<uint64_t>(height)))
        return false;
    _scaler = _ff->sws_getCachedContext(_scaler, width, height, static_cast<AVPixelFormat>(_frame->format), width, height,
                                        AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!_scaler) return false;
    const int bytesPerRow = (width * 4 + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
    frame->pixels.assign(static_cast<size_t>(bytesPerRow) * static_cast<size_t>(height), 0);
    uint8_t* planes[4] = {frame->pixels.data(), nullptr, nullptr, nullptr};
    int strides[4] = {bytesPerRow, 0, 0, 0};
    if (_ff->sws_scale(_scaler, _frame->data, _frame->linesize, 0, height, planes, strides) != height) return false;
    frame->width = width;
    frame->height = height;
    frame->bytesPerRow = bytesPerRow;
    return true;
}

bool VideoStream::seek(double seconds)
{
    if (!_codec || _timeBase <= 0) return false;
    const double target = std::max(0.0, seconds);
    // A position past what a stamp can hold (a script may seek to Infinity) is the last stamp.
    const double units = std::floor((target + _startTime) / _timeBase);
    const int64_t stamp = units < 9.2e18 ? static_cast<int64_t>(units) : INT64_MAX;
    // The key frame at or before the position; the frames from there to it are skipped.
    if (_ff->avformat_seek_file(_format, _streamIndex, INT64_MIN, stamp, stamp, 0) < 0) return false;
    _ff->avcodec_flush_buffers(_codec);
    _draining = false;
    _errors = 0;
    _skipBefore = target;
    _nextTime = target;
    return true;
}

} // namespace pellum2d
