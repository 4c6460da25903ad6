// Tests of the file service: path helpers, resolution order, the cache, the renaming map and
// lookup dictionary, the "encode" layer, reads, zip entries and the folder helpers.
#include "FileServiceFixture.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <cstring>
#include <functional>
#include <cstdlib>
#include <dirent.h>
#include <unistd.h>

namespace pellum2d {
namespace test {

namespace {

// Exercises the file service against real files in a temporary bundle and writable folder that the
// fixture builds anew for each test. A name is looked up through the search paths, the resolution
// folders within each path, the renaming map and the cache; the tests place files with telling
// contents and check which one is found. Further tests cover descrambled and raw reads, zip
// entries, folder operations, writes, and reads from several threads. Many cases sit in tables
// whose loops print the failing entry.
const std::string STD_EMPTY;

bool contains(const std::vector<std::string>& v, const std::string& s)
{
    return std::find(v.begin(), v.end(), s) != v.end();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Path helpers

TEST_F(FileServiceTest, NormalizePath)
{
    // Two rewrites are pinned here: "/./" shrinks to "/" and a folder followed by "/.." is
    // dropped. In "a/././b" the first match uses up the slash the second would need, so one "./"
    // stays. "." and "../up" have nothing before the dots to remove and come back unchanged.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"a/b/../c", "a/c"},
        {"res/a/../b.png", "res/b.png"},
        {"ab/../c", "ab/../c"},        // no "/" two characters before the dots
        {"a/./b/.", "a/b"},
        {"a/././b", "a/./b"},          // replacements do not overlap
        {"res/file..png", "res/file..png"}, // ".." inside a name is not a parent step
        {"x/y/file..png/../z", "x/y/z"},
        {"a/b/..", "a"},
        {"/abs/dir/../f", "/abs/f"},
        {"../up", "../up"},
        {"", ""},
        {".", "."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fu->normalizePath(c.in), c.out) << c.in;
    }
}

TEST_F(FileServiceTest, SmallPathHelpers)
{
    // The folder is normalised as well as cut off, so "a/./b" comes back as "a/b".
    EXPECT_EQ(fu->getFileDir("a/./b/c.png"), "a/b");
    EXPECT_EQ(fu->getFileDir("c.png"), "");
    // A file directly under "/" gives the same empty folder as a bare name, so callers cannot tell
    // the two apart by this result.
    EXPECT_EQ(fu->getFileDir("/c.png"), "");
    // The extension is returned in lower case, so callers can compare it without regard to the
    // case of the file name.
    EXPECT_EQ(fu->getFileExtension("A.PNG"), ".png");
    // The extension runs from the last dot of the whole string, even when that dot belongs to a
    // folder name.
    EXPECT_EQ(fu->getFileExtension("dir.v2/name"), ".v2/name");
    EXPECT_EQ(fu->getFileExtension("noext"), "");
    EXPECT_TRUE(fu->isAbsolutePath("/x"));
    EXPECT_FALSE(fu->isAbsolutePath("x/y"));
    EXPECT_FALSE(fu->isAbsolutePath(""));
    // The part of the second path up to its last slash is put before the name. Neither file exists
    // here, so this result does not depend on finding one.
    EXPECT_EQ(fu->fullPathFromRelativeFile("b.png", "res/ui/a.plist"), "res/ui/b.png");
    EXPECT_EQ(fu->fullPathFromRelativeFile("b.png", "a.plist"), "b.png");
    EXPECT_EQ(fu->getSuitableFOpen("/p/q"), "/p/q");
}

TEST_F(FileServiceTest, WritablePath)
{
    EXPECT_EQ(fu->getWritablePath(), _writable);
    // No slash is added to this override, unlike the platform path further down, so callers that
    // append names must bring their own.
    fu->setWritablePath("/some/where");
    EXPECT_EQ(fu->getWritablePath(), "/some/where"); // stored as given
    // An empty path drops the override and brings the platform folder back.
    fu->setWritablePath("");
    EXPECT_EQ(fu->getWritablePath(), _writable);

    const char* saved = getenv("XDG_DATA_HOME");
    // The value is copied at once because setenv may invalidate the pointer from getenv. Later
    // `saved` is only tested for null.
    const std::string savedValue = saved ? saved : "";
    setenv("XDG_DATA_HOME", "/xdg/data", 1);
    // With no platform path given, the folder is built from XDG_DATA_HOME plus "pellum2d/".
    FileUtilsLinux::setPlatformWritablePath("");
    EXPECT_EQ(FileUtilsLinux::getPlatformWritablePath(), "/xdg/data/pellum2d/");
    FileUtilsLinux::setPlatformWritablePath("/given/folder");
    EXPECT_EQ(FileUtilsLinux::getPlatformWritablePath(), "/given/folder/");
    // An unset variable and an empty one are different states, so the variable is removed again if
    // it was not there before.
    if (saved) {
        setenv("XDG_DATA_HOME", savedValue.c_str(), 1);
    } else {
        unsetenv("XDG_DATA_HOME");
    }
}

// ---------------------------------------------------------------------------------------------
// Search configuration and resolution

TEST_F(FileServiceTest, SearchPathLists)
{
    // The entry "" stands for the bundle root in the search paths, and for no subfolder in the
    // resolution list.
    EXPECT_EQ(fu->getSearchPaths(), std::vector<std::string>{""});
    EXPECT_EQ(fu->getSearchResolutionsOrder(), std::vector<std::string>{""});
    // An empty list still yields the root entry, so lookups in the bundle keep working without any
    // configuration.
    fu->setSearchPaths({});
    EXPECT_EQ(fu->getSearchPaths(), std::vector<std::string>{""});

    configureAsApplication();
    EXPECT_EQ(fu->getSearchPaths(), (std::vector<std::string>{_writable + "update/", "", "gameres/"}));
    // The original list holds just what was added, without the root entry that the service
    // supplied itself.
    EXPECT_EQ(fu->getOriginalSearchPaths(), (std::vector<std::string>{_writable + "update/", "gameres/"}));

    fu->setDefaultResourceRootPath("root");
    EXPECT_EQ(fu->getDefaultResourceRootPath(), "root/");
    // The list is rebuilt from the original paths. The absolute update folder stays as it is,
    // "gameres/" gets the new root as prefix, and the root itself is appended, so it moves from
    // the middle to the end.
    EXPECT_EQ(fu->getSearchPaths(),
              (std::vector<std::string>{_writable + "update/", "root/gameres/", "root/"}));

    // Each name gets a closing slash, while "" keeps its given place.
    fu->setSearchResolutionsOrder({"hd", "", "sd/"});
    EXPECT_EQ(fu->getSearchResolutionsOrder(), (std::vector<std::string>{"hd/", "", "sd/"}));
    // When the list lacks "", it is appended, so a file outside the resolution folders can still
    // be found.
    fu->setSearchResolutionsOrder({"hd"});
    EXPECT_EQ(fu->getSearchResolutionsOrder(), (std::vector<std::string>{"hd/", ""}));
    fu->addSearchResolutionsOrder("xl", true);
    EXPECT_EQ(fu->getSearchResolutionsOrder(), (std::vector<std::string>{"xl/", "hd/", ""}));
}

// The contents tell where a file lies: "u" for update, "b" for the bundle root and "g" for
// gameres. A read can then prove which copy was chosen.
TEST_F(FileServiceTest, ResolutionOrder)
{
    const std::string update = _writable + "update/";
    configureAsApplication();
    put(update, "a.png", "u");
    put(_bundle, "a.png", "b");
    put(_bundle, "gameres/a.png", "g");
    put(_bundle, "b.png", "b");
    put(_bundle, "gameres/b.png", "g");
    put(_bundle, "gameres/c.png", "g");
    put(_bundle, "hd/e.png", "b-hd");
    put(_bundle, "e.png", "b");
    put(update, "f.png", "u");
    put(_bundle, "hd/f.png", "b-hd");
    put(_bundle, "ui/hd/g.png", "b-ui-hd");
    put(_bundle, "gameres/ui/g.png", "g-ui");
    put(_bundle, "stored1.png", "b");
    put(update, "stored2.png", "u");
    put(_bundle, "asked3.png", "b");
    put(_bundle, "stored3.png", "b");
    // Each line holds the requested name, a tab and the stored name. asked1 and asked2 exist only
    // under their stored names, while asked3 exists under both.
    put(_bundle, "resData", "asked1.png\tstored1.png\nasked2.png\tstored2.png\nasked3.png\tstored3.png\n");
    // The effective list is "hd/" and then "". For f.png the service tries update/hd/f.png, then
    // update/f.png, and stops there, before it reaches the bundle's hd/f.png.
    fu->setSearchResolutionsOrder({"hd"});
    fu->setConfuseFile("resData");

    const struct {
        const char* name;
        std::string expected;
    } cases[] = {
        {"a.png", update + "a.png"},                // update before bundle before gameres
        {"b.png", _bundle + "b.png"},               // bundle root before gameres
        {"c.png", _bundle + "gameres/c.png"},       // only in gameres
        {"d.png", ""},                              // nowhere
        {"e.png", _bundle + "hd/e.png"},            // resolution folder first within a search path
        {"f.png", update + "f.png"},                // an earlier search path beats a resolution folder
        {"ui/g.png", _bundle + "ui/hd/g.png"},      // the resolution folder goes after the name's folder
        {"asked1.png", _bundle + "stored1.png"},    // found under its stored name
        {"asked2.png", update + "stored2.png"},     // the stored name in an earlier search path wins
        {"asked3.png", _bundle + "asked3.png"},     // the requested name before its stored name
        {"", ""},
        {"/abs/./x/../y.png", "/abs/y.png"},        // absolute: normalised, not tested
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fu->fullPathForFilename(c.name), c.expected) << c.name;
        // The absolute path has an expected value but no file on disk. Resolving it succeeds
        // without a look at the disk, while the existence check has to say no.
        EXPECT_EQ(fu->isFileExist(c.name), !c.expected.empty() && c.name[0] != '/') << c.name;
    }
    // Reads resolve names the same way: asked2.png delivers the contents of stored2.png from the
    // update folder.
    EXPECT_EQ(fu->getStringFromFile("asked2.png"), "u");
}

TEST_F(FileServiceTest, CacheAndPurge)
{
    const std::string update = _writable + "update/";
    configureAsApplication();
    put(update, "a.png", "u");
    put(_bundle, "a.png", "b");
    EXPECT_EQ(fu->fullPathForFilename("a.png"), update + "a.png");
    ASSERT_EQ(unlink((update + "a.png").c_str()), 0);
    // Still cached after the file went away.
    EXPECT_EQ(fu->fullPathForFilename("a.png"), update + "a.png");
    fu->purgeCachedEntries();
    // With the cache empty the search runs again, and the copy in the bundle is the next one in
    // order.
    EXPECT_EQ(fu->fullPathForFilename("a.png"), _bundle + "a.png");

    // Which configuration changes empty the cache.
    const struct {
        const char* what;
        // The changes all act on the same service, one after the other, so their settings add up
        // over the rounds. A new row has to allow for what the rows above it have set.
        std::function<void()> change;
        bool clears;
    } cases[] = {
        {"same resolution list", [&] { fu->setSearchResolutionsOrder(fu->getSearchResolutionsOrder()); }, false},
        {"addSearchPath", [&] { fu->addSearchPath("other/"); }, false},
        {"addSearchResolutionsOrder", [&] { fu->addSearchResolutionsOrder("x/"); }, false},
        {"setConfuseFile", [&] { fu->setConfuseFile("resData"); }, false},
        {"other resolution list", [&] { fu->setSearchResolutionsOrder({"hd"}); }, true},
        {"setSearchPaths", [&] { fu->setSearchPaths(fu->getOriginalSearchPaths()); }, true},
        {"setFilenameLookupDictionary", [&] { fu->setFilenameLookupDictionary(ValueMap()); }, true},
        {"setDefaultResourceRootPath", [&] { fu->setDefaultResourceRootPath("elsewhere"); }, true},
    };
    for (const auto& c : cases) {
        put(_bundle, "cached.png", "b");
        // Puts the root back to the bundle and empties the cache, so that each round starts with a
        // fresh lookup of cached.png.
        fu->setDefaultResourceRootPath("");
        fu->purgeCachedEntries();
        // This lookup fills the cache. Once the file is deleted, only a remembered path can still
        // give an answer.
        ASSERT_EQ(fu->fullPathForFilename("cached.png"), _bundle + "cached.png");
        ASSERT_EQ(unlink((_bundle + "cached.png").c_str()), 0);
        c.change();
        // An empty result means that the change cleared the cache; the old path means that it was
        // kept.
        EXPECT_EQ(fu->fullPathForFilename("cached.png").empty(), c.clears) << c.what;
    }
}

TEST_F(FileServiceTest, RenamingMapFromScrambledFileSkipsLinesWithoutTab)
{
    // The fixture's bytes are copied as they are, so the service itself has to descramble the map
    // when it loads it.
    put(_bundle, "resData", readWhole(fixturePath("resData.enc2")));
    put(_bundle, "stored_logo.png", "logo");
    put(_bundle, "stored_last.png", "last");
    // This miss must not be remembered: setConfuseFile leaves the cache alone, yet the same name
    // has to be found right after it.
    EXPECT_EQ(fu->fullPathForFilename("logo.png"), "");
    fu->setConfuseFile("resData");
    EXPECT_EQ(fu->fullPathForFilename("logo.png"), _bundle + "stored_logo.png");
    EXPECT_EQ(fu->fullPathForFilename("last.png"), _bundle + "stored_last.png");
    // A line without a tab makes no entry, so its text does not become a name that can be looked
    // up.
    EXPECT_EQ(fu->fullPathForFilename("broken line"), "");
    EXPECT_EQ(fu->getStringFromFile("logo.png"), "logo");
}

TEST_F(FileServiceTest, RenamingMapLineRules)
{
    // Read line by line: a maps to "x\tmore", b to "y\r", the second a is ignored, the empty line
    // is skipped and c maps to z.
    put(_bundle, "map", "a\tx\tmore\nb\ty\r\na\tlater\n\nc\tz");
    put(_bundle, "x\tmore", "1");
    put(_bundle, "y\r", "2");
    put(_bundle, "z", "3");
    // This file exists so that a wrong win by the second "a" line would read "4" instead of merely
    // finding nothing.
    put(_bundle, "later", "4");
    fu->setConfuseFile("map");
    EXPECT_EQ(fu->getStringFromFile("a"), "1"); // further tabs belong to the stored name; first line wins
    EXPECT_EQ(fu->getStringFromFile("b"), "2"); // "\r" is part of the stored name
    EXPECT_EQ(fu->getStringFromFile("c"), "3"); // last line without "\n"

    // A missing map file empties the map.
    fu->setConfuseFile("no-such-map");
    // setConfuseFile does not empty the cache, and "c" was resolved above. Without this purge the
    // old path would still be returned.
    fu->purgeCachedEntries();
    EXPECT_EQ(fu->fullPathForFilename("c"), "");
}

TEST_F(FileServiceTest, LookupDictionary)
{
    put(_bundle, "real.png", "real");
    put(_bundle, "v1.plist", readWhole(fixturePath("lookup_v1.plist")));
    put(_bundle, "v2.plist", readWhole(fixturePath("lookup_v2.plist")));
    put(_bundle, "bad.plist", readWhole(fixturePath("not_xml.plist")));

    // None of these three calls may leave an entry behind, which the empty lookup of alias.png
    // confirms.
    fu->loadFilenameLookupDictionaryFromFile("v2.plist"); // wrong version: ignored
    fu->loadFilenameLookupDictionaryFromFile("bad.plist");
    fu->loadFilenameLookupDictionaryFromFile("missing.plist");
    EXPECT_EQ(fu->fullPathForFilename("alias.png"), "");

    fu->loadFilenameLookupDictionaryFromFile("v1.plist");
    // The dictionary turns alias.png into real.png before the search runs, although no file is
    // called alias.png.
    EXPECT_EQ(fu->fullPathForFilename("alias.png"), _bundle + "real.png");
    // Here the name is translated too, but nothing checks for the file: the bundle has no
    // ui/real.png.
    EXPECT_EQ(fu->fullPathFromRelativeFile("alias.png", "ui/x.plist"), "ui/real.png");
}

// ---------------------------------------------------------------------------------------------
// Reads and the "encode" layer

TEST_F(FileServiceTest, EncodeLayer)
{
    // `clear` is the text expected after descrambling. The last entry differs from the sign
    // "encode" in its sixth letter, so it must come back unchanged.
    const struct {
        const char* fixture;
        std::string clear;
    } cases[] = {
        {"hello.enc", "Hello, scrambled world!\n"},
        {"one_byte.enc", "Z"},
        {"sign_only.enc", std::string("encode\x33", 7)},
        {"not_encoded.txt", "encodX plain text, not scrambled\n"},
    };
    for (const auto& c : cases) {
        const std::string path = fixturePath(c.fixture);
        // getStringFromFile and getDataFromFile both descramble and must agree byte for byte.
        EXPECT_EQ(fu->getStringFromFile(path), c.clear) << c.fixture;
        Data d = fu->getDataFromFile(path);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(d.getBytes()), d.getSize()), c.clear) << c.fixture;
        // getContents and getFileData hand over the raw bytes.
        std::string raw;
        EXPECT_EQ(fu->getContents(path, &raw), FileUtils::Status::Ok);
        EXPECT_EQ(raw, readWhole(path)) << c.fixture;
        // Starts at -1 so that a size the call failed to write would show up.
        ssize_t size = -1;
        unsigned char* bytes = fu->getFileData(path, "rb", &size);
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), size), raw);
        // The buffer belongs to the caller and is released with free, not delete.
        free(bytes);
    }
}

