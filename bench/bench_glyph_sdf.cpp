// Distance-field glyphs: 200 characters at size 32 through our coverage + EDTAA3 path against
// FreeType's own distance-field renderer on the same face, size and characters.
#include "BenchRatio.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "platform/linux/PMGLContextLinux.h"
#include "renderer/gfx/PMDeviceGraphics.h"
#include "text/PMFontFreeType.h"
#include "text/PMLabelLayout.h"
#include "text/PMLabelLayoutInfo.h"

namespace {

constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr float kSize = 32;

std::vector<unsigned long> characters()
{
    std::vector<unsigned long> codes;
    for (unsigned long c = 33; c < 127; ++c) codes.push_back(c);          // 94 printable ASCII
    for (unsigned long c = 161; codes.size() < 200; ++c) codes.push_back(c);  // Latin-1 and beyond
    return codes;
}

pellum2d::FontFreeType* __ours = nullptr;
FT_Face __theirs = nullptr;

void BM_OurSDF(benchmark::State& state)
{
    const std::vector<unsigned long> codes = characters();
    for (auto _ : state) {
        for (unsigned long c : codes) {
            auto glyph = __ours->getSDFGlyphBitmap(c);
            benchmark::DoNotOptimize(glyph);
        }
    }
}
BENCHMARK(BM_OurSDF)->Apply(pellum2d::bench::repeated)->Unit(benchmark::kMillisecond);

void BM_FreeTypeSDF(benchmark::State& state)
{
    const std::vector<unsigned long> codes = characters();
    for (auto _ : state) {
        for (unsigned long c : codes) {
            if (FT_Load_Char(__theirs, c, FT_LOAD_DEFAULT | FT_LOAD_NO_AUTOHINT) != 0 ||
                FT_Render_Glyph(__theirs->glyph, FT_RENDER_MODE_SDF) != 0) {
                state.SkipWithError("FreeType could not render a glyph");
                return;
            }
            benchmark::DoNotOptimize(__theirs->glyph->bitmap.buffer);
        }
    }
}
BENCHMARK(BM_FreeTypeSDF)->Apply(pellum2d::bench::repeated)->Unit(benchmark::kMillisecond);

// Lays a 1,000-character paragraph out again and again on an atlas that already holds its glyphs;
// nanoseconds per glyph, median of repeated runs, or a negative number without a GL context.
double warmLayoutNsPerGlyph()
{
    std::unique_ptr<pellum2d::GLContextLinux> context = pellum2d::GLContextLinux::create(3, false, 16, 16);
    if (!context || !context->makeCurrent()) {
        return -1;
    }
    std::string paragraph;
    const std::string sentence = "The quick brown fox jumps over the lazy dog, then naps. ";
    while (paragraph.size() < 1000) paragraph += sentence;
    paragraph.resize(1000);

    pellum2d::LabelLayoutInfo info;
    pellum2d::initLabelBlocks(nullptr, &info);
    info.lineHeight = 40;
    info.width = 600;
    info.height = 800;
    info.overflow = 3;
    double median = -1;
    {
        pellum2d::LabelLayout layout(nullptr);
        if (!layout.init(kFont, paragraph, kSize, 0, &info)) {
            return -1;
        }
        constexpr int kLayoutsPerRun = 200;
        std::vector<double> runs;
        for (int run = 0; run < 7; ++run) {
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < kLayoutsPerRun; ++i) layout.setString(paragraph, true);
            const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
            runs.push_back(spent.count() / kLayoutsPerRun / paragraph.size());
        }
        std::sort(runs.begin(), runs.end());
        median = runs[runs.size() / 2];
    }
    pellum2d::renderer::DeviceGraphics::destroy();
    return median;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    pellum2d::FontFreeType ours(kFont, kSize, nullptr);
    if (!ours.loadFont()) {
        std::fprintf(stderr, "bench_glyph_sdf: cannot load %s\n", kFont);
        return 1;
    }
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, kFont, 0, &__theirs) != 0 ||
        FT_Set_Char_Size(__theirs, static_cast<FT_F26Dot6>(kSize * 64), static_cast<FT_F26Dot6>(kSize * 64), 72, 72) != 0) {
        std::fprintf(stderr, "bench_glyph_sdf: FreeType cannot open %s\n", kFont);
        return 1;
    }
    __ours = &ours;

    pellum2d::bench::BenchRatio ratio("bench_glyph_sdf", "BM_OurSDF", "BM_FreeTypeSDF");
    ratio.run();
    FT_Done_Face(__theirs);
    FT_Done_FreeType(library);
    pellum2d::bench::BenchRatio::printFigure("warm-atlas layout ns per glyph (1,000-glyph paragraph)",
                                             warmLayoutNsPerGlyph());
    return ratio.finish();
}
