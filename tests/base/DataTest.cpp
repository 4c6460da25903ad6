// Data: ownership of the byte buffer through copies, moves and hand-overs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/PMData.h"

using namespace pellum2d;

namespace {

// Copies the characters without a terminating NUL, so the matching size is strlen(text): "moved"
// gives 5 bytes. The memory must come from malloc, because a buffer taken back from Data is
// released with free.
unsigned char* heapBytes(const char* text)
{
    auto* bytes = static_cast<unsigned char*>(malloc(strlen(text)));
    memcpy(bytes, text, strlen(text));
    return bytes;
}

// The buffer has no terminator, so the string is built from pointer and size together.
std::string contents(const Data& data)
{
    return std::string(reinterpret_cast<const char*>(data.getBytes()), static_cast<size_t>(data.getSize()));
}

} // namespace

TEST(Data, DefaultAndNullAreEmpty)
{
    Data data;
    EXPECT_EQ(data.getBytes(), nullptr);
    EXPECT_EQ(data.getSize(), 0);
    EXPECT_TRUE(data.isNull());
    EXPECT_TRUE(Data::Null.isNull());
}

TEST(Data, CopyMakesAnIndependentBuffer)
{
    Data source;
    source.copy(reinterpret_cast<const unsigned char*>("abc"), 3);
    Data copy(source);
    // Different addresses show a deep copy. The write to the copy below then has to leave the
    // source's "abc" alone.
    ASSERT_NE(copy.getBytes(), source.getBytes());
    copy.getBytes()[0] = 'X';
    EXPECT_EQ(contents(source), "abc");
    EXPECT_EQ(contents(copy), "Xbc");

    Data assigned;
    assigned = source;
    EXPECT_EQ(contents(assigned), "abc");
    EXPECT_TRUE(Data(Data()).isNull());
}

TEST(Data, CopyEdgeCases)
{
    const struct {
        const char* label;
        const unsigned char* bytes;
        ssize_t size;
        bool isNull;
    } cases[] = {
        {"zero size", reinterpret_cast<const unsigned char*>("x"), 0, true},
        {"negative size", reinterpret_cast<const unsigned char*>("x"), -4, true},
        {"null bytes", nullptr, 8, true},
        {"one byte", reinterpret_cast<const unsigned char*>("x"), 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Data data;
        // Starting with 8 bytes makes the refused copies prove more: they must drop the old
        // contents, not just leave them in place.
        data.copy(reinterpret_cast<const unsigned char*>("previous"), 8);
        data.copy(c.bytes, c.size);
        EXPECT_EQ(data.isNull(), c.isNull);
        if (c.isNull) {
            EXPECT_EQ(data.getSize(), 0);
        }
    }

    // Copying from its own bytes keeps them.
    Data self;
    self.copy(reinterpret_cast<const unsigned char*>("self"), 4);
    // The source range lies inside the buffer being replaced, so its bytes must be read before
    // that buffer is released. Three bytes from offset 1 of "self" give "elf".
    self.copy(self.getBytes() + 1, 3);
    EXPECT_EQ(contents(self), "elf");
}

TEST(Data, MovesLeaveTheSourceEmpty)
{
    Data source;
    source.fastSet(heapBytes("moved"), 5);
    // Kept to show that the move passes on this very allocation and does not duplicate it.
    unsigned char* bytes = source.getBytes();
    Data constructed(std::move(source));
    EXPECT_EQ(source.getBytes(), nullptr);
    EXPECT_EQ(source.getSize(), 0);
    EXPECT_EQ(constructed.getBytes(), bytes);

    Data assigned;
    // The target owns a buffer of its own here, so the move assignment has something to replace.
    assigned.fastSet(heapBytes("old"), 3);
    assigned = std::move(constructed);
    EXPECT_TRUE(constructed.isNull());
    EXPECT_EQ(contents(assigned), "moved");
}

TEST(Data, FastSetAndTakeBufferHandOverOwnership)
{
    Data data;
    unsigned char* bytes = heapBytes("owned");
    data.fastSet(bytes, 5);
    EXPECT_EQ(data.getBytes(), bytes);

    // Starts at a value no buffer can have, so the 5 read later must have been written by
    // takeBuffer.
    ssize_t size = -1;
    unsigned char* taken = data.takeBuffer(&size);
    EXPECT_EQ(taken, bytes);
    EXPECT_EQ(size, 5);
    EXPECT_TRUE(data.isNull());
    EXPECT_EQ(data.getBytes(), nullptr);
    // Data no longer owns the bytes after the hand-over, so the caller has to free them.
    free(taken);

    data.fastSet(heapBytes("again"), 5);
    // The size argument may be left out.
    free(data.takeBuffer());
    EXPECT_TRUE(data.isNull());

    data.fastSet(heapBytes("cleared"), 7);
    data.clear();
    EXPECT_TRUE(data.isNull());
}
