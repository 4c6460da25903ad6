// Cost of a whole frame against its floor. A scene of 10,000 small (2 x 2 pixel) textured
// sprites in one material, each on its own node under one root, every node moved every frame by
// a script loop writing positions and NEEDS_LOCAL into the node memory (typed arrays the script
// made and handed over, as a game does); the frame is drawn through RenderFlow::render into a
// 512 x 512 target on the headless context. Floor, in the same run: the same script loop on the
// same arrays, then native code that builds the 10,000 quads from the transforms with a plain
// loop (the same world matrices: local from position, rotation and scale, times the root's),
// uploads them and draws them in one draw call (per 16,383 quads, the most that 16-bit indices
// reach, as the batcher's buffers) with the same shader, texture, blending and clear on the same
// context. Both sides end each frame with glFinish, so that the driver's threads finish the frame
// inside it. CPU time of the whole process (all threads: the matrix pass's worker, the driver's
// rasteriser threads, V8's helpers) per frame, over 200 frames after 20 warm-up frames; ours and
// the floor run interleaved in rounds (BenchRatio.h). The same at 50,000 sprites.
//
// Before the rounds the run checks that both sides draw the same picture from the same
// transforms; after them it prints ms per frame of each side and, at 10,000, 50,000 and 100,000
// sprites, where ours spends its frame: script, matrix pass, batching and renderer on the main
// thread, GL submission (time inside the GL calls that carry the frame's data and draws: buffer
// uploads, clear, draw calls, the closing glFinish) and the other threads outside those calls.
#include <benchmark/benchmark.h>

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "BenchEffects.h"
#include "BenchRatio.h"
#include "BenchSetup.h"
#include "editor-support/middleware/MiddlewareManager.h"
#include "math/Mat4.h"
#include "platform/linux/PMGLContextLinux.h"
#include "renderer/gfx/PMGLStateCache.h"
#include "renderer/gfx/PMGfx.h"
#include "renderer/renderer/PMRenderer.h"
#include "renderer/scene/PMMemPool.h"
#include "renderer/scene/PMMeshBuffer.h"
#include "renderer/scene/PMModelBatcher.h"
#include "renderer/scene/PMNodeProxy.h"
#include "renderer/scene/PMRenderFlow.h"
#include "renderer/scene/PMSimpleSprite2D.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"

namespace {

using namespace pellum2d::renderer;

constexpr int kWidth = 512;
constexpr int kHeight = 512;
constexpr int kWarmUpFrames = 20;
constexpr int kFrames = 200;
constexpr size_t kPerUnit = 1000;
constexpr size_t kVertexBytes = 20;  // XY_UV_Color
constexpr float kDeltaTime = 1.0f / 60;
// Quads per draw of the floor: the vertices of a draw stay below 65,536.
constexpr size_t kQuadsPerDraw = 65535 / 4;

// ---- time inside GL -------------------------------------------------------------------------
//
// The program is linked with --wrap for the GL calls below, so that every call of them in the
// program (the engine's included) passes here. While a frame is being split into stages, the
// CPU time spent inside them is added up: of the whole process, and of the calling thread.

bool g_timeGL = false;
double g_glSeconds = 0;
double g_glThreadSeconds = 0;

double secondsOf(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double processSeconds()
{
    return secondsOf(CLOCK_PROCESS_CPUTIME_ID);
}

double threadSeconds()
{
    return secondsOf(CLOCK_THREAD_CPUTIME_ID);
}

template <typename Call>
void timedGL(Call call)
{
    if (!g_timeGL) {
        call();
        return;
    }
    const double start = processSeconds();
    const double threadStart = threadSeconds();
    call();
    g_glThreadSeconds += threadSeconds() - threadStart;
    g_glSeconds += processSeconds() - start;
}

} // namespace

extern "C" {
void __real_glBufferData(GLenum, GLsizeiptr, const void*, GLenum);
void __real_glBufferSubData(GLenum, GLintptr, GLsizeiptr, const void*);
void __real_glClear(GLbitfield);
void __real_glDrawArrays(GLenum, GLint, GLsizei);
void __real_glDrawElements(GLenum, GLsizei, GLenum, const void*);
void __real_glFinish();

void __wrap_glBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage)
{
    timedGL([&] { __real_glBufferData(target, size, data, usage); });
}
void __wrap_glBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data)
{
    timedGL([&] { __real_glBufferSubData(target, offset, size, data); });
}
void __wrap_glClear(GLbitfield mask)
{
    timedGL([&] { __real_glClear(mask); });
}
void __wrap_glDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    timedGL([&] { __real_glDrawArrays(mode, first, count); });
}
void __wrap_glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices)
{
    timedGL([&] { __real_glDrawElements(mode, count, type, indices); });
}
void __wrap_glFinish()
{
    timedGL([&] { __real_glFinish(); });
}
}

