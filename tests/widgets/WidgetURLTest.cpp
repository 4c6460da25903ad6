// Schemes, percent escapes, file URLs and the game's folders.
#include <gtest/gtest.h>

#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "platform/PMFileUtils.h"
#include "platform/linux/PMFileUtils-linux.h"
#include "widgets/WidgetURL.h"

using namespace pellum2d;
using namespace pellum2d::widgets;

// Takes the URL helpers from plain text up to the file system. Schemes and percent escapes are
// judged on the text alone, file URLs are turned into paths and back, and the last test asks of
// real files and links whether a path lies in the game's folders. That last test sets the bundle
// root and the writable path for the whole process and does not put them back.
TEST(WidgetURL, ReadsSchemes)
{
    EXPECT_EQ(urlScheme("http://x/"), "http");
    // Digits, plus, dot and minus may follow the first letter, and the case is kept as written.
    EXPECT_EQ(urlScheme("MyScheme+1.a-b://x"), "MyScheme+1.a-b");
    EXPECT_EQ(urlScheme("data:text/html,hi"), "data");
    EXPECT_EQ(urlScheme("no scheme here"), "");
    EXPECT_EQ(urlScheme("1http://x"), "");
    EXPECT_EQ(urlScheme(":x"), "");
    EXPECT_EQ(withLowerCaseScheme("HTTPS://Host/Path?Q"), "https://Host/Path?Q");
    // There is a colon, but a space cannot be part of a scheme, so the text is left alone.
    EXPECT_EQ(withLowerCaseScheme("no scheme: HERE"), "no scheme: HERE");
}

TEST(WidgetURL, RemovesPercentEscapesOrRefuses)
{
    const struct { const char* text; bool ok; const char* decoded; } cases[] = {
        {"pellum://a?b=%20c%2F", true, "pellum://a?b= c/"},
        {"%C3%A9", true, "\xc3\xa9"},
        {"100%", false, ""},
        {"%4", false, ""},
        {"%zz", false, ""},
        {"%FF", false, ""},      // not UTF-8
        {"%C3", false, ""},      // half a character
        {"plain", true, "plain"},
    };
    for (const auto& c : cases) {
        std::string decoded;
        EXPECT_EQ(percentDecode(c.text, &decoded), c.ok) << c.text;
        // What a refused text leaves in `decoded` is not checked, so callers should not rely on
        // it.
        if (c.ok) EXPECT_EQ(decoded, c.decoded) << c.text;
    }
}

TEST(WidgetURL, FileURLsRoundTripAndResolveDots)
{
    // The percent sign is escaped too, or "c%d" would not survive the way back; slashes stay.
    EXPECT_EQ(fileURLFromPath("/a b/c%d/\xc3\xa9.html"), "file:///a%20b/c%25d/%C3%A9.html");
    std::string path;
    ASSERT_TRUE(pathFromFileURL("file:///a%20b/c%25d/%C3%A9.html?x#y", &path));
    EXPECT_EQ(path, "/a b/c%d/\xc3\xa9.html");
    // Dots are resolved, not refused, even when they climb out of /game; whether the result is
    // allowed is for isInGameFolders to say.
    ASSERT_TRUE(pathFromFileURL("file:///game/sub/../../etc/./passwd", &path));
    EXPECT_EQ(path, "/etc/passwd");
    ASSERT_TRUE(pathFromFileURL("file:///game/", &path));
    EXPECT_EQ(path, "/game/");
    EXPECT_FALSE(pathFromFileURL("file://host/x", &path));
    EXPECT_FALSE(pathFromFileURL("http:///x", &path));
    // A zero byte would end the path early for the system, which would then see "/a".
    EXPECT_FALSE(pathFromFileURL("file:///a%00b", &path));
}

TEST(WidgetURL, TheGameFoldersHoldTheirFilesNotWhatTheirLinksPointAt)
{
    char folder[] = "/tmp/widgeturl-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string base = folder;
    const std::string game = base + "/game/";
    const std::string writable = base + "/writable/";
    ASSERT_EQ(mkdir(game.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(writable.c_str(), 0755), 0);
    std::ofstream(game + "page.html") << "x";
    std::ofstream(base + "/secret") << "x";
    ASSERT_EQ(symlink((base + "/secret").c_str(), (game + "link").c_str()), 0);
    ASSERT_EQ(symlink(game.c_str(), (base + "/alias").c_str()), 0);
    FileUtilsLinux::setBundleRoot(base + "/alias");
    FileUtils::getInstance()->setWritablePath(writable);

    EXPECT_TRUE(isInGameFolders(game + "page.html"));
    EXPECT_TRUE(isInGameFolders(game));
    EXPECT_TRUE(isInGameFolders(game + "not/yet/there.html"));
    EXPECT_TRUE(isInGameFolders(writable + "update/x.mp4"));
    EXPECT_FALSE(isInGameFolders(game + "link"));
    EXPECT_FALSE(isInGameFolders(base + "/secret"));
    EXPECT_FALSE(isInGameFolders(game + "../secret"));
    // Shares the text "/game" with the folder but not the slash after it, so comparing bare
    // prefixes would wrongly accept it.
    EXPECT_FALSE(isInGameFolders(base + "/gameX/page.html"));
    EXPECT_FALSE(isInGameFolders("relative/page.html"));
    // The bundle folder is the resolved one.
    EXPECT_EQ(bundleFolder(), game);
    const auto folders = gameFolders();
    EXPECT_NE(std::find(folders.begin(), folders.end(), game), folders.end());
    EXPECT_NE(std::find(folders.begin(), folders.end(), writable), folders.end());
}
