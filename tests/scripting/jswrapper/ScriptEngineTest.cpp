// Engine behaviour seen from scripts: console output, uncaught errors, promise rejections,
// thread refusal, restart.
#include <thread>

#include "SeTestSupport.h"

using setest::SeTest;

namespace {

// Drives the engine through short scripts and checks what comes back: the returned value, captured
// stdout or stderr, and the entries that the fixture's callback adds to reports. The SeTest cases
// get a running engine from the fixture, while the ScriptEngineLifecycle cases take the shared
// instance and call start() and cleanup() themselves. Those add their hooks and register callbacks
// again before a start that needs them, because a cycle uses them up.
struct ConsoleCase {
    const char* code;
    const char* expected;
};

TEST_F(SeTest, ConsoleFormatsLines) {
    // The whole captured output is compared, newline included, so an empty expectation means
    // nothing was printed. Arguments fill the placeholders in order and the rest follow after
    // spaces: 'a %d b' with 5 and 6 gives "a 5 b 6". A percent sign that is no placeholder stays,
    // as in "100% 1".
    const ConsoleCase cases[] = {
        {"console.log('a %d b', 5, 6)", "JS: a 5 b 6\n"},
        {"console.log('plain')", "JS: plain\n"},
        {"console.log({})", "JS: [object Object]\n"},
        {"console.log()", ""},
        {"console.log(0.1)", "JS: 0.10000000000000001\n"},
        {"console.log('100%', 1)", "JS: 100% 1\n"},
        {"console.log('%s and %f', 'x', 1.5, true)", "JS: x and 1.5 true\n"},
        {"console.log([1,2])", "JS: 1,2\n"},
        {"console.debug('d')", "JS: [DEBUG]: d\n"},
        {"console.info('i %d', 1)", "JS: [INFO]: i 1\n"},
        {"console.warn('w')", "JS: [WARN]: w\n"},
        {"console.error('e', null, undefined)", "JS: [ERROR]: e null undefined\n"},
        {"console.assert(false, 'bad %d', 3)", "JS: [ASSERT]: bad 3\n"},
        {"console.assert(false)", ""},
        {"console.assert(0, 'zero')", ""},
        {"console.assert(true, 'fine')", ""},
        {"log('direct')", "JS: direct\n"},
        {"log(5)", ""},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        run(c.code);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.expected) << c.code;
    }
}

TEST_F(SeTest, EngineGlobals) {
    EXPECT_EQ(run("scriptEngineType"), "V8");
    EXPECT_EQ(run("window === this"), "true");
    EXPECT_EQ(run("typeof __jsb_gc__"), "function");
    EXPECT_EQ(run("typeof forceGC"), "function");
    EXPECT_EQ(run("typeof __PrivateData"), "function");
}

TEST_F(SeTest, UncaughtErrorsReachTheExceptionCallback) {
    struct Case {
        const char* code;
        const char* fileName;
        const char* location;
        const char* message;
        const char* stackPart;  // empty: no stack expected
        const char* stderrPart;
    };
    // Locations are the error's own line and column (both from 1).
    const Case cases[] = {
        {"throw new Error('boom')", "main.js", "main.js:1:1", "Uncaught Error: boom", "[0]anonymous@main.js:1",
         "ERROR: Uncaught Error: boom, location: main.js:1:1\nSTACK:\n[0]anonymous@main.js:1"},
        {"function f() {\n  null.x;\n}\nf();", "game.js", "game.js:2:8", "", "[0]f@game.js:2\n[1]anonymous@game.js:4",
         "location: game.js:2:8"},
        {"var = ;", "main.js", "main.js:1:5", "SyntaxError", "", "ScriptEngine::evalString script main.js, failed!"},
        {"var a = 1;\nvar b = (2;\n", "main.js", "main.js:2:11", "SyntaxError", "", "location: main.js:2:11"},
        {"throw 1", "/root/temp/quick-scripts/dir/a.js", "dir/a.js:1:1", "Uncaught 1", "@dir/a.js:1",
         "ScriptEngine::evalString script /root/temp/quick-scripts/dir/a.js, failed!"},
    };
    for (const auto& c : cases) {
        // Emptied for each case, so a size of 1 below proves that one error makes exactly one
        // report.
        reports.clear();
        testing::internal::CaptureStderr();
        EXPECT_EQ(run(c.code, c.fileName), "<failed>") << c.code;
        std::string err = testing::internal::GetCapturedStderr();
        ASSERT_EQ(reports.size(), 1u) << c.code;
        EXPECT_EQ(reports[0].location, c.location) << c.code;
        EXPECT_NE(reports[0].message.find(c.message), std::string::npos) << reports[0].message;
        // The rows without a stack are syntax errors, where no script frame ever ran. They need an
        // exact comparison, since searching for an empty text succeeds in any stack.
        if (c.stackPart[0] == '\0') {
            EXPECT_EQ(reports[0].stack, "") << c.code;
        } else {
            EXPECT_NE(reports[0].stack.find(c.stackPart), std::string::npos) << reports[0].stack;
        }
        EXPECT_NE(err.find(c.stderrPart), std::string::npos) << err;
    }
    // The engine keeps running.
    EXPECT_EQ(run("1 + 1"), "2");
}

