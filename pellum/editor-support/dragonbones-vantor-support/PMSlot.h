// The engine's slot: the runtime decides when a slot's display, mesh, transform, visibility,
// blend mode or colour changed and calls the hooks below; the engine slot answers by keeping a
// ready-to-draw triangle list in texture space, a copy of it for world positions, its matrix in
// the engine's 4x4 form (y flipped: the runtime's y points down, the engine's up), a packed
// colour and the bounds of a mesh. The armature displays and the frame cache read these.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "editor-support/dragonbones-vantor-support/PMTextureAtlasData.h"
#include "editor-support/dragonbones/armature/Armature.h"
#include "editor-support/dragonbones/armature/Slot.h"
#include "editor-support/middleware/SpriteFrame.h"
#include "math/Mat4.h"
#include "math/PMColor.h"
#include "math/PMGeometry.h"

namespace dragonBones {

// One vertex of the 20-byte format the displays write: position, texture coordinate, colour.
struct SlotVertex {
    float x = 0.0f;
    float y = 0.0f;
    float u = 0.0f;
    float v = 0.0f;
    pellum2d::Color4B color;
};
static_assert(sizeof(SlotVertex) == 20, "a slot vertex is five 32-bit words");

// A colour channel value truncated to its low byte; a value out of any integer's range gives 0.
inline std::uint8_t colourByte(float value)
{
    if (!(value > -2147483648.0f && value < 2147483648.0f)) return 0;
    return static_cast<std::uint8_t>(static_cast<std::int32_t>(value) & 0xFF);
}

// The triangles of the shown display, owned by the slot. The arrays only grow: a smaller
// display lowers the counts and keeps the memory.
struct Triangles {
    SlotVertex* verts = nullptr;
    std::uint16_t* indices = nullptr;
    int vertCount = 0;
    int indexCount = 0;
};

class PMSlot : public Slot {
    DRAGONBONES_TYPE_INDEX(PMSlot)
    // What drawing a slot reads comes first, together, in as few cache lines as it fits.
public:
    Triangles triangles;
    pellum2d::Color4B color;
    // The slot's global matrix within its own armature, in engine form.
    pellum2d::Mat4 _localMat;

private:
    // An image's quad lives inside the slot, next to the rest of it; larger meshes on the heap.
    static constexpr unsigned kInlineVertices = 4;
    static constexpr unsigned kInlineIndices = 6;
    SlotVertex _inlineVerts[kInlineVertices];
    std::uint16_t _inlineIndices[kInlineIndices] = {};

public:
    // The slot's matrix in its armature display's space, child armatures included.
    pellum2d::Mat4 _worldMat;
    bool _worldMatDirty = true;
    // As long as triangles.verts: world positions and colours, written while a frame is recorded.
    SlotVertex* worldVerts = nullptr;
    // Bounds of a mesh's vertices in slot space, y flipped; not kept for images.
    pellum2d::Rect boundsRect;

    PMSlot() { _onClear(); }
    ~PMSlot() override { _onClear(); }

    // Most armatures nested in one another that drawing and matrix updates follow.
    static constexpr int kMaxNesting = 32;

    // The slot when it is an engine slot, else null.
    static PMSlot* from(Slot* slot)
    {
        return slot != nullptr && slot->getClassTypeIndex() == getTypeIndex() ? static_cast<PMSlot*>(slot) : nullptr;
    }

    // The middleware texture of the current region's sprite frame, or null.
    pellum2d::middleware::Texture2D* getTexture() const
    {
        if (_textureData == nullptr || _textureData->getClassTypeIndex() != PMTextureData::getTypeIndex()) return nullptr;
        const pellum2d::middleware::SpriteFrame* frame = static_cast<const PMTextureData*>(_textureData)->spriteFrame;
        return frame != nullptr ? frame->getTexture() : nullptr;
    }
    // Whether slot may show armature as its child armature: not when the armature is the slot's
    // own or one it is nested in, which would make it its own child, nor when another slot holds
    // it or it is in its pool (logged). Null (no child) may be shown.
    static bool canShowChildArmature(const Slot* slot, const Armature* armature);

    // Brings _worldMat up to date, the parent slots of child armatures first.
    void updateWorldMatrix()
    {
        if (_armature == nullptr) return;
        // Slots of an outermost armature, every frame: nothing to climb.
        if (_armature->getParent() == nullptr) {
            updateOwnWorldMatrix();
            return;
        }
        updateNestedWorldMatrix();
    }
    void calculWorldMatrix();
    // The slot's vertices placed by m (its texture coordinates as they are) in colour, into out.
    // An image's quad, the common case, goes through straight code.
    void writeWorldVertices(const pellum2d::Mat4& m, pellum2d::Color4B colour, SlotVertex* out) const
    {
        if (triangles.vertCount == 4) {
            placeQuad(m, colour, triangles.verts, out);
        } else {
            placeVertices(m, colour, triangles.verts, out, triangles.vertCount);
        }
    }
    // The slot's indices, each raised by offset, into out.
    void writeIndices(std::uint16_t offset, std::uint16_t* out) const
    {
        if (triangles.indexCount == 6) {
            raiseSixIndices(triangles.indices, offset, out);
        } else {
            raiseIndices(triangles.indices, offset, out, triangles.indexCount);
        }
    }
    // A matrix applied to vertices two floats at a time: (x', y') = x (a, b) + y (c, d) + (tx, ty).
    struct Placement {
        typedef float Pair __attribute__((vector_size(8)));
        Pair column0, column1, origin;

