// Shared set-up for the file-service tests: a fresh service over a temporary bundle root and
// writable folder, with helpers to put files in place.
#pragma once

#include "platform/PMFileUtils.h"
#include "platform/linux/PMFileUtils-linux.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <ftw.h>
#include <string>
#include <sys/stat.h>

namespace pellum2d {
namespace test {

inline std::string fixturePath(const std::string& name)
{
    return std::string(PELLUM_TEST_FIXTURES) + "/files/" + name;
}

inline std::string readWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool pathExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

class FileServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/pellum-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        _temp = pattern;
        _bundle = _temp + "/bundle/";
        _writable = _temp + "/writable/";
        ASSERT_EQ(mkdir(_bundle.c_str(), 0755), 0);
        ASSERT_EQ(mkdir(_writable.c_str(), 0755), 0);
        FileUtilsLinux::setBundleRoot(_bundle);
        FileUtilsLinux::setPlatformWritablePath(_writable);
        FileUtils::setDelegate(nullptr);
        fu = FileUtils::getInstance();
        ASSERT_NE(fu, nullptr);
        // The bundle root as the service reports it (absolute, symbolic links resolved).
        _bundle = FileUtilsLinux::getBundleRoot();
    }

    void TearDown() override
    {
        FileUtils::setDelegate(nullptr);
        FileUtilsLinux::setBundleRoot("");
        FileUtilsLinux::setPlatformWritablePath("");
        nftw(_temp.c_str(), [](const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); },
             16, FTW_DEPTH | FTW_PHYS);
    }

    // Writes a file below the given root, creating its folders.
    static void put(const std::string& root, const std::string& relative, const std::string& content)
    {
        const std::string path = root + relative;
        for (size_t i = root.size(); i < path.size(); ++i) {
            if (path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
        }
        std::ofstream out(path, std::ios::binary);
        out << content;
    }

    // The start-up configuration: writable "update/", then the bundle root, then "gameres/".
    void configureAsApplication()
    {
        ASSERT_TRUE(fu->createDirectory(fu->getWritablePath() + "update/"));
        fu->setSearchPaths({});
        fu->addSearchPath(fu->getWritablePath() + "update/", true);
        fu->addSearchPath("gameres/", false);
    }

    FileUtils* fu = nullptr;
    std::string _temp;
    std::string _bundle;
    std::string _writable;
};

} // namespace test
} // namespace pellum2d
