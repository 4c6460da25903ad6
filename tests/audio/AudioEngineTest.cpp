// The audio engine heard through OpenAL Soft's wave output: tones written by the test play for
// their length at the volume set, loop, stop, pause; short files are loaded whole and long ones
// streamed, sample for sample; ids, limits, profiles and callbacks behave.
#include <gtest/gtest.h>

#include <utility>

#include "audio/AudioEngine.h"
#include "audio/linux/AudioCache.h"
#include "audio/linux/AudioEngine-inl.h"
#include "AudioTestSupport.h"
#include "platform/PMEventDispatcher.h"
#include "support/Capture.h"

namespace pellum2d {
namespace test {
namespace {

// The output must be configured before the first OpenAL call of the process.
const AudioOutput& s_output = AudioOutput::get();

// Deriving from AudioEngine gives access to its static implementation pointer, which a test needs
// to ask a cache whether it is streamed.
struct EngineProbe : AudioEngine {
    static AudioEngineImpl* impl() { return _audioEngineImpl; }
};

// The tests play a file, pump until the wanted state or callback arrives, and then compare the
// recorded output. play2d returns an id at once while loading goes on, so a state other than
// INITIALIZING is seen only after pumping. heard() ends the engine, so it comes last in a test and
// ids are of no use after it.
class AudioEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Made before the engine is first used and released after end(), so the engine has a
        // scheduler for its whole life and no work carries over between tests.
        Application::_scheduler = std::make_shared<Scheduler>();
        // Both settings are static and changed by some tests, so they are set again here. 24 is
        // the largest count accepted.
        AudioEngine::setEnabled(true);
        AudioEngine::setMaxAudioInstance(24);
    }

    void TearDown() override
    {
        // Tests that call heard() have already ended the engine, so end() must also work a second
        // time.
        AudioEngine::end();
        Application::_scheduler.reset();
    }

    std::string file(const std::string& name) const { return s_output.dir + "/" + name; }

    std::string toneFile(const std::string& name, double seconds)
    {
        std::string path = file(name);
        writeWav(path, 1, kRate, static_cast<uint32_t>(seconds * kRate), [](uint32_t i, int) { return tone(i); });
        return path;
    }

    // Ends the engine (which closes the wave file) and reads what was played. The device
    // writes the last mix a moment after a source reports its end, so that moment is left.
    std::vector<int16_t> heard()
    {
        pumpFor(0.2);
        AudioEngine::end();
        return readWavSamples(s_output.wavePath);
    }

    // Call it right after play2d, before any pumping, so that the finish cannot be missed. The
    // callback writes into the fixture, which TearDown's end() protects by stopping the engine
    // first.
    void trackFinish(int id)
    {
        AudioEngine::setFinishCallback(id, [this](int audioID, const std::string& path) {
            _finished.emplace_back(audioID, path);
        });
    }

    // Gives up after 3 s and returns false, so a sound that fails to load does not hang the test.
    bool waitPlaying(int id)
    {
        return pumpUntil([id] { return AudioEngine::getState(id) == AudioEngine::AudioState::PLAYING; }, 3.0);
    }

