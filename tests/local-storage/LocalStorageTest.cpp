// The native local-storage store: values, key order, persistence across close and open,
// verbatim keys, writes that are committed at once, and failures that only print.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "local-storage/PMLocalStorage.h"
#include "StoreFolderTest.h"

namespace {

using namespace pellum2d;

// Two markers keep outcomes apart: "<absent>" means the store reported no such key, and "<unset>"
// would mean it reported success without writing a value.
std::string getItem(const std::string& key) {
    std::string value = "<unset>";
    return localStorageGetItem(key, &value) ? value : "<absent>";
}

// The call's result is not looked at; a key still reading "<unset>" shows that nothing was
// written, as for an index past the end or a failed call.
std::string keyAt(int index) {
    std::string key = "<unset>";
    localStorageGetKey(index, &key);
    return key;
}

// Starting from -1 shows whether the store wrote a length at all. The failure tests expect 0, so
// the store has to set it even when it cannot count.
int length() {
    int n = -1;
    localStorageGetLength(n);
    return n;
}

class LocalStorageTest : public StoreFolderTest {};

TEST_F(LocalStorageTest, SetGetRemoveClear) {
    localStorageInit(_path);
    EXPECT_EQ(getItem("a"), "<absent>");
    localStorageSetItem("a", "1");
    localStorageSetItem("b", "two");
    EXPECT_EQ(getItem("a"), "1");
    EXPECT_EQ(getItem("b"), "two");
    EXPECT_EQ(length(), 2);

    localStorageRemoveItem("a");
    // Removing a key that was not stored does no harm: the length below drops by one, for "a"
    // alone.
    localStorageRemoveItem("never-there");
    EXPECT_EQ(getItem("a"), "<absent>");
    EXPECT_EQ(length(), 1);

    localStorageClear();
    EXPECT_EQ(length(), 0);
    EXPECT_EQ(getItem("b"), "<absent>");
    EXPECT_EQ(keyAt(0), "<unset>");
}

TEST_F(LocalStorageTest, KeysInInsertionOrderAndReplacedKeyMovesLast) {
    localStorageInit(_path);
    localStorageSetItem("x", "1");
    localStorageSetItem("y", "2");
    localStorageSetItem("z", "3");
    EXPECT_EQ(keyAt(0), "x");
    EXPECT_EQ(keyAt(2), "z");
    // Indexes run from 0 to length minus one, so with three keys index 3 is already past the end.
    EXPECT_EQ(keyAt(3), "<unset>");

    // Setting an existing key behaves as a removal followed by an insertion: the length stays 3
    // but the order turns from x, y, z into y, z, x. Code that walks the keys by index while
    // setting them will see them shift.
    localStorageSetItem("x", "changed");
    EXPECT_EQ(getItem("x"), "changed");
    EXPECT_EQ(length(), 3);
    EXPECT_EQ(keyAt(0), "y");
    EXPECT_EQ(keyAt(1), "z");
    EXPECT_EQ(keyAt(2), "x");
}

TEST_F(LocalStorageTest, NegativeIndexPrintsAndLeavesKeyUnset) {
    localStorageInit(_path);
    localStorageSetItem("x", "1");
    // Output is captured around this one call, so the exact comparison also shows that the
    // negative index is reported with a single line and without a further error from the query.
    testing::internal::CaptureStdout();
    std::string key = keyAt(-1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(key, "<unset>");
    EXPECT_EQ(out, "Error in input localStorage index Less than zero\n");
}

TEST_F(LocalStorageTest, KeysAndValuesAreStoredVerbatim) {
    localStorageInit(_path);
    // Several of these texts would alter or break a statement if they were pasted into SQL, and
    // one would be misread as a printf format. The zero byte needs the explicit length 10, three
    // letters before it and six after, or the literal would end at "nul".
    const std::vector<std::string> texts = {
        "it's",
        "\"quoted\"",
        "'); DROP TABLE data; --",
        "a' OR '1'='1",
        "%s %d \\n",
        "",
        std::string("nul\0inside", 10),
        "\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80",
    };
    for (const auto& text : texts) {
        localStorageSetItem(text, text + "|v");
    }
    // An equal count shows that no two texts fell together and that none was dropped, for instance
    // by being cut at a quote or a zero byte.
    EXPECT_EQ(length(), static_cast<int>(texts.size()));
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(getItem(texts[i]), texts[i] + "|v") << i;
        // The index of a text in the list is also its key index, because the texts were stored in
        // that order and none was set twice.
        EXPECT_EQ(keyAt(static_cast<int>(i)), texts[i]) << i;
    }
    EXPECT_EQ(getItem("a"), "<absent>");
}

TEST_F(LocalStorageTest, ValuesSurviveCloseAndOpen) {
    localStorageInit(_path);
    localStorageSetItem("kept", "yes");
    localStorageFree();
    // Closing a store that is already closed must do nothing, and must not keep the next init from
    // opening the file again.
    localStorageFree();
    localStorageInit(_path);
    EXPECT_EQ(getItem("kept"), "yes");
}

TEST_F(LocalStorageTest, SecondInitKeepsTheOpenStore) {
    localStorageInit(_path);
    localStorageSetItem("k", "v");
    // While a store is open, another init is ignored: its path is not even created. Changing to
    // another file takes a localStorageFree first.
    localStorageInit(_dir + "/other.sqlite");
    EXPECT_EQ(getItem("k"), "v");
    EXPECT_FALSE(std::filesystem::exists(_dir + "/other.sqlite"));
}

TEST_F(LocalStorageTest, EmptyPathIsAPrivateMemoryStore) {
    localStorageInit("");
    localStorageSetItem("k", "v");
    EXPECT_EQ(getItem("k"), "v");
    // Closing discards this store with its contents, so the init that follows starts at length 0.
    localStorageFree();
    localStorageInit("");
    EXPECT_EQ(getItem("k"), "<absent>");
    EXPECT_EQ(length(), 0);
}

// Another connection (or the next launch after the process is killed) sees every write at
// once, also after reads that stopped on a row.
TEST_F(LocalStorageTest, WritesAreCommittedWhileTheStoreStaysOpen) {
    localStorageInit(_path);
    localStorageSetItem("a", "1");
    localStorageSetItem("b", "2");
    // These reads stop on a row. A SQLite statement left standing there can keep its transaction
    // open, so the write of "c" that follows checks that reading does not hold back a commit.
    EXPECT_EQ(getItem("a"), "1");
    EXPECT_EQ(keyAt(0), "a");
    EXPECT_EQ(length(), 2);
    localStorageSetItem("c", "3");

    sqlite3* other = nullptr;
    // The store is still open at this point, and a separate connection sees committed data alone,
    // so finding "c" proves that the write did not wait for the close.
    ASSERT_EQ(sqlite3_open_v2(_path.c_str(), &other, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(other, "SELECT value FROM data WHERE key = 'c';", -1, &stmt, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "3");
    sqlite3_finalize(stmt);
    sqlite3_close(other);
}

// A process that dies without closing the store loses no write: enough writes that the
// journal is copied into the database once on the way, each read back by a fresh connection
// that recovers the journal on its own.
TEST_F(LocalStorageTest, EveryWriteSurvivesAProcessThatDies) {
    constexpr int kWrites = 700;
    constexpr int kKeys = 60;
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // The store is opened after the fork, inside the child, because a SQLite connection must
        // not be carried across a fork.
        localStorageInit(_path);
        for (int i = 0; i < kWrites; ++i) {
            localStorageSetItem("k" + std::to_string(i % kKeys), "v" + std::to_string(i));
        }
        // _exit skips destructors and exit handlers, so nothing gets to close the store on the way
        // out, and the files stay as the last write left them.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));

    sqlite3* other = nullptr;
    // The connection is opened for writing because recovering a write-ahead journal may have to
    // create or rebuild its shared-memory file.
    ASSERT_EQ(sqlite3_open_v2(_path.c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    auto text = [other](const std::string& sql) {
        sqlite3_stmt* stmt = nullptr;
        std::string result = "<none>";
        if (sqlite3_prepare_v2(other, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
            result = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        }
        sqlite3_finalize(stmt);
        return result;
    };
    EXPECT_EQ(text("PRAGMA integrity_check;"), "ok");
    EXPECT_EQ(text("SELECT count(*) FROM data;"), std::to_string(kKeys));
    for (int key = 0; key < kKeys; ++key) {
        // This is the highest i below 700 with i % 60 equal to key, relying on integer division.
        // Key 39 gives 660 / 60 * 60 + 39 = 699, the very last write; key 40 gives 659 / 60 * 60 +
        // 40 = 640, since 700 would be one past the end.
        const int last = (kWrites - 1 - key) / kKeys * kKeys + key;
        EXPECT_EQ(text("SELECT value FROM data WHERE key = 'k" + std::to_string(key) + "';"), "v" + std::to_string(last));
    }
    sqlite3_close(other);
}

TEST_F(LocalStorageTest, FileThatIsNotADatabaseOnlyPrints) {
    {
        std::ofstream junk(_path, std::ios::binary);
        // The inner scope closes the stream, so the bytes are on disk before the store opens the
        // file.
        junk << std::string(4096, 'x');
    }
    testing::internal::CaptureStdout();
    localStorageInit(_path);
    localStorageSetItem("a", "1");
    std::string value;
    bool found = localStorageGetItem("a", &value);
    int n = length();
    std::string out = testing::internal::GetCapturedStdout();
    // The failed read reports not found and the length reads as 0, so a caller sees an empty store
    // rather than a crash.
    EXPECT_FALSE(found);
    EXPECT_EQ(n, 0);
    EXPECT_NE(out.find("Error in CREATE TABLE\n"), std::string::npos) << out;
    // The checks look for fragments, because the text in the parentheses is a detail of the error
    // that the test leaves open.
    EXPECT_NE(out.find("Error initializing DB: " + _path + " ("), std::string::npos) << out;
    EXPECT_NE(out.find("Error in localStorage.setItem()\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Error in localStorage.getItem()\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Error in localStorage.length\n"), std::string::npos) << out;
    // The damaged file is reported, never replaced by a fresh database.
    localStorageFree();
    std::ifstream kept(_path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), std::string(4096, 'x'));
}

// Where the file cannot be made, opening says so once, naming the file; the calls then fail
// with their own lines.
TEST_F(LocalStorageTest, StoreThatCannotOpenSaysSoOnceWithItsPath) {
    // SQLite creates a missing file but not a missing folder, so this open has to fail.
    const std::string path = _dir + "/missing/jsb.sqlite";
    testing::internal::CaptureStdout();
    localStorageInit(path);
    std::string out = testing::internal::GetCapturedStdout();
    // Finding the text at position 0 means the output begins with it; together with the single
    // line break counted below, that one line is the entire output.
    EXPECT_EQ(out.find("Error initializing DB: cannot open " + path + " ("), 0u) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    testing::internal::CaptureStdout();
    localStorageSetItem("a", "1");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error in localStorage.setItem()\n");
}

// Files made before, in the rollback-journal mode or in the write-ahead mode with SQLite's usual
// 4 KiB pages, keep their rows, key order and page size and are in the write-ahead mode once
// opened; a new file starts in it, with 2 KiB pages.
TEST_F(LocalStorageTest, StoreKeepsAWriteAheadJournal) {
    auto query = [](sqlite3* db, const char* sql) {
        sqlite3_stmt* stmt = nullptr;
        std::string text = "<none>";
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
            text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        }
        sqlite3_finalize(stmt);
        return text;
    };
    struct Case {
        const char* made; // nullptr: no file before
        const char* keys; // key(0), key(1), ... after the store's own write of "new"
        const char* pageSize;
    };
    const Case cases[] = {
        {"PRAGMA journal_mode=DELETE;", "kept,other,new", "4096"},
        {"PRAGMA journal_mode=WAL;", "kept,other,new", "4096"},
        {nullptr, "new", "2048"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.made != nullptr ? c.made : "new file");
        // The journal and shared-memory files are removed with the database, since a journal left
        // from one case must not meet the database file of the next.
        for (const char* suffix : {"", "-wal", "-shm"}) {
            std::filesystem::remove(_path + suffix);
        }
        if (c.made != nullptr) {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(_path.c_str(), &db), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(db, c.made, nullptr, nullptr, nullptr), SQLITE_OK);
            // The statements fix the key order. "other" goes in first and "kept" second; REPLACE
            // then gives "other" a new row behind "kept", while UPDATE leaves "kept" where it is.
            // With the store's own write the order is kept, other, new.
            ASSERT_EQ(sqlite3_exec(db,
                                   "CREATE TABLE data (key TEXT PRIMARY KEY, value TEXT);"
                                   "INSERT INTO data VALUES ('other', 'x'), ('kept', 'no');"
                                   "REPLACE INTO data VALUES ('other', 'y');"
                                   "UPDATE data SET value = 'yes' WHERE key = 'kept';",
                                   nullptr, nullptr, nullptr),
                      SQLITE_OK);
            // Closing the last connection copies a write-ahead journal into the database, and the
            // write-ahead mode itself is recorded in the file, so the store meets it there.
            sqlite3_close(db);
        }
        testing::internal::CaptureStdout();
        localStorageInit(_path);
        localStorageSetItem("new", "1");
        // Switching an old file to the other journal mode is part of a normal open and must print
        // nothing.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(getItem("kept"), c.made != nullptr ? "yes" : "<absent>");
        EXPECT_EQ(getItem("new"), "1");
        std::string keys;
        for (int i = 0; i < length(); ++i) {
            keys += (i > 0 ? "," : "") + keyAt(i);
        }
        EXPECT_EQ(keys, c.keys);

        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(_path.c_str(), &other), SQLITE_OK);
        // A page size is settled when a database is first written, which is why the old files
        // still report 4096 and the new one 2048, while the journal mode is "wal" for them all.
        EXPECT_EQ(query(other, "PRAGMA journal_mode;"), "wal");
        EXPECT_EQ(query(other, "PRAGMA page_size;"), c.pageSize);
        EXPECT_EQ(query(other, "SELECT value FROM data WHERE key = 'new';"), "1");
        sqlite3_close(other);
        // Without this close the next case's init would be ignored and the store would go on with
        // the files that the case has just removed.
        localStorageFree();
    }
}

TEST_F(LocalStorageTest, CallsWithoutAStorePrintTheirErrors) {
    // Lambdas without captures convert to plain function pointers, so the table can hold the calls
    // next to the exact text they must print.
    struct Case {
        void (*call)();
        const char* message;
    };
    const Case cases[] = {
        {[] { localStorageSetItem("a", "1"); }, "Error in localStorage.setItem()\n"},
        {[] { std::string v; EXPECT_FALSE(localStorageGetItem("a", &v)); }, "Error in localStorage.getItem()\n"},
        {[] { localStorageRemoveItem("a"); }, "Error in localStorage.removeItem()\n"},
        {[] { localStorageClear(); }, "Error in localStorage.clear()\n"},
        {[] { EXPECT_EQ(keyAt(0), "<unset>"); }, "Error in localStorage.key(n)\n"},
        {[] { EXPECT_EQ(length(), 0); }, "Error in localStorage.length\n"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        // No init was made in this test. The whole output has to equal the message, so a call
        // prints its one line and nothing about opening a database.
        c.call();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
    }
}

} // namespace
