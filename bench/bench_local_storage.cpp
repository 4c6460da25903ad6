// Cost of sys.localStorage setItem/getItem called from a script loop against the same
// operations on raw SQLite (same schema, same prepared statements). The ratio line compares the
// in-memory databases, where the binding's cost shows. The file ratio compares the store on a
// database file, as scripts use it, with the same script loop on the in-memory store: what
// keeping the writes on the disk adds (target: at most 3). Its wall-time twin is printed for the
// record: it adds the waits for the disk (the write-ahead journal's checkpoints sync about every
// 500 writes) and follows the load on the machine. The file pair on raw SQLite is printed too.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "BenchRatio.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "local-storage/PMLocalStorage.h"
#include "scripting/js-bindings/manual/jsb_local_storage.h"

namespace {

constexpr int kOpsPerIteration = 200;
constexpr int kDistinctKeys = 50;

std::string g_folder;

// The store the binding uses: in memory ("") or the file at `path`.
void useScriptStore(const std::string& path) {
    pellum2d::localStorageFree();
    pellum2d::localStorageInit(path);
}

bool registerBench(se::Object* global) {
    // Opened first, the in-memory store is the one the binding keeps (it never opens twice).
    pellum2d::localStorageInit("");
    jsb_register_local_storage(global);
    se::ScriptEngine::getInstance()->evalString(
        "function runStorage(n, keys) {"
        "  var ls = sys.localStorage;"
        "  for (var i = 0; i < n; ++i) {"
        "    var k = 'key' + (i % keys);"
        "    ls.setItem(k, 'value' + i);"
        "    ls.getItem(k);"
        "  }"
        "}");
    return true;
}

struct RawStore {
    sqlite3* db = nullptr;
    sqlite3_stmt* update = nullptr;
    sqlite3_stmt* select = nullptr;

    bool open(const std::string& path) {
        if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return false;
        // The journal the store keeps on a file: the same disk work as the script's side.
        if (sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr) !=
            SQLITE_OK)
            return false;
        if (sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS data (key TEXT PRIMARY KEY, value TEXT);", nullptr,
                         nullptr, nullptr) != SQLITE_OK)
            return false;
        return sqlite3_prepare_v2(db, "REPLACE INTO data (key, value) VALUES (?, ?);", -1, &update, nullptr) ==
                   SQLITE_OK &&
               sqlite3_prepare_v2(db, "SELECT value FROM data WHERE key = ?;", -1, &select, nullptr) == SQLITE_OK;
    }

    void close() {
        sqlite3_finalize(update);
        sqlite3_finalize(select);
        sqlite3_close(db);
    }
};

RawStore g_raw;
RawStore g_rawDisk;

void runScriptStorage(benchmark::State& state) {
    se::Value fn;
    se::ScriptEngine::getInstance()->getGlobalObject()->getProperty("runStorage", &fn);
    se::ValueArray args{se::Value(kOpsPerIteration), se::Value(kDistinctKeys)};
    for (auto _ : state) {
        fn.toObject()->call(args, nullptr);
    }
    state.SetItemsProcessed(state.iterations() * kOpsPerIteration);
}

void BM_ScriptStorage(benchmark::State& state) {
    useScriptStore("");
    runScriptStorage(state);
}

void BM_ScriptStorageOnDisk(benchmark::State& state) {
    useScriptStore(g_folder + "/script.sqlite");
    runScriptStorage(state);
}

void runRawSqlite(benchmark::State& state, RawStore& store) {
    std::string value;
    for (auto _ : state) {
        for (int i = 0; i < kOpsPerIteration; ++i) {
            std::string key = "key" + std::to_string(i % kDistinctKeys);
            std::string newValue = "value" + std::to_string(i);
            sqlite3_bind_text(store.update, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(store.update, 2, newValue.data(), static_cast<int>(newValue.size()), SQLITE_TRANSIENT);
            sqlite3_step(store.update);
            sqlite3_reset(store.update);

            sqlite3_bind_text(store.select, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(store.select) == SQLITE_ROW) {
                value.assign(reinterpret_cast<const char*>(sqlite3_column_text(store.select, 0)),
                             sqlite3_column_bytes(store.select, 0));
            }
            sqlite3_reset(store.select);
            benchmark::DoNotOptimize(value);
        }
    }
    state.SetItemsProcessed(state.iterations() * kOpsPerIteration);
}

void BM_RawSqlite(benchmark::State& state) { runRawSqlite(state, g_raw); }

void BM_RawSqliteOnDisk(benchmark::State& state) { runRawSqlite(state, g_rawDisk); }

// Each pair side by side, so that its two cases run one after the other in every round: raw
// and script in memory, script in memory and on a file, script and raw on a file.
BENCHMARK(BM_RawSqlite)->MinTime(0.2)->Apply(pellum2d::bench::repeated);
BENCHMARK(BM_ScriptStorage)->MinTime(0.2)->Apply(pellum2d::bench::repeated);
BENCHMARK(BM_ScriptStorageOnDisk)->MinTime(0.2)->Apply(pellum2d::bench::repeated);
BENCHMARK(BM_RawSqliteOnDisk)->MinTime(0.2)->Apply(pellum2d::bench::repeated);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);

    char pattern[] = "/tmp/pellum-bench-XXXXXX";
    if (!mkdtemp(pattern)) {
        fprintf(stderr, "bench_local_storage: no folder for the database files\n");
        return 1;
    }
    g_folder = pattern;
    if (!g_raw.open(":memory:") || !g_rawDisk.open(g_folder + "/raw.sqlite")) {
        fprintf(stderr, "bench_local_storage: the raw database did not open\n");
        return 1;
    }

    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    engine->addRegisterCallback(registerBench);
    if (!engine->start()) {
        fprintf(stderr, "bench_local_storage: the script engine did not start\n");
        return 1;
    }
    pellum2d::bench::BenchRatio ratio("bench_local_storage", "BM_ScriptStorage", "BM_RawSqlite");
    ratio.run();
    ratio.printRatio("on-disk script storage / raw SQLite on disk (CPU time)", "BM_ScriptStorageOnDisk",
                     "BM_RawSqliteOnDisk", pellum2d::bench::Clock::Cpu);
    ratio.printRatio("on-disk script storage / raw SQLite on disk (wall time)", "BM_ScriptStorageOnDisk",
                     "BM_RawSqliteOnDisk", pellum2d::bench::Clock::Wall);
    ratio.printRatio("on-disk script storage / in-memory script storage (wall time)", "BM_ScriptStorageOnDisk",
                     "BM_ScriptStorage", pellum2d::bench::Clock::Wall);
    ratio.printRatio("bench_local_storage file ratio", "BM_ScriptStorageOnDisk", "BM_ScriptStorage",
                     pellum2d::bench::Clock::Cpu);
    engine->cleanup();
    g_raw.close();
    g_rawDisk.close();
    for (const char* base : {"/script.sqlite", "/raw.sqlite"}) {
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
            unlink((g_folder + base + suffix).c_str());
        }
    }
    rmdir(g_folder.c_str());
    return ratio.finish();
}
