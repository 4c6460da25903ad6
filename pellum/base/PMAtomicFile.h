// Whole-file writes that never leave a partial file behind: the file service, image saving,
// crash reports, the notification store and screenshots all write this way.
#pragma once

#include <cstddef>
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

} // namespace pellum2d
