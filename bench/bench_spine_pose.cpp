// Cost of posing skeletons: 100 skeletons of 50 bones (no constraints), one
// Skeleton::updateWorldTransform each, against a flat loop doing the same 2D affine composition
// (local matrix from rotation, scale and shear, then parent times local) over contiguous arrays.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "BenchRatio.h"
#include "spine/spine.h"

namespace {

// Poses 100 copies of one 50-bone skeleton through the spine runtime and through flat arrays
// filled by the same parentOf, rotationOf and lengthOf. main first compares both results in
// largestDifference and returns 1 if a world value is 1e-4 or more apart, then times the two and
// prints their ratio. No local transform changes between iterations, so each pass recomputes the
// same output. flatPass goes through the bones by index and reads the parent's finished matrix, so
// a parent's index has to be lower than its child's.
constexpr int kSkeletons = 100;
constexpr int kBones = 50;

// A tree: bone i hangs from bone (i - 1) / 2, so both chains and siblings occur.
int parentOf(int i) { return i == 0 ? -1 : (i - 1) / 2; }

// Degrees from -180 to 179: bone 10 gives 370 % 360 - 180 = -170.
float rotationOf(int i) { return static_cast<float>((i * 37) % 360) - 180.0f; }
// Lengths run from 10 to 16 and repeat every seven bones: bone 9 gives 12.
float lengthOf(int i) { return 10.0f + static_cast<float>(i % 7); }

// Bones are added in index order because each looks its parent up in the list filled so far: bone
// 5 takes entry 2. The caller owns the result and deletes it after the skeletons built on it.
spine::SkeletonData* makeData()
{
    auto* data = new spine::SkeletonData();
    for (int i = 0; i < kBones; ++i) {
        char name[16];
        snprintf(name, sizeof(name), "b%d", i);
        spine::BoneData* parent = i == 0 ? nullptr : data->getBones()[parentOf(i)];
        auto* bone = new spine::BoneData(i, spine::String(name), parent);
        bone->setX(lengthOf(i));
        bone->setY(1.5f);
        bone->setRotation(rotationOf(i));
        // Unequal scales and a shear make the local matrix more than a rotation. makeFlat repeats
        // these numbers, so a change here has to be made there too.
        bone->setScaleX(1.01f);
        bone->setScaleY(0.99f);
        bone->setShearY(2.0f);
        data->getBones().add(bone);
    }
    return data;
}

// parent has one entry per bone, shared by all skeletons. The other arrays hold one per bone of
// each skeleton at s * kBones + i, so bone 3 of skeleton 2 is at 103.
struct Flat {
    std::vector<int> parent;
    std::vector<float> x, y, rotation, scaleX, scaleY, shearX, shearY;
    std::vector<float> a, b, c, d, worldX, worldY;
};

Flat makeFlat()
{
    Flat f;
    const size_t n = static_cast<size_t>(kSkeletons) * kBones;
    for (auto* v : {&f.x, &f.y, &f.rotation, &f.scaleX, &f.scaleY, &f.shearX, &f.shearY, &f.a, &f.b, &f.c, &f.d,
                    &f.worldX, &f.worldY})
        v->resize(n);
    f.parent.resize(kBones);
    for (int s = 0; s < kSkeletons; ++s) {
        for (int i = 0; i < kBones; ++i) {
            size_t k = static_cast<size_t>(s) * kBones + i;
            f.parent[i] = parentOf(i);
            f.x[k] = lengthOf(i);
            f.y[k] = 1.5f;
            f.rotation[k] = rotationOf(i);
            f.scaleX[k] = 1.01f;
            f.scaleY[k] = 0.99f;
            // makeData sets no shearX, and the runtime's default is 0.
            f.shearX[k] = 0;
            f.shearY[k] = 2.0f;
        }
    }
    return f;
}

void BM_SpinePose(benchmark::State& state)
{
    spine::SkeletonData* data = makeData();
    std::vector<spine::Skeleton*> skeletons;
    for (int s = 0; s < kSkeletons; ++s) skeletons.push_back(new spine::Skeleton(data));
    for (auto _ : state) {
        for (spine::Skeleton* skeleton : skeletons) skeleton->updateWorldTransform();
        // Reading a value of the last bone keeps the compiler from dropping the work.
        benchmark::DoNotOptimize(skeletons.back()->getBones()[kBones - 1]->getWorldX());
    }
    for (spine::Skeleton* skeleton : skeletons) delete skeleton;
    delete data;
}

// One pass of the flat loop over every skeleton.
void flatPass(Flat& f)
{
    const float degRad = 3.1415927f / 180.0f;
    for (int s = 0; s < kSkeletons; ++s) {
        const size_t base = static_cast<size_t>(s) * kBones;
        for (int i = 0; i < kBones; ++i) {
            const size_t k = base + i;
            const float rx = (f.rotation[k] + f.shearX[k]) * degRad;
            // The y axis stands 90 degrees from the x axis before shear: rotation 0 with shearY 2
            // points it at 92 degrees.
            const float ry = (f.rotation[k] + 90 + f.shearY[k]) * degRad;
            const float la = std::cos(rx) * f.scaleX[k], lb = std::cos(ry) * f.scaleY[k];
            const float lc = std::sin(rx) * f.scaleX[k], ld = std::sin(ry) * f.scaleY[k];
            const int p = f.parent[i];
            // The root's local transform is its world transform. This matches the runtime because
            // the skeletons keep their default position of 0 and scale of 1.
            if (p < 0) {
                f.a[k] = la;
                f.b[k] = lb;
                f.c[k] = lc;
                f.d[k] = ld;
                f.worldX[k] = f.x[k];
                f.worldY[k] = f.y[k];
                continue;
            }
            // Parent indices count within one skeleton, so the base is added: bone 4 of skeleton 1
            // has its parent at 50 + 1 = 51.
            const size_t q = base + static_cast<size_t>(p);
            const float pa = f.a[q], pb = f.b[q], pc = f.c[q], pd = f.d[q];
            f.worldX[k] = pa * f.x[k] + pb * f.y[k] + f.worldX[q];
            f.worldY[k] = pc * f.x[k] + pd * f.y[k] + f.worldY[q];
            f.a[k] = pa * la + pb * lc;
            f.b[k] = pa * lb + pb * ld;
            f.c[k] = pc * la + pd * lc;
            f.d[k] = pc * lb + pd * ld;
        }
    }
}

void BM_FlatAffine(benchmark::State& state)
{
    Flat f = makeFlat();
    for (auto _ : state) {
        flatPass(f);
        benchmark::DoNotOptimize(f.worldX.back());
    }
}

// Both sides must compute the same poses for the ratio to mean anything: every bone's world
// matrix and position of the runtime equals the flat loop's.
double largestDifference()
{
    spine::SkeletonData* data = makeData();
    std::vector<spine::Skeleton*> skeletons;
    for (int s = 0; s < kSkeletons; ++s) skeletons.push_back(new spine::Skeleton(data));
    for (spine::Skeleton* skeleton : skeletons) skeleton->updateWorldTransform();
    Flat f = makeFlat();
    flatPass(f);
    double largest = 0;
    for (int s = 0; s < kSkeletons; ++s) {
        for (int i = 0; i < kBones; ++i) {
            spine::Bone* bone = skeletons[s]->getBones()[i];
            const size_t k = static_cast<size_t>(s) * kBones + i;
            const float pairs[6][2] = {{bone->getA(), f.a[k]}, {bone->getB(), f.b[k]},
                                       {bone->getC(), f.c[k]}, {bone->getD(), f.d[k]},
                                       {bone->getWorldX(), f.worldX[k]}, {bone->getWorldY(), f.worldY[k]}};
            for (const auto& pair : pairs) largest = std::max(largest, static_cast<double>(std::fabs(pair[0] - pair[1])));
        }
    }
    for (spine::Skeleton* skeleton : skeletons) delete skeleton;
    delete data;
    return largest;
}

BENCHMARK(BM_SpinePose)->MinTime(0.2)->Apply(pellum2d::bench::repeated);
BENCHMARK(BM_FlatAffine)->MinTime(0.2)->Apply(pellum2d::bench::repeated);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const double difference = largestDifference();
    pellum2d::bench::BenchRatio::printFigure("bench_spine_pose largest world transform difference, runtime vs flat",
                                             difference);
    // Float rounding only: the two sides do the same arithmetic in the same order.
    if (!(difference < 1e-4)) {
        fprintf(stderr, "bench_spine_pose: the flat loop no longer computes the runtime's poses\n");
        return 1;
    }
    // The two names are those that BENCHMARK registers from the function names; renaming a
    // function means changing them here.
    pellum2d::bench::BenchRatio ratio("bench_spine_pose", "BM_SpinePose", "BM_FlatAffine");
    ratio.run();
    return ratio.finish();
}