namespace {

// The script side: node memory made the way a game makes it, and the loop that moves every
// sprite each frame. Positions wrap around the view; the root stays at the origin.
const char* kScript = R"(
var NEEDS_LOCAL = 0x4, NEEDS_OPACITY = 0x20, DRAW = 0x80;
var DIRTY_OPACITY = 1, DIRTY_VERTICES = 2;

// The shared arrays of one unit of `count` nodes, each at a place and with a speed of its own.
function makeUnit(count, seed, halfWidth, halfHeight) {
    var u = {
        count: count,
        header: new Uint16Array([0, 1]),
        slots: new Uint16Array(count * 2),
        dirty: new Uint32Array(count),
        transform: new Float32Array(count * 10),
        local: new Float32Array(count * 16),
        world: new Float32Array(count * 16),
        parent: new Uint32Array(count * 2),
        zOrder: new Int32Array(count),
        cullingMask: new Uint32Array(count),
        opacity: new Uint8Array(count),
        is3D: new Uint8Array(count),
        proxies: new Float64Array(count),
        skew: new Float32Array(count * 2),
        velocity: new Float32Array(count * 2)
    };
    var s = seed;
    function next() { s = (s * 1103515245 + 12345) % 2147483648; return s / 2147483648; }
    for (var i = 0; i < count; i++) {
        u.slots[i * 2 + 1] = 1;
        u.transform.set([(next() * 2 - 1) * halfWidth, (next() * 2 - 1) * halfHeight, 0, 0, 0, 0, 1, 1, 1, 1], i * 10);
        u.velocity[i * 2] = next() * 4 - 2;
        u.velocity[i * 2 + 1] = next() * 4 - 2;
        u.opacity[i] = 255;
        u.cullingMask[i] = 1;
        u.dirty[i] = NEEDS_LOCAL | NEEDS_OPACITY | DRAW;
    }
    return u;
}

// The vertex, index, rectangle and dirty arrays of `count` white quads of 2 x 2 around their
// nodes, texture coordinates from the bottom left.
function makeSprites(count) {
    var sprites = [];
    for (var i = 0; i < count; i++) {
        var bytes = new ArrayBuffer(4 * 20);
        var floats = new Float32Array(bytes), colors = new Uint32Array(bytes);
        var uv = [0, 1, 1, 1, 0, 0, 1, 0];
        for (var k = 0; k < 4; k++) {
            floats[k * 5 + 2] = uv[k * 2];
            floats[k * 5 + 3] = uv[k * 2 + 1];
            colors[k * 5 + 4] = 0xFFFFFFFF;
        }
        sprites.push({
            vertices: floats,
            indices: new Uint16Array([0, 1, 2, 1, 3, 2]),
            local: new Float32Array([-1, -1, 1, 1]),
            dirty: new Uint32Array([DIRTY_VERTICES | DIRTY_OPACITY])
        });
    }
    return sprites;
}

function moveSprites(units, halfWidth, halfHeight) {
    for (var u = 0; u < units.length; u++) {
        var unit = units[u], t = unit.transform, v = unit.velocity, dirty = unit.dirty, n = unit.count;
        for (var i = 0; i < n; i++) {
            var k = i * 10;
            var x = t[k] + v[i * 2], y = t[k + 1] + v[i * 2 + 1];
            if (x >= halfWidth) x -= 2 * halfWidth; else if (x < -halfWidth) x += 2 * halfWidth;
            if (y >= halfHeight) y -= 2 * halfHeight; else if (y < -halfHeight) y += 2 * halfHeight;
            t[k] = x;
            t[k + 1] = y;
            dirty[i] |= NEEDS_LOCAL;
        }
    }
}
)";

// The sprite shader: world positions (the batcher writes them), one texture, vertex colour.
const char* kVertexShader = R"(
uniform mat4 pm_matViewProj;
attribute vec2 a_position;
attribute vec2 a_uv0;
attribute vec4 a_color;
varying vec2 v_uv;
varying vec4 v_color;
void main() {
    v_uv = a_uv0;
    v_color = a_color;
    gl_Position = pm_matViewProj * vec4(a_position, 0.0, 1.0);
}
)";
const char* kFragmentShader = R"(
precision mediump float;
uniform sampler2D mainTexture;
varying vec2 v_uv;
varying vec4 v_color;
void main() {
    gl_FragColor = texture2D(mainTexture, v_uv) * v_color;
}
)";

// The sprites' picture, 2 x 2 texels.
const uint8_t kTexels[16] = {250, 210, 70, 255, 40, 90, 200, 255, 40, 90, 200, 255, 250, 210, 70, 200};
const float kClearColor[4] = {0.1f, 0.15f, 0.3f, 1};

