// Crafted skeletons that once took minutes or overflowed the stack: a long bone chain read and
// posed, and a skin of very many entries, in bounded time and memory. The documents are made
// here, at run time.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "../../support/PeakMemory.h"
#include "SpineTestSupport.h"

using namespace spine;

namespace {

constexpr int kChainLength = 100000;
constexpr long kMemoryLimitKiB = 200 * 1024;

// A chain of bones, each one unit along its parent's x, with an IK constraint at its tip that
// points it at a bone off the chain.
std::string boneChain(int length)
{
    std::string text = R"({"bones":[{"name":"target","y":5},{"name":"b0"})";
    text.reserve(static_cast<size_t>(length) * 40);
    for (int i = 1; i < length; ++i)
        text += ",{\"name\":\"b" + std::to_string(i) + "\",\"parent\":\"b" + std::to_string(i - 1) + "\",\"x\":1}";
    text += R"(],"ik":[{"name":"tip","bones":["b)" + std::to_string(length - 1) + R"("],"target":"target"}]})";
    return text;
}

void expectBounded(const char* what, const pellumtest::WorkCost& cost)
{
    ASSERT_TRUE(cost.measured);
    EXPECT_TRUE(cost.workSucceeded);
    EXPECT_LT(cost.peakGrowthKiB, kMemoryLimitKiB);
    std::printf("%s: %.0f ms, peak %ld KiB\n", what, cost.milliseconds, cost.peakGrowthKiB);
}

} // namespace

TEST(SpineCraftedInput, LongBoneChainLoadsAndPoses)
{
    const std::string text = boneChain(kChainLength);
    const auto cost = pellumtest::measureWork([&] {
        Atlas atlas(nullptr, 0, "", nullptr, false);
        SkeletonJson json(&atlas);
        SkeletonData* data = json.readSkeletonData(text.c_str());
        if (!data) return false;
        bool ok;
        {
            Skeleton skeleton(data);
            skeleton.updateWorldTransform();
            // The target, then the chain root first, then the IK constraint last.
            Vector<Updatable*>& cache = skeleton.getUpdateCacheList();
            Bone* tip = skeleton.getBones()[kChainLength];
            ok = cache.size() == static_cast<size_t>(kChainLength) + 2 && cache[1] == skeleton.getBones()[1] &&
                 cache[kChainLength] == tip && tip->getWorldX() == kChainLength - 1 &&
                 tip->getParent() == skeleton.getBones()[kChainLength - 1];
        }
        delete data;
        return ok;
    });
    expectBounded("chain of 100,000 bones", cost);
}

TEST(SpineCraftedInput, SkinOfManyEntriesLoads)
{
    // 60,000 point attachments under one slot, about 1.5 MB.
    constexpr int kEntries = 60000;
    std::string text = R"({"bones":[{"name":"r"}],"slots":[{"name":"s","bone":"r"}],)"
                       R"("skins":[{"name":"default","attachments":{"s":{)";
    for (int i = 0; i < kEntries; ++i) text += (i ? ",\"p" : "\"p") + std::to_string(i) + R"(":{"type":"point"})";
    text += "}}}]}";
    const auto cost = pellumtest::measureWork([&] {
        Atlas atlas(nullptr, 0, "", nullptr, false);
        SkeletonJson json(&atlas);
        SkeletonData* data = json.readSkeletonData(text.c_str());
        if (!data) return false;
        Attachment* last = data->getDefaultSkin()->getAttachment(0, String(("p" + std::to_string(kEntries - 1)).c_str()));
        bool ok = last && last->getRTTI().isExactly(PointAttachment::rtti);
        delete data;
        return ok;
    });
    expectBounded("skin of 60,000 entries", cost);
}
