// sys.localStorage as scripts see it: string values, null for absent keys, verbatim keys, the
// store closed at every engine cleanup and found again after the next start, and the argument
// errors of each member.
#include <stdlib.h>

#include <filesystem>

#include "ScriptTestEnv.h"
#include "local-storage/PMLocalStorage.h"
#include "scripting/js-bindings/manual/jsb_local_storage.h"

namespace {

using pellum2d::FileUtils;
using pellum2d::test::capture;

class LocalStorageBindingTest : public pellum2d::test::ScriptEngineTest {
protected:
    static void SetUpTestSuite() {
        ScriptEngineTest::SetUpTestSuite();
        s_previousWritable = FileUtils::getInstance()->getWritablePath();
        char pattern[] = "/tmp/pellum_jsb_storage_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        s_dir = std::string(pattern) + "/";
        FileUtils::getInstance()->setWritablePath(s_dir);
    }

    static void TearDownTestSuite() {
        FileUtils::getInstance()->setWritablePath(s_previousWritable);
        std::filesystem::remove_all(s_dir);
    }

    void SetUp() override {
        ScriptEngineTest::SetUp();
        // Each test starts from an empty store; the file itself stays.
        eval("sys.localStorage.clear()");
    }

    void addRegistrations(se::ScriptEngine* engine) override {
        engine->addRegisterCallback(jsb_register_local_storage);
    }

    void restart() {
        TearDown();
        SetUp();
    }

