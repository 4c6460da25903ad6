// What the renderer and the frame cache draw of one slot: its region or mesh attachment with the
// render data prepared at load, sorted out of the draw order the same way by both. Internal to
// the Spine integration.
#pragma once

#include <cstddef>

namespace spine {

class Attachment;
class AttachmentVertices;
class Color;
class SkeletonClipping;
class Slot;

struct DrawableAttachment {
    Attachment* attachment = nullptr;
    bool isRegion = false;
    Color* color = nullptr;
    AttachmentVertices* prepared = nullptr;

    // True for a visible region or mesh whose prepared data one mesh buffer pair can hold. A
    // clipping attachment starts clipping there; every other case ends the slot's clip.
    bool take(Slot& slot, SkeletonClipping& clipper);
    // Clips the prepared triangles over positions and texture coordinates stride floats apart (the
    // clipper's lists hold the result). False, with the slot's clip ended, when nothing is left or
    // one mesh buffer pair can't hold what is.
    bool clip(Slot& slot, SkeletonClipping& clipper, float* vertices, size_t stride) const;
    // The attachment's positions in skeleton space, stride floats apart, at most vertexCount.
    void computePositions(Slot& slot, float* vertices, size_t vertexCount, size_t stride) const;
};

} // namespace spine
