// Distance-field glyphs: 200 characters at size 32 through our coverage + EDTAA3 path against
// FreeType's own distance-field renderer on the same face, size and characters. The two are
// different algorithms, so the ratio is a comparison, not a floor: beside it the program prints
// how close each side's distances are to an exact distance field of the same glyph, found by
// brute force from its outline (every pixel centre against every segment of the flattened
// outline's edge, inside by the non-zero rule).
#include "BenchRatio.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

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

// ---- quality: distances against an exact field of the outline ------------------------------

// A segment of a glyph's outline, in pixels, y up.
struct Segment {
    double x0, y0, x1, y1;
};

// The outline's contours as straight segments; each curve is cut into 32 pieces, far finer than
// a pixel at this size.
class Flattener {
public:
    static std::vector<Segment> segmentsOf(FT_Outline* outline)
    {
        Flattener f;
        FT_Outline_Funcs funcs{};
        funcs.move_to = [](const FT_Vector* to, void* user) { return static_cast<Flattener*>(user)->moveTo(to); };
        funcs.line_to = [](const FT_Vector* to, void* user) { return static_cast<Flattener*>(user)->lineTo(to); };
        funcs.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* user) {
            return static_cast<Flattener*>(user)->curveTo({c}, to);
        };
        funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
            return static_cast<Flattener*>(user)->curveTo({c1, c2}, to);
        };
        if (FT_Outline_Decompose(outline, &funcs, &f) != 0) return {};
        f.close();
        return f._segments;
    }

private:
    static constexpr int kPieces = 32;

    int moveTo(const FT_Vector* to)
    {
        close();
        _startX = _x = to->x / 64.0;
        _startY = _y = to->y / 64.0;
        return 0;
    }
    int lineTo(const FT_Vector* to) { return lineTo(to->x / 64.0, to->y / 64.0); }
    int lineTo(double x, double y)
    {
        _segments.push_back({_x, _y, x, y});
        _x = x;
        _y = y;
        return 0;
    }
    // A quadratic (one control point) or cubic (two) Bezier from the current point.
    int curveTo(std::initializer_list<const FT_Vector*> controls, const FT_Vector* to)
    {
        std::vector<double> xs{_x}, ys{_y};
        for (const FT_Vector* c : controls) {
            xs.push_back(c->x / 64.0);
            ys.push_back(c->y / 64.0);
        }
        xs.push_back(to->x / 64.0);
        ys.push_back(to->y / 64.0);
        for (int k = 1; k <= kPieces; ++k) {
            const double t = static_cast<double>(k) / kPieces;
            // de Casteljau on copies of the points.
            std::vector<double> px = xs, py = ys;
            for (size_t level = px.size() - 1; level > 0; --level) {
                for (size_t i = 0; i < level; ++i) {
                    px[i] = px[i] + t * (px[i + 1] - px[i]);
                    py[i] = py[i] + t * (py[i + 1] - py[i]);
                }
            }
            lineTo(px[0], py[0]);
        }
        return 0;
    }
    void close()
    {
        if (_x != _startX || _y != _startY) lineTo(_startX, _startY);
    }

    std::vector<Segment> _segments;
    double _startX = 0, _startY = 0, _x = 0, _y = 0;
};

// The non-zero winding number of the outline around (x, y): a ray to the right of the point,
// crossings counted by direction.
int windingAt(const std::vector<Segment>& contours, double x, double y)
{
    int winding = 0;
    for (const Segment& s : contours) {
        if ((s.y0 <= y) != (s.y1 <= y)) {
            const double crossX = s.x0 + (y - s.y0) / (s.y1 - s.y0) * (s.x1 - s.x0);
            if (crossX > x) winding += s.y1 > s.y0 ? 1 : -1;
        }
    }
    return winding;
}

// The filled shape's edge: the parts of the contours with the inside on one side only. Glyphs
// built from overlapping parts (accented letters) have contour lines inside the shape, which are
// no edge. Each contour segment is judged in pieces of an eighth of a pixel, so the edge is
// exact but where two contours cross, within an eighth of a pixel of the crossing.
std::vector<Segment> edgeOf(const std::vector<Segment>& contours)
{
    constexpr double kPiecesPerPixel = 8;
    constexpr double kSide = 1e-3;
    std::vector<Segment> edge;
    for (const Segment& s : contours) {
        const double dx = s.x1 - s.x0, dy = s.y1 - s.y0;
        const double length = std::sqrt(dx * dx + dy * dy);
        if (length == 0) continue;
        const int pieces = std::max(1, static_cast<int>(std::ceil(length * kPiecesPerPixel)));
        const double nx = -dy / length * kSide, ny = dx / length * kSide;
        bool open = false;
        for (int k = 0; k < pieces; ++k) {
            const double t0 = static_cast<double>(k) / pieces, t1 = static_cast<double>(k + 1) / pieces;
            const double mx = s.x0 + (t0 + t1) / 2 * dx, my = s.y0 + (t0 + t1) / 2 * dy;
            const bool isEdge = (windingAt(contours, mx + nx, my + ny) == 0) != (windingAt(contours, mx - nx, my - ny) == 0);
            if (isEdge && open) {
                edge.back().x1 = s.x0 + t1 * dx;  // the edge goes on along this segment
                edge.back().y1 = s.y0 + t1 * dy;
            } else if (isEdge) {
                edge.push_back({s.x0 + t0 * dx, s.y0 + t0 * dy, s.x0 + t1 * dx, s.y0 + t1 * dy});
            }
            open = isEdge;
        }
    }
    return edge;
}

