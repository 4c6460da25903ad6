// Ear-clipping triangulation of a simple polygon and the merge of its triangles into convex
// polygons. The lists it hands out stay its own and are recycled by the next call.
#pragma once

#include "spine/Pool.h"
#include "spine/Vector.h"

namespace spine {

class Triangulator : public SpineObject {
public:
    ~Triangulator() override;

    // Vertex indices, 3 per triangle, of a polygon oriented by SkeletonClipping::makeClockwise.
    Vector<int>& triangulate(Vector<float>& vertices);
    Vector<Vector<float>*>& decompose(Vector<float>& vertices, Vector<int>& triangles);

private:
    Vector<Vector<float>*> _convexPolygons;
    Vector<Vector<int>*> _convexPolygonsIndices;
    Vector<int> _indices;
    Vector<bool> _isConcaveArray;
    Vector<int> _triangles;
    Pool<Vector<float>> _polygonPool;
    Pool<Vector<int>> _polygonIndicesPool;

    static bool isConcave(int index, int vertexCount, Vector<float>& vertices, Vector<int>& indices);
    static bool positiveArea(float p1x, float p1y, float p2x, float p2y, float p3x, float p3y);
    static int winding(float p1x, float p1y, float p2x, float p2y, float p3x, float p3y);
};

} // namespace spine
