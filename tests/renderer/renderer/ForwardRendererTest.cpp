// The base and forward renderers: stage numbering, the record pool, the stage split, properties
// and texture units, light defines and uniforms, and whole frames drawn through GL and read
// back (transparent order, camera order, masks, shadow maps).
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "GfxTestSupport.h"
#include "SceneTestSupport.h"
#include "math/PMColor.h"
#include "renderer/renderer/PMRenderer.h"

namespace pellum2d {
namespace test {
namespace {

using renderer::BaseRenderer;
using renderer::Camera;
using renderer::Config;
using renderer::Effect;
using renderer::EffectVariant;
using renderer::ForwardRenderer;
using renderer::Light;
using renderer::Model;
using renderer::Pass;
using renderer::ProgramLib;
using renderer::RecyclePool;
using renderer::Scene;
using renderer::StageItem;
using renderer::StencilManager;
using renderer::View;
using Parameter = renderer::Technique::Parameter;
using Type = Parameter::Type;
using ShadowType = Light::ShadowType;

// Stage numbers live in static state and are handed out in order of first registration. The
// expected ids hold only if nothing in the same process has added a stage before.
TEST(ConfigTest, StageBitsByName)
{
    Config::addStage("opaque");
    Config::addStage("transparent");
    Config::addStage("opaque");
    struct Case {
        const char* name;
        int32_t id;
    } cases[] = {{"opaque", 1}, {"transparent", 2}, {"never added", -1}};
    for (const Case& c : cases) EXPECT_EQ(Config::getStageID(c.name), c.id) << c.name;
    // The unknown name has id -1, which has all bits set, so it must be left out and not merged
    // in: 1 | 2 = 3.
    EXPECT_EQ(Config::getStageIDs({"opaque", "never added", "transparent"}), 3u);
    EXPECT_EQ(Config::getStageIDs({}), 0u);

    // Stages 3 to 32 take the remaining bits; the 33rd starts over at bit 0.
    for (int i = 3; i <= 32; ++i) Config::addStage("stage" + std::to_string(i));
    // The repeated "opaque" took no bit, so stage32 is the 32nd distinct name and gets bit 31,
    // which as a signed 32-bit value is INT32_MIN.
    EXPECT_EQ(Config::getStageID("stage32"), INT32_MIN);
    Config::addStage("stage33");
    EXPECT_EQ(Config::getStageID("stage33"), 1);
    // Bit 31 for stage32, bit 0 for stage33 and bit 1 for transparent give 0x80000003. After the
    // wrap, stage33 and opaque share a bit and can't be told apart by mask.
    EXPECT_EQ(Config::getStageIDs({"stage32", "stage33", "transparent"}), 0x80000003u);
}

TEST(RecyclePoolTest, GrowsToTwiceItsSizeAndKeepsRecords)
{
    // The pool makes its records through the given function, eight at first. The ninth add doubles
    // the capacity and returns a record nobody has written to, with the view's initial depth of 1.
    RecyclePool<View> pool([] { return new View(); }, 8);
    for (int i = 0; i < 8; ++i) pool.add()->depth = 100 + i;
    EXPECT_EQ(pool.getCapacity(), 8u);
    View* ninth = pool.add();
    EXPECT_EQ(pool.getCapacity(), 16u);
    EXPECT_EQ(pool.getLength(), 9u);
    EXPECT_EQ(ninth->depth, 1);
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(pool.getData(i)->depth, 100 + static_cast<int>(i));

    // A reset keeps the records and their contents for the next user.
    pool.reset();
    EXPECT_EQ(pool.getLength(), 0u);
    // The first record comes back with its old depth of 100, so whoever takes a record from the
    // pool must set all the fields it relies on.
    EXPECT_EQ(pool.add()->depth, 100);
    // Indices are checked against the length in use, not the capacity. Record 1 still exists in
    // memory after the reset, yet asking for it warns and returns null.
    const std::string out = captureStdout([&] { EXPECT_EQ(pool.getData(1), nullptr); });
    EXPECT_EQ(out, "W/renderer (66): Failed to get data 1, index not found.\n");
}

TEST(ForwardRendererOrderTest, MorePassesFirstThenFarthestFirst)
{
    // Null passes are enough because the comparison needs their number and the sort key, and never
    // looks into a pass.
    auto item = [](size_t passes, int32_t key) {
        StageItem s;
        s.passes.assign(passes, nullptr);
        s.sortKey = key;
        return s;
    };
    struct Case {
        StageItem a, b;
        bool aFirst;
    } cases[] = {
        {item(1, 10), item(1, 2), true},
        {item(1, 2), item(1, 10), false},
        {item(1, -3), item(1, -5), true},
        {item(1, 4), item(1, 4), false},
        {item(2, 0), item(1, 10), true},
        {item(1, 100), item(2, -100), false},
    };
    // More passes win whatever the key, so two passes with key -100 go before one with 100. For
    // equal counts the larger key goes first. Equal items must give false both ways, as a sort
    // needs a strict ordering.
    for (const Case& c : cases) {
        EXPECT_EQ(ForwardRenderer::compareItems(c.a, c.b), c.aFirst)
            << c.a.passes.size() << "/" << c.a.sortKey << " vs " << c.b.passes.size() << "/" << c.b.sortKey;
    }
}

// The vertices carry x and y alone; a model's depth comes from its world matrix, which is why
// addModel takes z separately.
const char* kVert = R"(
attribute vec2 a_position;
uniform mat4 pm_matViewProj;
uniform mat4 pm_matWorld;
void main() { gl_Position = pm_matViewProj * pm_matWorld * vec4(a_position, 0.0, 1.0); }
)";

// Shadow casters are drawn with the light's matrix: the shadow stage sends no view uniforms.
const char* kCasterVert = R"(
attribute vec2 a_position;
uniform mat4 pm_shadow_map_lightViewProjMatrix;
uniform mat4 pm_matWorld;
void main() { gl_Position = pm_shadow_map_lightViewProjMatrix * pm_matWorld * vec4(a_position, 0.0, 1.0); }
)";

// Paints the plain colour of the pass property u_color, so a pixel read back tells which pass drew
// it. Both templates share this shader.
const char* kFrag = R"(
precision mediump float;
uniform vec4 u_color;
void main() { gl_FragColor = u_color; }
)";

