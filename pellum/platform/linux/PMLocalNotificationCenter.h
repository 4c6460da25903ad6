// The host's local-notification centre: pending notification requests with a repeating
// calendar trigger, kept in a JSON file in the writable folder so that they outlive the
// process as the platform's own scheduled notifications do. Requests with an equal
// identifier replace each other. The host bridge handlers schedule and remove through it.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace pellum2d {

struct LocalNotificationRequest {
    std::string identifier;
    // Content.
    std::string body;
    int badge = 0;
    std::string sound = "default";
    // Calendar trigger: weekday 1 (Sunday) to 7, 0 = any day; the time of day.
    int weekday = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    bool repeats = false;
};

class LocalNotificationCenter {
public:
    // Authorisation options, as the platform numbers them.
    enum AuthorizationOption { Badge = 1, Sound = 2, Alert = 4 };

    static LocalNotificationCenter* getInstance();
    static void destroyInstance();

    // The host grants every request; the options are remembered.
    bool requestAuthorization(int options);
    int getAuthorizationOptions() const;

    // Adds the request, replacing a pending one with the same identifier. False (and a log
    // line) when the store cannot be written.
    bool addRequest(const LocalNotificationRequest& request);
    bool removeAllPendingRequests();
    std::vector<LocalNotificationRequest> getPendingRequests() const;

    // The file the pending requests live in: "local-notifications.json" in the writable folder.
    std::string getStorePath() const;

private:
    bool load(std::vector<LocalNotificationRequest>* requests) const;
    bool save(const std::vector<LocalNotificationRequest>& requests) const;

    mutable std::mutex _mutex;
    int _authorizationOptions = 0;
};

} // namespace pellum2d
