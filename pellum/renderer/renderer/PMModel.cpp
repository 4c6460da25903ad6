// Model references on its node and effect.
#include "renderer/renderer/PMModel.h"

#include "renderer/renderer/PMBaseRenderer.h"
#include "renderer/renderer/PMEffectVariant.h"
#include "renderer/renderer/PMRefHold.h"
#include "renderer/renderer/PMScene.h"
#include "renderer/scene/PMNodeProxy.h"

namespace pellum2d {
namespace renderer {

// Keeps a draw's node and effect alive by holding a reference on each until it is reset, refilled
// or destroyed, and leaves its scene first on destruction so the scene never lists a freed model.
Model::~Model()
{
    if (_scene != nullptr) _scene->removeModel(this);
    reset();
}

void Model::setNode(NodeProxy* node)
{
    holdRef(_node, node);
}

void Model::setEffect(EffectVariant* effect)
{
    holdRef(_effect, effect);
}

void Model::reset()
{
    holdRef<EffectVariant>(_effect, nullptr);
    holdRef<NodeProxy>(_node, nullptr);
    _inputAssembler.clear();
    _stencil = StencilState();
}

void Model::extractDrawItem(DrawItem& out) const
{
    out.model = this;
    // Borrowed, not copied: a later reset or refill shows through the item.
    out.ia = &_inputAssembler;
    out.effect = _effect;
}

} // namespace renderer
} // namespace pellum2d
