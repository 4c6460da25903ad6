// The engine's single GL device. Setters write a pending draw state; draw() compares it field
// by field with the state last sent to GL, issues only the GL calls whose inputs changed, draws,
// and starts the next pending state from defaults. Uniform values live apart from the two
// states, keyed by name hash, each with a dirty flag. GL thread only.
#pragma once

#include "base/PMRef.h"
#include "renderer/gfx/PMGfxDefine.h"

#include <GLES3/gl3.h>

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace pellum2d {

class Vec4;
class Mat4;
struct Color4F;

namespace renderer {

class FrameBuffer;
class IndexBuffer;
class Program;
class State;
class Texture;
class VertexBuffer;

class DeviceGraphics : public Ref {
public:
    struct Capacity {
        int maxVertexTextures = 0;
        int maxFragUniforms = 0;
        int maxTextureUnits = 0;
        int maxVertexAttributes = 0;
        int maxDrawBuffers = 1;
        int maxColorAttatchments = 1;
    };

    struct Uniform {
        Uniform() = default;
        ~Uniform();
        Uniform(const Uniform&) = delete;
        Uniform& operator=(const Uniform&) = delete;

        void setValue(const void* value, size_t bytes, size_t count);

        void* value = nullptr;
        size_t bytes = 0;
        size_t count = 0;
        bool dirty = true;
        UniformElementType elementType = UniformElementType::FLOAT;
    };

    // Creates the device on first use; it must be called with the GL context current.
    static DeviceGraphics* getInstance();
    // Ends the device: it is marked destroyed, the destroy hook cuts its script object loose,
    // and the singleton's reference goes to the autorelease pool, so that a call still holding
    // the device (a binding converting its arguments) finishes with it. Renderers that hold a
    // reference keep the object but refuse to draw with it; a later getInstance builds a new one.
    static void destroy();
    // The device if one exists, else null; never creates one. Resources that must keep the
    // device's view of GL bindings true reach it through this, not through the pointer they
    // were initialised with: a script may destroy the device while they live on.
    static DeviceGraphics* getExistingInstance() { return __instance; }
    // Run by destroy() with the device it ends (the script layer installs it).
    using DestroyHook = void (*)(DeviceGraphics* device);
    static void setDestroyHook(DestroyHook hook) { __destroyHook = hook; }

    // True once destroy() has ended this device: it draws and clears nothing any more.
    bool isDestroyed() const { return _destroyed; }

    void enableBlend();
    void enableDepthTest();
    void enableDepthWrite();
    void enableStencilTest();

    void setBlendColor(uint32_t rgba);
    void setBlendColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    void setBlendFunc(BlendFactor src, BlendFactor dst);
    void setBlendFuncSeparate(BlendFactor src, BlendFactor dst, BlendFactor srcAlpha,
                              BlendFactor dstAlpha);
    void setBlendEquation(BlendOp op);
    void setBlendEquationSeparate(BlendOp op, BlendOp opAlpha);

    void setDepthFunc(ComparisonFunc func);

    void setStencilFunc(ComparisonFunc func, int32_t ref, uint32_t mask);
    void setStencilFuncFront(ComparisonFunc func, int32_t ref, uint32_t mask);
    void setStencilFuncBack(ComparisonFunc func, int32_t ref, uint32_t mask);
    void setStencilOp(StencilOp failOp, StencilOp zFailOp, StencilOp zPassOp, uint32_t writeMask);
    void setStencilOpFront(StencilOp failOp, StencilOp zFailOp, StencilOp zPassOp,
                           uint32_t writeMask);
    void setStencilOpBack(StencilOp failOp, StencilOp zFailOp, StencilOp zPassOp,
                          uint32_t writeMask);

    void setCullMode(CullMode mode);
    void setPrimitiveType(PrimitiveType type);

    // start is in vertices.
    void setVertexBuffer(int32_t stream, VertexBuffer* buffer, int32_t start = 0);
    void setIndexBuffer(IndexBuffer* buffer);
    void setProgram(Program* program);

    void setUniform(size_t hashName, const void* value, size_t bytes, UniformElementType type,
                    size_t count = 1);
    void setUniformi(size_t hashName, int32_t value);
    void setUniformf(size_t hashName, float value);
    void setUniformiv(size_t hashName, size_t count, const int32_t* value, size_t elementCount);
    void setUniformfv(size_t hashName, size_t count, const float* value, size_t elementCount);
    void setUniformVec4(size_t hashName, const Vec4& value);
    void setUniformMat4(size_t hashName, const Mat4& value);
    void setTexture(size_t hashName, Texture* texture, int32_t slot);
    void setTextureArray(size_t hashName, const std::vector<Texture*>& textures,
                         const std::vector<int32_t>& slots);

    // null binds the default frame buffer.
    void setFrameBuffer(const FrameBuffer* frameBuffer);
    void setViewport(int32_t x, int32_t y, int32_t w, int32_t h);
    void setScissor(int32_t x, int32_t y, int32_t w, int32_t h);
    // flags: ClearFlag bits. colour may be null when the colour bit is clear.
    void clear(uint8_t flags, const Color4F* color, double depth, int32_t stencil);
    // base is the first vertex, or the first index with an index buffer.
    void draw(size_t base, int32_t count);

    int32_t getDrawCalls() const { return _drawCalls; }
    void resetDrawCalls() { _drawCalls = 0; }
    const Capacity& getCapacity() const { return _caps; }
    GLint getDefaultFrameBuffer() const { return _defaultFbo; }
    FrameBuffer* getFrameBuffer() const { return _frameBuffer; }

    // The pending state that setters write, and the state last sent to GL.
    const State* getNextState() const { return _nextState; }
    const State* getCurrentState() const { return _currentState; }
    const Uniform* getUniform(size_t hashName) const;

    // Binds, on the active unit, the texture the current state holds for unit.
    void restoreTexture(uint32_t unit);
    // Rebinds the current state's index buffer.
    void restoreIndexBuffer();

private:
    DeviceGraphics();
    ~DeviceGraphics() override;

    void commitBlendStates();
    void commitDepthStates();
    void commitStencilStates();
    void commitCullMode();
    void commitVertexBuffer();
    void commitTextures();
    void commitUniforms(bool programChanged);
    void sendStencilState(const State* state);
    void sendBlendColor(uint32_t rgba);

    static DeviceGraphics* __instance;
    static DestroyHook __destroyHook;

    int32_t _vx = 0, _vy = 0, _vw = 0, _vh = 0;
    int32_t _sx = 0, _sy = 0, _sw = 0, _sh = 0;
    int32_t _drawCalls = 0;
    bool _destroyed = false;
    GLint _defaultFbo = 0;
    Capacity _caps;
    FrameBuffer* _frameBuffer = nullptr;
    std::vector<int32_t> _enabledAttributes;
    std::vector<int32_t> _newAttributes;
    // The GL state cache's attribute serial right after the last vertex commit.
    uint32_t _committedAttribSerial = 0;
    std::unordered_map<size_t, Uniform> _uniforms;
    State* _nextState = nullptr;
    State* _currentState = nullptr;
};

} // namespace renderer
} // namespace pellum2d
