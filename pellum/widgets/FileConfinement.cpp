// The rule that keeps the local files of web pages inside the game's folders.
#include "widgets/FileConfinement.h"

#include "base/PMPercentEncoding.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>

namespace pellum2d {
namespace widgets {

namespace {

bool hasDotDot(const std::string& rest)
{
    return rest == ".." || rest.compare(0, 3, "../") == 0 || rest.find("/../") != std::string::npos ||
           (rest.size() >= 3 && rest.compare(rest.size() - 3, 3, "/..") == 0);
}

} // namespace

std::string withTrailingSlash(std::string path)
{
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

std::string realPathOf(const std::string& path)
{
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

std::string lexicallyNormal(const std::string& path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out;
    for (const auto& part : parts) out += "/" + part;
    if (out.empty() || (!path.empty() && path.back() == '/' && out != "/")) out += "/";
    return out.empty() ? "/" : out;
}

bool rawPathFromFileURL(const std::string& url, std::string* path)
{
    // The scheme in any case: URL parsers lower it.
    static const std::string prefix = "file://";
    if (url.size() < prefix.size() + 1 || url[prefix.size()] != '/') return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        const char c = url[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != prefix[i]) return false;
    }
    std::string rest = url.substr(prefix.size());
    // Neither query nor fragment names a file.
    const size_t end = rest.find_first_of("?#");
    if (end != std::string::npos) rest.resize(end);
    std::string decoded;
    if (!percentDecodeBytes(rest, &decoded) || decoded.find('\0') != std::string::npos) return false;
    *path = std::move(decoded);
    return true;
}

bool isInsideFolders(const std::string& path, const std::vector<std::string>& folders)
{
    if (path.empty() || path[0] != '/') return false;
    // A file that does not exist (yet) is where its nearest existing folder is.
    std::string existing = path;
    std::string rest;
    std::string real = realPathOf(existing);
    while (real.empty() && existing.size() > 1) {
        // There, yet not resolvable: a link to nothing (yet) or a loop, which the loader would
        // follow wherever it comes to point.
        struct stat entry;
        if (lstat(existing.c_str(), &entry) == 0) return false;
        while (existing.size() > 1 && existing.back() == '/') existing.pop_back();
        const size_t slash = existing.rfind('/');
        rest = existing.substr(slash + 1) + (rest.empty() ? "" : "/" + rest);
        existing.resize(slash == 0 ? 1 : slash);
        real = realPathOf(existing);
    }
    // Climbing out of a folder that is not there: nothing can be opened that way, and nothing
    // is let through.
    if (real.empty() || hasDotDot(rest)) return false;
    if (!rest.empty()) real = withTrailingSlash(real) + rest;
    for (const std::string& folder : folders) {
        if (folder.empty() || folder[0] != '/') continue;
        const std::string folderReal = withTrailingSlash(realPathOf(folder));
        // The folder itself, or anything below it.
        if (folderReal.size() > 1 && (real + "/").compare(0, folderReal.size(), folderReal) == 0) return true;
    }
    return false;
}

bool fileURLInsideFolders(const std::string& url, const std::vector<std::string>& folders)
{
    std::string path;
    if (!rawPathFromFileURL(url, &path)) return false;
    return isInsideFolders(path, folders) && isInsideFolders(lexicallyNormal(path), folders);
}

} // namespace widgets
} // namespace pellum2d
