// jsb.FileUtils as scripts use it: every member with its arguments, result and messages, round
// trips through the writable folder, the recursive listing, and replacing the service.
#include "ScriptTestEnv.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/PMFileUtils.h"

namespace {

using pellum2d::FileUtils;
using pellum2d::test::capture;

std::string plistFixture(const std::string& name) {
    return std::string(PELLUM_TEST_FIXTURES) + "/plist/" + name;
}

// Reads through the standard library, not through FileUtils, so written files are checked
// independently of the code under test. Binary mode keeps the bytes unchanged, and a file that
// cannot be opened gives an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces every occurrence of key in text.
std::string substitute(std::string text, const std::string& key, const std::string& value) {
    for (size_t pos = text.find(key); pos != std::string::npos; pos = text.find(key, pos + value.size())) {
        text.replace(pos, key.size(), value);
    }
    return text;
}

// Each test works in its own temporary folder. The FileUtils service is reached through
// getInstance and is still used after the engine has been shut down, so its settings have to be
// put back by hand in TearDown.
class FileUtilsBindingTest : public pellum2d::test::ScriptEngineTest {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so this must be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/pellum_fsbind_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // The trailing slash is part of the value, because both the tests and their scripts build
        // paths by plain concatenation, such as W + 'hello.txt'.
        _dir = std::string(pattern) + "/";
        // Both paths are saved before any script runs. The setup script below already changes the
        // writable path, so saving later would record the temporary folder instead.
        _savedWritable = FileUtils::getInstance()->getWritablePath();
        _savedRoot = FileUtils::getInstance()->getDefaultResourceRootPath();
        ScriptEngineTest::SetUp();
        _global->setProperty("W", se::Value(_dir));
        _global->setProperty("P", se::Value(std::string(PELLUM_TEST_FIXTURES) + "/plist/"));
        // These globals stay defined for every later eval of the same test. canon makes member
        // order irrelevant: {b: 1, a: 2} and {a: 2, b: 1} both become {"a":2,"b":1}, while arrays
        // keep their order because the replacer passes them through unchanged.
        eval("var fu = jsb.FileUtils.getInstance(); fu.setWritablePath(W);"
             "var T = '<plist><dict><key>a</key><integer>7</integer></dict></plist>';"
             // JSON text with the members of every object sorted: maps read from files have
             // no member order of their own.
             "function canon(v) { return JSON.stringify(v, function (k, x) {"
             "  if (x && typeof x === 'object' && !Array.isArray(x)) {"
             "    var o = {}; Object.keys(x).sort().forEach(function (key) { o[key] = x[key]; }); return o; }"
             "  return x; }); }");
    }

    void TearDown() override {
        ScriptEngineTest::TearDown();
        // The instance is fetched anew here, not kept from SetUp, since a test may have replaced
        // the service through setDelegate and the current one is what the next test will use.
        FileUtils* files = FileUtils::getInstance();
        files->setSearchPaths({pellum2d::test::fixtureRoot()});
        files->setSearchResolutionsOrder({""});
        files->setWritablePath(_savedWritable);
        files->setDefaultResourceRootPath(_savedRoot);
        // Drops cached entries gathered during the test, which could otherwise still refer to
        // files in the folder that is removed next.
        files->purgeCachedEntries();
        std::string command = "rm -rf '" + _dir + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }

    // Runs code with W (writable folder) and P (plist fixtures) known to scripts and gives the
    // JSON text of its value ("undefined" for undefined) and what it printed on standard error.
    std::pair<std::string, std::string> run(const std::string& code) {
        std::string json;
        auto out = capture([&] {
            // JSON.stringify(undefined) gives undefined and not a string, so that case is spelled
            // out. It stays distinct from a script string of the same letters, which would come
            // back with its quotes.
            json = evalString("(function () { var r = (" + code +
                              "); return r === undefined ? 'undefined' : JSON.stringify(r); })()");
        });
        return {json, out.err};
    }

