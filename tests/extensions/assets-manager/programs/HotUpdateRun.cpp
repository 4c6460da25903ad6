// One start of a game's hot update in a process of its own, for the tests that kill it part-way.
//
// usage: hotupdate_run start|update LOCAL_MANIFEST STORAGE
//
// start: makes the assets manager, as a game's start does, and prints "version V", V being the
// version of the local manifest it settled on. update: the same, then runs the update to its end
// and prints "finished", "up to date" or "failed" and the version again. With PM_KILL_AT_STEP set,
// the process kills itself at that step (KillAtStep.h), counted from the start of the process
// for start, from the end of the last download for update.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "KillAtStep.h"
#include "base/PMAsyncTaskPool.h"
#include "base/PMScheduler.h"
#include "extensions/assets-manager/PMAssetsManagerEx.h"
#include "platform/PMApplication.h"

using namespace pellum2d;
using namespace pellum2d::extension;
using Code = EventAssetsManagerEx::EventCode;

namespace {

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::string versionOf(const AssetsManagerEx* manager) {
    return manager->getLocalManifest() != nullptr ? manager->getLocalManifest()->getVersion() : "";
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4 || (std::string(argv[1]) != "start" && std::string(argv[1]) != "update")) {
        std::fprintf(stderr, "usage: hotupdate_run start|update LOCAL_MANIFEST STORAGE\n");
        return 2;
    }
    const bool update = std::string(argv[1]) == "update";
    // A run that hangs ends (SIGALRM) long before the test's own time-out.
    alarm(90);
    auto scheduler = std::make_shared<Scheduler>();
    Application::_scheduler = scheduler;
    AsyncTaskPool::setScheduler(scheduler);
    if (!update) {
        armKillAtStep();
    }

    auto* manager = new AssetsManagerEx(argv[2], argv[3]);
    say("version " + versionOf(manager));
    std::string outcome;
    if (update) {
        manager->setEventCallback([&outcome](EventAssetsManagerEx* event) {
            switch (event->getEventCode()) {
            case Code::AssetUpdated:
                if (event->getDownloadedFiles() == event->getTotalFiles()) {
                    armKillAtStep();
                }
                break;
            case Code::UpdateFinished:
                outcome = "finished";
                break;
            case Code::AlreadyUpToDate:
                outcome = "up to date";
                break;
            case Code::NoLocalManifest:
            case Code::ManifestDownloadError:
            case Code::ManifestParseError:
            case Code::UpdateFailed:
                outcome = "failed";
                break;
            default:
                break;
            }
        });
        manager->update();
        while (outcome.empty()) {
            scheduler->update(0.016f);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        say(outcome + " version " + versionOf(manager));
    }
    manager->release();
    AsyncTaskPool::setScheduler(nullptr);
    Application::_scheduler.reset();
    return outcome == "failed" ? 1 : 0;
}