se::Value scriptFunction(const char* name)
{
    se::Value fn;
    se::ScriptEngine::getInstance()->getGlobalObject()->getProperty(name, &fn);
    return fn;
}

se::Value call(const se::Value& fn, const se::ValueArray& args)
{
    se::Value result;
    if (fn.isObject()) fn.toObject()->call(args, nullptr, &result);
    return result;
}

se::Value call(const char* name, const se::ValueArray& args)
{
    return call(scriptFunction(name), args);
}

// A member object of a script object, held while the value lives (a temporary: to the end of
// the statement).
struct Member {
    se::Value value;
    se::Object* get() const { return value.isObject() ? value.toObject() : nullptr; }
};

Member member(se::Object* object, const char* name)
{
    Member found;
    object->getProperty(name, &found.value);
    return found;
}

template <typename T>
T* bytesOf(se::Object* array)
{
    uint8_t* data = nullptr;
    size_t length = 0;
    array->getTypedArrayData(&data, &length);
    return reinterpret_cast<T*>(data);
}

// One scene: its node pool and flow, the render target, the forward renderer and camera; the
// script's units (root unit 0, sprite units after it); and the floor's GL objects.
class FrameScene {
public:
    explicit FrameScene(size_t sprites) : _sprites(sprites) {}
    FrameScene(const FrameScene&) = delete;
    FrameScene& operator=(const FrameScene&) = delete;
    ~FrameScene() { destroy(); }

    bool build(DeviceGraphics* device);
    void destroy();

    // The pool the render flow's local pass walks is the latest made: each scene makes its own
    // current before it draws.
    void makeCurrent() { NodeMemPool::_instance = _pool.get(); }

    // One frame of each side. The split frame is ours, stage by stage, into `stages`.
    void ourFrame();
    void floorFrame();
    struct Stages {
        double script = 0, matrices = 0, batching = 0, renderer = 0, gl = 0, otherThreads = 0;
        double total() const { return script + matrices + batching + renderer + gl + otherThreads; }
    };
    void splitFrame(Stages* stages);

    // One frame of ours, then the floor's drawing of the same transforms: both must draw the
    // same picture, ours in one draw call per 16,383 quads. Prints what it found.
    bool checkFrames();

    // The GL state the engine's device believes in, which the floor's frames change: taken when
    // made, put back when destroyed.
    class FloorState {
    public:
        FloorState();
        ~FloorState();

    private:
        GLint _program = 0;
        GLint _texture = 0;
    };

    size_t sprites() const { return _sprites; }

private:
    void moveSprites();
    void drawFloor();
    void setUpFloor();
    void buildQuads();
    std::vector<uint8_t> readTarget() const;

    size_t _sprites;
    DeviceGraphics* _device = nullptr;
    std::unique_ptr<NodeMemPool> _pool;
    std::unique_ptr<Scene> _scene;
    std::unique_ptr<RenderFlow> _flow;
    ForwardRenderer* _forward = nullptr;
    Camera* _camera = nullptr;
    Texture2D* _target = nullptr;
    FrameBuffer* _frameBuffer = nullptr;
    Texture2D* _texture = nullptr;
    EffectVariant* _effect = nullptr;
    NodeProxy* _root = nullptr;
    std::vector<pellum2d::Ref*> _refs;
    // The script's objects, kept rooted while the scene lives: its units and sprite arrays.
    se::Object* _units = nullptr;
    se::Object* _spriteArrays = nullptr;
    se::Value _move;
    se::ValueArray _moveArgs;
    // Per sprite unit: its node count, transforms, and the root's world matrix.
    std::vector<std::pair<size_t, const float*>> _transforms;
    const float* _rootWorld = nullptr;

    // The floor's program, texture, buffers and the quads it builds.
    GLuint _program = 0;
    GLint _viewProjLocation = -1;
    GLint _textureLocation = -1;
    GLuint _floorTexture = 0;
    // One vertex array object per draw, its attributes starting at the draw's first quad.
    std::vector<GLuint> _vertexArrays;
    GLuint _buffers[2] = {0, 0};
    std::vector<uint8_t> _vertexData;
    std::vector<uint16_t> _indexData;
    pellum2d::Mat4 _viewProj;

    template <typename T>
    T* keep(T* ref)
    {
        _refs.push_back(ref);
        return ref;
    }
};