// Filled by position in the tests, as {stage, colour, blend, program}, so the order of the fields
// matters. Leaving out the last two gives an opaque draw with the "solid" program.
struct PassSpec {
    std::string stage;
    Color4F color;
    bool blend = false;
    std::string program = "solid";
};

// Renderers over the 64x64 target of the device tests, with a shader template "solid" that
// draws geometry in world space in the colour of its property u_color.
class RendererTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        _templates.resize(2);
        _templates[0].name = "solid";
        _templates[0].vert = kVert;
        _templates[0].frag = kFrag;
        _templates[1].name = "caster";
        _templates[1].vert = kCasterVert;
        _templates[1].frag = kFrag;
        _forward = new ForwardRenderer();
        // No default texture is passed, so a texture property without a value has nothing to fall
        // back on in this renderer.
        _forward->init(_device, _templates, nullptr, kSize, kSize);
        _scene.reset(new Scene());
    }
    void TearDown() override
    {
        // The scene was given plain pointers to the models in _models, so it goes first, and the
        // renderer is released while the device is still set up.
        _scene.reset();
        _models.clear();
        _forward->release();
        resetGLState();
        DeviceTest::TearDown();
    }

    // A variant of an effect with one pass per spec.
    static EffectVariant* newVariant(const std::vector<PassSpec>& specs, bool castShadow = false)
    {
        Vector<Pass*> passes;
        for (const PassSpec& spec : specs) {
            Pass::Properties properties;
            // Four floats with a count of 1 make one vec4 element.
            const float color[4] = {spec.color.r, spec.color.g, spec.color.b, spec.color.a};
            properties.emplace(renderer::nameHash("u_color"), Parameter("u_color", Type::FLOAT4, color, 1));
            ValueMap defines;
            // The define belongs to the pass, and the shadow map test uses it to tell casters from
            // other geometry in the same stage.
            if (castShadow) defines.emplace("PM_CASTING_SHADOW", Value(true));
            auto* pass = new Pass(spec.program, properties, defines);
            pass->setStage(spec.stage);
            // Culling is off so that the quads show whatever their winding; the default state
            // culls one side.
            pass->setCullMode(renderer::CullMode::NONE);
            if (spec.blend) {
                // Colour is mixed by source alpha, while alpha uses ONE and ONE_MINUS_SRC_ALPHA. A
                // source alpha of 0.5 over an opaque target gives 0.5 + 1 * 0.5 = 1, so blended
                // pixels read back with alpha 255.
                pass->setBlend(true, renderer::BlendOp::ADD, renderer::BlendFactor::SRC_ALPHA,
                               renderer::BlendFactor::ONE_MINUS_SRC_ALPHA, renderer::BlendOp::ADD,
                               renderer::BlendFactor::ONE, renderer::BlendFactor::ONE_MINUS_SRC_ALPHA, 0xFFFFFFFF);
            }
            passes.pushBack(pass);
            pass->release();
        }
        auto* technique = new renderer::Technique("main", passes);
        Vector<renderer::Technique*> techniques;
        techniques.pushBack(technique);
        technique->release();
        Owned<Effect> effect(new Effect());
        effect->init(techniques);
        // The local effect reference ends with this function; the variant's own reference keeps
        // the effect alive. The caller owns the returned variant.
        return new EffectVariant(effect.get());
    }

    // A model drawing the rectangle x0..x1, y0..y1 at depth z, added to the scene.
    Model* addModel(float x0, float y0, float x1, float y1, float z, const std::vector<PassSpec>& specs,
                    bool castShadow = false, int32_t cullingMask = 1)
    {
        // The model stays owned by _models, and the scene and the caller get a plain pointer. That
        // pointer is valid until _models is cleared.
        _models.emplace_back(new Model());
        Model* model = _models.back().get();
        // The vertex colours are white but never reach the screen, as the shaders read a_position
        // alone. The buffer's local reference is dropped on return, so the input assembler must
        // hold its own.
        Owned<renderer::VertexBuffer> buffer(newColorBuffer(quad(x0, y0, x1, y1, {255, 255, 255, 255})));
        renderer::InputAssembler ia;
        ia.setVertexBuffer(buffer.get());
        model->setInputAssembler(ia);
        Owned<EffectVariant> variant(newVariant(specs, castShadow));
        model->setEffect(variant.get());
        Mat4::createTranslation(Vec3(0, 0, z), &model->_worldMatrix);
        model->_cullingMask = cullingMask;
        _scene->addModel(model);
        return model;
    }

    // An orthographic camera at the origin looking along -z over world -1..1 in x and y, drawing
    // into the test target.
    Camera* newCamera(const std::vector<std::string>& stages, Color4F clear = Color4F(0, 0, 0, 1))
    {
        auto* camera = new Camera();
        camera->setType(1);
        camera->setOrthoHeight(1);
        camera->setFrameBuffer(_frameBuffer);
        camera->setStages(stages);
        camera->setColor(clear.r, clear.g, clear.b, clear.a);
        camera->setStencil(0);
        // Colour, depth and stencil are all cleared before the camera draws, so the mask tests
        // start a frame from stencil 0. A test that draws one camera over another has to switch
        // this off.
        camera->setClearFlags(renderer::CLEAR_COLOR | renderer::CLEAR_DEPTH | renderer::CLEAR_STENCIL);
        return camera;
    }

    // Reads the value last stored in the device under the name's hash, not one from GL. A uniform
    // that was never set gives null, so check the pointer before indexing where that can happen.
    const float* uniform(const char* name) const
    {
        const auto* u = _device->getUniform(renderer::nameHash(name));
        return u ? static_cast<const float*>(u->value) : nullptr;
    }

    std::vector<ProgramLib::Template> _templates;
    ForwardRenderer* _forward = nullptr;
    std::unique_ptr<Scene> _scene;
    // Held by unique_ptr so that a model's address stays the same when the vector grows; the scene
    // and the tests keep plain pointers to them.
    std::vector<std::unique_ptr<Model>> _models;
};

