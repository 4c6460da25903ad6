// The effect classes of the `renderer` namespace driven from JavaScript: effect assets, variants,
// render states with their argument defaults, properties set from script (copied or shared with
// a typed array the script keeps writing), the program library, and the binding errors.
#include <gtest/gtest.h>

#include "GfxScriptTestEnv.h"
#include "renderer/renderer/PMRenderer.h"

namespace pellum2d {
namespace test {
namespace {

using renderer::Effect;
using renderer::EffectVariant;
using renderer::Pass;
using Parameter = renderer::Technique::Parameter;

// An effect of two passes: "sprite" declares texture and u_color (with the define HAS_TINT, the
// renderer's defaults otherwise); "plain" declares u_color only, blends, and tests depth.
const char* kEffectScript = R"(
    var tex = new gfx.Texture2D();
    var asset = [{
        _name: 'main',
        _passes: [
            { _programName: 'sprite', _stage: 'transparent', _depthTest: true,
              _defines: { HAS_TINT: true },
              _properties: {
                  texture: { name: 'texture', type: 29, size: 1, value: tex },
                  u_color: { name: 'u_color', type: 16, size: 1 }
              } },
            { _programName: 'plain', _blend: true, _blendSrc: 1,
              _properties: { u_color: { name: 'u_color', type: 16, value: new Float32Array([1, 0, 0, 1]) } } }
        ]
    }];
    var effect = new renderer.EffectNative();
    effect.init(asset);
    var variant = new renderer.EffectVariant(effect);
)";

// Runs a small script that builds an effect and a variant of it, then holds the native objects
// behind both. The tests change things through script calls and read the result from the native
// passes, or go the other way and ask the script what it sees. The script globals `tex`, `asset`,
// `effect` and `variant` are built anew for each test, so a test may change or drop them freely.
// The last test goes on to draw with a pass and reads the pixels back.
class EffectBindingTest : public GfxScriptTest {
protected:
    void SetUp() override
    {
        // The base goes first: the script below needs the `gfx` and `renderer` objects to be there
        // when it runs.
        GfxScriptTest::SetUp();
        eval(kEffectScript);
        // Plain pointers that own nothing. They stay good as long as the script objects, or a
        // variant that holds the effect, keep the native side alive.
        _effect = nativeOf<Effect>("effect");
        _variant = nativeOf<EffectVariant>("variant");
        // A fatal failure in SetUp keeps gtest from running the test body, so the tests use both
        // pointers and pass indices 0 and 1 without checking again.
        ASSERT_NE(_effect, nullptr);
        ASSERT_NE(_variant, nullptr);
        ASSERT_EQ(_effect->getPasses().size(), 2u);
    }

    // The index is the place in the asset's `_passes`: 0 is "sprite", 1 is "plain".
    Pass* effectPass(size_t i) { return _effect->getPasses().at(i); }
    Pass* variantPass(size_t i) { return _variant->getPasses().at(i); }

    // Copies the floats out at the moment of the call, so a test that expects a later script write
    // to show must call it again. A missing parameter or one without a value gives an empty list,
    // which fails a comparison instead of crashing. The length comes from the byte size: 16 bytes
    // give 4 floats.
    static std::vector<float> floatsOf(const Parameter* p)
    {
        if (p == nullptr || p->getValue() == nullptr) return {};
        const auto* v = static_cast<const float*>(p->getValue());
        return std::vector<float>(v, v + p->getBytes() / 4);
    }

