// Install plans as a later start finds them in the temporary folder of an update: any text read
// as a plan; one that is accepted names only plain relative paths to files and reads back the
// same once written out again.
#include "extensions/assets-manager/PMInstallPlan.h"

#include <cstdlib>
#include <string>

#include "network/PMStoragePath.h"

using pellum2d::extension::InstallPlan;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    InstallPlan plan;
    plan.version = "untouched";
    if (!pellum2d::extension::parseInstallPlan(text, &plan)) {
        if (plan.version != "untouched" || !plan.moves.empty() || !plan.deletes.empty()) abort();
        return 0;
    }
    for (const auto* paths : {&plan.moves, &plan.deletes}) {
        for (const auto& path : *paths) {
            if (!pellum2d::network::isSafeRelativePath(path) || path.back() == '/') abort();
        }
    }
    InstallPlan again;
    if (!pellum2d::extension::parseInstallPlan(pellum2d::extension::formatInstallPlan(plan), &again) ||
        again.version != plan.version || again.moves != plan.moves || again.deletes != plan.deletes) {
        abort();
    }
    return 0;
}
