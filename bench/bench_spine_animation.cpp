// Cost of animating skeletons in steady frames: 100 skeletons of 50 bones, each with an animation
// state playing a looping animation on track 0 and a half-strength one on track 1 (a rotation
// with an eased key and a translation per bone in each); per frame AnimationState::update and
// apply, then Skeleton::updateWorldTransform. Floor: the same keys applied to the same skeletons
// by a flat loop (key search, curve, the rotation mix with its shortest-way memory for the
// half-strength track, the translation mix), then the same updateWorldTransform; the two poses
// are checked equal bit for bit before timing. Every scene is built and has played its first
// frame (where the timeline modes are worked out) before anything is timed, and lives across
// runs. Further cases show where a frame's time goes (update alone, apply alone, posing alone)
// and the cost per bone of a track 0 that always mixes (a new animation every 0.1 s, each mixed
// in over 0.2 s).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "BenchRatio.h"
#include "spine/spine.h"

namespace {

constexpr int kSkeletons = 100;
constexpr int kBones = 50;
constexpr float kStep = 1.0f / 60;
constexpr float kAlpha1 = 0.5f; // track 1's strength
// The eased first half of every rotation: the Bezier handles of its curve.
constexpr float kEase[4] = {0.25f, 0, 0.75f, 1};

// The keys of one bone in one animation: a rotation over three keys (eased between the first
// two, linear after) and a translation over two linear keys, both looping over one second.
struct BoneKeys {
    float rotateTime[3];
    float degrees[3];
    float translateTime[2];
    float x[2];
    float y[2];
};

struct AnimationKeys {
    const char* name;
    BoneKeys bones[kBones];
};

AnimationKeys makeKeys(const char* name, float phase)
{
    AnimationKeys keys{name, {}};
    for (int i = 0; i < kBones; ++i) {
        keys.bones[i] = BoneKeys{{0, 0.5f, 1}, {phase, phase + 30 + static_cast<float>(i), phase}, {0, 1}, {0, phase * 0.1f},
                                 {0, 2}};
    }
    return keys;
}

const AnimationKeys kWalk = makeKeys("walk", 0);
const AnimationKeys kWave = makeKeys("wave", 45);

spine::Animation* makeAnimation(const AnimationKeys& keys)
{
    spine::Vector<spine::Timeline*> timelines;
    for (int i = 0; i < kBones; ++i) {
        const BoneKeys& k = keys.bones[i];
        auto* rotate = new spine::RotateTimeline(3);
        rotate->setBoneIndex(i);
        for (int f = 0; f < 3; ++f) rotate->setFrame(f, k.rotateTime[f], k.degrees[f]);
        rotate->setCurve(0, kEase[0], kEase[1], kEase[2], kEase[3]);
        timelines.add(rotate);
        auto* translate = new spine::TranslateTimeline(2);
        translate->_boneIndex = i;
        for (int f = 0; f < 2; ++f) translate->setFrame(f, k.translateTime[f], k.x[f], k.y[f]);
        timelines.add(translate);
    }
    return new spine::Animation(spine::String(keys.name), timelines, 1);
}

spine::SkeletonData* makeData()
{
    auto* data = new spine::SkeletonData();
    for (int i = 0; i < kBones; ++i) {
        char name[16];
        snprintf(name, sizeof(name), "b%d", i);
        spine::BoneData* parent = i == 0 ? nullptr : data->getBones()[(i - 1) / 2];
        auto* bone = new spine::BoneData(i, spine::String(name), parent);
        bone->setX(10.0f + static_cast<float>(i % 7));
        bone->setRotation(static_cast<float>((i * 37) % 360) - 180.0f);
        data->getBones().add(bone);
    }
    data->getAnimations().add(makeAnimation(kWalk));
    data->getAnimations().add(makeAnimation(kWave));
    return data;
}

// Where skeleton s starts in its animations, so that the skeletons are not all in one pose.
float startTime(int s) { return 0.01f * static_cast<float>(s); }

// The runtime's side: skeletons with animation states, each past its first frame.
struct Scene {
    Scene() : data(makeData()), stateData(data)
    {
        stateData.setDefaultMix(0.2f);
        for (int s = 0; s < kSkeletons; ++s) {
            skeletons.push_back(new spine::Skeleton(data));
            auto* state = new spine::AnimationState(&stateData);
            state->setAnimation(0, "walk", true);
            state->setAnimation(1, "wave", true)->setAlpha(kAlpha1);
            states.push_back(state);
            frame(s, startTime(s));
        }
    }
    ~Scene()
    {
        for (auto* state : states) delete state;
        for (auto* skeleton : skeletons) delete skeleton;
        delete data;
    }
    void frame(int s, float delta)
    {
        states[s]->update(delta);
        states[s]->apply(*skeletons[s]);
        skeletons[s]->updateWorldTransform();
    }
    spine::SkeletonData* data;
    spine::AnimationStateData stateData;
    std::vector<spine::Skeleton*> skeletons;
    std::vector<spine::AnimationState*> states;
};

// The floor's side: the same keys in flat arrays, applied by one loop per track to skeletons
// of the same data.
class FlatScene {
public:
    FlatScene() : _data(makeData())
    {
        sampleCurve();
        for (int s = 0; s < kSkeletons; ++s) {
            auto* skeleton = new spine::Skeleton(_data);
            Skeleton flat{skeleton, {}, 0, {}, true};
            for (int i = 0; i < kBones; ++i) flat.bones[i] = skeleton->getBones()[i];
            _skeletons.push_back(flat);
            frame(s, startTime(s));
        }
    }
    ~FlatScene()
    {
        for (Skeleton& s : _skeletons) delete s.skeleton;
        delete _data;
    }
    spine::Skeleton* skeleton(int s) { return _skeletons[s].skeleton; }

