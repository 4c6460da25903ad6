// The geometry of one draw: a vertex buffer, an optional index buffer, a primitive type and the
// range to draw. Holds one reference on each buffer it keeps.
#pragma once

#include "renderer/gfx/PMGfxDefine.h"

#include <cstdint>

namespace pellum2d {
namespace renderer {

class VertexBuffer;
class IndexBuffer;

class InputAssembler {
public:
    InputAssembler() = default;
    InputAssembler(const InputAssembler& other);
    InputAssembler& operator=(const InputAssembler& other);
    ~InputAssembler();

    void setVertexBuffer(VertexBuffer* buffer);
    void setIndexBuffer(IndexBuffer* buffer);
    VertexBuffer* getVertexBuffer() const { return _vertexBuffer; }
    IndexBuffer* getIndexBuffer() const { return _indexBuffer; }
    void setPrimitiveType(PrimitiveType type) { _primitiveType = type; }
    PrimitiveType getPrimitiveType() const { return _primitiveType; }
    void setStart(int32_t start) { _start = start; }
    int32_t getStart() const { return _start; }
    void setCount(int32_t count) { _count = count; }
    int32_t getCount() const { return _count; }

    // Releases both buffers and goes back to the constructor's values.
    void clear();
    // The count, or with count -1 the whole index buffer (or vertex buffer without one).
    int32_t getPrimitiveCount() const;
    // True when other draws from the same buffers and its range continues this one directly.
    bool isMergeable(const InputAssembler& other) const;

    VertexBuffer* _vertexBuffer = nullptr;
    IndexBuffer* _indexBuffer = nullptr;
    PrimitiveType _primitiveType = PrimitiveType::TRIANGLES;
    int32_t _start = 0;
    int32_t _count = -1;
};

} // namespace renderer
} // namespace pellum2d
