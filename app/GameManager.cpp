// The game manager and its host-class registration.
#include "app/GameManager.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "app/AppDelegate.h"
#include "base/PMLog.h"
#include "base/PMScheduler.h"
#include "jswrapper/SeApi.h"
#include "platform/linux/PMHostClassRegistry.h"

namespace pellum2d {

namespace {
AppDelegate* _app = nullptr;
}

GameManager* GameManager::getInstance()
{
    static GameManager* instance = [] {
        // Scripts reach the host through this class by name (OcClassName).
        HostMethod callFuncMethod;
        callFuncMethod.selector = "callFunc:";
        callFuncMethod.returnType = "@";
        callFuncMethod.argumentTypes = {"@"};
        callFuncMethod.invoke = [](const std::vector<HostValue>& args) {
            return HostValue::fromString(GameManager::callFunc(args[0].kind == HostValue::Kind::String ? args[0].string : ""));
        };
        HostClassRegistry::getInstance()->registerClassMethod("GameManager", callFuncMethod);
        return new GameManager();
    }();
    return instance;
}

void GameManager::initGame(int width, int height, const char* crashReportAppId)
{
    _app = new AppDelegate(width, height);
    _app->setOcCallName("GameManager");
    _app->setCrashReportAppId(crashReportAppId ? crashReportAppId : "");
    _app->setMultitouch(true);
}

void GameManager::updateViewSize(float width, float height)
{
    if (_app) _app->updateViewSize(static_cast<int>(width), static_cast<int>(height));
}

void GameManager::setViewWithVC() {}

void GameManager::runGame()
{
    if (_app) _app->start();
}

void GameManager::applicationWillResignActive()
{
    if (_app) _app->onPause();
}

void GameManager::applicationDidBecomeActive()
{
    if (_app) _app->onResume();
}

void GameManager::applicationWillTerminate()
{
    delete _app;
    _app = nullptr;
}

std::string GameManager::callFunc(const std::string& json)
{
    rapidjson::Document request;
    request.Parse(json.c_str(), json.size());
    if (request.HasParseError() || !request.IsObject()) return "";
    rapidjson::StringBuffer description;
    rapidjson::Writer<rapidjson::StringBuffer> writer(description);
    request.Accept(writer);
    log("callFunc解析成功：%s", description.GetString());
    auto name = request.FindMember("funcName");
    if (name == request.MemberEnd() || !name->value.IsString()) return "";
    return getInstance()->doFunc(name->value.GetString(), request);
}

void GameManager::registerFunc(const std::string& name, const Handler& handler)
{
    if (name.empty() || !handler) return;
    _funcDict[name] = handler;
}

std::string GameManager::doFunc(const std::string& name, const rapidjson::Value& request)
{
    auto found = _funcDict.find(name);
    if (found == _funcDict.end()) return "";
    return found->second(request);
}

void GameManager::sendMsgToJs(const std::string& message)
{
    auto scheduler = Application::_scheduler;
    if (!scheduler) return;
    scheduler->performFunctionInPellumThread([message] {
        std::string script = "if(window.ReceiveMsg){ReceiveMsg('" + message + "');}";
        se::ScriptEngine::getInstance()->evalString(script.c_str(), -1, nullptr, nullptr);
    });
}

AppDelegate* GameManager::getApp() const
{
    return _app;
}

} // namespace pellum2d
