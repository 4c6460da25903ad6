// Whole-file writes that never leave a partial file behind: the file service, image saving,
// crash reports, the notification store and screenshots all write this way.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace pellum2d {

// Writes `size` bytes to a new temporary file in the folder of `path`, then renames it over
// `path`, so that a failed or interrupted write leaves whatever was there before. The file
// keeps the permissions of the file it replaces; a new file gets those of a plain creation.
// A symbolic link is followed: its target is written and the link stays. An existing file
// without write permission is refused (EACCES).
// On failure the temporary file is removed, false is returned and, when `error` is given, it
// receives the errno value of the step that failed. Logs nothing: callers say what failed.
bool writeFileAtomically(const std::string& path, const void* bytes, size_t size, int* error = nullptr);

// The same for a file too large to build in memory first: `fill` writes the bytes to the open
// temporary file (its descriptor, which it must not close) and returns false, with errno set,
// to give up. With `sync` false the bytes are not forced to the disk before the rename: a
// process that dies still leaves the old file or the whole new one, but a machine that loses
// power may keep neither; for files that only record progress and are written again and again.
bool writeFileAtomically(const std::string& path, const std::function<bool(int fd)>& fill, bool sync,
                         int* error = nullptr);

} // namespace pellum2d
