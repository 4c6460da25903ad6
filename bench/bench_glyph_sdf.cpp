// Distance-field glyphs: 200 characters at size 32 through our coverage + EDTAA3 path against
// FreeType's own distance-field renderer on the same face, size and characters.
#include "BenchRatio.h"

#include <cstdio>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "text/PMFontFreeType.h"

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
    return ratio.finish();
}
