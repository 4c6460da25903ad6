// Script loading: plain and encrypted (.jsc, XXTEA, optionally gzip) scripts through the file
// operation delegate, `require`, `requireModule` with its wrapper, folder lookups and cache.
// The .jsc fixtures were made by an independent XXTEA implementation (fixtures/gen_jsc.js).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>

#include "ScriptTestEnv.h"
#include "scripting/js-bindings/manual/jsb_script_loader_internal.h"

using pellum2d::test::capture;
using pellum2d::test::Captured;

namespace {

class ScriptLoadingTest : public pellum2d::test::ScriptEngineTest {
protected:
    const se::ScriptEngine::FileOperationDelegate& delegate() { return _engine->getFileOperationDelegate(); }
};

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST_F(ScriptLoadingTest, RequireRunsPlainAndEncryptedScripts) {
    struct Case {
        const char* call;
        const char* result;  // null: undefined
        const char* stderrPart;
    };
    const Case cases[] = {
        {"require('plain.js')", "plain:1", nullptr},
        {"require('plain.js')", "plain:2", nullptr},  // no cache: evaluated again
        {"require('secret.js')", "from jsc", nullptr},  // the .jsc twin wins over secret.js
        {"require('only.js')", "only jsc", nullptr},
        {"require('packed.js')", "packed 1-2-3", nullptr},  // gzip inside the cipher text
        {"require('lib.min.js')", "lib.min via jsc", nullptr},
        {"require('badkey.js')", nullptr, "Can't decrypt code for badkey.jsc\n"},
        {"require('badgzip.js')", nullptr, "Can't decrypt code for badgzip.jsc\n"},
        {"require('empty.js')", nullptr, "Can't decrypt code for empty.jsc\n"},
        {"require('missing.js')", nullptr,
         "ScriptEngine::onGetStringFromFile missing.js not found, possible missing file.\n"},
        {"require('throws.js')", nullptr, "top level boom"},
    };
    for (const auto& c : cases) {
        se::Value v;
        Captured out = capture([&] { v = eval(c.call); });
        if (c.result != nullptr) {
            ASSERT_TRUE(v.isString()) << c.call << "\n" << out.err;
            EXPECT_EQ(v.toString(), c.result) << c.call;
            EXPECT_EQ(out.err, "") << c.call;
        } else {
            EXPECT_TRUE(v.isUndefined()) << c.call;
            EXPECT_TRUE(contains(out.err, c.stderrPart)) << c.call << "\n" << out.err;
            EXPECT_TRUE(contains(out.err, "[ERROR] Failed to invoke require, location: ")) << c.call << "\n" << out.err;
        }
    }
    // The engine keeps running after all of that.
    EXPECT_EQ(eval("onlyJsc + 1").toNumber(), 43);
}

TEST_F(ScriptLoadingTest, EntryScriptsRunFromNative) {
    se::Value result;
    EXPECT_TRUE(jsb_run_script("secret.js", &result));
    EXPECT_EQ(result.toString(), "from jsc");
    Captured out = capture([&] { EXPECT_FALSE(jsb_run_script("empty.js", &result)); });
    EXPECT_TRUE(contains(out.err, "ScriptEngine::runScript script empty.js, buffer is empty!")) << out.err;
    EXPECT_FALSE(capture([&] { EXPECT_FALSE(jsb_run_script("throws.js")); }).err.empty());
}

TEST_F(ScriptLoadingTest, DelegateReadsTheEncryptedTwin) {
    // Existence answers only for the name given; the full path prefers the .jsc.
    EXPECT_FALSE(delegate().onIsFileExist("only.js"));
    EXPECT_TRUE(delegate().onIsFileExist("only.jsc"));
    EXPECT_TRUE(contains(delegate().onFullPathForFilename("secret.js"), "/root/secret.jsc"));
    EXPECT_TRUE(contains(delegate().onFullPathForFilename("plain.js"), "/root/plain.js"));

    // Every decrypted byte is kept, a zero byte inside included.
    std::string nul = delegate().onGetStringFromFile("nul.js");
    EXPECT_EQ(nul, std::string("'ab';\0junk", 10));

    std::string bytes;
    int calls = 0;
    auto collect = [&](const uint8_t* data, size_t length) {
        ++calls;
        bytes.assign(reinterpret_cast<const char*>(data), length);
    };
    delegate().onGetDataFromFile("packed.js", collect);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(contains(bytes, "'packed ' + packedParts.join('-');")) << bytes;
    delegate().onGetDataFromFile("plain.js", collect);
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(contains(bytes, "plainLoaded"));
    Captured out = capture([&] { delegate().onGetDataFromFile("badkey.js", collect); });
    EXPECT_EQ(calls, 2);  // nothing to hand over
    EXPECT_TRUE(contains(out.err, "Can't decrypt code for badkey.jsc")) << out.err;
}

TEST(ScriptLoadingNames, EncryptedTwinNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"src/app.js", "src/app.jsc"},   {"main", "main.jsc"},
        {".hidden", ".hidden.jsc"},      {"dir/.hidden", "dir/.hidden.jsc"},
        {"lib.min.js", "lib.min.jsc"},   {"a.b/c", "a.b/c.jsc"},
        {"res.old/main", "res.old/main.jsc"}, {"/abs/x.y/z.js", "/abs/x.y/z.jsc"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pellum2d::jsbinternal::encryptedScriptNameFor(c.first), c.second) << c.first;
    }
}

