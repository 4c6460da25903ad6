// Crafted skeletons that once took minutes or overflowed the stack: a long bone chain read and
// posed in bounded time and memory. The documents are made here, at run time.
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
    ASSERT_TRUE(cost.measured);
    EXPECT_TRUE(cost.workSucceeded);
    EXPECT_LT(cost.peakGrowthKiB, kMemoryLimitKiB);
    std::printf("chain of %d bones: %.0f ms, peak %ld KiB\n", kChainLength, cost.milliseconds, cost.peakGrowthKiB);
}
