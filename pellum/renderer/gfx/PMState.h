// One complete draw state of the graphics device: blending, depth, stencil, culling, the
// primitive type and the resources a draw uses. The device keeps two: the pending one that
// setters write and the one last sent to GL.
#pragma once

#include "renderer/gfx/PMGfxDefine.h"

#include <cstdint>
#include <vector>

namespace pellum2d {
namespace renderer {

class IndexBuffer;
class Program;
class Texture;
class VertexBuffer;

class State {
public:
    State();
    ~State();
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    // Releases every held resource and restores the defaults; list lengths are kept.
    void reset();

    // Grows the list as needed; the entry holds one reference on its resource.
    void setVertexBuffer(size_t index, VertexBuffer* buffer);
    VertexBuffer* getVertexBuffer(size_t index) const;
    void setVertexBufferOffset(size_t index, int32_t offset);
    int32_t getVertexBufferOffset(size_t index) const;
    void setIndexBuffer(IndexBuffer* buffer);
    IndexBuffer* getIndexBuffer() const { return _indexBuffer; }
    void setTexture(size_t index, Texture* texture);
    Texture* getTexture(size_t index) const;
    size_t getTextureUnitCount() const { return _textureUnits.size(); }
    void setProgram(Program* program);
    Program* getProgram() const { return _program; }

    bool blend = false;
    bool blendSeparation = false;
    uint32_t blendColor = 0xFFFFFFFF;  // R in bits 24-31 ... A in bits 0-7
    BlendOp blendEq = BlendOp::ADD;
    BlendOp blendAlphaEq = BlendOp::ADD;
    BlendFactor blendSrc = BlendFactor::ONE;
    BlendFactor blendDst = BlendFactor::ZERO;
    BlendFactor blendSrcAlpha = BlendFactor::ONE;
    BlendFactor blendDstAlpha = BlendFactor::ZERO;

    bool depthTest = false;
    bool depthWrite = false;
    ComparisonFunc depthFunc = ComparisonFunc::LESS;

    bool stencilTest = false;
    bool stencilSeparation = false;
    ComparisonFunc stencilFuncFront = ComparisonFunc::ALWAYS;
    int32_t stencilRefFront = 0;
    uint32_t stencilMaskFront = 0xFF;
    StencilOp stencilFailOpFront = StencilOp::KEEP;
    StencilOp stencilZFailOpFront = StencilOp::KEEP;
    StencilOp stencilZPassOpFront = StencilOp::KEEP;
    uint32_t stencilWriteMaskFront = 0xFF;
    ComparisonFunc stencilFuncBack = ComparisonFunc::ALWAYS;
    int32_t stencilRefBack = 0;
    uint32_t stencilMaskBack = 0xFF;
    StencilOp stencilFailOpBack = StencilOp::KEEP;
    StencilOp stencilZFailOpBack = StencilOp::KEEP;
    StencilOp stencilZPassOpBack = StencilOp::KEEP;
    uint32_t stencilWriteMaskBack = 0xFF;

    CullMode cullMode = CullMode::BACK;
    PrimitiveType primitiveType = PrimitiveType::TRIANGLES;

    int32_t maxStream = -1;  // highest vertex stream set; -1 none

private:
    std::vector<VertexBuffer*> _vertexBuffers;
    std::vector<int32_t> _vertexBufferOffsets;
    IndexBuffer* _indexBuffer = nullptr;
    std::vector<Texture*> _textureUnits;
    Program* _program = nullptr;
};

} // namespace renderer
} // namespace pellum2d
