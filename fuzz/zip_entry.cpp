// FileUtils::getFileDataFromZip on any bytes as the archive: the names of the seed archive's
// entries are looked up in it, each read whole.
#include "base/PMData.h"
#include "platform/PMFileUtils.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
std::string s_archive;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char pattern[] = "/tmp/pellum-fuzz-zip-XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd < 0) abort();
    close(fd);
    s_archive = pattern;
    atexit([] { unlink(s_archive.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* file = fopen(s_archive.c_str(), "wb");
    if (!file) abort();
    if (size > 0 && fwrite(data, 1, size, file) != size) abort();
    fclose(file);
    for (const char* name : {"a.txt", "dir/b.bin", "empty.txt"}) {
        ssize_t length = 0;
        unsigned char* bytes = pellum2d::FileUtils::getInstance()->getFileDataFromZip(s_archive, name, &length);
        volatile unsigned sum = 0;
        for (ssize_t i = 0; bytes && i < length; ++i) sum += bytes[i];
        free(bytes);
    }
    return 0;
}
