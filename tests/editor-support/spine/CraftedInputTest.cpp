// Crafted skeletons that once took minutes or overflowed the stack: a long bone chain read and
// posed, a skin of very many entries, and many path constraints over many skins, in bounded time
// and memory. The documents are made here, at run time.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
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

// Reads the document and checks the skeleton made from it.
bool checkSkeleton(const std::string& text, const std::function<bool(Skeleton&)>& check)
{
    Atlas atlas(nullptr, 0, "", nullptr, false);
    SkeletonJson json(&atlas);
    SkeletonData* data = json.readSkeletonData(text.c_str());
    if (!data) return false;
    bool ok;
    {
        Skeleton skeleton(data);
        ok = check(skeleton);
    }
    delete data;
    return ok;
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
        return checkSkeleton(text, [](Skeleton& skeleton) {
            skeleton.updateWorldTransform();
            // The target, then the chain root first, then the IK constraint last.
            Vector<Updatable*>& cache = skeleton.getUpdateCacheList();
            Bone* tip = skeleton.getBones()[kChainLength];
            return cache.size() == static_cast<size_t>(kChainLength) + 2 && cache[1] == skeleton.getBones()[1] &&
                   cache[kChainLength] == tip && tip->getWorldX() == kChainLength - 1 &&
                   tip->getParent() == skeleton.getBones()[kChainLength - 1];
        });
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

TEST(SpineCraftedInput, ManyPathConstraintsAndSkinsSort)
{
    // 2,000 path constraints, each on its own slot, whose default skin holds a path for every
    // slot, and 20,000 more skins with a path for the first slot: about 2 MB. Ordering follows,
    // for each constraint, every path its slot may show in any skin.
    constexpr int kConstraints = 2000;
    constexpr int kSkins = 20000;
    const std::string path = R"({"p":{"type":"path","vertexCount":0,"vertices":[],"lengths":[]}})";
    std::string text = R"({"bones":[{"name":"root"})";
    for (int i = 0; i < kConstraints; ++i) text += R"(,{"name":"b)" + std::to_string(i) + R"(","parent":"root"})";
    text += R"(],"slots":[)";
    for (int i = 0; i < kConstraints; ++i)
        text += (i ? "," : "") + std::string(R"({"name":"s)") + std::to_string(i) + R"(","bone":"root"})";
    text += R"(],"skins":[{"name":"default","attachments":{)";
    for (int i = 0; i < kConstraints; ++i) text += (i ? ",\"s" : "\"s") + std::to_string(i) + "\":" + path;
    text += "}}";
    for (int i = 0; i < kSkins; ++i)
        text += R"(,{"name":"k)" + std::to_string(i) + R"(","attachments":{"s0":)" + path + "}}";
    text += R"(],"path":[)";
    for (int i = 0; i < kConstraints; ++i) {
        const auto n = std::to_string(i);
        text += (i ? "," : "") + std::string(R"({"name":"p)") + n + R"(","order":)" + n + R"(,"bones":["b)" + n +
                R"("],"target":"s)" + n + R"("})";
    }
    text += "]}";

    const auto cost = pellumtest::measureWork([&] {
        return checkSkeleton(text, [](Skeleton& skeleton) {
            // A second order, with a skin set.
            skeleton.setSkin(String("k0"));
            // The root, then each constrained bone before its constraint.
            Vector<Updatable*>& cache = skeleton.getUpdateCacheList();
            bool ok = cache.size() == 1 + 2 * static_cast<size_t>(kConstraints) && cache[0] == skeleton.getRootBone();
            for (int i = 0; ok && i < kConstraints; ++i) {
                ok = cache[1 + 2 * i] == skeleton.getBones()[1 + i] &&
                     cache[2 + 2 * i] == skeleton.getPathConstraints()[i];
            }
            return ok;
        });
    });
    expectBounded("2,000 path constraints and 20,000 skins", cost);
}