TEST(ScriptLoadingNames, ModuleCallRewriteMatchesTheRegexRule) {
    // The rule as a regular expression, applied to inputs small enough for std::regex.
    const std::regex rule("([^A-Za-z0-9]|^)requireModule\\((.*?)\\)");
    const char* inputs[] = {
        "requireModule('a')",
        "var x = requireModule('a'); var y = requireModule(\"b\");",
        "my_requireModule(q)",
        "myrequireModule(q)",
        "requireModule(getName())",
        "requireModule('a')requireModule('b')",
        "(requireModule('a'))requireModule('b')",
        "requireModule(\n'a')",
        "a\nrequireModule('a')\n",
        "requireModule('a'\r)",
        "",
        "requireModule(",
        "\trequireModule()",
        "requireModule(requireModule(x))",
        "x=requireModule('a' + \"\xe2\x80\xa8\")",
    };
    for (const char* input : inputs) {
        EXPECT_EQ(pellum2d::jsbinternal::rewriteModuleCalls(input),
                  std::regex_replace(input, rule, "$1requireModule($2, currentScriptDir)"))
            << input;
    }
    // A long line with no closing parenthesis is left alone, quickly and without recursion.
    std::string longLine = "requireModule('" + std::string(2 * 1024 * 1024, 'x');
    EXPECT_EQ(pellum2d::jsbinternal::rewriteModuleCalls(longLine), longLine);
}

TEST_F(ScriptLoadingTest, RequireModuleScopesAndCaches) {
    // "a" and "a.js" share one cache entry: one evaluation, the same exports object.
    EXPECT_TRUE(evalBool("var c1 = requireModule('mods/counter'); var c2 = requireModule('mods/counter.js');"
                         "c1 === c2 && c1.loads === 1 && counterLoads === 1"));
    EXPECT_EQ(evalString("requireModule('mods/replace')()"), "replaced");
    // Folder-relative lookups: ui is a folder next to app.js, ./helper a file there.
    EXPECT_EQ(evalString("requireModule('mods/app').title"), "ui-index/helper");
    EXPECT_TRUE(evalBool("/\\/root\\/mods$/.test(requireModule('mods/app').dir)"));
    EXPECT_EQ(evalString("requireModule('mods/encmod').secret"), "module from jsc");
    // my_requireModule(q) is rewritten too: it receives the folder as second argument.
    EXPECT_EQ(evalString("requireModule('mods/rewrite').r"), "q:dir");
    // Module variables stay inside the module.
    EXPECT_TRUE(evalBool("typeof exports === 'undefined' && window.module.exports === undefined"));
}

