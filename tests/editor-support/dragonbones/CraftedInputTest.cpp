// Crafted data that once took minutes or gigabytes: bones listed children first, armatures of
// very many bones, and small files whose frame index tables or frame caches would fill
// gigabytes. Each must load or be refused in bounded time and memory. The data is made here, at
// run time.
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

namespace {

// An armature of `bones` bones, each with a slot, and the given animations.
std::string armatureWithAnimations(int frameRate, int bones, const std::string& animations)
{
    std::string text = R"({"version":"5.5","frameRate":)" + std::to_string(frameRate) +
                       R"(,"armature":[{"name":"a","bone":[)";
    for (int i = 0; i < bones; ++i) text += (i ? ",{\"name\":\"b" : "{\"name\":\"b") + std::to_string(i) + "\"}";
    text += R"(],"slot":[)";
    for (int i = 0; i < bones; ++i) {
        text += (i ? ",{\"name\":\"s" : "{\"name\":\"s") + std::to_string(i) + R"(","parent":"b)" +
                std::to_string(i) + "\"}";
    }
    return text + R"(],"skin":[{"name":"default"}],"animation":[)" + animations + "]}]}";
}

} // namespace

TEST(DragonBonesCraftedInput, FrameCacheAmplifierIsNotCached)
{
    // At one frame a second, the longest animation lasts nine hours: cached at 60 frames a
    // second, each of its 200 bones and slots would take two million indices, and as much
    // again in pose records for each index once played. A short animation beside it is cached.
    const std::string text = armatureWithAnimations(
        1, 100, R"({"name":"long","duration":32767},{"name":"short","duration":2,"scale":2})");
    const auto cost = pellumtest::measureWork([&] {
        TestFactory factory;
        if (factory.parseDragonBonesData(text.c_str(), text.size(), "cache", 1.0f) == nullptr) return false;
        auto* armature = factory.buildArmature("a", "cache");
        if (armature == nullptr) return false;
        factory.getClock()->add(armature);
        armature->setCacheFrameRate(60);
        auto* data = armature->getArmatureData();
        const auto* longAnimation = data->getAnimation("long");
        const auto* shortAnimation = data->getAnimation("short");
        // 60 frames a second at twice the speed, over two seconds, and one frame more.
        bool ok = armature->getCacheFrameRate() == 60 && longAnimation->cacheFrameRate == 0.0f &&
                  longAnimation->cachedFrames.empty() && shortAnimation->cacheFrameRate == 120.0f &&
                  shortAnimation->cachedFrames.size() == 241u;
        // Both play: the long one computes its poses, the short one fills its cache.
        for (const char* name : {"long", "short"}) {
            armature->getAnimation()->play(name);
            for (int frame = 0; frame < 10; ++frame) factory.core.advanceTime(1.0f / 60.0f);
            ok = ok && armature->getAnimation()->isPlaying();
        }
        ok = ok && !data->parent->cachedFrames.empty();
        armature->dispose();
        return ok;
    });
    expectBounded(cost);
    report("frame cache of a nine-hour animation", cost);
}

TEST(DragonBonesCraftedInput, FrameCachesOfManyAnimationsShareOneBudget)
{
    // 4,000 animations of 2,000 frames, about 130 KB: cached at their own rate, each takes
    // 2,001 frames for itself and for each of 10 bones and 10 slots, 42,021 entries, 170 million
    // in all. The first 49 in name order fit the armature's budget.
    std::string animations;
    char name[16];
    for (int i = 0; i < 4000; ++i) {
        std::snprintf(name, sizeof name, "a%04d", i);
        animations += std::string(i ? "," : "") + R"({"name":")" + name + R"(","duration":2000})";
    }
    const std::string text = armatureWithAnimations(24, 10, animations);
    const auto cost = pellumtest::measureWork([&] {
        TestFactory factory;
        if (factory.parseDragonBonesData(text.c_str(), text.size(), "many", 1.0f) == nullptr) return false;
        auto* armature = factory.buildArmature("a", "many");
        if (armature == nullptr) return false;
        armature->setCacheFrameRate(24);
        const auto& names = armature->getArmatureData()->animationNames;
        constexpr std::size_t kFit = ArmatureData::MAX_CACHED_FRAME_ENTRIES / 42021;
        bool ok = names.size() == 4000u && kFit == 49u;
        for (std::size_t i = 0; ok && i < names.size(); ++i) {
            const auto* animation = armature->getArmatureData()->getAnimation(names[i]);
            ok = (animation->cacheFrameRate > 0.0f) == (i < kFit) &&
                 animation->cachedFrames.size() == (i < kFit ? 2001u : 0u);
        }
        armature->dispose();
        return ok;
    });
    expectBounded(cost);
    report("frame caches of 4,000 animations", cost);
}

TEST(DragonBonesCraftedInput, ArmatureOfManyBonesBuilds)
{
    // Building looks up the parent of every bone and slot by name. In a chain each parent is
    // found; in a ring listed children first, the bones are built in the order listed, so each
    // parent but the last bone's is not built yet when it is looked up, and those bones are
    // built as roots.
    constexpr int kBones = 50000;
    for (const bool ring : {false, true}) {
        std::string text = R"({"version":"5.5","armature":[{"name":"a","bone":[)";
        for (int i = kBones - 1; i >= 0; --i) {
            const int parent = i > 0 ? i - 1 : (ring ? kBones - 1 : -1);
            text += "{\"name\":\"b" + std::to_string(i) + "\"";
            if (parent >= 0) text += ",\"parent\":\"b" + std::to_string(parent) + "\"";
            text += i > 0 ? "}," : "}";
        }
        text += R"(],"slot":[)";
        for (int i = 0; i < kBones; ++i) {
            text += (i ? ",{\"name\":\"s" : "{\"name\":\"s") + std::to_string(i) + R"(","parent":"b)" +
                    std::to_string(i) + "\"}";
        }
        text += R"(],"skin":[{"name":"default"}]}]})";
        const auto cost = pellumtest::measureWork([&] {
            TestFactory factory;
            if (factory.parseDragonBonesData(text.c_str(), text.size(), "many", 1.0f) == nullptr) return false;
            auto* armature = factory.buildArmature("a", "many");
            if (armature == nullptr) return false;
            bool ok = armature->getBones().size() == static_cast<std::size_t>(kBones) &&
                      armature->getSlots().size() == static_cast<std::size_t>(kBones);
            for (int i = 0; ok && i < kBones; ++i) {
                const auto name = std::to_string(i);
                auto* bone = armature->getBone("b" + name);
                auto* slot = armature->getSlot("s" + name);
                auto* parent = !ring ? (i > 0 ? armature->getBone("b" + std::to_string(i - 1)) : nullptr)
                                     : (i > 0 ? nullptr : armature->getBone("b" + std::to_string(kBones - 1)));
                ok = bone != nullptr && bone->getName() == "b" + name && bone->getParent() == parent &&
                     slot != nullptr && slot->getName() == "s" + name && slot->getParent() == bone;
            }
            armature->dispose();
            return ok;
        });
        expectBounded(cost);
        report(ring ? "50,000 bones in a ring, with slots" : "50,000 bones in a chain, with slots", cost);
    }
}
