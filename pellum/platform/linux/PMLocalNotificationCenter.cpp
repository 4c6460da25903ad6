// Pending local notifications in a JSON file of the writable folder.
#include "platform/linux/PMLocalNotificationCenter.h"

#include <cstdio>

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include "base/PMAtomicFile.h"
#include "base/PMLog.h"
#include "platform/PMFileUtils.h"

namespace pellum2d {

namespace {

// Stores pending notification requests in a JSON file and treats that file as the only copy: apart
// from the authorisation options, nothing is cached between calls. Adding a request loads the
// whole list, changes it and saves it again, while removing them all simply saves an empty list.
// The public methods that touch the store hold the mutex for the whole operation, so a load and
// the save after it are not interleaved with another thread's. load and save take no lock
// themselves and rely on their caller holding it.
LocalNotificationCenter* s_center = nullptr;

// Returns false only when reading breaks off after the file was opened. A file that does not open
// gives true with *exists false, which load turns into an empty list.
bool readFile(const std::string& path, std::string* text, bool* exists)
{
    FILE* file = fopen(path.c_str(), "rb");
    *exists = file != nullptr;
    if (!file) return true;
    char buffer[8192];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0) text->append(buffer, n);
    bool ok = !ferror(file);
    fclose(file);
    return ok;
}

// A member of another type counts as missing: 9.5 or "9" yields the fallback, not 9.
int intMember(const rapidjson::Value& object, const char* name, int fallback)
{
    auto it = object.FindMember(name);
    return it != object.MemberEnd() && it->value.IsInt() ? it->value.GetInt() : fallback;
}

std::string stringMember(const rapidjson::Value& object, const char* name)
{
    auto it = object.FindMember(name);
    return it != object.MemberEnd() && it->value.IsString()
               ? std::string(it->value.GetString(), it->value.GetStringLength())
               : std::string();
}

} // namespace

LocalNotificationCenter* LocalNotificationCenter::getInstance()
{
    if (!s_center) s_center = new LocalNotificationCenter();
    return s_center;
}

void LocalNotificationCenter::destroyInstance()
{
    delete s_center;
    s_center = nullptr;
}

bool LocalNotificationCenter::requestAuthorization(int options)
{
    std::lock_guard<std::mutex> lock(_mutex);
    // Options accumulate over calls: asking for Badge (1) and later for Alert (4) leaves 5.
    _authorizationOptions |= options;
    return true;
}

int LocalNotificationCenter::getAuthorizationOptions() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _authorizationOptions;
}

// Takes no lock, which lets load and save call it while their caller holds the non-recursive
// _mutex.
std::string LocalNotificationCenter::getStorePath() const
{
    std::string folder = FileUtils::getInstance()->getWritablePath();
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder + "local-notifications.json";
}

bool LocalNotificationCenter::addRequest(const LocalNotificationRequest& request)
{
    std::lock_guard<std::mutex> lock(_mutex);
    std::vector<LocalNotificationRequest> requests;
    // Stopping here matters: saving after a failed load would replace the stored requests with the
    // new one alone.
    if (!load(&requests)) return false;
    bool replaced = false;
    for (auto& pending : requests) {
        if (pending.identifier == request.identifier) {
            // Overwrites in place, so a replaced request keeps its position in the list.
            pending = request;
            replaced = true;
        }
    }
    if (!replaced) requests.push_back(request);
    return save(requests);
}

bool LocalNotificationCenter::removeAllPendingRequests()
{
    std::lock_guard<std::mutex> lock(_mutex);
    // Needs no load first, so it works whatever the current file contains.
    return save({});
}

std::vector<LocalNotificationRequest> LocalNotificationCenter::getPendingRequests() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    std::vector<LocalNotificationRequest> requests;
    // The result can be ignored because load clears the list first and fails only before adding to
    // it, so a failure gives an empty list. Even this read can move a malformed store aside.
    load(&requests);
    return requests;
}

