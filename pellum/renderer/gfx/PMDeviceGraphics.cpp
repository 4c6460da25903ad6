// The graphics device: the two-state commit that sends only changed GL state per draw, the
// uniform map, frame buffers, viewport, scissor and clears.
#include "renderer/gfx/PMDeviceGraphics.h"

#include "base/PMMacros.h"
#include "math/Mat4.h"
#include "math/PMColor.h"
#include "math/Vec4.h"
#include "renderer/gfx/PMFrameBuffer.h"
#include "renderer/gfx/PMGLCall.h"
#include "renderer/gfx/PMGLStateCache.h"
#include "renderer/gfx/PMIndexBuffer.h"
#include "renderer/gfx/PMProgram.h"
#include "renderer/gfx/PMRenderTarget.h"
#include "renderer/gfx/PMState.h"
#include "renderer/gfx/PMTexture2D.h"
#include "renderer/gfx/PMVertexBuffer.h"
#include "renderer/gfx/PMVertexFormat.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace pellum2d {
namespace renderer {

using pellum2d::gfxdetail::printMessage;

namespace {

// Collects the GL state wanted for the next draw and sends what differs from the last one. Setters
// write into _nextState; draw compares it with _currentState, the state of the last draw, sends
// the differences, issues the draw call, then swaps the two and resets the new pending one.
// Uniform values live apart, in a map by name hash with a dirty flag each, and outlast a draw.
// Frame buffer, viewport, scissor and clear act at once. The GL context must be current for the
// first getInstance, since the constructor queries and sets GL state.
GLenum glEnum(BlendFactor v) { return static_cast<GLenum>(v); }
GLenum glEnum(BlendOp v) { return static_cast<GLenum>(v); }
GLenum glEnum(ComparisonFunc v) { return static_cast<GLenum>(v); }
GLenum glEnum(StencilOp v) { return static_cast<GLenum>(v); }

bool isConstantColorFactor(BlendFactor factor)
{
    return factor == BlendFactor::CONSTANT_COLOR || factor == BlendFactor::ONE_MINUS_CONSTANT_COLOR;
}

// Picks the GL call by the target's real type: a Texture2D is attached at mip level 0, anything
// else is taken for a render buffer. The target must not be null, because its handle is read
// without a test; setFrameBuffer checks that before each call.
void attachTarget(GLenum attachment, RenderTarget* target)
{
    if (auto* texture = dynamic_cast<Texture2D*>(target)) {
        PM_GL(glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D,
                                     texture->getHandle(), 0));
    } else {
        PM_GL(glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER,
                                        target->getHandle()));
    }
}

} // namespace

// Set by getInstance and cleared by destroy; a getInstance after destroy builds a new device.
DeviceGraphics* DeviceGraphics::__instance = nullptr;
// Called by destroy before any reference is dropped, so the device is still alive inside the hook.
// Null means no hook.
DeviceGraphics::DestroyHook DeviceGraphics::__destroyHook = nullptr;

// setValue takes the block from malloc, so it goes back through free, which accepts the null of a
// record without a value.
DeviceGraphics::Uniform::~Uniform() { free(value); }

// Copies the caller's bytes, so the caller's buffer may go away after the call; commitUniforms
// reads the copy at a later draw.
void DeviceGraphics::Uniform::setValue(const void* newValue, size_t newBytes, size_t newCount)
{
    // With an unchanged size the block is overwritten in place, which spares a free and a malloc
    // for values set again and again, such as a 64-byte matrix.
    if (newBytes == bytes && value) {
        memcpy(value, newValue, newBytes);
        return;
    }
    free(value);
    // Cleared before the allocation: if malloc fails, the record is left empty instead of pointing
    // at freed memory, and commitUniforms skips it because value is null.
    value = nullptr;
    bytes = 0;
    count = 0;
    if (newBytes > 0) {
        value = malloc(newBytes);
        if (!value) {
            printMessage("E/renderer (330): Out of memory for a uniform of %zu bytes.", newBytes);
            return;
        }
        memcpy(value, newValue, newBytes);
    }
    bytes = newBytes;
    count = newCount;
}

DeviceGraphics* DeviceGraphics::getInstance()
{
    if (!__instance) {
        // Returns null when there is no memory for the device; the next call then tries again.
        __instance = new (std::nothrow) DeviceGraphics();
        if (__instance) __instance->retain();
    }
    return __instance;
}

void DeviceGraphics::destroy()
{
    if (!__instance) return;
    DeviceGraphics* device = __instance;
    // Cleared before the hook runs, so a destroy called from within it finds no instance and
    // returns, and the references are not dropped twice.
    __instance = nullptr;
    // Others may still hold the pointer until the last reference goes; from here on draw and clear
    // log and return for them.
    device->_destroyed = true;
    if (__destroyHook) __destroyHook(device);
    // The singleton holds two references (getInstance takes one more): one goes now, the last
    // one with the autorelease pool.
    device->release();
    device->autorelease();
}

