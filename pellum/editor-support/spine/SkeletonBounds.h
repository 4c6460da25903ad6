// Hit tests against the bounding-box polygons of a skeleton and their common rectangle.
#pragma once

#include "spine/Pool.h"
#include "spine/Vector.h"

namespace spine {

class Skeleton;
class BoundingBoxAttachment;

class Polygon : public SpineObject {
public:
    Polygon() : _count(0) {}
    Vector<float> _vertices;
    int _count;
};

class SkeletonBounds : public SpineObject {
public:
    SkeletonBounds();
    ~SkeletonBounds() override;

    // Takes the world polygons of the bounding boxes the active slots show; with updateAabb also
    // their common rectangle.
    void update(Skeleton& skeleton, bool updateAabb);

    bool aabbcontainsPoint(float x, float y);
    bool aabbintersectsSegment(float x1, float y1, float x2, float y2);
    bool containsPoint(Polygon* polygon, float x, float y);
    BoundingBoxAttachment* containsPoint(float x, float y);
    BoundingBoxAttachment* intersectsSegment(float x1, float y1, float x2, float y2);
    bool intersectsSegment(Polygon* polygon, float x1, float y1, float x2, float y2);
    Polygon* getPolygon(BoundingBoxAttachment* attachment);

    float getWidth() { return _maxX - _minX; }
    float getHeight() { return _maxY - _minY; }

private:
    Pool<Polygon> _polygonPool;
    Vector<BoundingBoxAttachment*> _boundingBoxes;
    Vector<Polygon*> _polygons;
    float _minX, _minY, _maxX, _maxY;
};

} // namespace spine
