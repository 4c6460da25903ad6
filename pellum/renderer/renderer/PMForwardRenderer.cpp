// Frame order, light defines and uniforms, and the three stage callbacks.
#include "renderer/renderer/PMForwardRenderer.h"

#include "math/Vec3.h"
#include "math/Vec4.h"
#include "platform/PMApplication.h"
#include "renderer/gfx/PMDeviceGraphics.h"
#include "renderer/gfx/PMTexture2D.h"
#include "renderer/renderer/PMCamera.h"
#include "renderer/renderer/PMEffectVariant.h"
#include "renderer/renderer/PMLight.h"
#include "renderer/renderer/PMModel.h"
#include "renderer/renderer/PMScene.h"
#include "renderer/renderer/PMView.h"
#include "renderer/scene/PMNodeProxy.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace pellum2d {
namespace renderer {

namespace {

// Four lights fill a FloatArray exactly: 16 floats are 4 lights times 4 components. A higher limit
// needs a larger FloatArray, or submitLightsUniforms writes past its end.
constexpr size_t kMaxLights = 4;
// Bounds _shadowLights, and with it the writes in submitOtherStagesUniforms. That method has room
// for four lights in both of its arrays (64 floats of matrices, 16 of info), so this may not go
// above 4 without enlarging them.
constexpr size_t kMaxBoundShadowLights = 2;

// Toward zero; a distance beyond the 32-bit range (or not a number) stays at the range's end.
int32_t truncateKey(float distance)
{
    // Only NaN differs from itself, and it becomes key 0. Left as a float it would compare false
    // with everything and break the ordering std::sort relies on.
    if (!(distance == distance)) return 0;
    // 2147483520 is the largest float below 2^31. Casting a float outside the int32_t range is
    // undefined, so both ends are caught before the cast, which then only drops the fraction: 3.9
    // gives 3 and -3.9 gives -3.
    if (distance >= 2147483520.0f) return INT32_MAX;
    if (distance <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(distance);
}

// The drawable size cameras fill their views with (a camera with a frame buffer uses its own).
void viewSize(int& width, int& height)
{
    // Without an application instance both sizes stay 0.
    width = 0;
    height = 0;
    if (Application* app = Application::getInstance()) {
        const Vec2& size = app->getViewSize();
        width = static_cast<int>(size.x);
        height = static_cast<int>(size.y);
    }
}

} // namespace

// The two counts exist as 0 from the start, so the defines are complete before updateDefines has
// run for the first time.
ForwardRenderer::ForwardRenderer()
    : _arrayPool(new RecyclePool<FloatArray>([] { return new FloatArray(); }, 8))
{
    _defines["PM_NUM_LIGHTS"] = Value(0);
    _defines["PM_NUM_SHADOW_LIGHTS"] = Value(0);
    _definesHash = 0;
}

ForwardRenderer::~ForwardRenderer()
{
    _lights.clear();
    _shadowLights.clear();
    _defines.clear();
    delete _arrayPool;
}

bool ForwardRenderer::init(DeviceGraphics* device, std::vector<ProgramLib::Template>& templates,
                           Texture2D* defaultTexture, int /*width*/, int /*height*/)
{
    // The stages are registered only once the base is ready. Their names are the link to the
    // views: a view lists stage names, as updateLights does with "shadowcast", so a name changed
    // here must change there too. The callbacks capture this, so they must not be called after the
    // renderer is gone.
    if (!BaseRenderer::init(device, templates, defaultTexture)) return false;
    registerStage("opaque", [this](const View& view, std::vector<StageItem>& items) { opaqueStage(view, items); });
    registerStage("shadowcast", [this](const View& view, std::vector<StageItem>& items) { shadowStage(view, items); });
    registerStage("transparent",
                  [this](const View& view, std::vector<StageItem>& items) { transparentStage(view, items); });
    return true;
}

// One frame: recycle the pools, advance the time, let the lights request their shadow views, then
// let the cameras request theirs, and draw all views in that order. Lights must come before
// cameras, because the camera stages sample the shadow maps that the earlier views fill.
void ForwardRenderer::render(Scene* scene, float deltaTime)
{
    if (scene == nullptr) return;
    // Nothing to draw with before init, or once the device has been destroyed; the frame's
    // models still leave the scene.
    if (!hasUsableDevice()) {
        scene->removeModels();
        return;
    }
    // Takes back the arrays handed out during the previous frame, so no pointer from add() may be
    // kept from one frame to the next.
    _arrayPool->reset();
    reset();
    // Holds the total time, the last step and the frame count; the fourth component stays 0. Two
    // frames of 0.5 leave {1.0, 0.5, 2, 0}.
    _time[0] += deltaTime;
    _time[1] = deltaTime;
    _time[2] += 1.0f;
    if (_device) _device->setUniformfv(pm_time, 4, _time, 4);
    updateLights(scene);
    scene->sortCameras();
    int width = 0;
    int height = 0;
    viewSize(width, height);
    // Sorting came first because the request order is the drawing order.
    for (Camera* camera : scene->getCameras()) camera->extractView(*requestView(), width, height);
    renderViews(scene);
}

void ForwardRenderer::renderCamera(Camera* camera, Scene* scene)
{
    if (scene == nullptr) return;
    if (!hasUsableDevice()) {
        scene->removeModels();
        return;
    }
    _arrayPool->reset();
    reset();
    updateLights(scene);
    // With a null camera the shadow views are still drawn and the models still leave the scene.
    if (camera != nullptr) {
        int width = 0;
        int height = 0;
        viewSize(width, height);
        camera->extractView(*requestView(), width, height);
    }
    renderViews(scene);
}

void ForwardRenderer::renderViews(Scene* scene)
{
    const size_t count = _views->getLength();
    for (size_t i = 0; i < count; ++i) BaseRenderer::render(*_views->getData(i), scene);
    // Only after the last view, since each view is rendered from the same scene and its models.
    // Models therefore have to be added again for the next frame.
    scene->removeModels();
}

// Rebuilds both light lists and requests one shadow view per caster, including casters beyond the
// bound ones. Lights found in the order A (caster), X (no shadow), B (caster) give _lights B, A, X
// and _shadowLights B, A, so with up to two casters an index means the same light in both lists.
void ForwardRenderer::updateLights(Scene* scene)
{
    _lights.clear();
    _shadowLights.clear();

    // Shadow casters go in front, last found first; the first two found are the bound ones.
    std::vector<Light*> casters;
    std::vector<Light*> bound;
    std::vector<Light*> others;
    const Vector<Light*> lights = scene->getLights();
    for (Light* light : lights) {
        // Must precede extractView, which reads the frame buffer that update creates or replaces.
        light->update(_device);
        if (light->getShadowType() != Light::ShadowType::NONE) {
            if (bound.size() < kMaxBoundShadowLights) bound.insert(bound.begin(), light);
            light->extractView(*requestView(), {"shadowcast"});
            casters.insert(casters.begin(), light);
        } else {
            others.push_back(light);
        }
    }
    for (Light* light : casters) _lights.pushBack(light);
    for (Light* light : others) _lights.pushBack(light);
    for (Light* light : bound) _shadowLights.pushBack(light);

    if (!lights.empty()) updateDefines();
}

// Writes a type and a shadow type define per light, numbered by position in _lights, and hashes
// the same values so that a changed light setup gives a new key. A lone caster of type 2 with
// shadow type value 1 gives the key "2111": type, shadow type, light count, shadow light count.
void ForwardRenderer::updateDefines()
{
    _definesKey.clear();
    size_t i = 0;
    for (Light* light : _lights) {
        const std::string index = std::to_string(i);
        const int32_t type = light->getType();
        const int32_t shadowType = static_cast<int32_t>(light->getShadowType());
        _defines["PM_LIGHT_" + index + "_TYPE"] = Value(type);
        _defines["PM_SHADOW_" + index + "_TYPE"] = Value(shadowType);
        _definesKey += std::to_string(type);
        _definesKey += std::to_string(shadowType);
        ++i;
    }
    // The shaders are told of at most four lights, the same number submitLightsUniforms sends,
    // while the loop above writes type defines for every light in the list.
    _defines["PM_NUM_LIGHTS"] = Value(static_cast<int>(std::min(_lights.size(), kMaxLights)));
    _defines["PM_NUM_SHADOW_LIGHTS"] = Value(static_cast<int>(std::min(_shadowLights.size(), kMaxLights)));
    _definesKey += std::to_string(_lights.size());
    _definesKey += std::to_string(_shadowLights.size());
    _definesHash = std::hash<std::string>{}(_definesKey);
}

// Packs each light into one group of four floats per array, in _lights order, which is also the
// numbering of the type defines. Light 1 takes floats 4 to 7. Lights past the fourth are not sent,
// and casters stand first in the list, so they are the last to be dropped.
void ForwardRenderer::submitLightsUniforms()
{
    if (_lights.empty() || _device == nullptr) return;
    const size_t n = std::min(_lights.size(), kMaxLights);
    float* directions = _arrayPool->add()->data();
    float* colors = _arrayPool->add()->data();
    float* positions = _arrayPool->add()->data();
    for (size_t i = 0; i < n; ++i) {
        const Light* light = _lights.at(i);
        const bool spot = light->getType() == 2;
        const Vec3& direction = light->getDirectionUniform();
        const Vec3& color = light->getColorUniform();
        const Vec3& position = light->getPositionUniform();
        float* d = directions + 4 * i;
        float* c = colors + 4 * i;
        float* p = positions + 4 * i;
        d[0] = direction.x;
        d[1] = direction.y;
        d[2] = direction.z;
        // The fourth components carry scalars: the cosine of half the spot angle here, the spot
        // exponent with the colour and the range with the position. For other types the two spot
        // values are 0.
        d[3] = spot ? light->getSpotAngleUniform() : 0.0f;
        c[0] = color.x;
        c[1] = color.y;
        c[2] = color.z;
        c[3] = spot ? light->getSpotExp() : 0.0f;
        p[0] = position.x;
        p[1] = position.y;
        p[2] = position.z;
        p[3] = light->getRange();
    }
    // For three lights this passes 12 floats as 3 elements.
    _device->setUniformfv(pm_lightDirection, 4 * n, directions, n);
    _device->setUniformfv(pm_lightColor, 4 * n, colors, n);
    _device->setUniformfv(pm_lightPositionAndRange, 4 * n, positions, n);
}

void ForwardRenderer::submitShadowStageUniforms(const View& view)
{
    static float* shadowInfo = new float[4];
    // Set by Light::extractView, so a view that did not come from a light sends nothing here.
    const Light* light = view.shadowLight;
    if (light == nullptr || _device == nullptr) return;
    shadowInfo[0] = light->getShadowMinDepth();
    shadowInfo[1] = light->getShadowMaxDepth();
    shadowInfo[2] = light->getShadowDepthScale();
    shadowInfo[3] = light->getShadowDarkness();
    _device->setUniformMat4(pm_shadow_map_lightViewProjMatrix, view.matViewProj);
    _device->setUniformfv(pm_shadow_map_info, 4, shadowInfo, 1);
    _device->setUniformf(pm_shadow_map_bias, light->getShadowBias());
}

// Sends the data the opaque and transparent stages need to look up the bound shadow maps. Light j
// fills matrix floats from 16 * j and info floats from 4 * j, and drawItems binds its map to slot
// j, so all three must walk _shadowLights in the same order.
void ForwardRenderer::submitOtherStagesUniforms()
{
    static float* shadowLightProjs = new float[64];
    if (_device == nullptr) return;
    float* info = _arrayPool->add()->data();
    const size_t k = _shadowLights.size();
    for (size_t j = 0; j < k; ++j) {
        const Light* light = _shadowLights.at(j);
        // This is the matrix extractView stored when the shadow view was requested this frame, the
        // same one the map is drawn with.
        std::copy(light->getViewProjMatrix().m, light->getViewProjMatrix().m + 16, shadowLightProjs + 16 * j);
        info[4 * j] = light->getShadowMinDepth();
        info[4 * j + 1] = light->getShadowMaxDepth();
        info[4 * j + 2] = static_cast<float>(light->getShadowResolution());
        info[4 * j + 3] = light->getShadowDarkness();
    }
    _device->setUniformfv(pm_shadow_lightViewProjMatrix, 16 * k, shadowLightProjs, k);
    _device->setUniformfv(pm_shadow_info, 4 * k, info, k);
}

namespace {

// View, projection and camera uniforms shared by the opaque and transparent stages.
void submitViewUniforms(DeviceGraphics* device, const View& view, Vec3& cameraPos)
{
    device->setUniformMat4(BaseRenderer::pm_matView, view.matView);
    device->setUniformMat4(BaseRenderer::pm_matViewInv, view.matViewInv);
    device->setUniformMat4(BaseRenderer::pm_matProj, view.matProj);
    device->setUniformMat4(BaseRenderer::pm_matViewProj, view.matViewProj);
    view.getPosition(cameraPos);
    device->setUniformVec4(BaseRenderer::pm_cameraPos, Vec4(cameraPos.x, cameraPos.y, cameraPos.z, 0.0f));
}

} // namespace

void ForwardRenderer::opaqueStage(const View& view, std::vector<StageItem>& items)
{
    static Vec3* cameraPos = new Vec3();
    if (_device == nullptr) return;
    submitViewUniforms(_device, view, *cameraPos);
    submitLightsUniforms();
    submitOtherStagesUniforms();
    // Drawn in the order the items arrive; only the transparent stage sorts.
    drawItems(items);
}

void ForwardRenderer::shadowStage(const View& view, std::vector<StageItem>& items)
{
    submitShadowStageUniforms(view);
    for (const StageItem& item : items) {
        if (item.effect == nullptr) continue;
        // Only items whose effect defines this as true are drawn into the map; a missing define
        // counts as not casting. The lookup with -1 takes the first pass that has it.
        const Value* casting = item.effect->getDefine("PM_CASTING_SHADOW", -1);
        if (casting != nullptr && casting->asBool()) draw(item);
    }
}

void ForwardRenderer::transparentStage(const View& view, std::vector<StageItem>& items)
{
    static Vec3* cameraPos = new Vec3();
    static Vec3* forward = new Vec3();
    static Vec3* position = new Vec3();
    if (_device == nullptr) return;
    submitViewUniforms(_device, view, *cameraPos);
    view.getForward(*forward);
    submitLightsUniforms();
    submitOtherStagesUniforms();

    for (StageItem& item : items) {
        const NodeProxy* node = item.model ? item.model->getNode() : nullptr;
        if (node != nullptr) {
            // An item without a model or node is sorted as if it stood at the world origin.
            node->getWorldPosition(position);
        } else {
            *position = Vec3::ZERO;
        }
        const Vec3 offset(position->x - cameraPos->x, position->y - cameraPos->y, position->z - cameraPos->z);
        // With the camera at z 10 and a forward of (0, 0, 1), an item at z 0 gets key 10 and one
        // at z 4 gets key 6, so the first is drawn earlier. Fractions are dropped, so items less
        // than one unit apart can share a key, and std::sort sets no order between those.
        item.sortKey = truncateKey(-Vec3::dot(offset, *forward));
    }
    std::sort(items.begin(), items.end(), compareItems);
    drawItems(items);
}

// The pass count outranks distance: an item with two passes and key 5 precedes one with a single
// pass and key 100. Equal items must compare false both ways, as std::sort requires, so the
// comparisons have to stay strict.
bool ForwardRenderer::compareItems(const StageItem& a, const StageItem& b)
{
    if (a.passes.size() == b.passes.size()) return a.sortKey > b.sortKey;
    return a.passes.size() > b.passes.size();
}

// Binds the shadow maps again before each item, each on a newly allocated texture unit. The device
// is used unchecked, so callers test it first, as both stages do.
void ForwardRenderer::drawItems(const std::vector<StageItem>& items)
{
    for (const StageItem& item : items) {
        size_t j = 0;
        for (Light* light : _shadowLights) {
            _device->setTexture(pm_shadow_map[j++], light->getShadowMap(), allocTextureUnit());
        }
        draw(item);
    }
}

} // namespace renderer
} // namespace pellum2d
