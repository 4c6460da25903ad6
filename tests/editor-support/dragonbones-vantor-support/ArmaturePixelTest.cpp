// Armatures on screen: the segments the displays hand to the node's assembler, drawn with their
// textures and blend factors into a 128 x 128 target, show the solid regions where the pose puts
// them, live and from the frame cache.
#include <GLES2/gl2.h>

#include "DBSupportTest.h"
#include "GfxTestSupport.h"
#include "editor-support/dragonbones-vantor-support/PMArmatureCacheDisplay.h"
#include "editor-support/dragonbones-vantor-support/PMSegmentMaterial.h"
#include "renderer/gfx/PMIndexBuffer.h"
#include "renderer/gfx/PMProgram.h"
#include "renderer/gfx/PMVertexBuffer.h"
#include "renderer/renderer/PMInputAssembler.h"
#include "support/HeadlessGL.h"

namespace dbsupport {
namespace {

using pellum2d::test::RGBA;

constexpr int kSize = 128;

class PixelTest : public DBSupportTest {
protected:
    void SetUp() override
    {
        DBSupportTest::SetUp();
        loadRobot();
        texture = factory->getTextureAtlasData("robot")->front();
        // World units to clip space: one pixel of the target per unit, the origin in the middle.
        unit.world[0] = unit.world[5] = 2.0f / kSize;
        glGenTextures(1, &_target);
        glBindTexture(GL_TEXTURE_2D, _target);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &_fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, _fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _target, 0);
        _program = pellum2d::test::newTextureProgram(pellum2d::renderer::DeviceGraphics::getInstance());
    }
    void TearDown() override
    {
        _program->release();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &_fbo);
        glDeleteTextures(1, &_target);
        DBSupportTest::TearDown();
    }

    // Every input assembler of the node's assembler, each with the blend factors of its segment.
    void draw(const std::vector<BlendMode>& modes)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, _fbo);
        glViewport(0, 0, kSize, kSize);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        const GLuint program = _program->getHandle();
        glUseProgram(program);
        const GLint position = glGetAttribLocation(program, "a_position");
        const GLint uv = glGetAttribLocation(program, "a_uv0");
        const GLint color = glGetAttribLocation(program, "a_color");
        glActiveTexture(GL_TEXTURE0);
        const auto* atlasTexture = static_cast<PMTextureAtlasData*>(texture)->getRenderTexture();
        glBindTexture(GL_TEXTURE_2D, segment::nativeTexture(atlasTexture)->getHandle());
        glUniform1i(glGetUniformLocation(program, "u_texture"), 0);
        glEnable(GL_BLEND);
        // Meshes wind either way once y is flipped: materials of armatures draw both faces.
        glDisable(GL_CULL_FACE);
        ASSERT_EQ(assembler->getIACount(), modes.size());
        for (std::size_t i = 0; i < assembler->getIACount(); ++i) {
            const pellum2d::renderer::InputAssembler* ia = assembler->getIA(i);
            const auto factors = segment::blendFactors(static_cast<int>(modes[i]), false);
            glBlendFunc(factors.src, factors.dst);
            glBindBuffer(GL_ARRAY_BUFFER, ia->getVertexBuffer()->getHandle());
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ia->getIndexBuffer()->getHandle());
            glEnableVertexAttribArray(position);
            glEnableVertexAttribArray(uv);
            glEnableVertexAttribArray(color);
            glVertexAttribPointer(position, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<void*>(0));
            glVertexAttribPointer(uv, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<void*>(8));
            glVertexAttribPointer(color, 4, GL_UNSIGNED_BYTE, GL_TRUE, 20, reinterpret_cast<void*>(16));
            glDrawElements(GL_TRIANGLES, ia->getCount(), GL_UNSIGNED_SHORT,
                           reinterpret_cast<void*>(static_cast<uintptr_t>(ia->getStart()) * 2));
        }
        glDisable(GL_BLEND);
        glFinish();
    }
    // The pixel at armature-space point (x, y).
    static RGBA at(int x, int y) { return pellum2d::test::readPixel(kSize / 2 + x, kSize / 2 + y); }
    void expectPose()
    {
        EXPECT_TRUE(pellum2d::test::near(at(0, 0), {255, 0, 0, 255})) << "the body's red quad around its bone";
        EXPECT_TRUE(pellum2d::test::near(at(-30, 4), {0, 0, 255, 255})) << "the glow's blue quad, 30 left";
        EXPECT_TRUE(pellum2d::test::near(at(-35, -15), {255, 0, 255, 255})) << "the skinned mesh, y flipped";
        EXPECT_TRUE(pellum2d::test::near(at(30, -4), {255, 255, 0, 255})) << "the child armature's gem, 30 right";
        EXPECT_TRUE(pellum2d::test::near(at(10, 20), {0, 127, 0, 255}, 4)) << "the arm, half green, on its bone";
        EXPECT_TRUE(pellum2d::test::near(at(50, -50), {0, 0, 0, 255})) << "nothing there";
        EXPECT_TRUE(pellum2d::test::near(at(0, -12), {0, 0, 0, 255})) << "below the body";
    }

    TextureAtlasData* texture = nullptr;

private:
    GLuint _target = 0;
    GLuint _fbo = 0;
    pellum2d::renderer::Program* _program = nullptr;
};

TEST_F(PixelTest, TheSetupPoseShowsItsRegionsWhereTheBonesPutThem)
{
    PMArmatureDisplay* display = build("robot", "robot");
    display->setBatchEnabled(true);
    frame();
    draw({BlendMode::Normal, BlendMode::Add, BlendMode::Normal});
    expectPose();
    // The IK chain bends the arm to put the tip of the hand (10 long) on its target, 30 right
    // and 40 up.
    const Matrix& hand = display->getArmature()->getBone("hand")->globalTransformMatrix;
    EXPECT_NEAR(hand.tx + 10 * hand.a, 30.0f, 0.01f);
    EXPECT_NEAR(hand.ty + 10 * hand.b, 40.0f, 0.01f);
}

TEST_F(PixelTest, ACachedArmatureShowsTheSameFrame)
{
    auto* display = new PMArmatureCacheDisplay("robot", "robot", "robot", false);
    display->bindNodeProxy(node);
    display->setEffect(effect);
    display->setBatchEnabled(true);
    display->playAnimation("wave", 1);
    frame();
    draw({BlendMode::Normal, BlendMode::Add, BlendMode::Normal});
    expectPose();
    display->dispose();
    display->release();
}

} // namespace
} // namespace dbsupport
