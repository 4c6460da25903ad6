// The local store's SQLite file layer (PMWalWriteVfs.h): SQLite's "unix" layer with the
// write-ahead journal's appends joined.
//
// SQLite appends a frame to the journal as two writes, its 24-byte header and then the page, so
// a commit of n pages is 2n system calls, and each costs more than the bytes it copies. Here the
// frames appended at the end of the journal are held in memory and written in one call as soon
// as the commit frame (the one whose header carries the database size) is complete, inside that
// same write call: a failure is still the failure of the commit, and the commit is in the file
// (on its way to the disk) when sqlite3_step returns, as with the unix layer.
//
// Held bytes never outlive what could read or replace them. Anything else done to the journal
// (a read, a write elsewhere, a sync, its size, a truncation, closing it) writes them first, and
// so does every lock change and memory barrier of the database the journal belongs to: frames
// reach other connections only through the journal's index, which SQLite updates under the
// write lock, after a barrier. Frames held for a transaction that spilled pages before its
// commit and was then rolled back are written when that lock is released, where SQLite would
// have written them, and never after another writer could have used that part of the file.
// Rewrites of frames already in the file (SQLite fixes checksums that way) go straight through.
#include "local-storage/PMWalWriteVfs.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <vector>

namespace pellum2d {

namespace {

// The size of a frame header in SQLite's write-ahead journal format; bytes 4-7 hold the database
// size in pages in a commit frame and zero in every other frame.
constexpr int kFrameHeaderBytes = 24;
// Held frames go to the file once they reach this size: a large transaction is written in
// pieces of about this size, the last one with its commit frame.
constexpr size_t kMaxHeldBytes = 64 * 1024;

struct LayerFile {
    sqlite3_file base; // what SQLite sees: first, so that the two pointers are the same
    sqlite3_file* real = nullptr;
    // The database file: the name SQLite opened it with. Its journal is opened with a name from
    // the same allocation, and sqlite3_filename_database() of that name gives this pointer back.
    const char* databaseName = nullptr;
    // Database file <-> its write-ahead journal, while both are open.
    LayerFile* partner = nullptr;
    bool wal = false; // this is a write-ahead journal
    // The journal's held frames: bytes for the file at heldOffset.
    std::vector<unsigned char> held;
    sqlite3_int64 heldOffset = 0;
    bool awaitingPage = false; // the held bytes end with a frame header
    bool commitFrame = false;  // ... of a commit frame
    // The end of the frames written through this handle since the journal last started again:
    // a frame header before it rewrites a frame rather than adding one. After another process
    // started the journal again, this handle's frames go straight through until they pass it or
    // this handle starts the journal itself: slower for a while, never wrong.
    sqlite3_int64 appendEnd = 0;
    // A write of held frames that failed where no caller could hear it (a lock change): the
    // next write to the journal reports it, so that a commit never succeeds over a hole.
    int unheardFailure = SQLITE_OK;
};

// The underlying file lives right after the layer's part of SQLite's allocation.
constexpr size_t kRealOffset = (sizeof(LayerFile) + 15) & ~static_cast<size_t>(15);

sqlite3_vfs* _under = nullptr;
sqlite3_vfs _layer;
sqlite3_io_methods _methods[3]; // by the underlying file's methods version, 1 to 3

// The open database files, for their journals to find them.
std::mutex _filesMutex;
std::vector<LayerFile*> _databases;

LayerFile* layerOf(sqlite3_file* file) { return reinterpret_cast<LayerFile*>(file); }
sqlite3_file* realOf(sqlite3_file* file) { return layerOf(file)->real; }

int writeHeld(LayerFile* journal) {
    if (journal->held.empty()) {
        return SQLITE_OK;
    }
    const int rc = journal->real->pMethods->xWrite(journal->real, journal->held.data(),
                                                   static_cast<int>(journal->held.size()), journal->heldOffset);
    journal->held.clear();
    journal->awaitingPage = false;
    return rc;
}

// Before the database's locks or index change: the journal's frames are in the file. The lock
// change or barrier goes ahead whatever the write gives (a failed lock release would hold the
// lock); a commit's own write failure has already been reported by its write call.
void writeJournalOf(sqlite3_file* database) {
    LayerFile* journal = layerOf(database)->wal ? nullptr : layerOf(database)->partner;
    if (journal != nullptr && !journal->held.empty()) {
        const int rc = writeHeld(journal);
        if (rc != SQLITE_OK) {
            journal->unheardFailure = rc;
        }
    }
}

// For the journal's own operations other than appends: held frames go first.
int writeHeldOf(sqlite3_file* file) {
    LayerFile* f = layerOf(file);
    return f->wal ? writeHeld(f) : SQLITE_OK;
}

int layerClose(sqlite3_file* file) {
    LayerFile* f = layerOf(file);
    writeJournalOf(file);
    const int written = writeHeldOf(file);
    {
        std::lock_guard<std::mutex> lock(_filesMutex);
        if (f->partner != nullptr) {
            f->partner->partner = nullptr;
        }
        _databases.erase(std::remove(_databases.begin(), _databases.end(), f), _databases.end());
    }
    const int closed = f->real->pMethods->xClose(f->real);
    f->~LayerFile();
    return written != SQLITE_OK ? written : closed;
}

int layerRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
    const int rc = writeHeldOf(file);
    if (rc != SQLITE_OK) {
        return rc;
    }
    return realOf(file)->pMethods->xRead(realOf(file), buffer, amount, offset);
}

int layerWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
    LayerFile* f = layerOf(file);
    sqlite3_file* real = f->real;
    // Frames are held only while the database file can write them before its locks change.
    if (!f->wal || f->partner == nullptr) {
        return real->pMethods->xWrite(real, data, amount, offset);
    }
    if (f->unheardFailure != SQLITE_OK) {
        const int failure = f->unheardFailure;
        f->unheardFailure = SQLITE_OK;
        return failure;
    }
    const bool continues =
        !f->held.empty() && offset == f->heldOffset + static_cast<sqlite3_int64>(f->held.size());
    const bool page = continues && f->awaitingPage;
    const bool header =
        !f->awaitingPage && amount == kFrameHeaderBytes && offset >= f->appendEnd && (f->held.empty() || continues);
    // The journal's own header, at the start: the frames start again after it.
    if (offset == 0) {
        f->appendEnd = 0;
    }
    f->appendEnd = std::max(f->appendEnd, offset + amount);