TEST_F(SeTest, ErrorHandlerGetsTheErrorOnceAndNeverRecurses) {
    run("var got = []; window.__errorHandler = function (file, line, msg, stack) {"
        " got.push([file, line, msg, typeof stack].join('|')); };");
    run("throw new Error('x')", "main.js");
    // A single entry without a ';' shows that the handler ran once. The got array is a script
    // global, so it survives from one run() to the next.
    EXPECT_EQ(run("got.join(';')"), "main.js|1|Uncaught Error: x|string");

    run("window.__errorHandler = function () { throw new Error('inner'); };");
    reports.clear();
    testing::internal::CaptureStderr();
    run("throw new Error('outer')", "main.js");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("ERROR: __errorHandler has exception"), std::string::npos) << err;
    // One report for the outer error and one for the handler's own. If the handler were called
    // again for its own error it would throw again and add more.
    EXPECT_EQ(reports.size(), 2u);
    EXPECT_EQ(run("2 + 2"), "4");
}

TEST_F(SeTest, PromiseRejectionsAreReported) {
    run("var p = Promise.reject(new Error('nope'));");
    // The rejection is reported by the time run() returns, without a further call into the engine.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].location, "");
    EXPECT_EQ(reports[0].message, "unhandledRejectedPromise");
    // rfind with position 0 matches only at the start, so this checks the prefix and leaves the
    // frames after it open.
    EXPECT_EQ(reports[0].stack.rfind("Error: nope\nstacktrace: \n", 0), 0u) << reports[0].stack;
    // Attaching a handler late does not withdraw the first report; it adds a second one.
    run("p.catch(function () {});");
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].message, "handlerAddedAfterPromiseRejected");
}

TEST_F(SeTest, EvalResultAndUndefinedLeavesRetAlone) {
    // Starts with a recognizable value: a script that yields undefined succeeds but must not
    // overwrite it.
    se::Value ret(7);
    EXPECT_TRUE(engine->evalString("undefined", -1, &ret));
    EXPECT_EQ(ret.toInt32(), 7);
    EXPECT_TRUE(engine->evalString("'abc'", -1, &ret));
    EXPECT_EQ(ret.toString(), "abc");
    // The length cuts the text.
    EXPECT_TRUE(engine->evalString("1+23456", 3, &ret));
    EXPECT_EQ(ret.toInt32(), 3);
}

TEST_F(SeTest, EvalRefusesOtherThreads) {
    // Starts as true, so the false seen below must have come from evalString. The join makes it
    // and the captured output complete before they are read.
    bool result = true;
    testing::internal::CaptureStdout();
    std::thread worker([&]() { result = engine->evalString("1"); });
    worker.join();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(result);
    EXPECT_NE(out.find("refused"), std::string::npos) << out;
}

TEST_F(SeTest, RunScriptUsesTheDelegate) {
    se::ScriptEngine::FileOperationDelegate delegate;
    delegate.onGetStringFromFile = [](const std::string& path) -> std::string {
        // An unknown path yields an empty text, which runScript treats as a failure and not as an
        // empty script.
        return path == "a.js" ? "40 + 2" : "";
    };
    engine->setFileOperationDelegate(delegate);
    se::Value ret;
    EXPECT_TRUE(engine->runScript("a.js", &ret));
    EXPECT_EQ(ret.toInt32(), 42);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(engine->runScript("missing.js", &ret));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("ScriptEngine::runScript script missing.js, buffer is empty!"),
              std::string::npos);
    // Puts an empty delegate in place, so this test's loader does not stay set.
    engine->setFileOperationDelegate({});
}

TEST_F(SeTest, SendLogAndStackTrace) {
    engine->sendLog("tag", "text");
    ASSERT_EQ(reports.size(), 1u);
    // sendLog arrives through the same reports as errors do, with the first argument as the
    // message and the second as the stack.
    EXPECT_EQ(reports[0].location, "custom log");
    EXPECT_EQ(reports[0].message, "tag");
    EXPECT_EQ(reports[0].stack, "text");
    EXPECT_EQ(engine->getCurrentStackTrace(), "");
}

TEST(ScriptEngineLifecycle, StartWithoutCallbacksFailsButStaysValid) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    // No register callback was added, so start() fails. The engine is valid all the same and still
    // needs the cleanup() below.
    EXPECT_FALSE(engine->start());
    EXPECT_TRUE(engine->isValid());
    testing::internal::CaptureStdout();
    engine->cleanup();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(engine->isValid());
    EXPECT_NE(out.find("ScriptEngine::cleanup begin ...\n"), std::string::npos);
    EXPECT_NE(out.find("GC begin ..., (js->native map) size: 0, all objects: -1\nFunction object is released!\nGC end ..."),
              std::string::npos)
        << out;
    EXPECT_EQ(engine->getCurrentStackTrace(), "");
}

