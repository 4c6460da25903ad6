// The fixture of the local-store tests: a fresh folder for the store's database file, and the
// store closed and the folder removed after each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "local-storage/PMLocalStorage.h"

class StoreFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/pellum_localstorage_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        _dir = pattern;
        _path = _dir + "/jsb.sqlite";
    }

    void TearDown() override {
        pellum2d::localStorageFree();
        std::filesystem::remove_all(_dir);
    }

    std::string _dir;
    std::string _path;
};