TEST_F(FileServiceTest, ContentsStatus)
{
    put(_bundle, "empty.txt", "");
    put(_bundle, "folder/inside.txt", "x");
    // Old text in the target shows below that a successful read of an empty file also clears it.
    std::string s = "stale";
    Data d;
    EXPECT_EQ(fu->getContents("", &s), FileUtils::Status::NotFound);
    EXPECT_EQ(fu->getContents("missing.txt", &d), FileUtils::Status::NotFound);
    // A folder can be resolved but not read as a file, so it reports OpenFailed instead of
    // NotFound.
    EXPECT_EQ(fu->getContents("folder", &d), FileUtils::Status::OpenFailed);
    EXPECT_EQ(fu->getContents("empty.txt", &s), FileUtils::Status::Ok);
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(fu->getContents("empty.txt", &d), FileUtils::Status::Ok);
    // An empty file leaves the Data null although the read succeeded. Only the status tells an
    // empty file from a failed read.
    EXPECT_TRUE(d.isNull());

    EXPECT_EQ(fu->getStringFromFile("missing.txt"), "");
    EXPECT_TRUE(fu->getDataFromFile("missing.txt").isNull());
    ssize_t size = 99;
    EXPECT_EQ(fu->getFileData("missing.txt", "rb", &size), nullptr);
    // The size is set to 0 on failure too, so the 99 from before does not survive.
    EXPECT_EQ(size, 0);
}

