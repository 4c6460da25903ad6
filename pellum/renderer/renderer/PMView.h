// One rendering pass over the scene: viewport, clear values, camera matrices, the stages to draw,
// the target frame buffer and, for a shadow map, its light. Cameras and lights write the public
// fields; views are reused frame after frame, so a field nobody writes keeps its last value.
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
class Light;

class View : public Ref {
public:
    View() = default;
    ~View() override = default;

    // The third row of the view matrix's rotation: the direction the view looks along, negated.
    void getForward(Vec3& out) const;
    // The camera position in world space.
    void getPosition(Vec3& out) const;

    Rect rect{0, 0, 1, 1};
    Color4F color{0.3f, 0.3f, 0.3f, 1.0f};
    int32_t depth = 1;
    int32_t stencil = 1;
    int32_t cullingMask = 1;
    uint8_t clearFlags = 3;
    Mat4 matView;
    Mat4 matViewInv;
    Mat4 matProj;
    Mat4 matViewProj;
    Mat4 matInvViewProj;
    std::vector<std::string> stages;
    FrameBuffer* frameBuffer = nullptr;
    Light* shadowLight = nullptr;
};

} // namespace renderer
} // namespace pellum2d
