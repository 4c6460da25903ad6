// The host bridge as GameManager answers it: request parsing and handler dispatch, and the
// IOSHelper handlers (local notifications in the writable folder, the notch height, clipboard
// copy, the fixed empty answers).
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>

#include "app/GameManager.h"
#include "app/IOSHelper.h"
#include "platform/PMFileUtils.h"
#include "platform/linux/PMHost.h"
#include "platform/linux/PMHostClassRegistry.h"
#include "platform/linux/PMLocalNotificationCenter.h"

using namespace pellum2d;

namespace {

// Sends JSON text through GameManager::callFunc and compares the returned string with the state
// the handlers leave behind. The bridge tests register a Recorder's member function, so the
// request that reached it can be read back. The IOSHelper tests register the real handlers with
// initFuncs and then look at Host and LocalNotificationCenter. These objects are shared by the
// process, so the fixture resets Host and swaps the writable folder around its tests. A Recorder
// is registered by address, so its name may be called only while it is in scope.
struct Recorder {
    std::string seen;
    int calls = 0;
    std::string answer = "answered";
    std::string handle(const rapidjson::Value& request)
    {
        ++calls;
        auto it = request.FindMember("funcName");
        // A missing or non-text funcName is recorded as "?", and an integer n is appended, so the
        // request with n 4 reads "probeRecorder:4".
        seen = it != request.MemberEnd() && it->value.IsString() ? it->value.GetString() : "?";
        auto n = request.FindMember("n");
        if (n != request.MemberEnd() && n->value.IsInt()) seen += ":" + std::to_string(n->value.GetInt());
        return answer;
    }
};

TEST(GameManagerBridge, DispatchesByFuncNameAndAnswersEmptyForBadRequests)
{
    Recorder recorder;
    GameManager::getInstance()->registerFunc("probeRecorder", &Recorder::handle, &recorder);

    EXPECT_EQ(GameManager::callFunc(R"({"funcName":"probeRecorder","n":4})"), "answered");
    EXPECT_EQ(recorder.seen, "probeRecorder:4");   // the whole request, funcName included

    // The list covers text that does not parse, a root that is not an object, a funcName that is
    // missing or not text, and a name without a handler. The empty answer alone would not show
    // that the handler stayed untouched, so the call count is checked after the loop and must
    // still be 1.
    const char* bad[] = {
        "", "not json", "[1,2]", "\"probeRecorder\"", "{\"funcName\":\"probeRecorder\"} trailing",
        "{\"n\":1}", "{\"funcName\":7}", "{\"funcName\":null}", "{\"funcName\":\"neverRegistered\"}",
    };
    for (const char* request : bad) EXPECT_EQ(GameManager::callFunc(request), "") << request;
    EXPECT_EQ(recorder.calls, 1);

    // A later registration under the same name replaces the earlier one.
    Recorder second;
    // A different answer tells which recorder was reached, and the unchanged count of the first
    // shows that it is not called as well.
    second.answer = "second";
    GameManager::getInstance()->registerFunc("probeRecorder", &Recorder::handle, &second);
    EXPECT_EQ(GameManager::callFunc(R"({"funcName":"probeRecorder"})"), "second");
    EXPECT_EQ(recorder.calls, 1);
}

TEST(GameManagerBridge, CallFuncIsReachableByClassNameOnly)
{
    GameManager::getInstance();
    Recorder recorder;
    GameManager::getInstance()->registerFunc("probeByName", &Recorder::handle, &recorder);
    HostValue result;
    ASSERT_TRUE(HostClassRegistry::getInstance()->call("GameManager", "callFunc:",
                                                      {HostValue::fromString(R"({"funcName":"probeByName"})")}, &result));
    EXPECT_EQ(result.string, "answered");
    // A number where the request text belongs still counts as a completed call: the result is an
    // empty string value, not nil. The kind is checked too, because the string field alone would
    // not tell the two apart.
    ASSERT_TRUE(HostClassRegistry::getInstance()->call("GameManager", "callFunc:", {HostValue::fromDouble(3)}, &result));
    EXPECT_EQ(result.kind, HostValue::Kind::String);
    EXPECT_EQ(result.string, "");
    // Only what was registered on purpose is reachable.
    EXPECT_EQ(HostClassRegistry::getInstance()->findClassMethod("GameManager", "doFunc:dict:"), nullptr);
    EXPECT_EQ(HostClassRegistry::getInstance()->findClassMethod("IOSHelper", "getNotchHeight:"), nullptr);
}

// Gives the tests a temporary writable folder of their own, so notices scheduled by one test do
// not show up in the next and the previous folder is left alone.
class IOSHelperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Host::reset();
        previousWritable = FileUtils::getInstance()->getWritablePath();
        // mkdtemp writes the generated name over the X characters, so this has to be a modifiable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/pellum_hostbridge_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = std::string(pattern) + "/";
        FileUtils::getInstance()->setWritablePath(dir);
        IOSHelper::getInstance()->initFuncs();
    }
    void TearDown() override
    {
        // The old path is put back before the folder is deleted, so FileUtils does not keep
        // pointing at a directory that is gone.
        FileUtils::getInstance()->setWritablePath(previousWritable);
        std::filesystem::remove_all(dir);
        Host::reset();
    }
    static std::vector<LocalNotificationRequest> pending()
    {
        return LocalNotificationCenter::getInstance()->getPendingRequests();
    }
    std::string dir;
    std::string previousWritable;
};