TEST_F(FileServiceTest, DataAdapterKeepsPrefix)
{
    Data d;
    ResizableBufferAdapter<Data> adapter(&d);
    adapter.resize(4);
    memcpy(adapter.buffer(), "abcd", 4);
    // Growing must keep the bytes already written. Only the first four are compared, because
    // nothing is expected of the new ones.
    adapter.resize(8);
    EXPECT_EQ(d.getSize(), 8);
    EXPECT_EQ(memcmp(d.getBytes(), "abcd", 4), 0);
    // Shrinking cuts the tail and keeps the front, so "abcd" becomes "ab".
    adapter.resize(2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(d.getBytes()), d.getSize()), "ab");
    adapter.resize(0);
    EXPECT_TRUE(d.isNull());

    std::string s;
    ResizableBufferAdapter<std::string> stringAdapter(&s);
    // An empty string gives a null buffer, not a pointer to its terminator, so callers must resize
    // before they write.
    EXPECT_EQ(stringAdapter.buffer(), nullptr);
    stringAdapter.resize(3);
    EXPECT_EQ(s, std::string(3, '\0'));
}

// ---------------------------------------------------------------------------------------------
// Zip entries

TEST_F(FileServiceTest, ZipEntries)
{
    std::string alpha;
    // Makes 200 times 6, that is 1200 bytes of repeating text.
    for (int i = 0; i < 200; ++i) alpha += "alpha ";
    std::string bytes256;
    // Covers each byte value once, zero included, so the length has to come from the reported size
    // and not from a terminator.
    for (int i = 0; i < 256; ++i) bytes256 += static_cast<char>(i);
    const std::string good = fixturePath("archive.zip");
    const std::string badCrc = fixturePath("bad_crc.zip");
    // `content` is a pointer so that null can mean a refused entry, while an entry with no bytes
    // is still expected to be found.
    const struct {
        std::string archive;
        const char* entry;
        const std::string* content; // null: no entry expected
    } cases[] = {
        {good, "a.txt", &alpha},
        {good, "dir/b.bin", &bytes256},
        {good, "empty.txt", &STD_EMPTY},
        {good, "A.TXT", nullptr},                  // names compare case-sensitively
        {good, "missing", nullptr},
        {badCrc, "dir/b.bin", nullptr},            // bytes that do not match the checksum
        {badCrc, "a.txt", &alpha},                 // the archive's other entries still read
        {fixturePath("not_a_zip.zip"), "a.txt", nullptr},
        {fixturePath("no-such.zip"), "a.txt", nullptr},
        {"", "a.txt", nullptr},
    };
    for (const auto& c : cases) {
        // Both outcomes have to overwrite this: the byte count on success and 0 on refusal.
        ssize_t size = -1;
        unsigned char* bytes = fu->getFileDataFromZip(c.archive, c.entry, &size);
        if (!c.content) {
            EXPECT_EQ(bytes, nullptr) << c.archive << " " << c.entry;
            EXPECT_EQ(size, 0);
        } else {
            ASSERT_NE(bytes, nullptr) << c.archive << " " << c.entry;
            EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), size), *c.content) << c.entry;
        }
        // Also reached when the entry was refused; free accepts null.
        free(bytes);
    }
    // An entry whose headers claim 4 GiB is refused before its buffer is allocated.
    ::testing::internal::CaptureStdout();
    ssize_t size = -1;
    unsigned char* claimed = fu->getFileDataFromZip(fixturePath("huge_claim.zip"), "a.txt", &size);
    // Ends the capture as well, so output from the checks below goes to the console again.
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(claimed, nullptr);
    EXPECT_EQ(size, 0);
    // The claimed size is 4294967280, 16 bytes short of 4 GiB. The message proves that the entry
    // was refused for its size and not for some other reason.
    EXPECT_NE(printed.find("claims 4294967280 bytes"), std::string::npos) << printed;
    free(claimed);
}

