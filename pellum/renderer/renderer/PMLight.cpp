// Light uniforms from the node, the shadow map's objects and the shadow view.
#include "renderer/renderer/PMLight.h"

#include "math/Quaternion.h"
#include "renderer/gfx/PMDeviceGraphics.h"
#include "renderer/gfx/PMFrameBuffer.h"
#include "renderer/gfx/PMRenderBuffer.h"
#include "renderer/gfx/PMTexture2D.h"
#include "renderer/renderer/PMRefHold.h"
#include "renderer/renderer/PMRendererMessages.h"
#include "renderer/renderer/PMView.h"
#include "renderer/scene/PMNodeProxy.h"

#include <algorithm>
#include <cmath>

namespace pellum2d {
namespace renderer {

Light::~Light()
{
    // Drops the whole set when there is a map, but returns at once when there is none, hence the
    // separate releases below.
    destroyShadowMap();
    // Objects left over from a failed build, without a shadow map.
    holdRef<RenderBuffer>(_shadowDepthBuffer, nullptr);
    holdRef<FrameBuffer>(_shadowFrameBuffer, nullptr);
    holdRef<NodeProxy>(_node, nullptr);
}

// This and setIntensity both recompute the product, so they may be called in either order. Colour
// (1, 0.5, 0) at intensity 2 gives (2, 1, 0); nothing is clamped to 1.
void Light::setColor(float r, float g, float b)
{
    _color = Color3F(r, g, b);
    _colorUniform = Vec3(r * _intensity, g * _intensity, b * _intensity);
}

void Light::setIntensity(float intensity)
{
    _intensity = intensity;
    _colorUniform = Vec3(_color.r * intensity, _color.g * intensity, _color.b * intensity);
}

void Light::setSpotAngle(float angle)
{
    _spotAngle = angle;
    // The angle is the full cone in radians: pi/3 gives cos(pi/6), about 0.866.
    _spotUniform = std::cos(angle * 0.5f);
}

void Light::setShadowType(ShadowType type)
{
    // Only the step from no shadow to some shadow needs a new map; changing between two shadow
    // types keeps the current one.
    if (type != ShadowType::NONE && _shadowType == ShadowType::NONE) _shadowMapDirty = true;
    _shadowType = type;
}

void Light::setShadowResolution(uint32_t resolution)
{
    if (resolution == _shadowResolution) return;
    _shadowMapDirty = true;
    _shadowResolution = resolution;
}

// A light of type 0 reports 1 for both depths. Its projection is built from the stored fields
// instead, so the setters still shape its shadow volume.
float Light::getShadowMinDepth() const
{
    return _type == 0 ? 1.0f : _shadowMinDepth;
}

float Light::getShadowMaxDepth() const
{
    return _type == 0 ? 1.0f : _shadowMaxDepth;
}

void Light::setNode(NodeProxy* node)
{
    holdRef(_node, node);
}

const Mat4& Light::getWorldMatrix() const
{
    const Mat4* world = _node ? _node->getWorldMatrix() : nullptr;
    return world ? *world : Mat4::IDENTITY;
}

void Light::setWorldMatrix(const Mat4& matrix)
{
    _worldMatrix = matrix;
    Quaternion rotation;
    Vec3 translation;
    matrix.decompose(nullptr, &rotation, &translation);
    Mat4::createRotation(rotation, &_worldRT);
    _worldRT.translate(translation);
}

// Refreshes the uniforms from the node and brings the shadow map in line with the settings. The
// setters only mark the map dirty; it is built or dropped here, so this has to run before
// extractView in a frame.
void Light::update(DeviceGraphics* device)
{
    _worldMatrix = getWorldMatrix();
    _worldMatrix.transformVector(_forward, &_directionUniform);
    // Elements 12 to 14 hold the translation of the column-major matrix.
    _positionUniform = Vec3(_worldMatrix.m[12], _worldMatrix.m[13], _worldMatrix.m[14]);

    if (_shadowType == ShadowType::NONE) {
        destroyShadowMap();
    } else if (_shadowMapDirty && device != nullptr) {
        // Without a device the map waits for an update that has one.
        destroyShadowMap();
        // The old objects must be gone by now, as generateShadowMap overwrites the pointers
        // without releasing them.
        generateShadowMap(device);
        _shadowMapDirty = false;
    }
}

// Without a positive GPU limit the bound is 65535. A resolution of 4096 with a limit of 2048 gives
// 2048, and 70000 without a limit gives 65535, where a bare cast would give 4464.
uint16_t Light::shadowMapSize(uint32_t resolution, int32_t maxTextureSize)
{
    // A 16-bit size must not wrap: a resolution beyond what the GPU can hold is clamped to it.
    uint32_t limit = maxTextureSize > 0 ? static_cast<uint32_t>(maxTextureSize) : 0xFFFFu;
    limit = std::min<uint32_t>(limit, 0xFFFFu);
    return static_cast<uint16_t>(std::min(resolution, limit));
}

void Light::generateShadowMap(DeviceGraphics* device)
{
    // Stays 0 if the query writes nothing, which shadowMapSize takes as no known limit. The query
    // needs a current GL context.
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    const uint16_t size = shadowMapSize(_shadowResolution, maxSize);

    auto* texture = new (std::nothrow) Texture2D();
    if (!texture) return;
    auto* depth = new (std::nothrow) RenderBuffer();
    if (!depth) {
        texture->release();
        return;
    }
    auto* frameBuffer = new (std::nothrow) FrameBuffer();
    if (!frameBuffer) {
        texture->release();
        depth->release();
        return;
    }

    Texture::Options options;
    options.anisotropy = 1;
    options.glInternalFormat = GL_RGBA;
    options.glFormat = GL_RGBA;
    options.glType = GL_UNSIGNED_BYTE;
    options.width = size;
    options.height = size;
    // Keeps lookups just past one edge from reading the opposite side of the map.
    options.wrapS = GL_CLAMP_TO_EDGE;
    options.wrapT = GL_CLAMP_TO_EDGE;
    options.minFilter = Texture::LINEAR;
    options.magFilter = Texture::LINEAR;
    options.mipFilter = Texture::LINEAR;
    options.hasMipmap = false;
    texture->init(device, options);
    depth->init(device, RenderBuffer::Format::D16, size, size);
    frameBuffer->init(device, size, size);
    frameBuffer->setColorBuffer(texture, 0);
    frameBuffer->setDepthBuffer(depth);

    // Stored only once all three objects exist, so a failed allocation leaves the fields as they
    // were. The reference from each new passes to its field, to be released by destroyShadowMap.
    _shadowMap = texture;
    _shadowDepthBuffer = depth;
    _shadowFrameBuffer = frameBuffer;
}

void Light::destroyShadowMap()
{
    if (!_shadowMap) return;
    holdRef<Texture2D>(_shadowMap, nullptr);
    holdRef<RenderBuffer>(_shadowDepthBuffer, nullptr);
    holdRef<FrameBuffer>(_shadowFrameBuffer, nullptr);
}

// Turns the light into a view the renderer can draw like a camera's: its own frame buffer, a
// square rectangle over the whole map, and matrices seen from the light.
void Light::extractView(View& view, const std::vector<std::string>& stages)
{
    view.shadowLight = this;
    // The map may be smaller than asked for (clamped to the GPU's limit): draw over all of it.
    const auto resolution = static_cast<float>(_shadowFrameBuffer ? _shadowFrameBuffer->getWidth() : _shadowResolution);
    view.rect.setRect(0, 0, resolution, resolution);
    view.color = Color4F(1.0f, 1.0f, 1.0f, 1.0f);
    view.depth = 1;
    view.stencil = 1;
    view.clearFlags = 3;
    view.stages = stages;
    view.frameBuffer = _shadowFrameBuffer;

    switch (_type) {
    case 0:
        computeDirectionalLightViewProjMatrix(view.matView, view.matProj);
        break;
    case 2:
        computeSpotLightViewProjMatrix(view.matView, view.matProj);
        break;
    case 1:
    case 3:
        break;
    default:
        rendererMessage(messages::LIGHT_SHADOW_TYPE);
        break;
    }

    Mat4::multiply(view.matProj, view.matView, &view.matViewProj);
    view.matInvViewProj = view.matViewProj.getInversed();
    // Kept because the later stages must project with the very matrix the map was drawn with.
    _viewProjMatrix = view.matViewProj;
    // All bits set, so no group is masked out.
    view.cullingMask = -1;
}

void Light::readNodeRT(Mat4& matView)
{
    if (_node) {
        _node->getWorldRT(&_worldRT);
    } else {
        _worldRT.setIdentity();
    }
    // The inverse of the light's placement takes world positions into the light's own space.
    // Without a node the light sits at the origin, unrotated.
    matView = _worldRT.getInversed();
}

void Light::computeDirectionalLightViewProjMatrix(Mat4& matView, Mat4& matProj)
{
    readNodeRT(matView);
    // A frustum size of 20 spans -10 to 10 on both axes, square like the map.
    const float x = _shadowFrustumSize * 0.5f;
    Mat4::createOrthographic(-x, x, -x, x, _shadowMinDepth, _shadowMaxDepth, &matProj);
}

void Light::computeSpotLightViewProjMatrix(Mat4& matView, Mat4& matProj)
{
    readNodeRT(matView);
    // The stored angle is in radians and the projection takes degrees: pi/3 becomes about 60. The
    // aspect of 1 fits the square map.
    const float degrees = static_cast<float>(static_cast<double>(_spotAngle) / 3.1415926 * 180.0);
    Mat4::createPerspective(degrees, 1.0f, _shadowMinDepth, _shadowMaxDepth, &matProj);
}

} // namespace renderer
} // namespace pellum2d
