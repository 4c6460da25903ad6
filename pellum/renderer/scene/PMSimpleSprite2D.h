// SimpleSprite2D: one quad from the rectangle left, bottom, right, top of its local data, taken
// to world space in 2D when dirty and copied as 4 vertices and 6 indices: the sprite fill that
// most of a 2D game's draws go through, kept to a copy and six index writes when clean.
#pragma once

#include "renderer/scene/PMAssemblerSprite.h"

namespace pellum2d {
namespace renderer {

class SimpleSprite2D : public AssemblerSprite {
public:
    SimpleSprite2D() = default;
    ~SimpleSprite2D() override = default;

    // A quad that joins the open batch goes straight into its mesh buffer; anything else
    // (a batch break, an opacity to rewrite, several records) takes the batcher's commit.
    void handle(NodeProxy* node, ModelBatcher* batcher, Scene* scene) override;
    void fillBuffers(NodeProxy* node, ModelBatcher* batcher, size_t index) override;

private:
    // The whole fill of a clean or dirty quad joining the open batch, calling nothing: false
    // (having written nothing) whenever the commit must decide instead.
    inline bool fillJoiningQuad(NodeProxy* node, ModelBatcher* batcher);
    // Writes the quad's world positions into its vertices and clears DIRTY_VERTICES.
    inline void generateQuad(NodeProxy* node, uint8_t* vertices, uint32_t bytesPerVertex);
    // Reads the quad's six indices once (head: the first four, tail: the last two); false when
    // one of them lies outside the quad's four vertices.
    static inline bool readQuadIndices(const RenderData* data, uint64_t* head, uint32_t* tail);
    // The quad's six indices plus firstVertex.
    static inline void writeIndices(uint16_t* target, uint64_t head, uint32_t tail, uint32_t firstVertex);
    // The quad fill into buffer; `current` says it is already the batcher's current buffer.
    // `nodeFlags` is the node's dirty word and `ownFlags` this sprite's (0 without one).
    inline void fillQuad(NodeProxy* node, MeshBuffer* buffer, bool current, uint32_t nodeFlags, uint32_t ownFlags,
                         size_t index);
};

} // namespace renderer
} // namespace pellum2d
