// Growable byte buffers: growth steps, the limit and its callbacks, checked writes.
#include <gtest/gtest.h>

#include <vector>

#include "editor-support/middleware/IOBuffer.h"

namespace pellum2d {
namespace middleware {
namespace {

struct SpaceCase {
    const char* name;
    size_t initial;     // capacity at construction
    size_t writePos;    // moved to before the check
    size_t limit;       // 0: none
    size_t request;
    size_t capacity;    // after the check
    size_t writePosAfter;
    bool full;
    int resizeCalls;
};

TEST(IOBufferTest, CheckSpaceGrowsInSteps)
{
    const SpaceCase cases[] = {
        {"one byte on empty", 0, 0, 0, 1, 1024, 0, false, 1},
        {"exactly one step", 0, 0, 0, 1024, 1024, 0, false, 1},
        {"one past a step", 0, 0, 0, 1025, 2048, 0, false, 1},
        {"room already there", 2048, 100, 0, 1948, 2048, 100, false, 0},
        {"counts from the write position", 2048, 2000, 0, 100, 3072, 2000, false, 1},
        {"limit passed, small buffer grows", 100, 90, 100, 20, 1024, 0, true, 1},
        {"limit passed, buffer large enough", 200, 90, 100, 20, 200, 0, true, 0},
        {"limit reached exactly", 200, 90, 100, 10, 200, 90, false, 0},
        // A single-precision quotient would round this down to 16,777,216 bytes.
        {"above 16 MiB", 0, 0, 0, 16777217, 16778240, 0, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IOBuffer buffer(c.initial);
        buffer.move(c.writePos);
        buffer.setMaxSize(c.limit);
        int fullCalls = 0;
        int resizeCalls = 0;
        buffer.setFullCallback([&] { ++fullCalls; });
        buffer.setResizeCallback([&] { ++resizeCalls; });
        EXPECT_EQ(buffer.checkSpace(c.request, true), c.full);
        EXPECT_EQ(buffer.getCapacity(), c.capacity);
        EXPECT_EQ(buffer.getCurPos(), c.writePosAfter);
        EXPECT_EQ(fullCalls, c.full ? 1 : 0);
        EXPECT_EQ(resizeCalls, c.resizeCalls);
        // There is always room for the request at the write position.
        EXPECT_GE(buffer.getCapacity(), buffer.getCurPos() + c.request);
    }
}

TEST(IOBufferTest, ResizeKeepsBytesOnlyWhenAsked)
{
    for (bool needCopy : {true, false}) {
        SCOPED_TRACE(needCopy ? "copy" : "no copy");
        IOBuffer buffer(8);
        buffer.writeUint32(0xA1B2C3D4u);
        buffer.resize(4096, needCopy);
        EXPECT_EQ(buffer.getCapacity(), 4096u);
        EXPECT_EQ(buffer.getCurPos(), 4u);
        if (needCopy) {
            uint32_t word = 0;
            std::memcpy(&word, buffer.getBuffer(), 4);
            EXPECT_EQ(word, 0xA1B2C3D4u);
        }
    }
}

TEST(IOBufferTest, WritesThatDoNotFitAreDroppedAndFlagged)
{
    IOBuffer buffer(10);
    buffer.writeFloat32(1.5f);
    buffer.writeUint32(7);
    EXPECT_FALSE(buffer.isOutRange());
    EXPECT_EQ(buffer.getCurPos(), 8u);
    buffer.writeUint32(9);  // 8 + 4 > 10
    EXPECT_TRUE(buffer.isOutRange());
    EXPECT_EQ(buffer.getCurPos(), 8u);
    buffer.writeUint16(0xBEEF);  // still fits: the flag does not stop later writes
    EXPECT_EQ(buffer.getCurPos(), 10u);

    // Positional writes leave the cursor; a cursor move that does not fit leaves it too.
    IOBuffer other(8);
    other.writeAt<uint32_t>(4, 0x01020304u);
    EXPECT_EQ(other.getCurPos(), 0u);
    EXPECT_FALSE(other.isOutRange());
    other.writeAt<uint32_t>(5, 1u);
    EXPECT_TRUE(other.isOutRange());
    other.move(9);
    EXPECT_EQ(other.getCurPos(), 0u);

    // Shrinking or equal resizes change nothing, not even the flag; a real growth clears it.
    other.resize(8, true);
    other.resize(4, true);
    EXPECT_EQ(other.getCapacity(), 8u);
    EXPECT_TRUE(other.isOutRange());
    other.resize(16, true);
    EXPECT_FALSE(other.isOutRange());
    uint32_t word = 0;
    std::memcpy(&word, other.getBuffer() + 4, 4);
    EXPECT_EQ(word, 0x01020304u);
}

TEST(IOBufferTest, ReadsBackWhatWasWritten)
{
    IOBuffer buffer;
    EXPECT_EQ(buffer.getCapacity(), 0u);
    buffer.writeUint32(1);  // no memory yet
    EXPECT_TRUE(buffer.isOutRange());
    buffer.checkSpace(12, true);
    buffer.writeUint32(42);
    buffer.writeFloat32(0.25f);
    EXPECT_EQ(buffer.read<uint32_t>(), 42u);
    EXPECT_EQ(buffer.read<float>(), 0.25f);
    EXPECT_FALSE(buffer.isOutRange());
    EXPECT_EQ(buffer.read<uint32_t>(), 0u);  // past the written bytes
    EXPECT_TRUE(buffer.isOutRange());
    buffer.reset();
    EXPECT_EQ(buffer.getCurPos(), 0u);
    EXPECT_EQ(buffer.getReadPos(), 0u);
    EXPECT_EQ(buffer.getCapacity(), 1024u);
}

} // namespace
} // namespace middleware
} // namespace pellum2d
