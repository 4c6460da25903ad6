// MaskAssembler: clips its node's children with the stencil buffer. Before the children it
// pushes a mask level and draws a clear geometry and the mask shape (its own sprite quad for
// image masks, else another assembler's vector shape) into the stencil; after them it pops the
// level. The stencil manager holds the levels and the state of each step.
#pragma once

#include "renderer/scene/PMSimpleSprite2D.h"

namespace pellum2d {
namespace renderer {

class MaskAssembler : public SimpleSprite2D {
public:
    MaskAssembler() = default;
    ~MaskAssembler() override;

    void handle(NodeProxy* node, ModelBatcher* batcher, Scene* scene) override;
    void postHandle(NodeProxy* node, ModelBatcher* batcher, Scene* scene) override;

    void setMaskInverted(bool inverted) { _inverted = inverted; }
    bool getMaskInverted() const { return _inverted; }
    void setImageStencil(bool imageStencil) { _imageStencil = imageStencil; }
    bool getImageStencil() const { return _imageStencil; }
    void setRenderSubHandle(Assembler* handle);
    void setClearSubHandle(Assembler* handle);
    Assembler* getRenderSubHandle() const { return _renderSubHandle; }
    Assembler* getClearSubHandle() const { return _clearSubHandle; }

private:
    bool _inverted = false;
    bool _imageStencil = false;
    Assembler* _renderSubHandle = nullptr;
    Assembler* _clearSubHandle = nullptr;
    // Set while handle runs: a mask reached again through its own render sub-handles (a
    // cycle the script made) draws no shape instead of recursing without end.
    bool _handling = false;
    // A mask refused for want of a stencil bit says so once, not every frame.
    bool _reportedRefusal = false;
};

} // namespace renderer
} // namespace pellum2d
