// Where downloaded files may go. Paths from a manifest, an archive or a script are checked here
// before they are joined to a local folder, so that a remote file or a script's storage path can
// never reach outside the folder meant for it; relative storage paths live in the writable folder.
#pragma once

#include <string>

namespace pellum2d {
namespace network {

// True for a plain relative path: not empty, no leading "/", no "..", "." or empty
// segments other than a trailing "/", no backslash, NUL, ":" (drive letters and URL forms).
bool isSafeRelativePath(const std::string& path);

// True when `relative` is safe and root + relative, with the symbolic links of its existing
// folders resolved, still lies inside root (which must exist).
bool isConfinedPath(const std::string& root, const std::string& relative);

// The writable folder with a final "/", or empty when there is none.
std::string writableFolder();

// A storage path as a file will be written: a relative path joined to the writable folder (it
// must be a safe relative path), an absolute one as it is. Empty when the path cannot be used.
std::string resolveStoragePath(const std::string& path);

// True when a script may have a file written at `path`: a safe relative path, or an absolute
// path inside the writable folder; not the folder itself, not an existing folder.
bool isWritableStoragePath(const std::string& path);

// True when `suffix` only lengthens a file's name: no path separator, no "..", no NUL.
bool isFileNameSuffix(const std::string& suffix);

} // namespace network
} // namespace pellum2d
