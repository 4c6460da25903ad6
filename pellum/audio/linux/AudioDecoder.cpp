// libsndfile behind the audio decoder: it converts whatever the file holds to 16-bit samples.
#include "audio/linux/AudioDecoder.h"

#include "audio/linux/SndfileLibrary.h"

#include <cstring>

// Opens a sound file through libsndfile, checks its header and hands out frames as 16-bit samples.
// open() must succeed before read() or seek() do anything, and close() puts the fields back to
// zero, so one object can be opened again. read() makes a single library call, readFixedFrames()
// repeats it until a chunk is full, and seek() moves the position from which both go on. No lock
// is taken here, so callers keep a decoder to one thread at a time.
#define AUDIO_LOG_UNIT "AudioDecoder"
#include "audio/linux/AudioMacros.h"

namespace pellum2d {

AudioDecoder::AudioDecoder() = default;

AudioDecoder::~AudioDecoder() { close(); }

bool AudioDecoder::open(const char* path)
{
    close();
    // BREAK_IF_ERR_LOG expands to a plain if, so its break leaves this one-pass loop and reaches
    // the close() below; success returns from inside.
    do {
        BREAK_IF_ERR_LOG(path == nullptr || strlen(path) == 0, break, "Invalid path!");
        BREAK_IF_ERR_LOG(sndfileLibrary() == nullptr, break, "libsndfile is not loaded: %s", path);
        SF_INFO info;
        memset(&info, 0, sizeof(info));
        SNDFILE* file = sndfile().sf_open(path, SFM_READ, &info);
        BREAK_IF_ERR_LOG(file == nullptr, break, "sf_open FAILED, Error = %s\n", sndfile().sf_strerror(nullptr));
        // Kept in the member before the header is checked, so that the close() after a failed
        // check also closes this file.
        _file = file;
        BREAK_IF_ERR_LOG(info.channels > static_cast<int>(MAX_CHANNELS), break,
                         "Unsupported Format, channel count is greater than stereo!");
        BREAK_IF_ERR_LOG(info.channels < 1 || info.samplerate <= 0, break, "Invalid format: %d channels at %d Hz",
                         info.channels, info.samplerate);
        BREAK_IF_ERR_LOG(info.samplerate > static_cast<int>(MAX_SAMPLE_RATE), break,
                         "Unsupported sample rate %d Hz (at most %u): %s", info.samplerate, MAX_SAMPLE_RATE, path);
        _sampleRate = static_cast<uint32_t>(info.samplerate);
        _channelCount = static_cast<uint32_t>(info.channels);
        _bytesPerFrame = 2 * _channelCount;
        int64_t totalFrames = info.frames;
        BREAK_IF_ERR_LOG(totalFrames <= 0, break, "Total frames is 0, it's an invalid audio file: %s\n", path);
        // Frame indices are 32-bit; a longer file (or a header claiming one) is refused rather
        // than wrapped.
        BREAK_IF_ERR_LOG(totalFrames >= static_cast<int64_t>(INVALID_FRAME_INDEX), break,
                         "Total frames %lld is too large: %s\n", static_cast<long long>(totalFrames), path);
        _totalFrames = static_cast<uint32_t>(totalFrames);
        _opened = true;
        return true;
    } while (false);
    close();
    return false;
}

void AudioDecoder::close()
{
    if (_file != nullptr) {
        sndfile().sf_close(static_cast<SNDFILE*>(_file));
        _file = nullptr;
    }
    _opened = false;
    _totalFrames = 0;
    _bytesPerFrame = 0;
    _sampleRate = 0;
    _channelCount = 0;
}

uint32_t AudioDecoder::read(uint32_t framesToRead, char* pcmBuf)
{
    BREAK_IF_ERR_LOG(!isOpened(), return 0, "decoder isn't openned");
    BREAK_IF_ERR_LOG(framesToRead == INVALID_FRAME_INDEX, return 0, "frameToRead is INVALID_FRAME_INDEX");
    BREAK_IF_ERR_LOG(framesToRead == 0, return 0, "frameToRead is 0");
    BREAK_IF_ERR_LOG(pcmBuf == nullptr, return 0, "pcmBuf is nullptr");
    // sf_readf_short counts frames, not single samples, so pcmBuf needs framesToRead *
    // _bytesPerFrame bytes and the result needs no division by the channel count.
    sf_count_t got = sndfile().sf_readf_short(static_cast<SNDFILE*>(_file), reinterpret_cast<short*>(pcmBuf), framesToRead);
    if (got <= 0) {
        return 0;
    }
    return static_cast<uint32_t>(got);
}

uint32_t AudioDecoder::readFixedFrames(uint32_t framesToRead, char* pcmBuf)
{
    uint32_t framesRead = 0;
    while (framesRead < framesToRead) {
        uint32_t got = read(framesToRead - framesRead, pcmBuf + static_cast<size_t>(framesRead) * _bytesPerFrame);
        if (got == 0) {
            break;
        }
        framesRead += got;
    }
    if (framesRead < framesToRead) {
        // Example in stereo (4 bytes per frame): with 4410 frames asked for and 1000 got, bytes
        // 4000 to 17639 become silence. The return value still says 1000, which lets the caller
        // leave the padding out.
        memset(pcmBuf + static_cast<size_t>(framesRead) * _bytesPerFrame, 0,
               static_cast<size_t>(framesToRead - framesRead) * _bytesPerFrame);
    }
    return framesRead;
}

bool AudioDecoder::seek(uint32_t frameOffset)
{
    BREAK_IF_ERR_LOG(!isOpened(), return false, "decoder isn't openned");
    BREAK_IF_ERR_LOG(frameOffset == INVALID_FRAME_INDEX, return false, "frameIndex is INVALID_FRAME_INDEX");
    // sf_seek gives the new offset or -1, so a result of 0 is a success too.
    return sndfile().sf_seek(static_cast<SNDFILE*>(_file), static_cast<sf_count_t>(frameOffset), SEEK_SET) >= 0;
}

} // namespace pellum2d
