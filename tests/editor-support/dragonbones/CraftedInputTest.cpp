// Crafted data that once took minutes or gigabytes: bones listed children first, and small files
// whose frame index tables would fill gigabytes. Each must load or be refused in bounded time and
// memory. The data is made here, at run time.
#include "DragonBonesTestSupport.h"

#include "../../support/PeakMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

using namespace dragonBones;
using namespace dbtest;

namespace {

constexpr long kMemoryLimitKiB = 200 * 1024;
constexpr std::size_t kAmplifierSize = 520 * 1024;

void report(const char* what, const pellumtest::WorkCost& cost)
{
    std::printf("%s: %.0f ms, peak %ld KiB\n", what, cost.milliseconds, cost.peakGrowthKiB);
}

void expectBounded(const pellumtest::WorkCost& cost)
{
    ASSERT_TRUE(cost.measured);
    EXPECT_TRUE(cost.workSucceeded);
    EXPECT_LT(cost.peakGrowthKiB, kMemoryLimitKiB);
}

// The longest animation there is, whose timelines of two key frames each take a table of
// 32,768 entries.
const char* const kLongAnimation = R"("name":"x","duration":32767)";

} // namespace

TEST(DragonBonesCraftedInput, BonesListedChildrenFirstSortInOrder)
{
    constexpr int kBones = 8000;
    std::string text = R"({"version":"5.5","armature":[{"name":"a","bone":[)";
    for (int i = kBones - 1; i > 0; --i)
        text += "{\"name\":\"b" + std::to_string(i) + "\",\"parent\":\"b" + std::to_string(i - 1) + "\"},";
    text += R"({"name":"b0"}]}]})";
    const auto cost = pellumtest::measureWork([&] {
        TestFactory factory;
        auto* data = factory.parseDragonBonesData(text.c_str(), text.size(), "chain", 1.0f);
        if (data == nullptr) return false;
        const auto& sorted = data->getArmature("a")->sortedBones;
        bool ok = sorted.size() == static_cast<std::size_t>(kBones);
        for (int i = 0; ok && i < kBones; ++i) ok = sorted[i]->name == "b" + std::to_string(i);
        // Built and advanced a frame: the parents found by name, in update order.
        auto* armature = factory.buildArmature("a", "chain");
        if (armature == nullptr) return false;
        armature->advanceTime(0.1f);
        ok = ok && armature->getBones().size() == static_cast<std::size_t>(kBones) &&
             armature->getBones().back()->getParent() == armature->getBones()[kBones - 2];
        armature->dispose();
        return ok;
    });
    expectBounded(cost);
    report("8,000 bones children first", cost);
}

TEST(DragonBonesCraftedInput, JsonFrameIndexAmplifierIsRefused)
{
    // Bone timelines of two empty key frames each, about 30 bytes apiece.
    std::string text = R"({"version":"5.5","armature":[{"name":"a","bone":[{"name":"b"}],"animation":[{)" +
                       std::string(kLongAnimation) + R"(,"bone":[)";
    const std::string timeline = R"({"name":"b","frame":[{},{}]})";
    while (text.size() + timeline.size() + 16 < kAmplifierSize) text += timeline + ",";
    text += timeline + "]}]}]}";
    const auto cost = pellumtest::measureWork([&] {
        TestFactory factory;
        return factory.parseDragonBonesData(text.c_str(), text.size(), "amplifier", 1.0f) == nullptr;
    });
    expectBounded(cost);
    report("520 KB JSON amplifier", cost);
}

TEST(DragonBonesCraftedInput, BinaryFrameIndexAmplifierIsRefused)
{
    // One stored timeline record of two key frames, named again and again by an animation's
    // (type, record) pairs, 5 bytes apiece.
    std::string header = R"({"version":"5.5","offset":[0,0,0,0,0,0,0,0,0,4,4,14],"armature":[{"name":"a",)"
                         R"("bone":[{"name":"b"}],"animation":[{)" +
                         std::string(kLongAnimation) + R"(,"offset":[0,0,0],"bone":{"b":[)";
    while (header.size() < kAmplifierSize) header += "10,0,";
    header += "10,0]}}]}]}";
    while ((12 + header.size()) % 4 != 0) header += ' ';
    const std::int16_t frames[] = {0, 1};
    const std::uint16_t timelines[] = {100, 0, 2, 6, 0, 0, 1};
    std::string block = "DBDT";
    block.append(4, '\0');
    const auto headerLength = static_cast<std::uint32_t>(header.size());
    block.append(reinterpret_cast<const char*>(&headerLength), 4);
    block += header;
    block.append(reinterpret_cast<const char*>(frames), sizeof frames);
    block.append(reinterpret_cast<const char*>(timelines), sizeof timelines);

    const auto cost = pellumtest::measureWork([&] {
        TestFactory factory;
        return factory.parseDragonBonesData(block.data(), block.size(), "amplifier", 1.0f) == nullptr;
    });
    expectBounded(cost);
    report("520 KB binary amplifier", cost);

    // The same data with a few timelines is read: it is the count that is refused.
    const std::string few = R"("bone":{"b":[10,0,10,0]}}]}]})";
    std::string small = header.substr(0, header.find(R"("bone":{)")) + few;
    while ((12 + small.size()) % 4 != 0) small += ' ';
    std::string smallBlock = block.substr(0, 8);
    const auto smallLength = static_cast<std::uint32_t>(small.size());
    smallBlock.append(reinterpret_cast<const char*>(&smallLength), 4);
    smallBlock += small;
    smallBlock.append(reinterpret_cast<const char*>(frames), sizeof frames);
    smallBlock.append(reinterpret_cast<const char*>(timelines), sizeof timelines);
    TestFactory factory;
    auto* data = factory.parseDragonBonesData(smallBlock.data(), smallBlock.size(), "small", 1.0f);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->frameIndices.size(), 2u * 32768u);
}
