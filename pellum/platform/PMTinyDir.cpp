// The folder reader behind FileUtils::listFiles and listFilesRecursively.
#include "platform/PMTinyDir.h"

#include <cerrno>
#include <cstring>

namespace pellum2d {

// Wraps opendir and readdir as a cursor that holds one entry at a time. tinydir_open loads the
// first entry, tinydir_readfile turns the current one into a full path with its stat result, and
// tinydir_next replaces it, so a caller loops while has_next is set and reads before moving on. A
// successful open needs a tinydir_close to release the stream.
int tinydir_open(tinydir_dir* dir, const char* path)
{
    if (!dir || !path || path[0] == '\0') {
        errno = EINVAL;
        return -1;
    }
    size_t len = strlen(path);
    if (len >= static_cast<size_t>(TINYDIR_PATH_MAX)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    memset(dir, 0, sizeof(*dir));
    memcpy(dir->path, path, len + 1);
    // Trailing separators go, but the first character stays so that "/" remains the root.
    while (len > 1 && (dir->path[len - 1] == '/' || dir->path[len - 1] == '\\')) {
        dir->path[--len] = '\0';
    }
    dir->_d = opendir(path);
    if (!dir->_d) {
        int saved = errno;
        memset(dir, 0, sizeof(*dir));
        errno = saved;
        return -1;
    }
    dir->has_next = 1;
    errno = 0;
    dir->_e = readdir(dir->_d);
    if (!dir->_e) dir->has_next = 0;
    return 0;
}

int tinydir_readfile(const tinydir_dir* dir, tinydir_file* file)
{
    if (!dir || !file) {
        errno = EINVAL;
        return -1;
    }
    if (!dir->_e) {
        errno = ENOENT;
        return -1;
    }
    const char* name = dir->_e->d_name;
    size_t dirLen = strlen(dir->path);
    size_t nameLen = strlen(name);
    // The sum leaves room for the added slash and the final null: under a 4000-character folder a
    // name may have at most 94 characters.
    if (dirLen + nameLen + 1 >= static_cast<size_t>(TINYDIR_PATH_MAX) ||
        nameLen >= static_cast<size_t>(TINYDIR_FILENAME_MAX)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    memcpy(file->path, dir->path, dirLen);
    file->path[dirLen] = '/';
    memcpy(file->path + dirLen + 1, name, nameLen + 1);
    memcpy(file->name, name, nameLen + 1);
    if (stat(file->path, &file->_s) != 0) return -1;
    char* dot = strrchr(file->name, '.');
    // This points into the struct's own name array, so a copied tinydir_file would still refer to
    // the original.
    file->extension = dot ? dot + 1 : file->name + nameLen;
    file->is_dir = S_ISDIR(file->_s.st_mode) ? 1 : 0;
    file->is_reg = S_ISREG(file->_s.st_mode) ? 1 : 0;
    return 0;
}

int tinydir_next(tinydir_dir* dir)
{
    if (!dir) {
        errno = EINVAL;
        return -1;
    }
    if (!dir->has_next) {
        errno = ENOENT;
        return -1;
    }
    dir->_e = readdir(dir->_d);
    // Reaching the end still returns 0; only a further call gives -1 with ENOENT.
    if (!dir->_e) dir->has_next = 0;
    return 0;
}

void tinydir_close(tinydir_dir* dir)
{
    if (!dir) return;
    if (dir->_d) closedir(dir->_d);
    memset(dir, 0, sizeof(*dir));
}

} // namespace pellum2d
