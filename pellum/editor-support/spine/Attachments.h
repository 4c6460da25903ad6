// The concrete attachment kinds: region, mesh, path, point, bounding box and clipping.
#pragma once

#include "spine/Attachment.h"
#include "spine/Color.h"
#include "spine/HasRendererObject.h"

namespace spine {

class Bone;
class SlotData;

// A textured quad placed in the slot's bone space.
class RegionAttachment : public Attachment, public HasRendererObject {
    RTTI_DECL

public:
    // Corner indices of the 8-float offset and uv lists.
    static const int BLX = 0, BLY = 1, ULX = 2, ULY = 3, URX = 4, URY = 5, BRX = 6, BRY = 7;

    explicit RegionAttachment(const String& name);
    ~RegionAttachment() override;

    void updateOffset();
    void setUVs(float u, float v, float u2, float v2, bool rotate);
    // Bottom-right, bottom-left, upper-left, upper-right, at offset + k * stride.
    void computeWorldVertices(Bone& bone, float* worldVertices, size_t offset, size_t stride = 2);
    void computeWorldVertices(Bone& bone, Vector<float>& worldVertices, size_t offset, size_t stride = 2);

    float getX() { return _x; }
    void setX(float v) { _x = v; }
    float getY() { return _y; }
    void setY(float v) { _y = v; }
    float getRotation() { return _rotation; }
    void setRotation(float v) { _rotation = v; }
    float getScaleX() { return _scaleX; }
    void setScaleX(float v) { _scaleX = v; }
    float getScaleY() { return _scaleY; }
    void setScaleY(float v) { _scaleY = v; }
    float getWidth() { return _width; }
    void setWidth(float v) { _width = v; }
    float getHeight() { return _height; }
    void setHeight(float v) { _height = v; }
    float getRegionOffsetX() { return _regionOffsetX; }
    void setRegionOffsetX(float v) { _regionOffsetX = v; }
    float getRegionOffsetY() { return _regionOffsetY; }
    void setRegionOffsetY(float v) { _regionOffsetY = v; }
    float getRegionWidth() { return _regionWidth; }
    void setRegionWidth(float v) { _regionWidth = v; }
    float getRegionHeight() { return _regionHeight; }
    void setRegionHeight(float v) { _regionHeight = v; }
    float getRegionOriginalWidth() { return _regionOriginalWidth; }
    void setRegionOriginalWidth(float v) { _regionOriginalWidth = v; }
    float getRegionOriginalHeight() { return _regionOriginalHeight; }
    void setRegionOriginalHeight(float v) { _regionOriginalHeight = v; }
    const String& getPath() { return _path; }
    void setPath(const String& v) { _path = v; }
    Color& getColor() { return _color; }
    Vector<float>& getOffset() { return _vertexOffset; }
    Vector<float>& getUVs() { return _uvs; }

    Attachment* copy() override;

private:
    float _x, _y, _rotation, _scaleX, _scaleY, _width, _height;
    float _regionOffsetX, _regionOffsetY, _regionWidth, _regionHeight, _regionOriginalWidth, _regionOriginalHeight;
    Vector<float> _vertexOffset;
    Vector<float> _uvs;
    String _path;
    Color _color;
};

// A deformable textured mesh; a linked mesh shares the geometry of its parent mesh.
class MeshAttachment : public VertexAttachment, public HasRendererObject {
    RTTI_DECL

public:
    explicit MeshAttachment(const String& name);
    ~MeshAttachment() override;

    void updateUVs();

