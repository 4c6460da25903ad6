// Cost of animating skeletons: 100 skeletons of 50 bones, each with an animation state playing a
// looping animation on track 0 and a half-strength one mixing in on track 1; per frame
// AnimationState::update and apply, then Skeleton::updateWorldTransform. Baseline: the same
// skeletons posed without animation. Time per bone is reported as the "per_bone" counter.
// A third case keeps track 0 mixing for good (a new animation every 0.1 s, each mixed in over
// 0.2 s), the path the steady state of the first never reaches once its first mix ends.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "BenchRatio.h"
#include "spine/spine.h"

namespace {

constexpr int kSkeletons = 100;
constexpr int kBones = 50;

spine::Animation* makeAnimation(const char* name, float phase)
{
    spine::Vector<spine::Timeline*> timelines;
    for (int i = 0; i < kBones; ++i) {
        auto* rotate = new spine::RotateTimeline(3);
        rotate->setBoneIndex(i);
        rotate->setFrame(0, 0, phase);
        rotate->setFrame(1, 0.5f, phase + 30 + static_cast<float>(i));
        rotate->setFrame(2, 1, phase);
        rotate->setCurve(0, 0.25f, 0, 0.75f, 1);
        timelines.add(rotate);
        auto* translate = new spine::TranslateTimeline(2);
        translate->_boneIndex = i;
        translate->setFrame(0, 0, 0, 0);
        translate->setFrame(1, 1, phase * 0.1f, 2);
        timelines.add(translate);
    }
    return new spine::Animation(spine::String(name), timelines, 1);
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
    data->getAnimations().add(makeAnimation("walk", 0));
    data->getAnimations().add(makeAnimation("wave", 45));
    return data;
}

struct Scene {
    Scene() : data(makeData()), stateData(data)
    {
        stateData.setDefaultMix(0.2f);
        for (int s = 0; s < kSkeletons; ++s) {
            skeletons.push_back(new spine::Skeleton(data));
            auto* state = new spine::AnimationState(&stateData);
            state->setAnimation(0, "walk", true);
            state->setAnimation(1, "wave", true)->setAlpha(0.5f);
            state->update(0.01f * static_cast<float>(s));
            states.push_back(state);
        }
    }
    ~Scene()
    {
        for (auto* state : states) delete state;
        for (auto* skeleton : skeletons) delete skeleton;
        delete data;
    }
    spine::SkeletonData* data;
    spine::AnimationStateData stateData;
    std::vector<spine::Skeleton*> skeletons;
    std::vector<spine::AnimationState*> states;
};

// Seconds per bone, which the console shows with its prefix (for example "per_bone=20.1ns").
void perBone(benchmark::State& state)
{
    state.counters["per_bone"] =
        benchmark::Counter(kSkeletons * kBones, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_SpineAnimation(benchmark::State& state)
{
    Scene scene;
    for (auto _ : state) {
        for (int s = 0; s < kSkeletons; ++s) {
            scene.states[s]->update(1.0f / 60);
            scene.states[s]->apply(*scene.skeletons[s]);
            scene.skeletons[s]->updateWorldTransform();
        }
        benchmark::DoNotOptimize(scene.skeletons.back()->getBones()[kBones - 1]->getWorldX());
    }
    perBone(state);
}

void BM_SpineAnimationMixing(benchmark::State& state)
{
    Scene scene;
    const char* names[] = {"walk", "wave"};
    int frame = 0;
    for (auto _ : state) {
        for (int s = 0; s < kSkeletons; ++s) {
            // Every sixth frame at 60 frames a second, staggered across the skeletons.
            if ((frame + s) % 6 == 0) scene.states[s]->setAnimation(0, names[(frame + s) / 6 % 2], true);
            scene.states[s]->update(1.0f / 60);
            scene.states[s]->apply(*scene.skeletons[s]);
            scene.skeletons[s]->updateWorldTransform();
        }
        ++frame;
        benchmark::DoNotOptimize(scene.skeletons.back()->getBones()[kBones - 1]->getWorldX());
    }
    perBone(state);
}

void BM_SpinePoseOnly(benchmark::State& state)
{
    Scene scene;
    for (auto _ : state) {
        for (spine::Skeleton* skeleton : scene.skeletons) skeleton->updateWorldTransform();
        benchmark::DoNotOptimize(scene.skeletons.back()->getBones()[kBones - 1]->getWorldX());
    }
    perBone(state);
}

// The pair of the ratio next to each other, so that they run back to back.
BENCHMARK(BM_SpineAnimation)->Apply(pellum2d::bench::shortRun);
BENCHMARK(BM_SpinePoseOnly)->Apply(pellum2d::bench::shortRun);
BENCHMARK(BM_SpineAnimationMixing)->Apply(pellum2d::bench::shortRun);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    pellum2d::bench::BenchRatio ratio("bench_spine_animation", "BM_SpineAnimation", "BM_SpinePoseOnly");
    ratio.setRunsPerRound(pellum2d::bench::kFastestOf);
    // A round takes well under a second: many rounds spread the pair's runs over a minute, so
    // that the ratio is not the figure of one passing moment of the machine's load.
    ratio.setRounds(45);
    ratio.run();
    const double mixing = ratio.median("BM_SpineAnimationMixing", pellum2d::bench::Clock::Cpu);
    pellum2d::bench::BenchRatio::printFigure("bench_spine_animation ns per bone while mixing",
                                             mixing < 0 ? mixing : mixing / (kSkeletons * kBones));
    return ratio.finish();
}
