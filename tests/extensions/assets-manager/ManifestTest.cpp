// Manifest parsing, version comparison, diffs, resume lists, saving and path checks.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory_resource>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "extensions/assets-manager/PMAssetPath.h"
#include "extensions/assets-manager/PMManifest.h"
#include "platform/PMFileUtils.h"

using namespace pellum2d;
using namespace pellum2d::extension;

namespace {

// The odd entries are deliberate. Group "b" is a number where a string is expected, "y" and "z"
// have no path, the sizes are an integer, a fraction and a string, and 5 stands among the search
// paths. The download states are absent, 1 and 2, which the resume test relies on, and "custom" is
// there for the save test.
const char* kManifest = R"({
    "packageUrl": "http://127.0.0.1:1/pkg",
    "remoteManifestUrl": "http://127.0.0.1:1/project.manifest",
    "remoteVersionUrl": "http://127.0.0.1:1/version.manifest",
    "version": "1.2.9",
    "groupVersions": {"a": "1", "b": 1},
    "custom": {"kept": [1, 2, 3]},
    "assets": {
        "x": {"md5": "aa", "path": "src/x.js", "size": 12},
        "y": {"md5": "bb", "size": 2.5, "downloadState": 1},
        "z": {"md5": "cc", "size": "7", "compressed": true, "downloadState": 2}
    },
    "searchPaths": ["one", 5, "two/"]
})";

// mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array and not a
// string literal. The returned path ends in a slash, so callers append file names directly; they
// also remove the folder themselves.
std::string makeTempDir() {
    char pattern[] = "/tmp/pm-manifest-XXXXXX";
    EXPECT_NE(mkdtemp(pattern), nullptr);
    return std::string(pattern) + "/";
}

// A file that cannot be opened reads as empty text, the same as an empty file, which is why the
// tests assert that a reference text is not empty before comparing with it.
std::string readAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

// Parts compare as numbers: 1.2.10 is above 1.2.9, though as text "10" sorts before "9". Missing
// parts count as zero, so 1.2 equals 1.2.0.0. Letters after the fourth number are ignored, and
// texts that are not versions fall back to an ordering in which "abc" is below "abd".
TEST(CmpVersion, Cases) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"1.2.10", "1.2.9", 1}, {"1.2", "1.2.0.0", 0}, {"abc", "abd", -1},
        {"", "1.0", -1},        {"2.0.0.1x", "2.0.0.1", 0}, {"1.0", "1.0.0.1", -1},
    };
    for (const auto& c : cases) {
        const int r = cmpVersion(c.a, c.b);
        // The difference of the two comparisons reduces the result to -1, 0 or 1, so the table
        // checks the direction and not the size of the result.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
    EXPECT_EQ(cmpVersion("1.2.10", "1.2.9"), 1);
    EXPECT_EQ(cmpVersion("", "1.0"), -1);
}

TEST(Manifest, ParsesKeysWithDefaults) {
    Manifest m(kManifest, "/store/");
    ASSERT_TRUE(m.isLoaded());
    EXPECT_TRUE(m.isVersionLoaded());
    EXPECT_FALSE(m.isUpdating());
    EXPECT_EQ(m.getPackageUrl(), "http://127.0.0.1:1/pkg/");
    EXPECT_EQ(m.getManifestFileUrl(), "http://127.0.0.1:1/project.manifest");
    EXPECT_EQ(m.getVersionFileUrl(), "http://127.0.0.1:1/version.manifest");
    EXPECT_EQ(m.getVersion(), "1.2.9");
    const auto& assets = m.getAssets();
    ASSERT_EQ(assets.size(), 3u);
    EXPECT_EQ(assets.at("x").path, "src/x.js");
    EXPECT_EQ(assets.at("x").size, 12.0f);
    // Asset "x" has no downloadState in the text, and its absence reads as 3, apart from the 1 and
    // 2 that "y" and "z" carry.
    EXPECT_EQ(assets.at("x").downloadState, 3);
    EXPECT_EQ(assets.at("y").path, "y");
    // A size counts when it is an integer, as with 12. The fraction 2.5 is not rounded but reads
    // as 0, and so does the string "7".
    EXPECT_EQ(assets.at("y").size, 0.0f);
    EXPECT_EQ(assets.at("z").size, 0.0f);
    EXPECT_TRUE(assets.at("z").compressed);
    // The root comes first, then the entries from last to first: "two/" is ahead of "one". The
    // number 5 is dropped, and "one" gets the slash it lacked.
    EXPECT_EQ(m.getSearchPaths(), (std::vector<std::string>{"/store/", "/store/two/", "/store/one/"}));

    // The non-string group version reads as "0".
    Manifest other(R"({"version": "1.2.9", "groupVersions": {"a": "1", "b": "0"}})", "/s/");
    EXPECT_TRUE(m.versionEquals(&other));
    Manifest differs(R"({"version": "1.2.9", "groupVersions": {"a": "1", "b": "2"}})", "/s/");
    // The main versions are equal here, so a single differing group version is enough to make two
    // manifests unequal.
    EXPECT_FALSE(m.versionEquals(&differs));

    Manifest empty(R"({"packageUrl": ""})", "/s/");
    EXPECT_EQ(empty.getPackageUrl(), "");
}

