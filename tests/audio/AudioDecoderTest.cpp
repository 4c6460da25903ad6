// The decoder: 16-bit frames of a file written by the test, the zero-filled tail of a short
// read, and the refusals of bad requests.
#include <gtest/gtest.h>

#include "audio/linux/AudioDecoder.h"
#include "AudioTestSupport.h"
#include "support/Capture.h"

namespace pellum2d {
namespace test {
namespace {

// Writes small wave files and reads them back through AudioDecoder, covering the normal path of
// open, seek and read as well as the refusals. The samples carry their frame number, positive on
// the left and negative on the right, so a wrong offset or swapped channels show up in the values.
// The refusal cases share one decoder and depend on their order.
TEST(AudioDecoderTest, ReadsStereoFramesAndZeroFillsPastTheEnd)
{
    std::string path = AudioOutput::get().dir + "/stereo.wav";
    writeWav(path, 2, 48000, 100, [](uint32_t i, int c) { return static_cast<int16_t>(c == 0 ? i + 1 : -int(i) - 1); });
    AudioDecoder decoder;
    ASSERT_TRUE(decoder.open(path.c_str()));
    EXPECT_EQ(decoder.getTotalFrames(), 100u);
    EXPECT_EQ(decoder.getBytesPerFrame(), 4u);
    EXPECT_EQ(decoder.getSampleRate(), 48000u);
    EXPECT_EQ(decoder.getChannelCount(), 2u);
    ASSERT_TRUE(decoder.seek(90));
    // Room for 20 stereo frames, preset to 7, so a zero found later must have been written by the
    // decoder.
    std::vector<int16_t> pcm(2 * 20, 7);
    // From frame 90 of 100 only 10 frames are left. They fill indices 0 to 19; index 18 is the
    // left sample of frame 99 and so holds 100. The rest must be zeros.
    EXPECT_EQ(decoder.readFixedFrames(20, reinterpret_cast<char*>(pcm.data())), 10u);
    EXPECT_EQ(pcm[0], 91);
    EXPECT_EQ(pcm[1], -91);
    EXPECT_EQ(pcm[18], 100);
    for (size_t i = 20; i < pcm.size(); ++i) {
        EXPECT_EQ(pcm[i], 0) << i;
    }
    EXPECT_EQ(decoder.read(20, reinterpret_cast<char*>(pcm.data())), 0u);
}

// The first two cases need a closed decoder, and the empty path leaves it closed. The
// INVALID_FRAME_INDEX read opens the file, and the cases after it rely on that, so rows cannot be
// moved freely.
TEST(AudioDecoderTest, RefusesBadRequests)
{
    std::string path = AudioOutput::get().dir + "/mono.wav";
    writeWav(path, 1, kRate, 10, [](uint32_t i, int) { return tone(i); });
    AudioDecoder decoder;
    char buffer[64];
    struct Case {
        std::function<bool()> call;
        const char* message;
    } cases[] = {
        {[&] { return decoder.read(1, buffer) == 0; }, "(!isOpened()) failed, message: decoder isn't openned"},
        {[&] { return !decoder.seek(0); }, "(!isOpened()) failed, message: decoder isn't openned"},
        {[&] { return !decoder.open(""); }, "(path == nullptr || strlen(path) == 0) failed, message: Invalid path!"},
        {[&] { return decoder.open(path.c_str()) && decoder.read(AudioDecoder::INVALID_FRAME_INDEX, buffer) == 0; },
         "(framesToRead == INVALID_FRAME_INDEX) failed, message: frameToRead is INVALID_FRAME_INDEX"},
        {[&] { return decoder.read(0, buffer) == 0; }, "(framesToRead == 0) failed, message: frameToRead is 0"},
        {[&] { return decoder.read(1, nullptr) == 0; }, "(pcmBuf == nullptr) failed, message: pcmBuf is nullptr"},
        {[&] { return !decoder.seek(AudioDecoder::INVALID_FRAME_INDEX); },
         "(frameOffset == INVALID_FRAME_INDEX) failed, message: frameIndex is INVALID_FRAME_INDEX"},
    };
    for (const auto& c : cases) {
        bool refused = false;
        // The call runs inside the capture because the refusal is proved twice: by its return
        // value and by the logged condition and message.
        auto out = capture([&] { refused = c.call(); });
        EXPECT_TRUE(refused) << c.message;
        EXPECT_NE(out.out.find(std::string("E/AudioDecoder(")), std::string::npos) << out.out;
        EXPECT_NE(out.out.find(c.message), std::string::npos) << out.out;
    }
}

} // namespace
} // namespace test
} // namespace pellum2d