DeviceGraphics::DeviceGraphics()
{
    // These limits also bound later input: maxVertexAttributes the stream numbers, maxTextureUnits
    // the texture slots.
    PM_GL(glGetIntegerv(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS, &_caps.maxVertexTextures));
    PM_GL(glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &_caps.maxVertexAttributes));
    PM_GL(glGetIntegerv(GL_MAX_FRAGMENT_UNIFORM_VECTORS, &_caps.maxFragUniforms));
    PM_GL(glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &_caps.maxTextureUnits));
    _caps.maxDrawBuffers = 1;
    // setFrameBuffer detaches unused colour points up to this number, so with 1 it only ever
    // detaches GL_COLOR_ATTACHMENT0.
    _caps.maxColorAttatchments = 1;

    // Matches the State defaults, so the first draw finds nothing to change.
    PM_GL(glDisable(GL_BLEND));
    PM_GL(glBlendFunc(GL_ONE, GL_ZERO));
    PM_GL(glBlendEquation(GL_FUNC_ADD));
    PM_GL(glBlendColor(1, 1, 1, 1));
    PM_GL(glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE));
    PM_GL(glEnable(GL_CULL_FACE));
    PM_GL(glCullFace(GL_BACK));
    PM_GL(glDisable(GL_DEPTH_TEST));
    PM_GL(glDepthFunc(GL_LESS));
    PM_GL(glDepthMask(GL_FALSE));
    PM_GL(glDisable(GL_POLYGON_OFFSET_FILL));
    PM_GL(glDepthRangef(0, 1));
    PM_GL(glDisable(GL_STENCIL_TEST));
    PM_GL(glStencilFunc(GL_ALWAYS, 0, 0xFF));
    PM_GL(glStencilMask(0xFF));
    PM_GL(glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP));
    PM_GL(glClearDepthf(1));
    PM_GL(glClearColor(0, 0, 0, 0));
    PM_GL(glClearStencil(0));
    PM_GL(glDisable(GL_SCISSOR_TEST));

    // The max keeps a negative limit from turning into a huge size_t: -1 gives 0 entries.
    const size_t attributes = static_cast<size_t>(std::max(_caps.maxVertexAttributes, 0));
    _enabledAttributes.assign(attributes, 0);
    _newAttributes.assign(attributes, 0);

    // Both states live as long as the device: draw swaps the pointers instead of allocating a
    // state for each draw.
    _currentState = new State();
    _nextState = new State();
    const size_t units = static_cast<size_t>(std::max(_caps.maxTextureUnits, 0));
    _currentState->setTexture(units, nullptr);
    _nextState->setTexture(units, nullptr);

    // The host's own target need not be frame buffer 0, so whatever is bound now is kept as the
    // one setFrameBuffer(nullptr) returns to. It must therefore be bound when the device is built.
    PM_GL(glGetIntegerv(GL_FRAMEBUFFER_BINDING, &_defaultFbo));
}

DeviceGraphics::~DeviceGraphics()
{
    // Balances the retain in setFrameBuffer.
    PM_SAFE_RELEASE_NULL(_frameBuffer);
    delete _currentState;
    delete _nextState;
    _currentState = nullptr;
    _nextState = nullptr;
}

// ---- pending-state setters -------------------------------------------------------------

void DeviceGraphics::enableBlend() { _nextState->blend = true; }
// Takes effect at the next draw, not here. That draw resets the pending state it leaves behind, so
// the wish must be repeated for each draw.
void DeviceGraphics::enableDepthTest() { _nextState->depthTest = true; }
void DeviceGraphics::enableDepthWrite() { _nextState->depthWrite = true; }
void DeviceGraphics::enableStencilTest() { _nextState->stencilTest = true; }

// Red sits in the top byte and alpha in the lowest, the order sendBlendColor unpacks.
void DeviceGraphics::setBlendColor(uint32_t rgba) { _nextState->blendColor = rgba; }

void DeviceGraphics::setBlendColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    // For r 255, g 128, b 0, a 255 this gives 0xFF8000FF. The casts come before the shifts because
    // a uint8_t would be promoted to a signed int, and 255 << 24 does not fit in one.
    _nextState->blendColor = (static_cast<uint32_t>(r) << 24) | (static_cast<uint32_t>(g) << 16) |
                             (static_cast<uint32_t>(b) << 8) | a;
}

// blendSeparation is one flag for factors and equations alike. Once it is cleared the commit uses
// glBlendFunc and glBlendEquation, so alpha values from an earlier separate setter stay in the
// state but are not sent.
void DeviceGraphics::setBlendFunc(BlendFactor src, BlendFactor dst)
{
    _nextState->blendSeparation = false;
    _nextState->blendSrc = src;
    _nextState->blendDst = dst;
}

// Setting the flag also sends the equations by the separate call, with blendEq and blendAlphaEq as
// the pending state has them.
void DeviceGraphics::setBlendFuncSeparate(BlendFactor src, BlendFactor dst, BlendFactor srcAlpha,
                                          BlendFactor dstAlpha)
{
    _nextState->blendSeparation = true;
    _nextState->blendSrc = src;
    _nextState->blendDst = dst;
    _nextState->blendSrcAlpha = srcAlpha;
    _nextState->blendDstAlpha = dstAlpha;
}

void DeviceGraphics::setBlendEquation(BlendOp op)
{
    _nextState->blendSeparation = false;
    _nextState->blendEq = op;
}

void DeviceGraphics::setBlendEquationSeparate(BlendOp op, BlendOp opAlpha)
{
    _nextState->blendSeparation = true;
    _nextState->blendEq = op;
    _nextState->blendAlphaEq = opAlpha;
}

void DeviceGraphics::setDepthFunc(ComparisonFunc func) { _nextState->depthFunc = func; }

// Writes both faces and clears the flag, after which the commit sends the front fields alone and
// GL applies them to both faces. The flag governs the ops and write masks as well.
void DeviceGraphics::setStencilFunc(ComparisonFunc func, int32_t ref, uint32_t mask)
{
    State* s = _nextState;
    s->stencilSeparation = false;
    s->stencilFuncFront = s->stencilFuncBack = func;
    s->stencilRefFront = s->stencilRefBack = ref;
    s->stencilMaskFront = s->stencilMaskBack = mask;
}

// Only the front fields change; the back ones keep what the pending state had. The flag makes the
// commit send each face by its own call.
void DeviceGraphics::setStencilFuncFront(ComparisonFunc func, int32_t ref, uint32_t mask)
{
    State* s = _nextState;
    s->stencilSeparation = true;
    s->stencilFuncFront = func;
    s->stencilRefFront = ref;
    s->stencilMaskFront = mask;
}

