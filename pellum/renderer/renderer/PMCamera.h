// A point of view onto the render scene: a perspective or orthographic projection following a
// node, the part of the target it draws into, how the target is cleared, the stages it runs, the
// models it sees and an optional off-screen frame buffer. Fills views for the renderer and
// converts between screen and world coordinates.
#pragma once

#include "base/PMRef.h"
#include "math/Mat4.h"
#include "math/PMColor.h"
#include "math/PMGeometry.h"
#include "math/Vec3.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pellum2d {
namespace renderer {

class FrameBuffer;
class NodeProxy;
class View;

class Camera : public Ref {
public:
    Camera() = default;
    ~Camera() override;

    // Each holds one reference on what it keeps.
    void setNode(NodeProxy* node);
    NodeProxy* getNode() const { return _node; }
    void setFrameBuffer(FrameBuffer* frameBuffer);
    FrameBuffer* getFrameBuffer() const { return _frameBuffer; }

    void setStages(const std::vector<std::string>& stages) { _stages = stages; }
    const std::vector<std::string>& getStages() const { return _stages; }
    void setColor(float r, float g, float b, float a) { _color = Color4F(r, g, b, a); }
    const Color4F& getColor() const { return _color; }
    void setDepth(float depth) { _depth = depth; }
    float getDepth() const { return _depth; }
    void setStencil(int32_t stencil) { _stencil = stencil; }
    int32_t getStencil() const { return _stencil; }
    void setClearFlags(uint8_t flags) { _clearFlags = flags; }
    uint8_t getClearFlags() const { return _clearFlags; }
    void setRect(float x, float y, float w, float h) { _rect.setRect(x, y, w, h); }
    const Rect& getRect() const { return _rect; }
    void setFov(float fov) { _fov = fov; }
    float getFov() const { return _fov; }
    void setNear(float value) { _near = value; }
    float getNear() const { return _near; }
    void setFar(float value) { _far = value; }
    float getFar() const { return _far; }
    void setOrthoHeight(float value) { _orthoHeight = value; }
    float getOrthoHeight() const { return _orthoHeight; }
    void setPriority(int32_t priority) { _priority = priority; }
    int32_t getPriority() const { return _priority; }
    void setCullingMask(int32_t mask) { _cullingMask = mask; }
    int32_t getCullingMask() const { return _cullingMask; }
    // 0 perspective, anything else orthographic.
    void setType(uint8_t type) { _projection = type; }
    uint8_t getType() const { return _projection; }

    // Stored, but the node's transform replaces it before anything reads it.
    void setWorldMatrix(const Mat4& matrix);

    // Recomputes view, projection and their products for a target of width x height pixels.
    void calcMatrices(int width, int height);
    // Fills view for a target of width x height (the frame buffer's size when one is set).
    void extractView(View& view, int width, int height);
    // Both write out and return it; out must not be the input vector.
    Vec3& screenToWorld(Vec3& out, const Vec3& screenPos, int width, int height);
    Vec3& worldToScreen(Vec3& out, const Vec3& worldPos, int width, int height);

    const Mat4& getViewMatrix() const { return _matView; }
    const Mat4& getProjectionMatrix() const { return _matProj; }
    const Mat4& getViewProjectionMatrix() const { return _matViewProj; }
    const Mat4& getInverseViewProjectionMatrix() const { return _matInvViewProj; }

private:
    // A camera without a node looks from the origin along -z.
    void readNodeRT();

    NodeProxy* _node = nullptr;
    uint8_t _projection = 0;
    Color4F _color{0.2f, 0.3f, 0.47f, 1.0f};
    float _depth = 1.0f;
    int32_t _stencil = 1;
    int32_t _cullingMask = 1;
    uint8_t _clearFlags = 3;
    std::vector<std::string> _stages;
    FrameBuffer* _frameBuffer = nullptr;
    float _near = 0.01f;
    float _far = 1000.0f;
    float _fov = 0.7853982f;
    Rect _rect{0, 0, 1, 1};
    float _orthoHeight = 10.0f;
    Mat4 _worldRT;
    Vec3 _worldPos;
    Mat4 _matView;
    Mat4 _matProj;
    Mat4 _matViewProj;
    Mat4 _matInvViewProj;
    Vec3 _temp;
    int32_t _priority = 0;
};

} // namespace renderer
} // namespace pellum2d
