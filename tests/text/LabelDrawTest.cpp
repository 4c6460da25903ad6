// Label drawing: quads and indices in the render groups, input assemblers per atlas page in the
// node's custom assembler, the renderer's change flags, and a whole render-flow frame read back.
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>

#include "GfxTestSupport.h"
#include "base/PMAutoreleasePool.h"
#include "SceneTestSupport.h"
#include "TextTestSupport.h"
#include "editor-support/middleware/MeshBuffer.h"
#include "renderer/renderer/PMRenderer.h"
#include "renderer/scene/PMCustomAssembler.h"
#include "renderer/scene/PMRenderFlow.h"
#include "text/PMLabelLayout.h"
#include "text/PMLabelLayoutInfo.h"
#include "text/PMLabelRenderer.h"
#include "text/PMTTFLabelAtlasCache.h"
#include "text/PMTextRenderGroup.h"

namespace pellum2d {
namespace {

using renderer::CustomAssembler;
using renderer::EffectVariant;
using renderer::Pass;
using Parameter = renderer::Technique::Parameter;
using test::Owned;

const char* kTextVert = R"(
attribute vec2 a_position;
attribute vec2 a_uv0;
attribute vec4 a_color;
uniform mat4 pm_matViewProj;
uniform mat4 pm_matWorld;
varying vec2 v_uv;
varying vec4 v_color;
void main() {
    gl_Position = pm_matViewProj * pm_matWorld * vec4(a_position, 0.0, 1.0);
    v_uv = a_uv0;
    v_color = a_color;
})";

const char* kTextFrag = R"(
precision mediump float;
uniform sampler2D texture;
varying vec2 v_uv;
varying vec4 v_color;
void main() {
    gl_FragColor = vec4(v_color.rgb, v_color.a * texture2D(texture, v_uv).a);
})";

// A label effect: one blended pass of the program "text" declaring its texture.
EffectVariant* newTextEffect()
{
    Pass::Properties properties;
    properties.emplace(std::hash<std::string>{}("texture"),
                       Parameter("texture", Parameter::Type::TEXTURE_2D, static_cast<renderer::Texture*>(nullptr)));
    auto* pass = new Pass("text", properties, ValueMap());
    pass->setStage("opaque");
    pass->setCullMode(renderer::CullMode::NONE);
    pass->setBlend(true, renderer::BlendOp::ADD, renderer::BlendFactor::SRC_ALPHA,
                   renderer::BlendFactor::ONE_MINUS_SRC_ALPHA, renderer::BlendOp::ADD, renderer::BlendFactor::ONE,
                   renderer::BlendFactor::ONE_MINUS_SRC_ALPHA, 0xFFFFFFFF);
    Vector<Pass*> passes;
    passes.pushBack(pass);
    pass->release();
    auto* technique = new renderer::Technique("main", passes);
    Vector<renderer::Technique*> techniques;
    techniques.pushBack(technique);
    technique->release();
    Owned<renderer::Effect> effect(new renderer::Effect());
    effect->init(techniques);
    return new EffectVariant(effect.get());
}

// Vertices of one quad as written: x, y, u, v and the colour word.
struct Vertex {
    float x, y, u, v;
    uint8_t r, g, b, a;
};

class TextGroupTest : public ::testing::Test {
protected:
    void SetUp() override { test::resetGLState(); }
};

