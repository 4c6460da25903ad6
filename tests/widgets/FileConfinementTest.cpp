// The rule that keeps a web page's local files inside the game's folders, over a small tree with
// links out of the game: every way of naming a file outside is refused.
#include <gtest/gtest.h>

#include <unistd.h>

#include <sys/stat.h>

#include <fstream>

#include "widgets/FileConfinement.h"

using namespace pellum2d::widgets;

TEST(FileConfinement, EveryWayOutOfTheFoldersIsRefused)
{
    char folder[] = "/tmp/fileconfinement-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string base = folder;
    const std::string game = base + "/game";
    ASSERT_EQ(mkdir(game.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((game + "/sub").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((base + "/outside").c_str(), 0755), 0);
    std::ofstream(game + "/page.html") << "x";
    std::ofstream(base + "/page.html") << "x";
    std::ofstream(base + "/outside/secret.js") << "x";
    ASSERT_EQ(symlink((base + "/outside").c_str(), (game + "/dirlink").c_str()), 0);
    ASSERT_EQ(symlink((base + "/outside/secret.js").c_str(), (game + "/filelink.js").c_str()), 0);
    ASSERT_EQ(symlink((base + "/outside/later.js").c_str(), (game + "/dangling.js").c_str()), 0);
    ASSERT_EQ(symlink((game + "/loop").c_str(), (game + "/loop").c_str()), 0);
    const std::vector<std::string> folders = {game + "/"};
    const std::string url = "file://" + game + "/";

    const struct {
        std::string url;
        bool allowed;
    } cases[] = {
        {url + "page.html", true},
        {url + "sub/../page.html", true},
        {url + "not/yet/there.png", true},
        {url + "page.html?../../outside/secret.js#..", true},
        {"FILE://" + game + "/page.html", true},
        // One decoding, as the loader decodes: a file named "..%2foutside" inside the game.
        {url + "..%252foutside/secret.js", true},
        {url + "../outside/secret.js", false},
        {url + "..%2foutside/secret.js", false},
        {url + "..%2Foutside%2Fsecret.js", false},
        {url + "%2e%2e/outside/secret.js", false},
        {url + "%2E%2E%2Foutside/secret.js", false},
        {url + "dirlink/secret.js", false},
        {url + "dirlink%2fsecret.js", false},
        {url + "filelink.js", false},
        // A link to a file that is not there yet, and a link to itself.
        {url + "dangling.js", false},
        {url + "loop/x.js", false},
        // Read with the link first, this is the page beside the game folder.
        {url + "dirlink/../page.html", false},
        {url + "nothere/../../outside/secret.js", false},
        {url + "sub/..%2f..%2fpage.html", false},
        {"file://" + base + "/page.html", false},
        {"file://" + base + "/game2/page.html", false},
        {"file://host" + game + "/page.html", false},
        {url + "page%00.html", false},
        {url + "bad%zz", false},
        {"http://x" + game + "/page.html", false},
    };
    for (const auto& c : cases) EXPECT_EQ(fileURLInsideFolders(c.url, folders), c.allowed) << c.url;
    EXPECT_FALSE(fileURLInsideFolders(url + "page.html", {}));
}
