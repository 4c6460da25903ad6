// Checks for relative paths that come from a downloaded manifest or archive before they are
// joined to a local folder, so that a remote file can never be written outside that folder.
#pragma once

#include <string>

namespace pellum2d {
namespace extension {

// True for a plain relative path: not empty, no leading "/", no "..", "." or empty
// segments other than a trailing "/", no backslash, NUL, ":" (drive letters and URL forms).
bool isSafeRelativePath(const std::string& path);

// True when `relative` is safe and root + relative, with the symbolic links of its existing
// folders resolved, still lies inside root (which must exist).
bool isConfinedPath(const std::string& root, const std::string& relative);

} // namespace extension
} // namespace pellum2d