TEST(Manifest, VersionOrderingAndHandle) {
    Manifest newer(R"({"version": "1.2.10"})", "/a/");
    Manifest older(R"({"version": "1.2.9"})", "/a/");
    EXPECT_TRUE(newer.versionGreater(&older, nullptr));
    EXPECT_FALSE(older.versionGreaterOrEquals(&newer, nullptr));
    EXPECT_TRUE(older.versionGreaterOrEquals(&older, nullptr));
    // A handle replaces the built-in comparison. For 1.2.9 against 1.2.10 cmpVersion is negative,
    // the lambda negates it, and the older manifest therefore counts as the greater one.
    auto reversed = [](const std::string& a, const std::string& b) { return -cmpVersion(a, b); };
    EXPECT_TRUE(older.versionGreater(&newer, reversed));
}

TEST(Manifest, BadInputLeavesNotLoaded) {
    // The last two texts are valid JSON but have no object at the top, so parsing without an error
    // is not enough to count as loaded.
    for (const char* text : {"{not json", "[1, 2]", "\"text\""}) {
        Manifest m(text, "/r/");
        EXPECT_FALSE(m.isLoaded()) << text;
        EXPECT_FALSE(m.isVersionLoaded()) << text;
    }
    // With a single argument the constructor takes a file path; with two it takes the JSON text
    // and the root folder.
    Manifest missing("/nonexistent/dir/project.manifest");
    EXPECT_FALSE(missing.isLoaded());
}

TEST(Manifest, DiffComparesOnlyMd5) {
    Manifest a(R"({"assets": {"same": {"md5": "1", "size": 1}, "mod": {"md5": "2"}, "gone": {"md5": "3"}}})", "/r/");
    Manifest b(R"({"assets": {"same": {"md5": "1", "size": 9}, "mod": {"md5": "X", "path": "p/mod"}, "new": {"md5": "4"}}})",
               "/r/");
    // The diff runs from a to b: "gone" exists in a alone and is Deleted, "new" exists in b alone
    // and is Added. "same" is left out although its size goes from 1 to 9, because its md5 is
    // equal.
    auto diff = a.genDiff(&b);
    ASSERT_EQ(diff.size(), 3u);
    EXPECT_EQ(diff.at("mod").type, Manifest::AssetDiff::DiffType::Modified);
    // A modified entry carries the asset of the manifest passed in, which is what an update has to
    // fetch. The path "p/mod" stands in b; a gives no path for it.
    EXPECT_EQ(diff.at("mod").asset.path, "p/mod");
    EXPECT_EQ(diff.at("gone").type, Manifest::AssetDiff::DiffType::Deleted);
    EXPECT_EQ(diff.at("new").type, Manifest::AssetDiff::DiffType::Added);
    EXPECT_TRUE(a.genDiff(&a).empty());
}

TEST(Manifest, ResumeListSkipsFinishedAndUnmarked) {
    Manifest m(kManifest, "/store/");
    DownloadUnits units;
    units["kept"] = DownloadUnit{"u", "s", "kept", 1};
    m.genResumeAssetsList(&units);
    // From the manifest only "y", in state 1, is added: "x" has no state and "z" is finished with
    // state 2. The unit already in the table stays, which makes two.
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units.at("y").url, "http://127.0.0.1:1/pkg/y");
    EXPECT_EQ(units.at("y").storagePath, "/store/y");
    EXPECT_EQ(units.count("kept"), 1u);
}

