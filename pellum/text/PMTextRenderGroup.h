// Draw data of a label: per atlas texture, the glyph quads in vertex and index buffers, handed to
// the node's custom assembler as one input assembler each with its own copy of the label's effect.
#pragma once

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

#include "math/PMColor.h"
#include "math/PMGeometry.h"

namespace pellum2d {

namespace middleware {
class MeshBuffer;
}
namespace renderer {
class CustomAssembler;
class EffectVariant;
class Texture;
} // namespace renderer

class LabelLayout;

class TextRenderGroupItem {
public:
    // Room addRect makes before each quad: two quads' vertex bytes.
    static constexpr size_t RESERVED_BYTES = 160;
    // The vertices one mesh buffer holds.
    static constexpr size_t VERTEX_LIMIT = 65535;
    // Four vertices of 20 bytes a quad. The mesh buffer holds at most 65,535 vertices (16-bit
    // indices); a reservation past that would restart its writing at 0 while quads are written
    // at 80 x their number. An item is full while one more reservation still fits, and a further
    // item takes the quads that follow.
    static constexpr int MAX_QUADS = static_cast<int>((VERTEX_LIMIT * 20 - RESERVED_BYTES) / 80 + 1);

    explicit TextRenderGroupItem(renderer::Texture* texture);
    ~TextRenderGroupItem();
    TextRenderGroupItem(const TextRenderGroupItem&) = delete;
    TextRenderGroupItem& operator=(const TextRenderGroupItem&) = delete;

    void addRect(const Rect& quad, const Rect& texRect, const Color4B& color, bool italic);
    void addIndexes();
    void upload();
    void reset();
    bool isFull() const { return _quadCount >= MAX_QUADS; }

    middleware::MeshBuffer* _meshBuffer = nullptr;
    renderer::Texture* _texture = nullptr;  // not retained
    int _quadCount = 0;
    int _indexedQuads = 0;
    int _dirtyBits = -1;
};

class TextRenderGroup {
public:
    void addRect(renderer::Texture* texture, const Rect& quad, const Rect& texRect, const Color4B& color,
                 bool italic);
    void reset();
    // Fills input assemblers from firstIndex on, one per item with quads; the next free index.
    int fill(renderer::CustomAssembler* assembler, int firstIndex, LabelLayout* layout,
             renderer::EffectVariant* effect);

    // The items of one texture in the order they were filled; all but the last are full.
    std::unordered_map<renderer::Texture*, std::vector<std::shared_ptr<TextRenderGroupItem>>> _items;
};

} // namespace pellum2d
