// Point and segment tests against bounding-box polygons.
#include "spine/SkeletonBounds.h"

#include "spine/Attachments.h"
#include "spine/Bone.h"
#include "spine/Skeleton.h"
#include "spine/Slot.h"

#include <cfloat>

namespace spine {

// Collects the world-space polygons of the bounding boxes a skeleton currently shows and answers
// point and segment queries against them. update() must run first and again after the pose
// changes, because the queries only read what it stored. It fills two parallel lists, so the
// polygon at index i belongs to the attachment at index i, and the attachment queries rely on that
// pairing. Polygons are borrowed from a pool and given back at the next update, which lets their
// vertex buffers be reused. The common rectangle is a cheaper first test that callers make
// themselves.
SkeletonBounds::SkeletonBounds() : _minX(0), _minY(0), _maxX(0), _maxY(0) {}

SkeletonBounds::~SkeletonBounds()
{
    // The pool deletes what it holds; the polygons in use are handed back to it first.
    for (size_t i = 0; i < _polygons.size(); i++) _polygonPool.free(_polygons[i]);
}

// Polygon pointers handed out earlier are returned to the pool here, so callers must not keep them
// across an update.
void SkeletonBounds::update(Skeleton& skeleton, bool updateAabb)
{
    Vector<Slot*>& slots = skeleton.getSlots();
    _boundingBoxes.clear();
    for (size_t i = 0; i < _polygons.size(); ++i) _polygonPool.free(_polygons[i]);
    _polygons.clear();

    for (size_t i = 0; i < slots.size(); i++) {
        Slot* slot = slots[i];
        if (!slot->getBone().isActive()) continue;
        Attachment* attachment = slot->getAttachment();
        if (!attachment || !attachment->getRTTI().instanceOf(BoundingBoxAttachment::rtti)) continue;
        BoundingBoxAttachment* boundingBox = static_cast<BoundingBoxAttachment*>(attachment);
        _boundingBoxes.add(boundingBox);

        Polygon* polygon = _polygonPool.obtain();
        _polygons.add(polygon);
        size_t count = boundingBox->getWorldVerticesLength();
        // Counts floats, not points: a box with four corners gives 8.
        polygon->_count = static_cast<int>(count);
        polygon->_vertices.setSize(count, 0);
        boundingBox->computeWorldVertices(*slot, 0, count, polygon->_vertices, 0, 2);
    }

    // Without updateAabb the rectangle keeps its values from an earlier update and may no longer
    // fit the polygons.
    if (updateAabb) {
        float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;
        for (size_t i = 0; i < _polygons.size(); ++i) {
            Polygon* polygon = _polygons[i];
            for (int ii = 0; ii + 1 < polygon->_count; ii += 2) {
                float x = polygon->_vertices[ii], y = polygon->_vertices[ii + 1];
                minX = MathUtil::min(minX, x);
                minY = MathUtil::min(minY, y);
                maxX = MathUtil::max(maxX, x);
                maxY = MathUtil::max(maxY, y);
            }
        }
        // With no polygons the loop leaves the inverted start values, so the rectangle is
        // collapsed to the origin instead.
        if (_polygons.size() == 0) minX = minY = maxX = maxY = 0;
        _minX = minX;
        _minY = minY;
        _maxX = maxX;
        _maxY = maxY;
    }
}

bool SkeletonBounds::aabbcontainsPoint(float x, float y)
{
    return x >= _minX && x <= _maxX && y >= _minY && y <= _maxY;
}

bool SkeletonBounds::aabbintersectsSegment(float x1, float y1, float x2, float y2)
{
    float minX = _minX, minY = _minY, maxX = _maxX, maxY = _maxY;
    // Touching a side from outside counts as a miss. This also guarantees that a vertical segment
    // going further has x1 strictly between minX and maxX.
    if ((x1 <= minX && x2 <= minX) || (y1 <= minY && y2 <= minY) || (x1 >= maxX && x2 >= maxX) ||
        (y1 >= maxY && y2 >= maxY))
        return false;
    // From here the whole line is tested against the four sides. For a vertical segment m is
    // infinite: both y tests fail, and the x tests give x1 back because a finite number over
    // infinity is zero.
    float m = (y2 - y1) / (x2 - x1);
    float y = m * (minX - x1) + y1;
    if (y > minY && y < maxY) return true;
    y = m * (maxX - x1) + y1;
    if (y > minY && y < maxY) return true;
    float x = (minY - y1) / m + x1;
    if (x > minX && x < maxX) return true;
    x = (maxY - y1) / m + x1;
    if (x > minX && x < maxX) return true;
    return false;
}

// Even-odd test: counts the edges crossed to the left of the point, and an odd count means inside.
// In the square (0,0), (10,0), (10,10), (0,10), the point (5,5) has only the edge at x = 0 to its
// left, so it is inside.
bool SkeletonBounds::containsPoint(Polygon* polygon, float x, float y)
{
    Vector<float>& vertices = polygon->_vertices;
    int nn = polygon->_count;
    if (nn > static_cast<int>(vertices.size())) nn = static_cast<int>(vertices.size());
    if (nn < 2) return false;
    int prevIndex = nn - 2;
    bool inside = false;
    for (int ii = 0; ii + 1 < nn; ii += 2) {
        float vertexY = vertices[ii + 1];
        float prevY = vertices[prevIndex + 1];
        // One end is strictly below y and the other at or above it, so a corner shared by two
        // edges is not counted twice. Horizontal edges drop out, which keeps the division below
        // from dividing by zero.
        if ((vertexY < y && prevY >= y) || (prevY < y && vertexY >= y)) {
            float vertexX = vertices[ii];
            if (vertexX + (y - vertexY) / (prevY - vertexY) * (vertices[prevIndex] - vertexX) < x) inside = !inside;
        }
        prevIndex = ii;
    }
    return inside;
}

// When boxes overlap, the one whose slot update() met first wins. The common rectangle is not
// consulted.
BoundingBoxAttachment* SkeletonBounds::containsPoint(float x, float y)
{
    for (size_t i = 0, n = _polygons.size(); i < n; ++i)
        if (containsPoint(_polygons[i], x, y)) return _boundingBoxes[i];
    return nullptr;
}

BoundingBoxAttachment* SkeletonBounds::intersectsSegment(float x1, float y1, float x2, float y2)
{
    for (size_t i = 0, n = _polygons.size(); i < n; ++i)
        if (intersectsSegment(_polygons[i], x1, y1, x2, y2)) return _boundingBoxes[i];
    return nullptr;
}

// Looks for a crossing with an edge, so a segment lying wholly inside the polygon is not a hit.
bool SkeletonBounds::intersectsSegment(Polygon* polygon, float x1, float y1, float x2, float y2)
{
    Vector<float>& vertices = polygon->_vertices;
    int nn = polygon->_count;
    if (nn > static_cast<int>(vertices.size())) nn = static_cast<int>(vertices.size());
    if (nn < 2) return false;

    float width12 = x1 - x2, height12 = y1 - y2;
    float det1 = x1 * y2 - y1 * x2;
    // Starting from the last vertex makes the first pass test the closing edge.
    float x3 = vertices[nn - 2], y3 = vertices[nn - 1];
    for (int ii = 0; ii + 1 < nn; ii += 2) {
        float x4 = vertices[ii], y4 = vertices[ii + 1];
        float det2 = x3 * y4 - y3 * x4;
        float width34 = x3 - x4, height34 = y3 - y4;
        float det3 = width12 * height34 - height12 * width34;
        // Crossing of the two infinite lines by determinants. For the segment (-5,5) to (5,5) and
        // the edge (0,10) to (0,0), det3 is -100 and the result is (0,5). Parallel lines give det3
        // = 0, and the infinite or NaN result fails the range checks.
        float x = (det1 * width34 - width12 * det2) / det3;
        if (((x >= x3 && x <= x4) || (x >= x4 && x <= x3)) && ((x >= x1 && x <= x2) || (x >= x2 && x <= x1))) {
            float y = (det1 * height34 - height12 * det2) / det3;
            if (((y >= y3 && y <= y4) || (y >= y4 && y <= y3)) && ((y >= y1 && y <= y2) || (y >= y2 && y <= y1)))
                return true;
        }
        x3 = x4;
        y3 = y4;
    }
    return false;
}

// The polygon still belongs to the pool and is good only until the next update; null means the
// attachment was not shown at the last one.
Polygon* SkeletonBounds::getPolygon(BoundingBoxAttachment* attachment)
{
    int index = _boundingBoxes.indexOf(attachment);
    return index == -1 ? nullptr : _polygons[index];
}

} // namespace spine
