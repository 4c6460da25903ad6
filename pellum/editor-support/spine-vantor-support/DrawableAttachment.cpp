// Sorting a slot's attachment for drawing.
#include "editor-support/spine-vantor-support/DrawableAttachment.h"

#include <algorithm>

#include "editor-support/middleware/MeshBuffer.h"
#include "editor-support/spine-vantor-support/AttachmentVertices.h"
#include "editor-support/spine-vantor-support/spine-pellum2d.h"

namespace spine {

namespace {

// One buffer pair addresses at most this much with 16-bit indices.
bool fitsOneBufferPair(size_t vertexCount, size_t indexCount)
{
    using pellum2d::middleware::MeshBuffer;
    return vertexCount <= MeshBuffer::MAX_VERTEX_COUNT && indexCount * 2 <= MeshBuffer::INDEX_LIMIT_BYTES;
}

} // namespace

bool DrawableAttachment::take(Slot& slot, SkeletonClipping& clipper)
{
    attachment = slot.getAttachment();
    if (!attachment || slot.getColor().a == 0) {
        clipper.clipEnd(slot);
        return false;
    }
    const RTTI& type = attachment->getRTTI();
    // The type records' addresses settle nearly every slot; names are compared only after both
    // addresses missed.
    isRegion = &type == &RegionAttachment::rtti;
    bool isMesh = &type == &MeshAttachment::rtti;
    if (!isRegion && !isMesh) {
        isRegion = type.isExactly(RegionAttachment::rtti);
        isMesh = !isRegion && type.isExactly(MeshAttachment::rtti);
    }
    if (!isRegion && !isMesh) {
        if (isExactly(type, ClippingAttachment::rtti)) {
            clipper.clipStart(slot, static_cast<ClippingAttachment*>(attachment));
        } else {
            clipper.clipEnd(slot);
        }
        return false;
    }
    if (isRegion) {
        auto* region = static_cast<RegionAttachment*>(attachment);
        color = &region->getColor();
        prepared = getAttachmentVertices(region);
    } else {
        auto* mesh = static_cast<MeshAttachment*>(attachment);
        color = &mesh->getColor();
        prepared = getAttachmentVertices(mesh);
    }
    // Nothing to draw with: no prepared data, or more than one buffer pair holds.
    if (color->a == 0 || !prepared ||
        !fitsOneBufferPair(static_cast<size_t>(prepared->_triangles->vertCount),
                           static_cast<size_t>(prepared->_triangles->indexCount))) {
        clipper.clipEnd(slot);
        return false;
    }
    return true;
}

bool DrawableAttachment::clip(Slot& slot, SkeletonClipping& clipper, float* vertices, size_t stride) const
{
    const Triangles* triangles = prepared->_triangles;
    clipper.clipTriangles(vertices, triangles->indices, static_cast<size_t>(triangles->indexCount), vertices + 2,
                          stride);
    const size_t indexCount = clipper.getClippedTriangles().size();
    if (indexCount == 0 || !fitsOneBufferPair(clipper.getClippedVertices().size() / 2, indexCount)) {
        clipper.clipEnd(slot);
        return false;
    }
    return true;
}

void DrawableAttachment::computePositions(Slot& slot, float* vertices, size_t vertexCount, size_t stride) const
{
    if (isRegion) {
        static_cast<RegionAttachment*>(attachment)->computeWorldVertices(slot.getBone(), vertices, 0, stride);
    } else {
        auto* mesh = static_cast<MeshAttachment*>(attachment);
        // A list the script side lengthened since load must not write past the reserved room.
        const size_t length = std::min(mesh->getWorldVerticesLength(), vertexCount * 2);
        mesh->computeWorldVertices(slot, 0, length, vertices, 0, stride);
    }
}

} // namespace spine