void DeviceGraphics::setStencilFuncBack(ComparisonFunc func, int32_t ref, uint32_t mask)
{
    State* s = _nextState;
    s->stencilSeparation = true;
    s->stencilFuncBack = func;
    s->stencilRefBack = ref;
    s->stencilMaskBack = mask;
}

// Leaves stencilSeparation alone: both faces get equal values, so these ops come out the same
// whether the commit sends the faces apart or together.
void DeviceGraphics::setStencilOp(StencilOp failOp, StencilOp zFailOp, StencilOp zPassOp,
                                  uint32_t writeMask)
{
    State* s = _nextState;
    s->stencilFailOpFront = s->stencilFailOpBack = failOp;
    s->stencilZFailOpFront = s->stencilZFailOpBack = zFailOp;
    s->stencilZPassOpFront = s->stencilZPassOpBack = zPassOp;
    s->stencilWriteMaskFront = s->stencilWriteMaskBack = writeMask;
}

void DeviceGraphics::setStencilOpFront(StencilOp failOp, StencilOp zFailOp, StencilOp zPassOp,
                                       uint32_t writeMask)
{
    State* s = _nextState;
    s->stencilSeparation = true;
    s->stencilFailOpFront = failOp;
    s->stencilZFailOpFront = zFailOp;
    s->stencilZPassOpFront = zPassOp;
    s->stencilWriteMaskFront = writeMask;
}

void DeviceGraphics::setStencilOpBack(StencilOp failOp, StencilOp zFailOp, StencilOp zPassOp,
                                      uint32_t writeMask)
{
    State* s = _nextState;
    s->stencilSeparation = true;
    s->stencilFailOpBack = failOp;
    s->stencilZFailOpBack = zFailOp;
    s->stencilZPassOpBack = zPassOp;
    s->stencilWriteMaskBack = writeMask;
}

void DeviceGraphics::setCullMode(CullMode mode) { _nextState->cullMode = mode; }
void DeviceGraphics::setPrimitiveType(PrimitiveType type) { _nextState->primitiveType = type; }

void DeviceGraphics::setVertexBuffer(int32_t stream, VertexBuffer* buffer, int32_t start)
{
    // Each stream feeds at least one attribute, so streams past the attribute limit cannot
    // be drawn (and would size the stream tables after a script's number).
    if (stream < 0 || stream >= _caps.maxVertexAttributes) {
        printMessage("E/renderer (250): Invalid vertex stream: %d", stream);
        return;
    }
    // The start offset counts vertices, not bytes: commitVertexBuffer multiplies it by the
    // element's stride.
    _nextState->setVertexBuffer(static_cast<size_t>(stream), buffer);
    _nextState->setVertexBufferOffset(static_cast<size_t>(stream), start);
    // The highest stream set, not a count: setting only stream 2 gives 2, and the commit walks
    // streams 0 to 2, skipping those without a buffer. It reads -1 as none set.
    if (_nextState->maxStream < stream) _nextState->maxStream = stream;
}

void DeviceGraphics::setIndexBuffer(IndexBuffer* buffer) { _nextState->setIndexBuffer(buffer); }
void DeviceGraphics::setProgram(Program* program) { _nextState->setProgram(program); }

// ---- uniforms and textures -------------------------------------------------------------

void DeviceGraphics::setUniform(size_t hashName, const void* value, size_t bytes,
                                UniformElementType type, size_t count)
{
    // Null is let through only with zero bytes, where setValue copies nothing and leaves the
    // record empty.
    if (!value && bytes > 0) {
        printMessage("E/renderer (340): Uniform %zu set without a value.", hashName);
        return;
    }
    auto it = _uniforms.find(hashName);
    if (it != _uniforms.end()) {
        // Marked even if the new bytes equal the old ones, since nothing compares them; the next
        // draw whose program has this uniform sends it again.
        it->second.dirty = true;
        it->second.setValue(value, bytes, count);
        return;
    }
    Uniform& uniform = _uniforms[hashName];
    uniform.dirty = true;
    uniform.elementType = type;
    uniform.setValue(value, bytes, count);
}

void DeviceGraphics::setUniformi(size_t hashName, int32_t value)
{
    setUniform(hashName, &value, sizeof(value), UniformElementType::INT, 1);
}

void DeviceGraphics::setUniformf(size_t hashName, float value)
{
    setUniform(hashName, &value, sizeof(value), UniformElementType::FLOAT, 1);
}

// count is the number of single values and gives the byte size; elementCount is the number of
// array elements. Two vec4 would be 8 and 2, matching setUniformVec4, which stores 16 bytes as one
// element.
void DeviceGraphics::setUniformiv(size_t hashName, size_t count, const int32_t* value,
                                  size_t elementCount)
{
    setUniform(hashName, value, count * sizeof(int32_t), UniformElementType::INT, elementCount);
}

void DeviceGraphics::setUniformfv(size_t hashName, size_t count, const float* value,
                                  size_t elementCount)
{
    setUniform(hashName, value, count * sizeof(float), UniformElementType::FLOAT, elementCount);
}

void DeviceGraphics::setUniformVec4(size_t hashName, const Vec4& value)
{
    // Copied into an array so the four floats lie side by side in x, y, z, w order, whatever the
    // layout of Vec4.
    const float v[4] = {value.x, value.y, value.z, value.w};
    setUniform(hashName, v, sizeof(v), UniformElementType::FLOAT, 1);
}

void DeviceGraphics::setUniformMat4(size_t hashName, const Mat4& value)
{
    setUniform(hashName, value.m, sizeof(float) * 16, UniformElementType::FLOAT, 1);
}

