// A material drawn end to end: a shader template with defines and a "#pragma for" loop, linked
// by the machine's GL through the program library, its uniforms taken from a variant's pass
// chain, drawn through the device and read back.
#include <gtest/gtest.h>

#include "GfxTestSupport.h"
#include "renderer/renderer/PMEffect.h"
#include "renderer/renderer/PMEffectVariant.h"
#include "renderer/renderer/PMProgramLib.h"

namespace pellum2d {
namespace test {
namespace {

using renderer::Pass;
using renderer::ProgramLib;
using Parameter = renderer::Technique::Parameter;
using Type = Parameter::Type;

const char* kVert = R"(
attribute vec2 a_position;
void main() { gl_Position = vec4(a_position, 0.0, 1.0); }
)";

// Sums N colours, then scales when USE_SCALE is on.
const char* kFrag = R"(
precision mediump float;
uniform vec4 u_colors[N];
uniform float u_scale;
void main() {
    vec4 c = vec4(0.0);
    #pragma for i in range(0, N)
    c += u_colors[{i}];
    #pragma endFor
#if USE_SCALE
    c.rgb *= u_scale;
#endif
    gl_FragColor = c;
}
)";

class MaterialDrawTest : public DeviceTest {
protected:
    // What the base renderer does for one pass: program by template and defines, then every
    // uniform the program uses from the pass's properties.
    bool drawPass(ProgramLib& lib, Pass* pass)
    {
        size_t hash = 0;
        std::vector<const Pass::Defines*> defines;
        pass->extractDefines(hash, defines);
        renderer::Program* program = lib.switchProgram(pass->getProgramNameHash(), hash, defines);
        if (program == nullptr) return false;
        for (const auto& uniform : program->getUniforms()) {
            const Parameter* param = pass->getProperty(uniform.hashName);
            if (param == nullptr || param->getValue() == nullptr) continue;
            _device->setUniformfv(uniform.hashName, param->getBytes() / 4, static_cast<const float*>(param->getValue()),
                                  param->getCount());
        }
        Owned<renderer::VertexBuffer> buffer(newColorBuffer(quad(-1, -1, 1, 1, {0, 0, 0, 255})));
        _device->setViewport(0, 0, kSize, kSize);
        _device->setCullMode(renderer::CullMode::NONE);
        _device->setVertexBuffer(0, buffer.get(), 0);
        _device->setProgram(program);
        _device->draw(0, 6);
        return true;
    }
};

TEST_F(MaterialDrawTest, TemplateWithLoopDrawsFromPassUniforms)
{
    std::vector<ProgramLib::Template> templates(1);
    templates[0].name = "sum";
    templates[0].vert = kVert;
    templates[0].frag = kFrag;
    ProgramLib lib(_device, templates);

    const float colors[] = {0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.25f, 0.0f, 1.0f};
    const float one = 1.0f;
    Pass::Properties properties;
    properties.emplace(std::hash<std::string>{}("u_colors"), Parameter("u_colors", Type::FLOAT4, colors, 2));
    properties.emplace(std::hash<std::string>{}("u_scale"), Parameter("u_scale", Type::FLOAT, &one, 1));
    auto* root = new Pass("sum", properties, {{"N", Value(2)}, {"USE_SCALE", Value(true)}});
    Vector<Pass*> passes;
    passes.pushBack(root);
    root->release();
    auto* technique = new renderer::Technique("main", passes);
    Vector<renderer::Technique*> techniques;
    techniques.pushBack(technique);
    technique->release();
    Owned<renderer::Effect> effect(new renderer::Effect());
    effect->init(techniques);

    // The variant scales by 2: red 0.5 -> 1, green 0.25 -> 0.5.
    Owned<renderer::EffectVariant> variant(new renderer::EffectVariant(effect.get()));
    const float two = 2.0f;
    variant->setProperty("u_scale", Parameter("u_scale", Type::FLOAT, &two, 1));
    ASSERT_TRUE(drawPass(lib, variant->getPasses().at(0)));
    EXPECT_TRUE(near(readPixel(32, 32), {255, 128, 0, 255}, 4));

    // The effect itself keeps its own scale of 1.
    ASSERT_TRUE(drawPass(lib, effect->getPasses().at(0)));
    EXPECT_TRUE(near(readPixel(32, 32), {128, 64, 0, 255}, 4));

    // Turning the define off on the variant links a second program without the scaling.
    variant->define("USE_SCALE", Value(false));
    ASSERT_TRUE(drawPass(lib, variant->getPasses().at(0)));
    EXPECT_TRUE(near(readPixel(32, 32), {128, 64, 0, 255}, 4));
    variant->define("USE_SCALE", Value(true));
    ASSERT_TRUE(drawPass(lib, variant->getPasses().at(0)));
    EXPECT_TRUE(near(readPixel(10, 50), {255, 128, 0, 255}, 4));
}

} // namespace
} // namespace test
} // namespace pellum2d