// Records which stage callbacks ran with which items.
class StageSplitTest : public RendererTest {
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        // A base renderer beside the inherited forward one, on the same device, whose stage
        // callbacks the test supplies itself.
        _base = new BaseRenderer();
        _base->init(_device, _templates);
        for (const char* stage : {"opaque", "transparent"}) {
            _base->registerStage(stage, [this, stage](const View&, std::vector<StageItem>& items) {
                // Builds one line per callback: the stage name, then a bracket per item holding
                // the first letter of each pass's stage. Two items with one opaque pass each give
                // "opaque [o] [o]".
                std::string entry = stage;
                for (const StageItem& item : items) {
                    entry += " [";
                    for (const Pass* pass : item.passes) entry += pass->getStage().substr(0, 1);
                    entry += "]";
                }
                _calls.push_back(entry);
            });
        }
        // The first registration of a name stays.
        _base->registerStage("opaque", [this](const View&, std::vector<StageItem>&) { _calls.push_back("late"); });
    }
    void TearDown() override
    {
        _base->release();
        RendererTest::TearDown();
    }

    // The culling mask is matched by common bits with the model's mask: a view mask of 3 accepts
    // models with mask 1 and mask 2.
    View viewOf(const std::vector<std::string>& stages, int32_t cullingMask = 1)
    {
        View view;
        view.rect.setRect(0, 0, kSize, kSize);
        view.frameBuffer = _frameBuffer;
        view.stages = stages;
        view.cullingMask = cullingMask;
        return view;
    }

    BaseRenderer* _base = nullptr;
    std::vector<std::string> _calls;
};

TEST_F(StageSplitTest, PassesGoToTheStagesOfTheView)
{
    // This model has a pass in both stages and must be split: each callback gets an item holding
    // just the pass of its own stage. The second model is in a stage no view asks for, the third
    // is visible to mask bit 2.
    addModel(-1, -1, 1, 1, -1, {{"transparent", {1, 0, 0, 1}}, {"opaque", {0, 1, 0, 1}}});
    addModel(-1, -1, 1, 1, -1, {{"shadowcast", {0, 0, 1, 1}}});
    addModel(-1, -1, 1, 1, -1, {{"opaque", {0, 0, 1, 1}}}, false, 2);

    struct Case {
        std::vector<std::string> stages;
        int32_t cullingMask;
        std::vector<std::string> calls;
    } cases[] = {
        {{"opaque", "transparent"}, 1, {"opaque [o]", "transparent [t]"}},
        {{"transparent", "opaque"}, 1, {"transparent [t]", "opaque [o]"}},
        {{"opaque", "opaque"}, 1, {"opaque [o]", "opaque [o]"}},
        {{"opaque"}, 3, {"opaque [o] [o]"}},
        {{"opaque"}, 4, {"opaque"}},
        {{"nobody", "transparent"}, 1, {"transparent [t]"}},
    };
    // Stages run in the view's order, and a repeated one runs twice. Mask 4 matches no model, yet
    // the callback still runs with an empty list. A stage nobody registered is passed over, and
    // the next one still runs.
    for (const Case& c : cases) {
        _calls.clear();
        _base->render(viewOf(c.stages, c.cullingMask), _scene.get());
        EXPECT_EQ(_calls, c.calls) << c.stages.front() << " mask " << c.cullingMask;
    }
}

