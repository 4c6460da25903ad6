// Hot-update manifests as downloaded: any text parsed as a manifest and as a version file, then
// compared, diffed, turned into a resume list and written back.
#include "extensions/assets-manager/PMManifest.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include <rapidjson/document.h>

using pellum2d::extension::DownloadUnits;
using pellum2d::extension::Manifest;

namespace {

const char* const kLocal = R"({"version": "1.0", "assets": {"a": {"md5": "1", "path": "a"}}})";

std::string scratch() {
    static std::string path = "/tmp/pm-fuzz-manifest-" + std::to_string(getpid());
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto* remote = new Manifest(text, "/tmp/root/");
    auto* local = new Manifest(kLocal, "/tmp/root/");
    if (remote->isLoaded()) {
        remote->versionEquals(local);
        remote->versionGreater(local, nullptr);
        local->genDiff(remote);
        remote->genDiff(local);
        DownloadUnits units;
        remote->genResumeAssetsList(&units);
        remote->getSearchPaths();
        for (const auto& asset : remote->getAssets()) {
            remote->setAssetDownloadState(asset.first, Manifest::DownloadState::Succeeded);
        }
        remote->setUpdating(true);
        remote->saveToFile(scratch());
        // What was written must read back as a manifest with the same assets, each with the
        // state just recorded wherever its (first) entry is an object that can hold it.
        auto* again = new Manifest(scratch());
        if (!again->isLoaded() || again->getAssets().size() != remote->getAssets().size()) {
            abort();
        }
        rapidjson::Document json;
        json.Parse(text.c_str(), text.size());
        const auto assets = json.FindMember("assets");
        for (const auto& asset : again->getAssets()) {
            const auto entry = assets->value.FindMember(rapidjson::StringRef(asset.first.c_str(), asset.first.size()));
            if (entry->value.IsObject() && asset.second.downloadState != 2) {
                abort();
            }
        }
        again->release();
    }
    auto* version = new Manifest();
    FILE* file = std::fopen(scratch().c_str(), "wb");
    if (file != nullptr) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
        version->parseVersion(scratch());
    }
    std::remove(scratch().c_str());
    version->release();
    local->release();
    remote->release();
    return 0;
}
