// Cost of preparing a hot update (AssetsManagerEx::prepareUpdate: the diff of the two manifests,
// one download unit and one recorded download state per changed asset, the temporary manifest
// written out) for a manifest of 200,000 assets against the same for 20,000. Preparing is linear
// in the assets, so the ratio is about ten; a step that searched the manifest once per asset
// would make it about a hundred.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "BenchRatio.h"
#include "base/PMScheduler.h"
#include "extensions/assets-manager/PMAssetsManagerEx.h"
#include "extensions/assets-manager/PMManifest.h"
#include "platform/PMApplication.h"
#include "platform/PMFileUtils.h"

namespace {

constexpr int kMany = 200000;
constexpr int kFew = 20000;

std::string g_folder;

// A manifest of `count` assets; with `changed`, every other asset has another checksum.
std::string manifestText(int count, const char* version, bool changed) {
    std::string text = "{\"packageUrl\": \"http://127.0.0.1:9/pkg/\", \"version\": \"";
    text += version;
    text += "\", \"remoteManifestUrl\": \"http://127.0.0.1:9/project.manifest\", \"assets\": {";
    char entry[160];
    for (int i = 0; i < count; ++i) {
        const int sum = changed && i % 2 == 1 ? i + 1 : i;
        std::snprintf(entry, sizeof(entry), "%s\"res/a%d.png\": {\"md5\": \"%032x\", \"size\": %d}", i ? ", " : "", i,
                      sum, 100 + i % 1000);
        text += entry;
    }
    text += "}}";
    return text;
}

struct Scenario {
    std::string localPath;
    std::string remoteText;
};

Scenario g_many;
Scenario g_few;

Scenario makeScenario(int count) {
    Scenario scenario;
    const std::string folder = g_folder + "/local" + std::to_string(count) + "/";
    pellum2d::FileUtils::getInstance()->createDirectory(folder);
    scenario.localPath = folder + "project.manifest";
    std::ofstream(scenario.localPath) << manifestText(count, "1.0.0", false);
    scenario.remoteText = manifestText(count, "2.0.0", true);
    return scenario;
}

void prepare(benchmark::State& state, const Scenario& scenario, int count) {
    using pellum2d::extension::AssetsManagerEx;
    using pellum2d::extension::Manifest;
    const std::string storage = g_folder + "/store" + std::to_string(count);
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh start each time: a temporary manifest left by the last run would be resumed.
        pellum2d::FileUtils::getInstance()->removeDirectory(storage + "_temp/");
        auto* manager = new AssetsManagerEx(scenario.localPath, storage);
        auto* remote = new Manifest(scenario.remoteText, storage + "_temp/");
        manager->loadRemoteManifest(remote);
        state.ResumeTiming();
        manager->prepareUpdate();
        state.PauseTiming();
        if (manager->getState() != AssetsManagerEx::State::UpdatePrepared || manager->getTotalFiles() != count / 2) {
            state.SkipWithError("the update was not prepared");
        }
        remote->release();
        manager->release();
        state.ResumeTiming();
    }
}

void BM_PrepareMany(benchmark::State& state) { prepare(state, g_many, kMany); }
void BM_PrepareFew(benchmark::State& state) { prepare(state, g_few, kFew); }

BENCHMARK(BM_PrepareMany)->Iterations(1)->Unit(benchmark::kMillisecond)->Apply(pellum2d::bench::repeated);
BENCHMARK(BM_PrepareFew)->Iterations(10)->Unit(benchmark::kMillisecond)->Apply(pellum2d::bench::repeated);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    char pattern[] = "/tmp/pellum-bench-hotupdate-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::fprintf(stderr, "bench_hotupdate_prepare: no folder for the manifests\n");
        return 1;
    }
    g_folder = pattern;
    // The managers' downloaders carry their results through the application's scheduler.
    pellum2d::Application::_scheduler = std::make_shared<pellum2d::Scheduler>();
    g_many = makeScenario(kMany);
    g_few = makeScenario(kFew);
    pellum2d::bench::BenchRatio ratio("bench_hotupdate_prepare", "BM_PrepareMany", "BM_PrepareFew");
    ratio.run();
    pellum2d::FileUtils::getInstance()->removeDirectory(g_folder + "/");
    return ratio.finish();
}
