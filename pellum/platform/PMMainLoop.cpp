// The frame loop: first start, one frame per display-link tick, orientation changes.
#include "platform/PMMainLoop.h"

#include <GLES3/gl3.h>

#include <cstdio>
#include <cstdlib>

#include "base/PMAutoreleasePool.h"
#include "base/PMLog.h"
#include "base/PMScheduler.h"
#include "jswrapper/SeApi.h"
#include "platform/PMApplication.h"
#include "platform/PMDevice.h"
#include "platform/PMEAGLView.h"
#include "platform/PMEventDispatcher.h"
#include "platform/image/PMPixelBufferRecycler.h"
#include "platform/linux/PMGLContextLinux.h"
#include "platform/linux/PMHost.h"
#include "platform/linux/PMHostClassRegistry.h"
#include "platform/linux/PMRunLoop.h"
#include "renderer/gfx/PMGLStateCache.h"

namespace pellum2d {

namespace {

// Set while startScriptEngineAhead() runs, and then until the first start takes its engine over.
bool s_startingAhead = false;
bool s_startedAhead = false;

bool setCanvasCallback(se::Object* /*global*/);

// What the engine needs before every first start: a clean engine, the dispatcher's clean-up hook
// and the canvas globals. Done once, either ahead of the application or by the first start.
void prepareScriptEngineStart()
{
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    engine->cleanup();
    EventDispatcher::init();
    engine->addRegisterCallback(setCanvasCallback);
}

bool setCanvasCallback(se::Object* /*global*/)
{
    Application* app = Application::getInstance();
    if (!app && !s_startingAhead) return true;
    Vec2 size;
    if (app) {
        size = app->getViewSize();
    } else {
        // Ahead of the application: it is made with the host's screen size in pixels.
        const Host& host = Host::get();
        size = Vec2(static_cast<float>(static_cast<int>(host.screenWidth * host.screenScale)),
                    static_cast<float>(static_cast<int>(host.screenHeight * host.screenScale)));
    }
    int ratio = Device::getDevicePixelRatio();
    if (ratio < 1) ratio = 1;   // a scale below 1 would otherwise divide by zero
    char script[200];
    snprintf(script, sizeof(script), "window.innerWidth = %d; window.innerHeight = %d;",
             static_cast<int>(size.x / ratio), static_cast<int>(size.y / ratio));
    se::ScriptEngine::getInstance()->evalString(script);
    // Ahead of the application there is no context yet; the one made for it starts with this mask.
    if (app) glDepthMask(GL_TRUE);
    return true;
}

int rotationFromDeviceOrientation(HostOrientation orientation)
{
    switch (orientation) {
    case HostOrientation::PortraitUpsideDown: return 2;
    case HostOrientation::LandscapeLeft: return 1;
    case HostOrientation::LandscapeRight: return 3;
    default: return 0;
    }
}

} // namespace

MainLoop::MainLoop(Application* application)
{
    _fps = 60;
    _systemVersion = static_cast<float>(atof(application ? application->getSystemVersion().c_str() : "0"));
    _application = application;
    _scheduler = Application::_scheduler;
    _lastRotation = Device::getDeviceRotation();
    _isAppActive = Host::get().applicationState == HostApplicationState::Active;

    Host& host = Host::get();
    host.addObserver(this, kHostDidBecomeActiveNotification, [this] { appDidBecomeActive(); });
    host.addObserver(this, kHostWillResignActiveNotification, [this] { appDidBecomeInactive(); });
    host.addObserver(this, kHostStatusBarOrientationDidChangeNotification, [this] { statusBarOrientationChanged(); });
}

MainLoop::~MainLoop()
{
    Host::get().removeObserver(this);
    if (_displayLink) _displayLink->invalidate();
    _displayLink.reset();
}

void MainLoop::firstStart(PMEAGLView* view)
{
    if (!view || !view->isReady()) {
        // Retried on every turn of the main queue until the view has laid out its buffers.
        RunLoop::getInstance()->post([this, view] { firstStart(view); });
        return;
    }
    std::shared_ptr<Scheduler> scheduler = Application::_scheduler;
    if (scheduler) {
        scheduler->removeAllFunctionsToBePerformedInPellumThread();
        scheduler->unscheduleAll();
    }
    // An engine started ahead for this first start is taken over as it is.
    const bool startedAhead = s_startedAhead;
    s_startedAhead = false;
    if (!startedAhead) prepareScriptEngineStart();
    PoolManager::getInstance()->getCurrentPool()->clear();
    pmInvalidateStateCache();
    if (_application && _application->applicationDidFinishLaunching()) startMainLoop();
}

bool MainLoop::startScriptEngineAhead(const std::function<void()>& start)
{
    prepareScriptEngineStart();
    s_startingAhead = true;
    if (start) start();
    s_startingAhead = false;
    // A module that failed to register leaves the engine running, as in the usual first start.
    s_startedAhead = se::ScriptEngine::getInstance()->isValid();
    return s_startedAhead;
}

void MainLoop::startMainLoop()
{
    stopMainLoop();
    // The display link class is the host's, found by name like any host class.
    auto method = HostClassRegistry::getInstance()->findClassMethod("CADisplayLink", "displayLinkWithTarget:selector:");
    if (!method) {
        log("MainLoop: the host has no display link; no frame will run");
        return;
    }
    auto target = std::make_shared<std::function<void()>>([this] { doCaller(); });
    HostValue link;
    if (!HostClassRegistry::getInstance()->call("CADisplayLink", "displayLinkWithTarget:selector:",
                                                {HostValue::fromObject(target), HostValue::fromString("doCaller:")}, &link) ||
        link.kind != HostValue::Kind::Object) {
        log("MainLoop: the host did not create a display link");
        return;
    }
    _displayLink = std::static_pointer_cast<DisplayLink>(link.object);
    _displayLink->setPreferredFramesPerSecond(_fps);
    _displayLink->addToRunLoop(RunLoop::getInstance());
}

void MainLoop::stopMainLoop()
{
    if (_displayLink) {
        _displayLink->invalidate();
        _displayLink.reset();
    }
}

void MainLoop::setPreferredFPS(int fps)
{
    _fps = fps;
    startMainLoop();
}

void MainLoop::doCaller()
{
    if (!_isAppActive) return;
    PMEAGLView* view = _application ? _application->getView() : nullptr;
    GLContextLinux* context = view ? view->getContext() : nullptr;
    if (context && !context->isCurrent()) {
        glFlush();
        context->makeCurrent();
    }
    auto frameStart = std::chrono::steady_clock::now();

    if (_application && _application->isRenderTextureEnabled()) _application->getRenderTexture()->prepare();
    if (_scheduler) _scheduler->update(_dt);
    EventDispatcher::dispatchTickEvent(_dt);
    if (_application && _application->isRenderTextureEnabled()) _application->getRenderTexture()->draw();
    if (view) view->swapBuffers();
    PoolManager::getInstance()->getCurrentPool()->clear();

    auto elapsed = std::chrono::steady_clock::now() - frameStart;
    _dt = std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count() / 1000000.0f;

    // Let V8 run the tasks it posted (collection follow-ups, finalizers) between frames.
    if (se::ScriptEngine::getInstance()->isValid()) se::ScriptEngine::getInstance()->pumpMessageLoop();
    PixelBufferRecycler::getInstance()->releaseIdle(std::chrono::steady_clock::now());
}

void MainLoop::statusBarOrientationChanged()
{
    Host& host = Host::get();
    int rotation = rotationFromDeviceOrientation(host.deviceOrientation);
    if (rotation != _lastRotation) {
        EventDispatcher::dispatchOrientationChangeEvent(rotation);
        _lastRotation = rotation;
    }
    int width = static_cast<int>(host.screenWidth * host.screenScale);
    int height = static_cast<int>(host.screenHeight * host.screenScale);
    if (Application::_instance) Application::_instance->_drawableSize = Vec2(static_cast<float>(width), static_cast<float>(height));
    EventDispatcher::dispatchResizeEvent(width, height);
}

} // namespace pellum2d
