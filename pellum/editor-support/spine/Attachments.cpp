// Region, mesh, path, point, bounding-box and clipping attachments: placement, texture
// coordinates, linked meshes and copies.
#include "spine/Attachments.h"

#include <cstdio>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "spine/Bone.h"

namespace spine {

// Places region quads, maps mesh texture coordinates into the atlas page, and copies each kind of
// attachment. A region attachment needs setUVs and updateOffset before its world vertices mean
// anything; a mesh needs its region fields and region UVs before updateUVs. Linked meshes copy
// their parent's geometry and hold the parent while they name it. Clipping attachments enter
// themselves in a shared, locked table by end slot, so that a slot's deletion can clear their
// pointers.
RTTI_IMPL(RegionAttachment, Attachment)
RTTI_IMPL(MeshAttachment, VertexAttachment)
RTTI_IMPL(PathAttachment, VertexAttachment)
RTTI_IMPL(PointAttachment, Attachment)
RTTI_IMPL(BoundingBoxAttachment, VertexAttachment)
RTTI_IMPL(ClippingAttachment, VertexAttachment)

RegionAttachment::RegionAttachment(const String& name)
    : Attachment(name), HasRendererObject(), _x(0), _y(0), _rotation(0), _scaleX(1), _scaleY(1), _width(0),
      _height(0), _regionOffsetX(0), _regionOffsetY(0), _regionWidth(0), _regionHeight(0),
      _regionOriginalWidth(0), _regionOriginalHeight(0), _color(1, 1, 1, 1)
{
    // Four corners of x and y each; the corner constants index these arrays directly, so the size
    // must stay 8.
    _vertexOffset.setSize(8, 0);
    _uvs.setSize(8, 0);
}

RegionAttachment::~RegionAttachment() = default;

// Computes the four corners in the bone's space and must run again after any change to size,
// scale, rotation, position or region fields. The original width and height must not be 0, as they
// are divisors.
void RegionAttachment::updateOffset()
{
    float regionScaleX = _width / _regionOriginalWidth * _scaleX;
    float regionScaleY = _height / _regionOriginalHeight * _scaleY;
    // The quad covers only the packed part of the image, inside the full size centred on the
    // origin. With width and original width 64, scale 1, region offset 4 and region width 56,
    // localX is -32 + 4 = -28 and localX2 is 28.
    float localX = -_width / 2 * _scaleX + _regionOffsetX * regionScaleX;
    float localY = -_height / 2 * _scaleY + _regionOffsetY * regionScaleY;
    float localX2 = localX + _regionWidth * regionScaleX;
    float localY2 = localY + _regionHeight * regionScaleY;
    float cos = MathUtil::cosDeg(_rotation);
    float sin = MathUtil::sinDeg(_rotation);
    // The position is added to the cosine terms only; each corner sums one cosine and one sine
    // term, so it enters exactly once.
    float localXCos = localX * cos + _x;
    float localXSin = localX * sin;
    float localYCos = localY * cos + _y;
    float localYSin = localY * sin;
    float localX2Cos = localX2 * cos + _x;
    float localX2Sin = localX2 * sin;
    float localY2Cos = localY2 * cos + _y;
    float localY2Sin = localY2 * sin;

    _vertexOffset[BLX] = localXCos - localYSin;
    _vertexOffset[BLY] = localYCos + localXSin;
    _vertexOffset[ULX] = localXCos - localY2Sin;
    _vertexOffset[ULY] = localY2Cos + localXSin;
    _vertexOffset[URX] = localX2Cos - localY2Sin;
    _vertexOffset[URY] = localY2Cos + localX2Sin;
    _vertexOffset[BRX] = localX2Cos - localYSin;
    _vertexOffset[BRY] = localYCos + localX2Sin;
}

void RegionAttachment::setUVs(float u, float v, float u2, float v2, bool rotate)
{
    // A turned region moves each coordinate pair on by one corner: (u, v2) goes from UL to UR, (u,
    // v) from UR to BR, (u2, v) from BR to BL and (u2, v2) from BL to UL.
    if (rotate) {
        _uvs[URX] = u;
        _uvs[URY] = v2;
        _uvs[BRX] = u;
        _uvs[BRY] = v;
        _uvs[BLX] = u2;
        _uvs[BLY] = v;
        _uvs[ULX] = u2;
        _uvs[ULY] = v2;
    } else {
        _uvs[ULX] = u;
        _uvs[ULY] = v2;
        _uvs[URX] = u;
        _uvs[URY] = v;
        _uvs[BRX] = u2;
        _uvs[BRY] = v;
        _uvs[BLX] = u2;
        _uvs[BLY] = v2;
    }
}

// The vector is not grown here; it must already have room for the last corner, which ends at
// offset + 3 * stride + 1.
void RegionAttachment::computeWorldVertices(Bone& bone, Vector<float>& worldVertices, size_t offset, size_t stride)
{
    computeWorldVertices(bone, worldVertices.buffer(), offset, stride);
}

// Applies the bone's matrix to the corners stored by updateOffset and writes them in the order BR,
// BL, UL, UR. Only two floats per stride are touched, so with stride 5 the other three of each
// vertex keep their values.
void RegionAttachment::computeWorldVertices(Bone& bone, float* worldVertices, size_t offset, size_t stride)
{
    float x = bone.getWorldX(), y = bone.getWorldY();
    float a = bone.getA(), b = bone.getB(), c = bone.getC(), d = bone.getD();
    float offsetX, offsetY;

    offsetX = _vertexOffset[BRX];
    offsetY = _vertexOffset[BRY];
    worldVertices[offset] = offsetX * a + offsetY * b + x;
    worldVertices[offset + 1] = offsetX * c + offsetY * d + y;
    offset += stride;

    offsetX = _vertexOffset[BLX];
    offsetY = _vertexOffset[BLY];
    worldVertices[offset] = offsetX * a + offsetY * b + x;
    worldVertices[offset + 1] = offsetX * c + offsetY * d + y;
    offset += stride;

    offsetX = _vertexOffset[ULX];
    offsetY = _vertexOffset[ULY];
    worldVertices[offset] = offsetX * a + offsetY * b + x;
    worldVertices[offset + 1] = offsetX * c + offsetY * d + y;
    offset += stride;

    offsetX = _vertexOffset[URX];
    offsetY = _vertexOffset[URY];
    worldVertices[offset] = offsetX * a + offsetY * b + x;
    worldVertices[offset + 1] = offsetX * c + offsetY * d + y;
}

// Corners and texture coordinates are copied as computed, so the copy needs neither updateOffset
// nor setUVs. It shares the renderer object and starts with no references.
Attachment* RegionAttachment::copy()
{
    RegionAttachment* copy = new (__FILE__, __LINE__) RegionAttachment(getName());
    copy->_regionWidth = _regionWidth;
    copy->_regionHeight = _regionHeight;
    copy->_regionOffsetX = _regionOffsetX;
    copy->_regionOffsetY = _regionOffsetY;
    copy->_regionOriginalWidth = _regionOriginalWidth;
    copy->_regionOriginalHeight = _regionOriginalHeight;
    copy->setRendererObject(getRendererObject());
    copy->_path = _path;
    copy->_x = _x;
    copy->_y = _y;
    copy->_scaleX = _scaleX;
    copy->_scaleY = _scaleY;
    copy->_rotation = _rotation;
    copy->_width = _width;
    copy->_height = _height;
    copy->_uvs.clear();
    copy->_uvs.assign(_uvs);
    copy->_vertexOffset.clear();
    copy->_vertexOffset.assign(_vertexOffset);
    copy->_color.set(_color);
    return copy;
}

MeshAttachment::MeshAttachment(const String& name)
    : VertexAttachment(name), HasRendererObject(), _regionOffsetX(0), _regionOffsetY(0), _regionWidth(0),
      _regionHeight(0), _regionOriginalWidth(0), _regionOriginalHeight(0), _parentMesh(nullptr), _regionU(0),
      _regionV(0), _regionU2(0), _regionV2(0), _width(0), _height(0), _color(1, 1, 1, 1), _hullLength(0),
      _regionRotate(false), _regionDegrees(0)
{
}

// Lets go of the parent, which may delete it if its last reference has already gone.
MeshAttachment::~MeshAttachment() { setParentMesh(nullptr); }

// Maps the region UVs, given from 0 to 1 over the original image, to the atlas page. Each case
// first recovers the page size from the region's pixels and UV span, then moves the origin out by
// the trimmed margin and scales by the original size. The region's UV span must not be 0 on either
// axis.
void MeshAttachment::updateUVs()
{
    if (_uvs.size() != _regionUVs.size()) _uvs.setSize(_regionUVs.size(), 0);
    size_t n = _regionUVs.size();
    float u = _regionU, v = _regionV;
    float width, height;
    switch (_regionDegrees) {
    case 90: {
        // Turned by 90, the region's height lies along u, matching how the atlas computed u2 and
        // v2: height 20 over a u span of 0.1 gives a page width of 200. Hence x and y also change
        // places in the loop, with x reversed.
        float textureWidth = _regionHeight / (_regionU2 - _regionU);
        float textureHeight = _regionWidth / (_regionV2 - _regionV);
        u -= (_regionOriginalHeight - _regionOffsetY - _regionHeight) / textureWidth;
        v -= (_regionOriginalWidth - _regionOffsetX - _regionWidth) / textureHeight;
        width = _regionOriginalHeight / textureWidth;
        height = _regionOriginalWidth / textureHeight;
        for (size_t i = 0; i + 1 < n; i += 2) {
            _uvs[i] = u + _regionUVs[i + 1] * width;
            _uvs[i + 1] = v + (1 - _regionUVs[i]) * height;
        }
        return;
    }
    case 180: {
        // Half a turn keeps the axes but reverses both, so each margin is taken from the opposite
        // side to the unturned case.
        float textureWidth = _regionWidth / (_regionU2 - _regionU);
        float textureHeight = _regionHeight / (_regionV2 - _regionV);
        u -= (_regionOriginalWidth - _regionOffsetX - _regionWidth) / textureWidth;
        v -= _regionOffsetY / textureHeight;
        width = _regionOriginalWidth / textureWidth;
        height = _regionOriginalHeight / textureHeight;
        for (size_t i = 0; i + 1 < n; i += 2) {
            _uvs[i] = u + (1 - _regionUVs[i]) * width;
            _uvs[i + 1] = v + (1 - _regionUVs[i + 1]) * height;
        }
        return;
    }
    case 270: {
        // The page size comes from width over u here, unlike at 90, because the atlas swaps the
        // extents only for 90. The original sizes below are swapped all the same, since the image
        // does lie on its side.
        float textureWidth = _regionWidth / (_regionU2 - _regionU);
        float textureHeight = _regionHeight / (_regionV2 - _regionV);
        u -= _regionOffsetY / textureWidth;
        v -= _regionOffsetX / textureHeight;
        width = _regionOriginalHeight / textureWidth;
        height = _regionOriginalWidth / textureHeight;
        for (size_t i = 0; i + 1 < n; i += 2) {
            _uvs[i] = u + (1 - _regionUVs[i + 1]) * width;
            _uvs[i + 1] = v + _regionUVs[i] * height;
        }
        return;
    }
    default: {
        // Used for 0 and for any angle not handled above. With region width 64, u 0.25 and u2 0.5
        // the page is 256 wide; offset 4 and original width 72 give u = 0.234375 and width =
        // 0.28125, so a region UV of 0.5 lands at 0.375, the middle of the region.
        float textureWidth = _regionWidth / (_regionU2 - _regionU);
        float textureHeight = _regionHeight / (_regionV2 - _regionV);
        u -= _regionOffsetX / textureWidth;
        v -= (_regionOriginalHeight - _regionOffsetY - _regionHeight) / textureHeight;
        width = _regionOriginalWidth / textureWidth;
        height = _regionOriginalHeight / textureHeight;
        for (size_t i = 0; i + 1 < n; i += 2) {
            _uvs[i] = u + _regionUVs[i] * width;
            _uvs[i + 1] = v + _regionUVs[i + 1] * height;
        }
    }
    }
}

bool MeshAttachment::setParentMesh(MeshAttachment* parentMesh)
{
    // The parent is held while this mesh names it, so that its skin letting go of it leaves
    // no dangling parent. A mesh cannot borrow its own geometry, nor that of a mesh that borrows
    // from it (the two would hold each other forever).
    for (MeshAttachment* p = parentMesh; p; p = p->_parentMesh) {
        if (p == this) {
            printf("Mesh attachment %s: %s cannot be its parent\n", getName().buffer(), parentMesh->getName().buffer());
            return false;
        }
    }
    // Render data that the engine built from this mesh (a renderer object it disposes) keeps
    // pointing into the triangle list: the geometry must not change under it.
    if (parentMesh && getRendererObjectDispose()) {
        printf("Mesh attachment %s: prepared for drawing, its geometry stays\n", getName().buffer());
        return false;
    }
    MeshAttachment* old = _parentMesh;
    // Holding the new parent first also covers setting the same parent again: its holder count
    // never touches 0 in between, so it cannot be deleted here.
    if (parentMesh) parentMesh->hold();
    _parentMesh = parentMesh;
    if (old) Attachment::letGo(old);
    // The geometry is a snapshot: later changes to the parent's lists do not arrive here. Clearing
    // the parent keeps the geometry taken from it. The final texture coordinates are not
    // refreshed, so updateUVs has to follow.
    if (parentMesh) {
        _bones.clear();
        _bones.assign(parentMesh->_bones);
        _vertices.clear();
        _vertices.assign(parentMesh->_vertices);
        _worldVerticesLength = parentMesh->_worldVerticesLength;
        _regionUVs.clear();
        _regionUVs.assign(parentMesh->_regionUVs);
        _triangles.clear();
        _triangles.assign(parentMesh->_triangles);
        _hullLength = parentMesh->_hullLength;
        _edges.clear();
        _edges.assign(parentMesh->_edges);
        _width = parentMesh->_width;
        _height = parentMesh->_height;
    }
    return true;
}

// The renderer object (without a dispose callback: the copy never disposes it), the region
// fields, path and colour.
void MeshAttachment::copyRegionTo(MeshAttachment* copy)
{
    copy->setRendererObject(getRendererObject());
    // The computed texture coordinates are left out on purpose of the two callers: copy assigns
    // them, newLinkedMesh calculates them.
    copy->_regionU = _regionU;
    copy->_regionV = _regionV;
    copy->_regionU2 = _regionU2;
    copy->_regionV2 = _regionV2;
    copy->_regionRotate = _regionRotate;
    copy->_regionDegrees = _regionDegrees;
    copy->_regionOffsetX = _regionOffsetX;
    copy->_regionOffsetY = _regionOffsetY;
    copy->_regionWidth = _regionWidth;
    copy->_regionHeight = _regionHeight;
    copy->_regionOriginalWidth = _regionOriginalWidth;
    copy->_regionOriginalHeight = _regionOriginalHeight;
    copy->_path = _path;
    copy->_color.set(_color);
}

Attachment* MeshAttachment::copy()
{
    // A linked mesh is copied as another link to the same parent, so the copy keeps sharing rather
    // than becoming independent.
    if (_parentMesh) return newLinkedMesh();

    MeshAttachment* copy = new (__FILE__, __LINE__) MeshAttachment(getName());
    copyRegionTo(copy);

    // Brings over bones, vertices, their world length and the followed deform attachment; the
    // mesh's own lists come after it.
    copyTo(copy);
    copy->_regionUVs.clear();
    copy->_regionUVs.assign(_regionUVs);
    copy->_uvs.clear();
    copy->_uvs.assign(_uvs);
    copy->_triangles.clear();
    copy->_triangles.assign(_triangles);
    copy->_hullLength = _hullLength;
    copy->_edges.clear();
    copy->_edges.assign(_edges);
    copy->_width = _width;
    copy->_height = _height;
    return copy;
}

MeshAttachment* MeshAttachment::newLinkedMesh()
{
    MeshAttachment* copy = new (__FILE__, __LINE__) MeshAttachment(getName());
    copyRegionTo(copy);
    copy->setDeformAttachment(_deformAttachment);
    // Linking to the parent's parent level keeps links one deep: a link made from a linked mesh
    // names the same parent, not the linked mesh.
    copy->setParentMesh(_parentMesh ? _parentMesh : this);
    // Has to come last, since it needs the region fields from copyRegionTo and the region UVs from
    // setParentMesh.
    copy->updateUVs();
    return copy;
}

PathAttachment::PathAttachment(const String& name) : VertexAttachment(name), _closed(false), _constantSpeed(false) {}

Attachment* PathAttachment::copy()
{
    PathAttachment* copy = new (__FILE__, __LINE__) PathAttachment(getName());
    // The base copy covers only vertex data, so the path's lengths and two flags are added by
    // hand; a new path field needs a line here too.
    copyTo(copy);
    copy->_lengths.clear();
    copy->_lengths.assign(_lengths);
    copy->_closed = _closed;
    copy->_constantSpeed = _constantSpeed;
    return copy;
}

PointAttachment::PointAttachment(const String& name) : Attachment(name), _x(0), _y(0), _rotation(0) {}

Attachment* PointAttachment::copy()
{
    PointAttachment* copy = new (__FILE__, __LINE__) PointAttachment(getName());
    copy->_x = _x;
    copy->_y = _y;
    copy->_rotation = _rotation;
    return copy;
}

BoundingBoxAttachment::BoundingBoxAttachment(const String& name) : VertexAttachment(name) {}

Attachment* BoundingBoxAttachment::copy()
{
    BoundingBoxAttachment* copy = new (__FILE__, __LINE__) BoundingBoxAttachment(getName());
    copyTo(copy);
    return copy;
}

namespace {

// The clipping attachments that end at each slot data, so that deleting the slot data can clear
// their end slots; guarded like the list of live skeleton data.
std::mutex endSlotMutex;
// Both callers hold endSlotMutex while they use the returned table. An attachment stands in at
// most one set, that of its current end slot.
std::unordered_map<SlotData*, std::unordered_set<ClippingAttachment*>>& endingAt()
{
    // Never destroyed: slot data may still go while the process exits.
    static auto* users = new std::unordered_map<SlotData*, std::unordered_set<ClippingAttachment*>>();
    return *users;
}

} // namespace

ClippingAttachment::ClippingAttachment(const String& name) : VertexAttachment(name), _endSlot(nullptr) {}

// Takes the attachment out of the table; otherwise forgetEndSlot would later write to a deleted
// object.
ClippingAttachment::~ClippingAttachment() { setEndSlot(nullptr); }

void ClippingAttachment::setEndSlot(SlotData* v)
{
    // Locked before _endSlot is compared, because forgetEndSlot may clear that field from another
    // thread.
    std::lock_guard<std::mutex> lock(endSlotMutex);
    if (v == _endSlot) return;
    auto& users = endingAt();
    if (_endSlot) {
        auto found = users.find(_endSlot);
        if (found != users.end()) {
            found->second.erase(this);
            // Dropping the empty set keeps the table limited to slots that still have a clipping
            // attachment ending at them.
            if (found->second.empty()) users.erase(found);
        }
    }
    _endSlot = v;
    if (v) users[v].insert(this);
}

void ClippingAttachment::forgetEndSlot(SlotData* slot)
{
    std::lock_guard<std::mutex> lock(endSlotMutex);
    auto& users = endingAt();
    auto found = users.find(slot);
    if (found == users.end()) return;
    // The field is cleared directly: setEndSlot would lock the same non-recursive mutex again and
    // change the set during this walk.
    for (ClippingAttachment* clip : found->second) clip->_endSlot = nullptr;
    users.erase(found);
}

Attachment* ClippingAttachment::copy()
{
    ClippingAttachment* copy = new (__FILE__, __LINE__) ClippingAttachment(getName());
    copyTo(copy);
    // Goes through the setter so that the copy is entered in the table as well; a plain assignment
    // would leave its pointer uncleared when the slot data goes.
    copy->setEndSlot(_endSlot);
    return copy;
}

} // namespace spine
