// Passes: inherited states, properties, defines and stage, and the defines key.
#include "renderer/renderer/PMPass.h"

#include <algorithm>

#include "math/MathUtil.h"
#include "renderer/gfx/PMTexture.h"

namespace pellum2d {
namespace renderer {

namespace {

// Resolves render settings along a chain of passes: reads walk from a pass towards the root and
// stop at the first one with an answer, while writes touch only the pass itself, so a child
// overrides its parent without changing it. A hash of each pass's own defines is kept beside them,
// and extractDefines folds those hashes over the chain to form part of the program key. The
// lookups end only at a null parent, so the chain must not contain a cycle.
const uint32_t kDefaultStates[Pass::STATE_COUNT] = {
    0x0405,                                          // cull back faces
    0, 0x8006, 0x0302, 0x0303, 0x8006, 0x0302, 0x0303, 0xFFFFFFFF,  // blend off, add, alpha
    0, 0, 0x0201,                                    // depth test and write off, less
    2,                                               // stencil test (on, changing nothing)
    0x0207, 0, 0xFF, 0x1E00, 0x1E00, 0x1E00, 0xFF,  // front: always, keep
    0x0207, 0, 0xFF, 0x1E00, 0x1E00, 0x1E00, 0xFF,  // back
};

const std::string kAlphaAtlasPrefix = "PM_USE_ALPHA_ATLAS_";

} // namespace

// Indexed by the State enum, so the table's entries must stay in the enum's order.
const uint32_t* Pass::DEFAULT_STATES = kDefaultStates;

Pass::Pass()
{
    // The array has no initializer, and a slot left with garbage would pass for a state set here.
    std::fill(std::begin(_states), std::end(_states), UNSET);
}

Pass::Pass(const std::string& programName, Pass* parent)
    : _programName(programName), _programNameHash(std::hash<std::string>{}(programName))
{
    std::fill(std::begin(_states), std::end(_states), UNSET);
    setParent(parent);
}

// The properties must be keyed by std::hash of their names, because lookups by name hash the name
// the same way. The defines are copied into a map sorted by name.
Pass::Pass(const std::string& programName, const Properties& properties, const ValueMap& defines)
    : _programName(programName), _programNameHash(std::hash<std::string>{}(programName)),
      _properties(properties), _defines(defines.begin(), defines.end())
{
    std::fill(std::begin(_states), std::end(_states), UNSET);
    generateDefinesKey();
}

Pass::~Pass()
{
    setParent(nullptr);
}

void Pass::setParent(Pass* parent)
{
    // The new parent is retained before the old one is released, since the old one may hold the
    // last reference on it, as when a pass moves up to its grandparent.
    if (parent == _parent) return;
    if (parent != nullptr) parent->retain();
    if (_parent != nullptr) _parent->release();
    _parent = parent;
}

void Pass::generateDefinesKey()
{
    std::string key;
    // Name order makes the key independent of the order of the define calls: integers B = 2 and A
    // = 1 give "A1B2" either way.
    for (const auto& define : _defines) {
        key += define.first;
        key += std::to_string(define.second.asUnsignedInt());
    }
    uint64_t hash = 0;
    MathUtil::combineHash(hash, std::hash<std::string>{}(key));
    _definesHash = hash;
}

void Pass::extractDefines(size_t& hash, std::vector<const Defines*>& defines) const
{
    // The root goes first because the combined hash depends on order and ProgramLib reads the list
    // backwards, letting the nearest pass win. The pointers refer to the passes' own maps, so the
    // list must not outlive them.
    if (_parent != nullptr) _parent->extractDefines(hash, defines);
    uint64_t seed = hash;
    MathUtil::combineHash(seed, _definesHash);
    hash = seed;
    defines.push_back(&_defines);
}

uint32_t Pass::getState(uint32_t slot) const
{
    if (slot >= STATE_COUNT) return UNSET;
    for (const Pass* pass = this; pass != nullptr; pass = pass->_parent) {
        // For example, with CULL_MODE unset here but set in the parent, the parent's value is
        // returned; if no pass sets it, the result is the default 0x0405.
        if (pass->_states[slot] != UNSET) return pass->_states[slot];
    }
    return DEFAULT_STATES[slot];
}

const std::string& Pass::getStage() const
{
    for (const Pass* pass = this; pass != nullptr; pass = pass->_parent) {
        if (!pass->_stage.empty()) return pass->_stage;
    }
    // Empty at this point; returning the member gives the reference something that outlives the
    // call.
    return _stage;
}

Technique::Parameter* Pass::getProperty(const std::string& name) const
{
    return getProperty(std::hash<std::string>{}(name));
}

Technique::Parameter* Pass::getProperty(size_t hashName) const
{
    for (const Pass* pass = this; pass != nullptr; pass = pass->_parent) {
        auto found = pass->_properties.find(hashName);
        // The result may belong to a parent, and writing through it would change that parent for
        // every pass inheriting from it.
        if (found != pass->_properties.end()) return const_cast<Technique::Parameter*>(&found->second);
    }
    return nullptr;
}

const Value* Pass::getDefine(const std::string& name) const
{
    for (const Pass* pass = this; pass != nullptr; pass = pass->_parent) {
        auto found = pass->_defines.find(name);
        if (found != pass->_defines.end()) return &found->second;
    }
    return nullptr;
}

bool Pass::chainHasDefine(const std::string& name) const
{
    // Presence is what counts: a define stored as false is still found.
    return getDefine(name) != nullptr;
}

void Pass::setProperty(const std::string& name, const Technique::Parameter& value)
{
    setProperty(std::hash<std::string>{}(name), value);
}

void Pass::setProperty(size_t hashName, const Technique::Parameter& value)
{
    auto found = _properties.find(hashName);
    if (found != _properties.end()) {
        found->second = value;
    } else {
        _properties.emplace(hashName, value);
    }
}

void Pass::setProperty(const std::string& name, void* value)
{
    setProperty(std::hash<std::string>{}(name), value);
}

void Pass::setProperty(size_t hashName, void* value)
{
    auto own = _properties.find(hashName);
    if (own == _properties.end()) {
        const Technique::Parameter* inherited = _parent != nullptr ? _parent->getProperty(hashName) : nullptr;
        // A name that no pass in the chain declares is ignored.
        if (inherited == nullptr) return;
        // The inherited parameter is copied here before it is changed, so the parent and its other
        // children keep their texture.
        own = _properties.emplace(hashName, *inherited).first;
    }
    Technique::Parameter& param = own->second;
    param.setValue(value);

    if (param.getType() != Technique::Parameter::Type::TEXTURE_2D || param.getTexture() == nullptr) return;
    const bool alphaAtlas = param.getTexture()->isAlphaAtlas();
    const std::string defineName = kAlphaAtlasPrefix + param.getName();
    // A plain texture adds no define while the chain has none, which leaves the defines key alone.
    // Once one exists, false must be written explicitly: if the parent says true, this pass's
    // false hides it and the shader prefix gets 0.
    if (alphaAtlas || chainHasDefine(defineName)) define(defineName, Value(alphaAtlas));
}

void Pass::define(const std::string& name, const Value& value)
{
    auto found = _defines.find(name);
    // Only this pass's own map is compared, so a value equal to the parent's is still recorded
    // here and changes this pass's hash.
    if (found != _defines.end() && found->second == value) return;
    _defines[name] = value;
    generateDefinesKey();
}

void Pass::copy(const Pass& other)
{
    _programName = other._programName;
    _programNameHash = other._programNameHash;
    // The parent is shared and only the other pass's own values are copied, so inherited ones are
    // still looked up through the chain.
    setParent(other._parent);
    _stage = other._stage;
    if (&other != this) {
        _defines = other._defines;
        _properties = other._properties;
    }
    // Copied along with the defines it was computed from, so no rebuild is needed.
    _definesHash = other._definesHash;
    std::copy(std::begin(other._states), std::end(other._states), std::begin(_states));
}

void Pass::setCullMode(CullMode mode)
{
    _states[CULL_MODE] = static_cast<uint32_t>(mode);
}

void Pass::setBlend(bool enabled, BlendOp blendEq, BlendFactor blendSrc, BlendFactor blendDst, BlendOp alphaEq,
                    BlendFactor alphaSrc, BlendFactor alphaDst, uint32_t color)
{
    // Off is stored as 0, which differs from UNSET, so a child can switch off blending that its
    // parent enables.
    _states[BLEND] = enabled ? 1 : 0;
    _states[BLEND_EQ] = static_cast<uint32_t>(blendEq);
    _states[BLEND_SRC] = static_cast<uint32_t>(blendSrc);
    _states[BLEND_DST] = static_cast<uint32_t>(blendDst);
    _states[BLEND_ALPHA_EQ] = static_cast<uint32_t>(alphaEq);
    _states[BLEND_SRC_ALPHA] = static_cast<uint32_t>(alphaSrc);
    _states[BLEND_DST_ALPHA] = static_cast<uint32_t>(alphaDst);
    _states[BLEND_COLOR] = color;
}

void Pass::setDepth(bool test, bool write, ComparisonFunc func)
{
    _states[DEPTH_TEST] = test ? 1 : 0;
    _states[DEPTH_WRITE] = write ? 1 : 0;
    _states[DEPTH_FUNC] = static_cast<uint32_t>(func);
}

void Pass::setStencilFront(ComparisonFunc func, uint32_t ref, uint8_t mask, StencilOp failOp, StencilOp zFailOp,
                           StencilOp zPassOp, uint8_t writeMask)
{
    // One slot serves both faces, so setting the front alone turns the test on for the back too,
    // with whatever back values the chain supplies.
    _states[STENCIL_TEST] = 1;
    _states[STENCIL_FUNC_FRONT] = static_cast<uint32_t>(func);
    _states[STENCIL_REF_FRONT] = ref;
    _states[STENCIL_MASK_FRONT] = mask;
    _states[STENCIL_FAIL_OP_FRONT] = static_cast<uint32_t>(failOp);
    _states[STENCIL_ZFAIL_OP_FRONT] = static_cast<uint32_t>(zFailOp);
    _states[STENCIL_ZPASS_OP_FRONT] = static_cast<uint32_t>(zPassOp);
    _states[STENCIL_WRITE_MASK_FRONT] = writeMask;
}

void Pass::setStencilBack(ComparisonFunc func, uint32_t ref, uint8_t mask, StencilOp failOp, StencilOp zFailOp,
                          StencilOp zPassOp, uint8_t writeMask)
{
    _states[STENCIL_TEST] = 1;
    _states[STENCIL_FUNC_BACK] = static_cast<uint32_t>(func);
    _states[STENCIL_REF_BACK] = ref;
    _states[STENCIL_MASK_BACK] = mask;
    _states[STENCIL_FAIL_OP_BACK] = static_cast<uint32_t>(failOp);
    _states[STENCIL_ZFAIL_OP_BACK] = static_cast<uint32_t>(zFailOp);
    _states[STENCIL_ZPASS_OP_BACK] = static_cast<uint32_t>(zPassOp);
    _states[STENCIL_WRITE_MASK_BACK] = writeMask;
}

void Pass::setState(uint32_t slot, uint32_t value)
{
    // Writing UNSET makes the slot inherit again; slots past the last state, 26, are dropped.
    if (slot < STATE_COUNT) _states[slot] = value;
}

} // namespace renderer
} // namespace pellum2d
