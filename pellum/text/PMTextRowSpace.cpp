// Row bounds, moves, clipping to the label box and the row list.
#include "text/PMTextRowSpace.h"

#include <algorithm>

namespace pellum2d {

TextRowSpace::TextRowSpace(TextRowSpace&& other) noexcept
    : _minX(other._minX), _minY(other._minY), _maxX(other._maxX), _maxY(other._maxY), _offset(other._offset),
      _glyphs(std::move(other._glyphs)), _culled(other._culled)
{
    // Restarts the bounds and empties the glyph list, so the source row can be filled again.
    other.reset();
}

TextRowSpace& TextRowSpace::operator=(TextRowSpace&& other) noexcept
{
    // Without this test a self-assignment would end in reset and lose the row.
    if (this != &other) {
        _minX = other._minX;
        _minY = other._minY;
        _maxX = other._maxX;
        _maxY = other._maxY;
        _offset = other._offset;
        _glyphs = std::move(other._glyphs);
        _culled = other._culled;
        other.reset();
    }
    return *this;
}

void TextRowSpace::reset()
{
    _minX = kLargest;
    _minY = kLargest;
    _maxX = kSmallestNormal;
    _maxY = kSmallestNormal;
    _offset = Vec2(0, 0);
    _glyphs.clear();
    _culled = false;
}

void TextRowSpace::fillRect(int pageIndex, const Rect& quad, const Rect& texRect)
{
    GlyphBlock block;
    block.quad = quad;
    block.texRect = texRect;
    block.pageIndex = pageIndex;
    _glyphs.push_back(block);
    // The bounds stay in the row's own coordinates: _offset is not included here, and clip adds
    // it.
    _minX = std::min(_minX, quad.getMinX());
    _maxX = std::max(_maxX, quad.getMaxX());
    _minY = std::min(_minY, quad.getMinY());
    _maxY = std::max(_maxY, quad.getMaxY());
}

void TextRowSpace::clip(const Rect& box)
{
    const Rect rowBox(_minX + _offset.x, _minY + _offset.y, _maxX - _minX, _maxY - _minY);
    if (!rowBox.intersectsRect(box)) {
        // A culled row keeps its glyphs and offset as they were, so only this flag tells that it
        // lies outside.
        _culled = true;
        return;
    }
    for (GlyphBlock& block : _glyphs) {
        const Rect r(block.quad.origin.x + _offset.x, block.quad.origin.y + _offset.y, block.quad.size.width,
                     block.quad.size.height);
        if (!r.intersectsRect(box)) {
            // The quad of a clipped glyph is left without the offset, which is cleared below, so
            // it no longer gives a placed position.
            block.clipped = true;
            continue;
        }
        if (box.containsPoint(Vec2(r.getMinX(), r.getMinY())) && box.containsPoint(Vec2(r.getMaxX(), r.getMaxY()))) {
            block.quad.origin = r.origin;
            continue;
        }
        const float x0 = std::max(r.getMinX(), box.getMinX());
        const float x1 = std::min(r.getMaxX(), box.getMaxX());
        const float y0 = std::max(r.getMinY(), box.getMinY());
        const float y1 = std::min(r.getMaxY(), box.getMaxY());
        Rect& t = block.texRect;
        // The uncut rectangle is needed to the end, since the height is changed before the v
        // origin is worked out. A glyph from y 10 to 30 with texture height 0.1, cut at 25, keeps
        // 0.1 x 15 / 20 = 0.075, and its v origin grows by 0.1 x 5 / 20 = 0.025.
        const Rect old = t;
        // A glyph of no width or height keeps its texture rectangle along that axis.
        if (r.size.width > 0) {
            t.origin.x = old.origin.x + old.size.width * (x0 - r.getMinX()) / r.size.width;
            t.size.width = old.size.width * (x1 - x0) / r.size.width;
        }
        if (r.size.height > 0) {
            t.size.height = old.size.height * (y1 - y0) / r.size.height;
            // Texture v runs opposite to layout y: the cut at the top moves v down.
            t.origin.y = old.origin.y + old.size.height * (r.getMaxY() - y1) / r.size.height;
        }
        block.quad = Rect(x0, y0, x1 - x0, y1 - y0);
    }
    // The kept quads now include the offset; left in place, it would be applied twice.
    _offset = Vec2(0, 0);
}

void TextSpaceArray::addSpace(TextRowSpace& row)
{
    if (row.hasGlyphs()) {
        // Measured before the move below, which resets the caller's row.
        _widest = std::max(_widest, row._maxX - row._minX);
    }
    _rows.push_back(std::move(row));
}

void subRect(const Rect& rect, const Rect& texRect, float from, float width, Rect& outRect, Rect& outTexRect)
{
    outRect = Rect(rect.origin.x + from, rect.origin.y, width, rect.size.height);
    outTexRect = Rect(texRect.origin.x + texRect.size.width * from / rect.size.width, texRect.origin.y,
                      texRect.size.width * width / rect.size.width, texRect.size.height);
}

} // namespace pellum2d
