// Stencil state for each mask step.
#include "renderer/renderer/PMStencilManager.h"

#include "renderer/renderer/PMEffectVariant.h"
#include "renderer/renderer/PMPass.h"
#include "renderer/renderer/PMRendererMessages.h"

namespace pellum2d {
namespace renderer {

StencilManager* StencilManager::_instance = nullptr;

StencilManager* StencilManager::getInstance()
{
    if (!_instance) _instance = new StencilManager();
    return _instance;
}

void StencilManager::reset()
{
    _maskStack.clear();
    _refusedLevels = 0;
    _stage = Stage::OFF;
}

void StencilManager::pushMask(bool inverted)
{
    if (static_cast<int32_t>(_maskStack.size()) >= _maxLevel) {
        rendererMessage(messages::STENCIL_PUSH_OUT_OF_RANGE, _maxLevel);
        ++_refusedLevels;
        return;
    }
    _maskStack.push_back(inverted);
}

void StencilManager::clear()
{
    _stage = Stage::CLEARING;
}

void StencilManager::enterLevel()
{
    _stage = Stage::WRITING_MASK;
}

void StencilManager::enableMask()
{
    _stage = Stage::TESTING;
}

void StencilManager::exitMask()
{
    if (_refusedLevels > 0) {
        // The content of a refused level was drawn against the levels below; they stay.
        --_refusedLevels;
        _stage = Stage::TESTING;
        return;
    }
    if (_maskStack.empty()) {
        rendererMessage(messages::STENCIL_EXIT_EMPTY, static_cast<size_t>(0));
        _stage = Stage::TESTING;
        return;
    }
    _maskStack.pop_back();
    _stage = _maskStack.empty() ? Stage::OFF : Stage::TESTING;
}

void StencilManager::handleEffect(EffectVariant* effect)
{
    if (!effect) return;
    Vector<Pass*>& passes = effect->getPasses();

    if (_stage == Stage::OFF) {
        for (Pass* pass : passes) {
            if (pass->getState(Pass::STENCIL_TEST) != 0) pass->setState(Pass::STENCIL_TEST, 0);
        }
        return;
    }
    if (_maskStack.empty()) return;

    const size_t levels = _maskStack.size();
    const uint32_t bit = 1u << (levels - 1);
    const bool inverted = _maskStack.back();

    ComparisonFunc func = ComparisonFunc::NEVER;
    uint32_t ref = bit;
    uint32_t readMask = bit;
    StencilOp failOp = StencilOp::KEEP;
    uint32_t writeMask = bit;
    switch (_stage) {
    case Stage::CLEARING:
        failOp = inverted ? StencilOp::REPLACE : StencilOp::ZERO;
        break;
    case Stage::WRITING_MASK:
        failOp = inverted ? StencilOp::ZERO : StencilOp::REPLACE;
        break;
    default:
        func = ComparisonFunc::EQUAL;
        ref = readMask = (1u << levels) - 1;
        break;
    }
    if (_refusedLevels > 0 && _stage != Stage::TESTING) {
        // The geometry of a refused mask must touch none of the levels below.
        failOp = StencilOp::KEEP;
        writeMask = 0;
    }

    for (Pass* pass : passes) {
        pass->setStencilFront(func, ref, static_cast<uint8_t>(readMask), failOp, StencilOp::KEEP, StencilOp::KEEP,
                              static_cast<uint8_t>(writeMask));
        pass->setStencilBack(func, ref, static_cast<uint8_t>(readMask), failOp, StencilOp::KEEP, StencilOp::KEEP,
                             static_cast<uint8_t>(writeMask));
    }
}

} // namespace renderer
} // namespace pellum2d