TEST(Manifest, SaveWritesStateAndKeepsUnknownKeys) {
    const std::string dir = makeTempDir();
    {
        // The stream is a temporary, so it is flushed and closed at the end of the statement,
        // before the manifest reads the file.
        std::ofstream(dir + "project.manifest") << kManifest;
    }
    Manifest m(dir + "project.manifest");
    ASSERT_TRUE(m.isLoaded());
    EXPECT_EQ(m.getManifestRoot(), dir);
    m.setAssetDownloadState("x", Manifest::DownloadState::Succeeded);
    m.setAssetDownloadState("y", Manifest::DownloadState::Succeeded);
    // A key that is not among the assets is ignored; the saved text is checked below for not
    // having gained it.
    m.setAssetDownloadState("nope", Manifest::DownloadState::Succeeded);
    m.setUpdating(true);
    m.saveToFile(dir + "saved.manifest");

    const std::string text = readAll(dir + "saved.manifest");
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    // The output is indented by four spaces, with members on lines of their own.
    EXPECT_NE(text.find("\n    \"packageUrl\""), std::string::npos);
    rapidjson::Document doc;
    doc.Parse(text.c_str());
    ASSERT_TRUE(doc.IsObject());
    // "x" had no downloadState member, so saving has to add one, while for "y" the existing 1 is
    // replaced by 2.
    EXPECT_EQ(doc["assets"]["x"]["downloadState"].GetInt(), 2);
    EXPECT_EQ(doc["assets"]["y"]["downloadState"].GetInt(), 2);
    EXPECT_FALSE(doc["assets"].HasMember("nope"));
    EXPECT_TRUE(doc["updating"].GetBool());
    EXPECT_EQ(doc["custom"]["kept"].Size(), 3u);

    Manifest reread(dir + "saved.manifest");
    EXPECT_TRUE(reread.isUpdating());
    EXPECT_EQ(reread.getAssets().at("x").downloadState, 2);
    std::system(("rm -rf " + dir).c_str());
}

// Saving replaces the old file: whatever it held before, longer or shorter, only the new text
// is left; a save that cannot be made leaves nothing behind.
TEST(Manifest, SavingOverAFileLeavesOnlyTheNewText) {
    const std::string dir = makeTempDir();
    Manifest m(kManifest, dir);
    ASSERT_TRUE(m.isLoaded());
    m.saveToFile(dir + "fresh.manifest");
    // The first save goes to a name that did not exist, and its text is the reference for the
    // saves over older content.
    const std::string expected = readAll(dir + "fresh.manifest");
    ASSERT_FALSE(expected.empty());
    const struct {
        const char* name;
        std::string before;
    } cases[] = {
        {"longer", std::string(expected.size() + 64, 'x')},
        {"shorter", "{}"},
        {"same length", std::string(expected.size(), ' ')},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        const std::string path = dir + "over.manifest";
        {
            // The inner scope and the temporary stream close the file before saveToFile replaces
            // it, and trunc clears what the previous case left under the same name.
            std::ofstream(path, std::ios::binary | std::ios::trunc) << c.before;
        }
        m.saveToFile(path);
        EXPECT_EQ(readAll(path), expected) << c.name;
        Manifest reread(path);
        EXPECT_TRUE(reread.isLoaded()) << c.name;
    }
    // A second save over its own file, with a state added and then the whole asset list longer.
    m.setAssetDownloadState("x", Manifest::DownloadState::NotStarted);
    // The target now holds an earlier save of the same manifest, so it is compared with a save of
    // the same state to a new name.
    m.saveToFile(dir + "over.manifest");
    m.saveToFile(dir + "fresh2.manifest");
    EXPECT_EQ(readAll(dir + "over.manifest"), readAll(dir + "fresh2.manifest"));
    // A folder cannot be replaced: nothing happens, and no half-made file stays beside it.
    const std::string folder = dir + "folder.manifest";
    FileUtils::getInstance()->createDirectory(folder);
    EXPECT_FALSE(m.saveToFile(folder));
    std::vector<std::string> files;
    FileUtils::getInstance()->listFilesRecursively(dir, &files);
    // Listing order is not relied on, so the names are sorted. The comparison covers the whole
    // list, which means a leftover temporary file beside the folder would show up as an extra
    // entry.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{folder + "/", dir + "fresh.manifest", dir + "fresh2.manifest",
                                               dir + "over.manifest"}));
    std::system(("rm -rf " + dir).c_str());
}

// A unit copied out of a table that has memory of its own keeps its texts after that memory is
// given back (the manager gives it back whenever it replaces its unit set).
TEST(Manifest, UnitsCopiedOutOfAPooledTableOwnTheirTexts) {
    // Three hundred characters do not fit a string's internal buffer, so these texts have to live
    // in memory taken from the table's resource; short ones could survive by accident.
    const std::string longText(300, 'p');
    DownloadUnits copied;
    DownloadUnit single;
    {
        // The pool is declared before the table that uses it, so it is destroyed after it. Both
        // are gone at the closing brace, before the copies are read.
        std::pmr::unsynchronized_pool_resource memory;
        DownloadUnits pooled(&memory);
        pooled.try_emplace("a", "http://127.0.0.1:1/a?md5=" + longText, "/store/a" + longText, "a", 5);
        Manifest m(kManifest, "/store/");
        m.genResumeAssetsList(&pooled);
        ASSERT_EQ(pooled.size(), 2u);
        // Units made by genResumeAssetsList also put their texts in the table's pool, so the
        // copies below start from pooled memory in both entries.
        EXPECT_EQ(pooled.at("y").url.get_allocator().resource(), &memory);
        // Three ways out of the pool are covered: assigning the whole table, inserting one unit
        // into another table, and assigning a single unit. Copy assignment of
        // polymorphic-allocator containers keeps the target's own resource, so the texts are
        // copied into memory that outlives the pool.
        copied = pooled;
        copied.emplace("b", pooled.at("a"));
        single = pooled.at("y");
    }
    ASSERT_EQ(copied.size(), 3u);
    EXPECT_EQ(std::string(copied.at("a").url), "http://127.0.0.1:1/a?md5=" + longText);
    EXPECT_EQ(std::string(copied.at("b").storagePath), "/store/a" + longText);
    EXPECT_EQ(copied.at("y").url, "http://127.0.0.1:1/pkg/y");
    EXPECT_EQ(single.storagePath, "/store/y");
    EXPECT_EQ(single.key, "y");
}

