// A small folder reader for the file service's listings: open a folder, read one entry at a
// time with its full path and status, move on, close. Internal to pellum/platform.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

namespace pellum2d {

constexpr int TINYDIR_PATH_MAX = 4096;
constexpr int TINYDIR_FILENAME_MAX = 256;

struct tinydir_file {
    char path[TINYDIR_PATH_MAX];
    char name[TINYDIR_FILENAME_MAX];
    char* extension; // points into name: after its last ".", or at its end
    int is_dir;
    int is_reg;
    struct stat _s;
};

struct tinydir_dir {
    char path[TINYDIR_PATH_MAX];
    int has_next;
    DIR* _d;
    struct dirent* _e;
};

// 0 on success; -1 with errno set (EINVAL, ENAMETOOLONG, or what opendir reports).
int tinydir_open(tinydir_dir* dir, const char* path);
// Fills the current entry; -1 with errno set when there is none or it cannot be read.
int tinydir_readfile(const tinydir_dir* dir, tinydir_file* file);
// Moves to the next entry; clears has_next at the end.
int tinydir_next(tinydir_dir* dir);
void tinydir_close(tinydir_dir* dir);

} // namespace pellum2d
