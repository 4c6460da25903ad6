// Process entry of gameapp: reads the command line, sets up the host (screen, folders, event
// sources), launches the game and runs the main run loop until the frame count, a quit event
// or the window's close ends it.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "app/AppController.h"
#include "app/AppOptions.h"
#include "app/CrashReport.h"
#include "app/ExitCodes.h"
#include "app/GameManager.h"
#include "app/Screenshot.h"
#include "base/PMAutoreleasePool.h"
#include "jswrapper/SeApi.h"
#include "platform/PMApplication.h"
#include "platform/PMEAGLView.h"
#include "platform/PMFileUtils.h"
#include "platform/linux/PMFileUtils-linux.h"
#include "platform/linux/PMGLContextLinux.h"
#include "platform/linux/PMHost.h"
#include "platform/linux/PMHostEventScript.h"
#include "platform/linux/PMRunLoop.h"

using namespace pellum2d;

namespace {

bool isReadableFolder(const std::string& path)
{
    DIR* dir = opendir(path.c_str());
    if (!dir) return false;
    closedir(dir);
    return access(path.c_str(), R_OK | X_OK) == 0;
}

std::string absolute(const std::string& path)
{
    if (path.empty() || path[0] == '/') return path;
    char cwd[4096];
    if (!getcwd(cwd, sizeof(cwd))) return path;
    return std::string(cwd) + "/" + path;
}

} // namespace

int main(int argc, char** argv)
{
    // Console output of scripts and logs must come out in order even through a pipe.
    setvbuf(stdout, nullptr, _IOLBF, 0);

    AppOptions options;
    std::string error;
    int parsed = parseAppOptions(argc, argv, &options, &error);
    if (parsed == 1) {
        fputs(appUsage(), stdout);
        return 0;
    }
    if (parsed == 2) {
        fprintf(stderr, "gameapp: %s\n%s", error.c_str(), appUsage());
        return kExitBadCommandLine;
    }
    std::string root = absolute(options.root.empty() ? std::string(PELLUM_DEFAULT_ROOT) : options.root);
    if (!isReadableFolder(root)) {
        fprintf(stderr, "gameapp: the game folder %s cannot be read\n", root.c_str());
        return kExitBadCommandLine;
    }
    HostEventScript events;
    if (!options.events.empty() && !events.load(options.events, &error)) {
        fprintf(stderr, "gameapp: %s\n", error.c_str());
        return kExitBadCommandLine;
    }

    // Loading the GL driver is the slowest part of start-up: the view's context is made on
    // another thread while this one sets up the script engine's isolate, and the launch starts
    // the engine and runs up to the view, which takes the context over. V8 comes first: its
    // worker threads would otherwise wait for the driver's libraries to finish loading before
    // they could start.
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    GLContextLinux::prepareAsync(options.window, static_cast<int>(options.width * options.scale),
                                 static_cast<int>(options.height * options.scale));
    engine->prepareIsolate();

    Host& host = Host::get();
    host.screenWidth = static_cast<float>(options.width);
    host.screenHeight = static_cast<float>(options.height);
    host.screenScale = options.scale;
    host.safeAreaTop = options.safeTop;
    host.safeAreaLeft = options.safeLeft;
    host.safeAreaBottom = options.safeBottom;
    host.safeAreaRight = options.safeRight;
    host.useWindow = options.window;

    FileUtilsLinux::setBundleRoot(root);
    if (!options.writable.empty()) {
        std::string writable = absolute(options.writable);
        if (writable.back() != '/') writable += '/';
        FileUtilsLinux::setPlatformWritablePath(writable);
    }
    // Made before anything opens a file in it: the script engine starts ahead of the view and
    // opens the local-storage database there at once (on a fresh machine, or with a new
    // --writable, the folder is not there yet). A folder that cannot be made is said here; what
    // would be kept in it then reports its own failure.
    const std::string writable = FileUtilsLinux::getPlatformWritablePath();
    FileUtils* fileUtils = FileUtils::getInstance();
    if (!fileUtils || !fileUtils->createDirectory(writable)) {
        fprintf(stderr, "gameapp: the writable folder %s cannot be created\n", writable.c_str());
    }

    registerFileCrashReporter();

    RunLoop* loop = RunLoop::getInstance();
    loop->setRefreshRate(options.fps);
    // A bounded headless run steps frames back to back unless a rate was asked for.
    loop->setPaced(options.window || options.frames == 0 || options.fpsGiven);

    AppController controller;
    if (!controller.didFinishLaunching()) {
        fprintf(stderr, "gameapp: Can not crate GL context.\n");
        controller.applicationWillTerminate();
        return kExitNoGLContext;
    }

    bool firstFrameReported = false;
    loop->setTickObserver([&](uint64_t tick) {
        // A tick comes right after the frames of the tick before it (at once when frames are
        // stepped back to back), so the first tick that finds a presented frame times it.
        if (options.firstFrameTime && !firstFrameReported) {
            PMEAGLView* view = Application::getInstance() ? Application::getInstance()->getView() : nullptr;
            if (view && view->getContext() && view->getContext()->getPresentedFrames() > 0) {
                timespec now{};
                clock_gettime(CLOCK_MONOTONIC, &now);
                fprintf(stderr, "gameapp: first frame presented at %lld.%09ld\n", static_cast<long long>(now.tv_sec),
                        now.tv_nsec);
                firstFrameReported = true;
            }
        }
        bool first = true;
        for (const HostEvent& event : events.take(tick)) {
            // Each event is an action of its own: what the one before posted to the main queue
            // (the edit box's cut to its maximum length) has run when it comes, as on a device.
            if (!first) loop->runPostedBlocks();
            first = false;
            if (loop->isStopping()) return;
            controller.deliver(event);
            if (loop->isStopping()) return;
        }
        if (options.frames > 0 && tick > options.frames) loop->stop(0);
    });
    if (options.window) {
        loop->setEventSource([&] {
            PMEAGLView* view = Application::getInstance() ? Application::getInstance()->getView() : nullptr;
            if (view && view->getContext())
                view->getContext()->pollEvents([&](const WindowEvent& event) { controller.handleWindowEvent(event); });
        });
    }

    int code = loop->run();

    if (!options.screenshot.empty()) {
        std::vector<uint8_t> pixels;
        int width = 0, height = 0;
        PMEAGLView* view = Application::getInstance() ? Application::getInstance()->getView() : nullptr;
        if (!view || !view->readPixels(&pixels, &width, &height) || !writePNG(options.screenshot, pixels, width, height)) {
            fprintf(stderr, "gameapp: cannot write the screenshot %s\n", options.screenshot.c_str());
            if (code == 0) code = 1;
        } else {
            printf("gameapp: screenshot %s (%dx%d)\n", options.screenshot.c_str(), width, height);
        }
    }
    controller.applicationWillTerminate();
    PoolManager::getInstance()->getCurrentPool()->clear();
    return code;
}
