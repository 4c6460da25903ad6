// The frame driver: performs the delayed first start once the view is ready, then runs one
// frame per display-link tick while the application is active, and turns status-bar
// orientation changes into orientation and resize events.
#pragma once

#include <chrono>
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
