// Input assembler buffers, ranges and the merge test the batcher uses.
#include "renderer/renderer/PMInputAssembler.h"

#include "renderer/gfx/PMIndexBuffer.h"
#include "renderer/renderer/PMRefHold.h"
#include "renderer/gfx/PMVertexBuffer.h"

namespace pellum2d {
namespace renderer {

// The member initializers have set both buffers to null by now, so the assignment finds no stray
// pointers to release.
InputAssembler::InputAssembler(const InputAssembler& other)
{
    *this = other;
}

InputAssembler& InputAssembler::operator=(const InputAssembler& other)
{
    // Retains before releasing, so assigning an assembler to itself keeps its buffers.
    holdRef(_vertexBuffer, other._vertexBuffer);
    holdRef(_indexBuffer, other._indexBuffer);
    _primitiveType = other._primitiveType;
    _start = other._start;
    _count = other._count;
    return *this;
}

InputAssembler::~InputAssembler()
{
    clear();
}

void InputAssembler::setVertexBuffer(VertexBuffer* buffer)
{
    holdRef(_vertexBuffer, buffer);
}

void InputAssembler::setIndexBuffer(IndexBuffer* buffer)
{
    holdRef(_indexBuffer, buffer);
}

void InputAssembler::clear()
{
    // The type is spelled out because a template cannot deduce it from nullptr.
    holdRef<VertexBuffer>(_vertexBuffer, nullptr);
    holdRef<IndexBuffer>(_indexBuffer, nullptr);
    _primitiveType = PrimitiveType::TRIANGLES;
    _start = 0;
    _count = -1;
}

// An explicit count wins. With -1 an indexed draw counts indices, not vertices, and an assembler
// without buffers gives 0.
int32_t InputAssembler::getPrimitiveCount() const
{
    if (_count != -1) return _count;
    if (_indexBuffer) return static_cast<int32_t>(_indexBuffer->getCount());
    if (_vertexBuffer) return static_cast<int32_t>(_vertexBuffer->getCount());
    return 0;
}

// Compares buffers by identity, and the order matters: start 0 with count 6 can be followed by
// start 6, but not by start 12, nor the other way round.
bool InputAssembler::isMergeable(const InputAssembler& other) const
{
    return _indexBuffer == other._indexBuffer && _vertexBuffer == other._vertexBuffer &&
           _start + _count == other._start;
}

} // namespace renderer
} // namespace pellum2d
