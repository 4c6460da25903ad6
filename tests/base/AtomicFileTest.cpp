// Whole-file writes: the bytes land, the replaced file's mode is kept, and a failed write
// leaves the old file and no temporary file behind.
#include "base/PMAtomicFile.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace pellum2d {
namespace {

// Gives each test a new folder under /tmp, so that a listing of it reveals any stray file.
// TearDown removes files and links but not subfolders; a test that makes a folder has to remove it
// itself, or the final rmdir fails.
class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so this must be a writable array, and the
        // path is copied only after the call.
        char pattern[] = "/tmp/pellum-atomic-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        _dir = pattern;
    }

    void TearDown() override
    {
        // entries() returns a finished list, so the folder is not being read while names are
        // removed from it. unlink acts on a link itself, so dangling and looping links go as well.
        for (const std::string& name : entries()) unlink((_dir + "/" + name).c_str());
        rmdir(_dir.c_str());
    }

    // The names come in whatever order readdir gives, so a test that expects several must sort
    // them first.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        if (DIR* d = opendir(_dir.c_str())) {
            while (dirent* e = readdir(d)) {
                const std::string name = e->d_name;
                if (name != "." && name != "..") names.push_back(name);
            }
            closedir(d);
        }
        return names;
    }

    static std::string contents(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string _dir;
};

TEST_F(AtomicFileTest, WritesNewAndReplacesOldLeavingOnlyTheFile)
{
    const std::string path = _dir + "/a.bin";
    // The explicit length keeps the zero byte: 3 + 1 + 3 = 7. Built from the bare literal, the
    // string would stop after "one".
    const std::string first("one\0two", 7);
    ASSERT_TRUE(writeFileAtomically(path, first.data(), first.size()));
    EXPECT_EQ(contents(path), first);

    // The new content is shorter than the old, so any bytes left over from the first write would
    // show.
    ASSERT_TRUE(writeFileAtomically(path, "x", 1));
    EXPECT_EQ(contents(path), "x");

    // A null pointer is accepted with size 0 and gives an empty file.
    ASSERT_TRUE(writeFileAtomically(path, nullptr, 0));
    EXPECT_EQ(contents(path), "");
    EXPECT_EQ(entries(), std::vector<std::string>{"a.bin"});
}

TEST_F(AtomicFileTest, KeepsTheModeOfTheReplacedFile)
{
    const std::string path = _dir + "/private.json";
    ASSERT_TRUE(writeFileAtomically(path, "{}", 2));
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(writeFileAtomically(path, "[]", 2));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permission bits together with set-user-ID,
    // set-group-ID and sticky.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(AtomicFileTest, FailureKeepsTheOldFileAndGivesTheReason)
{
    struct Case {
        const char* what;
        std::string path;
        int expectedError;
    };
    const std::string kept = _dir + "/kept.txt";
    ASSERT_TRUE(writeFileAtomically(kept, "old", 3));
    // A folder in the way: the rename onto it fails after the temporary file was written.
    ASSERT_EQ(mkdir((_dir + "/folder").c_str(), 0755), 0);
    const Case cases[] = {
        {"missing folder", _dir + "/missing/x.txt", ENOENT},
        {"folder in the way", _dir + "/folder", EISDIR},
        {"empty path", "", ENOENT},
    };
    for (const Case& c : cases) {
        // Reset for each case, so that a code left by the previous one cannot satisfy the check.
        int error = 0;
        EXPECT_FALSE(writeFileAtomically(c.path, "new", 3, &error)) << c.what;
        EXPECT_EQ(error, c.expectedError) << c.what;
    }
    EXPECT_EQ(contents(kept), "old");
    // The folder would appear in the listing, so it goes first. What remains must be kept.txt
    // alone, which shows that the failed rename left no temporary file.
    rmdir((_dir + "/folder").c_str());
    EXPECT_EQ(entries(), std::vector<std::string>{"kept.txt"});
}

TEST_F(AtomicFileTest, WritesThroughLinksAndRefusesReadOnlyFiles)
{
    const std::string target = _dir + "/target.txt";
    ASSERT_TRUE(writeFileAtomically(target, "old", 3));
    // Relative link targets are resolved from the link's own folder, so these stay inside the test
    // folder. loop.txt points to itself.
    ASSERT_EQ(symlink("target.txt", (_dir + "/link.txt").c_str()), 0);
    ASSERT_EQ(symlink("later.txt", (_dir + "/dangling.txt").c_str()), 0);
    ASSERT_EQ(symlink("loop.txt", (_dir + "/loop.txt").c_str()), 0);

    ASSERT_TRUE(writeFileAtomically(_dir + "/link.txt", "new", 3));
    struct stat st;
    // lstat describes the link itself; stat would follow it and report a regular file even if the
    // link were intact.
    ASSERT_EQ(lstat((_dir + "/link.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
    EXPECT_EQ(contents(target), "new");
    // Writing through a link whose target does not exist creates that target.
    ASSERT_TRUE(writeFileAtomically(_dir + "/dangling.txt", "made", 4));
    EXPECT_EQ(contents(_dir + "/later.txt"), "made");

    int error = 0;
    EXPECT_FALSE(writeFileAtomically(_dir + "/loop.txt", "x", 1, &error));
    EXPECT_EQ(error, ELOOP);
    // Refused even for a process whose rights would let it (root).
    ASSERT_EQ(chmod(target.c_str(), 0444), 0);
    // The path is the link, but the read-only mode is the target's, so the refusal shows that the
    // resolved file is the one checked.
    EXPECT_FALSE(writeFileAtomically(_dir + "/link.txt", "again", 5, &error));
    EXPECT_EQ(error, EACCES);
    EXPECT_EQ(contents(target), "new");
    std::vector<std::string> names = entries();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"dangling.txt", "later.txt", "link.txt", "loop.txt", "target.txt"}));
}

} // namespace
} // namespace pellum2d
