// Glyph quads into middleware mesh buffers and the custom assembler's input assemblers.
#include "text/PMTextRenderGroup.h"

#include <cstring>

#include "base/PMAutoreleasePool.h"
#include "editor-support/middleware/MeshBuffer.h"
#include "renderer/renderer/PMEffectVariant.h"
#include "renderer/renderer/PMPass.h"
#include "renderer/scene/PMCustomAssembler.h"

namespace pellum2d {

namespace {

const char* const textureKey = "texture";

// Four vertices of 20 bytes (x, y, u and v as floats, then a 4-byte colour) and six 16-bit
// indices.
constexpr size_t kQuadVertexBytes = 80;
constexpr size_t kQuadIndexBytes = 12;
constexpr float kItalicSlant = 0.21255f;

static_assert(TextRenderGroupItem::VERTEX_LIMIT == middleware::MeshBuffer::MAX_VERTEX_COUNT,
              "items are full before their mesh buffer is");
// MAX_QUADS comes to 16,382. Before the last quad, 16,381 x 80 = 1,310,480 bytes are written; its
// reservation of 160 ends at 1,310,640, within 65,535 x 20 = 1,310,700.
static_assert(TextRenderGroupItem::MAX_QUADS * kQuadVertexBytes + TextRenderGroupItem::RESERVED_BYTES - kQuadVertexBytes <=
                  TextRenderGroupItem::VERTEX_LIMIT * 20,
              "the last quad's reservation fits the vertex limit");

// The first pass's hash stands for the whole effect. An effect without passes counts as 0, so two
// such effects compare equal.
size_t definesHashOf(const renderer::EffectVariant* effect)
{
    const auto& passes = effect->getPasses();
    return passes.empty() ? 0 : passes.at(0)->getDefinesHash();
}

} // namespace

TextRenderGroupItem::TextRenderGroupItem(renderer::Texture* texture)
    : _meshBuffer(new middleware::MeshBuffer(middleware::VF_XYUVC, 384, 128)), _texture(texture)
{
}

TextRenderGroupItem::~TextRenderGroupItem()
{
    delete _meshBuffer;
}

void TextRenderGroupItem::addRect(const Rect& quad, const Rect& texRect, const Color4B& color, bool italic)
{
    middleware::IOBuffer& vb = _meshBuffer->getVB();
    if (vb.checkSpace(RESERVED_BYTES, true)) {
        // Cannot happen below MAX_QUADS; past it the write position would no longer match.
        return;
    }
    // The top edge moves right and the bottom edge left by this amount, so a glyph slants about
    // its middle: at height 40 each edge moves 8.502.
    const float skew = italic ? quad.size.height * kItalicSlant : 0.0f;
    uint32_t colorWord;
    std::memcpy(&colorWord, &color, sizeof(colorWord));
    const float minX = quad.getMinX(), maxX = quad.getMaxX(), minY = quad.getMinY(), maxY = quad.getMaxY();
    const float u0 = texRect.getMinX(), u1 = texRect.getMaxX(), v0 = texRect.getMinY(), v1 = texRect.getMaxY();
    const float vertices[4][4] = {
        {minX + skew, maxY, u0, v0},
        {maxX + skew, maxY, u1, v0},
        {minX - skew, minY, u0, v1},
        {maxX - skew, minY, u1, v1},
    };
    // The position comes from the quad count, not from the buffer, so the buffer's own position
    // and _quadCount must advance together, as they do after the loop.
    size_t pos = kQuadVertexBytes * static_cast<size_t>(_quadCount);
    for (const auto& v : vertices) {
        for (float f : v) {
            vb.writeAt(pos, f);
            pos += 4;
        }
        vb.writeAt(pos, colorWord);
        pos += 4;
    }
    vb.move(kQuadVertexBytes);
    ++_quadCount;
    _dirtyBits |= 1;
}

// Writes indices just for the quads added since the last call, so calling it again without new
// quads changes nothing.
void TextRenderGroupItem::addIndexes()
{
    middleware::IOBuffer& ib = _meshBuffer->getIB();
    const int pending = _quadCount - _indexedQuads;
    ib.checkSpace(static_cast<size_t>(pending) * 2 * kQuadIndexBytes, true);
    for (int i = _indexedQuads; i < _quadCount; ++i) {
        // Quad 1 gives 4, 5, 6 and 5, 7, 6: two triangles that share the diagonal from top right
        // to bottom left. The last quad of a full item starts at 65,524, so its highest index,
        // 65,527, still fits 16 bits.
        const uint16_t base = static_cast<uint16_t>(4 * i);
        const uint16_t indices[6] = {base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2),
                                     static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 3),
                                     static_cast<uint16_t>(base + 2)};
        size_t pos = kQuadIndexBytes * static_cast<size_t>(i);
        for (uint16_t index : indices) {
            ib.writeAt(pos, index);
            pos += 2;
        }
    }
    ib.move(static_cast<size_t>(pending) * kQuadIndexBytes);
    if (_indexedQuads < _quadCount) {
        _indexedQuads = _quadCount;
        _dirtyBits |= 2;
    }
}

