// Effect assets, technique parameters, effect properties and shader templates converted from
// script values.
#include <gtest/gtest.h>

#include "GfxScriptTestEnv.h"
#include "manual/jsb_conversions_renderer.h"

namespace pellum2d {
namespace test {
namespace {

using renderer::Pass;
using renderer::Technique;
using Parameter = Technique::Parameter;
using Type = Parameter::Type;

// Evaluates short script literals and hands the values straight to the `seval_to_` functions, then
// checks the native result, the return value and the report on standard error. Many inputs are
// wrong on purpose, because the converters differ in how they take them: some fail the whole call,
// some skip the bad element and go on, and some keep a default.
class EffectConversionsTest : public GfxScriptTest {
protected:
    // Empties the pool before the base tears down, so objects held only by the pool are released
    // while the script environment still exists.
    void TearDown() override
    {
        PoolManager::getInstance()->getCurrentPool()->clear();
        GfxScriptTest::TearDown();
    }

    // An empty list stands for a parameter without a value, which the table below expects where
    // the input gave nothing usable.
    static std::vector<float> floatsOf(const Parameter& p)
    {
        if (p.getValue() == nullptr) return {};
        const auto* v = static_cast<const float*>(p.getValue());
        return std::vector<float>(v, v + p.getBytes() / 4);
    }
};

TEST_F(EffectConversionsTest, AssetStopsAtAFailedTechnique)
{
    // The conversion goes through the array in order. 'a' is converted, 7 is not an object and
    // ends the call with false, and 'b' is never reached. What was converted before the failure
    // stays in the list, so a caller must look at the return value and not at the size.
    Vector<Technique*> techniques;
    Captured c = capture([&] {
        EXPECT_FALSE(seval_to_EffectAsset(eval("[{ _name: 'a', _passes: [{ _programName: 'p' }] }, 7,"
                                               " { _name: 'b' }]"),
                                          &techniques));
    });
    EXPECT_NE(c.err.find("Effect Technique Create Failed!"), std::string::npos) << c.err;
    ASSERT_EQ(techniques.size(), 1u);
    EXPECT_EQ(techniques.at(0)->getPasses().at(0)->getProgramName(), "p");

    // An object that is not an array fails as a whole, with a message of its own.
    c = capture([&] { EXPECT_FALSE(seval_to_EffectAsset(eval("({})"), &techniques)); });
    EXPECT_NE(c.err.find("Convert Effect Asset Failed!"), std::string::npos);
    EXPECT_NE(c.err.find("jsb_conversions"), std::string::npos);
}

TEST_F(EffectConversionsTest, PassStatesCarryOverWithinOneArray)
{
    Technique* technique = nullptr;
    // The string at the end is skipped without failing the call: the result is true with two
    // passes.
    ASSERT_TRUE(seval_to_EffectTechnique(eval(R"(({ _passes: [
        { _programName: 'a', _depthTest: true, _cullMode: 0x0404, _stencilRefFront: 7, _stencilMaskBack: 0x1FF },
        { _programName: 'b', _depthWrite: 'yes', _stage: 3 },
        'not a pass'
    ] }))"),
                                         &technique));
    ASSERT_EQ(technique->getPasses().size(), 2u);
    Pass* second = technique->getPasses().at(1);
    // The second pass names neither depth test nor cull mode; both values come from the first.
    EXPECT_EQ(second->getState(Pass::DEPTH_TEST), 1u);
    EXPECT_EQ(second->getState(Pass::DEPTH_WRITE), 0u);  // not a boolean: not read
    EXPECT_EQ(second->getState(Pass::CULL_MODE), 0x0404u);
    EXPECT_EQ(second->getState(Pass::STENCIL_REF_FRONT), 7u);
    // 0x1FF has nine bits set; the lowest eight remain.
    EXPECT_EQ(second->getState(Pass::STENCIL_MASK_BACK), 0xFFu);  // 8 bits
    // A stage that is not a string is ignored, and the first pass left none to carry over.
    EXPECT_EQ(second->getStage(), "");

    // Without a passes object: false and nothing written.
    Technique* untouched = nullptr;
    EXPECT_FALSE(seval_to_EffectTechnique(eval("({ _name: 'x' })"), &untouched));
    EXPECT_EQ(untouched, nullptr);
}

