// Turns a sound file (wav, ogg, flac, mp3) into interleaved 16-bit PCM frames of one or two
// channels at the file's own rate, through libsndfile.
#pragma once

#include <cstdint>

namespace pellum2d {

class AudioDecoder {
public:
    static constexpr uint32_t INVALID_FRAME_INDEX = UINT32_MAX;
    // What OpenAL plays: 16-bit mono or stereo buffers at rates up to 384 kHz. Files claiming
    // anything else are refused, so that no buffer is sized from an absurd header.
    static constexpr uint32_t MAX_SAMPLE_RATE = 384000;
    static constexpr uint32_t MAX_CHANNELS = 2;

    AudioDecoder();
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

    bool open(const char* path);
    void close();
    bool isOpened() const { return _opened; }

    // Frames read into pcmBuf (room for framesToRead frames); 0 at the end or on an error.
    uint32_t read(uint32_t framesToRead, char* pcmBuf);
    // Reads until framesToRead frames are in or the file ends; zero-fills what is missing.
    uint32_t readFixedFrames(uint32_t framesToRead, char* pcmBuf);
    bool seek(uint32_t frameOffset);

    uint32_t getTotalFrames() const { return _totalFrames; }
    uint32_t getBytesPerFrame() const { return _bytesPerFrame; }
    uint32_t getSampleRate() const { return _sampleRate; }
    uint32_t getChannelCount() const { return _channelCount; }

private:
    bool _opened = false;
    void* _file = nullptr; // SNDFILE*
    uint32_t _totalFrames = 0;
    uint32_t _bytesPerFrame = 0;
    uint32_t _sampleRate = 0;
    uint32_t _channelCount = 0;
};

} // namespace pellum2d
