// The local-storage store on SQLite: one connection, one table `data (key, value)` and six
// statements prepared once. Keys and values only ever reach SQLite as bound parameters.
#include "local-storage/PMLocalStorage.h"

#include <sqlite3.h>

#include "base/PMLog.h"
#include "local-storage/PMWalWriteVfs.h"

namespace pellum2d {

namespace {

bool _initialized = false;
sqlite3* _db = nullptr;
sqlite3_stmt* _stmt_select = nullptr;
sqlite3_stmt* _stmt_update = nullptr;
sqlite3_stmt* _stmt_remove = nullptr;
sqlite3_stmt* _stmt_clear = nullptr;
sqlite3_stmt* _stmt_key = nullptr;
sqlite3_stmt* _stmt_count = nullptr;

// SQLite copies the bytes at binding, so callers' strings need not outlive the call.
int bindText(sqlite3_stmt* stmt, int position, const std::string& text) {
    return sqlite3_bind_text64(stmt, position, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

bool stepFinished(int rc) { return rc == SQLITE_ROW || rc == SQLITE_DONE; }

// Column 0 of the current row, all of its bytes; false for SQL NULL.
bool readText(sqlite3_stmt* stmt, std::string* out) {
    const unsigned char* text = sqlite3_column_text(stmt, 0);
    if (text == nullptr) {
        return false;
    }
    out->assign(reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_column_bytes(stmt, 0)));
    return true;
}

bool prepare(const char* sql, sqlite3_stmt** stmt) {
    if (_db == nullptr) {
        *stmt = nullptr;
        return false;
    }
    return sqlite3_prepare_v2(_db, sql, -1, stmt, nullptr) == SQLITE_OK && *stmt != nullptr;
}

void finalize(sqlite3_stmt*& stmt) {
    sqlite3_finalize(stmt);
    stmt = nullptr;
}

// Half-size pages for a new file. Every write rewrites whole pages (the row's and its key's),
// appends them to the journal with a checksum over each, and the journal's checkpoints write
// them to the disk again, so a store of short strings pays per byte of page, not of value: at
// 2 KiB a setItem+getItem pair of short strings costs about a fifth less than at SQLite's usual
// 4 KiB, while values of tens of kilobytes cost the same (their pages are full either way). Only
// a file that has no pages yet takes it: an existing file keeps the size it was made with.
void setPageSize() { sqlite3_exec(_db, "PRAGMA page_size=2048;", nullptr, nullptr, nullptr); }

// Write-ahead journal with normal sync: a write is one append to the journal and no wait for
// the disk, survives a crash of the program, and after a power loss the file is still
// consistent (only the last writes may be missing). A rollback journal with full sync waits for
// the disk several times per write, milliseconds each. The journal mode is kept in the file, so
// a store made in the old mode is converted the first time it opens here.
void setJournalMode(const char* fullPath) {
    // A file that is no database fails here already; the table's creation reports it.
    sqlite3_stmt* stmt = nullptr;
    std::string mode;
    const bool ran = prepare("PRAGMA journal_mode=WAL;", &stmt) && sqlite3_step(stmt) == SQLITE_ROW &&
                     readText(stmt, &mode);
    sqlite3_finalize(stmt);
    if (!ran) {
        return;
    }
    // An in-memory store keeps its journal in memory: nothing to change there.
    if (mode != "wal" && mode != "memory") {
        log("localStorage: no write-ahead journal for %s (journal mode %s)", fullPath, mode.c_str());
    }
    sqlite3_exec(_db, "PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
}

} // namespace

void localStorageInit(const std::string& fullPath) {
    if (_initialized) {
        return;
    }
    const char* path = fullPath.empty() ? ":memory:" : fullPath.c_str();
    // A file goes through the layer that joins each commit's journal writes into one.
    const char* vfs = fullPath.empty() ? nullptr : walWriteVfsName();
    const bool opened = sqlite3_open_v2(path, &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, vfs) == SQLITE_OK;
    if (!opened) {
        // Said once, with where and why: every later call fails with its own line.
        log("Error initializing DB: cannot open %s (%s)", path,
            _db != nullptr ? sqlite3_errmsg(_db) : "out of memory");
        sqlite3_close_v2(_db);
        _db = nullptr;
        _initialized = true;
        return;
    }
    if (!fullPath.empty()) {
        // Another process on the same folder holds the write lock for the few microseconds of
        // its own write: wait for it rather than lose this one.
        sqlite3_busy_timeout(_db, 2000);
        setPageSize();
    }
    setJournalMode(path);

    sqlite3_stmt* create = nullptr;
    if (prepare("CREATE TABLE IF NOT EXISTS data (key TEXT PRIMARY KEY, value TEXT);", &create)) {
        int rc = sqlite3_step(create);
        if (rc != SQLITE_DONE && rc != SQLITE_OK) {
            log("Error in CREATE TABLE");
        }
    } else {
        log("Error in CREATE TABLE");
    }
    sqlite3_finalize(create);

    bool ok = prepare("SELECT value FROM data WHERE key = ?;", &_stmt_select);
    ok = prepare("REPLACE INTO data (key, value) VALUES (?, ?);", &_stmt_update) && ok;
    ok = prepare("DELETE FROM data WHERE key = ?;", &_stmt_remove) && ok;
    ok = prepare("DELETE FROM data;", &_stmt_clear) && ok;
    ok = prepare("SELECT key FROM data ORDER BY rowid ASC;", &_stmt_key) && ok;
    ok = prepare("SELECT count(*) FROM data;", &_stmt_count) && ok;
    if (!ok) {
        log("Error initializing DB: %s (%s)", path, sqlite3_errmsg(_db));
    }
    _initialized = true;
}

void localStorageFree() {
    if (!_initialized) {
        return;
    }
    finalize(_stmt_select);
    finalize(_stmt_remove);
    finalize(_stmt_update);
    finalize(_stmt_clear);
    finalize(_stmt_key);
    finalize(_stmt_count);
    sqlite3_close_v2(_db);
    _db = nullptr;
    _initialized = false;
}

void localStorageSetItem(const std::string& key, const std::string& value) {
    if (_stmt_update == nullptr) {
        log("Error in localStorage.setItem()");
        return;
    }
    bool ok = bindText(_stmt_update, 1, key) == SQLITE_OK;
    ok = bindText(_stmt_update, 2, value) == SQLITE_OK && ok;
    ok = ok && sqlite3_step(_stmt_update) == SQLITE_DONE;
    ok = sqlite3_reset(_stmt_update) == SQLITE_OK && ok;
    if (!ok) {
        log("Error in localStorage.setItem()");
    }
}

bool localStorageGetItem(const std::string& key, std::string* outValue) {
    if (_stmt_select == nullptr) {
        log("Error in localStorage.getItem()");
        return false;
    }
    sqlite3_reset(_stmt_select);
    int rc = bindText(_stmt_select, 1, key);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(_stmt_select);
    }
    bool found = false;
    if (!stepFinished(rc)) {
        log("Error in localStorage.getItem()");
    } else if (rc == SQLITE_ROW) {
        found = readText(_stmt_select, outValue);
    }
    // A statement left on a row keeps a read lock on the file until the next call.
    sqlite3_reset(_stmt_select);
    return found;
}

void localStorageRemoveItem(const std::string& key) {
    if (_stmt_remove == nullptr) {
        log("Error in localStorage.removeItem()");
        return;
    }
    bool ok = bindText(_stmt_remove, 1, key) == SQLITE_OK;
    ok = ok && sqlite3_step(_stmt_remove) == SQLITE_DONE;
    ok = sqlite3_reset(_stmt_remove) == SQLITE_OK && ok;
    if (!ok) {
        log("Error in localStorage.removeItem()");
    }
}

void localStorageClear() {
    if (_stmt_clear == nullptr) {
        log("Error in localStorage.clear()");
        return;
    }
    bool ok = sqlite3_step(_stmt_clear) == SQLITE_DONE;
    ok = sqlite3_reset(_stmt_clear) == SQLITE_OK && ok;
    if (!ok) {
        log("Error in localStorage.clear()");
    }
}

void localStorageGetKey(int index, std::string* outKey) {
    if (index < 0) {
        log("Error in input localStorage index Less than zero");
        return;
    }
    if (_stmt_key == nullptr) {
        log("Error in localStorage.key(n)");
        return;
    }
    sqlite3_reset(_stmt_key);
    int rc = sqlite3_step(_stmt_key);
    bool walked = false;
    while (rc == SQLITE_ROW) {
        if (index == 0) {
            readText(_stmt_key, outKey);
            sqlite3_reset(_stmt_key);
            return;
        }
        // A failure once rows have come ends the walk as if the rows had run out.
        rc = sqlite3_step(_stmt_key);
        walked = true;
        --index;
    }
    sqlite3_reset(_stmt_key);
    if (rc != SQLITE_DONE && !walked) {
        log("Error in localStorage.key(n)");
    }
}

void localStorageGetLength(int& outLength) {
    if (_stmt_count == nullptr) {
        log("Error in localStorage.length");
        outLength = 0;
        return;
    }
    sqlite3_reset(_stmt_count);
    int rc = sqlite3_step(_stmt_count);
    if (!stepFinished(rc)) {
        log("Error in localStorage.length");
        outLength = 0;
    } else {
        outLength = rc == SQLITE_ROW ? sqlite3_column_int(_stmt_count, 0) : 0;
    }
    sqlite3_reset(_stmt_count);
}

} // namespace pellum2d
