// Cost of making a skeleton from large data: a skeleton of 20,000 bones, 1,000 slots and 20,000
// constraints (IK, transform and path, a third each) against ten skeletons of data a tenth that
// size, alive together. Each constraint finds its bones and target when it is made, so with lookups linear in the
// bone count the large case would cost about ten times the ten small ones; the ratio stays near 1
// while making a skeleton grows linearly. Further figures: milliseconds to make the large
// skeleton, and to read its JSON.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "spine/spine.h"

namespace {

constexpr int kLargeBones = 20000;
constexpr int kScale = 10;
constexpr int kTargetReach = 512;

// Bones in a wide tree (bone i hangs from bone (i - 1) / 4), a slot on every twentieth bone, and
// as many constraints as bones: constraint k moves bone k + 1 toward a bone up to kTargetReach
// places further on, or, for a path, follows a slot. A lookup that scans the list from its start
// costs time in proportion to k all the same, while the reach, the same in the large skeleton and
// the small ones, keeps the memory a constraint touches alike on both sides: targets spread over
// the whole of the large skeleton would make its side follow what else fills the shared cache.
std::string skeletonJson(int boneCount)
{
    const int slotCount = boneCount / 20;
    std::string json = "{\"bones\":[{\"name\":\"b0\"}";
    for (int i = 1; i < boneCount; ++i) {
        json += ",{\"name\":\"b" + std::to_string(i) + "\",\"parent\":\"b" + std::to_string((i - 1) / 4) +
                "\",\"x\":3,\"rotation\":10,\"length\":5}";
    }
    json += "],\"slots\":[";
    for (int s = 0; s < slotCount; ++s) {
        json += std::string(s ? "," : "") + "{\"name\":\"s" + std::to_string(s) + "\",\"bone\":\"b" +
                std::to_string(s * 20) + "\"}";
    }
    std::string ik, transform, path;
    for (int k = 0; k < boneCount; ++k) {
        const std::string name = "\"name\":\"c" + std::to_string(k) + "\",\"order\":" + std::to_string(k);
        const std::string bone = "\"bones\":[\"b" + std::to_string((k + 1) % boneCount) + "\"]";
        const std::string target = "\"target\":\"b" + std::to_string((k + 2 + k * 7919 % kTargetReach) % boneCount) + "\"";
        switch (k % 3) {
        case 0:
            ik += (ik.empty() ? "{" : ",{") + name + "," + bone + "," + target + "}";
            break;
        case 1:
            transform += (transform.empty() ? "{" : ",{") + name + "," + bone + "," + target + ",\"rotateMix\":0.5}";
            break;
        default:
            path += (path.empty() ? "{" : ",{") + name + "," + bone + ",\"target\":\"s" + std::to_string(k % slotCount) +
                    "\"}";
            break;
        }
    }
    return json + "],\"ik\":[" + ik + "],\"transform\":[" + transform + "],\"path\":[" + path + "]}";
}

spine::SkeletonData* g_large = nullptr;
spine::SkeletonData* g_small = nullptr;

spine::SkeletonData* read(const std::string& json)
{
    // No skins: no attachment is ever made.
    spine::SkeletonJson reader(static_cast<spine::AttachmentLoader*>(nullptr));
    spine::SkeletonData* data = reader.readSkeletonData(json.c_str());
    if (!data) fprintf(stderr, "bench_spine_skeleton_build: the skeleton does not load: %s\n", reader.getError().buffer());
    return data;
}

void BM_BuildLarge(benchmark::State& state)
{
    for (auto _ : state) {
        auto* skeleton = new spine::Skeleton(g_large);
        benchmark::DoNotOptimize(skeleton);
        delete skeleton;
    }
}
BENCHMARK(BM_BuildLarge)->Unit(benchmark::kMillisecond)->Apply(pellum2d::bench::shortRun);

// The same amount of bones and constraints, as ten skeletons of a tenth the size, all alive until
// the last is made: the same memory in use as the large skeleton, so both sides meet the caches
// alike and a busy machine weighs on them alike.
void BM_BuildSmallTimesTen(benchmark::State& state)
{
    spine::Skeleton* skeletons[kScale];
    for (auto _ : state) {
        for (spine::Skeleton*& skeleton : skeletons) {
            skeleton = new spine::Skeleton(g_small);
            benchmark::DoNotOptimize(skeleton);
        }
        for (spine::Skeleton* skeleton : skeletons) delete skeleton;
    }
}
BENCHMARK(BM_BuildSmallTimesTen)->Unit(benchmark::kMillisecond)->Apply(pellum2d::bench::shortRun);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);

    const std::string largeJson = skeletonJson(kLargeBones);
    const auto start = std::chrono::steady_clock::now();
    g_large = read(largeJson);
    const double readMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    g_small = read(skeletonJson(kLargeBones / kScale));
    if (!g_large || !g_small) return 1;

    pellum2d::bench::BenchRatio ratio("bench_spine_skeleton_build", "BM_BuildLarge", "BM_BuildSmallTimesTen");
    ratio.setRunsPerRound(pellum2d::bench::kFastestOf);
    // A round takes well under a second: many rounds spread the pair's runs over a minute, so
    // that the ratio is not the figure of one passing moment of the machine's load.
    ratio.setRounds(61);
    ratio.run();
    pellum2d::bench::BenchRatio::printFigure("bench_spine_skeleton_build milliseconds to read the large JSON", readMs);
    pellum2d::bench::BenchRatio::printFigure("bench_spine_skeleton_build milliseconds to make the large skeleton",
                                             ratio.median("BM_BuildLarge", pellum2d::bench::Clock::Cpu));
    delete g_large;
    delete g_small;
    return ratio.finish();
}
