// Whether a local file a web page names stays inside a set of folders. Plain C++ and POSIX with
// no engine services, so that the same rule runs in the game (navigations) and inside the web
// engine's page process (every request a page makes).
#pragma once

#include <string>
#include <vector>

namespace pellum2d {
namespace widgets {

// The path with one "/" at its end.
std::string withTrailingSlash(std::string path);
// The path with every link, "." and ".." resolved by the kernel; "" when it does not exist.
std::string realPathOf(const std::string& path);
// "." and ".." of an absolute path resolved lexically; ".." at the root stays at the root.
std::string lexicallyNormal(const std::string& path);
// The path a file URL without host names, decoded once, with its "." and ".." left as they are;
// false for anything else (another scheme, a host, a malformed escape, a NUL byte).
bool rawPathFromFileURL(const std::string& url, std::string* path);

// Whether an absolute path, read as the kernel reads it (links first, then ".."), lies inside
// one of `folders` (absolute; their links resolved too). A file that does not exist is where its
// nearest existing folder is; a ".." below that folder, and a link that leads nowhere, are
// refused.
bool isInsideFolders(const std::string& path, const std::vector<std::string>& folders);

// Whether a file URL names a file inside `folders`: decoded, then both the kernel's reading and
// the lexical one (GLib's, which drops ".." before it follows links) must stay inside.
bool fileURLInsideFolders(const std::string& url, const std::vector<std::string>& folders);

} // namespace widgets
} // namespace pellum2d
