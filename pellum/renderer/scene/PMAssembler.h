// Assembler: the generic vertex assembler. Its input-assembler records each name a slice of the
// script-filled vertex and index data of a RenderDataList; when the batcher fills, the slice is
// copied into the batcher's mesh buffer for the assembler's vertex format, positions are taken
// to world space and the node's opacity goes into the vertex colours (premultiplied colours are
// made from the colour the script wrote, not from what an earlier opacity left).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "renderer/gfx/PMVertexFormat.h"
#include "renderer/scene/PMAssemblerBase.h"
#include "renderer/scene/PMRenderDataList.h"

namespace pellum2d {
namespace renderer {

class EffectVariant;
class MeshBuffer;

class Assembler : public AssemblerBase {
public:
    // One input assembler of the assembler: its material and where its geometry is.
    class IARenderData {
    public:
        IARenderData() = default;
        IARenderData(const IARenderData& other);
        IARenderData& operator=(const IARenderData& other);
        ~IARenderData();

        void setEffect(EffectVariant* effect);
        EffectVariant* getEffect() const { return _effect; }

        EffectVariant* _effect = nullptr;
        // Negative: the render data with the same index as this record.
        int32_t meshIndex = -1;
        int32_t verticesStart = 0;
        // Negative: every vertex (or index) of the render data.
        int32_t verticesCount = -1;
        int32_t indicesStart = 0;
        int32_t indicesCount = -1;
    };

    // The slice of one record, resolved against its render data and checked to lie inside it.
    struct Slice {
        RenderData* data = nullptr;
        uint32_t vertexStart = 0;
        uint32_t vertexCount = 0;
        uint32_t indexStart = 0;
        uint32_t indexCount = 0;
    };

    // Records beyond this many are refused (logged): an index from script could otherwise ask
    // for any amount of memory.
    static constexpr size_t MAX_IA_COUNT = 65536;

    Assembler();
    ~Assembler() override;

    void handle(NodeProxy* node, ModelBatcher* batcher, Scene* scene) override;
    void reset() override;

    virtual void beforeFillBuffers(size_t index) {}
    virtual void fillBuffers(NodeProxy* node, ModelBatcher* batcher, size_t index);
    virtual void setRenderDataList(RenderDataList* datas);
    virtual void setVertexFormat(VertexFormat* format);
    virtual void updateOpacity(size_t index, uint8_t opacity);
    virtual void updateEffect(size_t index, EffectVariant* effect);

    void updateMeshIndex(size_t index, int32_t meshIndex);
    void updateVerticesRange(size_t index, int32_t start, int32_t count);
    void updateIndicesRange(size_t index, int32_t start, int32_t count);

    void ignoreWorldMatrix() { _ignoreWorldMatrix = true; }
    bool isIgnoreWorldMatrix() const { return _ignoreWorldMatrix; }
    void ignoreOpacityFlag() { _ignoreOpacityFlag = true; }
    bool isIgnoreOpacityFlag() const { return _ignoreOpacityFlag; }

    size_t getIACount() const { return _iaDatas.size(); }
    const IARenderData* getIARenderData(size_t index) const
    {
        return index < _iaDatas.size() ? &_iaDatas[index] : nullptr;
    }
    EffectVariant* getEffect(size_t index) const
    {
        // The first record's effect is kept beside the record count: the batcher asks for it
        // for every node, and the records themselves live in another allocation.
        if (index == 0) {
            return _firstEffect;
        }
        return index < _iaDatas.size() ? _iaDatas[index]._effect : nullptr;
    }
    RenderDataList* getRenderDataList() const { return _datas; }
    VertexFormat* getVertexFormat() const { return _vfmt; }
    uint32_t getBytesPerVertex() const { return _bytesPerVertex; }

protected:
    // The render data record `index` reads: its mesh index, or its own index when negative.
    RenderData* renderDataOf(size_t index) const;
    // Resolves record index with vertices of `stride` bytes. False (reporting once) when the
    // slice lies outside its render data, holds more vertices than 16-bit indices can address,
    // or when an index points outside the slice's vertices: such geometry is not drawn.
    bool resolveSlice(size_t index, uint32_t stride, Slice* slice);
    // Requests room for the slice in buffer, copies its vertices there and rebases its indices.
    // Gives the byte offset of the copied vertices in the buffer's vertex data; false (nothing
    // copied) when the buffer refused the room.
    static bool copySlice(MeshBuffer* buffer, const Slice& slice, uint32_t stride, size_t* vertexByte);
    // Transforms `count` positions in place, the first at floats[0], `step` floats apart.
    void transformPositions(float* floats, uint32_t count, uint32_t step, const float* m) const;
    // Logs what is wrong with this assembler's geometry, once per assembler.
    void reportBadGeometry(const char* what, size_t index);

    // What a quad fill reads first, right after the base's fields.
    RenderDataList* _datas = nullptr;
    // Copy of _iaDatas[0]._effect (held by the record), null without records.
    EffectVariant* _firstEffect = nullptr;
    VertexFormat* _vfmt = nullptr;
    uint32_t _bytesPerVertex = 0;
    bool _ignoreWorldMatrix = false;
    bool _ignoreOpacityFlag = false;
    bool _reportedBadGeometry = false;
    std::vector<IARenderData> _iaDatas;
    size_t _posOffset = 0;
    size_t _alphaOffset = 0;
    const VertexFormat::Element* _vfPos = nullptr;
    const VertexFormat::Element* _vfColor = nullptr;

private:
    // Record index, added (with the ones before it) when missing; null beyond MAX_IA_COUNT.
    IARenderData* recordAt(size_t index);
};

} // namespace renderer
} // namespace pellum2d