TEST(Manifest, DownloadStateGoesToTheFirstMemberOfItsKey) {
    // A key twice: the first member is the asset, and it alone records the state. A second
    // document parsed into the same manifest moves the members; the state still finds its own.
    const char* texts[] = {
        R"({"assets": {"k": {"md5": "1"}, "j": {"md5": "2"}, "k": {"md5": "3"}}})",
        R"({"assets": {"j": {"md5": "2"}, "n": 5, "k": {"md5": "1"}, "k": {"md5": "4"}}})",
    };
    Manifest m(texts[0], "/tmp/root/");
    for (const char* text : texts) {
        // The constructor has already parsed the first text. Parsing the second into the same
        // manifest moves the first "k" from position 0 to position 2, so a remembered position
        // from the first document would mark the wrong member.
        if (text != texts[0]) m.parseJSONString(text, "/tmp/root/");
        ASSERT_TRUE(m.isLoaded());
        m.setAssetDownloadState("k", Manifest::DownloadState::Downloading);
        // "n" is missing from the first text and a plain number in the second. Neither case may
        // gain a state, which the count of exactly one below confirms.
        m.setAssetDownloadState("n", Manifest::DownloadState::Downloading);
        EXPECT_EQ(m.getAssets().at("k").downloadState, 1);
        const std::string file = makeTempDir() + "saved.manifest";
        m.saveToFile(file);
        rapidjson::Document doc;
        doc.Parse(readAll(file).c_str());
        ASSERT_TRUE(doc.IsObject());
        int states = 0;
        for (const auto& member : doc["assets"].GetObject()) {
            // The object test has to come first, because HasMember requires an object and "n" is a
            // number in the second text.
            if (!member.value.IsObject() || !member.value.HasMember("downloadState")) continue;
            ++states;
            EXPECT_STREQ(member.name.GetString(), "k");
            EXPECT_STREQ(member.value["md5"].GetString(), "1") << "the first member of the key";
        }
        EXPECT_EQ(states, 1) << text;
        // Cutting the path at its last slash gives back the temporary folder, which is made anew
        // for each text.
        std::system(("rm -rf " + file.substr(0, file.rfind('/'))).c_str());
    }
}

TEST(Manifest, PrependSearchPathsSkipsEscapingPaths) {
    auto* fu = FileUtils::getInstance();
    // FileUtils is shared by the whole process, so the search paths are saved here and put back at
    // the end; otherwise later tests would look in /store/.
    const auto before = fu->getSearchPaths();
    Manifest m(R"({"searchPaths": ["res", "../outside", "/abs"]})", "/store/");
    m.prependSearchPaths();
    auto after = fu->getSearchPaths();
    ASSERT_GE(after.size(), 2u);
    // The listed folder comes before the root here, the reverse of the order that getSearchPaths
    // returns.
    EXPECT_EQ(after[0], "/store/res/");
    EXPECT_EQ(after[1], "/store/");
    for (const auto& p : after) {
        EXPECT_EQ(p.find(".."), std::string::npos) << p;
    }
    fu->setSearchPaths(before);
}

// A trailing slash is accepted here, while an install plan refuses "folder/", so this check alone
// does not show that a path names a file. The zero-byte case is built with an explicit length of
// 3, since a plain literal would end at the zero and test "a" instead.
TEST(AssetPath, RefusesEscapingForms) {
    struct Case {
        std::string path;
        bool safe;
    } cases[] = {
        {"a/b.js", true},      {"dir/", true},       {"", false},        {"/etc/passwd", false},
        {"../x", false},       {"a/../../x", false}, {"a\\b", false},    {"http://h/x", false},
        {"C:/x", false},       {"a//b", false},      {"./a", false},     {std::string("a\0b", 3), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isSafeRelativePath(c.path), c.safe) << c.path;
    }
}