TEST(ScriptEngineLifecycle, HooksRunInOrderOncePerCycle) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    std::vector<std::string> order;
    engine->addBeforeInitHook([&]() { order.push_back("beforeInit"); });
    engine->addAfterInitHook([&]() { order.push_back("afterInit"); });
    // A hook that ran while isCleaningUp() was false would record "?" and fail the final
    // comparison.
    engine->addBeforeCleanupHook([&]() { order.push_back(engine->isCleaningUp() ? "beforeCleanup" : "?"); });
    engine->addAfterCleanupHook([&]() { order.push_back(engine->isCleaningUp() ? "afterCleanup" : "?"); });
    // The register callbacks capture nothing, so they reach the vector through this static
    // pointer.
    static std::vector<std::string>* sOrder = &order;
    // Returning false stops the registration: register2 is never called and start() fails, which
    // is why the expected list holds register1 alone.
    engine->addRegisterCallback([](se::Object*) { sOrder->push_back("register1"); return false; });
    engine->addRegisterCallback([](se::Object*) { sOrder->push_back("register2"); return true; });
    EXPECT_FALSE(engine->start());
    testing::internal::CaptureStdout();
    engine->cleanup();
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(engine->isCleaningUp());
    // A second cycle runs nothing that the first already ran.
    EXPECT_FALSE(engine->start());
    testing::internal::CaptureStdout();
    engine->cleanup();
    testing::internal::GetCapturedStdout();
    const std::vector<std::string> expected = {"beforeInit", "afterInit", "register1", "beforeCleanup", "afterCleanup"};
    EXPECT_EQ(order, expected);
}

TEST(ScriptEngineLifecycle, RestartThreeTimes) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    for (int i = 0; i < 3; ++i) {
        // Added anew in each cycle, since hooks do not carry over to the next start.
        engine->addBeforeInitHook([]() { JSBClassType::init(); });
        engine->addAfterCleanupHook([]() { JSBClassType::destroy(); });
        engine->addRegisterCallback(setest::registerTestClasses);
        ASSERT_TRUE(engine->start()) << i;
        se::Value ret;
        ASSERT_TRUE(engine->evalString(
            "var kept = [new test.Sprite('a'), test.Sprite.create('b'), new test.Point(), new test.BigSprite('c')];"
            "typeof window.previousRun + ':' + kept.length",
            -1, &ret));
        // If globals survived a restart, the marker set below would make this "number:4" in the
        // next cycle.
        EXPECT_EQ(ret.toString(), "undefined:4");
        engine->evalString("window.previousRun = 1;");
        // The BigSprite counts as a Sprite too: 'a', 'b' and 'c' make 3. The script's kept array
        // still refers to them all when cleanup() begins, so the zero counts afterwards show that
        // cleanup itself frees them.
        EXPECT_EQ(setest::Sprite::liveCount, 3);
        EXPECT_EQ(setest::Point::liveCount, 1);
        ret.setUndefined();
        testing::internal::CaptureStdout();
        engine->cleanup();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(setest::Sprite::liveCount, 0);
        EXPECT_EQ(setest::Point::liveCount, 0);
        EXPECT_EQ(se::NativePtrToObjectMap::instance(), nullptr);
        EXPECT_EQ(JSBClassType::instance(), nullptr);
    }
}

TEST(ScriptEngineLifecycle, APreparedIsolateIsWhereTheNextStartRuns) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    engine->prepareIsolate();
    engine->prepareIsolate();   // one is waiting: nothing more
    // The prepared isolate is not the engine's current one until start() takes it.
    EXPECT_EQ(engine->_getIsolate(), nullptr);
    // Preparing made this the engine's thread: another may not prepare, nor start.
    testing::internal::CaptureStdout();
    std::thread other([engine]() { engine->prepareIsolate(); });
    other.join();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("prepareIsolate refused"), std::string::npos);
    for (int cycle = 0; cycle < 2; ++cycle) {
        // Registers nothing, but a callback that returns true is enough for start() to succeed.
        engine->addRegisterCallback([](se::Object*) { return true; });
        ASSERT_TRUE(engine->start()) << cycle;
        ASSERT_NE(engine->_getIsolate(), nullptr);
        // Since this does nothing while the engine runs, no isolate is waiting when the next cycle
        // starts.
        engine->prepareIsolate();   // the engine runs: nothing
        se::Value ret;
        ASSERT_TRUE(engine->evalString("scriptEngineType + ':' + typeof console.log + ':' + typeof window.previousRun",
                                       -1, &ret));
        EXPECT_EQ(ret.toString(), "V8:function:undefined") << cycle;
        EXPECT_TRUE(engine->evalString("window.previousRun = 1;"));
        ret.setUndefined();
        testing::internal::CaptureStdout();
        engine->cleanup();
        testing::internal::GetCapturedStdout();
        // The second cycle makes its own isolate, as a restart does.
    }
    // One left unused goes with the engine.
    engine->prepareIsolate();
    // Must stay the last step, as engine points to the instance being destroyed.
    se::ScriptEngine::destroyInstance();
}

} // namespace
