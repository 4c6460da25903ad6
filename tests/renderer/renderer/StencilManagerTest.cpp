// Nested stencil masks: the state written into passes at each step, the level limit, and masks
// drawn through GL with the state they produce.
#include <gtest/gtest.h>

#include "GfxTestSupport.h"
#include "math/PMColor.h"
#include "renderer/renderer/PMEffect.h"
#include "renderer/renderer/PMEffectVariant.h"
#include "renderer/renderer/PMPass.h"
#include "renderer/renderer/PMStencilManager.h"

namespace pellum2d {
namespace test {
namespace {

using renderer::ComparisonFunc;
using renderer::Effect;
using renderer::EffectVariant;
using renderer::Pass;
using renderer::StencilManager;
using renderer::StencilOp;

// A variant of an effect of one technique over two passes.
EffectVariant* newVariant()
{
    // The pass is created with one reference and the vector takes its own when it is added, so the
    // release leaves the vector as the holder. The technique is handed over the same way below.
    // The returned variant carries its creation reference, which callers must put into an Owned.
    Vector<Pass*> passes;
    for (int i = 0; i < 2; ++i) {
        auto* pass = new Pass("p", nullptr);
        passes.pushBack(pass);
        pass->release();
    }
    auto* technique = new renderer::Technique("main", passes);
    Vector<renderer::Technique*> techniques;
    techniques.pushBack(technique);
    technique->release();
    Owned<Effect> effect(new Effect());
    effect->init(techniques);
    return new EffectVariant(effect.get());
}

struct StencilState {
    uint32_t test, func, ref, mask, fail, zFail, zPass, writeMask;
    bool operator==(const StencilState& o) const
    {
        // Every word takes part, so a step that changes only its write mask or one operation still
        // shows up as a difference.
        return test == o.test && func == o.func && ref == o.ref && mask == o.mask && fail == o.fail &&
               zFail == o.zFail && zPass == o.zPass && writeMask == o.writeMask;
    }
};

std::ostream& operator<<(std::ostream& out, const StencilState& s)
{
    // gtest prints both sides of a failed EXPECT_EQ through this. Numbers come out in hex, so a
    // mask of 128 reads as 80 and KEEP as 1e00.
    return out << std::hex << "{test " << s.test << " func " << s.func << " ref " << s.ref << " mask " << s.mask
               << " fail " << s.fail << " zfail " << s.zFail << " zpass " << s.zPass << " write " << s.writeMask
               << "}";
}

StencilState stateOf(const Pass* pass, bool back)
{
    // The seven words of a face are read as base to base + 6, in the order func, ref, mask, fail,
    // zFail, zPass, writeMask. This holds only while the Pass state indices stay consecutive in
    // that order for both faces. The test switch is a single word shared by front and back.
    const uint32_t base = back ? Pass::STENCIL_FUNC_BACK : Pass::STENCIL_FUNC_FRONT;
    return {pass->getState(Pass::STENCIL_TEST), pass->getState(base), pass->getState(base + 1),
            pass->getState(base + 2),           pass->getState(base + 3), pass->getState(base + 4),
            pass->getState(base + 5),           pass->getState(base + 6)};
}

// The GL numbers, as the passes store them raw. drawStep casts the same words back to
// ComparisonFunc and StencilOp.
constexpr uint32_t NEVER = 0x0200, EQUAL = 0x0202, KEEP = 0x1E00, REPLACE = 0x1E01, ZERO = 0;

class StencilManagerTest : public ::testing::Test {
protected:
    // The manager is one shared instance, so levels left by one test would shift the bits expected
    // by the next. Resetting on both sides keeps the tests independent of their order.
    void SetUp() override { manager->reset(); }
    void TearDown() override { manager->reset(); }

    // Every face of every pass of a fresh variant after handleEffect.
    void expectState(const StencilState& expected)
    {
        // A new variant for each check means that no word can be left over from an earlier step.
        Owned<EffectVariant> variant(newVariant());
        manager->handleEffect(variant.get());
        for (Pass* pass : variant->getPasses()) {
            EXPECT_EQ(stateOf(pass, false), expected);
            EXPECT_EQ(stateOf(pass, true), expected);
        }
    }

