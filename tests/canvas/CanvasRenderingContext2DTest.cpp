// The canvas drawn on Cairo and Pango, seen through the bytes it hands over: bitmap sizes,
// straight and premultiplied alpha, rectangles, paths, text placement and font choice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "canvas/PMCanvasRenderingContext2D.h"
#include "canvas/linux/PMCanvasRenderingContext2DImpl.h"

namespace {

using pellum2d::CanvasRenderingContext2D;
using pellum2d::Data;

// Channels in the byte order of a hand-over, widened to int so that they print as numbers and take
// part in plain arithmetic.
struct Pixel {
    int r, g, b, a;
};

bool operator==(const Pixel& l, const Pixel& r) {
    return l.r == r.r && l.g == r.g && l.b == r.b && l.a == r.a;
}

// GoogleTest finds this through the namespace of Pixel and uses it in failure messages; without it
// a mismatch would show raw bytes.
void PrintTo(const Pixel& p, std::ostream* os) {
    *os << "(" << p.r << ", " << p.g << ", " << p.b << ", " << p.a << ")";
}

// A canvas that records every hand-over.
class CanvasTest : public ::testing::Test {
protected:
    // Creates the canvas and records from then on: whatever the constructor does comes before the
    // callback is set. The bytes are copied, so earlier entries of _handed stay as they were while
    // drawing goes on.
    void make(float width, float height) {
        _canvas.reset(new CanvasRenderingContext2D(width, height));
        _canvas->setCanvasBufferUpdatedCallback([this](const Data& data) {
            _handed.emplace_back(data.getBytes(), data.getBytes() + data.getSize());
        });
    }

    // Reads the last hand-over, so at least one must exist, and the bitmap size must not have
    // changed since. With a width of 40, pixel (15, 8) starts at byte (8 * 40 + 15) * 4 = 1340.
    // There is no bounds check on x and y.
    Pixel at(int x, int y) const {
        const std::vector<unsigned char>& bytes = _handed.back();
        const int width = _canvas->getImpl()->getBitmapWidth();
        const size_t i = (static_cast<size_t>(y) * width + x) * 4;
        return {bytes[i], bytes[i + 1], bytes[i + 2], bytes[i + 3]};
    }

    // Bounding box of the pixels with alpha in the last hand-over: left, top, right, bottom
    // (inclusive); left is -1 when there are none.
    std::vector<int> inkBox() const {
        const int width = _canvas->getImpl()->getBitmapWidth();
        const int height = _canvas->getImpl()->getBitmapHeight();
        std::vector<int> box = {-1, -1, -1, -1};
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // The threshold leaves out faint anti-aliased fringes, up to about a quarter of
                // full alpha, which would widen the box by a pixel or so.
                if (at(x, y).a > 64) {
                    // Left and top need the test for -1 because they shrink towards smaller
                    // values; right and bottom can grow straight from -1.
                    if (box[0] < 0 || x < box[0]) box[0] = x;
                    if (box[1] < 0 || y < box[1]) box[1] = y;
                    if (x > box[2]) box[2] = x;
                    if (y > box[3]) box[3] = y;
                }
            }
        }
        return box;
    }

    std::unique_ptr<CanvasRenderingContext2D> _canvas;
    // One entry per callback, oldest first. The tests use its size to tell whether an operation
    // handed anything over.
    std::vector<std::vector<unsigned char>> _handed;
};

