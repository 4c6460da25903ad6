// Base64 decoding, including the lenient handling of bytes outside the alphabet.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/base64.h"

using namespace pellum2d;

namespace {

// The pointer refers to the string's own storage and is valid only while that string lives. A
// temporary argument lasts until the end of the full call expression, which is long enough here.
const unsigned char* bytesOf(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

} // namespace

// Four symbols carry 6 bits each and make three bytes. "TWFu" has the values 19, 22, 5 and 46,
// which regroup into 0x4D 0x61 0x6E, or "Man". Texts with zero bytes are given an explicit length
// so that they are not cut short.
TEST(Base64, DecodesValidText)
{
    const struct {
        const char* label;
        std::string text;
        std::string decoded;
    } cases[] = {
        {"three bytes", "TWFu", "Man"},
        {"two bytes", "TWE=", "Ma"},
        {"one byte", "TQ==", "M"},
        {"longer", "aGVsbG8gd29ybGQ=", "hello world"},
        {"every symbol", "+/+/", "\xfb\xff\xbf"},
        {"spaces and line breaks skipped", "TW\nFu\r\n TWE =", "ManMa"},
        {"zero bytes skipped", std::string("TW\0Fu", 5), "Man"},
        {"text after padding ignored", "TQ==TWFu", "M"},
        {"missing padding drops the tail", "TWFuTW", "Man"},
        {"binary", "AAEC/w==", std::string("\x00\x01\x02\xff", 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        unsigned char* out = nullptr;
        int length = base64Decode(bytesOf(c.text), static_cast<unsigned int>(c.text.size()), &out);
        ASSERT_EQ(length, static_cast<int>(c.decoded.size()));
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), static_cast<size_t>(length)), c.decoded);
        // The decoder allocates the buffer and the caller releases it with free().
        free(out);
    }
}

TEST(Base64, NothingDecodedGivesNoBuffer)
{
    for (const std::string text : {"", "====", "\n\n", "AB"}) {
        SCOPED_TRACE(text);
        // A non-null marker that is never dereferenced: finding null afterwards proves that the
        // decoder set the pointer itself.
        unsigned char* out = reinterpret_cast<unsigned char*>(1);
        EXPECT_EQ(base64Decode(bytesOf(text), static_cast<unsigned int>(text.size()), &out), 0);
        EXPECT_EQ(out, nullptr);
    }
}

TEST(Base64, SingleValueBeforePaddingIsAnError)
{
    // "TWFu" gives three bytes, then the lone "T" brings only 6 bits, too few for a byte. The
    // low-level call returns 1 but still counts the 3 bytes already decoded.
    const std::string text = "TWFuT=";
    unsigned char buffer[8] = {0};
    unsigned int count = 99;
    testing::internal::CaptureStderr();
    EXPECT_EQ(_base64Decode(bytesOf(text), static_cast<unsigned int>(text.size()), buffer, &count), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "base64Decode: encoding incomplete: at least 2 bits missing\n");
    EXPECT_EQ(count, 3u);

    unsigned char* out = reinterpret_cast<unsigned char*>(1);
    testing::internal::CaptureStderr();
    // The allocating function turns the same error into length 0 and a null buffer, so the three
    // decoded bytes are not handed out.
    EXPECT_EQ(base64Decode(bytesOf(text), static_cast<unsigned int>(text.size()), &out), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, nullptr);
}

TEST(Base64, EmptyInputGivesZeroBytes)
{
    unsigned char buffer[1];
    // Starts at 99 so that a zero afterwards must have been written by the call.
    unsigned int count = 99;
    EXPECT_EQ(_base64Decode(bytesOf(""), 0, buffer, &count), 0);
    EXPECT_EQ(count, 0u);
}
