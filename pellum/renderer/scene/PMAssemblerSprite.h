// AssemblerSprite: an assembler whose vertex positions are produced natively. The script
// writes a few local-space numbers (the local data) and the rest of each vertex (texture
// coordinates, colours) and the indices; whenever the sprite or its node changed, the positions
// are regenerated from the local data and taken to world space in the script's own array, where
// they stay for the following frames, and then copied into the batcher like any assembler's.
#pragma once

#include <cstddef>

#include "renderer/scene/PMAssembler.h"
#include "renderer/scene/PMMemPool.h"

namespace pellum2d {

class Mat4;

namespace renderer {

class AssemblerSprite : public Assembler {
public:
    AssemblerSprite() = default;
    ~AssemblerSprite() override;

    void fillBuffers(NodeProxy* node, ModelBatcher* batcher, size_t index) override;

    // Null, or the array already held, changes nothing. Anything but a typed array (or array
    // buffer) of 4-byte aligned floats is refused with false, keeping the held one.
    virtual bool setLocalData(se::Object* localData);
    // Transforms every record's vertex slice in place, then clears DIRTY_VERTICES.
    virtual void calculateWorldVertices(const Mat4& matrix);
    // Writes local-space positions into render data 0; the plain sprite has none to write.
    virtual void generateWorldVertices() {}

    const float* getLocalData() const { return _localData; }

protected:
    // Whether the positions must be made again this frame.
    bool verticesDirty(const NodeProxy* node) const;
    // The same from this sprite's dirty word and its node's, already read.
    static bool verticesDirty(uint32_t ownFlags, uint32_t nodeFlags)
    {
        return (ownFlags & DIRTY_VERTICES) != 0 || (nodeFlags & (WORLD_UPDATED | OPACITY_UPDATED)) != 0;
    }
    // Render data 0 when it holds `vertices` vertices whose positions of `components` floats
    // can be written at the start of each vertex, and the local data holds `floats` floats.
    RenderData* generationTarget(size_t vertices, size_t components, size_t floats) const;
    // The float step from one vertex to the next.
    size_t floatStride() const { return _bytesPerVertex / 4; }

    se::Object* _localObj = nullptr;
    float* _localData = nullptr;
    size_t _localLen = 0;
};

} // namespace renderer
} // namespace pellum2d