bool FrameScene::build(DeviceGraphics* device)
{
    _device = device;
    _pool.reset(new NodeMemPool());
    _scene.reset(new Scene());

    _target = keep(new Texture2D());
    Texture::Options targetOptions;
    targetOptions.width = kWidth;
    targetOptions.height = kHeight;
    targetOptions.glFormat = GL_RGBA;
    _target->init(device, targetOptions);
    _frameBuffer = keep(new FrameBuffer());
    _frameBuffer->init(device, kWidth, kHeight);
    _frameBuffer->setColorBuffer(_target, 0);

    std::vector<ProgramLib::Template> templates(1);
    templates[0].name = "sprite";
    templates[0].vert = kVertexShader;
    templates[0].frag = kFragmentShader;
    _forward = keep(new ForwardRenderer());
    _forward->init(device, templates, nullptr, kWidth, kHeight);
    _camera = keep(new Camera());
    _camera->setType(1);
    _camera->setOrthoHeight(kHeight / 2.0f);
    _camera->setNear(-10);
    _camera->setFar(10);
    _camera->setFrameBuffer(_frameBuffer);
    _camera->setStages({"opaque"});
    _camera->setColor(kClearColor[0], kClearColor[1], kClearColor[2], kClearColor[3]);
    _camera->setClearFlags(CLEAR_COLOR);
    _scene->addCamera(_camera);
    _flow.reset(new RenderFlow(device, _scene.get(), _forward));

    // One material: the sprite program over the picture, blended like a 2D game's sprites.
    _texture = keep(new Texture2D());
    Texture::Options options;
    options.width = 2;
    options.height = 2;
    options.glFormat = GL_RGBA;
    options.minFilter = Texture::NEAREST;
    options.magFilter = Texture::NEAREST;
    options.mipFilter = -1;
    options.images.push_back({kTexels, sizeof(kTexels)});
    _texture->init(device, options);
    Pass::Properties properties;
    properties.emplace(nameHash("mainTexture"),
                       Technique::Parameter("mainTexture", Technique::Parameter::Type::TEXTURE_2D, _texture));
    auto* pass = new Pass("sprite", properties, pellum2d::ValueMap());
    pass->setStage("opaque");
    pass->setCullMode(CullMode::NONE);
    pass->setBlend(true, BlendOp::ADD, BlendFactor::SRC_ALPHA, BlendFactor::ONE_MINUS_SRC_ALPHA, BlendOp::ADD,
                   BlendFactor::ONE, BlendFactor::ONE_MINUS_SRC_ALPHA, 0xFFFFFFFF);
    const auto made = pellum2d::bench::effectOfPass(pass, 1);
    keep(made.first);
    _effect = keep(made.second);

    // The script's node memory: the root alone in unit 0, the sprites in units of 1,000.
    const size_t unitCount = (_sprites + kPerUnit - 1) / kPerUnit;
    _units = se::Object::createArrayObject(unitCount);
    _units->root();
    _spriteArrays = se::Object::createArrayObject(unitCount);
    _spriteArrays->root();
    auto addUnit = [&](size_t index, size_t count, se::Object** out) {
        se::Value unit = call("makeUnit", {se::Value(static_cast<double>(count)), se::Value(static_cast<double>(index)),
                                           se::Value(kWidth / 2.0), se::Value(kHeight / 2.0)});
        if (!unit.isObject()) return false;
        se::Object* u = unit.toObject();
        const char* arrays[] = {"dirty", "transform", "local", "world", "parent", "zOrder",
                                "cullingMask", "opacity", "is3D", "proxies", "skew"};
        Member held[NodeArrays::COUNT];
        se::Object* node[NodeArrays::COUNT];
        for (size_t k = 0; k < NodeArrays::COUNT; ++k) {
            held[k] = member(u, arrays[k]);
            node[k] = held[k].get();
            if (node[k] == nullptr) return false;
        }
        if (!_pool->updateCommonData(index, member(u, "header").get(), member(u, "slots").get()) ||
            !_pool->updateNodeData(index, node[0], node[1], node[2], node[3], node[4], node[5], node[6], node[7],
                                   node[8], node[9], node[10])) {
            return false;
        }
        *out = u;
        u->incRef();
        return true;
    };
    se::Object* rootUnit = nullptr;
    if (!addUnit(0, 1, &rootUnit)) return false;
    float* rootTransform = bytesOf<float>(member(rootUnit, "transform").get());
    rootTransform[0] = rootTransform[1] = 0;
    _rootWorld = bytesOf<float>(member(rootUnit, "world").get());
    _root = keep(new NodeProxy(0, 0, "root", "root"));
    _root->updateLevel();
    rootUnit->decRef();

    for (size_t u = 0; u < unitCount; ++u) {
        const size_t count = std::min(kPerUnit, _sprites - u * kPerUnit);
        se::Object* unit = nullptr;
        if (!addUnit(u + 1, count, &unit)) return false;
        _units->setArrayElement(static_cast<uint32_t>(u), se::Value(unit));
        _transforms.emplace_back(count, bytesOf<float>(member(unit, "transform").get()));
        auto* parents = bytesOf<uint32_t>(member(unit, "parent").get());
        se::Value made = call("makeSprites", {se::Value(static_cast<double>(count))});
        if (!made.isObject()) return false;
        _spriteArrays->setArrayElement(static_cast<uint32_t>(u), made);
        for (size_t i = 0; i < count; ++i) {
            NodeProxy* node = keep(new NodeProxy(u + 1, i, "", ""));
            parents[i * 2] = 0;
            parents[i * 2 + 1] = 0;
            node->notifyUpdateParent();
            se::Value arrays;
            made.toObject()->getArrayElement(static_cast<uint32_t>(i), &arrays);
            auto* datas = keep(new RenderDataList());
            datas->updateMesh(0, member(arrays.toObject(), "vertices").get(), member(arrays.toObject(), "indices").get());
            auto* sprite = keep(new SimpleSprite2D());
            sprite->setRenderDataList(datas);
            sprite->setVertexFormat(&VertexFormat::XY_UV_Color);
            sprite->setLocalData(member(arrays.toObject(), "local").get());
            sprite->setDirty(member(arrays.toObject(), "dirty").get());
            sprite->updateEffect(0, _effect);
            node->setAssembler(sprite);
        }
        unit->decRef();
    }
    _move = scriptFunction("moveSprites");
    _moveArgs = {se::Value(_units), se::Value(kWidth / 2.0), se::Value(kHeight / 2.0)};
    setUpFloor();
    return glGetError() == GL_NO_ERROR;
}

