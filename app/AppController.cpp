// The host application's delegate on Linux.
#include "app/AppController.h"

#include "app/AppDelegate.h"
#include "app/GameManager.h"
#include "app/IOSHelper.h"
#include "base/PMLog.h"
#include "platform/PMEAGLView.h"
#include "platform/PMMainLoop.h"
#include "platform/linux/PMHost.h"
#include "platform/linux/PMRunLoop.h"
#include "widgets/EditBox.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace pellum2d {

namespace {

PMEAGLView* gameView()
{
    return Application::getInstance() ? Application::getInstance()->getView() : nullptr;
}

std::vector<HostTouch> toTouches(const std::vector<HostEvent::Finger>& fingers)
{
    std::vector<HostTouch> touches;
    for (auto& finger : fingers) touches.push_back({finger.id, finger.x, finger.y});
    return touches;
}

// The largest side, in pixels, GL can give the view's buffers.
int maxViewPixels()
{
    GLint renderbuffer = 0;
    GLint viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    return std::min({renderbuffer, viewport[0], viewport[1]});
}

// Lays the view out at w x h points; a size beyond what GL allows is clamped and logged, and a
// size GL still cannot allocate is refused (the view keeps its old size). The host's screen size
// becomes what the view really has.
void resizeView(PMEAGLView* view, float width, float height)
{
    Host& host = Host::get();
    const float scale = host.screenScale > 0 ? host.screenScale : 1;
    const float limit = static_cast<float>(maxViewPixels()) / scale;
    if (limit > 0 && (width > limit || height > limit)) {
        log("gameapp: the view can be at most %.0f points on a side; %gx%g is clamped", std::floor(limit), width, height);
        width = std::min(width, std::floor(limit));
        height = std::min(height, std::floor(limit));
    }
    const float oldWidth = host.screenWidth, oldHeight = host.screenHeight;
    host.screenWidth = width;
    host.screenHeight = height;
    if (!view) return;
    view->setFrameSize(width, height);
    if (view->getDrawableWidth() != static_cast<int>(width * scale) ||
        view->getDrawableHeight() != static_cast<int>(height * scale)) {
        log("gameapp: the view cannot be resized to %gx%g; it stays %gx%g", width, height, oldWidth, oldHeight);
        host.screenWidth = oldWidth;
        host.screenHeight = oldHeight;
        view->setFrameSize(oldWidth, oldHeight);
    }
}

} // namespace

bool AppController::didFinishLaunching()
{
    // The bridge handlers are in place before any script can ask for them.
    IOSHelper::getInstance()->initFuncs();
    Host& host = Host::get();
    GameManager* manager = GameManager::getInstance();
    // The view waits for its GL context, whose driver is still loading on another thread: the
    // script engine starts first, in that time, and the first start takes it over.
    MainLoop::startScriptEngineAhead(AppDelegate::startScriptEngine);
    int width = static_cast<int>(host.screenWidth * host.screenScale);
    int height = static_cast<int>(host.screenHeight * host.screenScale);
    manager->initGame(width, height, PELLUM_CRASH_REPORT_APP_ID);

    PMEAGLView* view = gameView();
    if (!view || !view->getContext()) return false;
    manager->setViewWithVC();
    // The window becomes visible: the view is laid out and gets its buffers. A size GL cannot
    // allocate leaves the view without them for good: the game could never start.
    view->layoutSubviews();
    if (!view->isReady()) {
        fprintf(stderr, "gameapp: a view of %dx%d pixels cannot be allocated (GL allows at most %d).\n", width, height,
                maxViewPixels());
        return false;
    }
    host.statusBarHidden = true;
    host.idleTimerDisabled = true;
    manager->runGame();
    IOSHelper::getInstance()->applicationDidFinishLaunching();
    return true;
}

void AppController::applicationWillResignActive()
{
    Host& host = Host::get();
    if (host.applicationState != HostApplicationState::Active) return;
    host.applicationState = HostApplicationState::Inactive;
    GameManager::getInstance()->applicationWillResignActive();
    host.postNotification(kHostWillResignActiveNotification);
}

void AppController::applicationDidBecomeActive()
{
    Host& host = Host::get();
    if (host.applicationState == HostApplicationState::Active) return;
    host.applicationState = HostApplicationState::Active;
    IOSHelper::getInstance()->applicationDidBecomeActive();
    GameManager::getInstance()->applicationDidBecomeActive();
    host.postNotification(kHostDidBecomeActiveNotification);
}

