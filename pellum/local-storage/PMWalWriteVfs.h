// The file layer the local store opens its database file through: SQLite's own "unix" layer,
// except that the frames a transaction appends to the write-ahead journal reach the file in one
// write instead of two per page. Locks, syncs and every other file operation are the unix
// layer's, unchanged, so other processes and other connections on the same file see no
// difference.
#pragma once

namespace pellum2d {

// The layer's name for sqlite3_open_v2, registered (not as the default) on first use; nullptr
// when SQLite has no "unix" layer to build on, in which case the default layer serves.
const char* walWriteVfsName();

} // namespace pellum2d
