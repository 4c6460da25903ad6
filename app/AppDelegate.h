// The game's application: the start-up sequence (file search paths, renaming map, script key,
// exception reporting, script modules, entry scripts) and pause/resume to the scripts.
#pragma once

#include <string>

#include "platform/PMApplication.h"

namespace pellum2d {

class AppDelegate : public Application {
public:
    AppDelegate(int width, int height);
    ~AppDelegate() override;

    void setOcCallName(const std::string& name) { ocCallName = name; }
    void setCrashReportAppId(const std::string& id) { crashReportAppId = id; }

    // Registers every script module and starts the script engine. The launch runs it ahead,
    // while the GL driver loads (MainLoop::startScriptEngineAhead); applicationDidFinishLaunching
    // then takes that engine over, or runs it itself when the engine is not running.
    static void startScriptEngine();

    bool applicationDidFinishLaunching() override;
    void onPause() override;
    void onResume() override;

    std::string ocCallName;
    std::string crashReportAppId;
};

} // namespace pellum2d