    // Temporary folder of the running test, ending in a slash; scripts see the same text as W.
    std::string _dir;
    std::string _savedWritable;
    std::string _savedRoot;
};

// One row of the member table. A string result is written with its JSON quotes, so an empty string
// is two quote characters, whereas the bare word undefined is what a rejected call gives.
struct MemberCase {
    const char* code;     // an expression; W is the writable folder, P the plist fixtures
    const char* result;   // JSON text of the result, or "undefined"
    const char* message;  // a text standard error must contain ("" = nothing printed)
};

TEST_F(FileUtilsBindingTest, EveryMemberWithItsArgumentsResultAndMessage) {
    // Files the read members find.
    std::ofstream(_dir + "hello.txt") << "hello";
    // The stream above is a temporary that closes at the end of its statement, so the file is
    // complete on disk before a script reads it. The same holds for the files below.
    ASSERT_EQ(system(("mkdir -p '" + _dir + "sub'").c_str()), 0);
    std::ofstream(_dir + "sub/in.txt") << "x";
    // The confuse file pairs a requested name with a stored one, separated by a tab. No asked.txt
    // is ever created, so the table row that reads it can only get this text by being led to
    // mapped.txt.
    std::ofstream(_dir + "mapped.txt") << "stored under another name";
    std::ofstream(_dir + "confuse.txt") << "asked.txt\tmapped.txt\n";

    // The rows share one engine, one service and one folder, so their order matters. Rows that
    // look up plain.js must come before the search paths are replaced, hello.txt must exist for
    // the first removeFile and be gone for the second, and mapped.txt is renamed to moved.txt
    // before that becomes back.txt. T has 60 bytes, and the length 20 leaves only
    // "<plist><dict><key>a<", which yields an empty map.
    const MemberCase cases[] = {
        // Static functions.
        {"jsb.FileUtils.getInstance() === fu", "true", ""},
        {"jsb.FileUtils.getInstance(1)", "undefined", "wrong number of arguments: 1, was expecting 0"},
        {"jsb.FileUtils.setDelegate(fu)", "undefined", ""},
        {"jsb.FileUtils.setDelegate()", "undefined", "wrong number of arguments: 0, was expecting 1"},
        {"jsb.FileUtils.setDelegate(5)", "undefined", "js_engine_FileUtils_setDelegate : Error processing arguments"},
        // Reads and paths.
        {"fu.fullPathForFilename('plain.js') === fu.getSearchPaths()[0] + 'plain.js'", "true", ""},
        {"fu.fullPathForFilename('missing.js')", "\"\"", ""},
        {"fu.fullPathForFilename()", "undefined", "wrong number of arguments: 0, was expecting 1"},
        {"fu.getStringFromFile(W + 'hello.txt')", "\"hello\"", ""},
        {"fu.getStringFromFile('missing.txt')", "\"\"", ""},
        {"Array.from(fu.getDataFromFile(W + 'hello.txt'))", "[104,101,108,108,111]", ""},
        {"fu.getDataFromFile(W + 'hello.txt') instanceof Uint8Array", "true", ""},
        {"fu.getDataFromFile('missing.bin')", "null", ""},
        {"fu.isFileExist('plain.js')", "true", ""},
        {"fu.isFileExist('missing.js')", "false", ""},
        {"fu.isFileExist('a', 'b')", "undefined", "wrong number of arguments: 2, was expecting 1"},
        {"fu.isAbsolutePath('/etc')", "true", ""},
        {"fu.isAbsolutePath('etc')", "false", ""},
        {"fu.isDirectoryExist(W + 'sub')", "true", ""},
        {"fu.isDirectoryExist(W + 'hello.txt')", "false", ""},
        {"fu.getFileSize(W + 'hello.txt')", "5", ""},
        {"fu.getFileSize('missing.txt')", "0", ""},
        {"fu.getFileExtension('a/B.PNG')", "\".png\"", ""},
        {"fu.getFileExtension('noext')", "\"\"", ""},
        {"fu.getFileDir('a/b/c.txt')", "\"a/b\"", ""},
        {"fu.normalizePath('a/./b')", "\"a/b\"", ""},
        {"fu.getSuitableFOpen('a/b.txt')", "\"a/b.txt\"", ""},
        {"fu.fullPathFromRelativeFile('b.png', 'dir/a.plist')", "\"dir/b.png\"", ""},
        {"fu.fullPathFromRelativeFile('b.png')", "undefined", "wrong number of arguments: 1, was expecting 2"},
        {"fu.listFiles(W + 'sub').filter(function (f) { return /in\\.txt$/.test(f); }).length", "1", ""},
        {"fu.listFiles(W + 'nowhere')", "[]", ""},
        // Property lists read.
        {"fu.getValueMapFromFile(P + 'basic.plist').stats.nested.deep", "[[],{}]", ""},
        {"fu.getValueMapFromFile('missing.plist')", "{}", ""},
        {"fu.getValueVectorFromFile(P + 'array_root.plist')[1].file", "\"b.png\"", ""},
        {"fu.getValueVectorFromFile('missing.plist')", "[]", ""},
        {"fu.getValueMapFromData(T, T.length)", "{\"a\":7}", ""},
        // The length counts bytes of the text: cut inside the document, nothing is read.
        {"fu.getValueMapFromData(T, 20)", "{}", ""},
        // A length past the text's end reads only the text.
        {"fu.getValueMapFromData(T, 100000)", "{\"a\":7}", ""},
        {"fu.getValueMapFromData('<plist/>', -1)", "undefined",
         "js_engine_FileUtils_getValueMapFromData : Error processing arguments"},
        {"fu.getValueMapFromData('<plist/>')", "undefined", "wrong number of arguments: 1, was expecting 2"},
        // Search configuration.
        {"fu.getDefaultResourceRootPath() === fu.getDefaultResourceRootPath()", "true", ""},
        {"(fu.setDefaultResourceRootPath('/res/'), fu.getDefaultResourceRootPath())", "\"/res/\"", ""},
        {"fu.getOriginalSearchPaths().length >= 1", "true", ""},
        {"(fu.setSearchPaths([W, 'rel/']), fu.getSearchPaths()[0] === W)", "true", ""},
        {"fu.setSearchPaths(5)", "undefined", "js_engine_FileUtils_setSearchPaths : Error processing arguments"},
        {"(fu.setSearchResolutionsOrder(['hd/', '']), fu.getSearchResolutionsOrder())", "[\"hd/\",\"\"]", ""},
        {"(fu.addSearchResolutionsOrder('sd'), fu.getSearchResolutionsOrder().length)", "3", ""},
        {"fu.addSearchResolutionsOrder()", "undefined", "wrong number of arguments: 0, was expecting 2"},
        {"fu.addSearchPath('a', true, 1)", "undefined", "wrong number of arguments: 3, was expecting 2"},
        {"(fu.loadFilenameLookupDictionaryFromFile('missing.plist'), true)", "true", ""},
        {"(fu.setConfuseFile(W + 'confuse.txt'), fu.setSearchPaths([W]), fu.getStringFromFile('asked.txt'))",
         "\"stored under another name\"", ""},
        {"(fu.purgeCachedEntries(), fu.isFileExist('hello.txt'))", "true", ""},
        {"(fu.setPopupNotify(true), fu.isPopupNotify())", "true", ""},
        {"(fu.setPopupNotify(false), fu.isPopupNotify())", "false", ""},
        {"fu.getWritablePath() === W", "true", ""},
        {"(fu.setWritablePath(W + 'sub/'), fu.getWritablePath() === W + 'sub/')", "true", ""},
        {"fu.sendLog('title', 'text')", "undefined", ""},
        {"fu.sendLog('title')", "undefined", "wrong number of arguments: 1, was expecting 2"},
        // Writes and file-system operations.
        {"fu.writeStringToFile('abc', W + 'w.txt')", "true", ""},
        {"fu.writeStringToFile('abc', W + 'no/such/folder/w.txt')", "false", ""},
        {"fu.writeDataToFile(new Uint8Array([1, 2]), W + 'w.bin')", "true", ""},
        {"fu.writeDataToFile('not bytes', W + 'w.bin')", "undefined",
         "js_engine_FileUtils_writeDataToFile : Error processing arguments"},
        {"fu.writeToFile({a: 1}, W + 'w1.plist')", "true", ""},
        {"fu.writeValueMapToFile({a: 1}, W + 'w2.plist')", "true", ""},
        {"fu.writeValueMapToFile(7, W + 'w2.plist')", "undefined",
         "js_engine_FileUtils_writeValueMapToFile : Error processing arguments"},
        {"fu.writeValueVectorToFile([1, 'a'], W + 'w3.plist')", "true", ""},
        {"fu.writeValueVectorToFile({}, W + 'w3.plist')", "undefined",
         "js_engine_FileUtils_writeValueVectorToFile : Error processing arguments"},
        {"fu.createDirectory(W + 'made/deeper')", "true", ""},
        {"fu.removeDirectory(W + 'made/')", "true", ""},
        {"fu.removeFile(W + 'hello.txt')", "true", ""},
        {"fu.removeFile(W + 'hello.txt')", "false", ""},
        {"fu.renameFile(W + 'mapped.txt', W + 'moved.txt')", "true", ""},
        // The folder form joins without adding a separator.
        {"fu.renameFile(W, 'moved.txt', 'back.txt')", "true", ""},
        {"fu.renameFile(W + 'missing', W + 'x')", "false", ""},
        {"fu.renameFile('a')", "undefined", "wrong number of arguments: 1\n"},
        {"fu.listFilesRecursively(W)", "undefined", "wrong number of arguments: 1, was expecting 2"},
        // Any prototype function on an object without the service.
        {"fu.getWritablePath.call({})", "undefined", "js_engine_FileUtils_getWritablePath : Invalid Native Object"},
        {"fu.listFilesRecursively.call({}, W, [])", "undefined",
         "js_engine_FileUtils_listFilesRecursively : Invalid Native Object"},
    };
    // Failures use EXPECT, so one wrong row does not hide the results of those after it.
    for (const MemberCase& c : cases) {
        // Some members take an optional last argument and name the larger count in their message:
        // addSearchResolutionsOrder() reports that it expected 2, although 'sd' alone is accepted.
        // renameFile takes two or three arguments and reports only the count it was given, hence
        // the newline right after the 1 in its row.
        const std::string code = c.code;
        auto [json, err] = run(code);
        EXPECT_EQ(json, c.result) << code;
        // An empty message is a strict demand for silence, not a skipped check: any text on
        // standard error fails the row.
        if (c.message[0] == '\0') {
            EXPECT_EQ(err, "") << code;
        } else {
            EXPECT_NE(err.find(c.message), std::string::npos) << code << "\nstderr: " << err;
            // A rejected call leaves two traces, its own message and the general failure line, and
            // both are required.
            EXPECT_NE(err.find("[ERROR] Failed to invoke"), std::string::npos) << code;
        }
    }
    // The folder form really moved the file back.
    EXPECT_EQ(readFile(_dir + "back.txt"), "stored under another name");
}