// The answer is not the inset itself: a top inset of 44 gives "30", and a top inset of 0 gives
// "0". The bottom inset is set first and alone, to show that it has no influence.
TEST_F(IOSHelperTest, NotchHeightFollowsTheTopSafeAreaInset)
{
    EXPECT_EQ(GameManager::callFunc(R"({"funcName":"getNotchHeight"})"), "0");
    Host::get().safeAreaBottom = 34;
    EXPECT_EQ(GameManager::callFunc(R"({"funcName":"getNotchHeight"})"), "0");
    Host::get().safeAreaTop = 44;
    EXPECT_EQ(GameManager::callFunc(R"({"funcName":"getNotchHeight"})"), "30");
}

// The identifier is built from the weekday and the zero-padded time, so weekday 3 at 9:05 becomes
// "w3:09:05:00". It also acts as the key: an equal identifier replaces the pending notice, a
// different one adds another. A request without a weekday gets weekday 0.
TEST_F(IOSHelperTest, AddLocalNoticeSchedulesOneRepeatingNotificationPerWeekdayAndTime)
{
    ASSERT_EQ(GameManager::callFunc(R"({"funcName":"addLocalNotice","msg":"Hello%20you","hour":20,"min":0})"), "");
    auto requests = pending();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].identifier, "w0:20:00:00");
    EXPECT_EQ(requests[0].body, "Hello you");
    EXPECT_EQ(requests[0].badge, 1);
    EXPECT_EQ(requests[0].sound, "default");
    EXPECT_EQ(requests[0].weekday, 0);
    EXPECT_EQ(requests[0].hour, 20);
    EXPECT_EQ(requests[0].minute, 0);
    EXPECT_EQ(requests[0].second, 0);
    EXPECT_TRUE(requests[0].repeats);

    // The same time again replaces it; a weekday (as text too) makes another.
    GameManager::callFunc(R"({"funcName":"addLocalNotice","msg":"%E4%BD%A0%E5%A5%BD","hour":20,"min":0})");
    GameManager::callFunc(R"({"funcName":"addLocalNotice","msg":"weekly","weekday":"3","hour":9,"min":5})");
    requests = pending();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].identifier, "w0:20:00:00");
    // These are the UTF-8 bytes that the percent escapes of the message decode to.
    EXPECT_EQ(requests[0].body, "\xe4\xbd\xa0\xe5\xa5\xbd");
    EXPECT_EQ(requests[1].identifier, "w3:09:05:00");
    EXPECT_EQ(requests[1].weekday, 3);

    EXPECT_EQ(GameManager::callFunc(R"({"funcName":"removeAllLocalNotice"})"), "");
    EXPECT_TRUE(pending().empty());
}

