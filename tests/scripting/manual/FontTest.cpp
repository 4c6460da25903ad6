// jsb.loadFont with real fonts from the system's DejaVu package, on fontconfig: the family a
// registration adds, the remembered names, the failure messages, and the clean-up that
// unregisters everything.
#include "ScriptTestEnv.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/linux/PMFontRegistry.h"
#include "scripting/js-bindings/manual/jsb_platform_bindings.h"

namespace {

using pellum2d::FontRegistry;
using pellum2d::test::capture;

const char* kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* kSerif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

bool listsFamily(const std::string& family) {
    auto names = FontRegistry::getAvailableFontFamilyNames();
    return std::find(names.begin(), names.end(), family) != names.end();
}

TEST(FontSource, PathFollowsTheCssUrlRule) {
    // The rule as a regular expression, applied to sources small enough for std::regex.
    const std::regex rule("url\\(\\s*'\\s*(.*?)\\s*'\\s*\\)");
    const char* sources[] = {
        "url('fonts/a.ttf')", "url(  ' fonts/a b.ttf  '  )", "url('')", "url(' ')", "url('a')url('b')",
        "url(\"a.ttf\")", "url('a.ttf'", "url('a\nb.ttf')", "url('a.ttf\n')", "url(\n'a.ttf'\n)",
        "url('a' x) url('b')", "url('a'b')", "url('url('a')')", "local('x'), url('y.ttf') format('ttf')",
        "url('a\rb') url('c')", "url('\ta\t')", "", "url(", "url('",
    };
    for (const char* source : sources) {
        std::cmatch match;
        const std::string expected = std::regex_search(source, match, rule) ? match[1].str() : std::string();
        EXPECT_EQ(fontPathFromSource(source), expected) << source;
    }
    // Megabytes that would make a backtracking matcher recurse per character, or a naive scan
    // restart per "url(": answered at once.
    const std::string blanks(1 << 20, ' ');
    EXPECT_EQ(fontPathFromSource("url('" + blanks + "f.ttf" + blanks + "')"), "f.ttf");
    EXPECT_EQ(fontPathFromSource("url('" + std::string(1 << 20, 'a')), "");
    std::string starts;
    for (int i = 0; i < 200000; ++i) starts += "url('";
    EXPECT_EQ(fontPathFromSource(starts), "");
}

TEST(FontFamilyCompare, TheFamilyARegistrationAdded) {
    using V = std::vector<std::string>;
    struct Case {
        V before;
        V after;
        std::string family;
    };
    const Case cases[] = {
        {{}, {}, ""},
        {{"A"}, {"A"}, ""},
        {{"A", "B"}, {"A"}, ""},
        {{}, {"X", "Y"}, "X"},
        {{"A", "C"}, {"A", "B", "C"}, "B"},
        {{"A", "B"}, {"A", "B", "C", "D"}, "C"},
        // Nothing new by name (a duplicate entry): the last name.
        {{"A", "B"}, {"A", "B", "B"}, "B"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(getFontFamilyByCompareAvailableFontFamilyNames(c.before, c.after), c.family);
    }
}

// Fonts on a font configuration of their own that lists no system font, so that a DejaVu file
// brings a family the configuration did not have.
class FontTest : public pellum2d::test::ScriptEngineTest {
protected:
    void SetUp() override {
        ASSERT_EQ(access(kSans, R_OK), 0) << "fonts-dejavu-core is not installed";
        _systemConfig = FcConfigReference(nullptr);
        _ownConfig = FcConfigCreate();
        ASSERT_TRUE(FcConfigSetCurrent(_ownConfig));
        ScriptEngineTest::SetUp();
    }

    void TearDown() override {
        ScriptEngineTest::TearDown();
        FcConfigSetCurrent(_systemConfig);
        FcConfigDestroy(_systemConfig);
        FcConfigDestroy(_ownConfig);
    }

    // The JSON text of the call's result and what it printed on standard error.
    std::pair<std::string, std::string> load(const std::string& args) {
        std::string json;
        auto out = capture([&] {
            json = evalString("(function () { var r = jsb.loadFont(" + args +
                              "); return r === undefined ? 'undefined' : JSON.stringify(r); })()");
        });
        return {json, out.err};
    }

    FcConfig* _systemConfig = nullptr;
    FcConfig* _ownConfig = nullptr;
};

TEST_F(FontTest, RegistersRealFontsAndAnswersTheirFamilies) {
    EXPECT_FALSE(listsFamily("DejaVu Sans"));

    // Blanks inside the quotes are not part of the path.
    auto [sans, err] = load(std::string("'Title', \"url(' ") + kSans + " ')\"");
    EXPECT_EQ(sans, "\"DejaVu Sans\"");
    EXPECT_EQ(err, "");
    EXPECT_TRUE(listsFamily("DejaVu Sans"));
    EXPECT_EQ(getFontFamilyNameMap().at("Title"), "DejaVu Sans");

    // A known script name answers from memory without looking at the source.
    EXPECT_EQ(load("'Title'").first, "\"DejaVu Sans\"");
    EXPECT_EQ(load("'Title', 'no source at all'").first, "\"DejaVu Sans\"");

    auto [serif, err2] = load(std::string("'Body', \"url('") + kSerif + "')\"");
    EXPECT_EQ(serif, "\"DejaVu Serif\"");
    EXPECT_EQ(FontRegistry::getRegisteredFontCount(), 2u);

    // The same file under another script name is refused by the registry.
    auto [again, err3] = load(std::string("'Other', \"url('") + kSans + "')\"");
    EXPECT_EQ(again, "null");
    EXPECT_NE(err3.find("Failed to load font: the font is already registered"), std::string::npos) << err3;
    EXPECT_EQ(getFontFamilyNameMap().count("Other"), 0u);

    // The engine's clean-up unregisters every font and forgets every name.
    TearDown();
    EXPECT_EQ(FontRegistry::getRegisteredFontCount(), 0u);
    EXPECT_TRUE(getFontFamilyNameMap().empty());
    SetUp();
    EXPECT_FALSE(listsFamily("DejaVu Sans"));
    // After the restart the first call registers the file anew.
    EXPECT_EQ(load(std::string("'Title', \"url('") + kSans + "')\"").first, "\"DejaVu Sans\"");
}

TEST_F(FontTest, FailuresGiveNullWithTheirMessages) {
    char emptyPath[] = "/tmp/pellum_font_XXXXXX";
    int fd = mkstemp(emptyPath);
    ASSERT_GE(fd, 0);
    close(fd);

    struct Case {
        std::string args;
        std::string result;
        std::string message;
    };
    const Case cases[] = {
        // Double quotes do not match the pattern: the empty path does not resolve.
        {std::string("'A', 'url(\"") + kSans + "\")'", "null", "Font () doesn't exist!"},
        {"'A', \"url('fonts/missing.ttf')\"", "null", "Font (fonts/missing.ttf) doesn't exist!"},
        // No source: a missing font.
        {"'A'", "null", "Font () doesn't exist!"},
        {std::string("'A', \"url('") + emptyPath + "')\"",
         "null", std::string("load font (url('") + emptyPath + "')) failed!"},
        // A script from the fixture root is no font.
        {"'A', \"url('plain.js')\"", "null", "Failed to load font: the data is not a font file"},
        {"", "undefined", "wrong number of arguments: 0, was expecting 1"},
    };
    for (const Case& c : cases) {
        auto [json, err] = load(c.args);
        EXPECT_EQ(json, c.result) << c.args;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.args << "\nstderr: " << err;
    }
    auto [json, err] = load("");
    EXPECT_NE(err.find("[ERROR] Failed to invoke JSB_loadFont"), std::string::npos) << err;
    EXPECT_TRUE(getFontFamilyNameMap().empty());
    EXPECT_EQ(FontRegistry::getRegisteredFontCount(), 0u);
    unlink(emptyPath);
}

// On the system's own configuration DejaVu Sans is listed already: registering the file adds
// no family, so the result is null and no name is remembered.
class FontOnSystemConfigTest : public pellum2d::test::ScriptEngineTest {};

TEST_F(FontOnSystemConfigTest, AFamilyTheSystemHasAlreadyIsNoNewFamily) {
    ASSERT_TRUE(listsFamily("DejaVu Sans")) << "fonts-dejavu-core is not installed";
    std::string json;
    auto out = capture([&] {
        json = evalString(std::string("JSON.stringify(jsb.loadFont('Sys', \"url('") + kSans + "')\"))");
    });
    EXPECT_EQ(json, "null");
    EXPECT_EQ(out.err, "");
    EXPECT_TRUE(getFontFamilyNameMap().empty());
    EXPECT_EQ(FontRegistry::getRegisteredFontCount(), 1u);
    TearDown();
    EXPECT_EQ(FontRegistry::getRegisteredFontCount(), 0u);
    SetUp();
}

} // namespace
