// The driver of fuzz targets in builds without libFuzzer: runs LLVMFuzzerTestOneInput once on
// every file named on the command line, or on every file inside a named folder (not recursive).
// Arguments that start with "-" are libFuzzer options and are ignored, so CTest runs a target
// the same way in both kinds of build. Exits non-zero when a path cannot be read.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

bool runFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fprintf(stderr, "replay: cannot read %s\n", path.c_str());
        return false;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A copy of exactly the input's size, so that the sanitizers see any read past its end.
    std::vector<uint8_t> exact(bytes);
    LLVMFuzzerTestOneInput(exact.empty() ? nullptr : exact.data(), exact.size());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    int failures = 0;
    int inputs = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!arg.empty() && arg[0] == '-') continue;
        struct stat st;
        if (stat(arg.c_str(), &st) != 0) {
            fprintf(stderr, "replay: no such file or folder %s\n", arg.c_str());
            ++failures;
            continue;
        }
        if (!S_ISDIR(st.st_mode)) {
            failures += runFile(arg) ? 0 : 1;
            ++inputs;
            continue;
        }
        std::vector<std::string> names;
        if (DIR* dir = opendir(arg.c_str())) {
            while (dirent* entry = readdir(dir)) {
                const std::string name = entry->d_name;
                const std::string path = arg + "/" + name;
                if (name[0] != '.' && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(path);
            }
            closedir(dir);
        }
        std::sort(names.begin(), names.end());
        for (const std::string& path : names) {
            failures += runFile(path) ? 0 : 1;
            ++inputs;
        }
    }
    fprintf(stderr, "replay: %d inputs\n", inputs);
    return failures == 0 && inputs > 0 ? 0 : 1;
}
