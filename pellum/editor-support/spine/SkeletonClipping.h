// Clips the triangles of the slots that follow a clipping attachment against its polygon, split
// into convex pieces.
#pragma once

#include "spine/Triangulator.h"
#include "spine/Vector.h"

namespace spine {

class Slot;
class ClippingAttachment;

class SkeletonClipping : public SpineObject {
public:
    SkeletonClipping();
    ~SkeletonClipping() override;

    // The number of convex clipping polygons; 0 when clipping was already active.
    size_t clipStart(Slot& slot, ClippingAttachment* clip);
    // Ends clipping when `slot` is the clip's last one.
    void clipEnd(Slot& slot)
    {
        if (_clipAttachment) clipEndAt(slot);
    }
    void clipEnd();
    void clipTriangles(float* vertices, unsigned short* triangles, size_t trianglesLength, float* uvs, size_t stride);
    bool isClipping() const { return _clipAttachment != nullptr; }

    Vector<float>& getClippedVertices() { return _clippedVertices; }
    Vector<unsigned short>& getClippedTriangles() { return _clippedTriangles; }
    Vector<float>& getClippedUVs() { return _clippedUVs; }

    // Reverses the vertex order unless the shoelace area is already negative.
    static void makeClockwise(Vector<float>& polygon);

private:
    void clipEndAt(Slot& slot);
    bool clip(float x1, float y1, float x2, float y2, float x3, float y3, Vector<float>* clippingArea,
              Vector<float>* output);

    Triangulator _triangulator;
    Vector<float> _clippingPolygon;
    Vector<float> _clipOutput;
    Vector<float> _clippedVertices;
    Vector<unsigned short> _clippedTriangles;
    Vector<float> _clippedUVs;
    Vector<float> _scratch;
    Vector<float> _scratchOther;
    ClippingAttachment* _clipAttachment;
    Vector<Vector<float>*>* _clippingPolygons;
};

} // namespace spine
