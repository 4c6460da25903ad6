// Temporary-file-and-rename writes (see PMAtomicFile.h).
#include "base/PMAtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace pellum2d {

namespace {

// The process umask, read without changing it (umask() would race other threads' creations).
mode_t processUmask()
{
    static const mode_t mask = [] {
        mode_t value = 022;
        if (FILE* f = fopen("/proc/self/status", "r")) {
            char line[256];
            while (fgets(line, sizeof(line), f)) {
                if (strncmp(line, "Umask:", 6) == 0) {
                    value = static_cast<mode_t>(strtoul(line + 6, nullptr, 8));
                    break;
                }
            }
            fclose(f);
        }
        return value;
    }();
    return mask;
}

bool fail(int code, int* error)
{
    if (error) *error = code;
    return false;
}

// The file a write of path really changes: symbolic links are followed (also to a target that
// does not exist yet), so that the link stays and its target gets the bytes. Empty after too
// many links (a loop).
std::string resolveLinks(std::string path, int* error)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        const ssize_t n = readlink(path.c_str(), &target[0], target.size());
        if (n < 0 || static_cast<size_t>(n) >= target.size()) {
            *error = n < 0 ? errno : ENAMETOOLONG;
            return std::string();
        }
        target.resize(static_cast<size_t>(n));
        if (target.empty() || target[0] != '/') {
            const size_t slash = path.rfind('/');
            target = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + target;
        }
        path = std::move(target);
    }
    *error = ELOOP;
    return std::string();
}

} // namespace

bool writeFileAtomically(const std::string& requestedPath, const void* bytes, size_t size, int* error)
{
    if (!requestedPath.empty() && size > 0 && !bytes) return fail(EINVAL, error);
    return writeFileAtomically(
        requestedPath,
        [bytes, size](int fd) {
            const auto* p = static_cast<const char*>(bytes);
            size_t done = 0;
            while (done < size) {
                const ssize_t n = ::write(fd, p + done, size - done);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) {
                    // A short write with no errno (n == 0) still needs a reason to give.
                    if (n == 0) errno = EIO;
                    return false;
                }
                done += static_cast<size_t>(n);
            }
            return true;
        },
        true, error);
}

bool writeFileAtomically(const std::string& requestedPath, const std::function<bool(int fd)>& fill, bool sync,
                         int* error)
{
    if (requestedPath.empty()) return fail(ENOENT, error);
    int linkError = 0;
    const std::string target = resolveLinks(requestedPath, &linkError);
    if (target.empty()) return fail(linkError, error);
    const std::string& path = target;
    // A file nobody may write (or this process may not) is not replaced behind its back, even
    // by a process whose rights would let it.
    struct stat existing;
    if (stat(path.c_str(), &existing) == 0 &&
        ((existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(path.c_str(), W_OK) != 0)) {
        return fail(EACCES, error);
    }
    // Hidden and unique in the same folder: rename() only replaces atomically within one file
    // system, and concurrent writers of the same path must not share a temporary file.
    const size_t slash = path.rfind('/');
    std::string tempPath = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    tempPath += ".pmwrite-XXXXXX";
    const int fd = mkostemp(&tempPath[0], O_CLOEXEC);
    if (fd < 0) return fail(errno, error);
    // mkostemp creates 0600; the result gets the mode that a plain creation (or the replaced
    // file) would have.
    struct stat st;
    const mode_t mode = stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? (st.st_mode & 07777)
                                                                              : (0666 & ~processUmask());
    fchmod(fd, mode);

    errno = 0;
    bool ok = fill(fd);
    int savedErrno = ok ? 0 : (errno != 0 ? errno : EIO);
    // The bytes reach the disk before the name points at them, so a crash right after the
    // rename cannot leave an empty or partial file under the old name.
    if (ok && sync && ::fsync(fd) != 0) {
        ok = false;
        savedErrno = errno;
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        savedErrno = errno;
    }
    if (ok && ::rename(tempPath.c_str(), path.c_str()) != 0) {
        ok = false;
        savedErrno = errno;
    }
    if (!ok) {
        ::unlink(tempPath.c_str());
        return fail(savedErrno, error);
    }
    return true;
}

} // namespace pellum2d
