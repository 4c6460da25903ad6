// The host bridge handlers: what the game's scripts can ask of the host through
// GameManager's "callFunc:" (local notifications, the notch height, clipboard copy, and the
// log-in, payment, analytics and sharing entry points that answer nothing here), and the
// host events it passes on to the scripts (the memory warning).
#pragma once

#include <string>

#include <rapidjson/document.h>

namespace pellum2d {

class IOSHelper {
public:
    static IOSHelper* getInstance();

    // Registers the handlers with GameManager under their "funcName"s.
    void initFuncs();

    // Launch: asks for notification permission.
    void applicationDidFinishLaunching();
    void applicationDidBecomeActive();
    void applicationDidReceiveMemoryWarning();
    void listenLocalNotice();

    // Handlers: each takes the whole parsed request and answers a text.
    std::string delAllTimeNotice(const rapidjson::Value& request);
    std::string setTimeNotice(const rapidjson::Value& request);
    std::string getNotchHeight(const rapidjson::Value& request);
    std::string sdkLogin(const rapidjson::Value& request);
    std::string sdkLogout(const rapidjson::Value& request);
    std::string sdkPay(const rapidjson::Value& request);
    std::string shareApp(const rapidjson::Value& request);
    std::string copyMsg(const rapidjson::Value& request);
    std::string shuShuBI(const rapidjson::Value& request);

    void shareToFB(const rapidjson::Value& request) {}
    void sdkInit() {}

    IOSHelper(const IOSHelper&) = delete;
    IOSHelper& operator=(const IOSHelper&) = delete;

private:
    IOSHelper() = default;
};

} // namespace pellum2d
