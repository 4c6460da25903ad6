// Mask assembler: the stencil steps around the node's children.
#include "renderer/scene/PMMaskAssembler.h"

#include "renderer/renderer/PMRefHold.h"
#include "renderer/renderer/PMStencilManager.h"
#include "renderer/scene/PMModelBatcher.h"
#include "renderer/scene/PMNodeProxy.h"

namespace pellum2d {
namespace renderer {

// Wraps the drawing of a node's children in stencil steps. handle closes the open batches, pushes
// a level, then draws the optional clear geometry and the mask shape, flushing after each;
// postHandle flushes the children's geometry before leaving the level. Both work on the single
// StencilManager, so a level pushed by handle stays in force until postHandle runs.
MaskAssembler::~MaskAssembler()
{
    holdRef<Assembler>(_renderSubHandle, nullptr);
    holdRef<Assembler>(_clearSubHandle, nullptr);
}

void MaskAssembler::setRenderSubHandle(Assembler* handle)
{
    holdRef(_renderSubHandle, handle);
}

void MaskAssembler::setClearSubHandle(Assembler* handle)
{
    holdRef(_clearSubHandle, handle);
}

void MaskAssembler::handle(NodeProxy* node, ModelBatcher* batcher, Scene* scene)
{
    if (batcher == nullptr || node == nullptr) {
        return;
    }
    // What came before the mask keeps the stencil state it had.
    batcher->flush();
    batcher->flushIA();

    StencilManager* stencil = StencilManager::getInstance();
    if (!stencil->pushMask(_inverted, !_reportedRefusal)) {
        _reportedRefusal = true;
    }
    stencil->clear();
    // Without a clear geometry this level's bit keeps whatever it held.
    if (_clearSubHandle != nullptr) {
        batcher->commit(node, _clearSubHandle, node->getCullingMask());
    }
    // Flushed before enterLevel so that the clear geometry is drawn under the clear state and not
    // under the state for the mask shape.
    batcher->flush();

    stencil->enterLevel();
    if (_imageStencil) {
        batcher->commit(node, this, node->getCullingMask());
    } else if (_renderSubHandle != nullptr && !_handling) {
        _handling = true;
        _renderSubHandle->handle(node, batcher, scene);
        _handling = false;
    }
    batcher->flush();
    stencil->enableMask();
}

void MaskAssembler::postHandle(NodeProxy* node, ModelBatcher* batcher, Scene* scene)
{
    if (batcher == nullptr) {
        return;
    }
    // The children's pending geometry has to go out while the mask still applies, so both flushes
    // come before exitMask.
    batcher->flush();
    batcher->flushIA();
    batcher->setCurrentEffect(_iaDatas.empty() ? nullptr : _iaDatas[0]._effect);
    StencilManager::getInstance()->exitMask();
}

} // namespace renderer
} // namespace pellum2d