    float getRegionOffsetX() { return _regionOffsetX; }
    void setRegionOffsetX(float v) { _regionOffsetX = v; }
    float getRegionOffsetY() { return _regionOffsetY; }
    void setRegionOffsetY(float v) { _regionOffsetY = v; }
    float getRegionWidth() { return _regionWidth; }
    void setRegionWidth(float v) { _regionWidth = v; }
    float getRegionHeight() { return _regionHeight; }
    void setRegionHeight(float v) { _regionHeight = v; }
    float getRegionOriginalWidth() { return _regionOriginalWidth; }
    void setRegionOriginalWidth(float v) { _regionOriginalWidth = v; }
    float getRegionOriginalHeight() { return _regionOriginalHeight; }
    void setRegionOriginalHeight(float v) { _regionOriginalHeight = v; }
    float getRegionU() { return _regionU; }
    void setRegionU(float v) { _regionU = v; }
    float getRegionV() { return _regionV; }
    void setRegionV(float v) { _regionV = v; }
    float getRegionU2() { return _regionU2; }
    void setRegionU2(float v) { _regionU2 = v; }
    float getRegionV2() { return _regionV2; }
    void setRegionV2(float v) { _regionV2 = v; }
    float getWidth() { return _width; }
    void setWidth(float v) { _width = v; }
    float getHeight() { return _height; }
    void setHeight(float v) { _height = v; }
    bool getRegionRotate() { return _regionRotate; }
    void setRegionRotate(bool v) { _regionRotate = v; }
    int getRegionDegrees() { return _regionDegrees; }
    void setRegionDegrees(int v) { _regionDegrees = v; }
    int getHullLength() { return _hullLength; }
    void setHullLength(int v) { _hullLength = v; }
    const String& getPath() { return _path; }
    void setPath(const String& v) { _path = v; }
    Vector<float>& getRegionUVs() { return _regionUVs; }
    Vector<float>& getUVs() { return _uvs; }
    Vector<unsigned short>& getTriangles() { return _triangles; }
    Vector<unsigned short>& getEdges() { return _edges; }
    Color& getColor() { return _color; }
    MeshAttachment* getParentMesh() { return _parentMesh; }
    // Copies the parent's geometry and holds the parent alive while this mesh names it. False
    // (nothing changed) for the mesh itself, a mesh that borrows from this one, or a mesh whose
    // renderer object (with a dispose function) was built from the geometry it has.
    bool setParentMesh(MeshAttachment* parentMesh);

    Attachment* copy() override;
    MeshAttachment* newLinkedMesh();

private:
    void copyRegionTo(MeshAttachment* copy);

    float _regionOffsetX, _regionOffsetY, _regionWidth, _regionHeight, _regionOriginalWidth, _regionOriginalHeight;
    MeshAttachment* _parentMesh;
    Vector<float> _uvs;
    Vector<float> _regionUVs;
    Vector<unsigned short> _triangles;
    Vector<unsigned short> _edges;
    String _path;
    float _regionU, _regionV, _regionU2, _regionV2;
    float _width, _height;
    Color _color;
    int _hullLength;
    bool _regionRotate;
    int _regionDegrees;
};

// Consecutive cubic Bézier curves, three points (6 floats) per path vertex.
class PathAttachment : public VertexAttachment {
    RTTI_DECL

public:
    explicit PathAttachment(const String& name);

    Vector<float>& getLengths() { return _lengths; }
    bool isClosed() { return _closed; }
    void setClosed(bool v) { _closed = v; }
    bool isConstantSpeed() { return _constantSpeed; }
    void setConstantSpeed(bool v) { _constantSpeed = v; }

    Attachment* copy() override;

private:
    Vector<float> _lengths;
    bool _closed;
    bool _constantSpeed;
};

class PointAttachment : public Attachment {
    RTTI_DECL

public:
    explicit PointAttachment(const String& name);

    float getX() { return _x; }
    void setX(float v) { _x = v; }
    float getY() { return _y; }
    void setY(float v) { _y = v; }
    float getRotation() { return _rotation; }
    void setRotation(float v) { _rotation = v; }

    Attachment* copy() override;

private:
    float _x, _y, _rotation;
};

class BoundingBoxAttachment : public VertexAttachment {
    RTTI_DECL

public:
    explicit BoundingBoxAttachment(const String& name);
    Attachment* copy() override;
};

// Clips the slots that follow it in the draw order, up to its end slot.
class ClippingAttachment : public VertexAttachment {
    RTTI_DECL

public:
    explicit ClippingAttachment(const String& name);
    ~ClippingAttachment() override;

    // The end slot is the setup data of a slot of some skeleton data, which the attachment (a
    // copy, or one a skin of other data took) may outlive: when that slot data is deleted, the
    // attachment forgets it and clips to the end of the draw order.
    SlotData* getEndSlot() { return _endSlot; }
    void setEndSlot(SlotData* v);
    // Called by the slot data being deleted: every clipping attachment ending there forgets it.
    static void forgetEndSlot(SlotData* slot);

    Attachment* copy() override;

private:
    SlotData* _endSlot;
};

} // namespace spine