TEST_F(FileUtilsBindingTest, PrototypeHasExactlyTheBoundMembers) {
    // The names are sorted, so this pins the exact set of members and not the order of their
    // registration. A member added to or removed from the binding needs the same change here and
    // in the count of the next test.
    EXPECT_EQ(evalString("Object.getOwnPropertyNames(jsb.FileUtils.prototype)"
                         ".filter(function (k) { return k !== 'constructor'; }).sort().join()"),
              "addSearchPath,addSearchResolutionsOrder,createDirectory,fullPathForFilename,"
              "fullPathFromRelativeFile,getDataFromFile,getDefaultResourceRootPath,getFileDir,"
              "getFileExtension,getFileSize,getOriginalSearchPaths,getSearchPaths,"
              "getSearchResolutionsOrder,getStringFromFile,getSuitableFOpen,getValueMapFromData,"
              "getValueMapFromFile,getValueVectorFromFile,getWritablePath,isAbsolutePath,"
              "isDirectoryExist,isFileExist,isPopupNotify,listFiles,listFilesRecursively,"
              "loadFilenameLookupDictionaryFromFile,normalizePath,purgeCachedEntries,removeDirectory,"
              "removeFile,renameFile,sendLog,setConfuseFile,setDefaultResourceRootPath,setPopupNotify,"
              "setSearchPaths,setSearchResolutionsOrder,setWritablePath,writeDataToFile,writeStringToFile,"
              "writeToFile,writeValueMapToFile,writeValueVectorToFile");
    // These two live on the constructor itself, which is why the prototype list above does not
    // contain them.
    EXPECT_TRUE(evalBool("typeof jsb.FileUtils.getInstance === 'function' && "
                         "typeof jsb.FileUtils.setDelegate === 'function'"));
    // No script constructor: new gives an object without the service.
    auto out = capture([&] { eval("new jsb.FileUtils().getWritablePath()"); });
    // The new object inherits the prototype functions, so the call is found and runs, but it stops
    // at the check for a native object.
    EXPECT_NE(out.err.find("Invalid Native Object"), std::string::npos);
}

