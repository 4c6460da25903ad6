// What a label layout produces: rows of glyph quads with their texture rectangles, each row with
// its bounding box and placement offset, and the list of rows with the widest row's width.
#pragma once

#include <vector>

#include "math/PMGeometry.h"
#include "math/Vec2.h"

namespace pellum2d {

class TextRowSpace {
public:
    struct GlyphBlock {
        Rect quad;     // layout units, y up
        Rect texRect;  // normalised, v down
        int pageIndex = 0;
        bool clipped = false;
    };

    TextRowSpace() = default;
    // Moves take everything and leave the source as a new row.
    TextRowSpace(TextRowSpace&& other) noexcept;
    TextRowSpace& operator=(TextRowSpace&& other) noexcept;
    TextRowSpace(const TextRowSpace&) = delete;
    TextRowSpace& operator=(const TextRowSpace&) = delete;

    void fillRect(int pageIndex, const Rect& quad, const Rect& texRect);
    // Marks the row or its glyphs outside the box, cuts glyphs on its edge and bakes the offset
    // into the quads.
    void clip(const Rect& box);
    void reset();

    bool hasGlyphs() const { return !_glyphs.empty(); }

    float _minX = kLargest;
    float _minY = kLargest;
    float _maxX = kSmallestNormal;
    float _maxY = kSmallestNormal;
    Vec2 _offset;
    std::vector<GlyphBlock> _glyphs;
    bool _culled = false;

    static constexpr float kLargest = 3.40282347e+38f;
    static constexpr float kSmallestNormal = 1.17549435e-38f;
};

class TextSpaceArray {
public:
    // Moves the row to the end, leaving the caller's row new; only rows with glyphs count for the
    // widest width.
    void addSpace(TextRowSpace& row);

    float _widest = TextRowSpace::kSmallestNormal;
    std::vector<TextRowSpace> _rows;
};

// The horizontal slice [from, from + width) of rect, with the matching slice of its texture.
void subRect(const Rect& rect, const Rect& texRect, float from, float width, Rect& outRect, Rect& outTexRect);

} // namespace pellum2d