TEST_F(StageSplitTest, APassWithoutProgramIsSkipped)
{
    // The base renderer sends no view uniforms: the quad is drawn in clip space.
    _device->setUniformMat4(BaseRenderer::pm_matViewProj, Mat4::IDENTITY);
    // Both passes belong to one item. The first names a program without a template, so the draw
    // has to step over it and go on to the green pass instead of giving up the whole item.
    addModel(-1, -1, 1, 1, 0, {{"solo", {1, 0, 0, 1}, false, "missing"}, {"solo", {0, 1, 0, 1}}});
    _base->registerStage("solo", [this](const View&, std::vector<StageItem>& items) {
        for (const StageItem& item : items) _base->draw(item);
    });
    // The counter is cleared first so that the expected 1 counts this render alone: two passes,
    // one of them skipped.
    _device->resetDrawCalls();
    _base->render(viewOf({"solo"}), _scene.get());
    EXPECT_EQ(_device->getDrawCalls(), 1);
    EXPECT_TRUE(near(readPixel(32, 32), {0, 255, 0, 255}));
}

TEST_F(StageSplitTest, PropertiesWithoutValuesAndTextureUnits)
{
    // A vector without value goes out as zeros.
    const float ones[4] = {1, 1, 1, 1};
    // Stores ones beforehand, so the zeros read back can only have been sent by setProperty and
    // are not left over from an empty uniform.
    _device->setUniformfv(renderer::nameHash("u_vec"), 4, ones, 1);
    Parameter vec("u_vec", Type::FLOAT4);
    _base->setProperty(vec);
    const float* sent = uniform("u_vec");
    ASSERT_NE(sent, nullptr);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(sent[i], 0.0f);

    // Without a default texture an empty texture property has nothing to bind.
    Parameter texture("u_tex", Type::TEXTURE_2D);
    std::string out = captureStdout([&] { _base->setProperty(texture); });
    EXPECT_EQ(out, "W/renderer (225): Failed to set technique property u_tex, value not found\n");
    out = captureStdout([&] { _base->setProperty(Parameter("u_what", Type::UNKNOWN)); });
    EXPECT_EQ(out, "W/renderer (209): Failed to set technique property, type unknown\n");

    // With one, it is bound to the next unit.
    Owned<renderer::Texture2D> fallback(newTargetTexture(_device, 4, 4));
    Owned<BaseRenderer> withDefault(new BaseRenderer());
    withDefault->init(_device, _templates, fallback.get());
    // Takes unit 0, so the fallback texture has to land on unit 1. Without this step the test
    // couldn't tell the next free unit from a fixed unit 0.
    withDefault->allocTextureUnit();
    withDefault->setProperty(texture);
    EXPECT_EQ(_device->getNextState()->getTexture(1), fallback.get());

    // Units run past the GPU's limit with a warning; a draw hands them out from 0 again.
    const int limit = _device->getCapacity().maxTextureUnits;
    // Counting from 0 also shows that the failed texture property above used up no unit.
    for (int i = 0; i < limit; ++i) EXPECT_EQ(_base->allocTextureUnit(), i);
    // With the units 0 to limit - 1 gone, the next request warns but still returns the number
    // limit instead of failing.
    out = captureStdout([&] { EXPECT_EQ(_base->allocTextureUnit(), limit); });
    EXPECT_EQ(out, "W/renderer (376): Trying to use " + std::to_string(limit) +
                       " texture uints while this GPU only supports " + std::to_string(limit) + "\n");
    addModel(-1, -1, 1, 1, -1, {{"solo", {0, 1, 0, 1}}});
    _base->registerStage("solo", [this](const View&, std::vector<StageItem>& items) {
        for (const StageItem& item : items) _base->draw(item);
    });
    // The drawn pass has no textures, so the counter that stood past the limit is back at 0 after
    // the draw.
    _base->render(viewOf({"solo"}), _scene.get());
    EXPECT_EQ(_base->allocTextureUnit(), 0);
}

