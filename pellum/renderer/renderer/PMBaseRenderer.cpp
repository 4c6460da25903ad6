// View rendering, stage split and the per-pass device sequence; stage numbering.
#include "renderer/renderer/PMBaseRenderer.h"

#include "jswrapper/SeApi.h"
#include "math/PMColor.h"
#include "renderer/gfx/PMDeviceGraphics.h"
#include "renderer/gfx/PMGfxDefine.h"
#include "renderer/gfx/PMProgram.h"
#include "renderer/gfx/PMTexture2D.h"
#include "renderer/renderer/PMEffectVariant.h"
#include "renderer/renderer/PMInputAssembler.h"
#include "renderer/renderer/PMModel.h"
#include "renderer/renderer/PMRefHold.h"
#include "renderer/renderer/PMRendererMessages.h"
#include "renderer/renderer/PMScene.h"
#include "renderer/renderer/PMView.h"

#include <new>

namespace pellum2d {
namespace renderer {

// Draws a scene for one view, stage by stage and pass by pass. render clears the target, collects
// draw items from the models the view's mask admits, groups them by the view's stages and hands
// each group to the callback registered for that stage. draw issues one such item: it sets the
// world matrices, then for each pass selects a program, sends the pass's properties through
// setProperty, sets the render states and draws. init has to come first, since render and draw
// return at once without a device. Config gives each stage name a bit for use in masks.
size_t BaseRenderer::pm_lightDirection = nameHash("pm_lightDirection");
size_t BaseRenderer::pm_lightColor = nameHash("pm_lightColor");
size_t BaseRenderer::pm_lightPositionAndRange = nameHash("pm_lightPositionAndRange");
size_t BaseRenderer::pm_shadow_map_lightViewProjMatrix = nameHash("pm_shadow_map_lightViewProjMatrix");
size_t BaseRenderer::pm_shadow_map_info = nameHash("pm_shadow_map_info");
size_t BaseRenderer::pm_shadow_map_bias = nameHash("pm_shadow_map_bias");
size_t BaseRenderer::pm_shadow_lightViewProjMatrix = nameHash("pm_shadow_lightViewProjMatrix");
size_t BaseRenderer::pm_shadow_info = nameHash("pm_shadow_info");
size_t BaseRenderer::pm_matView = nameHash("pm_matView");
size_t BaseRenderer::pm_matViewInv = nameHash("pm_matViewInv");
size_t BaseRenderer::pm_matWorld = nameHash("pm_matWorld");
size_t BaseRenderer::pm_matWorldIT = nameHash("pm_matWorldIT");
size_t BaseRenderer::pm_matProj = nameHash("pm_matProj");
size_t BaseRenderer::pm_matViewProj = nameHash("pm_matViewProj");
size_t BaseRenderer::pm_cameraPos = nameHash("pm_cameraPos");
size_t BaseRenderer::pm_time = nameHash("pm_time");
size_t BaseRenderer::pm_shadow_map[4] = {nameHash("pm_shadow_map_0"), nameHash("pm_shadow_map_1"),
                                         nameHash("pm_shadow_map_2"), nameHash("pm_shadow_map_3")};

// One list shared by all renderers and refilled for every pass in draw. It holds plain pointers to
// define sets owned elsewhere, so its contents mean nothing once that pass is done.
std::vector<const Pass::Defines*> BaseRenderer::__tmp_defines__;

void recyclePoolMissing(size_t index)
{
    rendererMessage(messages::RECYCLE_POOL_MISSING, index);
}

namespace {

// A script object that shows the library (the bindings' getProgramLib) is cut loose first, so
// that its calls report an invalid native object instead of reaching freed memory.
void deleteProgramLib(ProgramLib* lib)
{
    if (lib == nullptr) return;
    se::NativePtrToObjectMap::detach(lib);
    delete lib;
}

} // namespace

BaseRenderer::BaseRenderer()
    : _drawItemsPools(new RecyclePool<DrawItem>([] { return new DrawItem(); }, 100)),
      _stageInfos(new RecyclePool<StageInfo>([] { return new StageInfo(); }, 10)),
      _views(new RecyclePool<View>([] { return new View(); }, 8)),
      _tmpMat4(new Mat4())
{
}

// The device and default texture are held by reference and are let go by storing null, while the
// program library and the pools belong to this renderer and are deleted.
BaseRenderer::~BaseRenderer()
{
    holdRef<DeviceGraphics>(_device, nullptr);
    holdRef<Texture2D>(_defaultTexture, nullptr);
    deleteProgramLib(_programLib);
    _programLib = nullptr;
    delete _drawItemsPools;
    delete _stageInfos;
    delete _views;
    delete _tmpMat4;
    _defines.clear();
    _definesKey.clear();
    _stage2fn.clear();
}

// Can be called again: the held device is replaced and the old program library is deleted before
// the new one is made. A null device is accepted, and render and draw then do nothing.
bool BaseRenderer::init(DeviceGraphics* device, std::vector<ProgramLib::Template>& templates)
{
    // A device already destroyed (a script may do so while its arguments are read) is refused.
    if (device != nullptr && device->isDestroyed()) {
        rendererMessage("%s", messages::DEVICE_DESTROYED_INIT);
        return false;
    }
    holdRef(_device, device);
    deleteProgramLib(_programLib);
    // If this allocation fails the pointer is null and init still returns true; draw then finds no
    // program and skips its passes.
    _programLib = new (std::nothrow) ProgramLib(device, templates);
    return true;
}

bool BaseRenderer::init(DeviceGraphics* device, std::vector<ProgramLib::Template>& templates,
                        Texture2D* defaultTexture)
{
    // The default texture is replaced only after the device was accepted, so a refused init leaves
    // the old one in place.
    if (!init(device, templates)) return false;
    holdRef(_defaultTexture, defaultTexture);
    return true;
}

// A missing device gives a quiet false, while a destroyed one is also reported, on each call.
bool BaseRenderer::hasUsableDevice() const
{
    if (_device == nullptr) return false;
    if (_device->isDestroyed()) {
        rendererMessage("%s", messages::DEVICE_DESTROYED_RENDER);
        return false;
    }
    return true;
}

void BaseRenderer::registerStage(const std::string& name, const StageCallback& callback)
{
    // emplace keeps an existing entry, so the first callback registered under a name stays and
    // later ones are ignored.
    _stage2fn.emplace(name, callback);
}

void BaseRenderer::reset()
{
    _stageInfos->reset();
    _views->reset();
}

// The view comes from the pool and stays the renderer's property. After reset the same object may
// be handed out again, so callers should neither delete it nor keep it beyond that.
View* BaseRenderer::requestView()
{
    return _views->add();
}

void BaseRenderer::render(const View& view, const Scene* scene)
{
    if (_device == nullptr || scene == nullptr) return;
    // The frame buffer and viewport are set before the clear, so that the clear reaches this
    // view's target and not the previous one's.
    _device->setFrameBuffer(view.frameBuffer);
    _device->setViewport(static_cast<int32_t>(view.rect.origin.x), static_cast<int32_t>(view.rect.origin.y),
                         static_cast<int32_t>(view.rect.size.width), static_cast<int32_t>(view.rect.size.height));
    Color4F color;
    // Without CLEAR_COLOR the color keeps its default value, since the flags passed along do not
    // ask for a color clear.
    if ((view.clearFlags & CLEAR_COLOR) != 0) color = view.color;
    _device->clear(view.clearFlags, &color, static_cast<double>(view.depth), view.stencil);

    _drawItemsPools->reset();
    for (const Model* model : scene->getModels()) {
        // One shared bit is enough: a model mask of 0b0110 is drawn by a view mask of 0b0010, but
        // not by 0b1001. A mask of 0 on either side hides the model.
        if (model == nullptr || (model->_cullingMask & view.cullingMask) == 0) continue;
        model->extractDrawItem(*_drawItemsPools->add());
    }

    _stageInfos->reset();
    const size_t drawItemCount = _drawItemsPools->getLength();
    for (const std::string& stage : view.stages) {
        StageInfo* info = _stageInfos->add();
        info->stage = stage;
        // Pooled stage infos come back with the items of their last use, which must go before new
        // ones are added.
        info->items.clear();
        for (size_t i = 0; i < drawItemCount; ++i) {
            const DrawItem* drawItem = _drawItemsPools->getData(i);
            // A model without an effect has no passes to draw.
            if (drawItem->effect == nullptr) continue;
            std::vector<Pass*> passes;
            for (Pass* pass : drawItem->effect->getPasses()) {
                // An effect may have passes for several stages, so one model can appear in more
                // than one stage, each time with only the passes of that stage.
                if (pass->getStage() == stage) passes.push_back(pass);
            }
            if (passes.empty()) continue;
            info->items.push_back(StageItem{drawItem->model, drawItem->ia, drawItem->effect, std::move(passes), -1});
        }
    }

    // Callbacks run only after all stages have been filled, in the order the view lists them.
    const size_t stageCount = _stageInfos->getLength();
    for (size_t i = 0; i < stageCount; ++i) {
        StageInfo* info = _stageInfos->getData(i);
        auto found = _stage2fn.find(info->stage);
        // A stage without a registered callback is skipped silently, and its items are not drawn.
        if (found != _stage2fn.end()) found->second(view, info->items);
    }
}

namespace {

// Pass states are kept as 32-bit words, while the GL enum values they carry fit in the low 16
// bits.
template <typename E>
E low16(uint32_t value)
{
    return static_cast<E>(value & 0xFFFFu);
}

} // namespace

void BaseRenderer::draw(const StageItem& item)
{
    // Nothing has been sent to the device at this point, so an incomplete item leaves its state
    // alone.
    if (_device == nullptr || item.model == nullptr || item.ia == nullptr) return;
    const Mat4& world = item.model->_worldMatrix;
    _device->setUniformMat4(pm_matWorld, world);
    *_tmpMat4 = world;
    // The inverse transpose keeps normals perpendicular to their surface under uneven scaling:
    // where the world matrix scales x by 2, this one scales it by 0.5. The work is done on the
    // scratch copy so that the model's own matrix stays as it is.
    _tmpMat4->inverse();
    _tmpMat4->transpose();
    _device->setUniformMat4(pm_matWorldIT, *_tmpMat4);

    const InputAssembler& ia = *item.ia;
    for (Pass* pass : item.passes) {
        _device->setVertexBuffer(0, ia.getVertexBuffer(), 0);
        // Geometry without an index buffer leaves the device's index buffer setting untouched.
        if (ia.getIndexBuffer() != nullptr) _device->setIndexBuffer(ia.getIndexBuffer());
        _device->setPrimitiveType(ia.getPrimitiveType());

        __tmp_defines__.clear();
        // Each pass starts from a fresh copy of the renderer's defines hash, because
        // extractDefines receives the variable to change it. Working on _definesHash itself would
        // carry one pass's defines into the next.
        size_t definesHash = _definesHash;
        pass->extractDefines(definesHash, __tmp_defines__);
        // The renderer's own defines go in after those of the pass; their share of the hash is
        // already in the starting value.
        __tmp_defines__.push_back(&_defines);

        _program = _programLib ? _programLib->switchProgram(pass->getProgramNameHash(), definesHash, __tmp_defines__)
                               : nullptr;
        // Without a program the pass cannot draw; what was set for it waits for the next pass.
        if (_program == nullptr) continue;
        _device->setProgram(_program);

        // The loop follows the uniforms the program really has, so pass properties it does not use
        // cost nothing. A uniform without a property, such as the world matrix set above, is left
        // alone.
        for (const auto& uniform : _program->getUniforms()) {
            const Technique::Parameter* param = pass->getProperty(uniform.hashName);
            if (param != nullptr) setProperty(*param);
        }

        _device->setCullMode(low16<CullMode>(pass->getState(Pass::CULL_MODE)));
        // Blending, the depth test and depth writes are only ever switched on here. A pass with
        // the state at 0 sends nothing for it, so the device's current setting applies.
        if (pass->getState(Pass::BLEND) != 0) {
            _device->enableBlend();
            _device->setBlendFuncSeparate(low16<BlendFactor>(pass->getState(Pass::BLEND_SRC)),
                                          low16<BlendFactor>(pass->getState(Pass::BLEND_DST)),
                                          low16<BlendFactor>(pass->getState(Pass::BLEND_SRC_ALPHA)),
                                          low16<BlendFactor>(pass->getState(Pass::BLEND_DST_ALPHA)));
            _device->setBlendEquationSeparate(low16<BlendOp>(pass->getState(Pass::BLEND_EQ)),
                                              low16<BlendOp>(pass->getState(Pass::BLEND_ALPHA_EQ)));
            _device->setBlendColor(pass->getState(Pass::BLEND_COLOR));
        }
        if (pass->getState(Pass::DEPTH_TEST) != 0) {
            _device->enableDepthTest();
            _device->setDepthFunc(low16<ComparisonFunc>(pass->getState(Pass::DEPTH_FUNC)));
        }
        if (pass->getState(Pass::DEPTH_WRITE) != 0) _device->enableDepthWrite();
        const StencilState& stencil = item.model->_stencil;
        // In SET mode the model's stencil state replaces that of the pass, and in PASS mode the
        // pass decides. In any other case no stencil state is sent.
        if (stencil.mode == StencilState::Mode::SET) {
            // The mask step the model's batch was closed in, on both faces.
            _device->enableStencilTest();
            _device->setStencilFuncFront(stencil.func, static_cast<int32_t>(stencil.ref), stencil.readMask);
            // Only the fail operation can change the stencil buffer. Pixels that pass the stencil
            // test keep their value, whatever the depth test says.
            _device->setStencilOpFront(stencil.failOp, StencilOp::KEEP, StencilOp::KEEP, stencil.writeMask);
            _device->setStencilFuncBack(stencil.func, static_cast<int32_t>(stencil.ref), stencil.readMask);
            _device->setStencilOpBack(stencil.failOp, StencilOp::KEEP, StencilOp::KEEP, stencil.writeMask);
        } else if (stencil.mode == StencilState::Mode::PASS && pass->getState(Pass::STENCIL_TEST) != 0) {
            _device->enableStencilTest();
            _device->setStencilFuncFront(low16<ComparisonFunc>(pass->getState(Pass::STENCIL_FUNC_FRONT)),
                                         static_cast<int32_t>(pass->getState(Pass::STENCIL_REF_FRONT)),
                                         pass->getState(Pass::STENCIL_MASK_FRONT) & 0xFFu);
            _device->setStencilOpFront(low16<StencilOp>(pass->getState(Pass::STENCIL_FAIL_OP_FRONT)),
                                       low16<StencilOp>(pass->getState(Pass::STENCIL_ZFAIL_OP_FRONT)),
                                       low16<StencilOp>(pass->getState(Pass::STENCIL_ZPASS_OP_FRONT)),
                                       pass->getState(Pass::STENCIL_WRITE_MASK_FRONT) & 0xFFu);
            _device->setStencilFuncBack(low16<ComparisonFunc>(pass->getState(Pass::STENCIL_FUNC_BACK)),
                                        static_cast<int32_t>(pass->getState(Pass::STENCIL_REF_BACK)),
                                        pass->getState(Pass::STENCIL_MASK_BACK) & 0xFFu);
            _device->setStencilOpBack(low16<StencilOp>(pass->getState(Pass::STENCIL_FAIL_OP_BACK)),
                                      low16<StencilOp>(pass->getState(Pass::STENCIL_ZFAIL_OP_BACK)),
                                      low16<StencilOp>(pass->getState(Pass::STENCIL_ZPASS_OP_BACK)),
                                      pass->getState(Pass::STENCIL_WRITE_MASK_BACK) & 0xFFu);
        }
        _device->draw(static_cast<size_t>(ia.getStart()), ia.getPrimitiveCount());
        // Units are handed out afresh for each pass, so the next one starts again at unit 0.
        _usedTextureUnits = 0;
    }
}

// Sends one property to the device as integers, floats or textures, according to its type. A
// property without a value is replaced by a default one of the same name and type, with the
// renderer's default texture for a 2D texture. If that has no value either, the property is
// reported and skipped.
void BaseRenderer::setProperty(const Technique::Parameter& param)
{
    using Type = Technique::Parameter::Type;
    const Type type = param.getType();
    if (type == Type::UNKNOWN) {
        rendererMessage(messages::PROPERTY_TYPE_UNKNOWN);
        return;
    }
    const Technique::Parameter* used = &param;
    // Declared outside the block below because used and value may point to it until the end of the
    // method.
    Technique::Parameter fallback;
    if (param.getValue() == nullptr) {
        fallback = Technique::Parameter(param.getName(), type);
        if (type == Type::TEXTURE_2D) fallback.setTexture(_defaultTexture);
        used = &fallback;
    }
    void* value = used->getValue();
    if (value == nullptr) {
        rendererMessage(messages::PROPERTY_VALUE_NOT_FOUND, param.getName().c_str());
        return;
    }

    const size_t hash = param.getHash();
    if (!Technique::Parameter::isTextureType(type)) {
        // Ints and floats both take four bytes, so 16 bytes make 4 words. Integer types need their
        // own call, as their bits would be misread as floats.
        const size_t words = used->getBytes() / 4;
        if (type == Type::INT || type == Type::INT2 || type == Type::INT3 || type == Type::INT4) {
            _device->setUniformiv(hash, words, static_cast<const int32_t*>(value), used->getCount());
        } else {
            _device->setUniformfv(hash, words, static_cast<const float*>(value), used->getCount());
        }
        return;
    }

    const uint8_t count = used->getCount();
    if (count == 0) return;
    if (count == 1) {
        _device->setTexture(hash, used->getTexture(), allocTextureUnit());
        return;
    }
    // The array takes consecutive units in element order: if unit 0 is already in use, three
    // textures get units 1, 2 and 3.
    std::vector<int32_t> units;
    units.reserve(count);
    for (uint8_t i = 0; i < count; ++i) units.push_back(allocTextureUnit());
    _device->setTextureArray(hash, used->getTextureArray(), units);
}

int32_t BaseRenderer::allocTextureUnit()
{
    const int32_t unit = _usedTextureUnits;
    const int32_t limit = _device ? _device->getCapacity().maxTextureUnits : 0;
    // Going over the limit is reported, but the unit is still counted and returned. With a limit
    // of 8, units 0 to 7 pass quietly and unit 8 gives the message. Without a device the limit is
    // 0.
    if (unit >= limit) rendererMessage(messages::TEXTURE_UNITS_EXCEEDED, unit, limit);
    ++_usedTextureUnits;
    return unit;
}

std::unordered_map<std::string, uint32_t> Config::_name2stageID;
int32_t Config::_stageOffset = 0;

void Config::addStage(const std::string& name)
{
    if (_name2stageID.count(name) != 0) return;
    // Each new name takes the next bit: the first stage gets 1, the second 2, the third 4. After
    // 32 stages the bits start over, so the 33rd shares bit 0 with the first. A name added twice
    // keeps its bit and uses up no new one.
    _name2stageID.emplace(name, 1u << (static_cast<uint32_t>(_stageOffset) % 32u));
    ++_stageOffset;
}

int32_t Config::getStageID(const std::string& name)
{
    auto found = _name2stageID.find(name);
    // Bit 31 also comes out negative as an int32_t, so an unknown name has to be tested against -1
    // and not by its sign.
    return found == _name2stageID.end() ? -1 : static_cast<int32_t>(found->second);
}

uint32_t Config::getStageIDs(const std::vector<std::string>& names)
{
    uint32_t ids = 0;
    for (const std::string& name : names) {
        auto found = _name2stageID.find(name);
        // Unknown names add nothing. Stages with the bits 1 and 4 give 5, and a list of only
        // unknown names gives 0.
        if (found != _name2stageID.end()) ids |= found->second;
    }
    return ids;
}

} // namespace renderer
} // namespace pellum2d