// Signed distance from (x, y) to the shape's edge, positive outside.
double exactDistance(const std::vector<Segment>& contours, const std::vector<Segment>& edge, double x, double y)
{
    double nearest = INFINITY;
    for (const Segment& s : edge) {
        const double dx = s.x1 - s.x0, dy = s.y1 - s.y0;
        const double length2 = dx * dx + dy * dy;
        double t = length2 > 0 ? ((x - s.x0) * dx + (y - s.y0) * dy) / length2 : 0;
        t = std::clamp(t, 0.0, 1.0);
        const double ex = s.x0 + t * dx - x, ey = s.y0 + t * dy - y;
        nearest = std::min(nearest, ex * ex + ey * ey);
    }
    return windingAt(contours, x, y) != 0 ? -std::sqrt(nearest) : std::sqrt(nearest);
}

// Both sides store 128 - 16 d for a distance d of d pixels, positive outside, so they reach 8
// pixels either way; pixels whose exact distance lies beyond 7.5 are clamped there and left out.
constexpr double kStepsPerPixel = 16;
constexpr double kCompared = 7.5;

struct Quality {
    double sum = 0, largest = 0;
    size_t count = 0;
    void add(double error)
    {
        sum += error;
        largest = std::max(largest, error);
        ++count;
    }
    double mean() const { return count > 0 ? sum / count : 0; }
};

// Adds one field's errors: `pixels` rows from the top, its top-left pixel's top-left corner at
// (left, top) in the outline's pixels.
void addField(Quality* quality, const std::vector<Segment>& contours, const std::vector<Segment>& edge,
              const uint8_t* pixels, int width, int rows, int pitch, double left, double top)
{
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < width; ++column) {
            const double exact = exactDistance(contours, edge, left + column + 0.5, top - row - 0.5);
            if (std::fabs(exact) > kCompared) continue;
            const double stored = (128.0 - pixels[row * pitch + column]) / kStepsPerPixel;
            quality->add(std::fabs(stored - exact));
        }
    }
}

// Distances of every character's field on both sides against the exact field of its outline.
// False when a side's glyph does not lie where its outline says.
bool measureQuality(pellum2d::FontFreeType* ours, FT_Face face, Quality* ourQuality, Quality* theirQuality)
{
    for (unsigned long c : characters()) {
        // The outline both sides render: the same face, size and hinting.
        if (FT_Load_Char(face, c, FT_LOAD_DEFAULT | FT_LOAD_NO_AUTOHINT) != 0) return false;
        if (face->glyph->outline.n_points == 0) continue;  // a blank: no field to compare
        const std::vector<Segment> contours = Flattener::segmentsOf(&face->glyph->outline);
        const std::vector<Segment> edge = edgeOf(contours);
        // Ours: the coverage bitmap's place, widened by the field's padding.
        if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return false;
        const FT_GlyphSlot slot = face->glyph;
        auto glyph = ours->getSDFGlyphBitmap(c);
        if (!glyph) return false;
        const int p = glyph->getPadding();
        if (glyph->getWidth() != static_cast<int>(slot->bitmap.width) + 2 * p ||
            glyph->getHeight() != static_cast<int>(slot->bitmap.rows) + 2 * p) {
            return false;
        }
        addField(ourQuality, contours, edge, glyph->getPixels().data(), glyph->getWidth(), glyph->getHeight(),
                 glyph->getWidth(), slot->bitmap_left - p, slot->bitmap_top + p);
        // FreeType's, from the same outline loaded again.
        if (FT_Load_Char(face, c, FT_LOAD_DEFAULT | FT_LOAD_NO_AUTOHINT) != 0 ||
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_SDF) != 0) {
            return false;
        }
        const FT_Bitmap& field = slot->bitmap;
        addField(theirQuality, contours, edge, field.buffer, static_cast<int>(field.width), static_cast<int>(field.rows),
                 field.pitch, slot->bitmap_left, slot->bitmap_top);
    }
    return true;
}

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
    Quality ourQuality, theirQuality;
    if (!measureQuality(&ours, __theirs, &ourQuality, &theirQuality)) {
        std::fprintf(stderr, "bench_glyph_sdf: a glyph's field does not lie where its outline is\n");
        return 1;
    }

    pellum2d::bench::BenchRatio ratio("bench_glyph_sdf", "BM_OurSDF", "BM_FreeTypeSDF");
    ratio.run();
    std::printf("distance error against the exact field of the outline, in pixels (where within %.1f): "
                "ours mean %.3f, largest %.3f; FreeType's mean %.3f, largest %.3f\n",
                kCompared, ourQuality.mean(), ourQuality.largest, theirQuality.mean(), theirQuality.largest);
    FT_Done_Face(__theirs);
    FT_Done_FreeType(library);
    pellum2d::bench::BenchRatio::printFigure("warm-atlas layout ns per glyph (1,000-glyph paragraph)",
                                             warmLayoutNsPerGlyph());
    return ratio.finish();
}