TEST_F(RendererTest, TimeUniformAccumulatesFrames)
{
    // The scene has no camera, yet every frame updates the time: total seconds, last delta, frame
    // count and 0. Eleven frames of 0.016 give 0.176, 0.016 and 11.
    for (int i = 0; i < 11; ++i) _forward->render(_scene.get(), 0.016f);
    const float* time = uniform("pm_time");
    ASSERT_NE(time, nullptr);
    EXPECT_NEAR(time[0], 0.176f, 1e-5f);
    EXPECT_NEAR(time[1], 0.016f, 1e-7f);
    EXPECT_EQ(time[2], 11.0f);
    EXPECT_EQ(time[3], 0.0f);

    // One camera alone does not advance the time.
    Owned<Camera> camera(newCamera({"opaque"}));
    _forward->renderCamera(camera.get(), _scene.get());
    EXPECT_EQ(_forward->getTime()[2], 11.0f);
    // A frame with a delta of 0 leaves the total at 0.176 but still raises the frame count to 12.
    _forward->render(_scene.get(), 0);
    EXPECT_NEAR(uniform("pm_time")[0], 0.176f, 1e-5f);
    EXPECT_EQ(uniform("pm_time")[2], 12.0f);
}

// Returns -100 for a define that isn't there, a value none of the tests expects, so a missing
// define can't pass for a real 0.
int definedInt(const ForwardRenderer& renderer, const std::string& name)
{
    auto found = renderer.getDefines().find(name);
    return found == renderer.getDefines().end() ? -100 : found->second.asInt();
}

// The caller owns the one reference of the new light. A scene is given the plain pointer, so keep
// the light in an Owned or release it by hand.
Light* newLight(int type, ShadowType shadow, uint32_t resolution = 16)
{
    auto* light = new Light();
    light->setType(type);
    light->setShadowResolution(resolution);
    light->setShadowType(shadow);
    return light;
}

TEST_F(RendererTest, LightDefinesAndKey)
{
    EXPECT_EQ(definedInt(*_forward, "PM_NUM_LIGHTS"), 0);
    EXPECT_EQ(definedInt(*_forward, "PM_NUM_SHADOW_LIGHTS"), 0);
    Owned<Light> plain(newLight(1, ShadowType::NONE));
    Owned<Light> caster(newLight(0, ShadowType(1)));
    _scene->addLight(plain.get());
    _scene->addLight(caster.get());
    _forward->render(_scene.get(), 0);
    // The caster moves to the front although it was added last. The key is type and shadow for
    // each light, then the two counts: "01" for the caster, "10" for the plain light, "2" lights
    // and "1" shadow light make "011021".
    EXPECT_EQ(_forward->getDefinesKey(), "011021");
    // This is the plain std::hash of the key, without the combineHash step that a pass applies to
    // its own defines.
    EXPECT_EQ(_forward->getDefinesHash(), std::hash<std::string>{}("011021"));
    struct Case {
        const char* name;
        int value;
    } cases[] = {{"PM_LIGHT_0_TYPE", 0}, {"PM_SHADOW_0_TYPE", 1}, {"PM_LIGHT_1_TYPE", 1},
                 {"PM_SHADOW_1_TYPE", 0}, {"PM_NUM_LIGHTS", 2},   {"PM_NUM_SHADOW_LIGHTS", 1}};
    for (const Case& c : cases) EXPECT_EQ(definedInt(*_forward, c.name), c.value) << c.name;

    // A frame without lights keeps them; it sends no light uniforms and no shadow lights.
    Owned<Camera> camera(newCamera({"opaque"}));
    _scene->addCamera(camera.get());
    _scene->removeLight(plain.get());
    _scene->removeLight(caster.get());
    // Plants a value no light would send. If the colour still reads 7 after the frame, no light
    // uniforms went out.
    const float marker[4] = {7, 7, 7, 7};
    _device->setUniformfv(BaseRenderer::pm_lightColor, 4, marker, 1);
    addModel(-1, -1, 1, 1, -1, {{"opaque", {0, 1, 0, 1}}});
    _forward->render(_scene.get(), 0);
    EXPECT_EQ(_forward->getDefinesKey(), "011021");
    EXPECT_EQ(definedInt(*_forward, "PM_NUM_LIGHTS"), 2);
    EXPECT_TRUE(_forward->getLights().empty());
    EXPECT_EQ(uniform("pm_lightColor")[0], 7.0f);
    ASSERT_NE(_device->getUniform(BaseRenderer::pm_shadow_info), nullptr);
    // The shadow info is sent even without shadow lights, with a count of 0, so that no entries of
    // the earlier frame remain in use.
    EXPECT_EQ(_device->getUniform(BaseRenderer::pm_shadow_info)->count, 0u);
}