    StencilManager* manager = StencilManager::getInstance();
};

// Level n owns stencil bit 1 << (n - 1). Clear and enter use NEVER, so no colour is drawn and the
// fail operation alone writes the level's bit. A normal mask clears its bit to 0 and enters with
// REPLACE; an inverted one does the opposite.
TEST_F(StencilManagerTest, StatesOfEachStep)
{
    EXPECT_EQ(StencilManager::getInstance(), manager);
    manager->pushMask(false);
    manager->clear();
    expectState({1, NEVER, 1, 1, ZERO, KEEP, KEEP, 1});
    manager->enterLevel();
    expectState({1, NEVER, 1, 1, REPLACE, KEEP, KEEP, 1});

    // The second level is pushed but never drawn, and the third is inverted. Clear and enter
    // therefore work on bit 4 alone, with REPLACE first and ZERO second.
    manager->pushMask(false);
    manager->pushMask(true);
    manager->clear();
    expectState({1, NEVER, 4, 4, REPLACE, KEEP, KEEP, 4});
    manager->enterLevel();
    expectState({1, NEVER, 4, 4, ZERO, KEEP, KEEP, 4});
    manager->enableMask();
    // Content must pass every level at once: ref and mask are 1 | 2 | 4 = 7. All operations are
    // KEEP, so drawing content does not alter the masks.
    expectState({1, EQUAL, 7, 7, KEEP, KEEP, KEEP, 4});

    // Popping the third level returns to testing the two that remain, 1 | 2 = 3, without another
    // enableMask call. A parent's later content is thus clipped again straight after a nested
    // mask.
    manager->exitMask();
    EXPECT_EQ(manager->getStage(), StencilManager::Stage::TESTING);
    expectState({1, EQUAL, 3, 3, KEEP, KEEP, KEEP, 2});
}

TEST_F(StencilManagerTest, LastExitSwitchesTheTestOff)
{
    manager->pushMask(false);
    manager->enableMask();
    Owned<EffectVariant> variant(newVariant());
    manager->handleEffect(variant.get());
    EXPECT_EQ(variant->getPasses().at(0)->getState(Pass::STENCIL_TEST), 1u);
    manager->exitMask();
    EXPECT_EQ(manager->getStage(), StencilManager::Stage::OFF);
    // The same variant is used again because its switch is now 1. Reading 0 afterwards shows that
    // handleEffect writes the switch off and does not just skip the pass.
    manager->handleEffect(variant.get());
    for (Pass* pass : variant->getPasses()) EXPECT_EQ(pass->getState(Pass::STENCIL_TEST), 0u);
}

TEST_F(StencilManagerTest, ExitOnAnEmptyStackLogsAndKeepsItEmpty)
{
    const std::string out = captureStdout([&] { manager->exitMask(); });
    EXPECT_EQ(out, "StencilManager:exitMask _maskStack:0 size is 0\n");
    EXPECT_EQ(manager->getLevelCount(), 0u);
    // The stage matters here: after a matched last exit it is OFF and handleEffect writes a 0
    // switch, while an unmatched exit leaves TESTING with no level, and nothing is written.
    EXPECT_EQ(manager->getStage(), StencilManager::Stage::TESTING);
    // With no level the passes are left as they are.
    Owned<EffectVariant> variant(newVariant());
    const StencilState before = stateOf(variant->getPasses().at(0), false);
    manager->handleEffect(variant.get());
    EXPECT_EQ(stateOf(variant->getPasses().at(0), false), before);
}

// Eight levels use up bits 1 to 128. A ninth push is not stored, but the manager remembers it so
// that the caller's clear, enter, enable and exit calls still pair up.
TEST_F(StencilManagerTest, NinthLevelIsRefusedAndTouchesNoLowerBit)
{
    std::string out = captureStdout([&] {
        for (int i = 0; i < 8; ++i) manager->pushMask(false);
    });
    EXPECT_EQ(out, "");
    out = captureStdout([&] { manager->pushMask(true); });
    EXPECT_EQ(out, "StencilManager:pushMask _maxLevel:8 is out of range\n");
    EXPECT_EQ(manager->getLevelCount(), 8u);

    // Its clear and mask geometry write nothing; its content tests the eight levels below.
    manager->clear();
    // The top level is still the eighth, hence ref 128, but KEEP with a write mask of 0 protects
    // its bit. NEVER keeps the refused mask's geometry from showing as colour.
    expectState({1, NEVER, 128, 128, KEEP, KEEP, KEEP, 0});
    manager->enterLevel();
    expectState({1, NEVER, 128, 128, KEEP, KEEP, KEEP, 0});
    manager->enableMask();
    expectState({1, EQUAL, 255, 255, KEEP, KEEP, KEEP, 128});

    // Its exit undoes the refusal, the next one pops level eight.
    manager->exitMask();
    EXPECT_EQ(manager->getLevelCount(), 8u);
    manager->exitMask();
    EXPECT_EQ(manager->getLevelCount(), 7u);
    // Seven levels remain: 1 + 2 + ... + 64 = 127, and the top one owns bit 64.
    expectState({1, EQUAL, 127, 127, KEEP, KEEP, KEEP, 64});
}

class StencilDrawTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        StencilManager::getInstance()->reset();
        const Color4F black(0, 0, 0, 1);
        // Pixels that no content reaches keep this black, which the readbacks below rely on.
        _device->clear(renderer::CLEAR_COLOR | renderer::CLEAR_STENCIL, &black, 1, 0);
    }
    void TearDown() override
    {
        StencilManager::getInstance()->reset();
        DeviceTest::TearDown();
    }

