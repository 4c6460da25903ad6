// ZipUtils against streams written by Python's zlib and gzip modules (see
// fixtures/make_zip_fixtures.py), including damaged and truncated copies of them.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FixtureFile.h"
#include "base/ZipUtils.h"

using namespace pellum2d;
using pellum2d::test::readFixture;

namespace {

// Inflates stored zlib, gzip and PMZ streams and compares the result with the original text or
// with a recorded length and CRC. Damaged variants are made in memory by cutting or changing bytes
// of good fixtures, so each differs from a valid stream in a known place. The calls report failure
// differently: the length-returning form gives 0 and a null buffer, the status form a code other
// than Z_OK, and the PMZ form -1 and a null buffer. Output buffers come from the C heap and are
// released with free.
struct Checksum {
    unsigned long length = 0;
    unsigned long crc = 0;
};

// The file holds a decimal length and a hexadecimal CRC. The added NUL ends the text for sscanf,
// which would otherwise read past the vector. A field that can't be parsed stays 0.
Checksum readChecksum(const std::string& name)
{
    std::vector<unsigned char> text = readFixture(name);
    text.push_back('\0');
    Checksum sum;
    sscanf(reinterpret_cast<const char*>(text.data()), "%lu %lx", &sum.length, &sum.crc);
    return sum;
}

// The inner call with Z_NULL returns zlib's starting value for a CRC, which the outer call then
// extends over the bytes.
unsigned long crcOf(const unsigned char* bytes, size_t length)
{
    return crc32(crc32(0L, Z_NULL, 0), bytes, static_cast<uInt>(length));
}

// Copies by length, so NUL bytes inside the data survive. The length must not be negative, since
// the cast would turn it into a huge size.
std::string asText(const unsigned char* bytes, ssize_t length)
{
    return std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
}

// Inflates with the length-returning form and checks that failure leaves nothing behind.
ssize_t inflateOrNothing(std::vector<unsigned char> input, ssize_t hint, std::string* out)
{
    // A pointer that isn't null, so the check below shows that the call itself cleared it. It must
    // not be freed or read.
    unsigned char* buffer = reinterpret_cast<unsigned char*>(1);
    ssize_t length = ZipUtils::inflateMemoryWithHint(input.data(), static_cast<ssize_t>(input.size()), &buffer, hint);
    // Zero covers both a failure and a valid stream with no content; in neither case is there a
    // buffer to free, and out is left unchanged.
    if (length == 0) {
        EXPECT_EQ(buffer, nullptr);
        return 0;
    }
    *out = asText(buffer, length);
    free(buffer);
    return length;
}

} // namespace