TEST_F(RendererTest, SixLightsAndThreeShadowCasters)
{
    // Lights are reference counted, so the deleter calls release instead of delete.
    std::vector<std::unique_ptr<Light, void (*)(Light*)>> lights;
    auto add = [&](int type, ShadowType shadow) {
        lights.emplace_back(newLight(type, shadow), [](Light* l) { l->release(); });
        _scene->addLight(lights.back().get());
        return lights.back().get();
    };
    Light* p0 = add(1, ShadowType::NONE);
    Light* a = add(0, ShadowType(1));
    Light* p1 = add(2, ShadowType::NONE);
    Light* b = add(2, ShadowType(2));
    Light* c = add(0, ShadowType(1));
    Light* p2 = add(1, ShadowType::NONE);
    // Gives each light a range of its own, 10 to 15 in scene order, so that the uniforms below
    // show which light stands in which place.
    for (size_t i = 0; i < lights.size(); ++i) lights[i]->setRange(10.0f + static_cast<float>(i));
    b->setSpotExp(2);

    Owned<Camera> camera(newCamera({"opaque"}));
    _scene->addCamera(camera.get());
    addModel(-1, -1, 1, 1, -1, {{"opaque", {0, 1, 0, 1}}});
    _forward->render(_scene.get(), 0);

    // Each caster is put in front of those found before, which turns a, b, c into c, b, a. The
    // lights without shadow follow in scene order.
    const std::vector<Light*> expectedLights = {c, b, a, p0, p1, p2};
    ASSERT_EQ(_forward->getLights().size(), expectedLights.size());
    for (size_t i = 0; i < expectedLights.size(); ++i) EXPECT_EQ(_forward->getLights().at(i), expectedLights[i]) << i;
    // Only two of the three casters become shadow lights. They are b and a, the ones found first,
    // although c leads the full light list.
    ASSERT_EQ(_forward->getShadowLights().size(), 2u);
    EXPECT_EQ(_forward->getShadowLights().at(0), b);
    EXPECT_EQ(_forward->getShadowLights().at(1), a);

    // The type defines cover all six lights, while the light count below stops at four.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(definedInt(*_forward, "PM_LIGHT_" + std::to_string(i) + "_TYPE"), expectedLights[i]->getType());
    }
    EXPECT_EQ(definedInt(*_forward, "PM_NUM_LIGHTS"), 4);
    EXPECT_EQ(definedInt(*_forward, "PM_NUM_SHADOW_LIGHTS"), 2);

    // The light uniforms carry the first four: ranges, and the spot values of the spot light.
    const auto* positions = _device->getUniform(BaseRenderer::pm_lightPositionAndRange);
    ASSERT_NE(positions, nullptr);
    EXPECT_EQ(positions->count, 4u);
    const float* pr = static_cast<const float*>(positions->value);
    // Each light takes four floats, with the range in the last one. The sorted order c, b, a, p0
    // therefore gives 14, 13, 11 and 10.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(pr[4 * i + 3], expectedLights[i]->getRange()) << i;
    const float* directions = uniform("pm_lightDirection");
    const float* colors = uniform("pm_lightColor");
    // Entry 1 is b, the spot light with a shadow: the fourth float carries its angle in the
    // direction array and its exponent, 2, in the colour array. For c and p0, which aren't spot
    // lights, that place holds 0.
    EXPECT_FLOAT_EQ(directions[4 * 1 + 3], b->getSpotAngleUniform());
    EXPECT_FLOAT_EQ(colors[4 * 1 + 3], 2.0f);
    EXPECT_EQ(directions[4 * 0 + 3], 0.0f);
    EXPECT_EQ(colors[4 * 3 + 3], 0.0f);

    // Three shadow views come first, in the order the casters were found, then the camera's.
    ASSERT_EQ(_forward->getViews()->getLength(), 4u);
    EXPECT_EQ(_forward->getViews()->getData(0)->frameBuffer, a->getShadowFrameBuffer());
    EXPECT_EQ(_forward->getViews()->getData(1)->frameBuffer, b->getShadowFrameBuffer());
    EXPECT_EQ(_forward->getViews()->getData(2)->frameBuffer, c->getShadowFrameBuffer());
    EXPECT_EQ(_forward->getViews()->getData(3)->frameBuffer, _frameBuffer);
    // The third caster still gets a view and a map of its own, so it is drawn for but not sampled.
    EXPECT_NE(c->getShadowMap(), nullptr);
    // The item was drawn with the maps of the two bound lights; C's is never bound.
    EXPECT_EQ(_device->getCurrentState()->getTexture(0), b->getShadowMap());
    EXPECT_EQ(_device->getCurrentState()->getTexture(1), a->getShadowMap());
    // The scene's models are dropped after the frame.
    EXPECT_TRUE(_scene->getModels().empty());

    // One camera alone: the shadow views still come first.
    _forward->renderCamera(camera.get(), _scene.get());
    ASSERT_EQ(_forward->getViews()->getLength(), 4u);
    EXPECT_EQ(_forward->getViews()->getData(0)->frameBuffer, a->getShadowFrameBuffer());
    EXPECT_EQ(_forward->getViews()->getData(3)->frameBuffer, _frameBuffer);
}

TEST_F(RendererTest, UnsupportedShadowLightTypeWarns)
{
    // Type 7 is none of the types the other tests use. The scene has no camera, so the warning has
    // to come from preparing the light's shadow view.
    Owned<Light> light(newLight(7, ShadowType(1)));
    _scene->addLight(light.get());
    const std::string out = captureStdout([&] { _forward->render(_scene.get(), 0); });
    EXPECT_EQ(out, "W/renderer (167): Shadow of this light type is not supported\n");
}

