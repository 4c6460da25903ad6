// The real-time armature display: segments and materials, vertex colours, batching, hidden
// slots and child armatures, events, debug bones, and geometry past one buffer pair.
#include "DBSupportTest.h"

#include <sstream>

#include "editor-support/dragonbones-vantor-support/PMSegmentMaterial.h"
#include "renderer/gfx/PMTexture.h"
#include "renderer/renderer/PMInputAssembler.h"
#include "renderer/scene/PMNodeProxy.h"

namespace dbsupport {
namespace {

using pellum2d::renderer::InputAssembler;

class DisplayTest : public DBSupportTest {
protected:
    void SetUp() override
    {
        DBSupportTest::SetUp();
        loadRobot();
        display = build("robot", "robot");
        ASSERT_NE(display, nullptr);
        armature = display->getArmature();
    }
    PMSlot* slot(const char* name) { return PMSlot::from(armature->getSlot(name)); }
    // The colour of the first vertex of the slot's quad in this frame's buffer.
    pellum2d::Color4B colorAt(std::size_t vertex) { return vertices()[vertex].color; }

    PMArmatureDisplay* display = nullptr;
    Armature* armature = nullptr;
};

TEST_F(DisplayTest, SlotsOfOneTextureAndBlendModeShareASegment)
{
    frame();
    // s_body and s_arm (normal), s_glow (add), then s_skin and the child armature's s_gem (normal).
    ASSERT_EQ(assembler->getIACount(), 3u);
    const int counts[3] = {12, 6, 12};
    int start = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        InputAssembler* ia = assembler->getIA(i);
        EXPECT_EQ(ia->getStart(), start);
        EXPECT_EQ(ia->getCount(), counts[i]);
        EXPECT_EQ(ia->getVertexBuffer(), buffer()->getGLVB());
        start += counts[i];
    }
    EXPECT_EQ(buffer()->getVB().getCurPos(), 20u * (4 + 4 + 4 + 4 + 4));
    EXPECT_FALSE(assembler->getUseModel() == false);
    // Materials: copies of the template, by texture, blend mode, batching and template hash.
    ASSERT_EQ(assembler->getEffectCount(), 3u);
    const std::uint32_t name = slot("s_body")->getTexture()->getNativeTexture()->getHandle();
    EXPECT_EQ(assembler->getEffect(0)->getHash(), static_cast<double>(name + (3u << 25)));
    EXPECT_EQ(assembler->getEffect(1)->getHash(), static_cast<double>(name + (1u << 16) + (3u << 25)));
    EXPECT_NE(assembler->getEffect(0), effect);
    // Indices of later slots count from their own first vertex in the buffer.
    EXPECT_EQ(indices()[6], 4);
    // The next frame reuses the materials.
    EffectVariant* first = assembler->getEffect(0);
    frame();
    EXPECT_EQ(assembler->getEffect(0), first);
}

TEST_F(DisplayTest, BlendModesTakeTheirFactors)
{
    using segment::blendFactors;
    struct Case {
        BlendMode mode;
        bool premultiplied;
        std::uint16_t src, dst;
    };
    const Case cases[] = {
        {BlendMode::Normal, false, 0x0302, 0x0303}, {BlendMode::Normal, true, 1, 0x0303},
        {BlendMode::Add, false, 0x0302, 1},         {BlendMode::Add, true, 1, 1},
        {BlendMode::Screen, false, 1, 0x0301},      {BlendMode::Multiply, true, 0x0306, 0x0303},
        {BlendMode::Darken, false, 0x0302, 0x0303},
    };
    for (const Case& c : cases) {
        const auto factors = blendFactors(static_cast<int>(c.mode), c.premultiplied);
        EXPECT_EQ(factors.src, c.src) << static_cast<int>(c.mode);
        EXPECT_EQ(factors.dst, c.dst) << static_cast<int>(c.mode);
    }
}

TEST_F(DisplayTest, VertexColoursTakeNodeSlotAndParentAlpha)
{
    PMSlot* body = slot("s_body");
    body->_colorTransform.redMultiplier = 1.0f;
    body->_colorTransform.greenMultiplier = 128.0f / 255.0f;
    body->_colorTransform.blueMultiplier = 0.0f;
    body->_colorTransform.alphaMultiplier = 128.0f / 255.0f;
    body->_colorDirty = true;
    display->setOpacityModifyRGB(true);
    frame();
    pellum2d::Color4B c = colorAt(0);
    EXPECT_EQ(c.r, 128);
    EXPECT_EQ(c.g, 64);
    EXPECT_EQ(c.b, 0);
    EXPECT_EQ(c.a, 128);

    // Straight alpha, a node colour and half the node's opacity.
    display->setOpacityModifyRGB(false);
    display->setColor(pellum2d::Color4B(255, 0, 255, 255));
    unit.opacity[0] = 128;
    unit.dirty[0] |= 0x20;  // the opacity changed
    flow->render(node, 0.0f);
    frame();
    c = colorAt(0);
    EXPECT_EQ(c.r, 255);
    EXPECT_EQ(c.g, 0);
    EXPECT_EQ(c.a, 64);  // 128/255 of the slot's 128
}

TEST_F(DisplayTest, HiddenSlotsAndTheirChildrenDrawNothingAndChildrenTakeTheParentSlotsAlpha)
{
    frame();
    const std::size_t everything = buffer()->getVB().getCurPos();
    armature->getBone("body")->setVisible(false);
    frame();
    EXPECT_EQ(buffer()->getVB().getCurPos(), everything - 4 * 20);

    // The gem's slot at half alpha: the child armature's quad (the last one) has half alpha.
    PMSlot* gem = slot("s_gem");
    gem->_colorTransform.alphaMultiplier = 128.0f / 255.0f;
    gem->_colorDirty = true;
    frame();
    const std::size_t last = buffer()->getVB().getCurPos() / 20 - 1;
    EXPECT_EQ(colorAt(last).a, 128);
    EXPECT_EQ(colorAt(0).a, 255);

    // Hiding the holder's bone hides the whole child armature: of all slots only s_arm, whose
    // bone stays visible, is left.
    armature->getBone("root")->setVisible(false);
    frame();
    EXPECT_EQ(buffer()->getVB().getCurPos(), 4u * 20);
    EXPECT_EQ(assembler->getIACount(), 1u);
    EXPECT_FLOAT_EQ(vertices()[0].u, 16.0f / 64.0f);  // the green region
}

TEST_F(DisplayTest, BatchingWritesWorldPositionsAndLeavesTheModelMatrixOut)
{
    frame();
    const SlotVertex local = vertices()[0];
    EXPECT_TRUE(assembler->getUseModel());
    unit.world[12] = 100;
    unit.world[13] = 50;
    display->setBatchEnabled(true);
    frame();
    EXPECT_FALSE(assembler->getUseModel());
    EXPECT_FLOAT_EQ(vertices()[0].x, local.x + 100);
    EXPECT_FLOAT_EQ(vertices()[0].y, local.y + 50);
    // Batching is part of the material.
    EXPECT_GE(assembler->getEffect(0)->getHash(), static_cast<double>(1u << 24));
}

TEST_F(DisplayTest, EventsOfMarkedTypesGoToTheOneCallback)
{
    int listenerCalls = 0;
    std::vector<std::string> events;
    display->addDBEventListener(EventObject::COMPLETE, [&](EventObject*) { ++listenerCalls; });
    display->setDBEventCallback([&](EventObject* e) { events.push_back(e->type + ":" + e->animationState->name); });
    EXPECT_TRUE(display->hasDBEventListener(EventObject::COMPLETE));
    EXPECT_FALSE(display->hasDBEventListener(EventObject::START));
    armature->getAnimation()->play("wave", 1);
    for (int i = 0; i < 40; ++i) frame();
    EXPECT_EQ(events, std::vector<std::string>{"complete:wave"});
    EXPECT_EQ(listenerCalls, 0);

    display->removeDBEventListener(EventObject::COMPLETE, nullptr);
    armature->getAnimation()->play("wave", 1);
    for (int i = 0; i < 40; ++i) frame();
    EXPECT_EQ(events.size(), 1u);

    // A callback that clears itself while running.
    display->addDBEventListener(EventObject::START, nullptr);
    int starts = 0;
    display->setDBEventCallback([&](EventObject*) {
        ++starts;
        display->setDBEventCallback(nullptr);
    });
    armature->getAnimation()->play("wave", 1);
    frame();
    armature->getAnimation()->play("idle");
    frame();
    EXPECT_EQ(starts, 1);
}

TEST_F(DisplayTest, DebugBonesAreFourFloatsABonePrecededByTheirCount)
{
    display->setDebugBonesEnabled(true);
    frame();
    se::Object* data = display->getDebugData();
    ASSERT_NE(data, nullptr);
    std::uint8_t* bytes = nullptr;
    std::size_t length = 0;
    {
        v8::HandleScope scope(se::ScriptEngine::getInstance()->_getIsolate());
        ASSERT_TRUE(data->getTypedArrayData(&bytes, &length));
    }
    const auto* floats = reinterpret_cast<const float*>(bytes);
    ASSERT_EQ(floats[0], 20.0f);  // five bones of the root armature only
    const auto bones = armature->getBones();
    for (std::size_t i = 0; i < bones.size(); ++i) {
        SCOPED_TRACE(i);
        const Matrix& m = bones[i]->globalTransformMatrix;
        const float length = std::max(bones[i]->getBoneData()->length, 5.0f);
        EXPECT_FLOAT_EQ(floats[1 + 4 * i], m.tx);
        EXPECT_FLOAT_EQ(floats[2 + 4 * i], m.ty);
        EXPECT_FLOAT_EQ(floats[3 + 4 * i], m.tx + m.a * length);
        EXPECT_FLOAT_EQ(floats[4 + 4 * i], m.ty + m.b * length);
    }
}

// Data whose armature "big" shows one mesh of n vertices (few triangles).
std::string bigMesh(int n)
{
    std::ostringstream json;
    json << R"({"version":"5.5","name":"big","armature":[{"name":"big","bone":[{"name":"root"}],)"
         << R"("slot":[{"name":"m","parent":"root"}],"skin":[{"slot":[{"name":"m","display":[{"name":"img",)"
         << R"("type":"mesh","vertices":[)";
    for (int i = 0; i < n; ++i) json << (i ? "," : "") << i % 100 << ',' << i / 100;
    json << R"(],"uvs":[)";
    for (int i = 0; i < n; ++i) json << (i ? "," : "") << "0,0";
    json << R"(],"triangles":[0,1,2,)" << n - 3 << ',' << n - 2 << ',' << n - 1 << "]}]}]}]}]}";
    return json.str();
}

using BufferPairTest = DBSupportTest;

TEST_F(BufferPairTest, GeometryPastOneBufferPairContinuesInTheNext)
{
    const int n = 16000;
    load(bigMesh(n), atlas(16, 16, R"({"name":"img","x":0,"y":0,"width":16,"height":16})"),
         solidTexture(16, 16, {255, 255, 255, 255}), "big");
    std::vector<std::pair<NodeProxy*, CustomAssembler*>> drawn;
    for (std::size_t i = 1; i <= 5; ++i) {
        NodeProxy* at = attachProxy(unit, i, -1, "big");
        auto* own = new CustomAssembler();
        at->setAssembler(own);
        own->autorelease();
        ASSERT_NE(build("big", "big", at), nullptr);
        drawn.emplace_back(at, own);
    }
    frame();
    // Four meshes fit the 65,535 vertices of the first pair; the fifth starts the second.
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        InputAssembler* ia = drawn[i].second->getIA(0);
        ASSERT_NE(ia, nullptr);
        EXPECT_EQ(ia->getCount(), 6);
        if (i < 4) {
            EXPECT_EQ(ia->getStart(), static_cast<int>(6 * i));
        } else {
            EXPECT_EQ(ia->getStart(), 0);
            EXPECT_NE(ia->getVertexBuffer(), drawn[0].second->getIA(0)->getVertexBuffer());
        }
    }
    EXPECT_EQ(buffer()->getBufferPos(), 1u);
    EXPECT_EQ(buffer()->getVB().getCurPos(), static_cast<std::size_t>(n) * 20);
    // The fifth mesh's indices address its own pair from 0.
    EXPECT_EQ(indices()[5], n - 1);
}

} // namespace
} // namespace dbsupport
