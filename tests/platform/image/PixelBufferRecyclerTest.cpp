// The pixel buffer recycler: freed buffers come back for the next request of their size, the
// bound in bytes holds (the oldest go first), idle buffers go, a closed recycler keeps nothing, many threads
// can take and give at once, and a decode takes a kept buffer yet gives identical pixels.
#include "platform/image/PMPixelBufferRecycler.h"

#include "ImageTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unistd.h>
#include <vector>

namespace pellum2d {
namespace {

constexpr size_t kSize = PixelBufferRecycler::kMinimumSize;

void* block(size_t size) { return malloc(size); }

TEST(PixelBufferRecycler, GivesBackABufferOnlyForItsOwnSize)
{
    PixelBufferRecycler recycler(8 * kSize);
    recycler.open();
    void* a = block(kSize);
    recycler.give(a, kSize);
    EXPECT_EQ(recycler.heldBytes(), kSize);
    EXPECT_EQ(recycler.take(kSize + 1), nullptr);
    EXPECT_EQ(recycler.take(kSize - 1), nullptr);
    EXPECT_EQ(recycler.take(kSize), a);
    EXPECT_EQ(recycler.take(kSize), nullptr);
    EXPECT_EQ(recycler.heldBytes(), 0u);
    free(a);
}

TEST(PixelBufferRecycler, KeepsNothingItShouldNot)
{
    PixelBufferRecycler recycler(4 * kSize);
    // Closed at first.
    recycler.give(block(kSize), kSize);
    EXPECT_EQ(recycler.heldCount(), 0u);
    recycler.open();
    const struct {
        const char* what;
        size_t allocated;
        size_t claimed;
    } cases[] = {
        {"smaller than the minimum", kSize - 1, kSize - 1},
        {"larger than the bound", 4 * kSize + 1, 4 * kSize + 1},
        {"a block smaller than it claims", kSize, 2 * kSize},
    };
    for (const auto& c : cases) {
        recycler.give(block(c.allocated), c.claimed);
        EXPECT_EQ(recycler.heldCount(), 0u) << c.what;
    }
    recycler.give(nullptr, kSize);
    EXPECT_EQ(recycler.heldCount(), 0u);
}

TEST(PixelBufferRecycler, TheOldestMakeRoomWithinTheBound)
{
    PixelBufferRecycler recycler(3 * kSize);
    recycler.open();
    std::vector<void*> given;
    for (int i = 0; i < 4; ++i) {
        given.push_back(block(kSize));
        recycler.give(given.back(), kSize);
        EXPECT_LE(recycler.heldBytes(), 3 * kSize);
    }
    EXPECT_EQ(recycler.heldCount(), 3u);
    // One larger buffer pushes out as many as it needs, oldest first.
    void* large = block(2 * kSize);
    recycler.give(large, 2 * kSize);
    EXPECT_EQ(recycler.heldBytes(), 3 * kSize);
    EXPECT_EQ(recycler.take(kSize), given[3]);
    EXPECT_EQ(recycler.take(kSize), nullptr);
    EXPECT_EQ(recycler.take(2 * kSize), large);
    free(given[3]);
    free(large);
}

TEST(PixelBufferRecycler, ClosingFreesWhatItHoldsAndRefusesMore)
{
    PixelBufferRecycler recycler(4 * kSize);
    recycler.open();
    recycler.give(block(kSize), kSize);
    recycler.give(block(2 * kSize), 2 * kSize);
    EXPECT_EQ(recycler.heldBytes(), 3 * kSize);
    recycler.close();
    EXPECT_EQ(recycler.heldBytes(), 0u);
    EXPECT_EQ(recycler.take(kSize), nullptr);
    recycler.give(block(kSize), kSize);
    EXPECT_EQ(recycler.heldCount(), 0u);
    recycler.open();
    recycler.give(block(kSize), kSize);
    EXPECT_EQ(recycler.heldCount(), 1u);
    // The destructor frees the rest (a leak checker would tell).
}

TEST(PixelBufferRecycler, BuffersNoDecodeTookGoAfterTheIdleLimit)
{
    PixelBufferRecycler recycler(4 * kSize);
    recycler.open();
    const auto givenAt = PixelBufferRecycler::Clock::now();
    recycler.give(block(kSize), kSize);
    recycler.give(block(2 * kSize), 2 * kSize);
    recycler.releaseIdle(givenAt);
    EXPECT_EQ(recycler.heldBytes(), 3 * kSize);
    // Long after: both go, and what is given afterwards is kept again.
    recycler.releaseIdle(givenAt + PixelBufferRecycler::kIdleLimit + std::chrono::seconds(1));
    EXPECT_EQ(recycler.heldBytes(), 0u);
    EXPECT_EQ(recycler.take(kSize), nullptr);
    recycler.give(block(kSize), kSize);
    EXPECT_EQ(recycler.heldCount(), 1u);
}

// Threads take or allocate, fill the whole buffer with their own mark, check it and give it
// back: a buffer handed to two owners at once, or lost bookkeeping, shows up as a wrong byte
// or a wrong total.
TEST(PixelBufferRecycler, ManyThreadsTakeAndGiveAtOnce)
{
    const size_t sizes[] = {kSize, 2 * kSize};
    PixelBufferRecycler recycler(5 * kSize);
    recycler.open();
    std::atomic<int> taken{0};
    std::atomic<int> damaged{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                const size_t size = sizes[(t + i) % 2];
                auto* data = recycler.take(size);
                if (data) {
                    ++taken;
                } else {
                    data = static_cast<unsigned char*>(malloc(size));
                }
                const unsigned char mark = static_cast<unsigned char>(t * 31 + i);
                memset(data, mark, size);
                std::this_thread::yield();
                if (data[0] != mark || data[size / 2] != mark || data[size - 1] != mark) ++damaged;
                recycler.give(data, size);
                EXPECT_LE(recycler.heldBytes(), 5 * kSize);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(damaged.load(), 0);
    EXPECT_GT(taken.load(), 0);
    const size_t held = recycler.heldBytes();
    size_t drained = 0;
    for (const size_t size : sizes) {
        while (unsigned char* data = recycler.take(size)) {
            drained += size;
            free(data);
        }
    }
    EXPECT_EQ(drained, held);
    EXPECT_EQ(recycler.heldBytes(), 0u);
}

class PixelBufferReuseTest : public test::ImageTest {
protected:
    void TearDown() override
    {
        PixelBufferRecycler::getInstance()->close();
        test::ImageTest::TearDown();
    }
};

// A decode into a kept buffer that still holds another picture's bytes gives the same pixels
// as one into fresh memory, whatever the format.
TEST_F(PixelBufferReuseTest, ADecodeIntoAKeptBufferGivesIdenticalPixels)
{
    constexpr int kSide = 512;
    std::vector<unsigned char> pixels(static_cast<size_t>(kSide) * kSide * 4);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 7 + i / 4096);
    Image source;
    ASSERT_TRUE(source.initWithRawData(pixels.data(), static_cast<ssize_t>(pixels.size()), kSide, kSide, 8));
    const struct {
        const char* file;
        bool alpha;
    } cases[] = {{"recycled.png", true}, {"recycled.jpg", false}};
    for (const auto& c : cases) {
        // Named after the process: test programs of other build trees may run beside this one.
        const std::string path = testing::TempDir() + std::to_string(getpid()) + "-" + c.file;
        ASSERT_TRUE(source.saveToFile(path, !c.alpha)) << c.file;
        Image fresh;
        ASSERT_TRUE(fresh.initWithImageFile(path)) << c.file;
        const std::vector<unsigned char> expected(fresh.getData(), fresh.getData() + fresh.getDataLen());

        PixelBufferRecycler* recycler = PixelBufferRecycler::getInstance();
        recycler->open();
        // A kept buffer of the right size, full of other bytes.
        auto* kept = static_cast<unsigned char*>(malloc(expected.size()));
        memset(kept, 0xA5, expected.size());
        recycler->give(kept, expected.size());
        Image again;
        ASSERT_TRUE(again.initWithImageFile(path)) << c.file;
        EXPECT_EQ(again.getData(), kept) << c.file;
        EXPECT_EQ(recycler->heldCount(), 0u) << c.file;
        EXPECT_TRUE(std::vector<unsigned char>(again.getData(), again.getData() + again.getDataLen()) == expected)
            << c.file;
        recycler->close();
        std::remove(path.c_str());
    }
}

} // namespace
} // namespace pellum2d
