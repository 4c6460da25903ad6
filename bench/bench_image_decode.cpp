// Loading one 1024 x 1024 RGBA PNG file through jsb.loadImage, from the script call to its
// callback holding the pixels, against read() of the file plus a plain libpng decode into a
// buffer, in the same run (process CPU time: the engine decodes on a worker thread), after the
// run's first loads, which are timed and printed apart. Also prints Image::initWithImageData of
// the same bytes against libpng. Prints
// "bench_image_decode ratio: <jsb.loadImage / read + libpng>" last.
#include "base/PMScheduler.h"
#include "platform/PMApplication.h"
#include "platform/PMFileUtils.h"
#include "platform/image/PMImage.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/jsb_script_loader.h"
#include "scripting/js-bindings/manual/jsb_module_register.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include "BenchRatio.h"

#include <chrono>
#include <csetjmp>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 1024;
std::vector<unsigned char> g_png;
std::string g_folder;
std::string g_pngPath;

void appendBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// A picture with gradients and some noise, so that it compresses like real art rather than
// like a flat fill.
bool makePng()
{
    std::vector<unsigned char> pixels(static_cast<size_t>(kSize) * kSize * 4);
    std::mt19937 rng(7);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            unsigned char* p = &pixels[(static_cast<size_t>(y) * kSize + x) * 4];
            p[0] = static_cast<unsigned char>(x / 2);
            p[1] = static_cast<unsigned char>(y / 2);
            p[2] = static_cast<unsigned char>((x + y) / 4 + (rng() & 7));
            p[3] = static_cast<unsigned char>(255 - (x ^ y) / 4);
        }
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) return false;
    std::vector<png_bytep> rows(kSize);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &g_png, appendBytes, nullptr);
    png_set_IHDR(png, info, kSize, kSize, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    for (int y = 0; y < kSize; ++y) rows[y] = &pixels[static_cast<size_t>(y) * kSize * 4];
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

struct Source {
    const unsigned char* data;
    size_t size;
    size_t offset;
};

void readBytes(png_structp png, png_bytep out, png_size_t length)
{
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    if (length > source->size - source->offset) png_error(png, "read past the end");
    memcpy(out, source->data + source->offset, length);
    source->offset += length;
}

// The baseline: what any program does to get RGBA rows out of libpng.
unsigned char* libpngDecode(const std::vector<unsigned char>& bytes)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    Source source = {bytes.data(), bytes.size(), 0};
    unsigned char* volatile pixels = nullptr;
    png_bytep* volatile rows = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        free(rows);
        free(pixels);
        png_destroy_read_struct(&png, &info, nullptr);
        return nullptr;
    }
    png_set_read_fn(png, &source, readBytes);
    png_read_info(png, info);
    png_read_update_info(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    pixels = static_cast<unsigned char*>(malloc(rowBytes * height));
    rows = static_cast<png_bytep*>(malloc(sizeof(png_bytep) * height));
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels + y * rowBytes;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    free(rows);
    png_destroy_read_struct(&png, &info, nullptr);
    return pixels;
}

void BM_ImageDecodePng(benchmark::State& state)
{
    for (auto _ : state) {
        pellum2d::Image image;
        if (!image.initWithImageData(g_png.data(), static_cast<ssize_t>(g_png.size()))) {
            state.SkipWithError("Image could not decode the PNG");
            break;
        }
        benchmark::DoNotOptimize(image.getData());
    }
}

void BM_LibpngDecode(benchmark::State& state)
{
    for (auto _ : state) {
        unsigned char* pixels = libpngDecode(g_png);
        if (!pixels) {
            state.SkipWithError("libpng could not decode the PNG");
            break;
        }
        benchmark::DoNotOptimize(pixels);
        free(pixels);
    }
}