// ---------------------------------------------------------------------------------------------
// Folders and file-system operations

TEST_F(FileServiceTest, DirectoryHelpers)
{
    const std::string base = _temp + "/work/";
    // The folder "work" does not exist yet, so all missing levels have to be made in one call.
    EXPECT_TRUE(fu->createDirectory(base + "a/b/c"));
    EXPECT_TRUE(fu->isDirectoryExist(base + "a/b/c"));
    EXPECT_TRUE(fu->createDirectory(base + "a/b/c")); // already there
    put(base, "a/file.txt", "12345");
    EXPECT_FALSE(fu->createDirectory(base + "a/file.txt/sub")); // a file stands in the way
    EXPECT_FALSE(fu->createDirectory(""));
    put(base, "a/.hidden", "h");
    put(base, "a/b/c/deep.txt", "d");

    std::vector<std::string> listed = fu->listFiles(base + "a");
    // The order of a folder listing is not fixed, so it is sorted before the comparison. '.' sorts
    // before '/', which puts "../" ahead of "./".
    std::sort(listed.begin(), listed.end());
    const std::string a = base + "a/";
    EXPECT_EQ(listed, (std::vector<std::string>{a + "../", a + "./", a + ".hidden", a + "b/", a + "file.txt"}));
    EXPECT_TRUE(fu->listFiles(base + "nothing").empty());

    std::vector<std::string> all;
    fu->listFilesRecursively(base + "a", &all);
    // The four are b/, b/c/, b/c/deep.txt and file.txt. Unlike listFiles, the recursive listing
    // leaves out "./", "../" and the hidden file.
    EXPECT_EQ(all.size(), 4u);
    EXPECT_FALSE(contains(all, a + ".hidden"));
    const auto at = [&](const std::string& s) { return std::find(all.begin(), all.end(), s) - all.begin(); };
    EXPECT_LT(at(a + "b/"), at(a + "b/c/"));            // each folder before its contents
    EXPECT_LT(at(a + "b/c/"), at(a + "b/c/deep.txt"));
    EXPECT_TRUE(contains(all, a + "file.txt"));

    EXPECT_EQ(fu->getFileSize(a + "file.txt"), 5);
    // An absolute path is used without a search, so the missing file itself gives -1. A relative
    // name that resolves to nothing gives 0 instead, and callers cannot tell that from an empty
    // file.
    EXPECT_EQ(fu->getFileSize(a + "none.txt"), -1);
    EXPECT_EQ(fu->getFileSize("not-resolvable.txt"), 0);
    put(_bundle, "sized.txt", "abc");
    EXPECT_EQ(fu->getFileSize("sized.txt"), 3);

    // This form takes the folder and two names within it; the one below takes two full paths.
    EXPECT_TRUE(fu->renameFile(a, "file.txt", "moved.txt"));
    EXPECT_TRUE(pathExists(a + "moved.txt"));
    EXPECT_TRUE(fu->renameFile(a + "moved.txt", a + "again.txt"));
    // The source was renamed away just before, so there is nothing left to move.
    EXPECT_FALSE(fu->renameFile(a + "moved.txt", a + "x.txt"));
    EXPECT_TRUE(fu->removeFile(a + "again.txt"));
    EXPECT_FALSE(fu->removeFile(a + "again.txt"));

    // The folder still holds .hidden and b/c/deep.txt, so removal has to work through the whole
    // tree.
    EXPECT_TRUE(fu->removeDirectory(base + "a"));
    EXPECT_FALSE(pathExists(base + "a"));
    EXPECT_FALSE(fu->removeDirectory(base + "a"));
    EXPECT_FALSE(fu->removeDirectory(""));
}

