// The common interface of a material: its passes, and the operations that read or change
// properties, defines and render states on one pass (by index) or on all passes (index -1).
#pragma once

#include <cstdint>
#include <string>

#include "base/PMRef.h"
#include "base/PMValue.h"
#include "base/PMVector.h"
#include "renderer/gfx/PMGfxDefine.h"
#include "renderer/renderer/PMPass.h"
#include "renderer/renderer/PMTechnique.h"

namespace pellum2d {
namespace renderer {

class EffectBase : public Ref {
public:
    ~EffectBase() override = default;

    virtual Vector<Pass*>& getPasses() = 0;
    virtual const Vector<Pass*>& getPasses() const = 0;

    // Lookups return the first hit in pass order, each pass searched with its parents.
    Technique::Parameter* getProperty(const std::string& name, int32_t passIdx = -1) const;
    void setProperty(const std::string& name, const Technique::Parameter& value, int32_t passIdx = -1);
    void setProperty(const std::string& name, void* value, int32_t passIdx = -1);
    const Value* getDefine(const std::string& name, int32_t passIdx = -1) const;
    void define(const std::string& name, const Value& value, int32_t passIdx = -1);

    void setCullMode(CullMode mode, int32_t passIdx = -1);
    void setBlend(bool enabled = false, BlendOp blendEq = BlendOp::ADD, BlendFactor blendSrc = BlendFactor::ONE,
                  BlendFactor blendDst = BlendFactor::ZERO, BlendOp alphaEq = BlendOp::ADD,
                  BlendFactor alphaSrc = BlendFactor::ONE, BlendFactor alphaDst = BlendFactor::ZERO,
                  uint32_t color = 0xFFFFFFFF, int32_t passIdx = -1);
    void setDepth(bool test = false, bool write = false, ComparisonFunc func = ComparisonFunc::LESS,
                  int32_t passIdx = -1);
    void setStencilTest(bool enabled, int32_t passIdx = -1);
    void setStencil(ComparisonFunc func = ComparisonFunc::ALWAYS, uint32_t ref = 0, uint8_t mask = 0xFF,
                    StencilOp failOp = StencilOp::KEEP, StencilOp zFailOp = StencilOp::KEEP,
                    StencilOp zPassOp = StencilOp::KEEP, uint8_t writeMask = 0xFF, int32_t passIdx = -1);

protected:
    EffectBase() = default;

private:
    // Runs fn on the selected passes; an index outside the list prints message and runs nothing.
    template <typename Fn>
    void forPasses(int32_t passIdx, const char* message, Fn&& fn) const;
};

} // namespace renderer
} // namespace pellum2d