TEST_F(CanvasTest, BitmapSizesAndTheirHandOvers) {
    make(0, 10);
    // A width of 0 is raised to one column, so there is still a bitmap to draw on.
    EXPECT_EQ(_canvas->getImpl()->getBitmapWidth(), 1);
    EXPECT_EQ(_canvas->getImpl()->getBitmapHeight(), 10);
    EXPECT_TRUE(_handed.empty());

    // The first drawing operation re-creates the bitmap once more and hands it over empty.
    _canvas->fillRect(0, 0, 0, 0);
    ASSERT_EQ(_handed.size(), 2u);
    EXPECT_EQ(_handed[0].size(), 1u * 10 * 4);
    EXPECT_EQ(_handed[1].size(), 1u * 10 * 4);

    _handed.clear();
    // Each setter rebuilds the bitmap at once and hands it over, with the other side still at its
    // old value: first 100 x 10, then 100 x 20, both fully transparent.
    _canvas->set__width(100);
    _canvas->set__height(20);
    ASSERT_EQ(_handed.size(), 2u);
    EXPECT_EQ(_handed[0], std::vector<unsigned char>(100 * 10 * 4, 0));
    EXPECT_EQ(_handed[1], std::vector<unsigned char>(100 * 20 * 4, 0));

    // Sizes that cannot be allocated give no bitmap (and no bytes), not a crash; a later
    // reasonable size works again.
    _handed.clear();
    _canvas->set__width(1e9f);
    _canvas->set__height(1e30f);
    _canvas->fillRect(0, 0, 10, 10);
    // One hand-over for each setter and one for fillRect: the callback still runs without a
    // bitmap, so a receiver must cope with zero bytes.
    ASSERT_EQ(_handed.size(), 3u);
    EXPECT_TRUE(_handed[2].empty());
    // The height is still the huge one here, so a usable bitmap comes only with the next call. The
    // negative width ends as one column, like 0 above.
    _canvas->set__width(-5);
    _canvas->set__height(3);
    EXPECT_EQ(_handed.back().size(), 1u * 3 * 4);
}

TEST_F(CanvasTest, HandsOverStraightAlphaUnlessAskedForPremultiplied) {
    make(4, 4);
    _canvas->set_fillStyle("rgba(255,0,0,0.5)");
    _canvas->fillRect(0, 0, 4, 4);
    // Half alpha is stored as 128 (0.5 * 255 = 127.5, rounded), and red comes back at its full
    // 255.
    EXPECT_EQ(at(1, 1), (Pixel{255, 0, 0, 128}));
    _canvas->setPremultiply(true);
    // An empty rectangle changes no pixel but forces a new hand-over, which is where the
    // premultiply setting shows: red is now scaled by alpha, 255 * 128 / 255 = 128.
    _canvas->fillRect(0, 0, 0, 0);
    EXPECT_EQ(at(1, 1), (Pixel{128, 0, 0, 128}));
}

TEST(UnMultiplyAlpha, DividesByAlphaAndLeavesTransparentPixels) {
    // Four pixels, each channel becoming value * 255 / alpha. The first gives 128 * 255 / 128 =
    // 255. Alpha 0 is skipped, which avoids a division by zero. In the third, 200 gives 510 and is
    // capped at 255, while 50 gives 127.5 and is cut to 127. Alpha 255 changes nothing.
    unsigned char bytes[] = {128, 0, 0, 128, 10, 20, 30, 0, 200, 100, 50, 100, 1, 1, 1, 255};
    pellum2d::unMultiplyAlpha(bytes, sizeof(bytes));
    const unsigned char expected[] = {255, 0, 0, 128, 10, 20, 30, 0, 255, 255, 127, 100, 1, 1, 1, 255};
    EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + 16), std::vector<unsigned char>(expected, expected + 16));
}