TEST_F(FileServiceTest, RelativeFoldersResolveInBundle)
{
    put(_bundle, "gameres/x.png", "x");
    put(_bundle, "gameres/sub/y.png", "y");
    // "sub" exists only below gameres, so it can be found only by way of this search path.
    fu->addSearchPath("gameres/");
    EXPECT_TRUE(fu->isDirectoryExist("sub"));
    // The name resolves, but to a file, and that does not count as a folder.
    EXPECT_FALSE(fu->isDirectoryExist("x.png"));
    EXPECT_FALSE(fu->isDirectoryExist("nope"));
    // "a/.." pairs in a relative folder are removed before the bundle lookup.
    EXPECT_EQ(fu->fullPathForFilename("gameres/a/../x.png"), _bundle + "gameres/x.png");
    std::vector<std::string> listed = fu->listFiles("sub");
    // A relative folder is listed with full paths, so the entries can be opened without another
    // search.
    EXPECT_TRUE(contains(listed, _bundle + "gameres/sub/y.png"));
}

TEST_F(FileServiceTest, WritesAreAtomic)
{
    const std::string path = _temp + "/out.txt";
    EXPECT_TRUE(fu->writeStringToFile("first", path));
    EXPECT_EQ(readWhole(path), "first");
    Data d;
    // Copies six bytes without the terminator, so the file must read exactly "second".
    d.copy(reinterpret_cast<const unsigned char*>("second"), 6);
    EXPECT_TRUE(fu->writeDataToFile(d, path));
    EXPECT_EQ(readWhole(path), "second");
    // A null Data is a valid input and makes an empty file instead of reporting failure.
    EXPECT_TRUE(fu->writeDataToFile(Data(), _temp + "/empty.bin"));
    EXPECT_EQ(fu->getFileSize(_temp + "/empty.bin"), 0);

    // Failing writes report false and leave no stray temporary files.
    EXPECT_FALSE(fu->writeStringToFile("x", _temp + "/no/such/folder/f.txt"));
    ASSERT_TRUE(fu->createDirectory(_temp + "/adir"));
    // A folder already has the target's name, so the write must fail although its parent exists.
    EXPECT_FALSE(fu->writeStringToFile("x", _temp + "/adir"));
    EXPECT_FALSE(fu->writeStringToFile("x", ""));
    for (const auto& entry : fu->listFiles(_temp)) {
        // The unfinished file would carry ".pmwrite" in its name, so any such entry means a failed
        // write did not tidy up.
        EXPECT_EQ(entry.find(".pmwrite"), std::string::npos) << entry;
    }
}

