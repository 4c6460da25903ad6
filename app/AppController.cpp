// The host application's delegate on Linux.
#include "app/AppController.h"

#include "app/AppDelegate.h"
#include "app/GameManager.h"
#include "app/IOSHelper.h"
#include "base/PMLog.h"
#include "platform/PMEAGLView.h"
#include "platform/linux/PMHost.h"
#include "platform/linux/PMRunLoop.h"
#include "widgets/EditBox.h"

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

} // namespace

bool AppController::didFinishLaunching()
{
    // The bridge handlers are in place before any script can ask for them.
    IOSHelper::getInstance()->initFuncs();
    Host& host = Host::get();
    GameManager* manager = GameManager::getInstance();
    int width = static_cast<int>(host.screenWidth * host.screenScale);
    int height = static_cast<int>(host.screenHeight * host.screenScale);
    manager->initGame(width, height, PELLUM_CRASH_REPORT_APP_ID);

    PMEAGLView* view = gameView();
    if (!view || !view->getContext()) return false;
    manager->setViewWithVC();
    // The window becomes visible: the view is laid out and gets its buffers.
    view->layoutSubviews();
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
        host.screenWidth = static_cast<float>(event.width);
        host.screenHeight = static_cast<float>(event.height);
        if (view) view->setFrameSize(host.screenWidth, host.screenHeight);
        GameManager::getInstance()->updateViewSize(host.screenWidth * host.screenScale, host.screenHeight * host.screenScale);
        break;
    case HostEvent::Type::Orientation:
        host.setDeviceOrientation(static_cast<HostOrientation>(event.orientation));
        host.postNotification(kHostStatusBarOrientationDidChangeNotification);
        break;
    case HostEvent::Type::MemoryWarning:
        applicationDidReceiveMemoryWarning();
        break;
    case HostEvent::Type::Text:
        EditBox::setText(event.text);
        break;
    case HostEvent::Type::Message:
        GameManager::getInstance()->sendMsgToJs(event.text.c_str());
        break;
    case HostEvent::Type::Quit:
        RunLoop::getInstance()->stop(0);
        break;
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