TEST_F(CanvasTest, RectanglesUseTopLeftCoordinatesAndClearRectClearsEverything) {
    make(40, 20);
    _canvas->set_fillStyle("#0f0");
    _canvas->fillRect(10, 5, 20, 10);
    EXPECT_EQ(at(15, 8), (Pixel{0, 255, 0, 255}));
    // The last pixel covered: 10 + 20 - 1 across and 5 + 10 - 1 down. The right and bottom edges
    // themselves are outside.
    EXPECT_EQ(at(29, 14), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(at(5, 8), (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(at(15, 2), (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(at(15, 15), (Pixel{0, 0, 0, 0}));

    // clearRect hands nothing over: look at the bitmap through the next (empty) fillRect.
    struct Case {
        float w, h;
        bool clears;
    };
    // Each case has a side below 1, and such a call must leave the bitmap alone. The pixel
    // checked, (15, 8), lies outside all three rectangles, so it would be lost only if the whole
    // bitmap were cleared.
    const Case cases[] = {{0.5f, 30}, {30, 0.9f}, {-3, 4}};
    for (const Case& c : cases) {
        const size_t before = _handed.size();
        _canvas->clearRect(10, 10, c.w, c.h);
        EXPECT_EQ(_handed.size(), before);
        _canvas->fillRect(0, 0, 0, 0);
        EXPECT_EQ(at(15, 8), (Pixel{0, 255, 0, 255})) << c.w << " x " << c.h;
    }
    // Once both sides reach 1 the position and size no longer matter: a single-pixel rectangle
    // wipes all 40 x 20 pixels.
    _canvas->clearRect(10, 10, 1, 1);
    _canvas->fillRect(0, 0, 0, 0);
    EXPECT_EQ(_handed.back(), std::vector<unsigned char>(40 * 20 * 4, 0));
}

TEST_F(CanvasTest, BeginPathStartsANewPathThatStrokesDraw) {
    make(100, 40);
    _canvas->set_strokeStyle("blue");
    // Centred on y 10, a width of 4 covers rows 8 to 11, so the pixel read in row 10 is fully
    // covered and has the pure stroke colour.
    _canvas->set_lineWidth(4);
    _canvas->moveTo(10, 10);
    _canvas->lineTo(90, 10);
    _canvas->stroke();
    EXPECT_EQ(at(50, 10), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(at(50, 30), (Pixel{0, 0, 0, 0}));

    // A new path: the earlier segment is not drawn again (in the new colour, as it was when the
    // path was never reset).
    _canvas->clearRect(0, 0, 100, 40);
    _canvas->beginPath();
    _canvas->set_strokeStyle("red");
    _canvas->moveTo(10, 30);
    _canvas->lineTo(90, 30);
    _canvas->stroke();
    EXPECT_EQ(at(50, 10), (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(at(50, 30), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(at(50, 20), (Pixel{0, 0, 0, 0}));
    _canvas->set_strokeStyle("blue");

    // Width 0 (the drawing object's own default) is a one-pixel line.
    _canvas->clearRect(0, 0, 100, 40);
    _canvas->set_lineWidth(0);
    // y 20.5 is the middle of row 20, so a one-pixel line fills that row exactly and leaves rows
    // 19 and 21 empty. No beginPath comes first; the checks stay clear of the segment at y 30.
    _canvas->moveTo(10, 20.5f);
    _canvas->lineTo(90, 20.5f);
    _canvas->stroke();
    EXPECT_EQ(at(50, 20), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(at(50, 19), (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(at(50, 21), (Pixel{0, 0, 0, 0}));

    // Restores without saves are ignored; drawing goes on.
    _canvas->restore();
    _canvas->restore();
    _canvas->save();
    _canvas->set_fillStyle("red");
    _canvas->fillRect(0, 0, 5, 5);
    _canvas->restore();
    // Reads the bytes handed over by fillRect, before the last restore.
    EXPECT_EQ(at(2, 2), (Pixel{255, 0, 0, 255}));
}

TEST_F(CanvasTest, TextIsPlacedByAlignmentAndBaseline) {
    make(200, 60);
    _canvas->set_font("20px sans-serif");
    _canvas->set_fillStyle("white");
    // Letters with straight sides and flat feet and no descenders, so the ink box nearly matches
    // the measured width and its bottom row sits on the baseline.
    const std::string text = "HHHI";
    // The expected edges are derived from this measured width, so they follow whichever sans-serif
    // font the machine supplies; the bounds below only catch a grossly wrong size.
    const float width = _canvas->measureText(text).width;
    EXPECT_GT(width, 40.0f);
    EXPECT_LT(width, 70.0f);
    EXPECT_GT(_canvas->measureText(text).height, 20.0f);

    _canvas->set_textAlign("right");
    _canvas->set_textBaseline("top");
    _canvas->fillText(text, 100, 10);
    std::vector<int> box = inkBox();
    // Glyph side bearings and anti-aliasing: a few pixels.
    EXPECT_NEAR(box[0], 100 - width, 3.0) << "left edge";
    EXPECT_NEAR(box[2], 100, 3.0) << "right edge";
    // With "top" at y 10 the baseline is expected at 30, and the last row of ink is the one just
    // above it.
    EXPECT_NEAR(box[3], 29, 1.5) << "baseline";
    EXPECT_NEAR(box[1], 30 - 14.6, 2.0) << "cap height above the baseline";
    // A point inside the stem of the first H, where the fill is nearly solid. With straight alpha,
    // white keeps red at 255 even if coverage is not complete.
    const Pixel inside = at(box[0] + 1, box[1] + 5);
    EXPECT_EQ(inside.r, 255);
    EXPECT_GT(inside.a, 200);

    struct Case {
        const char* align;
        const char* baseline;
        float left;
        float baselineY;
    };
    // Every case draws at (100, 30). "left" starts at x 100 and the centred ones half a width
    // before it. "middle" puts the baseline 10 lower, at 40, while "bottom" leaves it at 30, the
    // same as "alphabetic".
    const Case cases[] = {
        {"left", "alphabetic", 100, 30},
        {"center", "middle", 100 - width / 2, 40},
        {"middle", "bottom", 100 - width / 2, 30},
        // Unknown names keep the previous mapping (center / bottom).
        {"start", "hanging", 100 - width / 2, 30},
    };
    for (const Case& c : cases) {
        // Without this the box would also enclose the text of the previous case.
        _canvas->clearRect(0, 0, 200, 60);
        _canvas->set_textAlign(c.align);
        _canvas->set_textBaseline(c.baseline);
        _canvas->fillText(text, 100, 30);
        box = inkBox();
        EXPECT_NEAR(box[0], c.left, 3.0) << c.align;
        EXPECT_NEAR(box[3], c.baselineY - 1, 1.5) << c.baseline;
    }
}

TEST_F(CanvasTest, StrokedTextUsesTheStrokeColourAndInvalidTextDrawsNothing) {
    make(120, 40);
    _canvas->set_font("30px sans-serif");
    _canvas->set_strokeStyle("#00f");
    _canvas->set_fillStyle("#f00");
    _canvas->set_lineWidth(2);
    _canvas->strokeText("H", 10, 30);
    std::vector<int> box = inkBox();
    // Fatal when nothing was drawn: the box would then be all -1 and the read below would index
    // outside the bytes.
    ASSERT_GE(box[0], 0);
    Pixel edge = at(box[0] + 1, (box[1] + box[3]) / 2);
    EXPECT_EQ(edge.b, 255);
    EXPECT_EQ(edge.r, 0);

    const size_t before = _handed.size();
    _canvas->fillText("", 10, 30);
    EXPECT_EQ(_handed.size(), before);

    testing::internal::CaptureStderr();
    // The byte ff never occurs in UTF-8, and c3 opens a two-byte sequence that is cut short here.
    // The literal is split because a hex escape would otherwise take the b as one more digit.
    _canvas->fillText("a\xff" "b", 10, 30);
    _canvas->strokeText("\xc3", 10, 30);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "CanvasRenderingContext2D::fillText failed to convert text to UTF8\n  text:\"a\xff" "b\""
              "CanvasRenderingContext2D::strokeText failed to convert text to UTF8\n  text:\"\xc3\"");
    EXPECT_EQ(_handed.size(), before);

    // Measuring drops the invalid bytes.
    EXPECT_FLOAT_EQ(_canvas->measureText("a\xff" "b").width, _canvas->measureText("ab").width);
}

TEST_F(CanvasTest, FontStringsChooseNamedBoldRegisteredOrSystemFonts) {
    make(10, 10);
    auto* impl = _canvas->getImpl();
    // The default string changes nothing: the drawing object keeps Arial 30 (here the system
    // font, as the machine has no Arial).
    _canvas->set_font("10px sans-serif");
    EXPECT_EQ(impl->getFontName(), "Arial");
    EXPECT_EQ(impl->getFontSize(), 30.0);
    EXPECT_EQ(impl->getFontDescription(), "sans-serif 30px");

    // name, size and bold are what the string asked for; description is the font actually chosen
    // for drawing, which may be the system one.
    struct Case {
        const char* font;
        const char* name;
        double size;
        bool bold;
        const char* description;
    };
    // "24px" names no family, so the whole string is dropped and the default Arial 30 returns.
    // Quotes are kept as part of the name, and that name then falls back to sans-serif. The huge
    // size is reported in full by getFontSize, while the description stops at 1024px.
    const Case cases[] = {
        {"bold 24px Helvetica", "Helvetica", 24, true, "sans-serif Bold 24px"},
        {"24.5px my-font", "my-font", 24.5, false, "sans-serif 24.5px"},
        {"24px", "Arial", 30, false, "sans-serif 30px"},
        {"20px DejaVuSans", "DejaVuSans", 20, false, "DejaVu Sans 20px"},
        {"bold 20px DejaVuSans", "DejaVuSans", 20, true, "DejaVu Sans Bold 20px"},
        {"12px \"DejaVu Serif\"", "\"DejaVu Serif\"", 12, false, "sans-serif 12px"},
        {"bold 16px DejaVu-Serif", "DejaVu-Serif", 16, true, "sans-serif Bold 16px"},
        {"99999999999px DejaVuSans", "DejaVuSans", 99999999999.0, false, "DejaVu Sans 1024px"},
    };
    for (const Case& c : cases) {
        _canvas->set_font(c.font);
        EXPECT_EQ(_canvas->_font, c.font);
        EXPECT_EQ(impl->getFontName(), c.name) << c.font;
        EXPECT_EQ(impl->getFontSize(), c.size) << c.font;
        EXPECT_EQ(impl->isBold(), c.bold) << c.font;
        EXPECT_EQ(impl->getFontDescription(), c.description) << c.font;
    }
    // A very long string is no font string (and does not exhaust the stack).
    _canvas->set_font("bold" + std::string(200000, ' ') + "12px DejaVuSans");
    // The last case had left DejaVuSans set, so Arial shows that a rejected string goes back to
    // the default and does not keep the previous font.
    EXPECT_EQ(impl->getFontName(), "Arial");
    _canvas->set_font("bold" + std::string(900, ' ') + "12px DejaVuSans");
    EXPECT_EQ(impl->getFontName(), "DejaVuSans");
    _canvas->fillText("still draws", 0, 10);
}

TEST_F(CanvasTest, StyleStringsAreKeptAsGivenAndColoursParsed) {
    make(4, 4);
    EXPECT_EQ(_canvas->_fillStyle, "#000");
    EXPECT_EQ(_canvas->_lineCap, "butt");
    _canvas->set_fillStyle("rgba(255,0,0,0.5)");
    EXPECT_EQ(_canvas->_fillStyle, "rgba(255,0,0,0.5)");
    // The parsed colour holds channels from 0 to 1, while _fillStyle keeps the text untouched.
    EXPECT_EQ(_canvas->getImpl()->getFillStyle(), pellum2d::Color4F(1, 0, 0, 0.5f));
    _canvas->set_strokeStyle("nonsense");
    EXPECT_EQ(_canvas->getImpl()->getStrokeStyle(), pellum2d::Color4F(0, 0, 0, 1));
    _canvas->set_lineCap("round");
    _canvas->set_lineJoin("bevel");
    _canvas->set_globalCompositeOperation("copy");
    EXPECT_EQ(_canvas->_lineCap, "round");
    EXPECT_EQ(_canvas->_lineJoin, "bevel");
    EXPECT_EQ(_canvas->_globalCompositeOperation, "copy");
    // Gradients are not created here: callers get null and have to allow for it.
    EXPECT_EQ(_canvas->createLinearGradient(0, 0, 1, 1), nullptr);
}

TEST(CanvasGradient, PrintsItsLifeAndKeepsNoStops) {
    testing::internal::CaptureStdout();
    // Created and deleted by hand so that the destructor's line is printed while stdout is still
    // captured.
    auto* gradient = new pellum2d::CanvasGradient();
    gradient->addColorStop(0.5f, "red");
    delete gradient;
    const std::string out = testing::internal::GetCapturedStdout();
    char expected[256];
    snprintf(expected, sizeof(expected),
             "CanvasGradient constructor: %p\nCanvasGradient::addColorStop: %p\nCanvasGradient destructor: %p\n",
             static_cast<void*>(gradient), static_cast<void*>(gradient), static_cast<void*>(gradient));
    EXPECT_EQ(out, expected);
}

} // namespace
