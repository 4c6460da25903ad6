// Pass selection and the per-pass operations every material offers.
#include "renderer/renderer/PMEffectBase.h"

#include "renderer/renderer/PMRendererMessages.h"

namespace pellum2d {
namespace renderer {

// Shared walk behind the accessors below. An index of -1 visits the passes in order until fn
// returns true; any other index visits one pass, and fn's result is then ignored. It can be const
// although callbacks change passes, because the list holds pointers.
template <typename Fn>
void EffectBase::forPasses(int32_t passIdx, const char* message, Fn&& fn) const
{
    // getPasses is virtual: for an Effect it yields the active technique's passes, so the other
    // techniques stay untouched. With no active technique the list is empty, and -1 does nothing
    // without a message while index 0 is reported.
    const Vector<Pass*>& passes = getPasses();
    if (passIdx == -1) {
        for (Pass* pass : passes) {
            if (fn(pass)) return;
        }
        return;
    }
    // The negative check comes first because the cast would turn a negative index into a huge one.
    // With two passes, 2 and -2 are both reported and nothing is changed.
    if (passIdx < 0 || static_cast<size_t>(passIdx) >= passes.size()) {
        rendererMessage(message, passIdx);
        return;
    }
    fn(passes.at(static_cast<size_t>(passIdx)));
}

// The callbacks return true to stop early (lookups stop at the first hit).

Technique::Parameter* EffectBase::getProperty(const std::string& name, int32_t passIdx) const
{
    // Stays null when no visited pass has the property or the index is out of range. With -1 the
    // earliest pass that has it wins, even if later passes hold different values.
    Technique::Parameter* found = nullptr;
    forPasses(passIdx, messages::EFFECT_GET_PROPERTY, [&](Pass* pass) {
        found = pass->getProperty(name);
        return found != nullptr;
    });
    return found;
}

void EffectBase::setProperty(const std::string& name, const Technique::Parameter& value, int32_t passIdx)
{
    forPasses(passIdx, messages::EFFECT_SET_PROPERTY, [&](Pass* pass) {
        pass->setProperty(name, value);
        // Returning false keeps the walk going, so -1 reaches each pass; true would stop after the
        // first.
        return false;
    });
}

// Takes the value as a raw pointer and has its own message, so a bad index can be told apart from
// one given to the Parameter overload.
void EffectBase::setProperty(const std::string& name, void* value, int32_t passIdx)
{
    forPasses(passIdx, messages::EFFECT_SET_PROPERTY_POINTER, [&](Pass* pass) {
        pass->setProperty(name, value);
        return false;
    });
}

const Value* EffectBase::getDefine(const std::string& name, int32_t passIdx) const
{
    const Value* found = nullptr;
    forPasses(passIdx, messages::EFFECT_GET_DEFINE, [&](Pass* pass) {
        found = pass->getDefine(name);
        // As in getProperty, the first pass that answers ends the search.
        return found != nullptr;
    });
    return found;
}

void EffectBase::define(const std::string& name, const Value& value, int32_t passIdx)
{
    forPasses(passIdx, messages::EFFECT_DEFINE, [&](Pass* pass) {
        pass->define(name, value);
        return false;
    });
}

void EffectBase::setCullMode(CullMode mode, int32_t passIdx)
{
    forPasses(passIdx, messages::EFFECT_SET_CULL_MODE, [&](Pass* pass) {
        pass->setCullMode(mode);
        return false;
    });
}

void EffectBase::setBlend(bool enabled, BlendOp blendEq, BlendFactor blendSrc, BlendFactor blendDst,
                          BlendOp alphaEq, BlendFactor alphaSrc, BlendFactor alphaDst, uint32_t color,
                          int32_t passIdx)
{
    forPasses(passIdx, messages::EFFECT_SET_BLEND, [&](Pass* pass) {
        pass->setBlend(enabled, blendEq, blendSrc, blendDst, alphaEq, alphaSrc, alphaDst, color);
        return false;
    });
}

void EffectBase::setDepth(bool test, bool write, ComparisonFunc func, int32_t passIdx)
{
    forPasses(passIdx, messages::EFFECT_SET_DEPTH, [&](Pass* pass) {
        pass->setDepth(test, write, func);
        return false;
    });
}

void EffectBase::setStencilTest(bool enabled, int32_t passIdx)
{
    forPasses(passIdx, messages::EFFECT_SET_STENCIL_TEST, [&](Pass* pass) {
        pass->setState(Pass::STENCIL_TEST, enabled ? 1 : 0);
        return false;
    });
}

void EffectBase::setStencil(ComparisonFunc func, uint32_t ref, uint8_t mask, StencilOp failOp,
                            StencilOp zFailOp, StencilOp zPassOp, uint8_t writeMask, int32_t passIdx)
{
    forPasses(passIdx, messages::EFFECT_SET_STENCIL, [&](Pass* pass) {
        // Front and back faces get identical settings; this interface has no way to set them
        // apart.
        pass->setStencilFront(func, ref, mask, failOp, zFailOp, zPassOp, writeMask);
        pass->setStencilBack(func, ref, mask, failOp, zFailOp, zPassOp, writeMask);
        return false;
    });
}

} // namespace renderer
} // namespace pellum2d