// Every member's error lines name its own native function, whose body may be shared.
TEST_F(FileUtilsBindingTest, EveryMemberNamesItselfWithoutItsService) {
    // The names come from the live prototype and not from a written list, so a newly bound member
    // is tested without being added by hand.
    se::Value names = eval("Object.getOwnPropertyNames(jsb.FileUtils.prototype)"
                           ".filter(function (k) { return k !== 'constructor'; }).join()");
    ASSERT_TRUE(names.isString());
    // The added comma gives the last name a terminator as well. With "a,bc," the loop cuts "a" at
    // 1 and "bc" at 4, then finds no comma from 5 on and ends; without it the last member would be
    // skipped.
    std::string list = names.toString() + ",";
    size_t count = 0;
    for (size_t start = 0, comma; (comma = list.find(',', start)) != std::string::npos; start = comma + 1) {
        const std::string member = list.substr(start, comma - start);
        const std::string native = "js_engine_FileUtils_" + member;
        // The two arguments are the wrong number for many members, such as isFileExist, yet the
        // missing native object must be reported. The receiver is therefore checked before the
        // argument count.
        auto out = capture([&] { eval("fu." + member + ".call({}, 'a', 'b')"); });
        // The name is expected twice, in the Function line and in the message, so a body shared by
        // several members has to report the one that was really called.
        EXPECT_NE(out.err.find("Function: " + native + "\n" + native + " : Invalid Native Object"),
                  std::string::npos)
            << member << "\n" << out.err;
        // The comma closes the name, so listFiles cannot be satisfied by a line about
        // listFilesRecursively.
        EXPECT_NE(out.err.find("[ERROR] Failed to invoke " + native + ","), std::string::npos) << member;
        ++count;
    }
    // Without the count an empty list would pass, as the loop would check nothing. The number
    // equals the names listed in the prototype test.
    EXPECT_EQ(count, 43u);
}