// Fields are converted leniently: hour 7.9 becomes 7, min "5x" becomes 5, true becomes 1, while
// null and an array become 0. A msg that is a number gives an empty body. Weekday 7 is kept as it
// is and not folded to 0.
TEST_F(IOSHelperTest, AddLocalNoticeKeepsOddInputSafe)
{
    struct Case {
        const char* request;
        const char* identifier;
        const char* body;
    };
    const Case cases[] = {
        // Missing fields count as 0; a malformed escape keeps the text as sent.
        {R"({"funcName":"addLocalNotice"})", "w0:00:00:00", ""},
        {R"({"funcName":"addLocalNotice","msg":"100%","hour":7.9,"min":"5x"})", "w0:07:05:00", "100%"},
        {R"({"funcName":"addLocalNotice","msg":"bad %ff byte","weekday":7,"hour":23,"min":59})", "w7:23:59:00", "bad %ff byte"},
        {R"({"funcName":"addLocalNotice","msg":12,"weekday":null,"hour":true,"min":[1]})", "w0:01:00:00", ""},
    };
    // Notices pile up over the loop because nothing removes them, so the result is looked up by
    // identifier and not by position. New rows need an identifier of their own, or they would
    // replace an earlier notice.
    for (const Case& c : cases) {
        EXPECT_EQ(GameManager::callFunc(c.request), "") << c.request;
        auto requests = pending();
        auto found = std::find_if(requests.begin(), requests.end(),
                                  [&](const LocalNotificationRequest& r) { return r.identifier == c.identifier; });
        // This has to be a fatal check, because the next line dereferences the iterator.
        ASSERT_NE(found, requests.end()) << c.request;
        EXPECT_EQ(found->body, c.body) << c.request;
    }
}

TEST_F(IOSHelperTest, CopyPutsTheMessageOnTheClipboard)
{
    // A known text is put there first, so that a request without msg can be seen to leave the
    // clipboard alone instead of emptying it.
    Host::get().clipboard = "before";
    EXPECT_EQ(GameManager::callFunc(R"({"funcName":"copy"})"), "");
    EXPECT_EQ(Host::get().clipboard, "before");
    // The raw literal keeps the backslashes, so the JSON parser is what turns them into a line
    // break and quotes.
    EXPECT_EQ(GameManager::callFunc(R"({"funcName":"copy","msg":"line 1\n\"two\" ü"})"), "");
    EXPECT_EQ(Host::get().clipboard, "line 1\n\"two\" ü");
}

TEST_F(IOSHelperTest, TheRemainingHandlersAnswerEmpty)
{
    for (const char* name : {"login", "logout", "cq", "shuShuBI"}) {
        EXPECT_EQ(GameManager::callFunc(std::string(R"({"funcName":")") + name + R"(","x":1})"), "") << name;
    }
    // The platform is given once as text and once as a number; neither type changes the empty
    // answer.
    EXPECT_EQ(GameManager::callFunc(R"({"funcName":"share","platform":"fb"})"), "");
    EXPECT_EQ(GameManager::callFunc(R"({"funcName":"share","platform":3})"), "");
}

TEST_F(IOSHelperTest, LaunchAsksForBadgeSoundAndAlert)
{
    IOSHelper::getInstance()->applicationDidFinishLaunching();
    // Badge, sound and alert are the bits 1, 2 and 4, so the mask 7 demands these three and
    // ignores further bits.
    EXPECT_EQ(LocalNotificationCenter::getInstance()->getAuthorizationOptions() & 7, 7);
    Host::get().badgeNumber = 3;
    // Becoming active clears the badge; the 3 makes sure that there is something to clear.
    IOSHelper::getInstance()->applicationDidBecomeActive();
    EXPECT_EQ(Host::get().badgeNumber, 0);
}

} // namespace