// A texture needs two things: its place in the pending state's slot and the slot number as the
// sampler's int uniform. commitTextures binds the one and commitUniforms sends the other, so the
// shader reads the unit the texture is on.
void DeviceGraphics::setTexture(size_t hashName, Texture* texture, int32_t slot)
{
    // With 16 units the valid slots are 0 to 15. A bad slot is refused before either part is
    // written, so texture and uniform cannot disagree.
    if (slot < 0 || slot >= _caps.maxTextureUnits) {
        printMessage("W/renderer (352): Can not set texture %zu at stage %d, max texture exceed: "
                     "%d\n",
                     hashName, slot, _caps.maxTextureUnits);
        return;
    }
    _nextState->setTexture(static_cast<size_t>(slot), texture);
    setUniform(hashName, &slot, sizeof(slot), UniformElementType::INT, 1);
}

void DeviceGraphics::setTextureArray(size_t hashName, const std::vector<Texture*>& textures,
                                     const std::vector<int32_t>& slots)
{
    const size_t count = textures.size();
    if (count >= static_cast<size_t>(std::max(_caps.maxTextureUnits, 0))) {
        printMessage("W/renderer (366): Can not set %d textures for %zu, max texture exceed: %d\n",
                     static_cast<int>(count), hashName, _caps.maxTextureUnits);
        return;
    }
    if (slots.size() < count) {
        printMessage("E/renderer (370): %zu textures for %zu but only %zu slots.", count,
                     hashName, slots.size());
        return;
    }
    // The slots in use are checked before the first texture is set, so one bad slot leaves the
    // pending state untouched rather than half changed.
    for (size_t i = 0; i < count; ++i) {
        if (slots[i] < 0 || slots[i] >= _caps.maxTextureUnits) {
            printMessage("W/renderer (352): Can not set texture %zu at stage %d, max texture "
                         "exceed: %d\n",
                         hashName, slots[i], _caps.maxTextureUnits);
            return;
        }
    }
    for (size_t i = 0; i < count; ++i) {
        _nextState->setTexture(static_cast<size_t>(slots[i]), textures[i]);
    }
    // The slot numbers go out as one record, so entry i of the sampler array reads the unit where
    // textures[i] was put.
    setUniform(hashName, slots.data(), sizeof(int32_t) * slots.size(), UniformElementType::INT,
               slots.size());
}

// The pointer leads into the device's own map; it is null for a name that was never set.
const DeviceGraphics::Uniform* DeviceGraphics::getUniform(size_t hashName) const
{
    const auto it = _uniforms.find(hashName);
    return it == _uniforms.end() ? nullptr : &it->second;
}

// ---- frame buffer, viewport, scissor, clear -------------------------------------------

void DeviceGraphics::setFrameBuffer(const FrameBuffer* frameBuffer)
{
    // The same pointer means no work, so attachments changed on the bound frame buffer are not
    // attached until it is set again after another one.
    if (frameBuffer == _frameBuffer) return;

    // Forget the viewport so the next setViewport reaches GL for the new target.
    _vx = _vy = _vw = _vh = 0;

    // The const goes because retaining changes the reference count. The new frame buffer is
    // retained before the old one is released, so it survives even if the old one held the last
    // reference to it.
    auto* fb = const_cast<FrameBuffer*>(frameBuffer);
    PM_SAFE_RETAIN(fb);
    PM_SAFE_RELEASE(_frameBuffer);
    _frameBuffer = fb;

    if (!fb) {
        pmBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(_defaultFbo));
        return;
    }

    pmBindFramebuffer(GL_FRAMEBUFFER, fb->getHandle());

    const auto& colors = fb->getColorBuffers();
    for (size_t i = 0; i < colors.size(); ++i) {
        if (colors[i]) attachTarget(GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i), colors[i]);
    }
    // Covers the points beyond the given colour buffers: with a limit of 1, a frame buffer without
    // colour buffers gets attachment 0 detached, and one that has any skips the loop.
    for (size_t i = colors.size(); i < static_cast<size_t>(_caps.maxColorAttatchments); ++i) {
        PM_GL(glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i),
                                     GL_TEXTURE_2D, 0, 0));
    }
    if (fb->getDepthBuffer()) attachTarget(GL_DEPTH_ATTACHMENT, fb->getDepthBuffer());
    if (fb->getStencilBuffer()) attachTarget(GL_STENCIL_ATTACHMENT, fb->getStencilBuffer());
    // A combined depth-stencil target serves both tests.
    if (fb->getDepthStencilBuffer()) {
        attachTarget(GL_DEPTH_STENCIL_ATTACHMENT, fb->getDepthStencilBuffer());
    }

    const GLenum status = PM_GL(glCheckFramebufferStatus(GL_FRAMEBUFFER));
    // An incomplete frame buffer is only reported; it stays bound as the current one.
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        printMessage("E/renderer (127): Framebuffer status error: 0x%x\n", status);
    }
}

void DeviceGraphics::setViewport(int32_t x, int32_t y, int32_t w, int32_t h)
{
    // Repeated values stop here. setFrameBuffer zeroes the record, so the first viewport with a
    // size after a change of target does reach GL.
    if (_vx == x && _vy == y && _vw == w && _vh == h) return;
    _vx = x;
    _vy = y;
    _vw = w;
    _vh = h;
    pmViewport(x, y, w, h);
}

void DeviceGraphics::setScissor(int32_t x, int32_t y, int32_t w, int32_t h)
{
    // Sets the box only; whether GL applies it depends on GL_SCISSOR_TEST, which the constructor
    // turns off.
    if (_sx == x && _sy == y && _sw == w && _sh == h) return;
    _sx = x;
    _sy = y;
    _sw = w;
    _sh = h;
    pmScissor(x, y, w, h);
}