TEST_F(TextGroupTest, ItalicSlantsTopAndBottomEdges)
{
    TextRenderGroupItem item(nullptr);
    const Color4B color(10, 20, 30, 40);
    item.addRect(Rect(5, 2, 8, 10), Rect(0.25f, 0.5f, 0.125f, 0.0625f), color, true);
    item.addRect(Rect(5, 2, 8, 10), Rect(0.25f, 0.5f, 0.125f, 0.0625f), color, false);
    ASSERT_EQ(item._meshBuffer->getVB().getCurPos(), 160u);
    const auto* v = reinterpret_cast<const Vertex*>(item._meshBuffer->getVB().getBuffer());
    struct Expected {
        float x, y, u, v;
    };
    const Expected italic[4] = {{5 + 2.1255f, 12, 0.25f, 0.5f},
                                {13 + 2.1255f, 12, 0.375f, 0.5f},
                                {5 - 2.1255f, 2, 0.25f, 0.5625f},
                                {13 - 2.1255f, 2, 0.375f, 0.5625f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(v[i].x, italic[i].x) << i;
        EXPECT_FLOAT_EQ(v[i].y, italic[i].y) << i;
        EXPECT_FLOAT_EQ(v[i].u, italic[i].u) << i;
        EXPECT_FLOAT_EQ(v[i].v, italic[i].v) << i;
        EXPECT_EQ(v[i].r, 10);
        EXPECT_EQ(v[i].a, 40);
        EXPECT_FLOAT_EQ(v[4 + i].x, i % 2 == 0 ? 5 : 13) << "upright " << i;
    }
}

TEST_F(TextGroupTest, IndexPatternOfThreeQuads)
{
    TextRenderGroupItem item(nullptr);
    for (int i = 0; i < 3; ++i) item.addRect(Rect(i, 0, 1, 1), Rect(0, 0, 1, 1), Color4B(), false);
    EXPECT_EQ(item._dirtyBits & 1, 1);
    item.addIndexes();
    const uint16_t expected[] = {0, 1, 2, 1, 3, 2, 4, 5, 6, 5, 7, 6, 8, 9, 10, 9, 11, 10};
    ASSERT_EQ(item._meshBuffer->getIB().getCurPos(), sizeof(expected));
    EXPECT_EQ(0, std::memcmp(item._meshBuffer->getIB().getBuffer(), expected, sizeof(expected)));
    // Indices of earlier quads are not written again.
    item.addRect(Rect(3, 0, 1, 1), Rect(0, 0, 1, 1), Color4B(), false);
    item.addIndexes();
    EXPECT_EQ(item._meshBuffer->getIB().getCurPos(), 24u * 2);
    item.upload();
    EXPECT_EQ(item._dirtyBits, 0);
}

TEST_F(TextGroupTest, QuadsPastSixteenBitIndicesGoToAFurtherItem)
{
    TextRenderGroup group;
    auto* texture = reinterpret_cast<renderer::Texture*>(0x10);
    const int total = TextRenderGroupItem::MAX_QUADS + 2;
    for (int i = 0; i < total; ++i) {
        group.addRect(texture, Rect(static_cast<float>(i), 0, 1, 1), Rect(0, 0, 1, 1), Color4B(), false);
    }
    ASSERT_EQ(group._items[texture].size(), 2u);
    const TextRenderGroupItem& full = *group._items[texture][0];
    EXPECT_EQ(full._quadCount, TextRenderGroupItem::MAX_QUADS);
    EXPECT_EQ(group._items[texture][1]->_quadCount, 2);
    // The full item's buffer never restarted: every quad lies where its number puts it, and the
    // last vertex is still addressable by a 16-bit index.
    const auto& vb = full._meshBuffer->getVB();
    EXPECT_EQ(vb.getCurPos(), 80u * TextRenderGroupItem::MAX_QUADS);
    float lastX = -1;
    std::memcpy(&lastX, vb.getBuffer() + 80 * (TextRenderGroupItem::MAX_QUADS - 1), sizeof(lastX));
    EXPECT_EQ(lastX, TextRenderGroupItem::MAX_QUADS - 1);
    EXPECT_LE(4 * TextRenderGroupItem::MAX_QUADS - 1, 65535);

    Owned<CustomAssembler> assembler(new CustomAssembler());
    Owned<EffectVariant> effect(newTextEffect());
    group._items[texture][0]->_texture = nullptr;
    group._items[texture][1]->_texture = nullptr;
    EXPECT_EQ(group.fill(assembler.get(), 0, nullptr, effect.get()), 2);
    EXPECT_EQ(assembler->getIA(0)->getCount(), 6 * TextRenderGroupItem::MAX_QUADS);
    EXPECT_EQ(assembler->getIA(1)->getCount(), 12);
}

// A label on a node with a custom assembler, its blocks in plain memory, its script label object
// in the script engine; a 64 x 64 target drawn by a forward renderer through the render flow.
class LabelDrawTest : public test::DeviceTest {
protected:
    struct Nodes : scenetest::SceneTest {
        void TestBody() override {}
    };

    void SetUp() override
    {
        DeviceTest::SetUp();
        _nodes.SetUp();
        initLabelBlocks(&cfg, &info);
        info.lineHeight = 20;
        const std::string source = "({string: 'AV', fontPath: '" + std::string(test::kTinyFont) + "'})";
        scriptLabel = _nodes.evalObject(source.c_str());
        unit = _nodes.addUnit(0, 1);
        // In front of the camera, which looks down -z from the origin.
        unit.setTransform(0, {0, 0, -5, 0, 0, 0, 1, 1, 1, 1});
        unit.world[14] = -5;
        unit.dirty[0] |= renderer::DRAW;
        uint8_t* bytes = nullptr;
        size_t length = 0;
        unit.node[renderer::NodeArrays::CULLING_MASK]->getTypedArrayData(&bytes, &length);
        reinterpret_cast<uint32_t*>(bytes)[0] = 1;
        node = _nodes.attachProxy(unit, 0, -1, "label");
        assembler = new CustomAssembler();
        node->setAssembler(assembler);
        effect = newTextEffect();
        label = new LabelRenderer();
        label->bindSharedBlock(scriptLabel, &cfg, &info);
        label->bindNodeProxy(node);
    }

    void TearDown() override
    {
        label->release();
        effect->release();
        node->setAssembler(nullptr);
        assembler->release();
        _nodes.TearDown();
        PoolManager::getInstance()->getCurrentPool()->clear();
        test::resetGLState();
        DeviceTest::TearDown();
    }

    void setString(const char* text)
    {
        scriptLabel->setProperty("string", se::Value(text));
    }

    Nodes _nodes;
    LabelRendererConfig cfg;
    LabelLayoutInfo info;
    se::Object* scriptLabel = nullptr;
    scenetest::Unit unit;
    renderer::NodeProxy* node = nullptr;
    CustomAssembler* assembler = nullptr;
    EffectVariant* effect = nullptr;
    LabelRenderer* label = nullptr;
};

TEST_F(LabelDrawTest, GlyphsOnTwoPagesFillTwoInputAssemblersShadowFirst)
{
    // Outlined labels use distance fields: at size 600 one 'A' (480 x 420 padded by 96 to
    // 672 x 612) leaves no room for 'V', which starts the second page.
    cfg.fontSize = 600;
    info.outlineSize = 2;
    info.outlineColor = Color4B(0, 0, 255, 255);
    info.shadowColor = Color4B(255, 0, 0, 128);
    struct Case {
        int32_t shadowBlur;
        size_t inputAssemblers;
    };
    for (const Case& c : {Case{-1, 2}, Case{0, 4}}) {
        info.shadowBlur = c.shadowBlur;
        LabelLayout layout(label);
        ASSERT_TRUE(layout.init(test::kTinyFont, "AV", 600, 0, &info));
        ASSERT_EQ(layout.getAtlas()->_fontAtlas->getFrameCount(), 1);
        layout.fillAssembler(assembler, effect);
        ASSERT_EQ(assembler->getIACount(), c.inputAssemblers) << c.shadowBlur;
        FontAtlas* atlas = layout.getAtlas()->_fontAtlas.get();
        std::set<renderer::Texture*> pages = {atlas->frameAt(0)->getTexture(), atlas->frameAt(1)->getTexture()};
        for (size_t i = 0; i < c.inputAssemblers; ++i) {
            EffectVariant* slot = assembler->getEffect(i);
            ASSERT_NE(slot, nullptr);
            EXPECT_NE(slot, effect);
            const Parameter* texture = slot->getPasses().at(0)->getProperty("texture");
            ASSERT_NE(texture, nullptr);
            EXPECT_EQ(pages.count(texture->getTexture()), 1u);
            EXPECT_EQ(assembler->getIA(i)->getCount(), 6);
            const Parameter* size = slot->getPasses().at(0)->getProperty("outlineSize");
            ASSERT_NE(size, nullptr);
            EXPECT_FLOAT_EQ(static_cast<const float*>(size->getValue())[0], 2);
            // The shadow's input assemblers come first, outlined in the shadow colour.
            const bool shadow = c.shadowBlur >= 0 && i < 2;
            const Parameter* color = slot->getPasses().at(0)->getProperty("outlineColor");
            ASSERT_NE(color, nullptr);
            EXPECT_FLOAT_EQ(static_cast<const float*>(color->getValue())[0], shadow ? 1.0f : 0.0f) << i;
            EXPECT_FLOAT_EQ(static_cast<const float*>(color->getValue())[2], shadow ? 0.0f : 1.0f) << i;
        }
    }
}

TEST_F(LabelDrawTest, RelayoutOnlyOnFlagChanges)
{
    // Nothing without an effect; the flags stay.
    label->render();
    EXPECT_EQ(label->getLayout(), nullptr);
    EXPECT_EQ(cfg.updateFlags, -1);

    cfg.updateFlags = 0;
    label->setEffect(effect);
    EXPECT_EQ(cfg.updateFlags, LabelRendererConfig::UPDATE_EFFECT);
    cfg.updateFlags = 0;
    label->setEffect(effect);
    EXPECT_EQ(cfg.updateFlags, 0);

    cfg.updateFlags = -1;
    label->render();
    LabelLayout* first = label->getLayout();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(cfg.updateFlags, 0);
    EXPECT_EQ(assembler->getIACount(), 1u);
    const float scale = first->getGlyphScale();

    // No flags: nothing is laid out or filled again.
    assembler->reset();
    label->render();
    EXPECT_EQ(assembler->getIACount(), 0u);
    EXPECT_EQ(label->getLayout(), first);

    // The string flag: the same layout, its string set again (forced) and the assembler refilled;
    // a size change is not picked up by it.
    cfg.fontSize = 10;
    cfg.updateFlags = LabelRendererConfig::UPDATE_CONTENT;
    label->render();
    EXPECT_EQ(label->getLayout(), first);
    EXPECT_EQ(assembler->getIACount(), 1u);
    EXPECT_EQ(first->getGlyphScale(), scale);
    EXPECT_EQ(cfg.updateFlags, 0);

    // The layout flag builds a new layout at the new size.
    cfg.updateFlags = LabelRendererConfig::UPDATE_LAYOUT;
    label->render();
    ASSERT_NE(label->getLayout(), nullptr);
    EXPECT_EQ(label->getLayout()->getAtlas()->_fontSize, 10);
    EXPECT_EQ(cfg.updateFlags, 0);

    // An empty string stops before the flags: the last quads stay.
    setString("");
    cfg.updateFlags = LabelRendererConfig::UPDATE_CONTENT;
    label->render();
    EXPECT_EQ(cfg.updateFlags, LabelRendererConfig::UPDATE_CONTENT);
    EXPECT_EQ(assembler->getIACount(), 1u);
}

TEST_F(LabelDrawTest, ANodeWithoutACustomAssemblerOrBlocksIsLeftAlone)
{
    // Another kind of assembler is not filled as if it were a custom one.
    Owned<renderer::AssemblerBase> other(new renderer::AssemblerBase());
    node->setAssembler(other.get());
    label->setEffect(effect);
    label->render();
    EXPECT_NE(label->getLayout(), nullptr);
    EXPECT_EQ(cfg.updateFlags, 0);
    node->setAssembler(assembler);
    // A renderer whose blocks were never bound does nothing.
    Owned<LabelRenderer> unbound(new LabelRenderer());
    unbound->setEffect(effect);
    unbound->render();
    EXPECT_EQ(unbound->getLayout(), nullptr);
}

TEST_F(LabelDrawTest, ResizesTheScriptNodeInModesNoneAndResizeHeight)
{
    se::Object* component = _nodes.evalObject(
        "({node: {setContentSize: function (w, h) { this.w = w; this.h = h; }}})");
    label->setJsComponent(component);
    label->setEffect(effect);
    setString("A\nV");
    info.width = 300;
    struct Case {
        int8_t overflow;
        double width;  // -1: not called
        double height;
    };
    // "A\nV" at size 20: two rows of line height 20; the widest row is 16 wide.
    for (const Case& c : {Case{0, 16, 40}, Case{3, 300, 40}, Case{1, -1, -1}}) {
        _nodes.engine->evalString("0", -1, nullptr);
        se::Value nodeVal;
        component->getProperty("node", &nodeVal);
        nodeVal.toObject()->setProperty("w", se::Value(-1));
        nodeVal.toObject()->setProperty("h", se::Value(-1));
        info.overflow = c.overflow;
        cfg.updateFlags = LabelRendererConfig::UPDATE_LAYOUT;
        label->render();
        se::Value w, h;
        nodeVal.toObject()->getProperty("w", &w);
        nodeVal.toObject()->getProperty("h", &h);
        EXPECT_DOUBLE_EQ(w.toNumber(), c.width) << int(c.overflow);
        EXPECT_DOUBLE_EQ(h.toNumber(), c.height) << int(c.overflow);
    }
    label->setJsComponent(nullptr);
}

TEST_F(LabelDrawTest, AWholeRenderFlowFrameDrawsGlyphsInsideTheLabelBox)
{
    std::vector<renderer::ProgramLib::Template> templates(1);
    templates[0].name = "text";
    templates[0].vert = kTextVert;
    templates[0].frag = kTextFrag;
    auto* forward = new renderer::ForwardRenderer();
    ASSERT_TRUE(forward->init(_device, templates, nullptr, kSize, kSize));
    auto scene = std::make_unique<renderer::Scene>();
    // One world unit a pixel: the camera sees -32..32 on both axes.
    Owned<renderer::Camera> camera(new renderer::Camera());
    camera->setType(1);
    camera->setOrthoHeight(kSize / 2);
    camera->setFrameBuffer(_frameBuffer);
    camera->setStages({"opaque"});
    camera->setColor(0, 0, 0, 1);
    camera->setStencil(0);
    camera->setClearFlags(renderer::CLEAR_COLOR | renderer::CLEAR_DEPTH | renderer::CLEAR_STENCIL);
    scene->addCamera(camera.get());
    {
        renderer::RenderFlow flow(_device, scene.get(), forward);
        // A 40 x 20 box centred on the origin, clamped: pixels 12..51 by 22..41.
        info.width = 40;
        info.height = 20;
        info.overflow = 1;
        info.color = Color4B(255, 255, 255, 255);
        label->setEffect(effect);
        label->render();
        ASSERT_EQ(assembler->getIACount(), 1u);
        _device->resetDrawCalls();
        flow.render(node, 0);
        EXPECT_GT(_device->getDrawCalls(), 0);

        int inside = 0;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                const test::RGBA p = test::readPixel(x, y);
                const bool inBox = x >= 12 && x < 52 && y >= 22 && y < 42;
                if (inBox) {
                    inside += p[0] > 128 ? 1 : 0;
                } else {
                    ASSERT_EQ(p[0], 0) << "glyph pixel outside the box at " << x << "," << y;
                }
                EXPECT_EQ(p[0], p[2]) << x << "," << y;  // white text on black
            }
        }
        // Two 16 x 14 triangles: about 200 covered pixels.
        EXPECT_GT(inside, 120);
        EXPECT_LT(inside, 300);
    }
    scene.reset();
    forward->release();
}

} // namespace
} // namespace pellum2d
