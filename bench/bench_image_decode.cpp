// Decoding one 512 x 512 RGBA PNG through Image::initWithImageData against a plain libpng decode
// of the same bytes, in the same run. Prints "bench_image_decode ratio: <Image / libpng>" last.
#include "platform/image/PMImage.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include "BenchRatio.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 1024;
std::vector<unsigned char> g_png;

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

BENCHMARK(BM_ImageDecodePng)->MinTime(0.2)->Apply(pellum2d::bench::repeated);
BENCHMARK(BM_LibpngDecode)->MinTime(0.2)->Apply(pellum2d::bench::repeated);

} // namespace

int main(int argc, char** argv)
{
    if (!makePng()) {
        fprintf(stderr, "bench_image_decode: can't make the test picture\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    pellum2d::bench::BenchRatio ratio("bench_image_decode", "BM_ImageDecodePng", "BM_LibpngDecode");
    ratio.run();
    return ratio.finish();
}
