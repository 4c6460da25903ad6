// The game manager: creates and drives the application object for the host's life cycle.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include <rapidjson/document.h>

namespace pellum2d {

class AppDelegate;

class GameManager {
public:
    static GameManager* getInstance();

    void initGame(int width, int height, const char* crashReportAppId);
    void updateViewSize(float width, float height);
    // The host's window shows the application's view.
    void setViewWithVC();
    void runGame();
    void applicationWillResignActive();
    void applicationDidBecomeActive();
    void applicationDidEnterBackground() {}
    void applicationWillEnterForeground() {}
    void applicationWillTerminate();
    bool isLanscape() const { return false; }

    AppDelegate* getApp() const;

    // The host bridge. Scripts call the class method "callFunc:" (through the reflection
    // bridge, class name OcClassName) with a JSON object whose "funcName" picks a handler
    // registered here; the handler gets the whole request and its text is the answer. Bad
    // requests and unknown names answer "".
    using Handler = std::function<std::string(const rapidjson::Value& request)>;
    static std::string callFunc(const std::string& json);
    // A handler is a method of `target` taking the request; a later registration under the
    // same name replaces the earlier one.
    template <class Target>
    void registerFunc(const std::string& name, std::string (Target::*selector)(const rapidjson::Value&), Target* target)
    {
        if (!selector || !target) {
            registerInvocation(name, nullptr);
            return;
        }
        registerInvocation(name, [selector, target](const rapidjson::Value& request) { return (target->*selector)(request); });
    }
    std::string doFunc(const std::string& name, const rapidjson::Value& request);
    // Any thread: the scripts' window.ReceiveMsg (when it is a function) is called with the
    // message as its one string argument on the main thread at the next frame. A null
    // message sends nothing.
    void sendMsgToJs(const char* message);

private:
    GameManager() = default;
    void registerInvocation(const std::string& name, Handler invocation);

    // Shared, so that a handler that re-registers its own name does not destroy itself mid-call.
    std::map<std::string, std::shared_ptr<const Handler>> _funcDict;
};

} // namespace pellum2d
