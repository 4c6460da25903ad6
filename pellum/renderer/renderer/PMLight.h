// A light source following a node: the values the forward renderer turns into light uniforms and,
// for a shadow-casting light, its shadow map (colour texture, depth buffer, frame buffer) and the
// view it is rendered from.
#pragma once

#include "base/PMRef.h"
#include "math/Mat4.h"
#include "math/PMColor.h"
#include "math/Vec3.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pellum2d {
namespace renderer {

class DeviceGraphics;
class FrameBuffer;
class NodeProxy;
class RenderBuffer;
class Texture2D;
class View;

class Light : public Ref {
public:
    // 0 casts no shadow; the shaders tell the other values apart.
    enum class ShadowType : int32_t { NONE = 0 };

    Light() = default;
    ~Light() override;

    void setType(int32_t type) { _type = type; }
    int32_t getType() const { return _type; }
    void setColor(float r, float g, float b);
    const Color3F& getColor() const { return _color; }
    void setIntensity(float intensity);
    float getIntensity() const { return _intensity; }
    void setRange(float range) { _range = range; }
    float getRange() const { return _range; }
    void setSpotAngle(float angle);
    float getSpotAngle() const { return _spotAngle; }
    void setSpotExp(float exponent) { _spotExp = exponent; }
    float getSpotExp() const { return _spotExp; }

    void setShadowType(ShadowType type);
    ShadowType getShadowType() const { return _shadowType; }
    void setShadowResolution(uint32_t resolution);
    uint32_t getShadowResolution() const { return _shadowResolution; }
    void setShadowBias(float bias) { _shadowBias = bias; }
    float getShadowBias() const { return _shadowBias; }
    void setShadowDarkness(float darkness) { _shadowDarkness = darkness; }
    float getShadowDarkness() const { return _shadowDarkness; }
    // A directional light reports 1 for both.
    void setShadowMinDepth(float depth) { _shadowMinDepth = depth; }
    float getShadowMinDepth() const;
    void setShadowMaxDepth(float depth) { _shadowMaxDepth = depth; }
    float getShadowMaxDepth() const;
    void setShadowDepthScale(float scale) { _shadowDepthScale = scale; }
    float getShadowDepthScale() const { return _shadowDepthScale; }
    void setShadowFrustumSize(float size) { _shadowFrustumSize = size; }
    void setFrustumEdgeFalloff(uint32_t value) { _frustumEdgeFalloff = value; }
    uint32_t getFrustumEdgeFalloff() const { return _frustumEdgeFalloff; }

    Texture2D* getShadowMap() const { return _shadowMap; }
    FrameBuffer* getShadowFrameBuffer() const { return _shadowFrameBuffer; }
    RenderBuffer* getShadowDepthBuffer() const { return _shadowDepthBuffer; }
    const Vec3& getColorUniform() const { return _colorUniform; }
    const Vec3& getDirectionUniform() const { return _directionUniform; }
    const Vec3& getPositionUniform() const { return _positionUniform; }
    float getSpotAngleUniform() const { return _spotUniform; }
    const Mat4& getViewProjMatrix() const { return _viewProjMatrix; }
    Mat4 getViewPorjMatrix() const { return _viewProjMatrix; }

    // One reference held on the node.
    void setNode(NodeProxy* node);
    NodeProxy* getNode() const { return _node; }
    // The node's world matrix (identity without a node).
    const Mat4& getWorldMatrix() const;
    // Stored, but the node's transform replaces it before anything reads it.
    void setWorldMatrix(const Mat4& matrix);

    // Uniforms from the node; builds, keeps or drops the shadow map.
    void update(DeviceGraphics* device);
    // Fills view for rendering the shadow map with the given stages.
    void extractView(View& view, const std::vector<std::string>& stages);
    void computeSpotLightViewProjMatrix(Mat4& matView, Mat4& matProj);
    void computeDirectionalLightViewProjMatrix(Mat4& matView, Mat4& matProj);
    void generateShadowMap(DeviceGraphics* device);
    // The map's side for a resolution: at most the GPU's largest texture and 16 bits, never wrapped.
    static uint16_t shadowMapSize(uint32_t resolution, int32_t maxTextureSize);
    void destroyShadowMap();

private:
    void readNodeRT(Mat4& matView);

    int32_t _type = 0;
    Color3F _color{1.0f, 1.0f, 1.0f};
    float _intensity = 1.0f;
    float _range = 1.0f;
    float _spotAngle = 1.0471976f;
    float _spotExp = 1.0f;
    Vec3 _directionUniform;
    Vec3 _positionUniform;
    Vec3 _colorUniform{1.0f, 1.0f, 1.0f};
    float _spotUniform = 0.8660254f;
    ShadowType _shadowType = ShadowType::NONE;
    FrameBuffer* _shadowFrameBuffer = nullptr;
    Texture2D* _shadowMap = nullptr;
    bool _shadowMapDirty = false;
    RenderBuffer* _shadowDepthBuffer = nullptr;
    uint32_t _shadowResolution = 1024;
    float _shadowBias = 0.0005f;
    float _shadowDarkness = 1.0f;
    float _shadowMinDepth = 1.0f;
    float _shadowMaxDepth = 1000.0f;
    float _shadowDepthScale = 50.0f;
    uint32_t _frustumEdgeFalloff = 0;
    Mat4 _viewProjMatrix;
    float _shadowFrustumSize = 50.0f;
    Mat4 _worldMatrix;
    Mat4 _worldRT;
    NodeProxy* _node = nullptr;
    const Vec3 _forward{0.0f, 0.0f, -1.0f};
};

} // namespace renderer
} // namespace pellum2d
