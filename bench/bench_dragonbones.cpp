// DragonBones playback: 100 armatures of 30 bones playing two blended layers, advanced by the
// world clock each frame, against a flat loop that interpolates the same key frames and
// composes the same per-bone 2D affine matrices over contiguous arrays.
#include "BenchRatio.h"
#include "DragonBonesTestSupport.h"

#include <cmath>
#include <sstream>
#include <vector>

namespace {

constexpr int kArmatures = 100;
constexpr int kBones = 30;
constexpr float kFrame = 1.0f / 60.0f;

// Two animations of 24 frames; every bone has two key frames in each.
std::string makeData()
{
    std::ostringstream json;
    json << R"({"version":"5.5","name":"bench","frameRate":24,"armature":[{"name":"chain","bone":[)";
    for (int i = 0; i < kBones; ++i) {
        json << (i ? "," : "") << R"({"name":"b)" << i << '"';
        if (i > 0) json << R"(,"parent":"b)" << (i - 1) / 2 << '"';
        json << R"(,"transform":{"x":10,"rotate":)" << i << "}}";
    }
    json << R"(],"animation":[)";
    for (int a = 0; a < 2; ++a) {
        json << (a ? "," : "") << R"({"name":"anim)" << a << R"(","duration":24,"playTimes":0,"bone":[)";
        for (int i = 0; i < kBones; ++i) {
            json << (i ? "," : "") << R"({"name":"b)" << i << R"(","frame":[)"
                 << R"({"duration":12,"tweenEasing":0,"transform":{"x":0,"rotate":0}},)"
                 << R"({"duration":12,"tweenEasing":0,"transform":{"x":)" << (a + 1) * 5 << R"(,"rotate":)" << (a + 1) * 30
                 << R"(,"scX":1.5}}]})";
        }
        json << "]}";
    }
    json << "]}]}";
    return json.str();
}

void BM_DragonBones(benchmark::State& state)
{
    dbtest::TestFactory factory;
    const auto text = makeData();
    factory.parseDragonBonesData(text.c_str(), text.size(), "bench", 1.0f);
    std::vector<dragonBones::Armature*> armatures;
    for (int i = 0; i < kArmatures; ++i) {
        auto* armature = factory.buildArmature("chain", "bench");
        armature->getAnimation()->play("anim0");
        auto* layer = armature->getAnimation()->fadeIn("anim1", 0.0f, 0, 1);
        layer->weight = 0.5f;
        factory.getClock()->add(armature);
        armatures.push_back(armature);
    }
    for (auto _ : state) {
        factory.core.advanceTime(kFrame);
        benchmark::DoNotOptimize(armatures.back()->getBones().back()->globalTransformMatrix.tx);
    }
    for (auto* armature : armatures) armature->dispose();
}

struct Key {
    float x0, x1, r0, r1, s0, s1;
};

void BM_Flat(benchmark::State& state)
{
    const int count = kArmatures * kBones;
    std::vector<Key> keys[2];
    std::vector<float> originX(count, 10.0f), originR(count);
    std::vector<int> parents(count);
    for (int a = 0; a < 2; ++a) keys[a].resize(count);
    for (int i = 0; i < count; ++i) {
        const int bone = i % kBones;
        parents[i] = bone == 0 ? -1 : i - bone + (bone - 1) / 2;
        originR[i] = bone * 0.017453292f;
        for (int a = 0; a < 2; ++a) keys[a][i] = {0.0f, (a + 1) * 5.0f, 0.0f, (a + 1) * 0.5235988f, 1.0f, 1.5f};
    }
    std::vector<float> ma(count), mb(count), mc(count), md(count), mtx(count), mty(count);
    float time = 0.0f;
    const float weights[2] = {1.0f, 0.5f};
    for (auto _ : state) {
        time = std::fmod(time + kFrame, 1.0f);
        const float frame = time * 24.0f;
        const float progress = frame < 12.0f ? frame / 12.0f : 1.0f - (frame - 12.0f) / 12.0f;
        for (int i = 0; i < count; ++i) {
            float x = 0.0f, r = 0.0f, s = 0.0f;
            float left = 1.0f;
            for (int a = 0; a < 2; ++a) {
                const auto& k = keys[a][i];
                const float w = weights[a] * left;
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
        benchmark::DoNotOptimize(mtx.back());
    }
}

} // namespace

BENCHMARK(BM_DragonBones)->Unit(benchmark::kMicrosecond)->MinTime(0.2)->Apply(pellum2d::bench::repeated);
BENCHMARK(BM_Flat)->Unit(benchmark::kMicrosecond)->MinTime(0.2)->Apply(pellum2d::bench::repeated);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    pellum2d::bench::BenchRatio ratio("bench_dragonbones", "BM_DragonBones", "BM_Flat");
    ratio.run();
    return ratio.finish();
}