// read() of the whole file, then the libpng decode.
void BM_ReadAndLibpngDecode(benchmark::State& state)
{
    for (auto _ : state) {
        const int fd = open(g_pngPath.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st;
        if (fd < 0 || fstat(fd, &st) != 0) {
            state.SkipWithError("open failed");
            break;
        }
        std::vector<unsigned char> bytes(static_cast<size_t>(st.st_size));
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        close(fd);
        unsigned char* pixels = libpngDecode(bytes);
        if (!pixels) {
            state.SkipWithError("libpng could not decode the PNG");
            break;
        }
        benchmark::DoNotOptimize(pixels);
        free(pixels);
    }
}

// One jsb.loadImage, running what a frame runs (the scheduler, then the tasks V8 posted, such
// as the steps of a garbage collection) until the callback has run; false when it gave no pixels.
bool loadOnce()
{
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    se::Object* global = engine->getGlobalObject();
    se::Value start;
    se::Value done;
    if (!global->getProperty("startLoad", &start) || !start.isObject()) return false;
    start.toObject()->call(se::EmptyValueArray, nullptr);
    for (;;) {
        pellum2d::Application::_scheduler->update(0);
        engine->pumpMessageLoop();
        if (global->getProperty("loaded", &done) && done.isNumber() && done.toNumber() != 0) break;
        // The decoder's time is counted, the wait's should not be: each wake-up costs tens of
        // microseconds of CPU time on a virtual machine, so the wait wakes every 2 ms (a game
        // looks for finished loads once a frame, every 16 ms) rather than every 0.5 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done.toNumber() > 0;
}

// The first loads of a run find no freed pixel buffers to reuse: the collector frees the first
// pictures only once about 64 MiB of them exist, and until then every decode takes fresh pages.
// A game pays that once; the benchmark measures the loads after it, as in a running game, and
// reports these first ones apart. Gives their mean process CPU time in nanoseconds.
constexpr int kFirstLoads = 24;

double cpuNow()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

double runFirstLoads()
{
    const double begin = cpuNow();
    for (int i = 0; i < kFirstLoads; ++i) {
        if (!loadOnce()) return -1;
    }
    return (cpuNow() - begin) / kFirstLoads;
}

void BM_JsbLoadImage(benchmark::State& state)
{
    for (auto _ : state) {
        if (!loadOnce()) {
            state.SkipWithError("jsb.loadImage gave no pixels");
            break;
        }
    }
}

BENCHMARK(BM_JsbLoadImage)->MinTime(0.2)->MeasureProcessCPUTime()->Apply(pellum2d::bench::repeated);
BENCHMARK(BM_ReadAndLibpngDecode)->MinTime(0.2)->MeasureProcessCPUTime()->Apply(pellum2d::bench::repeated);
BENCHMARK(BM_ImageDecodePng)->MinTime(0.2)->Apply(pellum2d::bench::repeated);
BENCHMARK(BM_LibpngDecode)->MinTime(0.2)->Apply(pellum2d::bench::repeated);

bool writePngFile()
{
    char pattern[] = "/tmp/pellum-bench-XXXXXX";
    if (!mkdtemp(pattern)) return false;
    g_folder = pattern;
    g_pngPath = g_folder + "/bench.png";
    FILE* f = fopen(g_pngPath.c_str(), "wb");
    if (!f) return false;
    const bool ok = fwrite(g_png.data(), 1, g_png.size(), f) == g_png.size();
    return fclose(f) == 0 && ok;
}

bool startEngine()
{
    pellum2d::Application::_scheduler = std::make_shared<pellum2d::Scheduler>();
    pellum2d::FileUtils::getInstance()->setSearchPaths({g_folder + "/"});
    jsb_init_file_operation_delegate();
    jsb_register_all_modules();
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (!engine->start()) return false;
    // The callback checks the size and touches the pixels, as a texture upload would read them.
    return engine->evalString(
        "var loaded = 0;"
        "function startLoad() {"
        "  loaded = 0;"
        "  jsb.loadImage('bench.png', function (r) {"
        "    loaded = r && r.data && r.data.length === r.width * r.height * 4 && r.data[0] >= 0 ? 1 : -1;"
        "  });"
        "}");
}

} // namespace

int main(int argc, char** argv)
{
    if (!makePng()) {
        fprintf(stderr, "bench_image_decode: can't make the test picture\n");
        return 1;
    }
    if (!writePngFile() || !startEngine()) {
        fprintf(stderr, "bench_image_decode: can't write the test picture or start the script engine\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    const double firstLoads = runFirstLoads();
    pellum2d::bench::BenchRatio ratio("bench_image_decode", "BM_JsbLoadImage", "BM_ReadAndLibpngDecode");
    ratio.run();
    const double baseline = ratio.median("BM_ReadAndLibpngDecode", pellum2d::bench::Clock::Cpu);
    const std::string firstText = "jsb.loadImage, first " + std::to_string(kFirstLoads) +
                                  " loads of the run (no freed buffers to reuse yet) / read + libpng (CPU time)";
    pellum2d::bench::BenchRatio::printFigure(firstText.c_str(),
                                             firstLoads > 0 && baseline > 0 ? firstLoads / baseline : -1);
    ratio.printRatio("Image::initWithImageData / libpng decode (CPU time)", "BM_ImageDecodePng", "BM_LibpngDecode",
                     pellum2d::bench::Clock::Cpu);
    se::ScriptEngine::getInstance()->cleanup();
    unlink(g_pngPath.c_str());
    rmdir(g_folder.c_str());
    return ratio.finish();
}