    std::vector<std::pair<int, std::string>> _finished;
};

TEST_F(AudioEngineTest, ToneplaysForItsDurationAtTheVolumeSetAndFinishesOnce)
{
    std::string path = toneFile("tone.wav", 0.5);
    int id = AudioEngine::play2d(path, false, 0.5f);
    ASSERT_GE(id, 0);
    // Nothing has been pumped yet, so the file is not known to be loaded and its duration is still
    // unknown.
    EXPECT_EQ(AudioEngine::getState(id), AudioEngine::AudioState::INITIALIZING);
    EXPECT_FLOAT_EQ(AudioEngine::getDuration(id), AudioEngine::TIME_UNKNOWN);
    trackFinish(id);
    ASSERT_TRUE(waitPlaying(id));
    EXPECT_NEAR(AudioEngine::getDuration(id), 0.5, 1e-3);
    ASSERT_TRUE(pumpUntil([this] { return !_finished.empty(); }, 3.0));
    // Keeps pumping after the first callback, so that a second one would be noticed.
    pumpFor(0.2);
    ASSERT_EQ(_finished.size(), 1u);
    EXPECT_EQ(_finished[0].first, id);
    EXPECT_EQ(_finished[0].second, path);
    // ERROR is also the answer for an id that the engine no longer knows, which is the case once a
    // sound has finished.
    EXPECT_EQ(AudioEngine::getState(id), AudioEngine::AudioState::ERROR);
    EXPECT_EQ(AudioEngine::getPlayingAudioCount(), 0);

    auto samples = heard();
    auto spans = soundSpans(samples);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_NEAR(spans[0].seconds(), 0.5, 0.01);
    // Half volume halves the amplitude, so a peak of 8000 corresponds to 16000 in the file.
    EXPECT_NEAR(peak(samples, spans[0]), 8000, 20);
}

TEST_F(AudioEngineTest, LoopingSoundOutlivesItsDurationUntilStopped)
{
    std::string path = toneFile("loop.wav", 0.2);
    int id = AudioEngine::play2d(path, true, 1.0f);
    ASSERT_GE(id, 0);
    trackFinish(id);
    ASSERT_TRUE(waitPlaying(id));
    EXPECT_TRUE(AudioEngine::isLoop(id));
    // 0.8 s is four times the length of the file. A single span in the output shows that the
    // passes join without a gap.
    pumpFor(0.8);
    AudioEngine::stop(id);
    EXPECT_EQ(AudioEngine::getState(id), AudioEngine::AudioState::ERROR);
    // Gives a late finish callback time to arrive, since a stopped sound must not report one, and
    // records the silence that is measured below.
    pumpFor(0.4);
    EXPECT_TRUE(_finished.empty());

    auto samples = heard();
    auto spans = soundSpans(samples);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_GT(spans[0].seconds(), 0.7);
    EXPECT_LT(spans[0].seconds(), 1.0);
    // Silence after the stop, to the end of the output.
    EXPECT_GT(static_cast<double>(samples.size() - spans[0].end) / kRate, 0.3);
}

TEST_F(AudioEngineTest, PausedSoundIsSilentUntilResumed)
{
    std::string path = toneFile("pause.wav", 0.6);
    int id = AudioEngine::play2d(path);
    ASSERT_GE(id, 0);
    trackFinish(id);
    ASSERT_TRUE(waitPlaying(id));
    pumpFor(0.2);
    AudioEngine::pause(id);
    EXPECT_EQ(AudioEngine::getState(id), AudioEngine::AudioState::PAUSED);
    pumpFor(0.5);
    EXPECT_TRUE(_finished.empty());
    AudioEngine::resume(id);
    EXPECT_EQ(AudioEngine::getState(id), AudioEngine::AudioState::PLAYING);
    ASSERT_TRUE(pumpUntil([this] { return !_finished.empty(); }, 3.0));

    auto samples = heard();
    auto spans = soundSpans(samples);
    ASSERT_EQ(spans.size(), 2u);
    // The moment of the pause depends on the pumping, so each part has a wide tolerance. Their sum
    // is tight: 0.6 s in total means that the pause neither dropped nor repeated sound.
    EXPECT_NEAR(spans[0].seconds(), 0.2, 0.08);
    EXPECT_NEAR(static_cast<double>(spans[1].start - spans[0].end) / kRate, 0.5, 0.08);
    EXPECT_NEAR(spans[0].seconds() + spans[1].seconds(), 0.6, 0.01);
}

TEST_F(AudioEngineTest, PauseEventPausesPlayingSoundsAndResumeEventLeavesScriptPausesAlone)
{
    std::string path = toneFile("events.wav", 2.0);
    // Both sounds loop, so neither can end by itself while the events are sent.
    int a = AudioEngine::play2d(path, true);
    int b = AudioEngine::play2d(path, true);
    ASSERT_TRUE(waitPlaying(a));
    ASSERT_TRUE(waitPlaying(b));
    // The script pauses b before the event. The engine has to remember which sounds it paused
    // itself, or the resume event would start b as well.
    AudioEngine::pause(b);
    // Through the application's events, which the engine listens to from its start.
    CustomEvent event;
    event.name = "event_on_pause";
    EventDispatcher::dispatchCustomEvent(event);
    EXPECT_EQ(AudioEngine::getState(a), AudioEngine::AudioState::PAUSED);
    event.name = "event_on_resume";
    EventDispatcher::dispatchCustomEvent(event);
    EXPECT_EQ(AudioEngine::getState(a), AudioEngine::AudioState::PLAYING);
    EXPECT_EQ(AudioEngine::getState(b), AudioEngine::AudioState::PAUSED);
}

// 524288 mono frames are exactly 1 MiB of PCM: loaded whole. One frame more is streamed. Both
// must come out sample for sample, for their whole length, and then stop.
class WholeOrStreamedTest : public AudioEngineTest, public ::testing::WithParamInterface<std::pair<uint32_t, bool>> {};

// The parameter holds the frame count and whether that file should be streamed.
TEST_P(WholeOrStreamedTest, PlaysEveryFrameOnce)
{
    const uint32_t frames = GetParam().first;
    // A tone whose pitch rises, so that a frame lost or repeated anywhere shows.
    auto sampleAt = [](uint32_t i) {
        // The phase 300t + 20t² gives a pitch of 300 + 40t Hz, so about 500 Hz after 5 s. A cosine
        // starts at its peak, so the first frame is already loud and the start of the span is
        // frame 0.
        double t = static_cast<double>(i) / kRate;
        return static_cast<int16_t>(std::lround(12000.0 * std::cos(2.0 * M_PI * (300.0 * t + 20.0 * t * t))));
    };
    std::string path = file("long.wav");
    writeWav(path, 1, kRate, frames, [&](uint32_t i, int) { return sampleAt(i); });
    int id = AudioEngine::play2d(path);
    ASSERT_GE(id, 0);
    trackFinish(id);
    ASSERT_TRUE(waitPlaying(id));
    const double duration = static_cast<double>(frames) / kRate;
    EXPECT_NEAR(AudioEngine::getDuration(id), duration, 1e-4);
    EXPECT_NEAR(AudioEngine::getDurationFromFile(path), duration, 1e-4);
    // Preloading the path again returns the cache that play2d is using, which tells how the file
    // was loaded.
    AudioCache* cache = EngineProbe::impl()->preload(path, nullptr);
    EXPECT_EQ(cache->isStreamed(), GetParam().second);
    ASSERT_TRUE(pumpUntil([this] { return !_finished.empty(); }, duration + 5.0));

    auto samples = heard();
    auto spans = soundSpans(samples);
    ASSERT_FALSE(spans.empty());
    const size_t start = spans[0].start;
    // Must be fatal, because the loop below indexes this far into the samples.
    ASSERT_GE(samples.size(), start + frames);
    size_t wrong = 0;
    size_t firstWrong = 0;
    for (uint32_t i = 0; i < frames; ++i) {
        // A difference of up to 2 is allowed for rounding in the mixer. The increment runs only
        // for a wrong sample, so firstWrong is set once, at the first of them.
        if (std::abs(samples[start + i] - sampleAt(i)) > 2 && wrong++ == 0) {
            firstWrong = i;
        }
    }
    EXPECT_EQ(wrong, 0u) << "first differing frame " << firstWrong;
    for (size_t i = start + frames; i < samples.size(); ++i) {
        ASSERT_LE(std::abs(samples[i]), 2) << "sound after the end, at output frame " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, WholeOrStreamedTest,
                         ::testing::Values(std::make_pair(524288u, false), std::make_pair(524289u, true)));

TEST_F(AudioEngineTest, StreamedLoopWrapsToTheStart)
{
    std::string path = file("streamloop.wav");
    // 0.4 s of tone and 12 s of silence: streamed; looped from 11.9 s the tone comes back.
    const uint32_t frames = static_cast<uint32_t>(12.4 * kRate);
    writeWav(path, 1, kRate, frames, [](uint32_t i, int) { return i < 0.4 * kRate ? tone(i) : int16_t(0); });
    int id = AudioEngine::play2d(path, true);
    ASSERT_TRUE(waitPlaying(id));
    pumpFor(0.3);
    // Leaves 0.4 s of silence before the wrap. The 1.5 s pumped later therefore hold that silence,
    // the whole 0.4 s tone and some silence after it.
    EXPECT_TRUE(AudioEngine::setCurrentTime(id, 12.0f));
    EXPECT_FALSE(AudioEngine::setCurrentTime(id, -1.0f));
    // The end of the file is not a valid position, and a refused call leaves playback where it
    // was, as the single wrap shows.
    EXPECT_FALSE(AudioEngine::setCurrentTime(id, 12.4f));
    pumpFor(1.5);
    auto samples = heard();
    auto spans = soundSpans(samples);
    // The tone from the start, then once more after the jump and the wrap.
    ASSERT_EQ(spans.size(), 2u);
    // Only the second span has a fixed length, because the jump cuts into the first tone after
    // about 0.3 s.
    EXPECT_NEAR(spans[1].seconds(), 0.4, 0.01);
}

// Decoding failures and a missing file end in the same answer, false. A null message means that
// only the answer is checked.
TEST_F(AudioEngineTest, PreloadReportsWhetherTheFileLoaded)
{
    std::string good = toneFile("good.wav", 0.1);
    std::string threeChannels = file("three.wav");
    writeWav(threeChannels, 3, kRate, 4410, [](uint32_t i, int) { return tone(i); });
    std::string empty = file("empty.wav");
    writeWav(empty, 1, kRate, 0, [](uint32_t, int) { return int16_t(0); });
    struct Case {
        std::string path;
        bool loaded;
        const char* message;
    } cases[] = {
        {good, true, nullptr},
        {threeChannels, false, "Unsupported Format, channel count is greater than stereo!"},
        {empty, false, "Total frames is 0, it's an invalid audio file"},
        {file("missing.wav"), false, nullptr},
    };
    for (const auto& c : cases) {
        // A vector and not a single bool, so that a callback that comes twice is caught.
        std::vector<bool> results;
        auto out = capture([&] {
            AudioEngine::preload(c.path, [&](bool ok) { results.push_back(ok); });
            pumpUntil([&] { return !results.empty(); }, 3.0);
        });
        ASSERT_EQ(results.size(), 1u) << c.path;
        EXPECT_EQ(results[0], c.loaded) << c.path;
        if (c.message != nullptr) {
            EXPECT_NE(out.out.find(c.message), std::string::npos) << out.out;
        }
        // Once settled, a new callback is answered at once.
        results.clear();
        // There is no pumping here: the answer has to be in results when preload returns, for
        // failed files as well.
        AudioEngine::preload(c.path, [&](bool ok) { results.push_back(ok); });
        ASSERT_EQ(results.size(), 1u) << c.path;
        EXPECT_EQ(results[0], c.loaded);
    }
}

TEST_F(AudioEngineTest, UndecodableFileIsRemovedWithoutFinishCallback)
{
    std::string path = file("three.wav");
    writeWav(path, 3, kRate, 4410, [](uint32_t i, int) { return tone(i); });
    // The file exists, so play2d hands out an id, and the three channels are rejected only while
    // loading. A missing file, by contrast, gives -1 straight away.
    int id = AudioEngine::play2d(path);
    ASSERT_GE(id, 0);
    trackFinish(id);
    EXPECT_TRUE(pumpUntil([id] { return AudioEngine::getState(id) == AudioEngine::AudioState::ERROR; }, 3.0));
    pumpFor(0.1);
    EXPECT_TRUE(_finished.empty());
}

TEST_F(AudioEngineTest, LimitsProfilesAndIds)
{
    std::string path = toneFile("limits.wav", 1.0);
    ASSERT_TRUE(AudioEngine::setMaxAudioInstance(2));
    // 25 is above the maximum and 0 below the minimum. A refused value leaves the limit at 2.
    EXPECT_FALSE(AudioEngine::setMaxAudioInstance(25));
    EXPECT_FALSE(AudioEngine::setMaxAudioInstance(0));
    EXPECT_EQ(AudioEngine::getMaxAudioInstance(), 2);
    // A newly started engine numbers its sounds from 0, which relies on the end() in the TearDown
    // of the test before.
    EXPECT_EQ(AudioEngine::play2d(path), 0);
    EXPECT_EQ(AudioEngine::play2d(path), 1);
    auto out = capture([&] { EXPECT_EQ(AudioEngine::play2d(path), -1); });
    EXPECT_NE(out.out.find("Fail to play " + path + " cause by limited max instance of AudioEngine"), std::string::npos);
    AudioEngine::stopAll();
    AudioEngine::setMaxAudioInstance(24);

    AudioProfile single;
    single.name = "single";
    single.maxInstances = 1;
    int first = AudioEngine::play2d(path, false, 1.0f, &single);
    EXPECT_GE(first, 0);
    out = capture([&] { EXPECT_EQ(AudioEngine::play2d(path, false, 1.0f, &single), -1); });
    EXPECT_NE(out.out.find("cause by limited max instance of AudioProfile"), std::string::npos);
    // Stopping the sound frees its place in the profile, so the next play with a limit of 1
    // succeeds.
    AudioEngine::stop(first);
    EXPECT_GE(AudioEngine::play2d(path, false, 1.0f, &single), 0);
    ASSERT_NE(AudioEngine::getProfile("single"), nullptr);
    EXPECT_EQ(AudioEngine::getProfile("single")->maxInstances, 1u);

    AudioProfile spaced;
    spaced.name = "spaced";
    spaced.minDelay = 0.5;
    EXPECT_GE(AudioEngine::play2d(path, false, 1.0f, &spaced), 0);
    // 0.3 s is less than the minimum delay of 0.5 s, so the second play comes too early.
    pumpFor(0.3);
    out = capture([&] { EXPECT_EQ(AudioEngine::play2d(path, false, 1.0f, &spaced), -1); });
    EXPECT_NE(out.out.find("cause by limited minimum delay"), std::string::npos);

    int id = AudioEngine::play2d(path);
    // Volumes are clamped to the range 0 to 1, so 2 becomes 1 and -1 becomes 0.
    AudioEngine::setVolume(id, 2.0f);
    EXPECT_FLOAT_EQ(AudioEngine::getVolume(id), 1.0f);
    AudioEngine::setVolume(id, -1.0f);
    EXPECT_FLOAT_EQ(AudioEngine::getVolume(id), 0.0f);
    // The sound has not been pumped since play2d, and pausing one that is still initializing does
    // not change its state.
    AudioEngine::pause(id);
    EXPECT_EQ(AudioEngine::getState(id), AudioEngine::AudioState::INITIALIZING);

    // Disabling stops what is playing. After that, play2d returns -1 and preload reports false
    // within the call itself.
    AudioEngine::setEnabled(false);
    EXPECT_EQ(AudioEngine::getPlayingAudioCount(), 0);
    EXPECT_EQ(AudioEngine::play2d(path), -1);
    std::vector<bool> results;
    AudioEngine::preload(path, [&](bool ok) { results.push_back(ok); });
    EXPECT_EQ(results, std::vector<bool>{false});
    AudioEngine::setEnabled(true);

    AudioEngine::end();
    // The id is 0 again because end() restarts the numbering.
    EXPECT_EQ(AudioEngine::play2d(path), 0);
    EXPECT_EQ(AudioEngine::play2d(file("missing.wav")), -1);
}

// Headers that claim more frames than the file holds: the sound ends where the data ends,
// whole or streamed, and nothing reads past the buffers.
TEST_F(AudioEngineTest, FileShorterThanItsHeaderEndsAtItsRealEnd)
{
    // At two bytes per frame, 44100 frames claim 88200 bytes and are loaded whole, while 1000000
    // claim 2000000 bytes, more than 1 MiB, and are streamed. The file really holds 4410 frames,
    // 0.1 s.
    for (uint32_t claimed : {44100u, 1000000u}) {
        std::string path = file("short" + std::to_string(claimed) + ".wav");
        writeWav(path, 1, kRate, 4410, [](uint32_t i, int) { return tone(i); });
        {
            // The stream lives in a block of its own, so the change is flushed and the file closed
            // before play2d opens it.
            std::fstream patch(path, std::ios::in | std::ios::out | std::ios::binary);
            uint32_t dataSize = claimed * 2;
            // In a plain 44-byte wave header the size of the data chunk is stored in the four
            // bytes at offset 40.
            patch.seekp(40);
            patch.write(reinterpret_cast<const char*>(&dataSize), 4);
        }
        // Without this the finish of the first file would end the wait for the second one
        // immediately.
        _finished.clear();
        int id = AudioEngine::play2d(path);
        ASSERT_GE(id, 0);
        trackFinish(id);
        // The larger header promises more than 22 s of sound, so finishing within 3 s shows that
        // the real end was used.
        EXPECT_TRUE(pumpUntil([this] { return !_finished.empty(); }, 3.0)) << claimed;
    }
    auto samples = heard();
    auto spans = soundSpans(samples);
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_NEAR(spans[0].seconds(), 0.1, 0.01);
    EXPECT_NEAR(spans[1].seconds(), 0.1, 0.01);
}

TEST_F(AudioEngineTest, UncacheWhileLoadingWaitsForTheLoadAndCallsNoCallback)
{
    std::string path = toneFile("uncache.wav", 5.0);
    int id = AudioEngine::play2d(path);
    trackFinish(id);
    // Called without pumping in between, while the 5 s file may still be loading. The id must be
    // gone as soon as uncache returns.
    AudioEngine::uncache(path);
    EXPECT_EQ(AudioEngine::getState(id), AudioEngine::AudioState::ERROR);
    // Time for a callback left over from the cancelled load to show up, if there were one.
    pumpFor(0.2);
    EXPECT_TRUE(_finished.empty());
    // The file loads again afterwards.
    id = AudioEngine::play2d(path);
    EXPECT_TRUE(waitPlaying(id));
}

} // namespace
} // namespace test
} // namespace pellum2d
