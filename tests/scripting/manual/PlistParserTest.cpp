// jsb.PlistParser: property lists written by an independent tool (Python's plistlib, see
// fixtures/plist/gen_plists.py) parse to the objects that tool describes; text that no value
// may inject, numbers JSON cannot hold, misuse and malformed input.
#include "ScriptTestEnv.h"

#include <fstream>
#include <string>

#include "scripting/js-bindings/manual/jsb_plist_parser.h"

namespace {

using pellum2d::test::capture;

std::string readFixture(const std::string& name) {
    std::ifstream in(std::string(PELLUM_TEST_FIXTURES) + "/plist/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class PlistParserTest : public pellum2d::test::ScriptEngineTest {
protected:
    // The JSON text of parse(text) in script ("null" or "undefined" as such).
    std::string parse(const std::string& text) {
        _global->setProperty("__plist", se::Value(text));
        return evalString("(function () { var r = jsb.PlistParser.getInstance().parse(__plist);"
                          " return r === undefined ? 'undefined' : JSON.stringify(r); })()");
    }
};

TEST_F(PlistParserTest, FilesWrittenByPlistlibParseToTheirDescribedObjects) {
    for (const char* name : {"basic", "tricky", "array_root", "atlas"}) {
        const std::string expected = readFixture(std::string(name) + ".expected.json");
        _global->setProperty("__expected", se::Value(expected));
        const std::string got = parse(readFixture(std::string(name) + ".plist"));
        EXPECT_EQ(got, evalString("JSON.stringify(JSON.parse(__expected))")) << name;
    }
}

TEST_F(PlistParserTest, StringsCannotAddMembers) {
    // The brace string of the tricky fixture looks like JSON members; it stays one string.
    _global->setProperty("__plist", se::Value(readFixture("tricky.plist")));
    EXPECT_TRUE(evalBool("var r = jsb.PlistParser.getInstance().parse(__plist);"
                         "r.injected === undefined && r.x === undefined && typeof r.brace === 'string' && "
                         "r['quote\"key'] === 'she said \"hi\"'"));
}

TEST_F(PlistParserTest, ScalarsAndEdgeDocuments) {
    struct Case {
        const char* body;  // inside <plist>
        const char* json;
    };
    const Case cases[] = {
        {"<dict><key>s</key><string>x</string><key>i</key><integer>5</integer><key>r</key><real>2.5</real>"
         "<key>t</key><true/><key>f</key><false/><key>a</key><array><integer>1</integer></array></dict>",
         "{\"s\":\"x\",\"i\":5,\"r\":2.5,\"t\":true,\"f\":false,\"a\":[1]}"},
        // A string over two lines arrives on one.
        {"<dict><key>m</key><string>one\ntwo</string></dict>", "{\"m\":\"one two\"}"},
        // Numbers written the way C reads them, and ones that are no number.
        {"<array><integer>+5</integer><integer>007</integer><real>.5</real><real>1.</real>"
         "<real> 3 </real><real>nan</real><integer>abc</integer><integer></integer></array>",
         "[5,7,0.5,1,3,null,null,null]"},
        // Dates and data inside a container keep their neighbours.
        {"<array><date>2020-01-01T00:00:00Z</date><data>AAE=</data><integer>1</integer></array>",
         "[\"2020-01-01T00:00:00Z\",\"AAE=\",1]"},
        // Entities and CDATA are text like any other.
        {"<dict><key>&lt;k&gt;</key><string><![CDATA[a\\b]]></string></dict>", "{\"<k>\":\"a\\\\b\"}"},
        // Unknown elements give nothing and no stray comma.
        {"<dict><key>a</key><integer>1</integer><comment/><key>b</key><integer>2</integer></dict>",
         "{\"a\":1,\"b\":2}"},
        // A key without a value is no valid object.
        {"<dict><key>a</key></dict>", "null"},
        // A root that is no object or array.
        {"<string>alone</string>", "null"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse(std::string("<plist version=\"1.0\">") + c.body + "</plist>"), c.json) << c.body;
    }
}

TEST_F(PlistParserTest, MalformedTextGivesNullWithoutAScriptException) {
    for (const char* text : {"", "not xml at all", "<plist><dict><key>a</key>", "<plist><dict></array></plist>"}) {
        EXPECT_EQ(parse(text), "null") << text;
    }
    // The engine is still fine: no exception was left pending.
    EXPECT_TRUE(evalBool("1 + 1 === 2"));
}

TEST_F(PlistParserTest, JsonTextIsEscaped) {
    EXPECT_EQ(pellum2d::jsbinternal::plistTextToJson(
                  "<plist><dict><key>q\"\\</key><string>t\tab\x01</string></dict></plist>"),
              "{\"q\\\"\\\\\":\"t\\u0009ab\\u0001\"}");
}

TEST_F(PlistParserTest, MisuseAndTheOneInstance) {
    EXPECT_TRUE(evalBool("jsb.PlistParser.getInstance() === jsb.PlistParser.getInstance()"));
    EXPECT_TRUE(evalBool("jsb.PlistParser.getInstance() instanceof jsb.PlistParser"));
    EXPECT_TRUE(evalBool("jsb.PlistParser.getInstance().init('UTF-8') === true"));

    auto out = capture([&] { EXPECT_EQ(evalString("typeof jsb.PlistParser.getInstance().parse()"), "undefined"); });
    EXPECT_NE(out.err.find("js_PlistParser_parse : wrong number of arguments: 0, was expecting 1"), std::string::npos)
        << out.err;
    EXPECT_NE(out.err.find("[ERROR] Failed to invoke js_PlistParser_parse"), std::string::npos) << out.err;

    out = capture([&] { eval("jsb.PlistParser.getInstance().init.call({}, 'UTF-8')"); });
    EXPECT_NE(out.err.find("js_engine_SAXParser_init : Invalid Native Object"), std::string::npos) << out.err;
    out = capture([&] { eval("jsb.PlistParser.getInstance().init()"); });
    EXPECT_NE(out.err.find("wrong number of arguments: 0, was expecting 1"), std::string::npos) << out.err;

    // A restarted engine gives a new object for the same parser.
    eval("jsb.PlistParser.getInstance().mark = 1;");
    TearDown();
    SetUp();
    EXPECT_TRUE(evalBool("jsb.PlistParser.getInstance().mark === undefined"));
}

} // namespace
