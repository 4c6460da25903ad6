// The host bridge handlers and the host events they pass to the scripts.
#include "app/IOSHelper.h"

#include <cmath>
#include <cstdlib>
#include <climits>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "app/GameManager.h"
#include "base/PMLog.h"
#include "base/PMPercentEncoding.h"
#include "base/PMStringUtils.h"
#include "platform/linux/PMHost.h"
#include "platform/linux/PMLocalNotificationCenter.h"

namespace pellum2d {

namespace {

// Links the game's scripts and the host in both directions. initFuncs puts the handlers into
// GameManager's table, and a script's request then reaches one of them as parsed JSON; the handler
// picks out fields with the helpers here, acts on the Host state or the notification center, and
// answers a text, which is empty except for the notch height. Going the other way, a memory
// warning becomes a JSON message for the scripts. A name reaches its handler only once initFuncs
// has run.
const rapidjson::Value* member(const rapidjson::Value& request, const char* name)
{
    // RapidJSON allows FindMember only on an object, so an array or a bare text counts as a
    // request without fields.
    if (!request.IsObject()) return nullptr;
    auto it = request.FindMember(name);
    return it == request.MemberEnd() ? nullptr : &it->value;
}

// The integer value of a request field the way the platform's intValue reads it: numbers
// truncate (clamped to int), text gives its leading integer, anything else 0.
int intValue(const rapidjson::Value* value)
{
    if (!value) return 0;
    double number = 0;
    if (value->IsBool()) {
        number = value->GetBool() ? 1 : 0;
    } else if (value->IsInt64()) {
        number = static_cast<double>(value->GetInt64());
    } else if (value->IsNumber()) {
        number = value->GetDouble();
    } else if (value->IsString()) {
        // Parsing stops at the first character that does not fit a decimal integer: "12abc" gives
        // 12 and "abc" gives 0.
        number = static_cast<double>(std::strtoll(value->GetString(), nullptr, 10));
    }
    // NaN would pass both comparisons below, and casting it or an out-of-range double to int is
    // undefined, so these checks must come before the cast: 3000000000 gives INT_MAX, -2.7 gives
    // -2.
    if (std::isnan(number)) return 0;
    if (number >= INT_MAX) return INT_MAX;
    if (number <= INT_MIN) return INT_MIN;
    return static_cast<int>(number);
}

// Decodes %XX escapes; false for a malformed escape or a result that is not UTF-8.
bool removePercentEncoding(const std::string& text, std::string* out)
{
    std::string decoded;
    if (!percentDecodeBytes(text, &decoded)) return false;
    std::u32string check;
    // The UTF-32 text is thrown away, since only the success of the conversion counts. *out is
    // written after both checks, so a failure leaves the caller's string as it was.
    if (!StringUtils::UTF8ToUTF32(decoded, check)) return false;
    *out = std::move(decoded);
    return true;
}

} // namespace

IOSHelper* IOSHelper::getInstance()
{
    // Never deleted, so the raw pointer that the registered handlers keep stays valid until the
    // process ends.
    static IOSHelper* instance = new IOSHelper();
    return instance;
}

void IOSHelper::initFuncs()
{
    GameManager* manager = GameManager::getInstance();
    manager->registerFunc("removeAllLocalNotice", &IOSHelper::delAllTimeNotice, this);
    manager->registerFunc("addLocalNotice", &IOSHelper::setTimeNotice, this);
    manager->registerFunc("getNotchHeight", &IOSHelper::getNotchHeight, this);
    manager->registerFunc("login", &IOSHelper::sdkLogin, this);
    manager->registerFunc("logout", &IOSHelper::sdkLogout, this);
    manager->registerFunc("cq", &IOSHelper::sdkPay, this);
    manager->registerFunc("share", &IOSHelper::shareApp, this);
    manager->registerFunc("copy", &IOSHelper::copyMsg, this);
    manager->registerFunc("shuShuBI", &IOSHelper::shuShuBI, this);
}

void IOSHelper::applicationDidFinishLaunching()
{
    listenLocalNotice();
    sdkInit();
}

void IOSHelper::applicationDidBecomeActive()
{
    // Reminders made by setTimeNotice carry badge 1; becoming active takes the number back to 0.
    Host::get().badgeNumber = 0;
}

void IOSHelper::applicationDidReceiveMemoryWarning()
{
    log("===内存警告===");
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    // Builds {"msgType":"memoryWarning"}. The first writer call that fails ends the chain, and
    // then nothing is sent.
    bool ok = writer.StartObject() && writer.Key("msgType") && writer.String("memoryWarning") && writer.EndObject();
    if (!ok) return;
    GameManager::getInstance()->sendMsgToJs(buffer.GetString());
}

void IOSHelper::listenLocalNotice()
{
    LocalNotificationCenter::getInstance()->requestAuthorization(
        LocalNotificationCenter::Badge | LocalNotificationCenter::Sound | LocalNotificationCenter::Alert);
}

std::string IOSHelper::delAllTimeNotice(const rapidjson::Value& request)
{
    LocalNotificationCenter::getInstance()->removeAllPendingRequests();
    return "";
}

std::string IOSHelper::setTimeNotice(const rapidjson::Value& request)
{
    std::string text;
    const rapidjson::Value* msg = member(request, "msg");
    if (msg && msg->IsString()) {
        std::string raw(msg->GetString(), msg->GetStringLength());
        if (!removePercentEncoding(raw, &text)) {
            // A malformed escape would leave the notification without a body: keep the text as sent.
            log("IOSHelper: addLocalNotice: msg has a malformed percent escape; used as it is");
            text = raw;
        }
    } else if (msg) {
        log("IOSHelper: addLocalNotice: msg is not text; the notification has no body");
    }

    LocalNotificationRequest notice;
    notice.body = text;
    notice.badge = 1;
    notice.sound = "default";
    // A missing field reads as 0, so a request without "min" is set for the full hour.
    notice.weekday = intValue(member(request, "weekday"));
    notice.hour = intValue(member(request, "hour"));
    notice.minute = intValue(member(request, "min"));
    notice.second = 0;
    notice.repeats = true;
    // Weekday 2, hour 9, minute 5 gives "w2:09:05:00". The body is not part of it, so two texts
    // for the same time share an identifier. It is built before the clamp below, so weekday -1
    // still shows as "w-1" while the notice itself gets 0.
    notice.identifier = StringUtils::format("w%d:%02d:%02d:00", notice.weekday, notice.hour, notice.minute);
    if (notice.weekday < 0) notice.weekday = 0;
    LocalNotificationCenter::getInstance()->addRequest(notice);
    return "";
}

std::string IOSHelper::getNotchHeight(const rapidjson::Value& request)
{
    // A portrait game: the top inset of the root view (which fills the screen) is where a
    // notch would be.
    int height = Host::get().safeAreaTop > 0 ? 30 : 0;
    // The inset's size is not passed on: 20 and 44 both answer "30", and 0 answers "0".
    return std::to_string(height);
}

std::string IOSHelper::sdkLogin(const rapidjson::Value& request)
{
    return "";
}

std::string IOSHelper::sdkLogout(const rapidjson::Value& request)
{
    return "";
}

std::string IOSHelper::sdkPay(const rapidjson::Value& request)
{
    return "";
}

std::string IOSHelper::shareApp(const rapidjson::Value& request)
{
    const rapidjson::Value* platform = member(request, "platform");
    // The type test has to come before GetString, which RapidJSON allows only on text.
    if (platform && platform->IsString() && std::string(platform->GetString(), platform->GetStringLength()) == "fb")
        shareToFB(request);
    return "";
}

std::string IOSHelper::copyMsg(const rapidjson::Value& request)
{
    const rapidjson::Value* msg = member(request, "msg");
    if (!msg || !msg->IsString()) {
        log("IOSHelper: copy: msg is missing or not text; the clipboard is unchanged");
        return "";
    }
    // Copied by length, so a NUL inside the text does not cut it short; an empty msg empties the
    // clipboard.
    Host::get().clipboard.assign(msg->GetString(), msg->GetStringLength());
    return "";
}

std::string IOSHelper::shuShuBI(const rapidjson::Value& request)
{
    return "";
}

} // namespace pellum2d