// Setting ['/one/'] gives /one/ and the default root. '/two/' without a flag goes behind the root,
// and '/zero/' with true goes before everything, which gives the four-part order compared below.
TEST_F(FileUtilsBindingTest, SearchPathsGoToTheBackOrTheFront) {
    eval("fu.setSearchPaths(['/one/']); fu.addSearchPath('/two/'); fu.addSearchPath('/zero/', true);");
    // setSearchPaths keeps the default resource root among the paths.
    EXPECT_TRUE(evalBool("fu.getSearchPaths().join('|') === "
                         "['/zero/', '/one/', fu.getDefaultResourceRootPath(), '/two/'].join('|')"));
}

TEST_F(FileUtilsBindingTest, WritableFolderRoundTrips) {
    // Text, including bytes that are not ASCII.
    EXPECT_TRUE(evalBool("fu.writeStringToFile('line1\\nzwei \u00fc', W + 's.txt')"));
    // The one character U+00FC must come back as its two UTF-8 bytes, C3 BC.
    EXPECT_EQ(evalString("fu.getStringFromFile(W + 's.txt')"), "line1\nzwei \xc3\xbc");
    // Checks the bytes on disk directly, since a wrong encoding that the write and the read both
    // applied would cancel out in the line above.
    EXPECT_EQ(readFile(_dir + "s.txt"), "line1\nzwei \xc3\xbc");

    // Bytes: every value survives.
    EXPECT_TRUE(evalBool("var bytes = new Uint8Array(256); for (var i = 0; i < 256; ++i) bytes[i] = 255 - i;"
                         "fu.writeDataToFile(bytes, W + 'd.bin')"));
    // The bytes run from 255 down to 0, so each value occurs once and its position can be checked
    // from its index. The zero byte is last, and the length check would notice if it were dropped.
    EXPECT_TRUE(evalBool("var back = fu.getDataFromFile(W + 'd.bin');"
                         "back.length === 256 && back.every(function (b, i) { return b === 255 - i; })"));
    EXPECT_TRUE(evalBool("fu.getFileSize(W + 'd.bin') === 256"));

    // Maps and vectors through property-list files.
    const char* map = "{name: 'hero', level: 3, ratio: 0.5, alive: true, dead: false, "
                      "items: ['a', 2, {x: 'y'}], nested: {deeper: {s: 'q\"uote <&>'}}}";
    // m stays a script global because the comparisons below need the original. The sample mixes
    // text, whole and fractional numbers, both booleans and nested containers, and its quote,
    // angle brackets and ampersand include characters that XML needs escaped.
    EXPECT_TRUE(evalBool(std::string("var m = ") + map + "; fu.writeValueMapToFile(m, W + 'm.plist')"));
    EXPECT_EQ(evalString("canon(fu.getValueMapFromFile(W + 'm.plist'))"), evalString("canon(m)"));
    EXPECT_TRUE(evalBool("fu.writeToFile({k: 'v'}, W + 'm2.plist')"));
    // A single member has only one possible order, so the plain JSON text can be compared without
    // canon.
    EXPECT_EQ(evalString("JSON.stringify(fu.getValueMapFromFile(W + 'm2.plist'))"), "{\"k\":\"v\"}");
    // Vectors keep their order and the only object inside has one member, so the text is compared
    // directly. It also shows that numbers and false keep their types instead of turning into
    // strings.
    EXPECT_TRUE(evalBool("var v = [1, 'two', false, [3], {four: 4}]; fu.writeValueVectorToFile(v, W + 'v.plist')"));
    EXPECT_EQ(evalString("JSON.stringify(fu.getValueVectorFromFile(W + 'v.plist'))"),
              "[1,\"two\",false,[3],{\"four\":4}]");
    // The written map is a property list the script parser reads back the same way.
    EXPECT_EQ(evalString("canon(jsb.PlistParser.getInstance().parse(fu.getStringFromFile(W + 'm.plist')))"),
              evalString("canon(m)"));
}

