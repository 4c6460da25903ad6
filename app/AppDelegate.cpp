// The game's start-up sequence.
#include "app/AppDelegate.h"

#include <cstdio>

#include "app/CrashReport.h"
#include "app/ExitCodes.h"
#include "base/PMLog.h"
#include "extensions/assets-manager/PMAssetsManagerEx.h"
#include "jswrapper/SeApi.h"
#include "manual/jsb_script_loader.h"
#include "manual/jsb_module_register.h"
#include "manual/jsb_opengl_manual.h"
#include "platform/PMEventDispatcher.h"
#include "platform/PMFileUtils.h"
#include "platform/linux/PMRunLoop.h"

namespace pellum2d {

AppDelegate::AppDelegate(int width, int height)
    : Application("Pellum Game", width, height)
{
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::startScriptEngine()
{
    jsb_register_all_modules();
    se::ScriptEngine::getInstance()->start();
}

bool AppDelegate::applicationDidFinishLaunching()
{
    bool crashReporterStarted = false;
    if (!crashReportAppId.empty()) {
        log("\nTrevoInit:%s\n", crashReportAppId.c_str());
        CrashReport::initCrashReport(crashReportAppId.c_str());
        crashReporterStarted = true;
    }

    FileUtils* fu = FileUtils::getInstance();
    std::string writable = fu->getWritablePath();
    fu->createDirectory(writable + "update/");
    // An update whose install a crash cut short is completed before any file is looked up.
    extension::AssetsManagerEx::finishBegunInstalls();
    fu->setSearchPaths({});
    fu->addSearchPath(writable + "update/", true);
    fu->addSearchPath("gameres/", false);
    fu->setConfuseFile("resData");

    jsb_set_xxtea_key(PELLUM_SCRIPT_KEY);
    jsb_init_file_operation_delegate();

    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    engine->setExceptionCallback([crashReporterStarted](const char* location, const char* message, const char* stack) {
        log("\nUncaught Exception:\n - location :  %s\n - msg : %s\n - detail : \n      %s\n", location, message,
            stack);
        if (crashReporterStarted) CrashReport::reportException(5, location, message, stack);
    });

    if (engine->isValid()) {
        // Started ahead, before the view's context was current: script clocks and the default
        // framebuffer are taken from here, where the engine would have started.
        engine->resetStartTime();
        JSB_opengl_read_default_framebuffer();
    } else {
        startScriptEngine();
    }
    {
        v8::HandleScope scope(engine->_getIsolate());
        if (engine->getGlobalObject()) engine->getGlobalObject()->setProperty("OcClassName", se::Value(ocCallName));
    }
    // A game whose entry scripts cannot run would only show empty frames: it ends, non-zero,
    // after the engine has reported why (the error and where it is).
    const char* broken = nullptr;
    for (const char* entry : {"jsb-adapter/jsb-builtin.js", "main.js"}) {
        if (!jsb_run_script(entry)) {
            broken = entry;
            break;
        }
    }

    engine->addAfterCleanupHook([] { JSBClassType::destroy(); });
    if (broken != nullptr) {
        fprintf(stderr, "gameapp: the game's %s cannot be run (missing, does not compile or throws); stopping\n",
                broken);
        fflush(stderr);
        RunLoop::getInstance()->stop(kExitBrokenGame);
        return false;
    }
    return true;
}

void AppDelegate::onPause()
{
    EventDispatcher::dispatchOnPauseEvent();
}

void AppDelegate::onResume()
{
    EventDispatcher::dispatchOnResumeEvent();
}

} // namespace pellum2d