void AppController::applicationDidEnterBackground()
{
    GameManager::getInstance()->applicationDidEnterBackground();
}

void AppController::applicationWillEnterForeground()
{
    GameManager::getInstance()->applicationWillEnterForeground();
}

void AppController::applicationWillTerminate()
{
    GameManager::getInstance()->applicationWillTerminate();
}

void AppController::applicationDidReceiveMemoryWarning()
{
    IOSHelper::getInstance()->applicationDidReceiveMemoryWarning();
}

void AppController::deliver(const HostEvent& event)
{
    PMEAGLView* view = gameView();
    Host& host = Host::get();
    switch (event.type) {
    case HostEvent::Type::TouchBegan:
        if (view) view->touchesBegan(toTouches(event.fingers));
        break;
    case HostEvent::Type::TouchMoved:
        if (view) view->touchesMoved(toTouches(event.fingers));
        break;
    case HostEvent::Type::TouchEnded:
        if (view) view->touchesEnded(toTouches(event.fingers));
        break;
    case HostEvent::Type::TouchCancelled:
        if (view) view->touchesCancelled(toTouches(event.fingers));
        break;
    case HostEvent::Type::Pause:
        applicationWillResignActive();
        break;
    case HostEvent::Type::Resume:
        applicationDidBecomeActive();
        break;
    case HostEvent::Type::Resize:
        resizeView(view, static_cast<float>(event.width), static_cast<float>(event.height));
        GameManager::getInstance()->updateViewSize(host.screenWidth * host.screenScale, host.screenHeight * host.screenScale);
        break;
    case HostEvent::Type::Orientation: {
        const auto orientation = static_cast<HostOrientation>(event.orientation);
        // The screen turns with the interface: landscape is wider than high, portrait higher.
        const bool landscape = orientation == HostOrientation::LandscapeLeft || orientation == HostOrientation::LandscapeRight;
        const bool portrait = orientation == HostOrientation::Portrait || orientation == HostOrientation::PortraitUpsideDown;
        if ((landscape && host.screenWidth < host.screenHeight) || (portrait && host.screenWidth > host.screenHeight))
            resizeView(view, host.screenHeight, host.screenWidth);
        host.setDeviceOrientation(orientation);
        host.postNotification(kHostStatusBarOrientationDidChangeNotification);
        break;
    }
    case HostEvent::Type::MemoryWarning:
        applicationDidReceiveMemoryWarning();
        break;
    case HostEvent::Type::Text:
        EditBox::typeText(event.text);
        break;
    case HostEvent::Type::Confirm:
        EditBox::tapConfirm();
        break;
    case HostEvent::Type::Message:
        GameManager::getInstance()->sendMsgToJs(event.text.c_str());
        break;
    case HostEvent::Type::Quit:
        RunLoop::getInstance()->stop(0);
        break;
    case HostEvent::Type::Motion:
    case HostEvent::Type::Accelerometer: {
        // The stand-in of the motion manager: its latest reading, which the motion dispatcher
        // converts when scripts ask.
        HostMotionSample& motion = host.motion;
        motion.deviceMotionAvailable = event.type == HostEvent::Type::Motion;
        if (motion.deviceMotionAvailable) {
            std::copy(event.motion, event.motion + 3, motion.userAcceleration);
            std::copy(event.motion + 3, event.motion + 6, motion.gravity);
            std::copy(event.motion + 6, event.motion + 9, motion.rotationRate);
        } else {
            std::copy(event.motion, event.motion + 3, motion.accelerometer);
        }
        break;
    }
    }
}

void AppController::handleWindowEvent(const WindowEvent& event)
{
    PMEAGLView* view = gameView();
    float scale = Host::get().screenScale > 0 ? Host::get().screenScale : 1;
    std::vector<HostTouch> touches{{0, event.x / scale, event.y / scale}};
    switch (event.type) {
    case WindowEvent::Type::MouseDown:
        if (view) view->touchesBegan(touches);
        break;
    case WindowEvent::Type::MouseMove:
        if (view) view->touchesMoved(touches);
        break;
    case WindowEvent::Type::MouseUp:
        if (view) view->touchesEnded(touches);
        break;
    case WindowEvent::Type::Close:
        RunLoop::getInstance()->stop(0);
        break;
    }
}

} // namespace pellum2d
