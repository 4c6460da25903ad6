// Passes, techniques, effects and variants: inherited states, properties, defines and stages,
// the defines key, pass selection by index, technique switching and variant copies.
#include <gtest/gtest.h>

#include "GfxTestSupport.h"
#include "math/MathUtil.h"
#include "renderer/gfx/PMTexture2D.h"
#include "renderer/renderer/PMEffect.h"
#include "renderer/renderer/PMEffectVariant.h"
#include "renderer/renderer/PMPass.h"

namespace pellum2d {
namespace test {
namespace {

using renderer::BlendFactor;
using renderer::BlendOp;
using renderer::ComparisonFunc;
using renderer::CullMode;
using renderer::Effect;
using renderer::EffectVariant;
using renderer::Pass;
using renderer::StencilOp;
using renderer::Technique;
using Parameter = Technique::Parameter;
using Type = Parameter::Type;

// Runs the text through std::hash and then MathUtil::combineHash from a seed of 0, which is how a
// pass is expected to build its defines hash. The tests can then compare against a readable key
// such as "A0B2" instead of a number that depends on the standard library.
size_t keyOf(const std::string& text)
{
    uint64_t hash = 0;
    MathUtil::combineHash(hash, std::hash<std::string>{}(text));
    return hash;
}

// A root pass of the "sprite" program with a "texture" property and the given defines.
Pass* newRootPass(const ValueMap& defines = {})
{
    // Properties are keyed by the std::hash of their name, so the key and the name given to
    // Parameter must agree. Neither parameter gets a value here.
    Pass::Properties properties;
    properties.emplace(std::hash<std::string>{}("texture"), Parameter("texture", Type::TEXTURE_2D));
    properties.emplace(std::hash<std::string>{}("color"), Parameter("color", Type::COLOR4));
    return new Pass("sprite", properties, defines);
}

// An effect of one technique over the given passes (the effect takes them over).
Effect* newEffect(std::vector<Pass*> passes)
{
    // Each new pass arrives with one reference. The list takes its own on pushBack, so the release
    // leaves the list as the holder; releasing before pushBack would destroy the pass.
    Vector<Pass*> list;
    for (Pass* pass : passes) {
        list.pushBack(pass);
        pass->release();
    }
    auto* technique = new Technique("main", list);
    Vector<Technique*> techniques;
    techniques.pushBack(technique);
    technique->release();
    auto* effect = new Effect();
    // The technique list handed to init keeps the technique alive after the local reference is
    // dropped. The caller receives the effect with one reference and must release it, usually
    // through Owned.
    effect->init(techniques);
    return effect;
}

// Sets states on a root, reads them through an empty child, then overrides one group on the child
// to show that the other slots still come from the root.
TEST(PassTest, ChildInheritsUntilItSetsItsOwn)
{
    Owned<Pass> root(newRootPass({{"USE_TEXTURE", Value(true)}}));
    root->setStage("transparent");
    root->setDepth(true, true, ComparisonFunc::LESS_EQUAL);
    root->setBlend(true, BlendOp::ADD, BlendFactor::ONE, BlendFactor::ONE_MINUS_SRC_ALPHA, BlendOp::ADD,
                   BlendFactor::ONE, BlendFactor::ONE_MINUS_SRC_ALPHA, 0x11223344);
    Owned<Pass> child(new Pass("sprite", root.get()));

    for (uint32_t slot = 0; slot < Pass::STATE_COUNT; ++slot) {
        EXPECT_EQ(child->getState(slot), root->getState(slot)) << slot;
    }
    EXPECT_EQ(child->getStage(), "transparent");
    EXPECT_EQ(child->getProperty("color"), root->getProperty("color"));
    EXPECT_EQ(child->getDefine("USE_TEXTURE"), root->getDefine("USE_TEXTURE"));
    // The hash covers the pass's own defines, so it stays 0 here although USE_TEXTURE can be read
    // through the parent.
    EXPECT_EQ(child->getDefinesHash(), 0u);

    // One setBlend call fills slots 1 to 8 of the child: the flag, three values for colour, three
    // for alpha and the blend colour. Cull mode in slot 0 and the depth values from slot 9 on are
    // not touched.
    child->setBlend(false, BlendOp::SUBTRACT, BlendFactor::ZERO, BlendFactor::ONE, BlendOp::SUBTRACT,
                    BlendFactor::ZERO, BlendFactor::ONE, 0xFFFFFFFF);
    const uint32_t expected[] = {0x0405, 0, 0x800A, 0, 1, 0x800A, 0, 1,
                                 0x11223344,  // 0xFFFFFFFF reads as unset: the parent's colour
                                 1, 1, 0x0203, 2};
    for (uint32_t slot = 0; slot < 13; ++slot) {
        EXPECT_EQ(child->getState(slot), expected[slot]) << slot;
    }
    // Goes past the 13 tabled values to the last slot, so a setBlend that wrote outside its own
    // group would be noticed.
    for (uint32_t slot = 9; slot < Pass::STATE_COUNT; ++slot) {
        EXPECT_EQ(child->getState(slot), root->getState(slot)) << slot;
    }
}

TEST(PassTest, DefaultStatesAndStencil)
{
    // Neither pass sets anything, so a lookup on the child finds nothing in itself or in its
    // parent and ends at the built-in defaults listed below.
    Owned<Pass> root(new Pass("p", nullptr));
    Owned<Pass> child(new Pass("p", root.get()));
    const uint32_t defaults[Pass::STATE_COUNT] = {0x0405, 0, 0x8006, 0x0302, 0x0303, 0x8006, 0x0302,
                                                  0x0303, 0xFFFFFFFF, 0, 0, 0x0201, 2, 0x0207,
                                                  0, 0xFF, 0x1E00, 0x1E00, 0x1E00, 0xFF, 0x0207,
                                                  0, 0xFF, 0x1E00, 0x1E00, 0x1E00, 0xFF};
    for (uint32_t slot = 0; slot < Pass::STATE_COUNT; ++slot) {
        EXPECT_EQ(child->getState(slot), defaults[slot]) << slot;
    }
    EXPECT_EQ(child->getStage(), "");
    // Setting the back face also switches the stencil test on, while the front function keeps its
    // default 0x0207. Reading both sides catches a mix-up of the two slot groups.
    child->setStencilBack(ComparisonFunc::EQUAL, 3, 0x0F, StencilOp::ZERO, StencilOp::KEEP, StencilOp::REPLACE, 0xF0);
    EXPECT_EQ(child->getState(Pass::STENCIL_TEST), 1u);
    EXPECT_EQ(child->getState(Pass::STENCIL_FUNC_BACK), 0x0202u);
    EXPECT_EQ(child->getState(Pass::STENCIL_WRITE_MASK_BACK), 0xF0u);
    EXPECT_EQ(child->getState(Pass::STENCIL_FUNC_FRONT), 0x0207u);
}

TEST(PassTest, DefinesKey)
{
    // The defines are given as B, then A, but the key lists them by name, with false written as 0:
    // "A0B2". The hash therefore doesn't depend on the order of definition.
    Owned<Pass> pass(new Pass("p", Pass::Properties(), {{"B", Value(2)}, {"A", Value(false)}}));
    EXPECT_EQ(pass->getDefinesHash(), keyOf("A0B2"));
    const size_t before = pass->getDefinesHash();
    pass->define("B", Value(2));
    EXPECT_EQ(pass->getDefinesHash(), before);
    // Numbers enter the key as integers, so 3.7 counts as 3, and true is written as 1. Together
    // with the unchanged B this gives "A1B2USE_X3".
    pass->define("USE_X", Value(3.7));
    pass->define("A", Value(true));
    EXPECT_EQ(pass->getDefinesHash(), keyOf("A1B2USE_X3"));

    // Root first, then the child, in the hash and in the list.
    Owned<Pass> child(new Pass("p", pass.get()));
    child->define("C", Value(1));
    // Starting from 7 instead of 0 shows that extractDefines folds the pass hashes into the value
    // it is given and doesn't start afresh.
    size_t hash = 7;
    std::vector<const Pass::Defines*> maps;
    child->extractDefines(hash, maps);
    uint64_t expected = 7;
    MathUtil::combineHash(expected, pass->getDefinesHash());
    MathUtil::combineHash(expected, keyOf("C1"));
    EXPECT_EQ(hash, expected);
    ASSERT_EQ(maps.size(), 2u);
    // The list holds the addresses of the passes' own define maps, not copies, so the passes must
    // outlive any use of it.
    EXPECT_EQ(maps[0], &pass->getDefines());
    EXPECT_EQ(maps[1], &child->getDefines());
}

TEST(PassTest, TexturesSetByPointerDefineTheAlphaAtlasFlag)
{
    Owned<renderer::Texture2D> atlas(new renderer::Texture2D());
    atlas->setAlphaAtlas(true);
    Owned<renderer::Texture2D> plain(new renderer::Texture2D());
    const std::string flag = "PM_USE_ALPHA_ATLAS_texture";

    Owned<Pass> root(newRootPass());
    Owned<Pass> child(new Pass("sprite", root.get()));
    child->setProperty("missing", plain.get());  // declared nowhere: nothing
    EXPECT_EQ(child->getProperties().size(), 0u);

    // The child gets its own copy of the declared property. Its own list grows to one entry while
    // the root's texture stays null.
    child->setProperty("texture", plain.get());  // no flag anywhere yet: none defined
    ASSERT_EQ(child->getProperties().size(), 1u);
    EXPECT_EQ(child->getProperty("texture")->getTexture(), plain.get());
    EXPECT_EQ(root->getProperty("texture")->getTexture(), nullptr);
    EXPECT_EQ(child->getDefine(flag), nullptr);

    child->setProperty("texture", atlas.get());
    ASSERT_NE(child->getDefine(flag), nullptr);
    EXPECT_TRUE(child->getDefine(flag)->asBool());
    // Two references remain on the atlas: the test's and the one of the child's property. The
    // plain texture is back to one, so replacing a property's texture releases the old one.
    EXPECT_EQ(atlas->getReferenceCount(), 2u);
    EXPECT_EQ(plain->getReferenceCount(), 1u);

    // Once the chain knows the flag, a plain texture turns it off.
    Owned<Pass> grandChild(new Pass("sprite", child.get()));
    // The grandchild finds the flag defined by its parent, so it must define its own false value;
    // otherwise it would inherit true and treat a plain texture as an alpha atlas.
    grandChild->setProperty("texture", plain.get());
    ASSERT_NE(grandChild->getDefine(flag), nullptr);
    EXPECT_FALSE(grandChild->getDefine(flag)->asBool());
}

TEST(EffectTest, PassIndexSelection)
{
    Owned<Effect> effect(newEffect({newRootPass(), newRootPass()}));
    Pass* first = effect->getPasses().at(0);
    Pass* second = effect->getPasses().at(1);

    // With two passes the valid indices are 0 and 1. The cases are one past the end, further past
    // it, and below -1; -1 itself is accepted, as the variant test below uses it.
    for (int index : {3, 2, -2}) {
        const std::string out = captureStdout([&] {
            effect->setBlend(true, BlendOp::ADD, BlendFactor::ONE, BlendFactor::ONE, BlendOp::ADD, BlendFactor::ONE,
                             BlendFactor::ONE, 0, index);
        });
        // The captured text is compared whole, including the number in parentheses, so any change
        // to the log line fails here even if the index check still works.
        EXPECT_EQ(out, "D/renderer (167): EffectBase::setBlend error passIdx [" + std::to_string(index) + "]\n");
        EXPECT_EQ(first->getState(Pass::BLEND), 0u);
        EXPECT_EQ(second->getState(Pass::BLEND), 0u);
    }

    effect->setCullMode(CullMode::FRONT, 0);
    EXPECT_EQ(first->getState(Pass::CULL_MODE), 0x0404u);
    EXPECT_EQ(second->getState(Pass::CULL_MODE), 0x0405u);
    // Without an index the call reaches both passes, unlike the cull mode above, which went to
    // pass 0 alone.
    effect->setStencilTest(false);
    EXPECT_EQ(first->getState(Pass::STENCIL_TEST), 0u);
    EXPECT_EQ(second->getState(Pass::STENCIL_TEST), 0u);
    // setStencil writes the front and back functions alike and turns the test back on for the
    // chosen pass.
    effect->setStencil(ComparisonFunc::NEVER, 1, 2, StencilOp::ZERO, StencilOp::ZERO, StencilOp::ZERO, 3, 1);
    EXPECT_EQ(second->getState(Pass::STENCIL_FUNC_FRONT), 0x0200u);
    EXPECT_EQ(second->getState(Pass::STENCIL_FUNC_BACK), 0x0200u);
    EXPECT_EQ(second->getState(Pass::STENCIL_TEST), 1u);
    // With a single argument the depth test is enabled but depth writing stays off.
    effect->setDepth(true);
    EXPECT_EQ(first->getState(Pass::DEPTH_TEST), 1u);
    EXPECT_EQ(second->getState(Pass::DEPTH_WRITE), 0u);

    effect->define("ONLY_SECOND", Value(5), 1);
    // Without an index the lookup goes on past pass 0, which lacks the define, and finds it in
    // pass 1. With index 0 it stays in that pass and returns null.
    EXPECT_EQ(effect->getDefine("ONLY_SECOND"), second->getDefine("ONLY_SECOND"));
    EXPECT_EQ(effect->getDefine("ONLY_SECOND", 0), nullptr);
    EXPECT_EQ(effect->getProperty("color"), first->getProperty("color"));
    EXPECT_EQ(effect->getProperty("none"), nullptr);
    const std::string out = captureStdout([&] { EXPECT_EQ(effect->getProperty("color", 5), nullptr); });
    EXPECT_EQ(out, "D/renderer (86): EffectBase::getProperty error passIdx [5]\n");

    // The vector is a temporary that is gone after this statement, so reading 1.0 on the next line
    // requires that the parameter copied the four floats. Pass 0 still reads 0, the content of a
    // parameter built without a value.
    effect->setProperty("color", Parameter("color", Type::COLOR4, std::vector<float>{1, 0, 0, 1}.data(), 1), 1);
    EXPECT_EQ(static_cast<float*>(second->getProperty("color")->getValue())[0], 1.0f);
    EXPECT_EQ(static_cast<float*>(first->getProperty("color")->getValue())[0], 0.0f);
}

TEST(EffectTest, TechniquesSwitchClearAndCopy)
{
    Owned<Effect> effect(newEffect({newRootPass()}));
    auto* second = new Technique("other", Vector<Pass*>());
    Vector<Technique*> both = effect->getTechniques();
    both.pushBack(second);
    second->release();
    // A second init replaces the technique list and activates the first entry. The one pass found
    // below tells them apart, as "other" has none.
    effect->init(both);
    ASSERT_EQ(effect->getPasses().size(), 1u);

    effect->switchTechnique(1);
    EXPECT_EQ(effect->getActiveTechnique(), second);
    for (int index : {-1, 2}) {
        effect->switchTechnique(index);
        EXPECT_EQ(effect->getActiveTechnique(), second);
    }

    Owned<Effect> copy(new Effect());
    // The source has technique 1 active, but the copy starts at its first. Its passes are new
    // objects, while the technique ids are carried over.
    copy->copy(effect.get());
    ASSERT_EQ(copy->getTechniques().size(), 2u);
    EXPECT_EQ(copy->getPasses().size(), 1u);  // the first technique is active
    EXPECT_NE(copy->getPasses().at(0), effect->getTechniques().at(0)->getPasses().at(0));
    EXPECT_EQ(copy->getTechniques().at(1)->getId(), second->getId());

    effect->clear();
    EXPECT_TRUE(effect->getPasses().empty());
    EXPECT_EQ(effect->getActiveTechnique(), nullptr);
    // An empty list must leave the active technique null instead of reading a first entry that
    // isn't there.
    effect->init(Vector<Technique*>());
    EXPECT_EQ(effect->getActiveTechnique(), nullptr);
}

TEST(EffectVariantTest, OwnPassesOverTheEffect)
{
    Owned<Effect> effect(newEffect({newRootPass(), newRootPass()}));
    Owned<renderer::Texture2D> texture(new renderer::Texture2D());
    // The variant makes one pass of its own per effect pass, with that effect pass as parent.
    // Settings on the variant land in its own passes and leave the effect unchanged.
    Owned<EffectVariant> variant(new EffectVariant(effect.get()));
    ASSERT_EQ(variant->getPasses().size(), 2u);
    EXPECT_EQ(variant->getPasses().at(1)->getParent(), effect->getPasses().at(1));
    EXPECT_EQ(variant->getEffect(), effect.get());

    variant->setProperty("texture", texture.get(), -1);
    variant->setBlend(true, BlendOp::ADD, BlendFactor::SRC_ALPHA, BlendFactor::ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(effect->getPasses().at(0)->getProperty("texture")->getTexture(), nullptr);

    Owned<EffectVariant> copy(new EffectVariant());
    // The copied passes hang directly under the effect's passes, not under the variant's. The
    // variant's texture and blend state therefore have to be copied, as they couldn't be
    // inherited.
    copy->copy(variant.get());
    ASSERT_EQ(copy->getPasses().size(), 2u);
    EXPECT_EQ(copy->getEffect(), effect.get());
    EXPECT_EQ(copy->getPasses().at(0)->getParent(), effect->getPasses().at(0));
    EXPECT_EQ(copy->getPasses().at(0)->getProperty("texture")->getTexture(), texture.get());
    EXPECT_EQ(copy->getPasses().at(0)->getState(Pass::BLEND), 1u);

    copy->setBlend(false);
    // The cast gives the null an explicit pointer type, which selects the overload. Clearing the
    // copy's texture must leave the source variant's texture in place.
    copy->setProperty("texture", static_cast<void*>(nullptr), 0);
    EXPECT_EQ(variant->getPasses().at(0)->getState(Pass::BLEND), 1u);
    EXPECT_EQ(variant->getPasses().at(0)->getProperty("texture")->getTexture(), texture.get());

    // Hashes are set, never computed.
    EXPECT_EQ(copy->getHash(), 0.0);
    copy->updateHash(12.5);
    EXPECT_EQ(copy->getHash(), 12.5);
    EXPECT_EQ(variant->getHash(), 0.0);

    variant->setEffect(nullptr);
    EXPECT_TRUE(variant->getPasses().empty());
    EXPECT_EQ(variant->getEffect(), nullptr);
}

TEST(EffectVariantTest, VariantsKeepTheirEffectAlive)
{
    // Raw pointers are used here because the test counts references by hand: after the effect's
    // release, the variant's reference is what keeps it and its root pass alive. The variant's own
    // release at the end then frees both.
    auto* effect = newEffect({newRootPass()});
    Pass* root = effect->getPasses().at(0);
    auto* variant = new EffectVariant(effect);
    effect->release();  // the script collected its effect; the variant still draws with it
    EXPECT_EQ(variant->getEffect(), effect);
    EXPECT_EQ(variant->getPasses().at(0)->getParent(), root);
    EXPECT_EQ(variant->getPasses().at(0)->getState(Pass::CULL_MODE), 0x0405u);
    EXPECT_NE(variant->getPasses().at(0)->getProperty("color"), nullptr);
    variant->release();
}

} // namespace
} // namespace test
} // namespace pellum2d
