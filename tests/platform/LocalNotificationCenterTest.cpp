// The local-notification centre: requests keyed by identifier, kept in the writable folder's
// JSON store so that a new instance (a new process) finds them, and a damaged store set aside.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/PMFileUtils.h"
#include "platform/linux/PMLocalNotificationCenter.h"

using namespace pellum2d;

namespace {

// Gives each test a fresh temporary writable folder and a fresh notification centre, then puts the
// previous folder back. The centre and the file service are both process-wide singletons, so the
// order matters: the folder is switched first and the old centre destroyed after it, which makes
// the next getInstance() start on the new folder. Tests destroy the instance midway to stand in
// for a process restart, after which only what reached the JSON store can be seen.
class LocalNotificationCenterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousWritable = FileUtils::getInstance()->getWritablePath();
        // This must be a writable array, since mkdtemp replaces the X characters in place with the
        // name it created.
        char pattern[] = "/tmp/pellum_notifications_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = std::string(pattern) + "/";
        FileUtils::getInstance()->setWritablePath(dir);
        LocalNotificationCenter::destroyInstance();
    }
    void TearDown() override
    {
        // The centre goes before the path is restored and the folder deleted, so no instance tied
        // to this test's store is left for the next one.
        LocalNotificationCenter::destroyInstance();
        FileUtils::getInstance()->setWritablePath(previousWritable);
        std::filesystem::remove_all(dir);
    }
    static LocalNotificationRequest request(const std::string& id, const std::string& body, int weekday, int hour)
    {
        LocalNotificationRequest r;
        r.identifier = id;
        r.body = body;
        r.badge = 1;
        r.weekday = weekday;
        r.hour = hour;
        r.minute = 5;
        r.repeats = true;
        return r;
    }
    std::string dir;
    std::string previousWritable;
};

TEST_F(LocalNotificationCenterTest, EqualIdentifiersReplaceAndRequestsOutliveTheInstance)
{
    auto* center = LocalNotificationCenter::getInstance();
    EXPECT_EQ(center->getStorePath(), dir + "local-notifications.json");
    EXPECT_TRUE(center->getPendingRequests().empty());
    ASSERT_TRUE(center->addRequest(request("w0:20:05:00", "first", 0, 20)));
    ASSERT_TRUE(center->addRequest(request("w3:09:05:00", "weekly \"quoted\"\n", 3, 9)));
    // This repeats the identifier of the first request, so it replaces that one and the count
    // stays at two.
    ASSERT_TRUE(center->addRequest(request("w0:20:05:00", "second", 0, 20)));

    // From here on the values come from the file, so the quotes and the newline in the second body
    // must survive JSON escaping.
    LocalNotificationCenter::destroyInstance();
    auto pending = LocalNotificationCenter::getInstance()->getPendingRequests();
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0].identifier, "w0:20:05:00");
    EXPECT_EQ(pending[0].body, "second");
    EXPECT_EQ(pending[0].weekday, 0);
    EXPECT_EQ(pending[0].hour, 20);
    EXPECT_EQ(pending[0].minute, 5);
    EXPECT_EQ(pending[0].badge, 1);
    // The helper sets no sound, so this is the default, and it holds after the reload too.
    EXPECT_EQ(pending[0].sound, "default");
    EXPECT_TRUE(pending[0].repeats);
    EXPECT_EQ(pending[1].body, "weekly \"quoted\"\n");
    EXPECT_EQ(pending[1].weekday, 3);

    ASSERT_TRUE(LocalNotificationCenter::getInstance()->removeAllPendingRequests());
    // Reloading once more proves that the removal reached the store and not just the list in
    // memory.
    LocalNotificationCenter::destroyInstance();
    EXPECT_TRUE(LocalNotificationCenter::getInstance()->getPendingRequests().empty());
}

TEST_F(LocalNotificationCenterTest, ADamagedStoreIsSetAsideNotOverwritten)
{
    {
        // The inner block closes the stream, so the damaged text is on disk before the centre is
        // first created.
        std::ofstream out(dir + "local-notifications.json");
        out << "{not json";
    }
    auto* center = LocalNotificationCenter::getInstance();
    ASSERT_TRUE(center->addRequest(request("w1:01:05:00", "after", 1, 1)));
    ASSERT_EQ(center->getPendingRequests().size(), 1u);
    std::ifstream aside(dir + "local-notifications.json.corrupt");
    std::stringstream text;
    text << aside.rdbuf();
    EXPECT_EQ(text.str(), "{not json");
}

TEST_F(LocalNotificationCenterTest, AnUnwritableFolderFailsTheAdd)
{
    // Nothing creates this subfolder, so the store has nowhere to be written.
    FileUtils::getInstance()->setWritablePath(dir + "missing/");
    EXPECT_FALSE(LocalNotificationCenter::getInstance()->addRequest(request("w0:00:05:00", "x", 0, 0)));
    // A request that could not be saved must not stay pending in memory either; otherwise the list
    // would disagree with what a restart finds.
    EXPECT_TRUE(LocalNotificationCenter::getInstance()->getPendingRequests().empty());
}

TEST_F(LocalNotificationCenterTest, AuthorizationIsGrantedAndRemembered)
{
    auto* center = LocalNotificationCenter::getInstance();
    EXPECT_TRUE(center->requestAuthorization(LocalNotificationCenter::Badge | LocalNotificationCenter::Sound |
                                             LocalNotificationCenter::Alert));
    // The three flags combine to 7, and the centre reports the whole mask it was asked for.
    EXPECT_EQ(center->getAuthorizationOptions(), 7);
}

} // namespace