TEST(ZipUtils, BufferKindDetection)
{
    // Two bytes are enough to recognise gzip, in the order 1F 8B. PMZ needs a full 16-byte header,
    // so the same magic with 15 bytes is refused, and its fourth byte must be '!' or 'p'.
    const struct {
        const char* label;
        std::vector<unsigned char> bytes;
        bool gzip;
        bool pmz;
    } cases[] = {
        {"empty", {}, false, false},
        {"single 0x1F", {0x1F}, false, false},
        {"gzip magic", {0x1F, 0x8B}, true, false},
        {"reversed magic", {0x8B, 0x1F}, false, false},
        {"PMZ! 15 bytes", {'P', 'M', 'Z', '!', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false, false},
        {"PMZ! 16 bytes", {'P', 'M', 'Z', '!', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false, true},
        {"PMZp 16 bytes", {'P', 'M', 'Z', 'p', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false, true},
        {"PMZx 16 bytes", {'P', 'M', 'Z', 'x', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto size = static_cast<ssize_t>(c.bytes.size());
        EXPECT_EQ(ZipUtils::isGZipBuffer(c.bytes.data(), size), c.gzip);
        EXPECT_EQ(ZipUtils::isPMZBuffer(c.bytes.data(), size), c.pmz);
    }
    // The sizes given would be sufficient, so these calls check the null pointer alone.
    EXPECT_FALSE(ZipUtils::isGZipBuffer(nullptr, 2));
    EXPECT_FALSE(ZipUtils::isPMZBuffer(nullptr, 16));
}

TEST(ZipUtils, InflatesZlibAndGzipStreams)
{
    const std::vector<unsigned char> expected = readFixture("text.txt");
    ASSERT_FALSE(expected.empty());
    for (const char* name : {"text.zlib", "text.gz"}) {
        SCOPED_TRACE(name);
        std::vector<unsigned char> input = readFixture(name);
        unsigned char* out = nullptr;
        ssize_t length = ZipUtils::inflateMemory(input.data(), static_cast<ssize_t>(input.size()), &out);
        // Stops the test on a length mismatch, because the memcmp below reads expected.size()
        // bytes from out.
        ASSERT_EQ(length, static_cast<ssize_t>(expected.size()));
        EXPECT_EQ(0, memcmp(out, expected.data(), expected.size()));
        free(out);
        // A tiny hint makes the buffer double many times over.
        std::string small;
        EXPECT_EQ(inflateOrNothing(input, 1, &small), static_cast<ssize_t>(expected.size()));
        EXPECT_EQ(small, asText(expected.data(), static_cast<ssize_t>(expected.size())));
    }
}

TEST(ZipUtils, EmptyOutputHandsBackNoBuffer)
{
    std::vector<unsigned char> input = readFixture("empty.gz");
    ASSERT_FALSE(input.empty());
    unsigned char* raw = nullptr;
    ssize_t rawLength = -1;
    // The status form can tell an empty result from a failure: it gives Z_OK with length 0. The
    // length-returning form below gives plain 0 for both.
    EXPECT_EQ(ZipUtils::inflateMemoryWithHint(input.data(), static_cast<ssize_t>(input.size()), &raw, &rawLength, 64),
              Z_OK);
    EXPECT_EQ(rawLength, 0);
    free(raw);
    std::string out;
    EXPECT_EQ(inflateOrNothing(input, 64, &out), 0);
}

TEST(ZipUtils, OutputLargerThanTheFirstBufferGrowsIt)
{
    std::vector<unsigned char> input = readFixture("big.gz");
    const Checksum sum = readChecksum("big.crc");
    // Guards the fixture: if it fitted into the 256 KiB first buffer, the growth path would not
    // run and the test would prove nothing.
    ASSERT_GT(sum.length, 256u * 1024u);
    unsigned char* out = nullptr;
    ssize_t outLength = 0;
    int status = ZipUtils::inflateMemoryWithHint(input.data(), static_cast<ssize_t>(input.size()), &out,
                                                 &outLength, 256 * 1024);
    EXPECT_EQ(status, Z_OK);
    ASSERT_EQ(static_cast<unsigned long>(outLength), sum.length);
    EXPECT_EQ(crcOf(out, static_cast<size_t>(outLength)), sum.crc);
    free(out);
}

TEST(ZipUtils, DamagedStreamsFailWithoutOutput)
{
    const std::vector<unsigned char> gz = readFixture("text.gz");
    const std::vector<unsigned char> zl = readFixture("text.zlib");
    // Takes the vector by value, so the shared fixture stays whole for the next case.
    auto truncated = [](std::vector<unsigned char> v, size_t keep) {
        v.resize(keep);
        return v;
    };
    // XOR with a nonzero mask guarantees that the byte really changes, whatever the fixture holds
    // there.
    auto flipped = [](std::vector<unsigned char> v, size_t at) {
        v[at] ^= 0x5A;
        return v;
    };
    // A gzip stream ends in eight bytes, four of CRC and then four of length, so size - 6 hits the
    // CRC. A zlib stream ends in a four-byte checksum. Cutting or changing just these leaves the
    // compressed data intact, so the failure must come from the check at the end. Flipping byte 0
    // of the zlib stream changes its method number from 8 to 2.
    const struct {
        const char* label;
        std::vector<unsigned char> input;
    } cases[] = {
        {"empty", {}},
        {"not compressed", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}},
        {"gzip header only", truncated(gz, 10)},
        {"gzip cut in the middle", truncated(gz, gz.size() / 2)},
        {"gzip without its trailer", truncated(gz, gz.size() - 8)},
        {"zlib cut in the middle", truncated(zl, zl.size() / 2)},
        {"zlib without its checksum", truncated(zl, zl.size() - 4)},
        {"zlib bad checksum", flipped(zl, zl.size() - 1)},
        {"zlib bad header", flipped(zl, 0)},
        {"gzip bad crc", flipped(gz, gz.size() - 6)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string out;
        EXPECT_EQ(inflateOrNothing(c.input, 1024, &out), 0);
        // The status form reports the failure and still hands over its buffer.
        unsigned char* buffer = nullptr;
        ssize_t length = -1;
        std::vector<unsigned char> input = c.input;
        EXPECT_NE(ZipUtils::inflateMemoryWithHint(input.data(), static_cast<ssize_t>(input.size()), &buffer,
                                                  &length, 16),
                  Z_OK);
        // Needed even after a failure, since in this form the caller owns whatever buffer was
        // handed over.
        free(buffer);
    }
}

TEST(ZipUtils, InflatesPlainAndScrambledPMZ)
{
    const std::vector<unsigned char> text = readFixture("text.txt");
    const Checksum noisy = readChecksum("noisy.crc");
    // The first case takes its expected values from the plain text fixture, the other two from one
    // checksum file, so the scrambled and unscrambled containers must inflate to the same content.
    const struct {
        const char* label;
        const char* file;
        unsigned long length;
        unsigned long crc;
    } cases[] = {
        {"plain version 2", "text_v2.pmz", text.size(), crcOf(text.data(), text.size())},
        {"plain, long stream", "noisy.pmz", noisy.length, noisy.crc},
        {"scrambled, long stream", "noisy_scrambled.pmz", noisy.length, noisy.crc},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Loaded anew for each case because the call takes a writable buffer.
        std::vector<unsigned char> input = readFixture(c.file);
        ASSERT_TRUE(ZipUtils::isPMZBuffer(input.data(), static_cast<ssize_t>(input.size())));
        unsigned char* out = nullptr;
        int length = ZipUtils::inflatePMZBuffer(input.data(), static_cast<ssize_t>(input.size()), &out);
        ASSERT_EQ(static_cast<unsigned long>(length), c.length);
        EXPECT_EQ(crcOf(out, static_cast<size_t>(length)), c.crc);
        free(out);
    }
}

TEST(ZipUtils, RejectsBadPMZContainers)
{
    const std::vector<unsigned char> plain = readFixture("text_v2.pmz");
    const std::vector<unsigned char> scrambled = readFixture("noisy_scrambled.pmz");
    // Returns a changed copy, so calls can be nested to set two bytes, as the absurd length case
    // does.
    auto with = [](std::vector<unsigned char> v, size_t at, unsigned char byte) {
        v[at] = byte;
        return v;
    };
    auto truncated = [](std::vector<unsigned char> v, size_t keep) {
        v.resize(keep);
        return v;
    };
    // Offsets refer to the 16-byte header: the magic ends at byte 3, byte 5 belongs to the
    // compression type, byte 7 to the version, and bytes 12 to 15 hold the inflated length with
    // the highest byte first. Setting 12 and 13 to 7F FF therefore claims about 2 GiB. The claimed
    // length must match exactly, as one byte more or less is refused. Byte 20 lies in the stream,
    // just after the header.
    const struct {
        const char* label;
        std::vector<unsigned char> input;
    } cases[] = {
        {"version 3", readFixture("text_v3.pmz")},
        {"compression type 1", with(plain, 5, 1)},
        {"scrambled version 1", with(scrambled, 7, 1)},
        {"scrambled compression type 1", with(scrambled, 5, 1)},
        {"unknown magic", with(plain, 3, 'x')},
        {"header length too small", with(plain, 15, static_cast<unsigned char>(plain[15] - 1))},
        {"header length too large", with(plain, 15, static_cast<unsigned char>(plain[15] + 1))},
        {"header length absurd", with(with(plain, 12, 0x7F), 13, 0xFF)},
        {"stream cut", truncated(plain, plain.size() - 10)},
        {"header only", truncated(plain, 16)},
        {"stream damaged", with(plain, 20, static_cast<unsigned char>(plain[20] ^ 0xFF))},
        {"scrambled stream cut", truncated(scrambled, scrambled.size() / 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<unsigned char> input = c.input;
        // Preset to something other than null, so the check below shows that a refused container
        // clears the pointer.
        unsigned char* out = reinterpret_cast<unsigned char*>(1);
        EXPECT_EQ(ZipUtils::inflatePMZBuffer(input.data(), static_cast<ssize_t>(input.size()), &out), -1);
        EXPECT_EQ(out, nullptr);
    }
}

TEST(ZipUtils, DecodeEncodedPvrIsItsOwnInverseAndSparesUnscrambledWords)
{
    // Gives 709 words. The first 512 are all scrambled, then one in every 64, at 512, 576, 640 and
    // 704, so 516 in total. The extra 5 make the tail end in the middle of a step.
    const size_t count = 512 + 64 * 3 + 5;
    std::vector<unsigned int> words(count);
    // The multiplier is odd, so the low 32 bits differ for every index, and a word moved to
    // another place would be noticed.
    for (size_t i = 0; i < count; ++i) words[i] = static_cast<unsigned int>(i * 2654435761u);
    std::vector<unsigned int> scrambled = words;
    ZipUtils::decodeEncodedPvr(scrambled.data(), static_cast<ssize_t>(count));
    size_t changed = 0;
    for (size_t i = 0; i < count; ++i) {
        const bool covered = i < 512 || (i - 512) % 64 == 0;
        if (!covered) {
            EXPECT_EQ(scrambled[i], words[i]) << "word " << i;
        } else if (scrambled[i] != words[i]) {
            ++changed;
        }
    }
    // Not all 516 are required to change, because a word may by chance come out the same.
    EXPECT_GT(changed, 500u);
    // A second pass with the same call must restore each word, including those in the tail.
    ZipUtils::decodeEncodedPvr(scrambled.data(), static_cast<ssize_t>(count));
    EXPECT_EQ(scrambled, words);
}

TEST(ZipUtils, InflationStopsAtTheLimit)
{
    std::vector<unsigned char> gz = readFixture("big.gz");
    std::vector<unsigned char> pmz = readFixture("noisy.pmz");
    const Checksum big = readChecksum("big.crc");
    const Checksum noisy = readChecksum("noisy.crc");
    // The limit is shared by all users of ZipUtils, so it is put back at the end. The checks in
    // the loop are EXPECT rather than ASSERT, which would return early and leave the small limit
    // in force for later tests.
    const ssize_t saved = ZipUtils::getMaxInflatedSize();
    // Tries a limit one byte below the real size, which must fail, and one equal to it, which must
    // pass, so the limit is inclusive.
    for (const long slack : {-1L, 0L}) {
        SCOPED_TRACE(slack);
        const bool fits = slack == 0;
        ZipUtils::setMaxInflatedSize(static_cast<ssize_t>(big.length) + slack);
        std::string out;
        EXPECT_EQ(inflateOrNothing(gz, 1024, &out), fits ? static_cast<ssize_t>(big.length) : 0);

        ZipUtils::setMaxInflatedSize(static_cast<ssize_t>(noisy.length) + slack);
        // A new copy for each round keeps pmz unchanged, whatever the call writes into its input.
        std::vector<unsigned char> container = pmz;
        unsigned char* inflated = nullptr;
        const int length = ZipUtils::inflatePMZBuffer(container.data(), static_cast<ssize_t>(container.size()), &inflated);
        EXPECT_EQ(length, fits ? static_cast<int>(noisy.length) : -1);
        EXPECT_EQ(inflated != nullptr, fits);
        free(inflated);
    }
    ZipUtils::setMaxInflatedSize(saved);
}
