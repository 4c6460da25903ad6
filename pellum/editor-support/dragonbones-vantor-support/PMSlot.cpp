// Engine slot geometry: image quads and meshes in texture space, skinned and deformed mesh
// vertices, the slot's matrices and colour.
#include "editor-support/dragonbones-vantor-support/PMSlot.h"

#include <algorithm>
#include <cmath>

#include "editor-support/dragonbones-vantor-support/PMTextureAtlasData.h"
#include "editor-support/dragonbones/armature/Armature.h"
#include "editor-support/dragonbones/armature/Bone.h"
#include "editor-support/dragonbones/model/ArmatureData.h"
#include "editor-support/dragonbones/model/DisplayData.h"
#include "editor-support/middleware/SpriteFrame.h"
#include "editor-support/middleware/Texture2D.h"

namespace dragonBones {

using pellum2d::Mat4;
using pellum2d::middleware::Texture2D;

namespace {

// Starting value for the smallest coordinate, and negated for the largest, so that the first
// vertex read replaces both.
constexpr float kBoundsStart = 999999.0f;

// A 16-bit array entry that holds an offset into the float array: offsets past 32767 come
// back negative.
inline unsigned floatOffsetOf(std::int16_t stored) { return stored < 0 ? stored + 65536u : static_cast<unsigned>(stored); }

// The low byte of a colour channel scaled to bytes.
inline std::uint8_t channelByte(float multiplier) { return colourByte(multiplier * 255.0f); }

// Where a mesh's numbers live in its file's shared arrays, checked against their lengths.
struct MeshRecord {
    const DragonBonesData* data = nullptr;
    // Start of the mesh's record in the 16-bit array: a fixed header, then the triangle indices.
    unsigned offset = 0;
    unsigned vertexCount = 0;
    unsigned triangleCount = 0;
    // Start of the mesh's numbers in the float array: an x, y pair for each vertex, then a texture
    // coordinate pair for each.
    unsigned floatOffset = 0;

