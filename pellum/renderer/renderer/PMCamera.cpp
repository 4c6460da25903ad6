// Camera matrices, view extraction and the screen/world conversions.
#include "renderer/renderer/PMCamera.h"

#include "math/MathUtil.h"
#include "math/Quaternion.h"
#include "renderer/gfx/PMFrameBuffer.h"
#include "renderer/renderer/PMRefHold.h"
#include "renderer/renderer/PMView.h"
#include "renderer/scene/PMNodeProxy.h"

namespace pellum2d {
namespace renderer {

namespace {

// A rect given in fractions of the target, in pixels.
Rect scaledRect(const Rect& rect, int width, int height)
{
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    // A rect of (0.5, 0, 0.5, 1) on an 800 x 600 target becomes (400, 0, 400, 600), the right
    // half.
    return Rect(rect.origin.x * w, rect.origin.y * h, rect.size.width * w, rect.size.height * h);
}

} // namespace

Camera::~Camera()
{
    // Passing null gives up the reference the setter took. The type is spelled out because nullptr
    // offers nothing to deduce it from.
    holdRef<FrameBuffer>(_frameBuffer, nullptr);
    holdRef<NodeProxy>(_node, nullptr);
}

void Camera::setNode(NodeProxy* node)
{
    holdRef(_node, node);
}

void Camera::setFrameBuffer(FrameBuffer* frameBuffer)
{
    holdRef(_frameBuffer, frameBuffer);
}

void Camera::setWorldMatrix(const Mat4& matrix)
{
    Quaternion rotation;
    Vec3 translation;
    matrix.decompose(nullptr, &rotation, &translation);
    _worldPos = translation;
    Mat4 rt;
    Mat4::createTranslation(translation, &rt);
    rt.rotate(rotation);
    _worldRT = rt.getInversed();
}

void Camera::readNodeRT()
{
    if (_node) {
        _node->getWorldRT(&_worldRT);
    } else {
        _worldRT.setIdentity();
    }
}

// The node's transform is read again on each call, so a moved node or changed lens setting takes
// effect here; the matrix getters return what the last call left. The height must not be zero, as
// the aspect ratio divides by it.
void Camera::calcMatrices(int width, int height)
{
    readNodeRT();
    _matView = _worldRT;
    _matView.inverse();

    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    if (_projection != 0) {
        // The ortho height is half of what is seen: at 10 on an 800 x 400 target the aspect is 2,
        // so x runs from -20 to 20 and y from -10 to 10.
        const float h = _orthoHeight;
        const float x = aspect * h;
        Mat4::createOrthographicOffCenter(-x, x, -h, h, _near, _far, &_matProj);
    } else {
        // The field of view is kept in radians and handed over in degrees; the default 0.7853982
        // gives 45.
        const float degrees = static_cast<float>(static_cast<double>(_fov) / 3.1415926 * 180.0);
        Mat4::createPerspective(degrees, aspect, _near, _far, &_matProj);
    }

    Mat4::multiply(_matProj, _matView, &_matViewProj);
    _matInvViewProj = _matViewProj;
    _matInvViewProj.inverse();
}

void Camera::extractView(View& view, int width, int height)
{
    // The frame buffer's size has to replace the arguments first, since both the pixel rect and
    // the aspect ratio below are derived from it.
    if (_frameBuffer) {
        width = _frameBuffer->getWidth();
        height = _frameBuffer->getHeight();
    }
    view.rect = scaledRect(_rect, width, height);
    view.color = _color;
    // The cast drops the fraction, so depths 1.2 and 1.9 both reach the view as 1.
    view.depth = static_cast<int32_t>(_depth);
    view.stencil = _stencil;
    view.clearFlags = _clearFlags;

    calcMatrices(width, height);
    view.matView = _matView;
    // calcMatrices inverted this matrix to get the view matrix, so it serves as the inverse
    // without another inversion.
    view.matViewInv = _worldRT;
    view.matProj = _matProj;
    view.matViewProj = _matViewProj;
    view.matInvViewProj = _matInvViewProj;

    view.stages = _stages;
    view.frameBuffer = _frameBuffer;
    view.cullingMask = _cullingMask;
}

Vec3& Camera::screenToWorld(Vec3& out, const Vec3& screenPos, int width, int height)
{
    calcMatrices(width, height);
    const Rect viewport = scaledRect(_rect, width, height);
    const float cx = viewport.origin.x;
    const float cy = viewport.origin.y;
    const float cw = viewport.size.width;
    const float ch = viewport.size.height;
    // Maps the viewport to -1..1: with an origin of 0 and a width of 800, x = 600 gives 0.5.
    const float ndcX = 2.0f * (screenPos.x - cx) / cw - 1.0f;
    const float ndcY = 2.0f * (screenPos.y - cy) / ch - 1.0f;

    if (_projection != 0) {
        out.transformMat4(Vec3(ndcX, ndcY, 2.0f * screenPos.z - 1.0f), _matInvViewProj);
        return out;
    }

    // A copy of the screen depth: out may be written before it is read.
    const float screenZ = screenPos.z;
    Vec3 farPoint;
    farPoint.transformMat4(Vec3(ndcX, ndcY, 1.0f), _matInvViewProj);
    if (_node) {
        _node->getWorldPosition(&_worldPos);
    } else {
        _worldPos = Vec3::ZERO;
    }
    _temp = _worldPos;
    // A point on the near plane lies near / far of the way from the camera to the far point on the
    // same ray. Screen depth 0 therefore lands on the near plane and 1 on the far plane, with
    // distance growing linearly between them.
    const float t = MathUtil::lerp(_near / _far, 1.0f, screenZ);
    out = _temp.lerp(farPoint, t);
    return out;
}

Vec3& Camera::worldToScreen(Vec3& out, const Vec3& worldPos, int width, int height)
{
    calcMatrices(width, height);
    const Rect viewport = scaledRect(_rect, width, height);
    const float cx = viewport.origin.x;
    const float cy = viewport.origin.y;
    const float cw = viewport.size.width;
    const float ch = viewport.size.height;

    Vec3 p;
    p.transformMat4(worldPos, _matViewProj);
    out.x = cx + cw * (p.x + 1.0f) * 0.5f;
    out.y = cy + ch * (p.y + 1.0f) * 0.5f;
    // Depth goes from -1..1 to 0..1, the reverse of the orthographic mapping in screenToWorld.
    out.z = static_cast<float>(static_cast<double>(p.z) * 0.5 + 0.5);
    return out;
}

} // namespace renderer
} // namespace pellum2d
