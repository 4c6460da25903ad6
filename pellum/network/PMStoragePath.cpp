// Path checks for downloads: manifest and archive entries, storage paths, resume suffixes.
#include "network/PMStoragePath.h"

#include <climits>
#include <cstdlib>

#include "platform/PMFileUtils.h"

namespace pellum2d {
namespace network {

// Decides by text, and where needed by the real file system, whether a path may be used for a
// download. This function looks at the text alone, segment by segment; isConfinedPath adds the
// resolved symbolic links, and isWritableStoragePath applies that to the writable folder.
// resolveStoragePath only joins a relative path to that folder after the text check and passes an
// absolute one through, so the two answer different questions.
bool isSafeRelativePath(const std::string& path) {
    if (path.empty() || path[0] == '/') {
        return false;
    }
    // The explicit length 3 keeps the NUL in the set; without it the string would end before it.
    if (path.find_first_of(std::string("\\:\0", 3)) != std::string::npos) {
        return false;
    }
    size_t start = 0;
    while (start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        const std::string segment = path.substr(start, end - start);
        if (segment == "." || segment == "..") {
            return false;
        }
        // Only a trailing "/" (a folder entry) may leave an empty segment.
        if (segment.empty() && end != path.size() - 1) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

namespace {

// Empty when realpath fails, as it does for a path that does not exist.
std::string resolved(const std::string& path) {
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

} // namespace

bool isConfinedPath(const std::string& root, const std::string& relative) {
    if (!isSafeRelativePath(relative)) {
        return false;
    }
    const std::string realRoot = resolved(root);
    if (realRoot.empty()) {
        return false;
    }
    // Root cannot be empty here, since an empty path does not resolve, so back() is valid.
    std::string base = root;
    if (base.back() != '/') {
        base += '/';
    }
    // The deepest folder of the joined path that exists already decides where the rest goes.
    std::string existing = base + relative;
    while (!existing.empty() && existing.back() == '/') {
        existing.pop_back();
    }
    for (;;) {
        const size_t slash = existing.find_last_of('/');
        if (slash == std::string::npos || slash < base.size() - 1) {
            return true;
        }
        // With root "/data/w" and "a/b.txt" this tries "/data/w/a" first, then "/data/w" if that
        // folder does not exist yet.
        existing.resize(slash);
        const std::string real = resolved(existing);
        if (!real.empty()) {
            // The added "/" keeps a sibling such as "/data/w2" from passing as a part of
            // "/data/w".
            return real == realRoot || real.compare(0, realRoot.size() + 1, realRoot + "/") == 0;
        }
    }
}

std::string writableFolder() {
    FileUtils* files = FileUtils::getInstance();
    std::string folder = files ? files->getWritablePath() : std::string();
    // An empty folder must stay empty: a "/" added to it would name the file system's root.
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

std::string resolveStoragePath(const std::string& path) {
    if (path.empty() || path[0] == '/') {
        return path;
    }
    const std::string folder = writableFolder();
    if (folder.empty() || !isSafeRelativePath(path)) {
        return std::string();
    }
    return folder + path;
}

bool isWritableStoragePath(const std::string& path) {
    const std::string root = writableFolder();
    if (root.empty() || path.empty()) {
        return false;
    }
    std::string rest = path;
    if (path[0] == '/') {
        if (path.compare(0, root.size(), root) != 0) {
            return false;
        }
        rest = path.substr(root.size());
    }
    // The order matters: isConfinedPath refuses an empty rest, which an absolute path equal to the
    // root leaves, before back() is called on it.
    return isConfinedPath(root, rest) && rest.back() != '/' && !FileUtils::getInstance()->isDirectoryExist(root + rest);
}

// An empty suffix passes; ".." is refused at any position, even in "a..b".
bool isFileNameSuffix(const std::string& suffix) {
    return suffix.find_first_of(std::string("/\\\0", 3)) == std::string::npos && suffix.find("..") == std::string::npos;
}

} // namespace network
} // namespace pellum2d