    if (!page && !header) {
        const int rc = writeHeld(f);
        if (rc != SQLITE_OK) {
            return rc;
        }
        return real->pMethods->xWrite(real, data, amount, offset);
    }
    if (header && f->held.size() >= kMaxHeldBytes) {
        const int rc = writeHeld(f);
        if (rc != SQLITE_OK) {
            return rc;
        }
    }
    if (f->held.empty()) {
        f->heldOffset = offset;
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    f->held.insert(f->held.end(), bytes, bytes + amount);
    if (header) {
        f->awaitingPage = true;
        f->commitFrame = (bytes[4] | bytes[5] | bytes[6] | bytes[7]) != 0;
        return SQLITE_OK;
    }
    f->awaitingPage = false;
    return f->commitFrame ? writeHeld(f) : SQLITE_OK;
}

int layerTruncate(sqlite3_file* file, sqlite3_int64 size) {
    const int rc = writeHeldOf(file);
    return rc != SQLITE_OK ? rc : realOf(file)->pMethods->xTruncate(realOf(file), size);
}

int layerSync(sqlite3_file* file, int flags) {
    const int rc = writeHeldOf(file);
    return rc != SQLITE_OK ? rc : realOf(file)->pMethods->xSync(realOf(file), flags);
}

int layerFileSize(sqlite3_file* file, sqlite3_int64* size) {
    const int rc = writeHeldOf(file);
    return rc != SQLITE_OK ? rc : realOf(file)->pMethods->xFileSize(realOf(file), size);
}

int layerLock(sqlite3_file* file, int level) {
    writeJournalOf(file);
    return realOf(file)->pMethods->xLock(realOf(file), level);
}

int layerUnlock(sqlite3_file* file, int level) {
    writeJournalOf(file);
    return realOf(file)->pMethods->xUnlock(realOf(file), level);
}

int layerCheckReservedLock(sqlite3_file* file, int* reserved) {
    return realOf(file)->pMethods->xCheckReservedLock(realOf(file), reserved);
}

int layerFileControl(sqlite3_file* file, int op, void* arg) {
    const int rc = writeHeldOf(file);
    return rc != SQLITE_OK ? rc : realOf(file)->pMethods->xFileControl(realOf(file), op, arg);
}

int layerSectorSize(sqlite3_file* file) { return realOf(file)->pMethods->xSectorSize(realOf(file)); }

int layerDeviceCharacteristics(sqlite3_file* file) {
    return realOf(file)->pMethods->xDeviceCharacteristics(realOf(file));
}

int layerShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** memory) {
    return realOf(file)->pMethods->xShmMap(realOf(file), region, size, extend, memory);
}

int layerShmLock(sqlite3_file* file, int offset, int n, int flags) {
    writeJournalOf(file);
    return realOf(file)->pMethods->xShmLock(realOf(file), offset, n, flags);
}

void layerShmBarrier(sqlite3_file* file) {
    writeJournalOf(file);
    realOf(file)->pMethods->xShmBarrier(realOf(file));
}

int layerShmUnmap(sqlite3_file* file, int deleteFlag) {
    writeJournalOf(file);
    return realOf(file)->pMethods->xShmUnmap(realOf(file), deleteFlag);
}

int layerFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** page) {
    return realOf(file)->pMethods->xFetch(realOf(file), offset, amount, page);
}

int layerUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* page) {
    return realOf(file)->pMethods->xUnfetch(realOf(file), offset, page);
}

int layerOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    auto* f = new (file) LayerFile();
    f->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + kRealOffset);
    std::memset(f->real, 0, static_cast<size_t>(_under->szOsFile));
    const int rc = _under->xOpen(_under, name, f->real, flags, outFlags);
    if (rc != SQLITE_OK) {
        if (f->real->pMethods != nullptr) {
            f->real->pMethods->xClose(f->real);
        }
        f->~LayerFile();
        file->pMethods = nullptr;
        return rc;
    }
    const int version = std::clamp(f->real->pMethods->iVersion, 1, 3);
    file->pMethods = &_methods[version - 1];
    // Without memory for the list or the frames, the file is the unix layer's alone: a journal
    // that finds no database file writes straight through.
    try {
        std::lock_guard<std::mutex> lock(_filesMutex);
        if ((flags & SQLITE_OPEN_MAIN_DB) != 0 && name != nullptr) {
            _databases.push_back(f);
            f->databaseName = name;
        } else if ((flags & SQLITE_OPEN_WAL) != 0 && name != nullptr) {
            f->wal = true;
            const char* database = sqlite3_filename_database(name);
            for (LayerFile* candidate : _databases) {
                if (candidate->databaseName == database && candidate->partner == nullptr) {
                    // Room for the most ever held (a header past the limit and its page of at most
                    // 64 KiB), so that holding never allocates.
                    f->held.reserve(kMaxHeldBytes + kFrameHeaderBytes + 65536);
                    candidate->partner = f;
                    f->partner = candidate;
                    break;
                }
            }
        }
    } catch (const std::exception&) {
    }
    return SQLITE_OK;
}

// Everything but opening a file is the underlying layer's.
int layerDelete(sqlite3_vfs*, const char* name, int syncDir) { return _under->xDelete(_under, name, syncDir); }
int layerAccess(sqlite3_vfs*, const char* name, int flags, int* result) {
    return _under->xAccess(_under, name, flags, result);
}
int layerFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    return _under->xFullPathname(_under, name, size, out);
}
void* layerDlOpen(sqlite3_vfs*, const char* name) { return _under->xDlOpen(_under, name); }
void layerDlError(sqlite3_vfs*, int size, char* message) { _under->xDlError(_under, size, message); }
void (*layerDlSym(sqlite3_vfs*, void* library, const char* symbol))(void) {
    return _under->xDlSym(_under, library, symbol);
}
void layerDlClose(sqlite3_vfs*, void* library) { _under->xDlClose(_under, library); }
int layerRandomness(sqlite3_vfs*, int size, char* out) { return _under->xRandomness(_under, size, out); }
int layerSleep(sqlite3_vfs*, int microseconds) { return _under->xSleep(_under, microseconds); }
int layerCurrentTime(sqlite3_vfs*, double* now) { return _under->xCurrentTime(_under, now); }
int layerGetLastError(sqlite3_vfs*, int size, char* message) { return _under->xGetLastError(_under, size, message); }
int layerCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* now) { return _under->xCurrentTimeInt64(_under, now); }
int layerSetSystemCall(sqlite3_vfs*, const char* name, sqlite3_syscall_ptr call) {
    return _under->xSetSystemCall(_under, name, call);
}
sqlite3_syscall_ptr layerGetSystemCall(sqlite3_vfs*, const char* name) { return _under->xGetSystemCall(_under, name); }
const char* layerNextSystemCall(sqlite3_vfs*, const char* name) { return _under->xNextSystemCall(_under, name); }

const char* registerLayer() {
    if (sqlite3_initialize() != SQLITE_OK) {
        return nullptr;
    }
    _under = sqlite3_vfs_find("unix");
    // The file methods only ever reach the calls of the version the unix layer has had since
    // SQLite 3.7.17 (memory-mapped pages); its layer methods are as old.
    if (_under == nullptr || _under->iVersion < 3) {
        return nullptr;
    }
    for (int i = 0; i < 3; ++i) {
        _methods[i] = sqlite3_io_methods{i + 1,
                                         layerClose,
                                         layerRead,
                                         layerWrite,
                                         layerTruncate,
                                         layerSync,
                                         layerFileSize,
                                         layerLock,
                                         layerUnlock,
                                         layerCheckReservedLock,
                                         layerFileControl,
                                         layerSectorSize,
                                         layerDeviceCharacteristics,
                                         layerShmMap,
                                         layerShmLock,
                                         layerShmBarrier,
                                         layerShmUnmap,
                                         layerFetch,
                                         layerUnfetch};
    }
    _layer = sqlite3_vfs{3,
                         static_cast<int>(kRealOffset) + _under->szOsFile,
                         _under->mxPathname,
                         nullptr,
                         "pellum-wal",
                         nullptr,
                         layerOpen,
                         layerDelete,
                         layerAccess,
                         layerFullPathname,
                         layerDlOpen,
                         layerDlError,
                         layerDlSym,
                         layerDlClose,
                         layerRandomness,
                         layerSleep,
                         layerCurrentTime,
                         layerGetLastError,
                         layerCurrentTimeInt64,
                         layerSetSystemCall,
                         layerGetSystemCall,
                         layerNextSystemCall};
    return sqlite3_vfs_register(&_layer, 0) == SQLITE_OK ? _layer.zName : nullptr;
}

} // namespace

const char* walWriteVfsName() {
    static const char* const name = registerLayer();
    return name;
}

} // namespace pellum2d