// Acts at once on the bound frame buffer and leaves both State objects as they are. The depth
// settings it changes on the way must be put back by hand, or the next draw would compare against
// a state GL no longer has.
void DeviceGraphics::clear(uint8_t flags, const Color4F* color, double depth, int32_t stencil)
{
    if (_destroyed) {
        printMessage("E/renderer (331): The device is destroyed; nothing is cleared.");
        return;
    }
    GLbitfield mask = 0;
    if (flags & CLEAR_COLOR) {
        // Without a colour the clear uses the last one given to GL, at first the transparent black
        // from the constructor.
        if (color) PM_GL(glClearColor(color->r, color->g, color->b, color->a));
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & CLEAR_DEPTH) {
        mask |= GL_DEPTH_BUFFER_BIT;
        PM_GL(glClearDepthf(static_cast<GLfloat>(depth)));
        PM_GL(glEnable(GL_DEPTH_TEST));
        // glClear obeys the depth mask, so with writes off the depth buffer would keep its old
        // contents.
        PM_GL(glDepthMask(GL_TRUE));
        PM_GL(glDepthFunc(GL_ALWAYS));
    }
    if (flags & CLEAR_STENCIL) {
        mask |= GL_STENCIL_BUFFER_BIT;
        PM_GL(glClearStencil(stencil));
    }
    PM_GL(glClear(mask));

    if (flags & CLEAR_DEPTH) {
        // Put GL back to what the current state says.
        if (!_currentState->depthTest) {
            // Function and mask may stay as the clear left them: with the test off GL writes no
            // depth, and commitDepthStates sends both again when a state asks for the test.
            PM_GL(glDisable(GL_DEPTH_TEST));
        } else {
            if (!_currentState->depthWrite) PM_GL(glDepthMask(GL_FALSE));
            // The clear left GL at ALWAYS, so only a different function needs sending.
            if (_currentState->depthFunc != ComparisonFunc::ALWAYS) {
                PM_GL(glDepthFunc(glEnum(_currentState->depthFunc)));
            }
        }
    }
}

// ---- draw ------------------------------------------------------------------------------

void DeviceGraphics::draw(size_t base, int32_t count)
{
    if (_destroyed) {
        printMessage("E/renderer (332): The device is destroyed; nothing is drawn.");
        return;
    }
    // Each commit compares the two states, so they must run before the swap at the end of draw.
    commitBlendStates();
    commitDepthStates();
    commitStencilStates();
    commitCullMode();
    commitVertexBuffer();

    IndexBuffer* nextIndexBuffer = _nextState->getIndexBuffer();
    // Compares with what the last draw bound. Code that binds another index buffer in between has
    // to call restoreIndexBuffer, or a bind that is needed would be skipped here.
    if (_currentState->getIndexBuffer() != nextIndexBuffer) {
        pmBindBuffer(GL_ELEMENT_ARRAY_BUFFER, nextIndexBuffer ? nextIndexBuffer->getHandle() : 0);
    }

    Program* nextProgram = _nextState->getProgram();
    // Passed on to commitUniforms: GL keeps uniform values per program, so a program coming into
    // use can hold old values although no record is dirty.
    const bool programChanged = _currentState->getProgram() != nextProgram;
    if (programChanged) {
        if (!nextProgram) {
            PM_GL(glUseProgram(0));
        } else if (nextProgram->isLinked()) {
            PM_GL(glUseProgram(nextProgram->getHandle()));
        } else {
            printMessage("W/renderer (406): Failed to use program: has not linked yet.");
        }
    }

    commitTextures();
    // Has to follow glUseProgram, because uniform calls write to the program in use.
    commitUniforms(programChanged);

    if (!nextProgram) {
        // GL ES leaves a draw without a program undefined: the state is committed, nothing drawn.
        printMessage("W/renderer (410): Program not assigned, please call setProgram before "
                     "every draw.");
    } else if (nextIndexBuffer) {
        // base counts indices, while GL wants a byte offset into the bound index buffer, passed as
        // a pointer: base 6 with 2-byte indices gives 12.
        const size_t offset = base * nextIndexBuffer->getBytesPerIndex();
        PM_GL(glDrawElements(static_cast<GLenum>(_nextState->primitiveType), count,
                             static_cast<GLenum>(nextIndexBuffer->getFormat()),
                             reinterpret_cast<const GLvoid*>(offset)));
    } else {
        PM_GL(glDrawArrays(static_cast<GLenum>(_nextState->primitiveType),
                           static_cast<GLint>(base), count));
    }

    ++_drawCalls;

    // The state just sent becomes the one to compare with, and the older object is reset and used
    // for the next draw. Without the reset, settings from two draws ago would show up as pending.
    State* drawn = _nextState;
    _nextState = _currentState;
    _currentState = drawn;
    _nextState->reset();
}

void DeviceGraphics::sendBlendColor(uint32_t rgba)
{
    // Scales each byte from 0..255 to 0..1: 0xFF8000FF becomes 1, 128/255 (about 0.502), 0 and 1.
    PM_GL(glBlendColor(static_cast<float>((rgba >> 24) & 0xFF) / 255.0f,
                       static_cast<float>((rgba >> 16) & 0xFF) / 255.0f,
                       static_cast<float>((rgba >> 8) & 0xFF) / 255.0f,
                       static_cast<float>(rgba & 0xFF) / 255.0f));
}

