// Ear clipping and convex decomposition.
#include "spine/Triangulator.h"

#include "spine/MathUtil.h"

namespace spine {

namespace {

// Neighbours of a position 0..count-1 around the polygon, without a division each step.
inline int wrapNext(int index, int count) { return index + 1 >= count ? 0 : index + 1; }
// Tests for zero because index - 1 would turn position 0 into -1; position 0 of 5 gives 4. An
// index equal to count simply steps back by one, which triangulate() relies on after cutting the
// last position.
inline int wrapPrevious(int index, int count) { return index == 0 ? count - 1 : index - 1; }

} // namespace

Triangulator::~Triangulator()
{
    // The lists of the last decompose() are out of the pools at this point, so they are deleted
    // here.
    ContainerUtil::cleanUpVectorOfPointers(_convexPolygons);
    ContainerUtil::cleanUpVectorOfPointers(_convexPolygonsIndices);
}

// Cuts one ear after another off the polygon. It works on a ring of vertex numbers with a parallel
// list of concave flags, drops one position from both per ear, and stops at three vertices, which
// form the last triangle. A polygon of n vertices gives n - 2 triangles, so a square gives 2
// triangles and 6 numbers; fewer than three vertices give an empty list.
Vector<int>& Triangulator::triangulate(Vector<float>& vertices)
{
    int vertexCount = static_cast<int>(vertices.size() >> 1);

    Vector<int>& indices = _indices;
    indices.clear();
    indices.reserve(vertexCount);
    indices.setSize(vertexCount, 0);
    // Position i starts out as vertex i, but the two differ after a cut, so coordinates are looked
    // up through this list.
    for (int i = 0; i < vertexCount; ++i) indices[i] = i;

    Vector<bool>& isConcaveArray = _isConcaveArray;
    isConcaveArray.reserve(vertexCount);
    isConcaveArray.setSize(vertexCount, false);
    for (int i = 0, n = vertexCount; i < n; ++i) isConcaveArray[i] = isConcave(i, vertexCount, vertices, indices);

    Vector<int>& triangles = _triangles;
    triangles.clear();
    // Reserves 4 numbers per triangle where 3 are used, so the adds below don't have to grow the
    // list. The max() is for an empty polygon, whose count would be -2.
    triangles.reserve(MathUtil::max(0, vertexCount - 2) << 2);

    while (vertexCount > 3) {
        // Find an ear tip.
        int previous = vertexCount - 1, i = 0, next = 1;
        while (true) {
            bool ear = false;
            if (!isConcaveArray[i]) {
                int p1 = indices[previous] << 1, p2 = indices[i] << 1, p3 = indices[next] << 1;
                float p1x = vertices[p1], p1y = vertices[p1 + 1];
                float p2x = vertices[p2], p2y = vertices[p2 + 1];
                float p3x = vertices[p3], p3y = vertices[p3 + 1];
                ear = true;
                for (int ii = wrapNext(next, vertexCount); ii != previous; ii = wrapNext(ii, vertexCount)) {
                    // Testing the concave corners is enough: if any vertex of a simple polygon
                    // lies in the triangle, a concave one does too.
                    if (!isConcaveArray[ii]) continue;
                    int v = indices[ii] << 1;
                    float vx = vertices[v], vy = vertices[v + 1];
                    // A vertex on the same side of all three edges is inside the triangle or on
                    // its border, since positiveArea() accepts zero, and cutting here would go
                    // across the polygon.
                    if (positiveArea(p3x, p3y, p1x, p1y, vx, vy) && positiveArea(p1x, p1y, p2x, p2y, vx, vy) &&
                        positiveArea(p2x, p2y, p3x, p3y, vx, vy)) {
                        ear = false;
                        break;
                    }
                }
            }
            if (ear) break;

            // With next back at 0, i is the last position and no ear was found. The scan then
            // walks back to the nearest convex corner, or to position 0, and cuts that one anyway,
            // so a degenerate polygon can't loop forever.
            if (next == 0) {
                while (isConcaveArray[i] && i > 0) i--;
                break;
            }

            previous = i;
            i = next;
            next = wrapNext(next, vertexCount);
        }

        // Cut the ear tip.
        triangles.add(indices[wrapPrevious(i, vertexCount)]);
        triangles.add(indices[i]);
        triangles.add(indices[wrapNext(i, vertexCount)]);
        indices.removeAt(i);
        isConcaveArray.removeAt(i);
        vertexCount--;

        // The cut changes the angle only at its two neighbours, so only their flags are
        // recomputed. The next corner has moved into position i, unless the last one was cut: with
        // 5 left and i = 5, next is 0 and previous is 4.
        int previousIndex = wrapPrevious(i, vertexCount);
        int nextIndex = i == vertexCount ? 0 : i;
        isConcaveArray[previousIndex] = isConcave(previousIndex, vertexCount, vertices, indices);
        isConcaveArray[nextIndex] = isConcave(nextIndex, vertexCount, vertices, indices);
    }

    if (vertexCount == 3) {
        triangles.add(indices[2]);
        triangles.add(indices[0]);
        triangles.add(indices[1]);
    }

    return triangles;
}

// Builds convex polygons in three passes: consecutive triangles with the same first vertex are
// joined into fans, leftover single triangles are added to polygons whose closing edge they share,
// and the lists emptied by that are taken out. Coordinates and indices are kept in two parallel
// lists, which have to change together.
Vector<Vector<float>*>& Triangulator::decompose(Vector<float>& vertices, Vector<int>& triangles)
{
    Vector<Vector<float>*>& convexPolygons = _convexPolygons;
    for (size_t i = 0, n = convexPolygons.size(); i < n; ++i) _polygonPool.free(convexPolygons[i]);
    convexPolygons.clear();

    Vector<Vector<int>*>& convexPolygonsIndices = _convexPolygonsIndices;
    for (size_t i = 0, n = convexPolygonsIndices.size(); i < n; ++i) _polygonIndicesPool.free(convexPolygonsIndices[i]);
    convexPolygonsIndices.clear();

    Vector<int>* polygonIndices = _polygonIndicesPool.obtain();
    polygonIndices->clear();

    Vector<float>* polygon = _polygonPool.obtain();
    polygon->clear();

    // Merge subsequent triangles if they form a triangle fan.
    int fanBaseIndex = -1, lastWinding = 0;
    for (size_t i = 0, n = triangles.size(); i + 2 < n; i += 3) {
        // Doubled, so the value points straight at x in vertices: vertex 3 becomes 6. The index
        // lists keep these doubled values too.
        int t1 = triangles[i] << 1, t2 = triangles[i + 1] << 1, t3 = triangles[i + 2] << 1;
        float x1 = vertices[t1], y1 = vertices[t1 + 1];
        float x2 = vertices[t2], y2 = vertices[t2 + 1];
        float x3 = vertices[t3], y3 = vertices[t3 + 1];

        // If the base of the last triangle is the same as this triangle, check if they form a convex polygon.
        bool merged = false;
        if (fanBaseIndex == t1) {
            size_t o = polygon->size() - 4;
            Vector<float>& p = *polygon;
            // The new corner may join only if the turn into it and the turn from it back to the
            // fan's first edge both keep the fan's winding; otherwise the polygon would get a
            // dent.
            int winding1 = winding(p[o], p[o + 1], p[o + 2], p[o + 3], x3, y3);
            int winding2 = winding(x3, y3, p[0], p[1], p[2], p[3]);
            if (winding1 == lastWinding && winding2 == lastWinding) {
                polygon->add(x3);
                polygon->add(y3);
                polygonIndices->add(t3);
                merged = true;
            }
        }

        // Otherwise make this triangle the new base.
        if (!merged) {
            // Empty only for the pair of lists obtained before the loop, which goes back to the
            // pools; later on this holds a finished fan.
            if (polygon->size() > 0) {
                convexPolygons.add(polygon);
                convexPolygonsIndices.add(polygonIndices);
            } else {
                _polygonPool.free(polygon);
                _polygonIndicesPool.free(polygonIndices);
            }
            polygon = _polygonPool.obtain();
            polygon->clear();
            polygon->add(x1);
            polygon->add(y1);
            polygon->add(x2);
            polygon->add(y2);
            polygon->add(x3);
            polygon->add(y3);
            polygonIndices = _polygonIndicesPool.obtain();
            polygonIndices->clear();
            polygonIndices->add(t1);
            polygonIndices->add(t2);
            polygonIndices->add(t3);
            lastWinding = winding(x1, y1, x2, y2, x3, y3);
            fanBaseIndex = t1;
        }
    }

    if (polygon->size() > 0) {
        convexPolygons.add(polygon);
        convexPolygonsIndices.add(polygonIndices);
    } else {
        // Nothing was made: the lists go back instead of being lost.
        _polygonPool.free(polygon);
        _polygonIndicesPool.free(polygonIndices);
    }

    // Go through the list of polygons and try to merge the remaining triangles with the found triangle fans.
    for (size_t i = 0, n = convexPolygons.size(); i < n; ++i) {
        polygonIndices = convexPolygonsIndices[i];
        if (polygonIndices->size() == 0) continue;
        int firstIndex = (*polygonIndices)[0];
        int lastIndex = (*polygonIndices)[polygonIndices->size() - 1];

        polygon = convexPolygons[i];
        size_t o = polygon->size() - 4;
        float prevPrevX = (*polygon)[o], prevPrevY = (*polygon)[o + 1];
        float prevX = (*polygon)[o + 2], prevY = (*polygon)[o + 3];
        float firstX = (*polygon)[0], firstY = (*polygon)[1];
        float secondX = (*polygon)[2], secondY = (*polygon)[3];
        int winding0 = winding(prevPrevX, prevPrevY, prevX, prevY, firstX, firstY);

        for (size_t ii = 0; ii < n; ++ii) {
            if (ii == i) continue;
            Vector<int>* otherIndicesP = convexPolygonsIndices[ii];
            Vector<int>& otherIndices = *otherIndicesP;
            // Three indices mean a triangle that has not been joined to anything yet.
            if (otherIndices.size() != 3) continue;
            int otherFirstIndex = otherIndices[0];
            int otherSecondIndex = otherIndices[1];
            int otherLastIndex = otherIndices[2];

            Vector<float>* otherPolyP = convexPolygons[ii];
            Vector<float>& otherPoly = *otherPolyP;
            float x3 = otherPoly[otherPoly.size() - 2], y3 = otherPoly[otherPoly.size() - 1];

            // The triangle has to sit on the edge between the polygon's first and last corner. A
            // polygon with 0, 2, 4 accepts the triangle 0, 4, 6 and becomes 0, 2, 4, 6.
            if (otherFirstIndex != firstIndex || otherSecondIndex != lastIndex) continue;

            int winding1 = winding(prevPrevX, prevPrevY, prevX, prevY, x3, y3);
            int winding2 = winding(x3, y3, firstX, firstY, secondX, secondY);
            if (winding1 == winding0 && winding2 == winding0) {
                // Emptied but left in place, so n and the positions in both lists stay valid until
                // the last pass.
                otherPoly.clear();
                otherIndices.clear();
                polygon->add(x3);
                polygon->add(y3);
                polygonIndices->add(otherLastIndex);
                prevPrevX = prevX;
                prevPrevY = prevY;
                prevX = x3;
                prevY = y3;
                ii = 0;
            }
        }
    }

    // Remove empty polygons that resulted from the merge step above.
    for (int i = static_cast<int>(convexPolygons.size()) - 1; i >= 0; --i) {
        polygon = convexPolygons[i];
        if (polygon->size() == 0) {
            convexPolygons.removeAt(i);
            _polygonPool.free(polygon);
            polygonIndices = convexPolygonsIndices[i];
            convexPolygonsIndices.removeAt(i);
            _polygonIndicesPool.free(polygonIndices);
        }
    }

    return convexPolygons;
}

// Takes a position in the remaining ring, not a vertex number. Three corners in a line have zero
// area and count as convex.
bool Triangulator::isConcave(int index, int vertexCount, Vector<float>& vertices, Vector<int>& indices)
{
    int previous = indices[wrapPrevious(index, vertexCount)] << 1;
    int current = indices[index] << 1;
    int next = indices[wrapNext(index, vertexCount)] << 1;
    return !positiveArea(vertices[previous], vertices[previous + 1], vertices[current], vertices[current + 1],
                         vertices[next], vertices[next + 1]);
}

// Tests the sign of twice the triangle's area. For (0,0), (0,1), (1,1) the sum is 1 * (1 - 0) = 1,
// so the result is true; in reverse order it is -1 and false.
bool Triangulator::positiveArea(float p1x, float p1y, float p2x, float p2y, float p3x, float p3y)
{
    return p1x * (p3y - p2y) + p2x * (p1y - p3y) + p3x * (p2y - p1y) >= 0;
}

// Gives 1 or -1 so that turns can be compared with each other. Points in a line count as 1.
int Triangulator::winding(float p1x, float p1y, float p2x, float p2y, float p3x, float p3y)
{
    float px = p2x - p1x, py = p2y - p1y;
    return p3x * py - p3y * px + px * p1y - p1x * py >= 0 ? 1 : -1;
}

} // namespace spine
