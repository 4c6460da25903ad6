// DragonBones playback: 100 armatures of 30 bones playing two blended layers, advanced by the
// world clock each frame, against a flat loop that interpolates the same key frames and
// composes the same per-bone 2D affine matrices over contiguous arrays.
#include "BenchRatio.h"
#include "DragonBonesBenchData.h"
#include "DragonBonesTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kArmatures = 100;
constexpr int kBones = 30;
constexpr float kFrame = 1.0f / 60.0f;

std::string makeData() { return pellum2d::bench::dragonBonesChainData(kBones, false); }

// The benchmark's armatures: built by the test factory, each playing "anim0" on layer 0 and
// "anim1" at weight 0.5 on layer 1, all advanced by the factory's clock.
struct Scene {
    dbtest::TestFactory factory;
    std::vector<dragonBones::Armature*> armatures;

    Scene()
    {
        const auto text = makeData();
        factory.parseDragonBonesData(text.c_str(), text.size(), "bench", 1.0f);
        for (int i = 0; i < kArmatures; ++i) {
            auto* armature = factory.buildArmature("chain", "bench");
            armature->getAnimation()->play("anim0");
            auto* layer = armature->getAnimation()->fadeIn("anim1", 0.0f, 0, 1);
            layer->weight = 0.5f;
            factory.getClock()->add(armature);
            armatures.push_back(armature);
        }
    }
    ~Scene()
    {
        for (auto* armature : armatures) armature->dispose();
    }
    void step() { factory.core.advanceTime(kFrame); }
};

void BM_DragonBones(benchmark::State& state)
{
    Scene scene;
    for (auto _ : state) {
        scene.step();
        benchmark::DoNotOptimize(scene.armatures.back()->getBones().back()->globalTransformMatrix.tx);
    }
}

struct Key {
    float x0, x1, r0, r1, s0, s1;
};

// The same bones and key frames over contiguous arrays: per bone, interpolate both layers,
// blend them the way the runtime does (the upper layer takes its weight first, the lower one
// what is left), build the local matrix and multiply it by the parent's.
struct Flat {
    static constexpr int count = kArmatures * kBones;
    // Layers from the top: "anim1" at weight 0.5 on layer 1, then "anim0" at weight 1.
    std::vector<Key> keys[2];
    const float weights[2] = {0.5f, 1.0f};
    std::vector<float> originX, originR;
    std::vector<int> parents;
    std::vector<float> ma, mb, mc, md, mtx, mty;
    float time = 0.0f;

    Flat() : originX(count, 10.0f), originR(count), parents(count), ma(count), mb(count), mc(count), md(count),
             mtx(count), mty(count)
    {
        for (int layer = 0; layer < 2; ++layer) keys[layer].resize(count);
        for (int i = 0; i < count; ++i) {
            const int bone = i % kBones;
            parents[i] = bone == 0 ? -1 : i - bone + (bone - 1) / 2;
            originR[i] = bone * 0.017453292f;
            for (int layer = 0; layer < 2; ++layer) {
                const int a = 1 - layer;  // the animation on this layer
                keys[layer][i] = {0.0f, (a + 1) * 5.0f, 0.0f, (a + 1) * 0.5235988f, 1.0f, 1.5f};
            }
        }
    }

    void step()
    {
        time = std::fmod(time + kFrame, 1.0f);
        const float frame = time * 24.0f;
        const float progress = frame < 12.0f ? frame / 12.0f : 1.0f - (frame - 12.0f) / 12.0f;
        for (int i = 0; i < count; ++i) {
            float x = 0.0f, r = 0.0f, s = 0.0f;
            float left = 1.0f;
            for (int layer = 0; layer < 2; ++layer) {
                const auto& k = keys[layer][i];
                const float w = weights[layer] * left;
                x += (k.x0 + (k.x1 - k.x0) * progress) * w;
                r += (k.r0 + (k.r1 - k.r0) * progress) * w;
                s += (k.s0 + (k.s1 - k.s0) * progress - 1.0f) * w;
                left -= w;
            }
            const float rotation = originR[i] + r;
            const float scale = 1.0f + s;
            const float cosR = std::cos(rotation), sinR = std::sin(rotation);
            float a = cosR * scale, b = sinR * scale, c = -sinR, d = cosR, tx = originX[i] + x, ty = 0.0f;
            const int p = parents[i];
            if (p >= 0) {
                const float na = a * ma[p] + b * mc[p], nb = a * mb[p] + b * md[p];
                const float nc = c * ma[p] + d * mc[p], nd = c * mb[p] + d * md[p];
                const float ntx = tx * ma[p] + ty * mc[p] + mtx[p], nty = tx * mb[p] + ty * md[p] + mty[p];
                a = na, b = nb, c = nc, d = nd, tx = ntx, ty = nty;
            }
            ma[i] = a, mb[i] = b, mc[i] = c, md[i] = d, mtx[i] = tx, mty[i] = ty;
        }
    }
};

void BM_Flat(benchmark::State& state)
{
    Flat flat;
    for (auto _ : state) {
        flat.step();
        benchmark::DoNotOptimize(flat.mtx.back());
    }
}

// Both sides must compute the same poses for the ratio to mean anything: after the same
// frames, every bone's matrix of the runtime equals the flat one, mirrored in y (the data's y
// axis points down, so the root bone flips it and every child inherits the flip).
double largestDifference()
{
    Scene scene;
    Flat flat;
    double largest = 0.0;
    for (int frame = 0; frame < 40; ++frame) {
        scene.step();
        flat.step();
        for (int i = 0; i < Flat::count; ++i) {
            const auto& m = scene.armatures[i / kBones]->getBones()[i % kBones]->globalTransformMatrix;
            const float pairs[6][2] = {{m.a, flat.ma[i]},   {m.b, -flat.mb[i]},   {m.c, flat.mc[i]},
                                       {m.d, -flat.md[i]},  {m.tx, flat.mtx[i]}, {m.ty, -flat.mty[i]}};
            for (const auto& pair : pairs) largest = std::max(largest, static_cast<double>(std::fabs(pair[0] - pair[1])));
        }
    }
    return largest;
}

} // namespace

BENCHMARK(BM_DragonBones)->Unit(benchmark::kMicrosecond)->Apply(pellum2d::bench::shortRun);
BENCHMARK(BM_Flat)->Unit(benchmark::kMicrosecond)->Apply(pellum2d::bench::shortRun);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const double difference = largestDifference();
    pellum2d::bench::BenchRatio::printFigure("bench_dragonbones largest matrix difference, runtime vs flat", difference);
    if (!(difference < 0.01)) {
        fprintf(stderr, "bench_dragonbones: the flat loop no longer computes the runtime's poses\n");
        return 1;
    }
    pellum2d::bench::BenchRatio ratio("bench_dragonbones", "BM_DragonBones", "BM_Flat");
    ratio.setRunsPerRound(pellum2d::bench::kFastestOf);
    // A round takes well under a second: many rounds spread the pair's runs over a minute, so
    // that the ratio is not the figure of one passing moment of the machine's load.
    ratio.setRounds(61);
    ratio.run();
    return ratio.finish();
}