TEST_F(FileServiceTest, SingletonAndDelegate)
{
    EXPECT_EQ(FileUtils::getInstance(), fu);
    auto* other = new FileUtilsLinux();
    // The new service is initialised before it takes over, since getInstance hands it out from
    // then on.
    ASSERT_TRUE(other->init());
    FileUtils::setDelegate(other);
    EXPECT_EQ(FileUtils::getInstance(), other);
    // The fixture's pointer follows the switch, so the calls below go to the service now in use.
    fu = other;
    fu->setPopupNotify(true);
    EXPECT_TRUE(fu->isPopupNotify());
    fu->setPopupNotify(false);
}

} // namespace test
} // namespace pellum2d

namespace pellum2d {
namespace test {

// Decoder threads read through the service while the main thread changes its configuration.
TEST_F(FileServiceTest, ConcurrentReadsWhileConfigurationChanges)
{
    // Each file holds its own number, so a read that delivers another file's contents is noticed
    // as well as a failed one.
    for (int i = 0; i < 8; ++i) put(_bundle, "t" + std::to_string(i) + ".txt", std::to_string(i));
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        // `t` is captured by value because the loop goes on changing it while the thread runs.
        readers.emplace_back([&, t] {
            for (int n = 0; n < 300; ++n) {
                // Thread t starts at file t, so the readers tend to ask for different files at the
                // same time, and each goes round all eight.
                const int i = (n + t) % 8;
                if (fu->getStringFromFile("t" + std::to_string(i) + ".txt") != std::to_string(i)) ++wrong;
            }
        });
    }
    for (int n = 0; n < 300; ++n) {
        fu->purgeCachedEntries();
        // The list alternates between two values, so the calls keep changing the configuration
        // instead of repeating it. No hd folder exists, and the files stay reachable under either
        // list through the "" entry.
        fu->setSearchResolutionsOrder(n % 2 ? std::vector<std::string>{"hd"} : std::vector<std::string>{});
    }
    // All readers have to end before the count is read, and before the fixture deletes the files
    // they use.
    for (auto& r : readers) r.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace test
} // namespace pellum2d
