// Sutherland-Hodgman clipping of triangles against convex pieces of the clipping polygon.
#include "spine/SkeletonClipping.h"

#include <algorithm>
#include <utility>

#include "spine/Attachments.h"
#include "spine/Slot.h"

namespace spine {

// Cuts triangle lists down to the part inside a clipping polygon. clipStart() turns the
// attachment's outline into closed, clockwise, convex pieces; clipTriangles() then runs each
// triangle through clip() against those pieces and gathers vertices, UVs and indices in the
// clipped lists. Each clipTriangles() call replaces the previous result, and clipEnd() empties it,
// so results must be consumed before either. The working vectors are members so that their storage
// is reused from call to call.
SkeletonClipping::SkeletonClipping() : _clipAttachment(nullptr), _clippingPolygons(nullptr)
{
    _clipOutput.reserve(128);
    _clippedVertices.reserve(128);
    _clippedTriangles.reserve(128);
    _clippedUVs.reserve(128);
}

SkeletonClipping::~SkeletonClipping() = default;

size_t SkeletonClipping::clipStart(Slot& slot, ClippingAttachment* clip)
{
    // A clip that starts while another is active is ignored; the first one stays in force until it
    // ends.
    if (_clipAttachment) return 0;
    _clipAttachment = clip;

    size_t n = clip->getWorldVerticesLength();
    _clippingPolygon.setSize(n, 0);
    clip->computeWorldVertices(slot, 0, n, _clippingPolygon, 0, 2);
    makeClockwise(_clippingPolygon);
    // Only the address of the list returned by decompose() is kept, so the triangulator must not
    // be used for anything else before clipEnd().
    _clippingPolygons = &_triangulator.decompose(_clippingPolygon, _triangulator.triangulate(_clippingPolygon));

    for (size_t i = 0; i < _clippingPolygons->size(); ++i) {
        Vector<float>* polygonP = (*_clippingPolygons)[i];
        Vector<float>& polygon = *polygonP;
        // clip() decides inside from outside by the winding, so each piece needs the same
        // direction.
        makeClockwise(polygon);
        // Repeating the first point lets clip() read each edge as two consecutive points without
        // wrapping round; a square piece becomes 10 floats.
        polygon.add(polygon[0]);
        polygon.add(polygon[1]);
    }
    return _clippingPolygons->size();
}

// Reads _clipAttachment unchecked; clipEnd(Slot&) makes sure a clip is active before calling.
// Slots are matched by the address of their setup data.
void SkeletonClipping::clipEndAt(Slot& slot)
{
    if (_clipAttachment->getEndSlot() == &slot.getData()) clipEnd();
}

void SkeletonClipping::clipEnd()
{
    if (!_clipAttachment) return;
    _clipAttachment = nullptr;
    _clippingPolygons = nullptr;
    _clippedVertices.clear();
    _clippedUVs.clear();
    _clippedTriangles.clear();
    _clippingPolygon.clear();
}

// `stride` is counted in floats and applies to both `vertices` and `uvs`, so the two may point
// into the same interleaved buffer. The output is packed instead, two floats per vertex in each
// list. Without an active clip the output lists end up empty.
void SkeletonClipping::clipTriangles(float* vertices, unsigned short* triangles, size_t trianglesLength, float* uvs,
                                     size_t stride)
{
    _clippedVertices.clear();
    _clippedUVs.clear();
    _clippedTriangles.clear();
    if (!_clippingPolygons) return;
    Vector<Vector<float>*>& polygons = *_clippingPolygons;
    const size_t polygonsCount = polygons.size();

    // Number of output vertices so far, which is the index the next one will get. It must grow in
    // step with _clippedVertices.
    size_t index = 0;
    for (size_t i = 0; i + 2 < trianglesLength; i += 3) {
        size_t vertexOffset = triangles[i] * stride;
        const float x1 = vertices[vertexOffset], y1 = vertices[vertexOffset + 1];
        const float u1 = uvs[vertexOffset], v1 = uvs[vertexOffset + 1];

        vertexOffset = triangles[i + 1] * stride;
        const float x2 = vertices[vertexOffset], y2 = vertices[vertexOffset + 1];
        const float u2 = uvs[vertexOffset], v2 = uvs[vertexOffset + 1];

        vertexOffset = triangles[i + 2] * stride;
        const float x3 = vertices[vertexOffset], y3 = vertices[vertexOffset + 1];
        const float u3 = uvs[vertexOffset], v3 = uvs[vertexOffset + 1];

        for (size_t p = 0; p < polygonsCount; p++) {
            const size_t s = _clippedVertices.size();
            if (clip(x1, y1, x2, y2, x3, y3, polygons[p], &_clipOutput)) {
                const size_t clipOutputLength = _clipOutput.size();
                // Nothing of the triangle lies in this piece, but another piece may still hold
                // some of it.
                if (clipOutputLength == 0) continue;
                const float d0 = y2 - y3, d1 = x3 - x2, d2 = x1 - x3, d4 = y3 - y1;
                // Set-up for barycentric weights, which carry the UVs over to new corners. For the
                // triangle (0,0), (10,0), (0,10) the divisor is 100, and the point (5,0) gets a =
                // 0.5, b = 0.5, c = 0, so its UV is halfway between the first two.
                const float d = 1 / (d0 * d2 + d1 * (y1 - y3));

                const size_t clipOutputCount = clipOutputLength >> 1;
                _clippedVertices.setSize(s + clipOutputLength, 0);
                _clippedUVs.setSize(s + clipOutputLength, 0);
                // Buffer pointers are taken only after both setSize() calls, since growing a
                // vector can move its storage.
                const float* clipped = _clipOutput.buffer();
                float* __restrict xy = _clippedVertices.buffer() + s;
                float* __restrict uv = _clippedUVs.buffer() + s;
                for (size_t ii = 0; ii < clipOutputLength; ii += 2) {
                    const float x = clipped[ii], y = clipped[ii + 1];
                    xy[ii] = x;
                    xy[ii + 1] = y;
                    const float c0 = x - x3, c1 = y - y3;
                    const float a = (d0 * c0 + d1 * c1) * d;
                    const float b = (d4 * c0 + d2 * c1) * d;
                    const float c = 1 - a - b;
                    uv[ii] = u1 * a + u2 * b + u3 * c;
                    uv[ii + 1] = v1 * a + v2 * b + v3 * c;
                }

                // Fewer than three points have no area. The check also keeps the unsigned
                // subtraction below from wrapping.
                if (clipOutputCount >= 3) {
                    const size_t t = _clippedTriangles.size();
                    _clippedTriangles.setSize(t + 3 * (clipOutputCount - 2), 0);
                    unsigned short* out = _clippedTriangles.buffer() + t;
                    // A convex outline can be split as a fan from its first point: five points
                    // give (0,1,2), (0,2,3) and (0,3,4), which is 5 - 2 = 3 triangles.
                    for (size_t ii = 1; ii + 1 < clipOutputCount; ii++) {
                        *out++ = static_cast<unsigned short>(index);
                        *out++ = static_cast<unsigned short>(index + ii);
                        *out++ = static_cast<unsigned short>(index + ii + 1);
                    }
                }
                // Advances even when no triangle was written, because the vertices were appended
                // all the same.
                index += clipOutputCount;
            } else {
                // The triangle lies wholly inside this piece, so its own corners and UVs are
                // copied unchanged.
                _clippedVertices.setSize(s + 3 * 2, 0);
                _clippedUVs.setSize(s + 3 * 2, 0);
                float* xy = _clippedVertices.buffer() + s;
                float* uv = _clippedUVs.buffer() + s;
                xy[0] = x1;
                xy[1] = y1;
                xy[2] = x2;
                xy[3] = y2;
                xy[4] = x3;
                xy[5] = y3;
                uv[0] = u1;
                uv[1] = v1;
                uv[2] = u2;
                uv[3] = v2;
                uv[4] = u3;
                uv[5] = v3;

                const size_t t = _clippedTriangles.size();
                _clippedTriangles.setSize(t + 3, 0);
                unsigned short* out = _clippedTriangles.buffer() + t;
                out[0] = static_cast<unsigned short>(index);
                out[1] = static_cast<unsigned short>(index + 1);
                out[2] = static_cast<unsigned short>(index + 2);
                index += 3;
                // The pieces divide up the clipping polygon, so a triangle contained in one has
                // nothing left for the others.
                break;
            }
        }
    }
}

// Sutherland-Hodgman: the triangle is cut by each edge of the convex polygon in turn, between two
// plain working arrays that only grow when an outline could outgrow them.
bool SkeletonClipping::clip(float x1, float y1, float x2, float y2, float x3, float y3, Vector<float>* clippingArea,
                            Vector<float>* output)
{
    // Returns false only when no edge cut anything, in which case the caller uses the original
    // triangle and ignores `output`. True with an empty `output` means the triangle is entirely
    // outside.
    const size_t areaLength = clippingArea->size();
    if (areaLength < 6) {
        // Not a polygon: nothing lies inside it.
        output->clear();
        return true;
    }
    Vector<float>* inputList = &_scratch;
    Vector<float>* workList = &_scratchOther;
    if (inputList->size() < 8) inputList->setSize(8, 0);
    float* input = inputList->buffer();
    input[0] = x1;
    input[1] = y1;
    input[2] = x2;
    input[3] = y2;
    input[4] = x3;
    input[5] = y3;
    // The outline is kept closed, so the loop below can treat each side as a pair of neighbouring
    // points.
    input[6] = x1;
    input[7] = y1;
    size_t inputLength = 8;
    size_t workLength = 0;
    float* work = nullptr;

    bool clipped = false;
    const float* clippingVertices = clippingArea->buffer();
    // Start of the last edge. A closed square has 10 floats, so edges begin at 0, 2, 4 and 6.
    const size_t clippingVerticesLast = areaLength - 4;
    for (size_t i = 0;; i += 2) {
        const float edgeX = clippingVertices[i], edgeY = clippingVertices[i + 1];
        const float edgeX2 = clippingVertices[i + 2], edgeY2 = clippingVertices[i + 3];
        // The sign of a cross product with this vector tells the side. For the clockwise edge
        // (0,0) to (0,10), the point (5,5) gives 50, which is inside; a point exactly on the edge
        // gives 0 and counts as outside.
        const float deltaX = edgeX - edgeX2, deltaY = edgeY - edgeY2;

        // Each side of the outline adds at most two points, and the closing point follows.
        if (workList->size() < 2 * inputLength + 2) workList->setSize(2 * inputLength + 2, 0);
        work = workList->buffer();
        workLength = 0;
        // Which side of the edge a point lies on is worked out once: it ends one side of the
        // outline and starts the next.
        bool side2 = deltaX * (input[1] - edgeY2) - deltaY * (input[0] - edgeX2) > 0;
        for (size_t ii = 0, n = inputLength - 2; ii < n; ii += 2) {
            const float inputX = input[ii], inputY = input[ii + 1];
            const float inputX2 = input[ii + 2], inputY2 = input[ii + 3];
            const bool side1 = side2;
            side2 = deltaX * (inputY2 - edgeY2) - deltaY * (inputX2 - edgeX2) > 0;
            if (side1 && side2) {
                work[workLength++] = inputX2;
                work[workLength++] = inputY2;
                continue;
            }
            if (side1 || side2) {
                // The side crosses the edge's line, so the crossing point is added. For the edge
                // (0,0) to (0,10) and the side (-5,5) to (5,5), s is -100 and ua is 0.5, giving
                // (0,5).
                const float c0 = inputY2 - inputY, c2 = inputX2 - inputX;
                const float s = c0 * (edgeX2 - edgeX) - c2 * (edgeY2 - edgeY);
                if (MathUtil::abs(s) > 0.000001f) {
                    const float ua = (c2 * (edgeY - inputY) - c0 * (edgeX - inputX)) / s;
                    work[workLength++] = edgeX + (edgeX2 - edgeX) * ua;
                    work[workLength++] = edgeY + (edgeY2 - edgeY) * ua;
                } else {
                    // Nearly parallel lines would mean dividing by almost zero, so the start of
                    // the edge stands in for the crossing.
                    work[workLength++] = edgeX;
                    work[workLength++] = edgeY;
                }
                // When the outline comes back inside, the end point follows the crossing; when it
                // leaves, the crossing alone is kept.
                if (side2) {
                    work[workLength++] = inputX2;
                    work[workLength++] = inputY2;
                }
            }
            clipped = true;
        }

        if (workLength == 0) {
            // All edges have been clipped.
            output->clear();
            return true;
        }

        // Closes the new outline again, as the next edge expects.
        work[workLength] = work[0];
        work[workLength + 1] = work[1];
        workLength += 2;

        // Leaving before the swap keeps `work` pointing at the finished outline.
        if (i >= clippingVerticesLast) break;
        std::swap(inputList, workList);
        // Remains valid through the next pass, because only the other list can be resized there.
        input = work;
        inputLength = workLength;
    }

    // Without the closing point.
    output->clear();
    output->setSize(workLength - 2, 0);
    std::copy(work, work + workLength - 2, output->buffer());
    return clipped;
}

void SkeletonClipping::makeClockwise(Vector<float>& polygon)
{
    size_t verticesLength = polygon.size();
    if (verticesLength < 4) return;

    // Twice the signed area, starting with the edge from the last point to the first. The square
    // (0,0), (10,0), (10,10), (0,10) adds up to 200 and is therefore reversed.
    float area = polygon[verticesLength - 2] * polygon[1] - polygon[0] * polygon[verticesLength - 1];
    float p1x, p1y, p2x, p2y;
    for (size_t i = 0, n = verticesLength - 3; i < n; i += 2) {
        p1x = polygon[i];
        p1y = polygon[i + 1];
        p2x = polygon[i + 2];
        p2y = polygon[i + 3];
        area += p1x * p2y - p2x * p1y;
    }
    if (area < 0) return;

    // Swaps whole points from both ends so that x stays ahead of y. With 8 floats, points 0 and 6
    // change places, then 2 and 4; with an odd number of points the middle one is swapped with
    // itself.
    for (size_t i = 0, lastX = verticesLength - 2, n = verticesLength >> 1; i < n; i += 2) {
        float x = polygon[i], y = polygon[i + 1];
        size_t other = lastX - i;
        polygon[i] = polygon[other];
        polygon[i + 1] = polygon[other + 1];
        polygon[other] = x;
        polygon[other + 1] = y;
    }
}

} // namespace spine