bool LocalNotificationCenter::load(std::vector<LocalNotificationRequest>* requests) const
{
    requests->clear();
    std::string path = getStorePath();
    std::string text;
    bool exists = false;
    if (!readFile(path, &text, &exists)) {
        log("LocalNotificationCenter: cannot read %s", path.c_str());
        return false;
    }
    if (!exists) return true;

    rapidjson::Document document;
    document.Parse(text.c_str(), text.size());
    // FindMember may be called only on an object, so other documents get a placeholder iterator.
    // The condition below tests IsObject before it compares or dereferences that iterator, and its
    // order must stay that way.
    auto list = document.IsObject() ? document.FindMember("requests") : rapidjson::Value::MemberIterator();
    if (document.HasParseError() || !document.IsObject() || list == document.MemberEnd() || !list->value.IsArray()) {
        // Keep the unreadable file for inspection instead of overwriting it with the next save.
        std::string aside = path + ".corrupt";
        log("LocalNotificationCenter: %s is not a notification store; moved to %s", path.c_str(), aside.c_str());
        // If the move fails, the file is still in place; returning false keeps addRequest from
        // saving over it. After a successful move the store starts again with an empty list.
        if (rename(path.c_str(), aside.c_str()) != 0) return false;
        return true;
    }
    for (const auto& item : list->value.GetArray()) {
        if (!item.IsObject()) continue;
        LocalNotificationRequest request;
        request.identifier = stringMember(item, "identifier");
        // The identifier is the key by which addRequest replaces entries, so an item without one
        // is passed over. Skipped items also vanish from the file at the next addRequest, which
        // writes back just what was loaded.
        if (request.identifier.empty()) continue;
        request.body = stringMember(item, "body");
        request.badge = intMember(item, "badge", 0);
        request.sound = stringMember(item, "sound");
        auto trigger = item.FindMember("trigger");
        // Without a trigger object the request keeps its defaults: any day, 00:00:00, not
        // repeating.
        if (trigger != item.MemberEnd() && trigger->value.IsObject()) {
            const rapidjson::Value& t = trigger->value;
            request.weekday = intMember(t, "weekday", 0);
            request.hour = intMember(t, "hour", 0);
            request.minute = intMember(t, "minute", 0);
            request.second = intMember(t, "second", 0);
            auto repeats = t.FindMember("repeats");
            // Needs a real JSON boolean; a number 1 reads as false.
            request.repeats = repeats != t.MemberEnd() && repeats->value.IsBool() && repeats->value.GetBool();
        }
        requests->push_back(request);
    }
    return true;
}

bool LocalNotificationCenter::save(const std::vector<LocalNotificationRequest>& requests) const
{
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    // Passes the length explicitly so that a string with an embedded null character is written
    // whole.
    auto string = [&](const std::string& s) { writer.String(s.c_str(), static_cast<rapidjson::SizeType>(s.size())); };
    writer.StartObject();
    writer.Key("requests");
    writer.StartArray();
    for (const auto& request : requests) {
        writer.StartObject();
        writer.Key("identifier");
        string(request.identifier);
        writer.Key("body");
        string(request.body);
        writer.Key("badge");
        writer.Int(request.badge);
        writer.Key("sound");
        string(request.sound);
        writer.Key("trigger");
        writer.StartObject();
        // A calendar trigger without a weekday matches every day.
        if (request.weekday > 0) {
            // load reads a missing weekday as 0, so "any day" survives being saved and loaded
            // again.
            writer.Key("weekday");
            writer.Int(request.weekday);
        }
        writer.Key("hour");
        writer.Int(request.hour);
        writer.Key("minute");
        writer.Int(request.minute);
        writer.Key("second");
        writer.Int(request.second);
        writer.Key("repeats");
        writer.Bool(request.repeats);
        writer.EndObject();
        writer.EndObject();
    }
    writer.EndArray();
    writer.EndObject();

    // Written whole or not at all, so a crash never leaves half a store.
    std::string path = getStorePath();
    if (!writeFileAtomically(path, buffer.GetString(), buffer.GetSize())) {
        log("LocalNotificationCenter: cannot write %s", path.c_str());
        return false;
    }
    return true;
}

} // namespace pellum2d
