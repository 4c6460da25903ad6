// The renderer every frame is drawn with: updates the scene's lights and their shader defines,
// renders one shadow view per shadow-casting light, then one view per camera in ascending
// priority, with the stages "opaque", "shadowcast" and "transparent" (transparent items drawn
// far to near). Sends the `pm_` view, light, shadow and time uniforms.
#pragma once

#include "base/PMVector.h"
#include "renderer/renderer/PMBaseRenderer.h"

#include <array>

namespace pellum2d {
namespace renderer {

class Camera;
class Light;

class ForwardRenderer : public BaseRenderer {
public:
    using FloatArray = std::array<float, 16>;

    ForwardRenderer();
    ~ForwardRenderer() override;

    // Width and height are not used: views take the application's size or their frame buffer's.
    bool init(DeviceGraphics* device, std::vector<ProgramLib::Template>& templates, Texture2D* defaultTexture,
              int width, int height);
    // All cameras of the scene, after the shadow views; then the scene's models are dropped.
    void render(Scene* scene, float deltaTime);
    // As render for one camera, without advancing the time.
    void renderCamera(Camera* camera, Scene* scene);

    void updateLights(Scene* scene);
    void updateDefines();
    void submitLightsUniforms();
    void submitShadowStageUniforms(const View& view);
    void submitOtherStagesUniforms();
    void drawItems(const std::vector<StageItem>& items);

    void opaqueStage(const View& view, std::vector<StageItem>& items);
    void shadowStage(const View& view, std::vector<StageItem>& items);
    void transparentStage(const View& view, std::vector<StageItem>& items);
    // Items with more passes first, then farther items first.
    static bool compareItems(const StageItem& a, const StageItem& b);

    const Vector<Light*>& getLights() const { return _lights; }
    const Vector<Light*>& getShadowLights() const { return _shadowLights; }
    const float* getTime() const { return _time; }

private:
    // The views of the frame once cameras and lights filled them, in request order.
    void renderViews(Scene* scene);

    Vector<Light*> _lights;
    Vector<Light*> _shadowLights;
    float _time[4] = {0, 0, 0, 0};
    RecyclePool<FloatArray>* _arrayPool = nullptr;
};

} // namespace renderer
} // namespace pellum2d