void TextRenderGroupItem::upload()
{
    // Quads added since the last upload have no indices yet, so this must come before the index
    // buffer goes out.
    addIndexes();
    _meshBuffer->uploadIB();
    _meshBuffer->uploadVB();
    _dirtyBits = 0;
}

void TextRenderGroupItem::reset()
{
    // The mesh buffer and both counts go back together, because addRect and addIndexes derive
    // their write positions from the counts.
    _meshBuffer->reset();
    _quadCount = 0;
    _indexedQuads = 0;
    _dirtyBits = -1;
}

void TextRenderGroup::addRect(renderer::Texture* texture, const Rect& quad, const Rect& texRect, const Color4B& color,
                              bool italic)
{
    auto& items = _items[texture];
    // The lookup above gives a new texture an empty list. Quad 16,383 of one texture opens its
    // second item.
    if (items.empty() || items.back()->isFull()) {
        items.push_back(std::make_shared<TextRenderGroupItem>(texture));
    }
    items.back()->addRect(quad, texRect, color, italic);
}

void TextRenderGroup::reset()
{
    for (auto& entry : _items) {
        for (auto& item : entry.second) {
            item->reset();
        }
    }
    _items.clear();
}

int TextRenderGroup::fill(renderer::CustomAssembler* assembler, int firstIndex, LabelLayout* layout,
                          renderer::EffectVariant* effect)
{
    int index = firstIndex;
    // Without an assembler or effect nothing is uploaded and firstIndex comes back unchanged.
    if (assembler == nullptr || effect == nullptr) {
        return index;
    }
    for (auto& entry : _items) {
        for (auto& item : entry.second) {
            if (item->_quadCount == 0) {
                continue;
            }
            item->upload();
            const size_t slot = static_cast<size_t>(index);
            assembler->updateIABuffer(slot, item->_meshBuffer->getGLVB(), item->_meshBuffer->getGLIB());
            assembler->updateIARange(slot, 0, 6 * item->_quadCount);
            renderer::EffectVariant* slotEffect = assembler->getEffect(slot);
            // Each slot needs its own copy because the texture is set on it below: on one shared
            // effect the last item's texture would win.
            if (slotEffect == nullptr) {
                slotEffect = new renderer::EffectVariant();
                slotEffect->autorelease();
                slotEffect->copy(effect);
                assembler->updateEffect(slot, slotEffect);
            }
            if (definesHashOf(slotEffect) != definesHashOf(effect)) {
                slotEffect->copy(effect);
            }
            // Set on every fill, after either copy: slots follow the map's unspecified order, so
            // the effect a slot already has may carry another texture.
            slotEffect->setProperty(textureKey, item->_texture, -1);
            ++index;
        }
    }
    return index;
}

} // namespace pellum2d
