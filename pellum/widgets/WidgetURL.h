// Addresses and local files as the web view and the video player see them: schemes, percent
// escapes, file URLs, and the game's own folders, the only ones local pages and videos are read
// from.
#pragma once

#include <string>
#include <vector>

namespace pellum2d {
namespace widgets {

// The scheme of an absolute address, as written ("" when there is none).
std::string urlScheme(const std::string& url);
// The address with its scheme in lower case, the form URL parsers (WebKit's, FFmpeg's) give it:
// schemes are case-insensitive, "HTTP://x/" is "http://x/".
std::string withLowerCaseScheme(const std::string& url);

// Percent escapes removed. False when an escape is malformed or the result is not UTF-8 (the
// address cannot be decoded).
bool percentDecode(const std::string& text, std::string* decoded);

// A file URL for an absolute path ("file:///a%20b/"), every byte outside the unreserved
// characters and "/" escaped.
std::string fileURLFromPath(const std::string& path);
// The path of a file URL without host, decoded and with "." and ".." resolved; false for
// anything else.
bool pathFromFileURL(const std::string& url, std::string* path);

// The bundle's resource folder (the game folder), absolute, ending with "/".
std::string bundleFolder();

// The game's folders: the bundle root and the writable folder (with the hot-update files), as
// absolute paths ending with "/", each once as given and once with its symbolic links
// resolved when that differs.
std::vector<std::string> gameFolders();
// Whether an absolute path lies inside one of them once its symbolic links are resolved (a file
// that does not exist is where its nearest existing folder is).
bool isInGameFolders(const std::string& path);
// Whether a file URL names a file of the game's folders: decoded once, then read with its links
// and ".." both ways a loader may read them (fileURLInsideFolders). The one rule for every local
// file a web page loads: the page itself, its frames and everything it pulls in.
bool isGameFileURL(const std::string& url);

} // namespace widgets
} // namespace pellum2d
