// Sorting a slot's attachment for drawing.
#include "editor-support/spine-vantor-support/DrawableAttachment.h"

#include <algorithm>

#include "editor-support/middleware/MeshBuffer.h"
#include "editor-support/spine-vantor-support/AttachmentVertices.h"
#include "editor-support/spine-vantor-support/spine-pellum2d.h"

namespace spine {

bool DrawableAttachment::take(Slot& slot, SkeletonClipping& clipper)
{
    attachment = slot.getAttachment();
    if (!attachment || slot.getColor().a == 0) {
        clipper.clipEnd(slot);
        return false;
    }
    const RTTI& type = attachment->getRTTI();
    isRegion = isExactly(type, RegionAttachment::rtti);
    if (!isRegion && !isExactly(type, MeshAttachment::rtti)) {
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
    // Nothing to draw with: no prepared data, or more vertices or indices than one buffer pair
    // addresses with 16-bit indices.
    using pellum2d::middleware::MeshBuffer;
    if (color->a == 0 || !prepared ||
        static_cast<size_t>(prepared->_triangles->vertCount) > MeshBuffer::MAX_VERTEX_COUNT ||
        static_cast<size_t>(prepared->_triangles->indexCount) * 2 > MeshBuffer::INDEX_LIMIT_BYTES) {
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