    void frame(int s, float delta)
    {
        Skeleton& flat = _skeletons[s];
        flat.time += delta;
        // Both tracks loop over one second and started together.
        const float time = std::fmod(flat.time, 1.0f);
        for (int i = 0; i < kBones; ++i) {
            spine::Bone* bone = flat.bones[i];
            const BoneKeys& k = kWalk.bones[i];
            const float setup = bone->getData().getRotation();
            float rotation = bone->getRotation();
            rotation += spine::MathUtil::wrapDegrees(rotationAt(k, time) + setup - rotation);
            bone->setRotation(rotation);
            float x, y;
            translationAt(k, time, x, y);
            bone->setX(bone->getX() + (bone->getData().getX() + x - bone->getX()));
            bone->setY(bone->getY() + (bone->getData().getY() + y - bone->getY()));
        }
        for (int i = 0; i < kBones; ++i) {
            spine::Bone* bone = flat.bones[i];
            const BoneKeys& k = kWave.bones[i];
            mixRotation(*bone, rotationAt(k, time), flat.memory[i], flat.firstFrame);
            float x, y;
            translationAt(k, time, x, y);
            bone->setX(bone->getX() + (bone->getData().getX() + x - bone->getX()) * kAlpha1);
            bone->setY(bone->getY() + (bone->getData().getY() + y - bone->getY()) * kAlpha1);
        }
        flat.firstFrame = false;
        flat.skeleton->updateWorldTransform();
    }

private:
    struct Skeleton {
        spine::Skeleton* skeleton;
        spine::Bone* bones[kBones];
        float time;
        // Track 1's rotation memory per bone: the total turned so far and the last difference.
        float memory[kBones][2];
        bool firstFrame;
    };

    // The eased curve as nine sampled points, by the forward differences of the runtime.
    void sampleCurve()
    {
        const float cx1 = kEase[0], cy1 = kEase[1], cx2 = kEase[2], cy2 = kEase[3];
        float tmpx = (-cx1 * 2 + cx2) * 0.03f, tmpy = (-cy1 * 2 + cy2) * 0.03f;
        float dddfx = ((cx1 - cx2) * 3 + 1) * 0.006f, dddfy = ((cy1 - cy2) * 3 + 1) * 0.006f;
        float ddfx = tmpx * 2 + dddfx, ddfy = tmpy * 2 + dddfy;
        float dfx = cx1 * 0.3f + tmpx + dddfx * 0.16666667f, dfy = cy1 * 0.3f + tmpy + dddfy * 0.16666667f;
        float x = dfx, y = dfy;
        for (int p = 0; p < 9; ++p) {
            _curve[p * 2] = x;
            _curve[p * 2 + 1] = y;
            dfx += ddfx;
            dfy += ddfy;
            ddfx += dddfx;
            ddfy += dddfy;
            x += dfx;
            y += dfy;
        }
    }

    float easedPercent(float percent) const
    {
        for (int p = 0; p < 9; ++p) {
            const float x = _curve[p * 2];
            if (x >= percent) {
                if (p == 0) return _curve[1] * percent / x;
                const float prevX = _curve[p * 2 - 2], prevY = _curve[p * 2 - 1];
                return prevY + (_curve[p * 2 + 1] - prevY) * (percent - prevX) / (x - prevX);
            }
        }
        const float x = _curve[16], y = _curve[17];
        return y + (1 - y) * (percent - x) / (1 - x);
    }

    static float clamp01(float v) { return spine::MathUtil::clamp(v, 0, 1); }