    Effect* _effect = nullptr;
    EffectVariant* _variant = nullptr;
};

TEST_F(EffectBindingTest, AssetBecomesTechniqueAndPasses)
{
    EXPECT_EQ(effectPass(0)->getProgramName(), "sprite");
    EXPECT_EQ(effectPass(0)->getStage(), "transparent");
    EXPECT_TRUE(effectPass(0)->getDefine("HAS_TINT")->asBool());
    // Compares pointers: the parameter refers to the script's own texture, not to a second one.
    EXPECT_EQ(effectPass(0)->getProperty("texture")->getTexture(), nativeOf<renderer::Texture>("tex"));
    // Size 1 without a number: one zero element.
    EXPECT_EQ(floatsOf(effectPass(0)->getProperty("u_color")), std::vector<float>(4, 0.0f));
    // This property gives no size. The four floats of its array make up one element of type 16.
    EXPECT_EQ(floatsOf(effectPass(1)->getProperty("u_color")), (std::vector<float>{1, 0, 0, 1}));
    // State keys carry over from one pass to the next of the same array.
    EXPECT_EQ(effectPass(1)->getState(Pass::DEPTH_TEST), 1u);
    // Blending is set in the second pass only. It shows there and not in the first, so values
    // carry forward through the array and not back.
    EXPECT_EQ(effectPass(1)->getState(Pass::BLEND), 1u);
    EXPECT_EQ(effectPass(1)->getState(Pass::BLEND_SRC), 1u);
    EXPECT_EQ(effectPass(0)->getState(Pass::BLEND), 0u);

    // A variant's pass points at the effect's pass with the same index. This link is what lets it
    // read values that it has not set itself.
    EXPECT_EQ(variantPass(1)->getParent(), effectPass(1));
    // Strict equality: the script gets back the very object it passed in, not a new wrapper around
    // the same native effect.
    EXPECT_TRUE(evalBool("variant.getEffect() === effect"));
    EXPECT_TRUE(evalBool("effect.self() === effect.self() && effect.self() > 0"));
    EXPECT_TRUE(evalBool("effect instanceof renderer.EffectBase && variant instanceof renderer.EffectBase"));
}

// The calls run one after another on the same variant, so each case starts from the states the
// earlier ones left. Slots are listed only where a case is about them. A call without a pass index
// reaches both passes.
TEST_F(EffectBindingTest, RenderStatesWithDefaults)
{
    struct Case {
        const char* call;
        std::vector<std::pair<uint32_t, uint32_t>> pass0;  // slot, value on the variant's first pass
        std::vector<std::pair<uint32_t, uint32_t>> pass1;
    };
    // Order matters at the end: setStencil turns the test on in both passes, then
    // `setStencilTest(false, 1)` turns it off in pass 1 only, so pass 0 still reads 1. The first
    // case shows that defaults are really written: the effect's second pass has blending on, yet
    // after `setBlend()` the variant's second pass reads 0. In the cull case the index 0 keeps
    // 0x0404 away from pass 1, which stays at 0x0405.
    const Case cases[] = {
        {"variant.setBlend()",
         {{Pass::BLEND, 0}, {Pass::BLEND_EQ, 0x8006}, {Pass::BLEND_SRC, 1}, {Pass::BLEND_DST, 0},
          {Pass::BLEND_COLOR, 0xFFFFFFFF}},
         {{Pass::BLEND, 0}, {Pass::BLEND_DST, 0}}},
        {"variant.setBlend(true, 0x8006, 0x0302, 0x0303)",
         {{Pass::BLEND, 1}, {Pass::BLEND_SRC, 0x0302}, {Pass::BLEND_DST, 0x0303}, {Pass::BLEND_ALPHA_EQ, 0x8006},
          {Pass::BLEND_SRC_ALPHA, 1}, {Pass::BLEND_DST_ALPHA, 0}},
         {{Pass::BLEND, 1}, {Pass::BLEND_DST, 0x0303}}},
        {"variant.setDepth(true)",
         {{Pass::DEPTH_TEST, 1}, {Pass::DEPTH_WRITE, 0}, {Pass::DEPTH_FUNC, 0x0201}},
         {{Pass::DEPTH_TEST, 1}}},
        {"variant.setCullMode(0x0404, 0)", {{Pass::CULL_MODE, 0x0404}}, {{Pass::CULL_MODE, 0x0405}}},
        {"variant.setStencil(0x0202, 3, 0x0F)",
         {{Pass::STENCIL_TEST, 1}, {Pass::STENCIL_FUNC_FRONT, 0x0202}, {Pass::STENCIL_REF_BACK, 3},
          {Pass::STENCIL_MASK_BACK, 0x0F}, {Pass::STENCIL_WRITE_MASK_FRONT, 0xFF}},
         {{Pass::STENCIL_FUNC_BACK, 0x0202}}},
        {"variant.setStencilTest(false, 1)", {{Pass::STENCIL_TEST, 1}}, {{Pass::STENCIL_TEST, 0}}},
    };
    for (const Case& c : cases) {
        eval(c.call);
        for (const auto& slot : c.pass0) EXPECT_EQ(variantPass(0)->getState(slot.first), slot.second) << c.call;
        for (const auto& slot : c.pass1) EXPECT_EQ(variantPass(1)->getState(slot.first), slot.second) << c.call;
    }
    EXPECT_EQ(effectPass(0)->getState(Pass::BLEND), 0u);  // the effect is untouched
}

// A declared parameter comes back as an object without members (scripts have no class for it)
// that is the same object for the same parameter; a missing one as null. The object carries
// no native pointer: where a native object is expected it is refused.
TEST_F(EffectBindingTest, GetPropertyGivesOneMemberlessObjectPerParameter)
{
    // Without an index the lookup ends at pass 0, as the comparison with the explicit index 0
    // below shows.
    eval("var color = effect.getProperty('u_color');");
    EXPECT_TRUE(evalBool("typeof color === 'object' && color !== null && Object.getOwnPropertyNames(color).length === 0"));
    EXPECT_TRUE(evalBool("color === effect.getProperty('u_color', 0) && color === effect.getProperty('u_color')"));
    // Both passes declare `u_color`, but each has its own parameter, so index 1 gives another
    // object.
    EXPECT_TRUE(evalBool("effect.getProperty('u_color', 1) !== color && effect.getProperty('u_color', 1) !== null"));
    EXPECT_TRUE(evalBool("effect.getProperty('texture', 1) === null && effect.getProperty('nothing') === null"));
    // The variant's pass reads its parent's parameter until it has its own.
    EXPECT_TRUE(evalBool("variant.getProperty('texture') === effect.getProperty('texture')"));
    // The memberless object is an object to JavaScript but not an effect. The call gives a falsy
    // result and the variant keeps the effect it had.
    EXPECT_TRUE(evalBool("variant.getEffect() === effect && !variant.setEffect(color)"));
    EXPECT_EQ(_variant->getEffect(), _effect);

    // Drops the script's last reference and collects, so the earlier object may be gone. A later
    // lookup must still give a usable object, and the same one on each call.
    eval("color = null;");
    se::ScriptEngine::getInstance()->garbageCollect();
    EXPECT_TRUE(evalBool("var again = effect.getProperty('u_color'); again === effect.getProperty('u_color') && "
                         "Object.getOwnPropertyNames(again).length === 0"));
}

TEST_F(EffectBindingTest, PropertiesAndDefinesFromScript)
{
    EXPECT_TRUE(evalBool("variant.getProperty('nothing') === null"));
    // The define was set on the effect's pass only. The variant finds it through the parent pass,
    // and pass 1, whose chain has no such define, gives null.
    EXPECT_TRUE(evalBool("variant.getDefine('HAS_TINT') === true"));
    EXPECT_TRUE(evalBool("variant.getDefine('HAS_TINT', 1) === null"));
    // The third argument is the pass index, so pass 0 must not see the define.
    eval("variant.define('USE_X', 3, 1)");
    EXPECT_EQ(variantPass(1)->getDefine("USE_X")->asUnsignedInt(), 3u);
    EXPECT_EQ(variantPass(0)->getDefine("USE_X"), nullptr);

    // A texture only reaches the passes whose chain declares it; a one-element list is one texture.
    eval("var other = new gfx.Texture2D(); variant.setProperty('texture', [other], -1, false);");
    EXPECT_EQ(variantPass(0)->getProperty("texture")->getTexture(), nativeOf<renderer::Texture>("other"));
    EXPECT_EQ(variantPass(1)->getProperty("texture"), nullptr);
    // The new texture is stored on the variant's pass, so the effect and other variants of it keep
    // the old one.
    EXPECT_EQ(effectPass(0)->getProperty("texture")->getTexture(), nativeOf<renderer::Texture>("tex"));

    // Copied: later writes to the array change nothing.
    eval("var tint = new Float32Array([0, 1, 0, 1]); variant.setProperty('u_color', tint, 0, false); tint[0] = 5;");
    EXPECT_EQ(floatsOf(variantPass(0)->getProperty("u_color")), (std::vector<float>{0, 1, 0, 1}));
}

// With sharing on, the parameter does not hold numbers of its own but points at the typed array's
// memory. Both passes therefore read the same floats, and a script write needs no further
// setProperty call to arrive.
TEST_F(EffectBindingTest, SharedArrayWritesReachTheUniformWithoutCalls)
{
    eval("var shared = new Float32Array([0.5, 0.5, 0.5, 1]); variant.setProperty('u_color', shared, -1, true);");
    const Parameter* first = variantPass(0)->getProperty("u_color");
    const Parameter* second = variantPass(1)->getProperty("u_color");
    ASSERT_NE(first, nullptr);
    // One address for both passes: neither took a copy.
    EXPECT_EQ(first->getValue(), second->getValue());
    eval("shared[0] = 0.25; shared[3] = 0.75;");
    // Reads through the parameter fetched before the write: 0.5 became 0.25 at index 0 and 1
    // became 0.75 at index 3, while the middle two stay.
    EXPECT_EQ(floatsOf(first), (std::vector<float>{0.25f, 0.5f, 0.5f, 0.75f}));
    EXPECT_EQ(floatsOf(second), (std::vector<float>{0.25f, 0.5f, 0.5f, 0.75f}));

    // The parameter keeps the array alive after the script lets go of it.
    eval("shared = null;");
    // Collects at once. If the parameter did not hold the array, its memory could be freed here
    // and the next read would go through a dangling pointer.
    _engine->garbageCollect();
    EXPECT_EQ(floatsOf(first), (std::vector<float>{0.25f, 0.5f, 0.5f, 0.75f}));

    // A plain JavaScript array has no block of floats to point at, so it cannot be shared. Two
    // reports follow: one from the conversion, one from the binding that called it.
    const Captured c = capture([&] { eval("variant.setProperty('u_color', [1, 2, 3, 4], -1, true);"); });
    EXPECT_NE(c.err.find("Convert parameter to float array failed!"), std::string::npos) << c.err;
    EXPECT_NE(c.err.find("js_renderer_EffectBase_setProperty : Error processing arguments"), std::string::npos);
}

// Covers the three points at which a binding refuses a call: the argument count, the conversion of
// the arguments, and the native object behind `this`.
TEST_F(EffectBindingTest, BindingErrors)
{
    struct Case {
        const char* code;
        const char* expected;  // on standard error
    };
    // The cases share one set of script globals and must keep their order: `broken` is declared by
    // one case and used by the next, where it turns out to have no native object. Expected texts
    // that end in a newline also check that no "was expecting" part follows the count.
    const Case cases[] = {
        {"variant.setCullMode()", "wrong number of arguments: 0, was expecting 2"},
        {"variant.setBlend(1,2,3,4,5,6,7,8,9,10)", "wrong number of arguments: 10, was expecting 9"},
        {"variant.setProperty('u_color', 1, 0)", "wrong number of arguments: 3, was expecting 4"},
        {"variant.getPasses(1)", "wrong number of arguments: 1\n"},
        {"variant.copy()", "wrong number of arguments: 0, was expecting 1"},
        {"variant.setCullMode({}, 0)", "js_renderer_EffectBase_setCullMode : Error processing arguments"},
        {"effect.init()", "js_renderer_Effect_init : Error processing arguments"},
        {"effect.init(5)", "Convert Effect Asset Failed!"},
        {"effect.copy(variant)", "js_renderer_Effect_copy : Error processing arguments"},
        {"new renderer.ProgramLib(gfx.Device.getInstance())",
         "js_renderer_ProgramLib_constructor : Error processing arguments"},
        {"var broken = new renderer.EffectVariant(effect, 1); broken.updateHash(2)",
         "wrong number of arguments: 2\n"},
        {"broken.updateHash(2)", "js_renderer_EffectVariant_updateHash : Invalid Native Object"},
        {"renderer.EffectNative.prototype.self.call({})", "js_renderer_Effect_self : Invalid Native Object"},
    };
    for (const Case& c : cases) {
        const Captured out = capture([&] { eval(c.code); });
        // Searches for a part of the output, so other text around the expected message does not
        // matter.
        EXPECT_NE(out.err.find(c.expected), std::string::npos) << c.code << "\n" << out.err;
    }
    EXPECT_EQ(effectPass(0)->getState(Pass::CULL_MODE), 0x0405u);
}

TEST_F(EffectBindingTest, VariantCopiesAndEffectLifetime)
{
    // The ninth argument of setBlend is the pass index, so blending goes off in the copy's pass 0
    // alone. The copy's pass 1 keeps the copied 1, and the variant's pass 0 must not notice.
    eval("variant.setBlend(true); variant.updateHash(7);"
         "var copy = new renderer.EffectVariant(); copy.copy(variant); copy.setBlend(false, 0x8006, 1, 0, 0x8006, 1, 0, 0, 0);");
    auto* copy = nativeOf<EffectVariant>("copy");
    ASSERT_EQ(copy->getPasses().size(), 2u);
    // The copied pass hangs directly below the effect's pass, not below the pass it was copied
    // from.
    EXPECT_EQ(copy->getPasses().at(0)->getParent(), effectPass(0));
    EXPECT_EQ(copy->getPasses().at(0)->getState(Pass::BLEND), 0u);
    EXPECT_EQ(copy->getPasses().at(1)->getState(Pass::BLEND), 1u);
    EXPECT_EQ(variantPass(0)->getState(Pass::BLEND), 1u);
    // The hash is not part of the copy: the source keeps 7 and the copy starts at 0.
    EXPECT_EQ(_variant->getHash(), 7.0);
    EXPECT_EQ(copy->getHash(), 0.0);

    // The script drops the effect: the variants still hold it and its passes.
    eval("effect = null; asset = null;");
    _engine->garbageCollect();
    // The program name was set on the effect's pass, so reading it here goes through the parent
    // link after the collection.
    EXPECT_EQ(copy->getPasses().at(0)->getProgramName(), "sprite");
    EXPECT_TRUE(evalBool("copy.getEffect().self() > 0"));
}

// The program library built by script links programs that a pass draws with, and a colour the
// script writes into a shared array shows in the next draw's pixels.
TEST_F(EffectBindingTest, ScriptProgramLibDrawsWithSharedColour)
{
    makeTarget();
    // The template is named 'plain' like the second pass's program, which is how the pass finds
    // it. The property is shared and set on index 1 only, the pass that draws.
    eval(R"(
        var lib = new renderer.ProgramLib(dev, [{
            name: 'plain',
            vert: 'attribute vec2 a_position; void main() { gl_Position = vec4(a_position, 0.0, 1.0); }',
            frag: 'precision mediump float; uniform vec4 u_color; void main() { gl_FragColor = u_color; }',
            defines: [{ name: 'UNUSED' }]
        }]);
        lib.define('plain', 'x', 'y', []);
        var color = new Float32Array([1, 0, 0, 1]);
        variant.setProperty('u_color', color, 1, true);
    )");
    auto* lib = nativeOf<renderer::ProgramLib>("lib");
    ASSERT_NE(lib, nullptr);
    auto* device = renderer::DeviceGraphics::getInstance();
    Pass* pass = variantPass(1);

    // Repeats the whole path of a draw. The pass's defines and their hash pick the program, the
    // parameter's floats go to the device, then the geometry is bound and drawn. It is called
    // twice with only an array write in between, so a changed pixel can come from nothing else.
    auto draw = [&] {
        size_t hash = 0;
        std::vector<const Pass::Defines*> defines;
        pass->extractDefines(hash, defines);
        renderer::Program* program = lib->switchProgram(pass->getProgramNameHash(), hash, defines);
        // A fatal failure here leaves only the lambda; the pixel check after the call still runs.
        ASSERT_NE(program, nullptr);
        const Parameter* color = pass->getProperty("u_color");
        // Takes the floats from the shared array at this moment, so it has to run again for each
        // draw.
        device->setUniformfv(color->getHash(), 4, static_cast<const float*>(color->getValue()), 1);
        // Two triangles that cover clip space from -1 to 1, so the pixel read later is covered.
        // The shaders never read the vertex colour, so what shows comes from `u_color`.
        const ColorVertex quad[] = {{-1, -1, 0, 0, 0, 255}, {1, -1, 0, 0, 0, 255}, {1, 1, 0, 0, 0, 255},
                                    {-1, -1, 0, 0, 0, 255}, {1, 1, 0, 0, 0, 255},  {-1, 1, 0, 0, 0, 255}};
        Owned<renderer::VertexBuffer> buffer(new renderer::VertexBuffer());
        buffer->init(device, &renderer::VertexFormat::XY_Color, renderer::Usage::STATIC, quad, sizeof(quad), 6);
        device->setCullMode(renderer::CullMode::NONE);
        device->setVertexBuffer(0, buffer.get(), 0);
        device->setProgram(program);
        device->draw(0, 6);
    };
    draw();
    EXPECT_TRUE(near(readPixel(32, 32), {255, 0, 0, 255}));
    // Turns 1, 0, 0, 1 into 0, 0, 1, 1: the red pixel must come out blue.
    eval("color[0] = 0; color[2] = 1;");
    draw();
    EXPECT_TRUE(near(readPixel(32, 32), {0, 0, 255, 255}));
}

} // namespace
} // namespace test
} // namespace pellum2d