TEST_F(FileUtilsBindingTest, ListFilesRecursivelyFillsTheArrayAndCutsIt) {
    // The tree has its own subfolder, so nothing else in the writable folder can appear in the
    // listing.
    ASSERT_EQ(system(("mkdir -p '" + _dir + "tree/inner'").c_str()), 0);
    std::ofstream(_dir + "tree/a.txt") << "a";
    std::ofstream(_dir + "tree/inner/b.txt") << "b";

    // Ten old elements, three paths: the array ends with exactly the three.
    EXPECT_EQ(evalString("var list = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9];"
                         "fu.listFilesRecursively(W + 'tree', list);"
                         "list.map(function (p) { return p.slice(W.length); }).sort().join()"),
              "tree/a.txt,tree/inner/,tree/inner/b.txt");
    // Three entries are expected from two files because the inner folder is listed too, with a
    // trailing slash. Had the array not been shortened, seven of the ten old elements would still
    // follow them.
    EXPECT_TRUE(evalBool("list.length === 3"));

    // A plain object is an object but not an array, so it is refused with a message of its own.
    // The check after it shows that no index or length was written to it.
    auto out = capture([&] { eval("var notArray = {}; fu.listFilesRecursively(W + 'tree', notArray);"); });
    EXPECT_NE(out.err.find("js_engine_FileUtils_listFilesRecursively : 2nd argument should be an Array"),
              std::string::npos);
    EXPECT_TRUE(evalBool("Object.keys(notArray).length === 0"));

    // A missing folder empties the array.
    EXPECT_TRUE(evalBool("fu.listFilesRecursively(W + 'none', list), list.length === 0"));
}

