// The game manager: creates and drives the application object for the host's life cycle.
#pragma once

#include <functional>
#include <map>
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

    // The host bridge: scripts call the class method "callFunc:" with a JSON request whose
    // "funcName" picks a handler registered here; the handler's text is the answer.
    using Handler = std::function<std::string(const rapidjson::Value& request)>;
    static std::string callFunc(const std::string& json);
    void registerFunc(const std::string& name, const Handler& handler);
    std::string doFunc(const std::string& name, const rapidjson::Value& request);
    // Any thread: the scripts' window.ReceiveMsg gets the message at the next frame. The
    // message goes between single quotes: no quotes, backslashes or line ends in it.
    void sendMsgToJs(const std::string& message);

private:
    GameManager() = default;
    std::map<std::string, Handler> _funcDict;
};

} // namespace pellum2d
