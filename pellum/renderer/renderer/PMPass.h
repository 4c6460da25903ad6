// A pass: one draw of a piece of geometry with a shader template (by name), its properties
// (uniform values and textures), its preprocessor defines, its render stage and 27 pipeline
// states. A pass may have a parent pass from which it inherits every property, define, state
// and stage it does not set itself; a pass holds a reference on its parent, so a parent lives
// as long as any pass made from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/PMRef.h"
#include "base/PMValue.h"
#include "renderer/gfx/PMGfxDefine.h"
#include "renderer/renderer/PMTechnique.h"

namespace pellum2d {
namespace renderer {

class Pass : public Ref {
public:
    using Properties = std::unordered_map<size_t, Technique::Parameter>;
    // Ordered by name: the defines key and the program's prefix depend on the order.
    using Defines = std::map<std::string, Value>;

    // State slots.
    enum State : uint32_t {
        CULL_MODE = 0,
        BLEND,
        BLEND_EQ,
        BLEND_SRC,
        BLEND_DST,
        BLEND_ALPHA_EQ,
        BLEND_SRC_ALPHA,
        BLEND_DST_ALPHA,
        BLEND_COLOR,
        DEPTH_TEST,
        DEPTH_WRITE,
        DEPTH_FUNC,
        STENCIL_TEST,
        STENCIL_FUNC_FRONT,
        STENCIL_REF_FRONT,
        STENCIL_MASK_FRONT,
        STENCIL_FAIL_OP_FRONT,
        STENCIL_ZFAIL_OP_FRONT,
        STENCIL_ZPASS_OP_FRONT,
        STENCIL_WRITE_MASK_FRONT,
        STENCIL_FUNC_BACK,
        STENCIL_REF_BACK,
        STENCIL_MASK_BACK,
        STENCIL_FAIL_OP_BACK,
        STENCIL_ZFAIL_OP_BACK,
        STENCIL_ZPASS_OP_BACK,
        STENCIL_WRITE_MASK_BACK,
        STATE_COUNT,
    };
    // Marks a slot this pass does not set.
    static constexpr uint32_t UNSET = 0xFFFFFFFF;
    static const uint32_t* DEFAULT_STATES;

    // An empty pass, the target of copy.
    Pass();
    // Inherits everything from parent until it sets something itself.
    Pass(const std::string& programName, Pass* parent);
    Pass(const std::string& programName, const Properties& properties, const ValueMap& defines);
    ~Pass() override;

    void generateDefinesKey();
    // Parent first: combines each pass's defines key into hash and appends its defines.
    void extractDefines(size_t& hash, std::vector<const Defines*>& defines) const;
    uint32_t getState(uint32_t slot) const;
    const std::string& getStage() const;
    Technique::Parameter* getProperty(const std::string& name) const;
    Technique::Parameter* getProperty(size_t hashName) const;
    const Value* getDefine(const std::string& name) const;
    void setProperty(const std::string& name, const Technique::Parameter& value);
    void setProperty(size_t hashName, const Technique::Parameter& value);
    // Sets a texture on a property that this pass or one of its parents declares.
    void setProperty(const std::string& name, void* value);
    void setProperty(size_t hashName, void* value);
    void define(const std::string& name, const Value& value);
    void copy(const Pass& other);

    void setCullMode(CullMode mode);
    void setBlend(bool enabled, BlendOp blendEq, BlendFactor blendSrc, BlendFactor blendDst, BlendOp alphaEq,
                  BlendFactor alphaSrc, BlendFactor alphaDst, uint32_t color);
    void setDepth(bool test, bool write, ComparisonFunc func);
    void setStencilFront(ComparisonFunc func, uint32_t ref, uint8_t mask, StencilOp failOp, StencilOp zFailOp,
                         StencilOp zPassOp, uint8_t writeMask);
    void setStencilBack(ComparisonFunc func, uint32_t ref, uint8_t mask, StencilOp failOp, StencilOp zFailOp,
                        StencilOp zPassOp, uint8_t writeMask);
    // Writes one slot directly (the stencil manager switches the stencil test this way).
    void setState(uint32_t slot, uint32_t value);

    const std::string& getProgramName() const { return _programName; }
    size_t getProgramNameHash() const { return _programNameHash; }
    Pass* getParent() const { return _parent; }
    size_t getDefinesHash() const { return _definesHash; }
    const Properties& getProperties() const { return _properties; }
    const Defines& getDefines() const { return _defines; }
    void setStage(const std::string& stage) { _stage = stage; }

private:
    void setParent(Pass* parent);
    bool chainHasDefine(const std::string& name) const;

    std::string _programName;
    size_t _programNameHash = 0;
    Pass* _parent = nullptr;
    Properties _properties;
    Defines _defines;
    size_t _definesHash = 0;
    uint32_t _states[STATE_COUNT];
    std::string _stage;
};

} // namespace renderer
} // namespace pellum2d