        explicit Placement(const pellum2d::Mat4& m)
            : column0{m.m[0], m.m[1]}, column1{m.m[4], m.m[5]}, origin{m.m[12], m.m[13]}
        {
        }
        void operator()(const SlotVertex& in, pellum2d::Color4B colour, SlotVertex& out) const
        {
            Pair xy, uv;
            std::memcpy(&xy, &in.x, sizeof(xy));
            std::memcpy(&uv, &in.u, sizeof(uv));
            const Pair placed = column0 * xy[0] + column1 * xy[1] + origin;
            std::memcpy(&out.x, &placed, sizeof(placed));
            std::memcpy(&out.u, &uv, sizeof(uv));
            out.color = colour;
        }
    };
    // count vertices from local, placed by m, in colour, into out (never the same memory).
    static void placeVertices(const pellum2d::Mat4& m, pellum2d::Color4B colour, const SlotVertex* local, SlotVertex* out,
                              int count)
    {
        const Placement place(m);
        for (int i = 0; i < count; ++i) place(local[i], colour, out[i]);
    }
    static void placeQuad(const pellum2d::Mat4& m, pellum2d::Color4B colour, const SlotVertex* local, SlotVertex* out)
    {
        const Placement place(m);
        place(local[0], colour, out[0]);
        place(local[1], colour, out[1]);
        place(local[2], colour, out[2]);
        place(local[3], colour, out[3]);
    }
    static void raiseIndices(const std::uint16_t* in, std::uint16_t offset, std::uint16_t* out, int count)
    {
        for (int i = 0; i < count; ++i) out[i] = static_cast<std::uint16_t>(in[i] + offset);
    }
    // Six indices as a group of four and a group of two, each lane wrapping as a 16-bit sum does.
    static void raiseSixIndices(const std::uint16_t* in, std::uint16_t offset, std::uint16_t* out)
    {
        typedef std::uint16_t Four __attribute__((vector_size(8)));
        typedef std::uint16_t Two __attribute__((vector_size(4)));
        Four four;
        Two two;
        std::memcpy(&four, in, sizeof(four));
        std::memcpy(&two, in + 4, sizeof(two));
        four += offset;
        two += offset;
        std::memcpy(out, &four, sizeof(four));
        std::memcpy(out + 4, &two, sizeof(two));
    }
    void adjustTriangles(unsigned vertexCount, unsigned indexCount);
    void disposeTriangles();
    // How many vertices and indices the arrays hold room for.
    unsigned vertCapacity() const { return _vertCapacity; }
    unsigned indexCapacity() const { return _indexCapacity; }

    // The runtime's colour hook, public so that the displays and scripts can apply a colour now.
    void _updateColor() override;

protected:
    void _onClear() override;
    void _initDisplay(void* value, bool isRetain) override {}
    void _disposeDisplay(void* value, bool isRelease) override {}
    void _onUpdateDisplay() override {}
    void _addDisplay() override { _visible = true; }
    void _replaceDisplay(void* value, bool isArmatureDisplay) override {}
    void _removeDisplay() override { _visible = false; }
    // Draw order is the order of the armature's slot list: nothing to move.
    void _updateZOrder() override {}
    void _updateFrame() override;
    void _updateMesh() override;
    void _updateTransform() override;
    void _identityTransform() override;
    void _updateVisible() override;
    void _updateBlendMode() override;

private:
    // _worldMat from the parent slot's, which is up to date.
    void updateOwnWorldMatrix()
    {
        if (!_worldMatDirty) return;
        calculWorldMatrix();
        if (_childArmature != nullptr) markChildrenDirty();
    }
    void markChildrenDirty();
    void updateNestedWorldMatrix();
    // Gives every slot of the shown child armature, and of theirs, this slot's blend mode.
    void propagateBlendMode(int depth);
    void resetBounds();
    // Back to the arrays inside the slot.
    void useInlineArrays();
    void finishBounds();
    void extendBounds(float x, float y);

    SlotVertex _inlineWorldVerts[kInlineVertices];
    std::unique_ptr<SlotVertex[]> _heapVerts;
    std::unique_ptr<SlotVertex[]> _heapWorldVerts;
    std::unique_ptr<std::uint16_t[]> _heapIndices;
    unsigned _vertCapacity = 0;
    unsigned _indexCapacity = 0;
};

} // namespace dragonBones