    static std::string s_dir;
    static std::string s_previousWritable;
};

std::string LocalStorageBindingTest::s_dir;
std::string LocalStorageBindingTest::s_previousWritable;

TEST_F(LocalStorageBindingTest, StoresStringsAndAnswersNullForAbsentKeys) {
    EXPECT_TRUE(evalBool("sys.localStorage.getItem('missing') === null"));
    EXPECT_TRUE(evalBool("sys.localStorage.setItem('a', 1) === undefined"));
    EXPECT_TRUE(evalBool("sys.localStorage.getItem('a') === '1'"));
    eval("sys.localStorage.setItem(2, true); sys.localStorage.setItem('b', 'x'); sys.localStorage.setItem('a', 'y')");
    EXPECT_TRUE(evalBool("sys.localStorage.getItem('2') === 'true'"));
    EXPECT_TRUE(evalBool("sys.localStorage.length === 3"));
    // Replacing a value moves its key to the end.
    EXPECT_EQ(evalString("var ls = sys.localStorage; [ls.key(0), ls.key(1), ls.key(2)].join()"), "2,b,a");
    EXPECT_TRUE(evalBool("sys.localStorage.key(3) === ''"));

    EXPECT_TRUE(evalBool("sys.localStorage.removeItem('b') === undefined"));
    EXPECT_TRUE(evalBool("sys.localStorage.getItem('b') === null && sys.localStorage.length === 2"));
    EXPECT_TRUE(evalBool("sys.localStorage.clear() === undefined"));
    EXPECT_TRUE(evalBool("sys.localStorage.length === 0 && sys.localStorage.getItem('a') === null"));
}

TEST_F(LocalStorageBindingTest, LengthIsReadOnly) {
    eval("sys.localStorage.setItem('a', 'b'); sys.localStorage.length = 7;");
    EXPECT_TRUE(evalBool("sys.localStorage.length === 1"));
}

TEST_F(LocalStorageBindingTest, KeysWithQuotesAndSqlTextAreStoredVerbatim) {
    eval("var odd = [\"it's\", '\"q\"', \"'); DROP TABLE data; --\", \"x' OR '1'='1\", '%s\\\\n', ''];"
         "odd.forEach(function (k, i) { sys.localStorage.setItem(k, k + '|' + i); });");
    EXPECT_TRUE(evalBool("odd.every(function (k, i) {"
                         "  return sys.localStorage.getItem(k) === k + '|' + i && sys.localStorage.key(i) === k; })"));
    EXPECT_TRUE(evalBool("sys.localStorage.length === odd.length"));
}

TEST_F(LocalStorageBindingTest, ValuesSurviveARestartAndTheStoreClosesAtCleanup) {
    eval("sys.localStorage.setItem('level', '12'); sys.localStorage.setItem('name', 'Ada');");
    TearDown();
    EXPECT_TRUE(std::filesystem::exists(s_dir + "jsb.sqlite"));
    // Closed by the engine's cleanup: the native store answers with its error.
    pellum2d::test::Captured closed = capture([] {
        int n = -1;
        pellum2d::localStorageGetLength(n);
        EXPECT_EQ(n, 0);
    });
    EXPECT_EQ(closed.out, "Error in localStorage.length\n");

    ScriptEngineTest::SetUp();
    EXPECT_TRUE(evalBool("sys.localStorage.getItem('level') === '12' && sys.localStorage.getItem('name') === 'Ada'"));
    EXPECT_TRUE(evalBool("sys.localStorage.length === 2"));
}

TEST_F(LocalStorageBindingTest, ClearAndRemoveLastAcrossARestart) {
    eval("sys.localStorage.setItem('a', '1'); sys.localStorage.setItem('b', '2'); sys.localStorage.removeItem('a');");
    restart();
    EXPECT_TRUE(evalBool("sys.localStorage.length === 0"));  // SetUp cleared it
    eval("sys.localStorage.setItem('c', '3');");
    TearDown();
    ScriptEngineTest::SetUp();
    EXPECT_TRUE(evalBool("sys.localStorage.getItem('a') === null && sys.localStorage.getItem('c') === '3'"));
}

TEST_F(LocalStorageBindingTest, NegativeKeyIndexPrintsAndGivesEmptyString) {
    eval("sys.localStorage.setItem('a', '1')");
    pellum2d::test::Captured c = capture([&] { EXPECT_TRUE(evalBool("sys.localStorage.key(-1) === ''")); });
    EXPECT_EQ(c.out, "Error in input localStorage index Less than zero\n");
    EXPECT_EQ(c.err, "");
}

TEST_F(LocalStorageBindingTest, WrongArgumentCountsReportAndChangeNothing) {
    eval("sys.localStorage.setItem('kept', 'v')");
    struct Case {
        const char* snippet;
        const char* body;
    };
    const Case cases[] = {
        {"sys.localStorage.getItem()", "JSB_localStorageGetItem"},
        {"sys.localStorage.getItem('kept', 1)", "JSB_localStorageGetItem"},
        {"sys.localStorage.setItem('only')", "JSB_localStorageSetItem"},
        {"sys.localStorage.setItem('kept', 'new', 3)", "JSB_localStorageSetItem"},
        {"sys.localStorage.removeItem()", "JSB_localStorageRemoveItem"},
        {"sys.localStorage.removeItem('kept', 'x')", "JSB_localStorageRemoveItem"},
        {"sys.localStorage.clear(1)", "JSB_localStorageClear"},
        {"sys.localStorage.key()", "JSB_localStorageKey"},
    };
    for (const auto& tc : cases) {
        se::Value result;
        pellum2d::test::Captured c = capture([&] { result = eval(tc.snippet); });
        EXPECT_TRUE(result.isUndefined()) << tc.snippet;
        EXPECT_EQ(c.err.rfind("[ERROR] (", 0), 0u) << tc.snippet << "\n" << c.err;
        EXPECT_NE(c.err.find("): Invalid number of arguments\n[ERROR] Failed to invoke " + std::string(tc.body) +
                             ", location: "),
                  std::string::npos)
            << tc.snippet << "\n" << c.err;
    }
    EXPECT_TRUE(evalBool("sys.localStorage.length === 1 && sys.localStorage.getItem('kept') === 'v'"));
    EXPECT_TRUE(evalBool("sys.localStorage.getItem('only') === null"));
}

TEST_F(LocalStorageBindingTest, KeyIndexThatIsNotANumberReportsAConversionError) {
    se::Value result;
    pellum2d::test::Captured c = capture([&] { result = eval("sys.localStorage.key('first')"); });
    EXPECT_TRUE(result.isUndefined());
    EXPECT_EQ(c.err.rfind("jsb: ERROR: File ", 0), 0u) << c.err;
    EXPECT_NE(c.err.find(", Function: JSB_localStorageKey\nError processing arguments[ERROR] Failed to invoke "
                         "JSB_localStorageKey, location: "),
              std::string::npos)
        << c.err;
}

} // namespace
