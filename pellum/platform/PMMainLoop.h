// The frame driver: performs the delayed first start once the view is ready, then runs one
// frame per display-link tick while the application is active, and turns status-bar
// orientation changes into orientation and resize events.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "base/PMRef.h"

namespace pellum2d {

class Application;
class DisplayLink;
class PMEAGLView;
class Scheduler;

class MainLoop : public Ref {
public:
    explicit MainLoop(Application* application);
    ~MainLoop() override;

    void firstStart(PMEAGLView* view);
    // Runs the script engine's part of the next first start now, before the application and
    // its view exist (while the GL driver loads): the engine's clean-up, the dispatcher's hooks
    // and the canvas globals (sized from the host's screen, which the view is made with), then
    // `start`, which registers the modules and starts the engine. The first start that follows
    // takes that engine over as it is. False when the engine does not run after `start` (the
    // first start then starts it the usual way).
    static bool startScriptEngineAhead(const std::function<void()>& start);
    void startMainLoop();
    void stopMainLoop();
    void setPreferredFPS(int fps);
    void doCaller();
    void appDidBecomeActive() { _isAppActive = true; }
    void appDidBecomeInactive() { _isAppActive = false; }
    void statusBarOrientationChanged();

    bool isRunning() const { return _displayLink != nullptr; }
    bool isAppActive() const { return _isAppActive; }
    int getPreferredFPS() const { return _fps; }
    // The work time of the last frame, in seconds, that the next frame passes as dt.
    float getLastFrameDuration() const { return _dt; }

private:
    std::shared_ptr<DisplayLink> _displayLink;
    int _fps = 60;
    float _systemVersion = 0;
    bool _isAppActive = false;
    int _lastRotation = 0;
    Application* _application = nullptr;
    std::shared_ptr<Scheduler> _scheduler;
    float _dt = 0;
};

} // namespace pellum2d
