// Custom assembler: the pool of input assemblers and their effects.
#include "renderer/scene/PMCustomAssembler.h"

#include "base/PMLog.h"
#include "renderer/renderer/PMEffectVariant.h"
#include "renderer/renderer/PMInputAssembler.h"
#include "renderer/renderer/PMRefHold.h"
#include "renderer/scene/PMModelBatcher.h"
#include "renderer/scene/PMNodeProxy.h"

namespace pellum2d {
namespace renderer {

// Keeps a growing pool of input assemblers, paired by index with effects, and commits them to the
// batcher without copying vertices. A refill starts with reset, which zeroes the count but keeps
// the pooled objects for reuse, and then reaches each entry through adjustIA in rising order. The
// pool is owned and deleted here, while effects are held by reference and survive a reset.
CustomAssembler::CustomAssembler() = default;

CustomAssembler::~CustomAssembler()
{
    // Called from a destructor, this runs CustomAssembler's own clearEffect even if a derived
    // class overrides it.
    clearEffect();
    for (InputAssembler* ia : _iaPool) {
        delete ia;
    }
}

void CustomAssembler::handle(NodeProxy* node, ModelBatcher* batcher, Scene* scene)
{
    if (batcher != nullptr && node != nullptr) {
        batcher->commitIA(node, this, node->getCullingMask());
    }
}

void CustomAssembler::reset()
{
    _iaCount = 0;
    for (InputAssembler* ia : _iaPool) {
        ia->clear();
    }
}

InputAssembler* CustomAssembler::adjustIA(size_t index)
{
    InputAssembler* ia = nullptr;
    // With a pool of 2, index 2 appends a new entry, index 1 returns an existing one and index 3
    // is refused.
    if (index == _iaPool.size()) {
        ia = new InputAssembler();
        _iaPool.push_back(ia);
    } else if (index > _iaPool.size()) {
        log("CustomAssembler:updateIA index:%zu is out of range", index);
        return nullptr;
    } else {
        ia = _iaPool[index];
    }
    // The count follows the highest index used since reset: touching index 2 first makes it 3, so
    // the cleared entries 0 and 1 count as well.
    if (_iaCount < index + 1) {
        _iaCount = index + 1;
    }
    return ia;
}

void CustomAssembler::updateIARange(size_t index, int32_t start, int32_t count)
{
    InputAssembler* ia = adjustIA(index);
    if (ia != nullptr) {
        ia->setStart(start);
        ia->setCount(count);
    }
}

void CustomAssembler::updateIABuffer(size_t index, VertexBuffer* vb, IndexBuffer* ib)
{
    InputAssembler* ia = adjustIA(index);
    if (ia != nullptr) {
        ia->setVertexBuffer(vb);
        ia->setIndexBuffer(ib);
    }
}

void CustomAssembler::updateEffect(size_t index, EffectVariant* effect)
{
    const size_t count = _effects.size();
    if (index == count) {
        if (effect != nullptr) {
            // Takes the reference that clearEffect later releases.
            effect->retain();
            _effects.push_back(effect);
        }
    } else if (index > count) {
        log("CustomAssembler:updateEffect index:%zu out of range", index);
    } else {
        holdRef(_effects[index], effect);
    }
}

bool CustomAssembler::isDrawable(size_t index)
{
    // getIA stops at the current count, so a pooled entry not reached since reset is not drawable.
    const InputAssembler* ia = getIA(index);
    if (ia == nullptr) {
        return false;
    }
    // The end of a range is checked by the graphics library when it draws: producers may
    // upload the buffers behind a range after filling it.
    if (ia->getStart() >= 0 && ia->getPrimitiveCount() >= 0) {
        return true;
    }
    if (!_reportedBadRange) {
        _reportedBadRange = true;
        log("CustomAssembler: input assembler %zu has a negative range; it is not drawn", index);
    }
    return false;
}

void CustomAssembler::clearEffect()
{
    std::vector<EffectVariant*> old;
    // The member list is empty before the first release, so nothing that runs during a release can
    // find a dropped effect in it.
    old.swap(_effects);
    for (EffectVariant* effect : old) {
        if (effect != nullptr) {
            effect->release();
        }
    }
}

} // namespace renderer
} // namespace pellum2d