TEST_F(RendererTest, TransparentItemsDrawFarFirst)
{
    // Nodes live in script arrays, as the scene's nodes do.
    struct NodeFixture : scenetest::SceneTest {
        // A gtest fixture is abstract until it has a TestBody. The empty one lets this test hold
        // the fixture as a plain object, and in return it must call SetUp and TearDown itself.
        void TestBody() override {}
    } nodes;
    nodes.SetUp();
    scenetest::Unit u = nodes.addUnit(0, 2);
    renderer::NodeProxy* nearNode = nodes.attachProxy(u, 0, -1, "near");
    renderer::NodeProxy* farNode = nodes.attachProxy(u, 1, -1, "far");
    // The third number is z. The camera sits at the origin and looks along -z, so the node at -10
    // is farther away than the one at -2.
    u.setTransform(0, {0, 0, -2, 0, 0, 0, 1, 1, 1, 1});
    u.setTransform(1, {0, 0, -10, 0, 0, 0, 1, 1, 1, 1});

    Owned<Camera> camera(newCamera({"transparent"}));
    _scene->addCamera(camera.get());
    // The scene lists the near one first; the far one must still be drawn under it.
    auto frame = [&] {
        addModel(-1, -1, 1, 1, -2, {{"transparent", {0, 1, 0, 0.5f}, true}})->setNode(nearNode);
        addModel(-1, -1, 1, 1, -10, {{"transparent", {1, 0, 0, 0.5f}, true}})->setNode(farNode);
        _forward->render(_scene.get(), 0);
    };
    frame();
    // On black, red at half alpha gives (128, 0, 0), and green at half alpha over it gives (64,
    // 128, 0). The opposite order would give (128, 64, 0), so the pixel shows which was drawn
    // last.
    EXPECT_TRUE(near(readPixel(32, 32), {64, 128, 0, 255}, 4));

    // Swapping the nodes swaps the order.
    u.setTransform(0, {0, 0, -20, 0, 0, 0, 1, 1, 1, 1});
    _models.clear();
    frame();
    EXPECT_TRUE(near(readPixel(32, 32), {128, 64, 0, 255}, 4));

    // The models point at the nodes, so they are dropped before the node fixture is taken down.
    _models.clear();
    nodes.TearDown();
}

TEST_F(RendererTest, CamerasDrawInPriorityOrder)
{
    Owned<Camera> late(newCamera({"opaque"}));
    // The camera with the higher priority number is added first on purpose, so that insertion
    // order would give the wrong picture: the early camera's clear would wipe the red quad.
    late->setPriority(5);
    late->setClearFlags(0);
    late->setCullingMask(2);
    Owned<Camera> early(newCamera({"opaque"}, Color4F(0, 0, 1, 1)));
    early->setPriority(-1);
    _scene->addCamera(late.get());
    _scene->addCamera(early.get());
    // The late camera sees only the left half's red quad and clears nothing.
    addModel(-1, -1, 0, 1, -1, {{"opaque", {1, 0, 0, 1}}}, false, 2);
    _forward->render(_scene.get(), 0);
    EXPECT_TRUE(near(readPixel(16, 32), {255, 0, 0, 255}));
    EXPECT_TRUE(near(readPixel(48, 32), {0, 0, 255, 255}));
    // Rendering sorts the scene's own camera list, so index 0 is now the early camera although it
    // was added second.
    EXPECT_EQ(_scene->getCamera(0), early.get());
}

class MaskRenderTest : public RendererTest {
protected:
    void TearDown() override
    {
        // The stencil manager is one shared instance. Resetting it here keeps mask levels from
        // leaking into the next test, also when this one stops early.
        StencilManager::getInstance()->reset();
        RendererTest::TearDown();
    }

    // A model whose passes carry the manager's state for the current step.
    void step(float x0, float y0, float x1, float y1, Color4F color)
    {
        Model* model = addModel(x0, y0, x1, y1, -1, {{"opaque", color}});
        StencilManager::getInstance()->handleEffect(model->getEffect());
    }

    template <typename Fn>
    void mask(bool inverted, float x0, float y0, float x1, float y1, Fn&& content)
    {
        StencilManager* manager = StencilManager::getInstance();
        // The calls must come in this order. After clear, a full-screen quad prepares the level;
        // after enterLevel, the shape marks it; after enableMask, content is tested against it;
        // exitMask closes the level. Clear and shape quads are white, but the tests expect no
        // white pixel, so these steps touch the stencil alone.
        manager->pushMask(inverted);
        manager->clear();
        step(-1, -1, 1, 1, {1, 1, 1, 1});
        manager->enterLevel();
        step(x0, y0, x1, y1, {1, 1, 1, 1});
        manager->enableMask();
        // Runs while the mask is active, so a mask opened in here nests inside this one and has to
        // be closed again before exitMask.
        content();
        manager->exitMask();
    }
};