void FrameScene::setUpFloor()
{
    auto compile = [](GLenum kind, const char* source) {
        GLuint shader = glCreateShader(kind);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        return shader;
    };
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    _program = glCreateProgram();
    GLuint vertex = compile(GL_VERTEX_SHADER, kVertexShader);
    GLuint fragment = compile(GL_FRAGMENT_SHADER, kFragmentShader);
    glAttachShader(_program, vertex);
    glAttachShader(_program, fragment);
    glLinkProgram(_program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    _viewProjLocation = glGetUniformLocation(_program, "pm_matViewProj");
    _textureLocation = glGetUniformLocation(_program, "mainTexture");
    pellum2d::Mat4::createOrthographicOffCenter(-kWidth / 2.0f, kWidth / 2.0f, -kHeight / 2.0f, kHeight / 2.0f, -10,
                                                10, &_viewProj);

    GLint texture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    glGenTextures(1, &_floorTexture);
    glBindTexture(GL_TEXTURE_2D, _floorTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, kTexels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));

    // The quads' vertex layouts live in vertex array objects of the floor's own, so that the
    // engine's attribute and index bindings (in the default one) stay as it left them.
    _vertexData.resize(_sprites * 4 * kVertexBytes);
    _indexData.resize(_sprites * 6);
    glGenBuffers(2, _buffers);
    pellum2d::pmBindBuffer(GL_ARRAY_BUFFER, _buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(_vertexData.size()), nullptr, GL_DYNAMIC_DRAW);
    const char* names[] = {"a_position", "a_uv0", "a_color"};
    const GLint sizes[] = {2, 2, 4};
    const GLenum types[] = {GL_FLOAT, GL_FLOAT, GL_UNSIGNED_BYTE};
    const size_t offsets[] = {0, 8, 16};
    _vertexArrays.resize((_sprites + kQuadsPerDraw - 1) / kQuadsPerDraw);
    glGenVertexArrays(static_cast<GLsizei>(_vertexArrays.size()), _vertexArrays.data());
    for (size_t d = 0; d < _vertexArrays.size(); ++d) {
        glBindVertexArray(_vertexArrays[d]);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffers[1]);
        if (d == 0) {
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(_indexData.size() * 2), nullptr,
                         GL_STATIC_DRAW);
        }
        const size_t firstByte = d * kQuadsPerDraw * 4 * kVertexBytes;
        for (int a = 0; a < 3; ++a) {
            const GLint location = glGetAttribLocation(_program, names[a]);
            if (location < 0) continue;
            glEnableVertexAttribArray(static_cast<GLuint>(location));
            glVertexAttribPointer(static_cast<GLuint>(location), sizes[a], types[a], a == 2 ? GL_TRUE : GL_FALSE,
                                  static_cast<GLsizei>(kVertexBytes),
                                  reinterpret_cast<const void*>(firstByte + offsets[a]));
        }
    }
    glBindVertexArray(0);
    pellum2d::pmBindBuffer(GL_ARRAY_BUFFER, 0);
    glUseProgram(static_cast<GLuint>(program));
}