void DeviceGraphics::commitBlendStates()
{
    const State* cur = _currentState;
    const State* next = _nextState;

    if (cur->blend != next->blend) {
        // While blending is off only the switch is sent, so GL may hold older factors and
        // equations. That is why turning it on sends those in full instead of comparing them.
        if (!next->blend) {
            PM_GL(glDisable(GL_BLEND));
            return;
        }
        PM_GL(glEnable(GL_BLEND));
        if (isConstantColorFactor(next->blendSrc) || isConstantColorFactor(next->blendDst)) {
            sendBlendColor(next->blendColor);
        }
        if (next->blendSeparation) {
            PM_GL(glBlendFuncSeparate(glEnum(next->blendSrc), glEnum(next->blendDst),
                                      glEnum(next->blendSrcAlpha), glEnum(next->blendDstAlpha)));
            PM_GL(glBlendEquationSeparate(glEnum(next->blendEq), glEnum(next->blendAlphaEq)));
        } else {
            PM_GL(glBlendFunc(glEnum(next->blendSrc), glEnum(next->blendDst)));
            PM_GL(glBlendEquation(glEnum(next->blendEq)));
        }
        return;
    }

    if (!next->blend) return;

    if (cur->blendColor != next->blendColor) sendBlendColor(next->blendColor);

    // glBlendFunc and glBlendEquation set GL's alpha part equal to the colour part, whatever the
    // alpha fields say. Comparing fields across the two modes would miss that, so a change of mode
    // sends all factors and equations.
    if (cur->blendSeparation != next->blendSeparation) {
        if (next->blendSeparation) {
            PM_GL(glBlendFuncSeparate(glEnum(next->blendSrc), glEnum(next->blendDst),
                                      glEnum(next->blendSrcAlpha), glEnum(next->blendDstAlpha)));
            PM_GL(glBlendEquationSeparate(glEnum(next->blendEq), glEnum(next->blendAlphaEq)));
        } else {
            PM_GL(glBlendFunc(glEnum(next->blendSrc), glEnum(next->blendDst)));
            PM_GL(glBlendEquation(glEnum(next->blendEq)));
        }
        return;
    }

    if (next->blendSeparation) {
        if (cur->blendSrc != next->blendSrc || cur->blendDst != next->blendDst ||
            cur->blendSrcAlpha != next->blendSrcAlpha || cur->blendDstAlpha != next->blendDstAlpha) {
            PM_GL(glBlendFuncSeparate(glEnum(next->blendSrc), glEnum(next->blendDst),
                                      glEnum(next->blendSrcAlpha), glEnum(next->blendDstAlpha)));
        }
        if (cur->blendEq != next->blendEq || cur->blendAlphaEq != next->blendAlphaEq) {
            PM_GL(glBlendEquationSeparate(glEnum(next->blendEq), glEnum(next->blendAlphaEq)));
        }
    } else {
        // The alpha fields are left out of the comparison, since glBlendFunc applies src and dst
        // to alpha as well.
        if (cur->blendSrc != next->blendSrc || cur->blendDst != next->blendDst) {
            PM_GL(glBlendFunc(glEnum(next->blendSrc), glEnum(next->blendDst)));
        }
        if (cur->blendEq != next->blendEq) PM_GL(glBlendEquation(glEnum(next->blendEq)));
    }
}

void DeviceGraphics::commitDepthStates()
{
    const State* cur = _currentState;
    // Not const, unlike in the blend and stencil commits: the case of writing without a test
    // rewrites the pending state below.
    State* next = _nextState;

    if (cur->depthTest != next->depthTest) {
        if (!next->depthTest) {
            PM_GL(glDisable(GL_DEPTH_TEST));
            return;
        }
        PM_GL(glEnable(GL_DEPTH_TEST));
        // Function and mask may have gone stale in GL while the test was off, so both are sent
        // without comparing.
        PM_GL(glDepthFunc(glEnum(next->depthFunc)));
        PM_GL(glDepthMask(next->depthWrite ? GL_TRUE : GL_FALSE));
        return;
    }

    if (cur->depthWrite != next->depthWrite) {
        PM_GL(glDepthMask(next->depthWrite ? GL_TRUE : GL_FALSE));
    }

    if (next->depthTest) {
        if (cur->depthFunc != next->depthFunc) PM_GL(glDepthFunc(glEnum(next->depthFunc)));
    } else if (next->depthWrite) {
        // GL writes depth only while the test is on: test everything through.
        next->depthTest = true;
        // Stored in the state as well as sent, so that once it is the current one it names what GL
        // holds; clear and the next commit rely on that.
        next->depthFunc = ComparisonFunc::ALWAYS;
        PM_GL(glEnable(GL_DEPTH_TEST));
        PM_GL(glDepthFunc(GL_ALWAYS));
    }
}

// Sends the whole stencil setup without comparing. With separation off the front fields stand for
// both faces; setStencilFunc and setStencilOp write the back ones to match.
void DeviceGraphics::sendStencilState(const State* s)
{
    if (s->stencilSeparation) {
        PM_GL(glStencilFuncSeparate(GL_FRONT, glEnum(s->stencilFuncFront), s->stencilRefFront,
                                    s->stencilMaskFront));
        PM_GL(glStencilMaskSeparate(GL_FRONT, s->stencilWriteMaskFront));
        PM_GL(glStencilOpSeparate(GL_FRONT, glEnum(s->stencilFailOpFront),
                                  glEnum(s->stencilZFailOpFront), glEnum(s->stencilZPassOpFront)));
        PM_GL(glStencilFuncSeparate(GL_BACK, glEnum(s->stencilFuncBack), s->stencilRefBack,
                                    s->stencilMaskBack));
        PM_GL(glStencilMaskSeparate(GL_BACK, s->stencilWriteMaskBack));
        PM_GL(glStencilOpSeparate(GL_BACK, glEnum(s->stencilFailOpBack),
                                  glEnum(s->stencilZFailOpBack), glEnum(s->stencilZPassOpBack)));
    } else {
        PM_GL(glStencilFunc(glEnum(s->stencilFuncFront), s->stencilRefFront, s->stencilMaskFront));
        PM_GL(glStencilMask(s->stencilWriteMaskFront));
        PM_GL(glStencilOp(glEnum(s->stencilFailOpFront), glEnum(s->stencilZFailOpFront),
                          glEnum(s->stencilZPassOpFront)));
    }
}

