// xxtea_decrypt against cipher texts made by the npm package xxtea-node (see
// fixtures/make_xxtea_fixtures.js).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "FixtureFile.h"
#include "base/ZipUtils.h"
#include "base/xxtea.h"

using namespace pellum2d;
using pellum2d::test::readFixture;

namespace {

// Decrypts stored cipher texts and compares them with the stored plain texts, then feeds in
// damaged input that must be refused. Each case is three fixture files with a common base name,
// loaded together. A successful call returns a buffer from the C heap, which the tests release
// with free; a refused one returns null and sets the length to zero.
struct Case {
    std::vector<unsigned char> key;
    std::vector<unsigned char> plain;
    std::vector<unsigned char> cipher;
};

Case loadCase(const std::string& name)
{
    return {readFixture("xxtea/" + name + ".key"), readFixture("xxtea/" + name + ".plain"),
            readFixture("xxtea/" + name + ".enc")};
}

// Passes the sizes along with the data, and gives the returned buffer to the caller, who must free
// it.
unsigned char* decrypt(const std::vector<unsigned char>& cipher, const std::vector<unsigned char>& key,
                       uint32_t* length)
{
    return xxtea_decrypt(cipher.data(), static_cast<uint32_t>(cipher.size()), key.data(),
                         static_cast<uint32_t>(key.size()), length);
}

} // namespace

TEST(Xxtea, DecryptsWhatXxteaNodeEncrypted)
{
    // The names cover lengths on both sides of the four-byte word boundary as well as keys of
    // different lengths.
    for (const char* name : {"len1", "len2", "len3", "len4", "len5", "len6", "len7", "len8", "len13", "len1000",
                             "text", "padded_key", "key16", "key20", "gzip_script"}) {
        SCOPED_TRACE(name);
        const Case c = loadCase(name);
        ASSERT_FALSE(c.cipher.empty());
        // Starts at a value that no result should leave in place, so a call that forgets to set
        // the length is noticed.
        uint32_t length = 12345;
        unsigned char* out = decrypt(c.cipher, c.key, &length);
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(length, c.plain.size());
        EXPECT_EQ(std::vector<unsigned char>(out, out + length), c.plain);
        // The byte after the data must be zero, so the buffer has at least length + 1 bytes and
        // can be read as a C string. The length doesn't count that byte.
        EXPECT_EQ(out[length], '\0');
        free(out);
    }
}

TEST(Xxtea, ShortKeyEqualsZeroPaddedKey)
{
    const Case c = loadCase("padded_key");
    std::vector<unsigned char> padded = c.key;
    // XXTEA works with a 16-byte key, so a shorter one has to behave as if zeros followed it.
    padded.resize(16, 0);
    uint32_t shortLength = 0;
    uint32_t paddedLength = 0;
    unsigned char* fromShort = decrypt(c.cipher, c.key, &shortLength);
    unsigned char* fromPadded = decrypt(c.cipher, padded, &paddedLength);
    ASSERT_NE(fromShort, nullptr);
    ASSERT_NE(fromPadded, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(fromShort), shortLength),
              std::string(reinterpret_cast<char*>(fromPadded), paddedLength));
    free(fromShort);
    free(fromPadded);
}

TEST(Xxtea, EncryptedGzipScriptInflates)
{
    const Case c = loadCase("gzip_script");
    uint32_t length = 0;
    unsigned char* clear = decrypt(c.cipher, c.key, &length);
    ASSERT_NE(clear, nullptr);
    ASSERT_TRUE(ZipUtils::isGZipBuffer(clear, length));
    unsigned char* source = nullptr;
    ssize_t sourceLength = ZipUtils::inflateMemory(clear, length, &source);
    std::string expected;
    // Fifty lines of 17 bytes, 850 bytes in all.
    for (int i = 0; i < 50; ++i) expected += "var answer = 42;\n";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(source), static_cast<size_t>(sourceLength)), expected);
    free(source);
    free(clear);
}

TEST(Xxtea, BadInputGivesNull)
{
    const Case text = loadCase("text");
    const Case len1000 = loadCase("len1000");
    // Cuts one whole 32-bit word, so the size stays a multiple of four and can't by itself be the
    // reason for refusal.
    std::vector<unsigned char> truncated(text.cipher.begin(), text.cipher.end() - 4);
    std::vector<unsigned char> damaged = text.cipher;
    // A single flipped bit is enough, because XXTEA mixes the words of the block with one another.
    damaged[damaged.size() - 1] ^= 0x01;
    const std::vector<unsigned char> otherKey = {'w', 'r', 'o', 'n', 'g'};
    const struct {
        const char* label;
        std::vector<unsigned char> cipher;
        std::vector<unsigned char> key;
    } cases[] = {
        {"four bytes", {1, 2, 3, 4}, text.key},
        {"empty", {}, text.key},
        {"wrong key", text.cipher, otherKey},
        {"wrong key, long text", len1000.cipher, otherKey},
        {"truncated", truncated, text.key},
        {"damaged", damaged, text.key},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        uint32_t length = 77;
        unsigned char* out = decrypt(c.cipher, c.key, &length);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(length, 0u);
        free(out);
    }
    uint32_t length = 77;
    // The length claims 16 bytes, so the null pointer itself must be what is refused.
    EXPECT_EQ(xxtea_decrypt(nullptr, 16, text.key.data(), 7, &length), nullptr);
    EXPECT_EQ(length, 0u);
}