TEST_F(EffectConversionsTest, TechniqueParameters)
{
    // Game scripts give their textures an updateSubImage, by which a texture is recognised.
    eval("gfx.Texture2D.prototype.updateSubImage = function (o) { this.updateSubImageNative(o); };"
         "var tex = new gfx.Texture2D();");
    auto* tex = nativeOf<renderer::Texture>("tex");
    struct Case {
        const char* value;
        Type type;
        uint8_t count;
        std::vector<float> floats;
    };
    // Without a size the count follows from the data: 8 floats at 4 per element give 2. With size
    // 1 a float is expected as a plain number, so the typed array in the third row leaves 0. In
    // the fourth row 7 floats fill two elements of 3 and the seventh is dropped. Three bytes are
    // less than one matrix, so that row has the type but a count of 0 and no value.
    const Case cases[] = {
        {"({ name: 'c', type: 16, value: new Float32Array(8) })", Type::FLOAT4, 2, std::vector<float>(8, 0.0f)},
        {"({ name: 'f', type: 13, value: 0.5 })", Type::FLOAT, 1, {0.5f}},
        {"({ name: 'f', type: 13, size: 1, value: new Float32Array([3]) })", Type::FLOAT, 1, {0.0f}},
        {"({ name: 'v', type: 15, size: 2, value: new Float32Array([1, 2, 3, 4, 5, 6, 7]).buffer })", Type::FLOAT3, 2,
         {1, 2, 3, 4, 5, 6}},
        {"({ name: 'm', type: 26, value: new Uint8Array(3) })", Type::MAT4, 0, {}},
        {"({ name: 'u', type: 40, value: 1 })", Type::UNKNOWN, 0, {}},  // unknown: left unchanged
    };
    for (const Case& c : cases) {
        // A new parameter for each row, so that the unknown type shows the untouched defaults and
        // not the row before.
        Parameter param;
        ASSERT_TRUE(seval_to_TechniqueParameter(eval(c.value), &param)) << c.value;
        EXPECT_EQ(param.getType(), c.type) << c.value;
        EXPECT_EQ(param.getCount(), c.count) << c.value;
        EXPECT_EQ(floatsOf(param), c.floats) << c.value;
    }

    Parameter ints;
    // The fraction is cut off towards zero: -2.7 becomes -2, where rounding down would give -3.
    ASSERT_TRUE(seval_to_TechniqueParameter(eval("({ name: 'i', type: 5, value: -2.7 })"), &ints));
    EXPECT_EQ(*static_cast<int32_t*>(ints.getValue()), -2);

    Parameter texture;
    // A texture may also be passed by itself, without an object that names type and value.
    ASSERT_TRUE(seval_to_TechniqueParameter(eval("tex"), &texture));
    EXPECT_EQ(texture.getType(), Type::TEXTURE_2D);
    EXPECT_EQ(texture.getTexture(), tex);
    // Uses the same parameter again, so the list has to replace the single texture. The 4 is no
    // texture and becomes a null entry, which keeps the third element at its index.
    ASSERT_TRUE(seval_to_TechniqueParameter(eval("({ type: 31, value: [tex, 4, tex] })"), &texture));
    EXPECT_EQ(texture.getTextureArray(), (std::vector<renderer::Texture*>{tex, nullptr, tex}));

    // Each input gets one step further than the last: not an object, then a bad type, a bad size,
    // and a value that is a plain array where a number or binary data is needed.
    const std::pair<const char*, const char*> failures[] = {
        {"5", "Convert parameter to TechniqueParameter failed!"},
        {"({ type: 'x' })", "Convert Parameter type failed!"},
        {"({ type: 13, size: {} })", "Convert Parameter size failed!"},
        {"({ type: 13, value: [1, 2] })", "Convert Parameter val failed!"},
    };
    for (const auto& f : failures) {
        Parameter param;
        const Captured c = capture([&] { EXPECT_FALSE(seval_to_TechniqueParameter(eval(f.first), &param)); });
        EXPECT_NE(c.err.find(f.second), std::string::npos) << f.first << "\n" << c.err;
    }
}

TEST_F(EffectConversionsTest, EffectPropertiesKeyedByNameHash)
{
    std::unordered_map<size_t, Parameter> properties;
    // `b` is not an object, so it is left out while the call still succeeds with the other two.
    ASSERT_TRUE(seval_to_EffectProperty(eval("({ a: { type: 13, value: 1 }, b: 3, c: { type: 5, value: 2 } })"),
                                        &properties));
    EXPECT_EQ(properties.size(), 2u);
    // The key is the hash of the property's key in the script object; none of these entries has a
    // `name` field.
    EXPECT_EQ(properties.at(std::hash<std::string>{}("a")).getType(), Type::FLOAT);
    EXPECT_EQ(properties.count(std::hash<std::string>{}("b")), 0u);
    // Null counts as "no properties": it succeeds, and the entries of the call before are cleared.
    // A string, tried next, is an error.
    ASSERT_TRUE(seval_to_EffectProperty(eval("null"), &properties));
    EXPECT_TRUE(properties.empty());
    const Captured c = capture([&] { EXPECT_FALSE(seval_to_EffectProperty(eval("'x'"), &properties)); });
    EXPECT_NE(c.err.find("Convert parameter to EffectProperty failed!"), std::string::npos);
}

TEST_F(EffectConversionsTest, ShaderTemplates)
{
    std::vector<renderer::ProgramLib::Template> templates;
    Captured c = capture([&] {
        // The text id and the bare 7 are dropped, and the other two move together: index 0 is 'a'
        // and index 1 is the last element. The call still returns true, so only the report tells
        // of the loss.
        EXPECT_TRUE(seval_to_std_vector_ProgramLib_Template(
            eval("[{ id: 4, name: 'a', vert: 'v', frag: 'f', defines: [{ name: 'X' }] }, { id: 'no' }, 7, { name: 9 }]"),
            &templates));
    });
    // One line for the call, naming why the elements were left out.
    EXPECT_NE(c.err.find("ProgramLib templates: 2 elements left out: Convert id failed! "
                         "Convert parameter to ProgramLib Template failed!\n"),
              std::string::npos)
        << c.err;
    ASSERT_EQ(templates.size(), 2u);
    EXPECT_EQ(templates[0].id, 4u);
    EXPECT_EQ(templates[0].frag, "f");
    EXPECT_EQ(templates[0].defines.size(), 1u);
    // The number 9 is taken as text, and a missing id is no reason to drop the element.
    EXPECT_EQ(templates[1].name, "9");

    // Only a value that is not a list at all makes the list conversion return false.
    c = capture([&] { EXPECT_FALSE(seval_to_std_vector_ProgramLib_Template(eval("1"), &templates)); });
    EXPECT_NE(c.err.find("Convert parameter to vector of ProgramLib Template failed!"), std::string::npos);
    renderer::ProgramLib::Template tmpl;
    // Converting a single template does return false for a bad field; skipping is left to the
    // list.
    c = capture([&] { EXPECT_FALSE(seval_to_ProgramLib_Template(eval("({ defines: 3 })"), &tmpl)); });
    EXPECT_NE(c.err.find("Convert defines failed!"), std::string::npos);
}

} // namespace
} // namespace test
} // namespace pellum2d