    // The keyed rotation at a time inside the keys (the loop never reaches the last one).
    float rotationAt(const BoneKeys& k, float time) const
    {
        const int next = time < k.rotateTime[1] ? 1 : 2;
        const float prev = k.degrees[next - 1], nextTime = k.rotateTime[next];
        float percent = clamp01(1 - (time - nextTime) / (k.rotateTime[next - 1] - nextTime));
        if (next == 1) percent = easedPercent(percent);
        return prev + spine::MathUtil::wrapDegrees(k.degrees[next] - prev) * percent;
    }

    static void translationAt(const BoneKeys& k, float time, float& x, float& y)
    {
        const float percent = clamp01(1 - (time - k.translateTime[1]) / (k.translateTime[0] - k.translateTime[1]));
        x = k.x[0] + (k.x[1] - k.x[0]) * percent;
        y = k.y[0] + (k.y[1] - k.y[0]) * percent;
    }

    // A part-strength rotation mixed toward the key the short way, remembering which way it
    // went so that it does not flip when the difference passes 180.
    static void mixRotation(spine::Bone& bone, float r, float memory[2], bool firstFrame)
    {
        using spine::MathUtil;
        if (firstFrame) memory[0] = 0;
        const float r1 = bone.getRotation();
        const float r2 = MathUtil::wrapDegrees(bone.getData().getRotation() + r);
        float total;
        const float diff = MathUtil::wrapDegrees(r2 - r1);
        if (diff == 0) {
            total = memory[0];
        } else {
            float lastTotal = firstFrame ? 0 : memory[0], lastDiff = firstFrame ? diff : memory[1];
            bool current = diff > 0, dir = lastTotal >= 0;
            if (MathUtil::sign(lastDiff) != MathUtil::sign(diff) && MathUtil::abs(lastDiff) <= 90) {
                if (MathUtil::abs(lastTotal) > 180) lastTotal += 360 * MathUtil::sign(lastTotal);
                dir = current;
            }
            total = diff + lastTotal - MathUtil::fmod(lastTotal, 360);
            if (dir != current) total += 360 * MathUtil::sign(lastTotal);
            memory[0] = total;
        }
        memory[1] = diff;
        bone.setRotation(MathUtil::wrapDegrees(r1 + total * kAlpha1));
    }