void DeviceGraphics::commitStencilStates()
{
    const State* cur = _currentState;
    const State* next = _nextState;

    if (cur->stencilTest != next->stencilTest) {
        if (next->stencilTest) PM_GL(glEnable(GL_STENCIL_TEST));
        // Sent in full on any switch of the test. Changes made while it is off in both states are
        // not sent at all, so turning it on cannot rely on comparing fields.
        sendStencilState(next);
        if (!next->stencilTest) PM_GL(glDisable(GL_STENCIL_TEST));
        return;
    }

    if (!next->stencilTest) return;

    // The combined calls set both faces from the front fields, so in that mode the back fields
    // need not match GL. After a change of mode everything is sent.
    if (cur->stencilSeparation != next->stencilSeparation) {
        sendStencilState(next);
        return;
    }

    // GL takes function, reference and mask in one call and the three ops in another, so a change
    // to one member sends its group. A new front reference alone costs one glStencilFuncSeparate.
    if (next->stencilSeparation) {
        if (cur->stencilFuncFront != next->stencilFuncFront ||
            cur->stencilRefFront != next->stencilRefFront ||
            cur->stencilMaskFront != next->stencilMaskFront) {
            PM_GL(glStencilFuncSeparate(GL_FRONT, glEnum(next->stencilFuncFront),
                                        next->stencilRefFront, next->stencilMaskFront));
        }
        if (cur->stencilWriteMaskFront != next->stencilWriteMaskFront) {
            PM_GL(glStencilMaskSeparate(GL_FRONT, next->stencilWriteMaskFront));
        }
        if (cur->stencilFailOpFront != next->stencilFailOpFront ||
            cur->stencilZFailOpFront != next->stencilZFailOpFront ||
            cur->stencilZPassOpFront != next->stencilZPassOpFront) {
            PM_GL(glStencilOpSeparate(GL_FRONT, glEnum(next->stencilFailOpFront),
                                      glEnum(next->stencilZFailOpFront),
                                      glEnum(next->stencilZPassOpFront)));
        }
        if (cur->stencilFuncBack != next->stencilFuncBack ||
            cur->stencilRefBack != next->stencilRefBack ||
            cur->stencilMaskBack != next->stencilMaskBack) {
            PM_GL(glStencilFuncSeparate(GL_BACK, glEnum(next->stencilFuncBack),
                                        next->stencilRefBack, next->stencilMaskBack));
        }
        if (cur->stencilWriteMaskBack != next->stencilWriteMaskBack) {
            PM_GL(glStencilMaskSeparate(GL_BACK, next->stencilWriteMaskBack));
        }
        if (cur->stencilFailOpBack != next->stencilFailOpBack ||
            cur->stencilZFailOpBack != next->stencilZFailOpBack ||
            cur->stencilZPassOpBack != next->stencilZPassOpBack) {
            PM_GL(glStencilOpSeparate(GL_BACK, glEnum(next->stencilFailOpBack),
                                      glEnum(next->stencilZFailOpBack),
                                      glEnum(next->stencilZPassOpBack)));
        }
    } else {
        // Only the front fields are compared, because only they are sent in this mode.
        if (cur->stencilFuncFront != next->stencilFuncFront ||
            cur->stencilRefFront != next->stencilRefFront ||
            cur->stencilMaskFront != next->stencilMaskFront) {
            PM_GL(glStencilFunc(glEnum(next->stencilFuncFront), next->stencilRefFront,
                                next->stencilMaskFront));
        }
        if (cur->stencilWriteMaskFront != next->stencilWriteMaskFront) {
            PM_GL(glStencilMask(next->stencilWriteMaskFront));
        }
        if (cur->stencilFailOpFront != next->stencilFailOpFront ||
            cur->stencilZFailOpFront != next->stencilZFailOpFront ||
            cur->stencilZPassOpFront != next->stencilZPassOpFront) {
            PM_GL(glStencilOp(glEnum(next->stencilFailOpFront), glEnum(next->stencilZFailOpFront),
                              glEnum(next->stencilZPassOpFront)));
        }
    }
}

void DeviceGraphics::commitCullMode()
{
    if (_currentState->cullMode == _nextState->cullMode) return;
    if (_nextState->cullMode == CullMode::NONE) {
        PM_GL(glDisable(GL_CULL_FACE));
        return;
    }
    // The enable is needed when coming from NONE; between two faces it repeats what GL has and
    // only glCullFace matters.
    PM_GL(glEnable(GL_CULL_FACE));
    PM_GL(glCullFace(static_cast<GLenum>(_nextState->cullMode)));
}

