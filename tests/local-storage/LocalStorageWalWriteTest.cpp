// The local store's SQLite file layer, which joins the journal writes of a commit: two
// processes taking turns on one store see every write of the other through checkpoints and
// journal restarts, two writing at once lose nothing, a transaction that spilled pages and was
// rolled back never overwrites what another connection wrote after it, and values far larger
// than what the layer holds at once come back whole through another connection.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "local-storage/PMLocalStorage.h"
#include "StoreFolderTest.h"
#include "local-storage/PMWalWriteVfs.h"

namespace {

using namespace pellum2d;

std::string query(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    std::string text = "<none>";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW &&
        sqlite3_column_text(stmt, 0) != nullptr) {
        text.assign(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                    static_cast<size_t>(sqlite3_column_bytes(stmt, 0)));
    }
    sqlite3_finalize(stmt);
    return text;
}

class LocalStorageWalWriteTest : public StoreFolderTest {};

// Turn by turn, each process reads the value the other wrote last and writes the next one;
// enough turns that both processes checkpoint the journal and start it again on the way.
TEST_F(LocalStorageWalWriteTest, TwoProcessesTakingTurnsSeeEachOthersWrites) {
    constexpr int kTurns = 2400;
    constexpr int kKeys = 50;
    int toChild[2];
    int toParent[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(toParent), 0);
    // Made before the fork: the two processes then only open it, and no connection crosses it.
    localStorageInit(_path);
    localStorageSetItem("k0", "v0");
    localStorageFree();

    // Returns the number of turns whose previous write was not seen.
    auto play = [](int first, int readFd, int writeFd) {
        int missed = 0;
        char token = 0;
        for (int turn = first; turn < kTurns; turn += 2) {
            if (read(readFd, &token, 1) != 1) {
                return -1;
            }
            std::string seen;
            const std::string previous = std::to_string(turn - 1);
            if (!localStorageGetItem("k" + std::to_string((turn - 1) % kKeys), &seen) || seen != "v" + previous) {
                ++missed;
            }
            localStorageSetItem("k" + std::to_string(turn % kKeys), "v" + std::to_string(turn));
            if (write(writeFd, &token, 1) != 1) {
                return -1;
            }
        }
        return missed;
    };

    const pid_t child = fork();
    ASSERT_NE(child, -1);
    localStorageInit(_path);
    if (child == 0) {
        const int missed = play(1, toChild[0], toParent[1]);
        _exit(missed == 0 ? 0 : 1);
    }
    char token = 0;
    ASSERT_EQ(write(toChild[1], &token, 1), 1);
    const int missed = play(2, toParent[0], toChild[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(missed, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child missed writes of the parent";
    for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]}) {
        close(fd);
    }
    localStorageFree();

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(_path.c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    EXPECT_EQ(query(other, "PRAGMA integrity_check;"), "ok");
    EXPECT_EQ(query(other, "SELECT count(*) FROM data;"), std::to_string(kKeys));
    EXPECT_EQ(query(other, "SELECT value FROM data WHERE key = 'k" + std::to_string((kTurns - 1) % kKeys) + "';"),
              "v" + std::to_string(kTurns - 1));
    sqlite3_close(other);
}

// Two processes writing at the same moment, without taking turns: the one that finds the other
// holding the write lock waits for it, and no write is lost.
TEST_F(LocalStorageWalWriteTest, TwoProcessesWritingAtOnceLoseNothing) {
    constexpr int kWrites = 1500;
    localStorageInit(_path);
    localStorageSetItem("start", "0");
    localStorageFree();

    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    const std::string side = child == 0 ? "child" : "parent";
    localStorageInit(_path);
    if (child == 0) {
        char token = 0;
        if (read(ready[0], &token, 1) != 1) _exit(2);
    } else {
        close(ready[0]);
        ASSERT_EQ(write(ready[1], "x", 1), 1);
    }
    for (int i = 0; i < kWrites; ++i) {
        localStorageSetItem(side + std::to_string(i), std::to_string(i));
    }
    localStorageFree();
    if (child == 0) {
        _exit(0);
    }
    close(ready[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(_path.c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    EXPECT_EQ(query(other, "PRAGMA integrity_check;"), "ok");
    EXPECT_EQ(query(other, "SELECT count(*) FROM data WHERE key LIKE 'parent%';"), std::to_string(kWrites));
    EXPECT_EQ(query(other, "SELECT count(*) FROM data WHERE key LIKE 'child%';"), std::to_string(kWrites));
    sqlite3_close(other);
}

// A transaction larger than its page cache writes frames before its commit; rolled back, those
// frames are dead, and the next writer (here another connection) puts its own frames in their
// place. They stay there when the first connection writes again.
TEST_F(LocalStorageWalWriteTest, RolledBackSpillNeverOverwritesLaterFrames) {
    ASSERT_NE(walWriteVfsName(), nullptr);
    sqlite3* layered = nullptr;
    ASSERT_EQ(sqlite3_open_v2(_path.c_str(), &layered, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, walWriteVfsName()),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(layered,
                           "PRAGMA page_size=2048; PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                           "PRAGMA cache_size=8; CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3* plain = nullptr;
    ASSERT_EQ(sqlite3_open_v2(_path.c_str(), &plain, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);

    // With every page back in the database file, the rollback reads nothing from the journal.
    ASSERT_EQ(sqlite3_exec(layered,
                           "PRAGMA wal_checkpoint(TRUNCATE); BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20)"
                           " INSERT INTO t (v) SELECT hex(randomblob(700)) FROM n;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    int spills = 0;
    int highest = 0;
    ASSERT_EQ(sqlite3_db_status(layered, SQLITE_DBSTATUS_CACHE_SPILL, &spills, &highest, 0), SQLITE_OK);
    ASSERT_GT(spills, 0) << "the transaction never wrote frames before its commit";
    ASSERT_EQ(sqlite3_exec(layered, "ROLLBACK;", nullptr, nullptr, nullptr), SQLITE_OK);

    ASSERT_EQ(sqlite3_exec(plain,
                           "INSERT INTO t (id, v) VALUES (1, 'one'), (2, 'two'), (3, 'three');"
                           "INSERT INTO t (id, v) VALUES (4, 'four');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(layered, "INSERT INTO t (id, v) VALUES (5, 'five');", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(plain);
    sqlite3_close(layered);

    sqlite3* fresh = nullptr;
    ASSERT_EQ(sqlite3_open_v2(_path.c_str(), &fresh, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    EXPECT_EQ(query(fresh, "PRAGMA integrity_check;"), "ok");
    EXPECT_EQ(query(fresh, "SELECT group_concat(v, ',') FROM (SELECT v FROM t ORDER BY id);"),
              "one,two,three,four,five");
    sqlite3_close(fresh);
}

// Values from empty to several times the page cache: each comes back whole, to the store and to
// a connection of the unix layer, and a value replaced by a short one leaves a sound file.
TEST_F(LocalStorageWalWriteTest, ValuesOfEverySizeComeBackWhole) {
    localStorageInit(_path);
    const size_t sizes[] = {0, 1, 2000, 2049, 70000, 300000, 6000000};
    for (size_t size : sizes) {
        std::string value(size, 'x');
        for (size_t i = 0; i < size; i += 997) {
            value[i] = static_cast<char>('a' + i % 26);
        }
        const std::string key = "size" + std::to_string(size);
        localStorageSetItem(key, value);
        std::string back;
        ASSERT_TRUE(localStorageGetItem(key, &back)) << size;
        EXPECT_EQ(back, value) << size;

        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open_v2(_path.c_str(), &other, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        EXPECT_EQ(query(other, "SELECT value FROM data WHERE key = '" + key + "';"), value) << size;
        sqlite3_close(other);
        localStorageSetItem(key, "short");
    }
    localStorageFree();
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(_path.c_str(), &other, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    EXPECT_EQ(query(other, "PRAGMA integrity_check;"), "ok");
    EXPECT_EQ(query(other, "SELECT count(*) FROM data WHERE value = 'short';"), std::to_string(std::size(sizes)));
    sqlite3_close(other);
}

} // namespace