void FrameScene::destroy()
{
    if (_program != 0) {
        glDeleteProgram(_program);
        glDeleteTextures(1, &_floorTexture);
        glDeleteVertexArrays(static_cast<GLsizei>(_vertexArrays.size()), _vertexArrays.data());
        pellum2d::pmDeleteBuffers(2, _buffers);
        _program = 0;
    }
    _flow.reset();
    _scene.reset();
    for (auto it = _refs.rbegin(); it != _refs.rend(); ++it) (*it)->release();
    _refs.clear();
    makeCurrent();
    _pool.reset();
    for (se::Object** obj : {&_units, &_spriteArrays}) {
        if (*obj != nullptr) {
            (*obj)->unroot();
            (*obj)->decRef();
            *obj = nullptr;
        }
    }
    _moveArgs.clear();
    _move.setUndefined();
}

void FrameScene::moveSprites()
{
    call(_move, _moveArgs);
}

void FrameScene::ourFrame()
{
    moveSprites();
    _flow->render(_root, kDeltaTime, _camera);
    glFinish();
}

// The floor's quads: per node the local matrix from its position, rotation and scale, the
// world matrix as the root's times it, and the four corners of the 2 x 2 rectangle through it.
// The nodes are 2D, so only the matrices' 2D part is computed; the vertices are those of the
// engine's sprites: position, texture coordinate, white.
void FrameScene::buildQuads()
{
    const float* r = _rootWorld;
    const float ra = r[0], rb = r[1], rc = r[4], rd = r[5], rx = r[12], ry = r[13];
    const float u[4] = {0, 1, 0, 1};
    const float v[4] = {1, 1, 0, 0};
    const float cornerX[4] = {-1, 1, -1, 1};
    const float cornerY[4] = {-1, -1, 1, 1};
    auto* out = reinterpret_cast<float*>(_vertexData.data());
    uint16_t* indices = _indexData.data();
    size_t quad = 0;
    for (const auto& unit : _transforms) {
        const float* t = unit.second;
        for (size_t i = 0; i < unit.first; ++i, ++quad, t += 10) {
            // Rotation quaternion (t[3..6]) and scale (t[7], t[8]) into the 2 x 2 part.
            const float qx = t[3], qy = t[4], qz = t[5], qw = t[6];
            const float la = (1 - 2 * (qy * qy + qz * qz)) * t[7], lb = 2 * (qx * qy + qw * qz) * t[7];
            const float lc = 2 * (qx * qy - qw * qz) * t[8], ld = (1 - 2 * (qx * qx + qz * qz)) * t[8];
            const float wa = ra * la + rc * lb, wb = rb * la + rd * lb;
            const float wc = ra * lc + rc * ld, wd = rb * lc + rd * ld;
            const float wx = ra * t[0] + rc * t[1] + rx, wy = rb * t[0] + rd * t[1] + ry;
            for (int k = 0; k < 4; ++k) {
                out[0] = wa * cornerX[k] + wc * cornerY[k] + wx;
                out[1] = wb * cornerX[k] + wd * cornerY[k] + wy;
                out[2] = u[k];
                out[3] = v[k];
                std::memset(&out[4], 0xFF, 4);
                out += 5;
            }
            const auto first = static_cast<uint16_t>((quad % kQuadsPerDraw) * 4);
            const uint16_t quadIndices[6] = {first, static_cast<uint16_t>(first + 1), static_cast<uint16_t>(first + 2),
                                             static_cast<uint16_t>(first + 1), static_cast<uint16_t>(first + 3),
                                             static_cast<uint16_t>(first + 2)};
            std::memcpy(indices, quadIndices, sizeof(quadIndices));
            indices += 6;
        }
    }
}

void FrameScene::drawFloor()
{
    pellum2d::pmBindFramebuffer(GL_FRAMEBUFFER, _frameBuffer->getHandle());
    pellum2d::pmViewport(0, 0, kWidth, kHeight);
    glClearColor(kClearColor[0], kClearColor[1], kClearColor[2], kClearColor[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    buildQuads();
    pellum2d::pmBindBuffer(GL_ARRAY_BUFFER, _buffers[0]);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(_vertexData.size()), _vertexData.data());
    glBindVertexArray(_vertexArrays[0]);
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(_indexData.size() * 2), _indexData.data());
    glUseProgram(_program);
    glUniformMatrix4fv(_viewProjLocation, 1, GL_FALSE, _viewProj.m);
    glUniform1i(_textureLocation, 0);
    pellum2d::pmActiveTexture(GL_TEXTURE0);
    pellum2d::pmBindTexture(GL_TEXTURE_2D, _floorTexture);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    for (size_t d = 0; d < _vertexArrays.size(); ++d) {
        const size_t first = d * kQuadsPerDraw;
        const size_t quads = std::min(kQuadsPerDraw, _sprites - first);
        glBindVertexArray(_vertexArrays[d]);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(quads * 6), GL_UNSIGNED_SHORT,
                       reinterpret_cast<const void*>(first * 6 * 2));
    }
    glBindVertexArray(0);
    glFinish();
}