void DeviceGraphics::commitVertexBuffer()
{
    const State* cur = _currentState;
    const State* next = _nextState;

    if (next->maxStream == -1) {
        printMessage("W/renderer (1012): VertexBuffer not assigned, please call setVertexBuffer "
                     "before every draw.");
        return;
    }

    // Scripts reach the same attribute slots through the WebGL-style API: whatever they did in
    // between makes the device set its slots again.
    bool changed = cur->maxStream != next->maxStream || cur->getProgram() != next->getProgram() ||
                   pmGetVertexAttribStateSerial() != _committedAttribSerial;
    // Entered only when both states have the same maxStream, so stream i lies within both. It
    // stops at the first difference, since one changed stream means all slots are set again.
    for (int32_t i = 0; !changed && i <= next->maxStream; ++i) {
        const size_t stream = static_cast<size_t>(i);
        changed = cur->getVertexBuffer(stream) != next->getVertexBuffer(stream) ||
                  cur->getVertexBufferOffset(stream) != next->getVertexBufferOffset(stream);
    }
    if (!changed) return;

    // Marks the slots this draw feeds; the closing loop turns off those still at 0.
    std::fill(_newAttributes.begin(), _newAttributes.end(), 0);

    Program* program = next->getProgram();
    for (int32_t i = 0; i <= next->maxStream; ++i) {
        const size_t stream = static_cast<size_t>(i);
        VertexBuffer* buffer = next->getVertexBuffer(stream);
        if (!buffer) continue;
        // Must come before pmVertexAttribPointer: GL ties an attribute pointer to the array buffer
        // bound at that moment.
        pmBindBuffer(GL_ARRAY_BUFFER, buffer->getHandle());
        if (!program) continue;
        const VertexFormat* format = buffer->getFormat();
        const int32_t start = next->getVertexBufferOffset(stream);
        // Every stream is matched against every attribute by name hash. If two streams carry the
        // same attribute, the pointer of the higher stream is the one that stays.
        for (const Program::Attribute& attribute : program->getAttributes()) {
            const VertexFormat::Element* element =
                format ? format->getElement(attribute.hashName) : nullptr;
            if (!element || element->type == 0) {
                printMessage("W/renderer (1056): Can not find vertex attribute: %s\n",
                             attribute.name.c_str());
                // The slot stays unmarked, so unless another stream feeds it, it is turned off
                // below.
                continue;
            }
            if (attribute.location < 0 ||
                static_cast<size_t>(attribute.location) >= _enabledAttributes.size()) {
                continue;  // a built-in input such as gl_VertexID has no slot
            }
            const size_t location = static_cast<size_t>(attribute.location);
            // The state cache knows which slots GL has on; a record of the device's own would
            // miss slots turned off behind it (the scripts' GL calls, the state reset of an
            // engine restart) and draw from a slot left off.
            pmEnableVertexAttribArray(static_cast<GLuint>(location));
            _enabledAttributes[location] = 1;
            _newAttributes[location] = 1;
            // Byte position of the attribute in the first vertex to use: offset 8, stride 20 and
            // start 4 give 8 + 20 * 4 = 88.
            const size_t pointer = element->offset + static_cast<size_t>(element->stride) *
                                                         static_cast<size_t>(start);
            pmVertexAttribPointer(static_cast<GLuint>(location), static_cast<GLint>(element->num),
                                  element->type, element->normalize ? GL_TRUE : GL_FALSE,
                                  static_cast<GLsizei>(element->stride),
                                  reinterpret_cast<const GLvoid*>(pointer));
        }
    }

    // Every slot this draw does not feed goes off, whoever enabled it: an enabled slot without
    // a live buffer makes GL read memory that is not a vertex array.
    const size_t slots = std::max(_newAttributes.size(), static_cast<size_t>(kPmAttribSlots));
    for (size_t i = 0; i < slots; ++i) {
        if (i < _newAttributes.size() && _newAttributes[i] != 0) continue;
        pmDisableVertexAttribArray(static_cast<GLuint>(i));
        if (i < _enabledAttributes.size()) _enabledAttributes[i] = 0;
    }
    // Read after the device's own calls, so whatever they add to the serial is not taken for a
    // script's change at the next draw.
    _committedAttribSerial = pmGetVertexAttribStateSerial();
}

void DeviceGraphics::commitTextures()
{
    const State* cur = _currentState;
    const State* next = _nextState;
    for (size_t i = 0; i < next->getTextureUnitCount(); ++i) {
        Texture* texture = next->getTexture(i);
        // An unused unit keeps its older binding in GL. This state records null for it, so the
        // next texture set there differs from the record and is bound.
        if (!texture) continue;
        if (i >= cur->getTextureUnitCount() || cur->getTexture(i) != texture) {
            // Binding works on the active unit, so the unit is chosen first; it stays active
            // afterwards.
            pmActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
            pmBindTexture(texture->getTarget(), texture->getHandle());
        }
    }
}

void DeviceGraphics::commitUniforms(bool programChanged)
{
    Program* program = _nextState->getProgram();
    if (!program) return;
    for (const Program::Uniform& programUniform : program->getUniforms()) {
        auto it = _uniforms.find(programUniform.hashName);
        // A uniform never set through the device keeps the value the program already holds.
        if (it == _uniforms.end()) continue;
        Uniform& record = it->second;
        // One record serves all programs that name it, but its single dirty flag is cleared by the
        // first that sends it. The others catch up because a program change sends records whether
        // dirty or not.
        if (!programChanged && !record.dirty) continue;
        // Cleared before the size check, so a record that is too short is reported once per set or
        // program change, not at every draw.
        record.dirty = false;
        // Never let GL read past the bytes the record holds.
        const size_t needed =
            programUniform.getSendCount(record.count) * programUniform.getElementBytes();
        // A uniform that needs 64 bytes against a record of 16 is logged and skipped, and the
        // program keeps its earlier value.
        if (!record.value || needed > record.bytes) {
            printMessage("E/renderer (440): Uniform %s needs %zu bytes, only %zu set.",
                         programUniform.name.c_str(), needed, record.bytes);
            continue;
        }
        programUniform.setUniform(record.value, record.elementType, record.count);
    }
}

// Binds again what the last draw recorded for this unit, after other code has bound something
// else. It does not choose the unit: the caller must have made it the active one.
void DeviceGraphics::restoreTexture(uint32_t unit)
{
    Texture* texture = _currentState ? _currentState->getTexture(unit) : nullptr;
    if (texture) {
        pmBindTexture(texture->getTarget(), texture->getHandle());
    } else {
        pmBindTexture(GL_TEXTURE_2D, 0);
    }
}

// Puts back the index buffer of the last draw. draw skips the bind when the pending buffer equals
// that one, so without this call it could read indices from the buffer other code left bound.
void DeviceGraphics::restoreIndexBuffer()
{
    IndexBuffer* buffer = _currentState ? _currentState->getIndexBuffer() : nullptr;
    pmBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer ? buffer->getHandle() : 0);
}

} // namespace renderer
} // namespace pellum2d