    // A quad drawn with the stencil state the manager writes for the current step, the way the
    // renderer applies a pass.
    void drawStep(float x0, float y0, float x1, float y1, RGBA color)
    {
        Owned<EffectVariant> variant(newVariant());
        StencilManager::getInstance()->handleEffect(variant.get());
        const Pass* pass = variant->getPasses().at(0);
        // Only the first pass and its front face are applied; StatesOfEachStep checks that both
        // passes and both faces carry the same words.
        const StencilState s = stateOf(pass, false);
        drawQuad(x0, y0, x1, y1, color, 0.0f, [&] {
            // Once the last mask is gone the switch is 0 and the quad is drawn without stencil
            // setup.
            if (s.test == 0) return;
            _device->enableStencilTest();
            _device->setStencilFunc(static_cast<ComparisonFunc>(s.func), static_cast<int32_t>(s.ref), s.mask);
            _device->setStencilOp(static_cast<StencilOp>(s.fail), static_cast<StencilOp>(s.zFail),
                                  static_cast<StencilOp>(s.zPass), s.writeMask);
        });
    }

    // One mask over the given shape; content drawn by fn.
    template <typename Fn>
    void mask(bool inverted, float x0, float y0, float x1, float y1, Fn&& content)
    {
        // The order is fixed: each quad is drawn under the stage set just before it. The
        // full-screen quad gives the level's bit its starting value everywhere, the shape flips it
        // inside its outline, and only then is content tested. Neither white quad is visible,
        // since NEVER rejects their pixels.
        StencilManager* manager = StencilManager::getInstance();
        manager->pushMask(inverted);
        manager->clear();
        drawStep(-1, -1, 1, 1, {255, 255, 255, 255});
        manager->enterLevel();
        drawStep(x0, y0, x1, y1, {255, 255, 255, 255});
        manager->enableMask();
        // Content may call mask() again. The inner exit restores this level's test, so the outer
        // content can go on drawing.
        content();
        manager->exitMask();
    }
};

TEST_F(StencilDrawTest, NestedMaskClipsItsChild)
{
    // Outer: left half; inner: bottom half. The green content shows in the bottom-left quarter.
    mask(false, -1, -1, 0, 1, [&] {
        drawStep(-1, -1, 1, 1, {0, 0, 255, 255});
        mask(false, -1, -1, 1, 0, [&] { drawStep(-1, -1, 1, 1, {0, 255, 0, 255}); });
    });
    // This area lies outside both masks, where the level bits are 0, so red appears only if the
    // test is really off.
    drawStep(0.5f, 0.5f, 1, 1, {255, 0, 0, 255});

    EXPECT_TRUE(near(readPixel(10, 10), {0, 255, 0, 255}));
    EXPECT_TRUE(near(readPixel(10, 54), {0, 0, 255, 255}));
    // Inside the inner shape but outside the outer one: the stencil holds 2, and 2 & 3 is not 3.
    EXPECT_TRUE(near(readPixel(54, 10), {0, 0, 0, 255}));
    EXPECT_TRUE(near(readPixel(40, 40), {0, 0, 0, 255}));
    // After the last exit nothing is clipped any more.
    EXPECT_TRUE(near(readPixel(60, 60), {255, 0, 0, 255}));
}

TEST_F(StencilDrawTest, InvertedMaskShowsOutsideItsShape)
{
    // Clear sets bit 1 everywhere and the left-half shape zeroes it, so EQUAL 1 passes only on the
    // right.
    mask(true, -1, -1, 0, 1, [&] { drawStep(-1, -1, 1, 1, {0, 255, 0, 255}); });
    EXPECT_TRUE(near(readPixel(10, 32), {0, 0, 0, 255}));
    EXPECT_TRUE(near(readPixel(54, 32), {0, 255, 0, 255}));
}

} // namespace
} // namespace test
} // namespace pellum2d