void FrameScene::floorFrame()
{
    moveSprites();
    drawFloor();
}

FrameScene::FloorState::FloorState()
{
    glGetIntegerv(GL_CURRENT_PROGRAM, &_program);
    pellum2d::pmActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &_texture);
}

FrameScene::FloorState::~FloorState()
{
    glUseProgram(static_cast<GLuint>(_program));
    pellum2d::pmActiveTexture(GL_TEXTURE0);
    pellum2d::pmBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(_texture));
}

void FrameScene::splitFrame(Stages* stages)
{
    // The steps of RenderFlow::render with a camera, one by one. Time inside the timed GL calls
    // (of every thread meanwhile) goes to the GL submission; outside them a stage gets the main
    // thread's time, and the time of the process's other threads meanwhile (the software
    // driver's rasteriser threads working on draws already submitted, the matrix pass's worker,
    // V8's helpers) is counted on its own. The driver starts rasterising before the frame's
    // glFinish once the draws submitted fill its scene (100,000 sprites do): taken with the
    // process's time, that work would land in whatever stage the main thread is in then.
    double last = processSeconds();
    double lastThread = threadSeconds();
    double glBefore = 0;
    double glThreadBefore = 0;
    g_glSeconds = 0;
    g_glThreadSeconds = 0;
    g_timeGL = true;
    auto stage = [&](double* into) {
        const double now = processSeconds();
        const double nowThread = threadSeconds();
        const double gl = g_glSeconds - glBefore;
        const double glThread = g_glThreadSeconds - glThreadBefore;
        const double mainThread = nowThread - lastThread - glThread;
        if (into != nullptr) *into += mainThread;
        stages->gl += gl;
        stages->otherThreads += now - last - gl - (into != nullptr ? mainThread : 0);
        glBefore = g_glSeconds;
        glThreadBefore = g_glThreadSeconds;
        last = now;
        lastThread = nowThread;
    };
    moveSprites();
    stage(&stages->script);
    pellum2d::middleware::MiddlewareManager* middleware = pellum2d::middleware::MiddlewareManager::getInstance();
    middleware->update(kDeltaTime);
    _flow->calculateMatrices();
    stage(&stages->matrices);
    ModelBatcher* batcher = _flow->getBatcher();
    batcher->startBatch();
    middleware->render(kDeltaTime);
    NodeProxy::_globalRenderOrder = 0;
    _root->_traversal(_root, batcher, _scene.get());
    batcher->terminateBatch();
    stage(&stages->batching);
    _forward->renderCamera(_camera, _scene.get());
    stage(&stages->renderer);
    glFinish();
    stage(nullptr);
    g_timeGL = false;
}