TEST_F(ScriptLoadingTest, FailingModules) {
    Captured first = capture([&] { EXPECT_TRUE(eval("requireModule('mods/thrower')").isUndefined()); });
    EXPECT_TRUE(contains(first.err, "module boom")) << first.err;
    EXPECT_TRUE(contains(first.err, "[ERROR] Failed to invoke moduleRequire")) << first.err;
    // The throw is reported as evaluating the module's text would report it, with its file.
    EXPECT_TRUE(std::regex_search(first.err, std::regex("ScriptEngine::evalString catch exception:\n"
                                                        "ERROR: [^\n]*module boom[\\s\\S]*"
                                                        "ScriptEngine::evalString script /[^\n]*/mods/thrower\\.js, "
                                                        "failed!\n\\[ERROR\\] Failed to invoke moduleRequire")))
        << first.err;
    // Cached as undefined: not evaluated again, and no failure any more.
    Captured second = capture([&] { EXPECT_TRUE(eval("requireModule('mods/thrower')").isUndefined()); });
    EXPECT_FALSE(contains(second.err, "Failed to invoke")) << second.err;
    EXPECT_EQ(eval("throwerRuns").toNumber(), 1);

    // A missing module is not cached: each call looks again.
    for (int i = 0; i < 2; ++i) {
        Captured missing = capture([&] { EXPECT_TRUE(eval("requireModule('mods/nope')").isUndefined()); });
        EXPECT_TRUE(contains(missing.err, "doModuleRequire mods/nope, buffer is empty!\n")) << missing.err;
        EXPECT_TRUE(contains(missing.err, "[ERROR] Failed to invoke moduleRequire")) << missing.err;
    }

    // Missing or non-string arguments are reported, never read as strings.
    Captured noArgs = capture([&] { EXPECT_TRUE(eval("requireModule()").isUndefined()); });
    EXPECT_TRUE(contains(noArgs.err, "wrong number of arguments: 0, was expecting 1")) << noArgs.err;
    Captured notString = capture([&] { EXPECT_TRUE(eval("require(5)").isUndefined()); });
    EXPECT_TRUE(contains(notString.err, "Failed to invoke require")) << notString.err;
    // A folder that is not a string counts as no folder.
    EXPECT_EQ(evalString("requireModule('mods/replace', 42)()"), "replaced");
}

class ModuleFolderTest : public ScriptLoadingTest {
protected:
    void SetUp() override {
        ScriptLoadingTest::SetUp();
        char tmpl[] = "/tmp/pellum-jsb-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        _tmp = tmpl;
    }
    void TearDown() override {
        std::string cmd = "rm -rf '" + _tmp + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
        ScriptLoadingTest::TearDown();
    }
    // Writes folder/m.js exporting its own folder, and returns the module's path.
    std::string writeModule(const std::string& folder) {
        std::string dir = _tmp;
        size_t start = 0;
        while (start < folder.size()) {
            size_t slash = folder.find('/', start);
            dir += "/" + folder.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
            mkdir(dir.c_str(), 0755);
            start = slash == std::string::npos ? folder.size() : slash + 1;
        }
        std::ofstream(dir + "/m.js") << "exports.dir = currentScriptDir;\n";
        return dir;
    }
    std::string _tmp;
};

TEST_F(ModuleFolderTest, FolderReachesTheModuleIntact) {
    const std::string folders[] = {
        "it's here",                                          // a quote would end the string
        "back\\slash",                                        // a backslash would escape
        "line\nbreak",                                        // a line end would not compile
        std::string(200, 'a') + "/" + std::string(200, 'b') + "/" + std::string(150, 'c'),  // long
    };
    for (const auto& folder : folders) {
        std::string dir = writeModule(folder);
        se::Value dirVal(dir);
        _global->setProperty("__dir", dirVal);
        Captured out = capture([&] { EXPECT_TRUE(evalBool("requireModule(__dir + '/m').dir === __dir")) << folder; });
        EXPECT_FALSE(contains(out.err, "Failed")) << out.err;
    }
}

TEST_F(ScriptLoadingTest, RestartForgetsCachedModules) {
    EXPECT_EQ(eval("requireModule('mods/counter').loads").toNumber(), 1);
    EXPECT_EQ(eval("requireModule('mods/counter').loads").toNumber(), 1);
    TearDown();
    SetUp();
    // A new context: the module is evaluated again there.
    EXPECT_EQ(eval("requireModule('mods/counter').loads").toNumber(), 1);
    EXPECT_EQ(eval("counterLoads").toNumber(), 1);
}

} // namespace