    spine::SkeletonData* _data;
    float _curve[18];
    std::vector<Skeleton> _skeletons;
};

std::unique_ptr<Scene> g_scene;
std::unique_ptr<FlatScene> g_flat;
// The parts run far more frames than the whole, so they play a scene of their own.
std::unique_ptr<Scene> g_parts;
std::unique_ptr<Scene> g_mixing;
int g_mixingFrame = 0;

// Seconds per bone, which the console shows with its prefix (for example "per_bone=20.1ns").
void perBone(benchmark::State& state)
{
    state.counters["per_bone"] =
        benchmark::Counter(kSkeletons * kBones, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_SpineAnimation(benchmark::State& state)
{
    Scene& scene = *g_scene;
    for (auto _ : state) {
        for (int s = 0; s < kSkeletons; ++s) scene.frame(s, kStep);
        benchmark::DoNotOptimize(scene.skeletons.back()->getBones()[kBones - 1]->getWorldX());
    }
    perBone(state);
}

void BM_FlatKeys(benchmark::State& state)
{
    FlatScene& scene = *g_flat;
    for (auto _ : state) {
        for (int s = 0; s < kSkeletons; ++s) scene.frame(s, kStep);
        benchmark::DoNotOptimize(scene.skeleton(kSkeletons - 1)->getBones()[kBones - 1]->getWorldX());
    }
    perBone(state);
}

// The parts of the runtime's frame, each on its own.
void BM_StateUpdate(benchmark::State& state)
{
    Scene& scene = *g_parts;
    for (auto _ : state) {
        for (int s = 0; s < kSkeletons; ++s) scene.states[s]->update(kStep);
        benchmark::DoNotOptimize(scene.states.back()->getCurrent(0)->getTrackTime());
    }
    perBone(state);
}

void BM_StateApply(benchmark::State& state)
{
    Scene& scene = *g_parts;
    for (auto _ : state) {
        for (int s = 0; s < kSkeletons; ++s) scene.states[s]->apply(*scene.skeletons[s]);
        benchmark::DoNotOptimize(scene.skeletons.back()->getBones()[kBones - 1]->getRotation());
    }
    perBone(state);
}

void BM_PoseOnly(benchmark::State& state)
{
    Scene& scene = *g_parts;
    for (auto _ : state) {
        for (spine::Skeleton* skeleton : scene.skeletons) skeleton->updateWorldTransform();
        benchmark::DoNotOptimize(scene.skeletons.back()->getBones()[kBones - 1]->getWorldX());
    }
    perBone(state);
}

void BM_SpineAnimationMixing(benchmark::State& state)
{
    Scene& scene = *g_mixing;
    const char* names[] = {"walk", "wave"};
    for (auto _ : state) {
        const int frame = g_mixingFrame++;
        for (int s = 0; s < kSkeletons; ++s) {
            // Every sixth frame at 60 frames a second, staggered across the skeletons.
            if ((frame + s) % 6 == 0) scene.states[s]->setAnimation(0, names[(frame + s) / 6 % 2], true);
            scene.frame(s, kStep);
        }
        benchmark::DoNotOptimize(scene.skeletons.back()->getBones()[kBones - 1]->getWorldX());
    }
    perBone(state);
}

// The pair of the ratio next to each other, so that they run back to back.
BENCHMARK(BM_SpineAnimation)->Apply(pellum2d::bench::shortRun);
BENCHMARK(BM_FlatKeys)->Apply(pellum2d::bench::shortRun);
BENCHMARK(BM_StateUpdate)->Apply(pellum2d::bench::shortRun);
BENCHMARK(BM_StateApply)->Apply(pellum2d::bench::shortRun);
BENCHMARK(BM_PoseOnly)->Apply(pellum2d::bench::shortRun);
BENCHMARK(BM_SpineAnimationMixing)->Apply(pellum2d::bench::shortRun);

bool sameBits(float a, float b) { return memcmp(&a, &b, sizeof(float)) == 0; }

// Plays both sides for a while from their first frames and compares every bone's local and
// world transform.
bool posesAgree()
{
    Scene scene;
    FlatScene flat;
    for (int f = 0; f < 150; ++f) {
        for (int s = 0; s < kSkeletons; ++s) {
            scene.frame(s, kStep);
            flat.frame(s, kStep);
        }
    }
    for (int s = 0; s < kSkeletons; ++s) {
        for (int i = 0; i < kBones; ++i) {
            spine::Bone* a = scene.skeletons[s]->getBones()[i];
            spine::Bone* b = flat.skeleton(s)->getBones()[i];
            const float values[][2] = {{a->getRotation(), b->getRotation()}, {a->getX(), b->getX()},
                                       {a->getY(), b->getY()},               {a->getA(), b->getA()},
                                       {a->getB(), b->getB()},               {a->getC(), b->getC()},
                                       {a->getD(), b->getD()},               {a->getWorldX(), b->getWorldX()},
                                       {a->getWorldY(), b->getWorldY()}};
            for (const auto& pair : values) {
                if (!sameBits(pair[0], pair[1])) {
                    fprintf(stderr, "bench_spine_animation: the floor's pose differs at skeleton %d bone %d: %.9g / %.9g\n",
                            s, i, pair[0], pair[1]);
                    return false;
                }
            }
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    using pellum2d::bench::BenchRatio;
    using pellum2d::bench::Clock;
    if (!posesAgree()) return 1;
    g_scene = std::make_unique<Scene>();
    g_flat = std::make_unique<FlatScene>();
    g_parts = std::make_unique<Scene>();
    g_mixing = std::make_unique<Scene>();

    BenchRatio ratio("bench_spine_animation", "BM_SpineAnimation", "BM_FlatKeys");
    ratio.setRunsPerRound(pellum2d::bench::kFastestOf);
    // A round takes well under a second: many rounds spread the pair's runs over a minute, so
    // that the ratio is not the figure of one passing moment of the machine's load.
    ratio.setRounds(45);
    ratio.run();
    auto perBoneOf = [&](const char* name) {
        const double ns = ratio.median(name, Clock::Cpu);
        return ns < 0 ? ns : ns / (kSkeletons * kBones);
    };
    BenchRatio::printFigure("bench_spine_animation ns per bone, state update", perBoneOf("BM_StateUpdate"));
    BenchRatio::printFigure("bench_spine_animation ns per bone, state apply", perBoneOf("BM_StateApply"));
    BenchRatio::printFigure("bench_spine_animation ns per bone, world transform", perBoneOf("BM_PoseOnly"));
    const double flat = perBoneOf("BM_FlatKeys"), pose = perBoneOf("BM_PoseOnly");
    BenchRatio::printFigure("bench_spine_animation ns per bone, flat keys without world transform",
                            flat < 0 || pose < 0 ? -1 : flat - pose);
    BenchRatio::printFigure("bench_spine_animation ns per bone while mixing", perBoneOf("BM_SpineAnimationMixing"));
    const int status = ratio.finish();
    g_mixing.reset();
    g_parts.reset();
    g_flat.reset();
    g_scene.reset();
    return status;
}