// The settings are changed first so that they differ from the defaults; otherwise a fresh service
// could not be told from the old one with its configuration kept.
TEST_F(FileUtilsBindingTest, SetDelegateNullStartsAFreshServiceAndRetiresTheOldObject) {
    eval("fu.setSearchPaths(['/x/', '/y/']); fu.setSearchResolutionsOrder(['hd/']);");
    // This raw pointer is dereferenced near the end, after the service has been replaced, so the
    // test relies on the replaced service staying alive and not being deleted.
    FileUtils* before = FileUtils::getInstance();
    eval("jsb.FileUtils.setDelegate(null); var fresh = jsb.FileUtils.getInstance();");
    EXPECT_NE(FileUtils::getInstance(), before);
    // getInstance must give a new script object for the new service and not hand back the one
    // already held in fu.
    EXPECT_TRUE(evalBool("fresh !== fu"));
    // Default configuration: one search path, one empty resolution folder.
    EXPECT_EQ(evalString("JSON.stringify([fresh.getSearchPaths().length, fresh.getSearchResolutionsOrder()])"),
              "[1,[\"\"]]");
    // The old script object no longer reaches any service.
    auto out = capture([&] { EXPECT_TRUE(evalBool("fu.getSearchPaths() === undefined")); });
    // fu is still a valid script object with all its functions, but it has lost its native
    // service, so the call reports an error and gives undefined instead of reaching the old or the
    // new one.
    EXPECT_NE(out.err.find("js_engine_FileUtils_getSearchPaths : Invalid Native Object"), std::string::npos);
    // The retired service is still there for any thread that was reading through it.
    ASSERT_FALSE(before->getSearchPaths().empty());
    // The emptiness check comes first because front() on an empty vector is undefined behaviour.
    // Finding /x/ shows that the old service kept the paths set at the start and was not reset to
    // the defaults.
    EXPECT_EQ(before->getSearchPaths().front(), "/x/");

    // undefined does the same; the same object again is no change.
    eval("jsb.FileUtils.setDelegate(undefined); var third = jsb.FileUtils.getInstance();"
         "jsb.FileUtils.setDelegate(third);");
    // third differs from fresh, so undefined replaced the service once more. getInstance still
    // gives third after it was passed back in, so handing over the current service neither retired
    // it nor broke its link to the script object.
    EXPECT_TRUE(evalBool("third !== fresh && jsb.FileUtils.getInstance() === third && "
                         "third.getSearchPaths().length === 1"));
}

} // namespace
