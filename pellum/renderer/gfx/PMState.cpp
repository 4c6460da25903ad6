// The device's draw state records.
#include "renderer/gfx/PMState.h"

#include "base/PMMacros.h"
#include "renderer/gfx/PMIndexBuffer.h"
#include "renderer/gfx/PMProgram.h"
#include "renderer/gfx/PMTexture.h"
#include "renderer/gfx/PMVertexBuffer.h"

namespace pellum2d {
namespace renderer {

namespace {

// Holds the resources and fixed-function settings of one draw state, and keeps the resources alive
// by reference counting. Each resource setter goes through replaceRef, so a filled slot owns one
// reference until it is replaced, reset or destroyed. The slot lists start at this length and grow
// on demand, while the getters answer an index past the end with null or 0.
constexpr size_t kInitialSlots = 10;

// Retains first, so that storing the resource already held keeps it alive.
template <typename T>
void replaceRef(T*& slot, T* value)
{
    // Storing the same resource again leaves its count untouched. Passing null for a filled slot
    // drops the held reference and empties it.
    if (slot == value) return;
    PM_SAFE_RETAIN(value);
    PM_SAFE_RELEASE(slot);
    slot = value;
}

} // namespace

State::State()
    : _vertexBuffers(kInitialSlots, nullptr)
    , _vertexBufferOffsets(kInitialSlots, 0)
    , _textureUnits(kInitialSlots, nullptr)
{
}

State::~State()
{
    for (VertexBuffer* buffer : _vertexBuffers) PM_SAFE_RELEASE(buffer);
    for (Texture* texture : _textureUnits) PM_SAFE_RELEASE(texture);
    PM_SAFE_RELEASE(_indexBuffer);
    PM_SAFE_RELEASE(_program);
}

void State::reset()
{
    // Iterates by reference so that the null is written back into the slot; a stale pointer would
    // be released again by the next setter or the destructor.
    for (VertexBuffer*& buffer : _vertexBuffers) PM_SAFE_RELEASE_NULL(buffer);
    for (Texture*& texture : _textureUnits) PM_SAFE_RELEASE_NULL(texture);
    PM_SAFE_RELEASE_NULL(_indexBuffer);
    PM_SAFE_RELEASE_NULL(_program);

    blend = false;
    blendSeparation = false;
    blendColor = 0xFFFFFFFF;
    blendEq = BlendOp::ADD;
    blendAlphaEq = BlendOp::ADD;
    // ONE and ZERO with ADD make the source replace the destination, the same result as no
    // blending.
    blendSrc = BlendFactor::ONE;
    blendDst = BlendFactor::ZERO;
    blendSrcAlpha = BlendFactor::ONE;
    blendDstAlpha = BlendFactor::ZERO;

    depthTest = false;
    depthWrite = false;
    depthFunc = ComparisonFunc::LESS;

    stencilTest = false;
    stencilSeparation = false;
    // ALWAYS with KEEP operations lets every fragment pass and leaves the stencil contents alone.
    stencilFuncFront = ComparisonFunc::ALWAYS;
    stencilRefFront = 0;
    stencilMaskFront = 0xFF;
    stencilFailOpFront = StencilOp::KEEP;
    stencilZFailOpFront = StencilOp::KEEP;
    stencilZPassOpFront = StencilOp::KEEP;
    stencilWriteMaskFront = 0xFF;
    stencilFuncBack = ComparisonFunc::ALWAYS;
    stencilRefBack = 0;
    stencilMaskBack = 0xFF;
    stencilFailOpBack = StencilOp::KEEP;
    stencilZFailOpBack = StencilOp::KEEP;
    stencilZPassOpBack = StencilOp::KEEP;
    stencilWriteMaskBack = 0xFF;

    cullMode = CullMode::BACK;
    primitiveType = PrimitiveType::TRIANGLES;
    maxStream = -1;
}

void State::setVertexBuffer(size_t index, VertexBuffer* buffer)
{
    // Setting index 12 on a list of 10 grows it to 13, with slots 10 and 11 null. The resize must
    // come before the slot is passed by reference, since growing can move the elements.
    if (index >= _vertexBuffers.size()) _vertexBuffers.resize(index + 1, nullptr);
    replaceRef(_vertexBuffers[index], buffer);
}

VertexBuffer* State::getVertexBuffer(size_t index) const
{
    return index < _vertexBuffers.size() ? _vertexBuffers[index] : nullptr;
}

void State::setVertexBufferOffset(size_t index, int32_t offset)
{
    // The offset list grows separately from the buffer list, so the two may differ in length.
    if (index >= _vertexBufferOffsets.size()) _vertexBufferOffsets.resize(index + 1, 0);
    _vertexBufferOffsets[index] = offset;
}

int32_t State::getVertexBufferOffset(size_t index) const
{
    return index < _vertexBufferOffsets.size() ? _vertexBufferOffsets[index] : 0;
}

void State::setIndexBuffer(IndexBuffer* buffer) { replaceRef(_indexBuffer, buffer); }

void State::setTexture(size_t index, Texture* texture)
{
    if (index >= _textureUnits.size()) _textureUnits.resize(index + 1, nullptr);
    replaceRef(_textureUnits[index], texture);
}

Texture* State::getTexture(size_t index) const
{
    // Reading past the end gives null and does not grow the list.
    return index < _textureUnits.size() ? _textureUnits[index] : nullptr;
}

void State::setProgram(Program* program) { replaceRef(_program, program); }

} // namespace renderer
} // namespace pellum2d
