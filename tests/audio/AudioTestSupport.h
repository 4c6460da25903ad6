// Shared by the audio tests: sound files written by the test itself, OpenAL Soft's wave output
// into a file of this process (configured before the first OpenAL call), reading that file
// back, and a main-thread pump for the scheduler.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <iterator>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "base/PMScheduler.h"
#include "platform/PMApplication.h"

namespace pellum2d {
namespace test {

constexpr int kRate = 44100;

// The folder of this process's files and the wave output OpenAL Soft writes: mono, 16-bit,
// 44.1 kHz, no dither, so that a mono source at full gain comes out sample for sample.
struct AudioOutput {
    std::string dir;
    std::string wavePath;

    AudioOutput()
    {
        dir = "/tmp/pellum-audio-test-" + std::to_string(getpid());
        std::string command = "mkdir -p " + dir;
        if (system(command.c_str()) != 0) {
            abort();
        }
        wavePath = dir + "/output.wav";
        std::string conf = dir + "/alsoft.conf";
        std::ofstream out(conf);
        out << "[general]\ndrivers=wave\nchannels=mono\nsample-type=int16\nfrequency=" << kRate
            << "\ndither=false\n[wave]\nfile=" << wavePath << "\n";
        out.close();
        setenv("ALSOFT_CONF", conf.c_str(), 1);
    }

    ~AudioOutput()
    {
        std::string command = "rm -rf " + dir;
        if (system(command.c_str()) != 0) {
            fprintf(stderr, "could not remove %s\n", dir.c_str());
        }
    }

    static AudioOutput& get()
    {
        static AudioOutput output;
        return output;
    }
};

// A 16-bit PCM WAV file; sample(frame, channel) gives each sample.
inline void writeWav(const std::string& path, int channels, int rate, uint32_t frames,
                     const std::function<int16_t(uint32_t, int)>& sample)
{
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    uint32_t dataSize = frames * channels * 2;
    out.write("RIFF", 4);
    u32(36 + dataSize);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(static_cast<uint16_t>(channels));
    u32(static_cast<uint32_t>(rate));
    u32(static_cast<uint32_t>(rate * channels * 2));
    u16(static_cast<uint16_t>(channels * 2));
    u16(16);
    out.write("data", 4);
    u32(dataSize);
    std::vector<int16_t> block;
    block.reserve(static_cast<size_t>(frames) * channels);
    for (uint32_t i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            block.push_back(sample(i, c));
        }
    }
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 2));
}

inline int16_t tone(uint32_t frame, double amplitude = 16000.0, double frequency = 440.0)
{
    // A cosine, so that the very first sample is already loud.
    return static_cast<int16_t>(std::lround(amplitude * std::cos(2.0 * M_PI * frequency * frame / kRate)));
}

// The samples of a mono 16-bit WAV file (OpenAL Soft writes the extensible format).
inline std::vector<int16_t> readWavSamples(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples;
    size_t pos = 12;
    while (pos + 8 <= bytes.size()) {
        uint32_t size = 0;
        memcpy(&size, bytes.data() + pos + 4, 4);
        if (bytes.compare(pos, 4, "data") == 0) {
            size_t available = std::min<size_t>(size, bytes.size() - pos - 8);
            samples.resize(available / 2);
            memcpy(samples.data(), bytes.data() + pos + 8, samples.size() * 2);
            break;
        }
        pos += 8 + size + (size & 1);
    }
    return samples;
}

// Runs of sound, in frames: [start, end) where |sample| passes the threshold, with quiet
// stretches shorter than minGap (the zero crossings of a tone) joined.
struct Span {
    size_t start;
    size_t end;
    double seconds() const { return static_cast<double>(end - start) / kRate; }
};

inline std::vector<Span> soundSpans(const std::vector<int16_t>& samples, int threshold = 300, size_t minGap = 441)
{
    std::vector<Span> spans;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) <= threshold) {
            continue;
        }
        if (!spans.empty() && i - spans.back().end < minGap) {
            spans.back().end = i + 1;
        } else {
            spans.push_back({i, i + 1});
        }
    }
    return spans;
}

inline int peak(const std::vector<int16_t>& samples, const Span& span)
{
    int top = 0;
    for (size_t i = span.start; i < span.end; ++i) {
        top = std::max(top, std::abs(static_cast<int>(samples[i])));
    }
    return top;
}

// Drives the main thread's scheduler (the engine's poll and its queued results) until done()
// holds or the time is up; true when done() held.
inline bool pumpUntil(const std::function<bool()>& done, double seconds)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (true) {
        Application::_scheduler->update(0.01f);
        if (done()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

inline void pumpFor(double seconds)
{
    pumpUntil([] { return false; }, seconds);
}

} // namespace test
} // namespace pellum2d