TEST_F(MaskRenderTest, NestedMaskClipsItsChild)
{
    Owned<Camera> camera(newCamera({"opaque"}));
    _scene->addCamera(camera.get());
    StencilManager::getInstance()->reset();
    // The outer mask is the left half and the inner one the bottom half. Blue fills the left half,
    // and green is limited to where both overlap, the bottom left quarter.
    mask(false, -1, -1, 0, 1, [&] {
        step(-1, -1, 1, 1, {0, 0, 1, 1});
        mask(false, -1, -1, 1, 0, [&] { step(-1, -1, 1, 1, {0, 1, 0, 1}); });
    });
    // Drawn after both masks are closed, so it must appear although it lies outside the outer
    // shape.
    step(0.5f, 0.5f, 1, 1, {1, 0, 0, 1});
    _forward->render(_scene.get(), 0);

    EXPECT_TRUE(near(readPixel(10, 10), {0, 255, 0, 255}));
    EXPECT_TRUE(near(readPixel(10, 54), {0, 0, 255, 255}));
    EXPECT_TRUE(near(readPixel(54, 10), {0, 0, 0, 255}));
    // Pixel 40 of 64 is about 0.25 in world units, right of the outer mask and short of the red
    // quad's 0.5, so the clear colour remains. Pixel 60 is about 0.88 and lies in the red quad.
    EXPECT_TRUE(near(readPixel(40, 40), {0, 0, 0, 255}));
    EXPECT_TRUE(near(readPixel(60, 60), {255, 0, 0, 255}));
}

TEST_F(MaskRenderTest, InvertedMaskShowsOutsideItsShape)
{
    Owned<Camera> camera(newCamera({"opaque"}));
    _scene->addCamera(camera.get());
    StencilManager::getInstance()->reset();
    // The shape covers the left half, but inverted it hides what lies under it: the full-screen
    // green quad survives only on the right.
    mask(true, -1, -1, 0, 1, [&] { step(-1, -1, 1, 1, {0, 1, 0, 1}); });
    _forward->render(_scene.get(), 0);
    EXPECT_TRUE(near(readPixel(10, 32), {0, 0, 0, 255}));
    EXPECT_TRUE(near(readPixel(54, 32), {0, 255, 0, 255}));
}

TEST_F(RendererTest, ShadowMapIsDrawnAndReplacedOnResolutionChange)
{
    Owned<Light> light(newLight(0, ShadowType(1), 32));
    light->setShadowFrustumSize(2);
    _scene->addLight(light.get());
    Owned<Camera> camera(newCamera({"opaque"}));
    _scene->addCamera(camera.get());

    // Only the caster's left-half quad reaches the map; the right half is the view's white.
    auto frame = [&] {
        // Both quads are in the shadowcast stage and use the same program. The difference is the
        // PM_CASTING_SHADOW define, which only the left one has, so the right half of the map must
        // stay white.
        addModel(-1, -1, 0, 1, -5, {{"shadowcast", {0, 0, 1, 1}, false, "caster"}}, true);
        addModel(0, -1, 1, 1, -5, {{"shadowcast", {1, 0, 0, 1}, false, "caster"}}, false);
        _forward->render(_scene.get(), 0);
        _models.clear();
    };
    auto expectMap = [&](int size) {
        // Asked for anew on each call, because a change of resolution replaces the light's target.
        renderer::FrameBuffer* target = light->getShadowFrameBuffer();
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(target->getWidth(), size);
        EXPECT_EQ(target->getHeight(), size);
        // readPixel takes its pixel from the framebuffer that is bound, so the light's target is
        // bound first. For size 32 the samples are at x = 8, in the caster's half, and x = 24, in
        // the empty one.
        glBindFramebuffer(GL_FRAMEBUFFER, target->getHandle());
        EXPECT_TRUE(near(readPixel(size / 4, size / 2), {0, 0, 255, 255}));
        EXPECT_TRUE(near(readPixel(size * 3 / 4, size / 2), {255, 255, 255, 255}));
    };

    frame();
    expectMap(32);
    Owned<renderer::FrameBuffer> first(light->getShadowFrameBuffer());
    // Owned takes over a reference without adding one, so the retain supplies the one it will
    // release later. Without it, the light's own reference would be given away.
    first->retain();
    Owned<renderer::Texture2D> firstMap(light->getShadowMap());
    firstMap->retain();

    light->setShadowResolution(16);
    frame();
    expectMap(16);
    // The old target is still held by this test, so its address can't be reused and a different
    // pointer really means a new object.
    EXPECT_NE(light->getShadowFrameBuffer(), first.get());
    EXPECT_NE(light->getShadowMap(), firstMap.get());
    // The test's reference is the last one left, which shows that the light let go of the old
    // target when it was replaced.
    EXPECT_EQ(first->getReferenceCount(), 1u);
}

} // namespace
} // namespace test
} // namespace pellum2d
