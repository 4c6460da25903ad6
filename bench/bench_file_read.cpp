// Reading a 1 MiB script through FileUtils::getStringFromFile against a plain POSIX open/read of
// the same file into a std::string, in the same run; and getContents into a Data against read()
// into a malloc'd buffer. Prints "bench_file_read ratio: <ours / baseline>" (the script read) last.
// A std::string cannot grow without writing its new bytes before C++23 (resize_and_overwrite),
// so the string cases both pay that fill; the Data case has none.
#include "platform/PMFileUtils.h"
#include "platform/linux/PMFileUtils-linux.h"

#include <benchmark/benchmark.h>

#include "BenchRatio.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <ftw.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// 1,048,576 bytes. makeAssetFolder writes exactly this many, and BM_GetStringFromFile treats any
// other length as a failure.
constexpr size_t kFileSize = 1 << 20;
// FileUtils gets this relative name and resolves it against the bundle root set in main; the POSIX
// cases open g_fullPath, which is the same file.
const char kAssetName[] = "bench.bin";
std::string g_folder;
std::string g_fullPath;

void BM_FileUtilsGetContents(benchmark::State& state)
{
    pellum2d::FileUtils* fu = pellum2d::FileUtils::getInstance();
    for (auto _ : state) {
        // Declared inside the loop, so that allocating and freeing the buffer count in every
        // iteration, as malloc and free do in BM_PosixRead.
        pellum2d::Data data;
        if (fu->getContents(kAssetName, &data) != pellum2d::FileUtils::Status::Ok) {
            state.SkipWithError("getContents failed");
            break;
        }
        benchmark::DoNotOptimize(data.getBytes());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileSize);
}

void BM_GetStringFromFile(benchmark::State& state)
{
    pellum2d::FileUtils* fu = pellum2d::FileUtils::getInstance();
    for (auto _ : state) {
        std::string text = fu->getStringFromFile(kAssetName);
        // The call returns only a string and no status, so the length is what tells a failed read
        // from a good one.
        if (text.size() != kFileSize) {
            state.SkipWithError("getStringFromFile failed");
            break;
        }
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileSize);
}

void BM_PosixReadIntoString(benchmark::State& state)
{
    for (auto _ : state) {
        const int fd = open(g_fullPath.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st;
        // The order matters: fstat() runs only on a descriptor that was opened.
        if (fd < 0 || fstat(fd, &st) != 0) {
            state.SkipWithError("open failed");
            break;
        }
        std::string text;
        // resize() fills the whole string with zeros before read() overwrites it, the cost that
        // any std::string result has to pay here.
        text.resize(static_cast<size_t>(st.st_size));
        size_t done = 0;
        while (done < text.size()) {
            // read() may deliver less than asked, so each round continues at done for the
            // remaining bytes. Zero (end of file) or a negative result (error) ends the loop.
            const ssize_t n = read(fd, &text[done], text.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        close(fd);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileSize);
}

void BM_PosixRead(benchmark::State& state)
{
    for (auto _ : state) {
        const int fd = open(g_fullPath.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st;
        if (fd < 0 || fstat(fd, &st) != 0) {
            state.SkipWithError("open failed");
            break;
        }
        // malloc leaves the bytes unwritten, so this baseline has no fill pass, unlike
        // BM_PosixReadIntoString.
        auto* bytes = static_cast<unsigned char*>(malloc(static_cast<size_t>(st.st_size)));
        size_t done = 0;
        while (done < static_cast<size_t>(st.st_size)) {
            const ssize_t n = read(fd, bytes + done, static_cast<size_t>(st.st_size) - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        close(fd);
        benchmark::DoNotOptimize(bytes);
        free(bytes);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileSize);
}

// The names of these functions are repeated as strings in main, where the ratios are formed.
BENCHMARK(BM_GetStringFromFile)->MinTime(0.2)->Apply(pellum2d::bench::repeated);
BENCHMARK(BM_PosixReadIntoString)->MinTime(0.2)->Apply(pellum2d::bench::repeated);
BENCHMARK(BM_FileUtilsGetContents)->MinTime(0.2)->Apply(pellum2d::bench::repeated);
BENCHMARK(BM_PosixRead)->MinTime(0.2)->Apply(pellum2d::bench::repeated);

// Creates the folder and the test file and sets g_folder and g_fullPath on the way. Returns false
// when the folder or the file cannot be made or written in full.
bool makeAssetFolder()
{
    // A writable array, because mkdtemp() replaces the X characters in place with the name it
    // chose.
    char pattern[] = "/tmp/pellum-bench-XXXXXX";
    if (!mkdtemp(pattern)) return false;
    g_folder = pattern;
    g_fullPath = g_folder + "/" + kAssetName;
    // Script text: lines of a plausible game script, cut to the size.
    std::string bytes;
    // The fixed seed gives the same file contents on every run, so runs stay comparable.
    std::mt19937 rng(42);
    while (bytes.size() < kFileSize) {
        bytes += "var v" + std::to_string(rng() % 100000) + " = function (a, b) { return a * " +
                 std::to_string(rng() % 1000) + " + b; };\n";
    }
    // The loop stops after the line that reaches the size, usually a few bytes past it; this cuts
    // the text to the exact length, possibly in the middle of a line.
    bytes.resize(kFileSize);
    FILE* f = fopen(g_fullPath.c_str(), "wb");
    if (!f) return false;
    const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose() comes first so that the file is closed even after a short write, and its result
    // counts because buffered bytes may only be written then.
    return fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (!makeAssetFolder()) {
        fprintf(stderr, "bench_file_read: can't create the test file\n");
        return 1;
    }
    // Needs g_folder, so it follows makeAssetFolder(), and it has to precede the first read by
    // relative name.
    pellum2d::FileUtilsLinux::setBundleRoot(g_folder);
    benchmark::Initialize(&argc, argv);
    pellum2d::bench::BenchRatio ratio("bench_file_read", "BM_GetStringFromFile", "BM_PosixReadIntoString");
    ratio.run();
    ratio.printRatio("getContents into a Data / read() into a malloc'd buffer (target at most 1.1)",
                     "BM_FileUtilsGetContents", "BM_PosixRead", pellum2d::bench::Clock::Cpu);
    pellum2d::FileUtils::setDelegate(nullptr);
    // FTW_DEPTH visits the file before its folder, which remove() can only delete once empty;
    // FTW_PHYS keeps the walk from following symbolic links. A nonzero result from remove() stops
    // the walk.
    nftw(g_folder.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return remove(p); }, 8,
         FTW_DEPTH | FTW_PHYS);
    return ratio.finish();
}