std::vector<uint8_t> FrameScene::readTarget() const
{
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    pellum2d::pmBindFramebuffer(GL_FRAMEBUFFER, _frameBuffer->getHandle());
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

bool FrameScene::checkFrames()
{
    makeCurrent();
    moveSprites();
    _device->resetDrawCalls();
    _flow->render(_root, kDeltaTime, _camera);
    const size_t draws = static_cast<size_t>(_device->getDrawCalls());
    const std::vector<uint8_t> ours = readTarget();
    {
        FloorState state;
        drawFloor();
    }
    const std::vector<uint8_t> floor = readTarget();
    size_t drawn = 0;
    size_t different = 0;
    const uint8_t clear[4] = {static_cast<uint8_t>(kClearColor[0] * 255 + 0.5f),
                              static_cast<uint8_t>(kClearColor[1] * 255 + 0.5f),
                              static_cast<uint8_t>(kClearColor[2] * 255 + 0.5f), 255};
    for (size_t p = 0; p < ours.size(); p += 4) {
        bool background = true;
        bool same = true;
        for (size_t c = 0; c < 4; ++c) {
            background = background && std::abs(ours[p + c] - clear[c]) <= 1;
            same = same && std::abs(ours[p + c] - floor[p + c]) <= 1;
        }
        drawn += background ? 0 : 1;
        different += same ? 0 : 1;
    }
    const size_t expectedDraws = (_sprites + kQuadsPerDraw - 1) / kQuadsPerDraw;
    printf("%zu sprites: %zu draw calls, %zu pixels drawn, %zu pixels differ between ours and the floor\n", _sprites,
           draws, drawn, different);
    // Sprites overlap, but most of their 4 pixels each are seen; rounding may move an edge pixel.
    if (draws != expectedDraws || drawn < _sprites || different * 1000 > drawn) {
        fprintf(stderr, "bench_frame: expected %zu draw calls and the same picture on both sides\n", expectedDraws);
        return false;
    }
    return true;
}

std::vector<std::unique_ptr<FrameScene>> g_scenes;

FrameScene* sceneOf(const benchmark::State& state)
{
    for (auto& scene : g_scenes) {
        if (scene->sprites() == static_cast<size_t>(state.range(0))) return scene.get();
    }
    return nullptr;
}

void BM_Frame(benchmark::State& state)
{
    FrameScene* scene = sceneOf(state);
    scene->makeCurrent();
    for (int i = 0; i < kWarmUpFrames; ++i) scene->ourFrame();
    for (auto _ : state) scene->ourFrame();
}

void BM_FrameFloor(benchmark::State& state)
{
    FrameScene* scene = sceneOf(state);
    FrameScene::FloorState saved;
    for (int i = 0; i < kWarmUpFrames; ++i) scene->floorFrame();
    for (auto _ : state) scene->floorFrame();
}

// Pairs registered side by side, so that a round runs each pair's two cases one after the other.
#define FRAME_CASE(function, sprites)                                                                                 \
    BENCHMARK(function)->Arg(sprites)->Iterations(kFrames)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->Apply( \
        pellum2d::bench::repeated)
FRAME_CASE(BM_Frame, 10000);
FRAME_CASE(BM_FrameFloor, 10000);
FRAME_CASE(BM_Frame, 50000);
FRAME_CASE(BM_FrameFloor, 50000);

void printStages(FrameScene& scene)
{
    scene.makeCurrent();
    FrameScene::Stages stages;
    for (int i = 0; i < kWarmUpFrames; ++i) scene.ourFrame();
    for (int i = 0; i < kFrames; ++i) scene.splitFrame(&stages);
    const double total = stages.total();
    auto part = [&](const char* name, double seconds, const char* tail) {
        printf("%s %.3f ms (%.1f%%)%s", name, seconds * 1e3 / kFrames, 100 * seconds / total, tail);
    };
    printf("ours at %zu sprites, per frame by stage: ", scene.sprites());
    part("script", stages.script, ", ");
    part("matrix pass", stages.matrices, ", ");
    part("batching", stages.batching, ", ");
    part("renderer", stages.renderer, ", ");
    part("GL submission", stages.gl, ", ");
    part("other threads outside GL calls", stages.otherThreads, "");
    printf("; total %.3f ms\n", total * 1e3 / kFrames);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    std::unique_ptr<pellum2d::GLContextLinux> context = pellum2d::bench::headlessContext("bench_frame");
    if (!context) return 1;
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    engine->addRegisterCallback([](se::Object*) { return true; });
    if (!engine->start() || !engine->evalString(kScript)) {
        fprintf(stderr, "bench_frame: the script engine did not start\n");
        return 1;
    }
    DeviceGraphics* device = DeviceGraphics::getInstance();
    // 100,000 sprites only for the stages: past about 70,000 the software driver starts
    // rasterising before the frame's end (see splitFrame).
    for (size_t sprites : {10000, 50000, 100000}) {
        g_scenes.emplace_back(new FrameScene(sprites));
        if (!g_scenes.back()->build(device) || !g_scenes.back()->checkFrames()) {
            fprintf(stderr, "bench_frame: the scene of %zu sprites could not be built or drawn\n", sprites);
            return 1;
        }
    }

    using pellum2d::bench::BenchRatio;
    using pellum2d::bench::Clock;
    BenchRatio ratio("bench_frame", "BM_Frame/10000", "BM_FrameFloor/10000");
    // Every case draws 20 frames before it measures, and a round at 50,000 sprites takes most of
    // a minute: no warm-up round, and the fewest rounds that give a ratio.
    ratio.setWarmUpRound(false);
    ratio.setRounds(pellum2d::bench::kMinRounds);
    ratio.run();
    for (const char* sprites : {"10000", "50000"}) {
        const std::string ours = std::string("BM_Frame/") + sprites;
        const std::string floor = std::string("BM_FrameFloor/") + sprites;
        // A pair left out by --benchmark_filter has no times.
        if (ratio.median(ours.c_str(), Clock::Cpu) < 0) continue;
        printf("%s sprites: ours %.3f ms per frame, floor %.3f ms per frame (CPU time, all threads)\n", sprites,
               ratio.median(ours.c_str(), Clock::Cpu), ratio.median(floor.c_str(), Clock::Cpu));
        const std::string text = std::string("ours / floor at ") + sprites + " sprites (target at most 1.5)";
        ratio.printRatio(text.c_str(), ours.c_str(), floor.c_str(), Clock::Cpu);
    }
    for (auto& scene : g_scenes) printStages(*scene);

    g_scenes.clear();
    pellum2d::middleware::MiddlewareManager::destroyInstance();
    engine->cleanup();
    DeviceGraphics::destroy();
    return ratio.finish();
}
