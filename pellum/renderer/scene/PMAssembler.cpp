// The generic assembler: input-assembler records, the fill into the batcher's mesh buffers and
// the opacity written into the script's vertex colours.
#include "renderer/scene/PMAssembler.h"

#include <cstring>

#include "base/PMLog.h"
#include "math/Mat4.h"
#include "renderer/renderer/PMEffectVariant.h"
#include "renderer/renderer/PMPass.h"
#include "renderer/renderer/PMRefHold.h"
#include "renderer/scene/PMMeshBuffer.h"
#include "renderer/scene/PMModelBatcher.h"
#include "renderer/scene/PMNodeProxy.h"

namespace pellum2d {
namespace renderer {

// Keeps a list of records, each an effect with a vertex and an index range, and turns one record
// at a time into geometry in a mesh buffer. The update methods write to the records through
// recordAt, which grows the list. fillBuffers resolves a record to a checked slice, copies it with
// rebased indices and transforms the copied positions. setVertexFormat has to come before filling,
// since it caches the stride and offsets used there. updateOpacity writes to the script's own
// vertices instead, so a copy shows only the opacity written before it.
Assembler::IARenderData::IARenderData(const IARenderData& other)
{
    *this = other;
}

Assembler::IARenderData& Assembler::IARenderData::operator=(const IARenderData& other)
{
    // The class declares no move operations, so a growing vector copies its records; each copy
    // holds a reference of its own and drops it when destroyed.
    holdRef(_effect, other._effect);
    meshIndex = other.meshIndex;
    verticesStart = other.verticesStart;
    verticesCount = other.verticesCount;
    indicesStart = other.indicesStart;
    indicesCount = other.indicesCount;
    return *this;
}

Assembler::IARenderData::~IARenderData()
{
    holdRef<EffectVariant>(_effect, nullptr);
}

void Assembler::IARenderData::setEffect(EffectVariant* effect)
{
    holdRef(_effect, effect);
}

Assembler::Assembler() = default;

Assembler::~Assembler()
{
    // Only the list and the format are let go here: the records drop their effects when _iaDatas
    // is destroyed, and _firstEffect is a borrowed copy.
    holdRef<RenderDataList>(_datas, nullptr);
    holdRef<VertexFormat>(_vfmt, nullptr);
}

void Assembler::handle(NodeProxy* node, ModelBatcher* batcher, Scene* scene)
{
    if (batcher != nullptr && node != nullptr) {
        batcher->commit(node, this, node->getCullingMask());
    }
}

void Assembler::reset()
{
    _iaDatas.clear();
    // getEffect(0) returns this pointer without looking at the record count, so it must not
    // outlive the record that held the reference.
    _firstEffect = nullptr;
}

void Assembler::setRenderDataList(RenderDataList* datas)
{
    holdRef(_datas, datas);
}

void Assembler::setVertexFormat(VertexFormat* format)
{
    if (format == _vfmt) {
        return;
    }
    holdRef(_vfmt, format);
    // Everything derived from the old format is cleared first. A null format, or one without a
    // usable position or colour, then leaves null elements, which turn off the transform or the
    // opacity write, instead of pointers into the old format.
    _bytesPerVertex = 0;
    _posOffset = 0;
    _alphaOffset = 0;
    _vfPos = nullptr;
    _vfColor = nullptr;
    if (_vfmt == nullptr) {
        return;
    }
    _bytesPerVertex = static_cast<uint32_t>(_vfmt->getBytes());
    // Positions are floats read in place; a position of another type is never transformed.
    const VertexFormat::Element* pos = _vfmt->getElement(ATTRIB_NAME_POSITION_HASH);
    if (pos != nullptr && pos->type == GL_FLOAT && pos->offset % 4 == 0) {
        _vfPos = pos;
        // Counted in floats, not bytes: a position at byte 8 gives 2.
        _posOffset = pos->offset / 4;
    }
    // The colour is four bytes, alpha last.
    const VertexFormat::Element* color = _vfmt->getElement(ATTRIB_NAME_COLOR_HASH);
    // All four colour bytes must lie inside the vertex. With 20-byte vertices a colour at byte 16
    // just fits, and its alpha offset becomes 19.
    if (color != nullptr && color->bytes >= 4 && color->offset + 4 <= _bytesPerVertex &&
        (color->type == GL_UNSIGNED_BYTE || color->type == GL_BYTE)) {
        _vfColor = color;
        _alphaOffset = color->offset + 3;
    }
}

Assembler::IARenderData* Assembler::recordAt(size_t index)
{
    if (index >= MAX_IA_COUNT) {
        log("Assembler: input assembler index %zu is out of range", index);
        return nullptr;
    }
    if (index >= _iaDatas.size()) {
        // Fills any gap with default records: asking for index 2 of an empty list creates 0, 1 and
        // 2, and getIACount() becomes 3. Growing can move the records, so a returned pointer is
        // good only until the next growth.
        _iaDatas.resize(index + 1);
    }
    return &_iaDatas[index];
}

void Assembler::updateMeshIndex(size_t index, int32_t meshIndex)
{
    if (IARenderData* record = recordAt(index)) {
        record->meshIndex = meshIndex;
    }
}

void Assembler::updateVerticesRange(size_t index, int32_t start, int32_t count)
{
    if (IARenderData* record = recordAt(index)) {
        record->verticesStart = start;
        record->verticesCount = count;
        // Sets the opacity bit in the shared dirty word, which updateOpacity clears again; without
        // a dirty array this does nothing.
        enableDirty(DIRTY_OPACITY);
    }
}

void Assembler::updateIndicesRange(size_t index, int32_t start, int32_t count)
{
    if (IARenderData* record = recordAt(index)) {
        record->indicesStart = start;
        record->indicesCount = count;
    }
}

void Assembler::updateEffect(size_t index, EffectVariant* effect)
{
    if (IARenderData* record = recordAt(index)) {
        record->setEffect(effect);
        if (index == 0) {
            // The borrowed copy has to follow each change of record 0, because getEffect(0) reads
            // it in place of the record.
            _firstEffect = record->_effect;
        }
    }
}

RenderData* Assembler::renderDataOf(size_t index) const
{
    if (_datas == nullptr || index >= _iaDatas.size()) {
        return nullptr;
    }
    const int32_t meshIndex = _iaDatas[index].meshIndex;
    // Record 2 with mesh index -1 reads render data 2; with mesh index 0 it reads render data 0,
    // so several records can share one set of vertices.
    return _datas->getRenderData(meshIndex < 0 ? index : static_cast<size_t>(meshIndex));
}

void Assembler::reportBadGeometry(const char* what, size_t index)
{
    if (!_reportedBadGeometry) {
        _reportedBadGeometry = true;
        log("Assembler: input assembler %zu is not drawn: %s", index, what);
    }
}

bool Assembler::resolveSlice(size_t index, uint32_t stride, Slice* slice)
{
    RenderData* data = renderDataOf(index);
    if (data == nullptr) {
        return false;
    }
    const IARenderData& record = _iaDatas[index];
    // Counts whole vertices only: 100 bytes at a stride of 24 give 4. A zero stride gives none
    // instead of a division by zero.
    const int64_t vertexAvail = stride > 0 ? static_cast<int64_t>(data->getVBytes() / stride) : 0;
    const int64_t indexAvail = static_cast<int64_t>(data->getIBytes() / 2);
    // A negative count is everything from the start on.
    const int64_t vStart = record.verticesStart;
    // The arithmetic is 64-bit, so start plus count cannot overflow. With 10 vertices available,
    // start 4 and count -1 give 6; start 12 gives -2, which the range check below rejects.
    const int64_t vCount = record.verticesCount < 0 ? vertexAvail - vStart : record.verticesCount;
    const int64_t iStart = record.indicesStart;
    const int64_t iCount = record.indicesCount < 0 ? indexAvail - iStart : record.indicesCount;
    if (vStart < 0 || vCount < 0 || vStart + vCount > vertexAvail || iStart < 0 || iCount < 0 ||
        iStart + iCount > indexAvail) {
        reportBadGeometry("its ranges lie outside its render data", index);
        return false;
    }
    if (vCount > MeshBuffer::MAX_VERTICES_PER_PAIR) {
        reportBadGeometry("more vertices than 16-bit indices can address", index);
        return false;
    }
    // Every index must name a vertex of the slice: anything else would wrap or draw vertices of
    // other geometry (or none at all).
    const uint16_t* indices = reinterpret_cast<const uint16_t*>(data->getIndices()) + iStart;
    // Starting from the opposite extremes lets the first index set both bounds. Without indices
    // they stay crossed, which is why the test after the loop asks for iCount > 0.
    uint32_t lowest = 0xFFFF;
    uint32_t highest = 0;
    for (int64_t k = 0; k < iCount; ++k) {
        const uint32_t value = indices[k];
        lowest = value < lowest ? value : lowest;
        highest = value > highest ? value : highest;
    }
    // Indices count from the start of the render data, not of the slice: a slice of 4 vertices
    // starting at 4 accepts 4 to 7.
    if (iCount > 0 && (lowest < vStart || highest >= vStart + vCount)) {
        reportBadGeometry("an index points outside its vertices", index);
        return false;
    }
    slice->data = data;
    slice->vertexStart = static_cast<uint32_t>(vStart);
    slice->vertexCount = static_cast<uint32_t>(vCount);
    slice->indexStart = static_cast<uint32_t>(iStart);
    slice->indexCount = static_cast<uint32_t>(iCount);
    return true;
}

bool Assembler::copySlice(MeshBuffer* buffer, const Slice& slice, uint32_t stride, size_t* vertexByte)
{
    // Room is requested before the data pointers are read, so that they are the buffer's storage
    // as it stands after the grant.
    const RequestOffsets* granted = buffer->request(slice.vertexCount, slice.indexCount);
    if (granted == nullptr) {
        return false;
    }
    const RequestOffsets offsets = *granted;
    auto* vertexBytes = reinterpret_cast<uint8_t*>(buffer->getVertexData());
    // memcpy must not be given a null pointer even for zero bytes, so an empty slice skips it.
    if (slice.vertexCount > 0) {
        std::memcpy(vertexBytes + offsets.vertexByte,
                    slice.data->getVertices() + static_cast<size_t>(slice.vertexStart) * stride,
                    static_cast<size_t>(slice.vertexCount) * stride);
    }
    // The slice's indices all lie in [vertexStart, vertexStart + vertexCount) and the pair has
    // room for vertexCount more vertices, so every rebased index fits 16 bits.
    const uint16_t* src = reinterpret_cast<const uint16_t*>(slice.data->getIndices()) + slice.indexStart;
    uint16_t* dst = buffer->getIndexData() + offsets.indexSlot;
    // Unsigned wrap-around is intended. With firstVertex 10 and vertexStart 4 the base is 6 and
    // index 5 becomes 11; with firstVertex 0 the base wraps, and adding it to 5 wraps back to 1.
    const uint32_t base = offsets.firstVertex - slice.vertexStart;
    for (uint32_t k = 0; k < slice.indexCount; ++k) {
        dst[k] = static_cast<uint16_t>(src[k] + base);
    }
    *vertexByte = offsets.vertexByte;
    return true;
}

void Assembler::transformPositions(float* floats, uint32_t count, uint32_t step, const float* m) const
{
    if (_vfPos == nullptr) {
        return;
    }
    // The matrix is column-major with its translation in m[12] to m[14]. Each position is read
    // into locals first, because its floats are overwritten while the later rows still need the
    // old values.
    if (_vfPos->num == 3) {
        for (uint32_t v = 0; v < count; ++v, floats += step) {
            const float x = floats[0], y = floats[1], z = floats[2];
            float w = m[3] * x + m[7] * y + m[11] * z + m[15];
            // An affine matrix gives w = 1 and leaves the result unscaled; a w of zero is replaced
            // by 1 to avoid dividing by zero.
            w = w != 0.0f ? 1.0f / w : 1.0f;
            floats[0] = (m[0] * x + m[4] * y + m[8] * z + m[12]) * w;
            floats[1] = (m[1] * x + m[5] * y + m[9] * z + m[13]) * w;
            floats[2] = (m[2] * x + m[6] * y + m[10] * z + m[14]) * w;
        }
    } else if (_vfPos->num == 2) {
        // Two-component positions are taken as z = 0 and get no perspective divide. Any other
        // component count is left untouched.
        for (uint32_t v = 0; v < count; ++v, floats += step) {
            const float x = floats[0], y = floats[1];
            floats[0] = m[0] * x + m[4] * y + m[12];
            floats[1] = m[1] * x + m[5] * y + m[13];
        }
    }
}

void Assembler::fillBuffers(NodeProxy* node, ModelBatcher* batcher, size_t index)
{
    // A refused (empty) format has nothing to draw.
    if (_datas == nullptr || _vfmt == nullptr || _bytesPerVertex == 0) {
        return;
    }
    Slice slice;
    if (!resolveSlice(index, _bytesPerVertex, &slice)) {
        return;
    }
    MeshBuffer* buffer = batcher->getBuffer(_vfmt);
    size_t vertexByte = 0;
    if (!copySlice(buffer, slice, _bytesPerVertex, &vertexByte)) {
        return;
    }
    const Mat4* world = node != nullptr ? node->getWorldMatrix() : nullptr;
    // The vertices are already copied here, so returning leaves them in the buffer as the script
    // wrote them. The stride must be a multiple of 4 because the transform steps in whole floats.
    if (_useModel || _ignoreWorldMatrix || world == nullptr || _bytesPerVertex % 4 != 0) {
        return;
    }
    // Only the copy is transformed. The script's positions stay in local space, so each fill can
    // apply the current world matrix to them again.
    float* first = buffer->getVertexData() + vertexByte / 4 + _posOffset;
    transformPositions(first, slice.vertexCount, _bytesPerVertex / 4, world->m);
}

void Assembler::updateOpacity(size_t index, uint8_t opacity)
{
    if (_vfColor == nullptr || _datas == nullptr || _vfmt == nullptr) {
        return;
    }
    RenderData* data = renderDataOf(index);
    if (data == nullptr) {
        return;
    }
    const size_t count = _bytesPerVertex > 0 ? data->getVBytes() / _bytesPerVertex : 0;
    uint8_t* bytes = data->getVertices();
    // Indexing is in range here: renderDataOf gives null for an index beyond the records.
    EffectVariant* effect = _iaDatas[index]._effect;
    bool premultiplied = false;
    if (effect != nullptr && !effect->getPasses().empty()) {
        // A source blend factor of GL_ONE in the first pass marks the colours as premultiplied;
        // with no effect or no passes only alpha is written.
        premultiplied = effect->getPasses().at(0)->getState(Pass::BLEND_SRC) == GL_ONE;
    }
    if (count > 0) {
        const size_t colorOffset = _alphaOffset - 3;
        if (premultiplied) {
            // Each change multiplies the colour the script wrote, not the one the last change
            // left: a fade down and up again returns to the script's colour. A word that is no
            // longer what was written over it is a colour the script wrote since.
            const float factor = static_cast<float>(opacity / 255.0);
            std::vector<uint64_t>& memo = data->colorMemo();
            // A memo of another size belongs to no current vertex layout, so it is restarted and
            // the colours now in the data are taken as the script's.
            const bool fresh = memo.size() != count;
            if (fresh) {
                memo.assign(count, 0);
            }
            for (size_t v = 0; v < count; ++v) {
                uint8_t* color = bytes + v * _bytesPerVertex + colorOffset;
                uint32_t current;
                std::memcpy(&current, color, 4);
                // Each memo entry keeps the script's colour in its low 32 bits and the colour last
                // written over it in the high 32. A red of 200 at opacity 128 is written as 100;
                // at opacity 255 the word still matches, so red is made from 200 again and not
                // from 100.
                uint32_t straight = static_cast<uint32_t>(memo[v]);
                if (fresh || current != static_cast<uint32_t>(memo[v] >> 32)) {
                    straight = current;
                }
                uint8_t source[4];
                std::memcpy(source, &straight, 4);
                color[0] = static_cast<uint8_t>(factor * source[0]);
                color[1] = static_cast<uint8_t>(factor * source[1]);
                color[2] = static_cast<uint8_t>(factor * source[2]);
                color[3] = opacity;
                uint32_t written;
                std::memcpy(&written, color, 4);
                memo[v] = (static_cast<uint64_t>(written) << 32) | straight;
            }
        } else {
            // Goes over every vertex of the render data, not just the record's range, and leaves
            // the other three colour bytes alone.
            for (size_t v = 0; v < count; ++v) {
                bytes[v * _bytesPerVertex + _alphaOffset] = opacity;
            }
        }
    }
    // Also reached when there are no vertices; the early returns above leave the bit set.
    disableDirty(DIRTY_OPACITY);
}

} // namespace renderer
} // namespace pellum2d