    // False when the record or the positions it names lie outside the arrays.
    bool read(const VerticesData* vertices)
    {
        if (vertices == nullptr || vertices->data == nullptr) return false;
        data = vertices->data;
        offset = vertices->offset;
        if (data->intArray == nullptr || data->floatArray == nullptr) return false;
        // The header must fit before its counts are read. The sum is widened first so that a huge
        // offset cannot wrap round and pass.
        if (static_cast<std::size_t>(offset) + MeshVertexIndices > data->intArrayLength) return false;
        // Counts are stored signed but meant unsigned: a stored -1 reads as 65535.
        vertexCount = static_cast<std::uint16_t>(data->intArray[offset + MeshVertexCount]);
        triangleCount = static_cast<std::uint16_t>(data->intArray[offset + MeshTriangleCount]);
        floatOffset = floatOffsetOf(data->intArray[offset + MeshFloatOffset]);
        return static_cast<std::size_t>(floatOffset) + 2u * vertexCount <= data->floatArrayLength;
    }
    // Positions and texture coordinates take four floats a vertex: ten vertices at offset 100 need
    // 140 floats. Like hasIndices, this needs a successful read first, since it uses data without
    // a null check.
    bool hasUVs() const { return static_cast<std::size_t>(floatOffset) + 4u * vertexCount <= data->floatArrayLength; }
    bool hasIndices() const
    {
        return static_cast<std::size_t>(offset) + MeshVertexIndices + 3u * triangleCount <= data->intArrayLength;
    }
};

} // namespace

// Also run by the constructor and the destructor, so a new slot and a cleared one start alike:
// inline arrays, no heap memory, identity matrices and a world matrix marked stale.
void PMSlot::_onClear()
{
    Slot::_onClear();
    disposeTriangles();
    _localMat.setIdentity();
    _worldMat.setIdentity();
    _worldMatDirty = true;
    color = pellum2d::Color4B();
    boundsRect = pellum2d::Rect();
}

// Freeing the heap arrays leaves the public pointers dangling until they are set again here, so
// pointers and capacities must change together with the arrays. The counts are left to the caller.
void PMSlot::useInlineArrays()
{
    _heapVerts.reset();
    _heapWorldVerts.reset();
    _heapIndices.reset();
    std::fill(_inlineVerts, _inlineVerts + kInlineVertices, SlotVertex());
    std::fill(_inlineWorldVerts, _inlineWorldVerts + kInlineVertices, SlotVertex());
    triangles.verts = _inlineVerts;
    worldVerts = _inlineWorldVerts;
    triangles.indices = _inlineIndices;
    _vertCapacity = kInlineVertices;
    _indexCapacity = kInlineIndices;
}

// Sets the counts and grows the arrays if needed. After an image, a mesh of 10 vertices and 24
// indices moves both to the heap; a later image sets the counts to 4 and 6 while the capacities
// stay 10 and 24. Growing drops the old vertices but keeps the old indices. The world array grows
// with the local one, so one capacity serves both.
void PMSlot::adjustTriangles(unsigned vertexCount, unsigned indexCount)
{
    if (_vertCapacity < vertexCount) {
        _heapVerts.reset(new SlotVertex[vertexCount]());
        _heapWorldVerts.reset(new SlotVertex[vertexCount]());
        triangles.verts = _heapVerts.get();
        worldVerts = _heapWorldVerts.get();
        _vertCapacity = vertexCount;
    }
    triangles.vertCount = static_cast<int>(vertexCount);
    if (_indexCapacity < indexCount) {
        auto* indices = new std::uint16_t[indexCount]();
        // Copied before the reset below, because the old indices may lie in the very heap array
        // that the reset frees.
        std::copy(triangles.indices, triangles.indices + _indexCapacity, indices);
        _heapIndices.reset(indices);
        triangles.indices = indices;
        _indexCapacity = indexCount;
    }
    triangles.indexCount = static_cast<int>(indexCount);
}

void PMSlot::disposeTriangles()
{
    useInlineArrays();
    triangles.vertCount = 0;
    triangles.indexCount = 0;
}

// If no vertex follows, finishBounds leaves a negative size, -999999 - 999999 = -1999998.
void PMSlot::resetBounds() { boundsRect = pellum2d::Rect(kBoundsStart, kBoundsStart, -kBoundsStart, -kBoundsStart); }

void PMSlot::extendBounds(float x, float y)
{
    // While a mesh is read, width and height hold the largest x and y.
    boundsRect.origin.x = std::min(boundsRect.origin.x, x);
    boundsRect.origin.y = std::min(boundsRect.origin.y, y);
    boundsRect.size.width = std::max(boundsRect.size.width, x);
    boundsRect.size.height = std::max(boundsRect.size.height, y);
}

// Turns the largest x and y into a size: x from -3 to 5 gives 5 - (-3) = 8. Call it once after
// each resetBounds, since a second call would subtract the origin again.
void PMSlot::finishBounds()
{
    boundsRect.size.width -= boundsRect.origin.x;
    boundsRect.size.height -= boundsRect.origin.y;
}

// Rebuilds the triangle list when the shown display changes: from the mesh record if the mesh
// display is shown, otherwise as a quad the size of the texture region. Each early return leaves
// the previous geometry in place.
void PMSlot::_updateFrame()
{
    const VerticesData* meshData = nullptr;
    if (_deformVertices != nullptr && _display == _meshDisplay) meshData = _deformVertices->verticesData;
    if (_displayIndex < 0 || _display == nullptr || _textureData == nullptr) return;
    // The cast below is valid only for the engine's own texture data, which this type index
    // proves.
    if (_textureData->getClassTypeIndex() != PMTextureData::getTypeIndex()) return;
    const auto* region = static_cast<const PMTextureData*>(_textureData);
    if (region->spriteFrame == nullptr || region->spriteFrame->getTexture() == nullptr) return;
    const Texture2D* texture = region->spriteFrame->getTexture();
    // A texture that reports no size would give infinite coordinates: read it as one pixel.
    const float W = texture->getPixelsWide() > 0 ? static_cast<float>(texture->getPixelsWide()) : 1.0f;
    const float H = texture->getPixelsHigh() > 0 ? static_cast<float>(texture->getPixelsHigh()) : 1.0f;
    const Rectangle& r = _textureData->region;

    MeshRecord mesh;
    // read must come first: it fills in the offsets and counts that the other two checks use.
    if (meshData != nullptr && mesh.read(meshData) && mesh.hasUVs() && mesh.hasIndices()) {
        const float* floats = mesh.data->floatArray;
        const unsigned uvOffset = mesh.floatOffset + 2 * mesh.vertexCount;
        // A mesh without vertices has nothing its triangles could name: it draws nothing.
        const unsigned indexCount = mesh.vertexCount > 0 ? 3 * mesh.triangleCount : 0;
        adjustTriangles(mesh.vertexCount, indexCount);
        resetBounds();
        for (unsigned i = 0; i < mesh.vertexCount; ++i) {
            SlotVertex& vertex = triangles.verts[i];
            vertex.x = floats[mesh.floatOffset + 2 * i];
            vertex.y = -floats[mesh.floatOffset + 2 * i + 1];
            const float s = floats[uvOffset + 2 * i];
            const float t = floats[uvOffset + 2 * i + 1];
            // A rotated region lies turned by a quarter in the atlas, so s runs down its height
            // and t runs back across its width. With region (10, 20, 30, 40) in a 100 by 100
            // texture, s = 0, t = 0 gives u = (10 + 30) / 100 = 0.4, v = 0.2; unrotated it gives
            // 0.1, 0.2.
            if (_textureData->rotated) {
                vertex.u = (r.x + (1.0f - t) * r.width) / W;
                vertex.v = (r.y + s * r.height) / H;
            } else {
                vertex.u = (r.x + s * r.width) / W;
                vertex.v = (r.y + t * r.height) / H;
            }
            vertex.color = pellum2d::Color4B::WHITE;
            extendBounds(vertex.x, vertex.y);
        }
        finishBounds();
        const std::int16_t* indices = mesh.data->intArray + mesh.offset + MeshVertexIndices;
        for (unsigned i = 0; i < indexCount; ++i) {
            const auto index = static_cast<std::uint16_t>(indices[i]);
            // An index past the mesh's own vertices would draw whatever lies behind them.
            triangles.indices[i] = index < mesh.vertexCount ? index : 0;
        }
        // A weighted mesh gets its vertices from bone matrices, already in armature space, so the
        // slot's own transform must not be applied as well.
        if (meshData->weight != nullptr) _identityTransform();
    } else if (meshData != nullptr) {
        // A mesh whose record lies outside its arrays keeps the previous geometry.
        return;
    } else {
        // The quad rises from y = 0, so its lower corners take the region's far edge, r.y +
        // r.height, and its upper ones r.y. The pivot is not applied here but in _updateTransform.
        adjustTriangles(4, 6);
        const SlotVertex quad[4] = {
            {0.0f, 0.0f, r.x / W, (r.y + r.height) / H, pellum2d::Color4B()},
            {r.width, 0.0f, (r.x + r.width) / W, (r.y + r.height) / H, pellum2d::Color4B()},
            {0.0f, r.height, r.x / W, r.y / H, pellum2d::Color4B()},
            {r.width, r.height, (r.x + r.width) / W, r.y / H, pellum2d::Color4B()},
        };
        std::copy(quad, quad + 4, triangles.verts);
        // Two triangles that share the diagonal between corners 1 and 2.
        static const std::uint16_t kQuadIndices[6] = {0, 1, 2, 1, 3, 2};
        std::copy(kQuadIndices, kQuadIndices + 6, triangles.indices);
    }

    // The world copy must have the same vertices and texture coordinates before a frame writes
    // placed positions into it.
    std::copy(triangles.verts, triangles.verts + triangles.vertCount, worldVerts);
    // These flags make the runtime call the visibility, blend mode and colour hooks again, so the
    // new display picks up the slot's current state.
    _visibleDirty = true;
    _blendModeDirty = true;
    _colorDirty = true;
}

// Recomputes positions only; texture coordinates, colours and indices stay as _updateFrame left
// them, so that must have run for this mesh first. Weighted vertices are blended from the bones'
// global matrices; unweighted ones are the stored positions plus the deform offsets.
void PMSlot::_updateMesh()
{
    resetBounds();
    if (_textureData == nullptr || _deformVertices == nullptr || _armature == nullptr) return;
    const ArmatureData* armatureData = _armature->getArmatureData();
    const float scale = armatureData != nullptr ? armatureData->scale : 1.0f;
    const VerticesData* verticesData = _deformVertices->verticesData;
    const std::vector<float>& deform = _deformVertices->vertices;
    const std::vector<Bone*>& bones = _deformVertices->bones;
    MeshRecord mesh;
    // The arrays were sized by _updateFrame; a mesh with more vertices than they now show would be
    // written past their end.
    if (!mesh.read(verticesData) || mesh.vertexCount > static_cast<unsigned>(triangles.vertCount)) {
        finishBounds();
        return;
    }
    const DragonBonesData* data = mesh.data;
    const float* floats = data->floatArray;
    const WeightData* weight = verticesData->weight;

    if (weight != nullptr) {
        const std::int16_t* ints = data->intArray;
        const std::size_t intLength = data->intArrayLength;
        const std::size_t floatLength = data->floatArrayLength;
        if (static_cast<std::size_t>(weight->offset) + WeigthBoneIndices > intLength) {
            finishBounds();
            return;
        }
        // The weighted floats come in threes, one for each bone of each vertex: weight, then x and
        // y in that bone's space. An offset of 40000 is stored as -25536 and restored here.
        std::size_t iV = floatOffsetOf(ints[weight->offset + WeigthFloatOffset]);
        // Per-vertex records follow the weight's bone list (its length is the weight's bone count).
        std::size_t iB = weight->offset + WeigthBoneIndices + weight->bones.size();
        std::size_t iF = 0;
        for (unsigned i = 0; i < mesh.vertexCount; ++i) {
            if (iB >= intLength) break;
            const unsigned boneCount = static_cast<std::uint16_t>(ints[iB++]);
            float xG = 0.0f, yG = 0.0f;
            for (unsigned j = 0; j < boneCount && iB < intLength; ++j) {
                const auto boneIndex = static_cast<std::uint16_t>(ints[iB++]);
                const Bone* bone = boneIndex < bones.size() ? bones[boneIndex] : nullptr;
                if (bone == nullptr || iV + 3 > floatLength) continue;
                const Matrix& m = bone->globalTransformMatrix;
                const float w = floats[iV++];
                float xL = floats[iV++] * scale;
                float yL = floats[iV++] * scale;
                // For a weighted mesh the deform holds one x, y pair for each bone of each vertex,
                // not one for each vertex, so iF advances inside the bone loop. The offsets are
                // added unscaled.
                if (!deform.empty() && iF + 2 <= deform.size()) {
                    xL += deform[iF++];
                    yL += deform[iF++];
                }
                // Adds the bone's view of the point in proportion to its weight; the weights are
                // not normalised. Two unrotated bones at x = 0 and x = 10, each weighing 0.5 with
                // local x = 2, give 2 * 0.5 + 12 * 0.5 = 7.
                xG += (m.a * xL + m.c * yL + m.tx) * w;
                yG += (m.b * xL + m.d * yL + m.ty) * w;
            }
            triangles.verts[i].x = xG;
            triangles.verts[i].y = -yG;
            extendBounds(xG, -yG);
        }
    } else if (!deform.empty()) {
        for (unsigned i = 0; i < mesh.vertexCount; ++i) {
            // A deform list shorter than the mesh counts as zero for the vertices it does not
            // reach.
            const float dx = 2 * i < deform.size() ? deform[2 * i] : 0.0f;
            const float dy = 2 * i + 1 < deform.size() ? deform[2 * i + 1] : 0.0f;
            const float x = floats[mesh.floatOffset + 2 * i] * scale + dx;
            // The flip comes after the sum because deform offsets use the runtime's y direction
            // too: 3 scaled by 2 plus 1 gives -7.
            const float y = -(floats[mesh.floatOffset + 2 * i + 1] * scale + dy);
            triangles.verts[i].x = x;
            triangles.verts[i].y = y;
            extendBounds(x, y);
        }
    }
    finishBounds();
    if (weight != nullptr) _identityTransform();
}

// Fills the 4x4 matrix column by column; c and d are negated because the vertices are stored with
// y flipped.
void PMSlot::_updateTransform()
{
    const Matrix& m = globalTransformMatrix;
    _localMat.m[0] = m.a;
    _localMat.m[1] = m.b;
    _localMat.m[4] = -m.c;
    _localMat.m[5] = -m.d;
    if (_childArmature != nullptr) {
        // A child armature is placed by its own origin, so no pivot is taken off.
        _localMat.m[12] = m.tx;
        _localMat.m[13] = m.ty;
    } else {
        // Moves the origin so that the pivot lands on (tx, ty). With no rotation or scaling,
        // translation (100, 50) and pivot (16, 8), the origin becomes (84, 58), and the vertex
        // (16, 8) lands at 16 + 84 = 100 and -8 + 58 = 50.
        _localMat.m[12] = m.tx - (m.a * _pivotX - m.c * _pivotY);
        _localMat.m[13] = m.ty - (m.b * _pivotX - m.d * _pivotY);
    }
    _worldMatDirty = true;
}

// Not a plain identity: weighted vertices are stored with y negated, and the -1 turns them back,
// so a blended y of 7, stored as -7, is placed at 7.
void PMSlot::_identityTransform()
{
    _localMat.m[0] = 1.0f;
    _localMat.m[1] = 0.0f;
    _localMat.m[4] = -0.0f;
    _localMat.m[5] = -1.0f;
    _localMat.m[12] = 0.0f;
    _localMat.m[13] = 0.0f;
    _worldMatDirty = true;
}

void PMSlot::updateNestedWorldMatrix()
{
    // The parent slots of nested child armatures, innermost first. The walk is bounded: a script
    // can make an armature its own child.
    PMSlot* chain[kMaxNesting];
    int depth = 0;
    for (PMSlot* parent = from(_armature->getParent()); parent != nullptr && parent != this && depth < kMaxNesting;
         parent = parent->_armature != nullptr ? from(parent->_armature->getParent()) : nullptr) {
        // Collected from the inside out but updated from the outside in: each slot multiplies by
        // its parent's finished matrix, and a parent that changes marks the next slot stale before
        // its turn comes.
        chain[depth++] = parent;
    }
    while (depth > 0) chain[--depth]->updateOwnWorldMatrix();
    updateOwnWorldMatrix();
}

bool PMSlot::canShowChildArmature(const Slot* slot, const Armature* armature)
{
    if (slot == nullptr || armature == nullptr) return true;
    if (!slot->canHoldChildArmature(armature)) {
        slot->refuseChildArmature();
        return false;
    }
    const Armature* holder = slot->getArmature();
    // Climbs from the slot's armature through those that hold it, looking for the candidate. If A
    // shows B, a slot of B asked to show A checks B, then A, and refuses. The climb ends after
    // kMaxNesting + 1 armatures, so a loop already present cannot hang it.
    for (int depth = 0; holder != nullptr && depth <= kMaxNesting; ++depth) {
        if (holder == armature) return false;
        const Slot* parent = holder->getParent();
        holder = parent != nullptr ? parent->getArmature() : nullptr;
    }
    return true;
}

// Marks direct children only; deeper slots are marked in turn when those children recompute their
// matrices. The caller makes sure there is a child armature.
void PMSlot::markChildrenDirty()
{
    for (Slot* slot : _childArmature->getSlots()) {
        if (PMSlot* child = from(slot)) child->_worldMatDirty = true;
    }
}

// Uses the parent slot's matrix as it stands and marks no children, so updateWorldMatrix is the
// call that keeps a nested chain consistent.
void PMSlot::calculWorldMatrix()
{
    const PMSlot* parent = _armature != nullptr ? from(_armature->getParent()) : nullptr;
    // Parent on the left: a vertex passes through the slot's own matrix first, then the parent's.
    if (parent != nullptr) Mat4::multiply(parent->_worldMat, _localMat, &_worldMat);
    else _worldMat = _localMat;
    _worldMatDirty = false;
}

// A slot without a parent bone keeps the visibility it has.
void PMSlot::_updateVisible() { _visible = _parent != nullptr ? _parent->getVisible() : _visible; }

void PMSlot::_updateBlendMode() { propagateBlendMode(0); }

void PMSlot::propagateBlendMode(int depth)
{
    // The depth limit also ends the recursion if an armature has been made its own child.
    if (_childArmature == nullptr || depth >= kMaxNesting) return;
    for (Slot* slot : _childArmature->getSlots()) {
        PMSlot* child = from(slot);
        if (child == nullptr) continue;
        // Overwrites the child's own mode directly, without going through its hook, which is why
        // the recursion goes on to deeper armatures itself.
        child->_blendMode = _blendMode;
        child->propagateBlendMode(depth + 1);
    }
}

void PMSlot::_updateColor()
{
    color.r = channelByte(_colorTransform.redMultiplier);
    color.g = channelByte(_colorTransform.greenMultiplier);
    color.b = channelByte(_colorTransform.blueMultiplier);
    color.a = channelByte(_colorTransform.alphaMultiplier);
}

} // namespace dragonBones
