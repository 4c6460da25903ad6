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
// Connects the host, the game's AppDelegate and the scripts. Pause, resume and size calls are
// passed to the one delegate held in _app, which exists from initGame until
// applicationWillTerminate; outside that span they do nothing. Script requests enter as JSON
// through the registered callFunc: method, and doFunc hands them to the handler registered under
// their funcName. Messages to scripts go the other way, queued on the scheduler by sendMsgToJs.
AppDelegate* _app = nullptr;
}

GameManager* GameManager::getInstance()
{
    // Runs once, on the first call, so the host class is registered before any caller holds the
    // manager.
    static GameManager* instance = [] {
        // Scripts reach the host through this class by name (OcClassName).
        HostMethod callFuncMethod;
        callFuncMethod.selector = "callFunc:";
        callFuncMethod.returnType = "@";
        callFuncMethod.argumentTypes = {"@"};
        callFuncMethod.invoke = [](const std::vector<HostValue>& args) {
            if (args.empty() || args[0].kind != HostValue::Kind::String) {
                log("GameManager: callFunc: needs the request as JSON text");
                // Refusals answer with empty text, here as in callFunc and doFunc; the reply
                // carries no reason.
                return HostValue::fromString("");
            }
            return HostValue::fromString(GameManager::callFunc(args[0].string));
        };
        HostClassRegistry::getInstance()->registerClassMethod("GameManager", callFuncMethod);
        return new GameManager();
    }();
    return instance;
}

void GameManager::initGame(int width, int height, const char* crashReportAppId)
{
    _app = new AppDelegate(width, height);
    // Has to equal the class name registered in getInstance: scripts receive it as OcClassName.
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
    // The null keeps later host calls, and a second terminate, from touching the deleted delegate.
    _app = nullptr;
}

namespace {

// Requests are small; nesting beyond this only comes from hostile or broken text, which the
// recursive writer below (and any handler walking the request) would follow off the stack.
constexpr int kMaxRequestNesting = 256;

// Whether no array or object in the text opens deeper than limit (text inside strings ignored).
bool nestingWithin(const std::string& json, int limit)
{
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < json.size(); ++i) {
        char c = json[i];
        if (inString) {
            // Skips the escaped character, so the quote in \" does not end the string.
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // With a limit of 2, "[[1]]" passes and "[[[1]]]" fails at its third bracket.
            if (++depth > limit) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    // This is no syntax check: unbalanced text can pass and is left for Parse to refuse.
    return true;
}

} // namespace

std::string GameManager::callFunc(const std::string& json)
{
    if (!nestingWithin(json, kMaxRequestNesting)) {
        log("GameManager: callFunc: the request nests deeper than %d", kMaxRequestNesting);
        return "";
    }
    rapidjson::Document request;
    request.Parse<rapidjson::kParseIterativeFlag>(json.c_str(), json.size());
    if (request.HasParseError() || !request.IsObject()) return "";
    rapidjson::StringBuffer description;
    rapidjson::Writer<rapidjson::StringBuffer> writer(description);
    request.Accept(writer);
    log("callFunc解析成功：%s", description.GetString());
    auto name = request.FindMember("funcName");
    if (name == request.MemberEnd() || !name->value.IsString()) return "";
    return getInstance()->doFunc(std::string(name->value.GetString(), name->value.GetStringLength()), request);
}

void GameManager::registerInvocation(const std::string& name, Handler invocation)
{
    if (name.empty() || !invocation) {
        log("GameManager: registerFunc needs a name, a selector and a target (%s)", name.c_str());
        return;
    }
    _funcDict[name] = std::make_shared<const Handler>(std::move(invocation));
}

std::string GameManager::doFunc(const std::string& name, const rapidjson::Value& request)
{
    auto found = _funcDict.find(name);
    if (found == _funcDict.end()) return "";
    // This copy keeps the handler alive while it runs, even if it registers its own name again.
    std::shared_ptr<const Handler> invocation = found->second;
    return (*invocation)(request);
}

void GameManager::sendMsgToJs(const char* message)
{
    if (!message) {
        log("GameManager: sendMsgToJs without a message");
        return;
    }
    std::shared_ptr<Scheduler> scheduler = Application::_scheduler;
    if (!scheduler) {
        log("GameManager: no scheduler yet; message dropped: %s", message);
        return;
    }
    // The message travels as an argument, never as script text, so any text arrives unchanged.
    scheduler->performFunctionInPellumThread([text = std::string(message)] {
        // Runs later from the scheduler; text is a copy of its own because the caller's pointer
        // may be gone by then.
        se::ScriptEngine* engine = se::ScriptEngine::getInstance();
        if (!engine->isValid() || !engine->getGlobalObject()) return;
        v8::HandleScope scope(engine->_getIsolate());
        se::Object* global = engine->getGlobalObject();
        se::Value window;
        // ReceiveMsg is looked up on window when that is an object, else on the global; the same
        // object becomes this in the call.
        se::Object* receiver = global;
        if (global->getProperty("window", &window) && window.isObject()) receiver = window.toObject();
        se::Value receive;
        if (!receiver->getProperty("ReceiveMsg", &receive) || !receive.isObject() || !receive.toObject()->isFunction())
            return;
        se::ValueArray args;
        args.push_back(se::Value(text));
        receive.toObject()->call(args, receiver);
    });
}

AppDelegate* GameManager::getApp() const
{
    return _app;
}

} // namespace pellum2d
