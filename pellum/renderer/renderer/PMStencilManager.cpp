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
    // Levels still open are forgotten, refused ones included, so a missing exitMask cannot carry
    // over past a reset.
    _maskStack.clear();
    _refusedLevels = 0;
    _stage = Stage::OFF;
}

bool StencilManager::pushMask(bool inverted, bool report)
{
    // With 8 levels open the ninth push is refused. The highest bit in use is then 1 << 7 = 128,
    // which still fits the 8-bit masks.
    if (static_cast<int32_t>(_maskStack.size()) >= _maxLevel) {
        if (report) rendererMessage(messages::STENCIL_PUSH_OUT_OF_RANGE, _maxLevel);
        ++_refusedLevels;
        return false;
    }
    _maskStack.push_back(inverted);
    return true;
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
    // Refused levels are undone first. They are always the innermost, because the stack stays full
    // until each of them has been left.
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
    // An enclosing mask goes on clipping what follows; the test ends only with the outermost
    // level.
    _stage = _maskStack.empty() ? Stage::OFF : Stage::TESTING;
}

StencilState StencilManager::getState() const
{
    StencilState state;
    if (_stage == Stage::OFF) {
        state.mode = StencilState::Mode::OFF;
        return state;
    }
    // Without a level there is no bit to work on, and levels - 1 below would wrap around. The
    // default state leaves each pass as it is.
    if (_maskStack.empty()) return state;

    const size_t levels = _maskStack.size();
    const uint32_t bit = 1u << (levels - 1);
    const bool inverted = _maskStack.back();

    state.mode = StencilState::Mode::SET;
    // Every fragment fails the test, so mask geometry draws no colour and failOp alone changes the
    // stencil.
    state.func = ComparisonFunc::NEVER;
    state.ref = bit;
    state.readMask = static_cast<uint8_t>(bit);
    state.failOp = StencilOp::KEEP;
    state.writeMask = static_cast<uint8_t>(bit);
    switch (_stage) {
    case Stage::CLEARING:
        // Clearing gives the level's bit its value outside the mask shape: 0 normally, 1 when
        // inverted. Writing the shape then stores the opposite.
        state.failOp = inverted ? StencilOp::REPLACE : StencilOp::ZERO;
        break;
    case Stage::WRITING_MASK:
        state.failOp = inverted ? StencilOp::ZERO : StencilOp::REPLACE;
        break;
    default:
        state.func = ComparisonFunc::EQUAL;
        // Content shows only where the bits of all open levels are set. With 3 levels, ref and
        // readMask are 7, so a pixel holding 3 is rejected. All operations are KEEP here, so
        // testing never changes the stencil.
        state.ref = (1u << levels) - 1;
        state.readMask = static_cast<uint8_t>(state.ref);
        break;
    }
    if (_refusedLevels > 0 && _stage != Stage::TESTING) {
        // The geometry of a refused mask must touch none of the levels below.
        state.failOp = StencilOp::KEEP;
        state.writeMask = 0;
    }
    return state;
}

void StencilState::applyTo(Pass* pass) const
{
    switch (mode) {
    case Mode::PASS:
        return;
    case Mode::OFF:
        if (pass->getState(Pass::STENCIL_TEST) != 0) pass->setState(Pass::STENCIL_TEST, 0);
        return;
    case Mode::SET:
        pass->setStencilFront(func, ref, readMask, failOp, StencilOp::KEEP, StencilOp::KEEP, writeMask);
        pass->setStencilBack(func, ref, readMask, failOp, StencilOp::KEEP, StencilOp::KEEP, writeMask);
        return;
    }
}

void StencilManager::handleEffect(EffectVariant* effect)
{
    if (!effect) return;
    // Worked out once, so every pass gets the same step.
    const StencilState state = getState();
    for (Pass* pass : effect->getPasses()) state.applyTo(pass);
}

} // namespace renderer
} // namespace pellum2d
