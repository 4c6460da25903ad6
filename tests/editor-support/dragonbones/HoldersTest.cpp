// What holds runtime objects: data and atlases asked back while live armatures use them wait for
// the last of those, a factory that still stores them keeps them, and every object a script can
// reach names its holder (or none, when it may go back to its pool).
#include "DragonBonesTestSupport.h"

#include "editor-support/dragonbones/factory/Holders.h"

#include <gtest/gtest.h>

#include <functional>

using namespace dragonBones;
using namespace dbtest;

namespace {

// Checks who holds a runtime object, and so when it may go back to its pool, by taking data and
// atlases out of a factory while armatures still read them. Each test starts from a parsed fixture
// whose pointers are kept here, so the objects can be queried after the factory has let go of
// them. Armatures come from build() and leave through dispose(), which also steps the core because
// returns are buffered until an advance. A test that frees pooled memory must refresh or drop the
// kept pointers before TearDown reads them.
class DragonBonesHolders : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto text = readFixture("hero.json");
        data = factory.parseDragonBonesData(text.c_str(), "hero");
        ASSERT_NE(data, nullptr);
        // The data brings two atlases of its own: the first has the image regions.
        atlases = *factory.getTextureAtlasData("hero");
        ASSERT_EQ(atlases.size(), 2u);
        atlas = atlases.front();
    }
    void TearDown() override
    {
        // Armatures go first, because data they read still has a holder. The loop calls the
        // armature's own dispose(), as the fixture's would erase from the list being walked.
        for (auto* armature : live) armature->dispose();
        step();
        // What the tests took out of the factory goes back with the rest.
        if (data != nullptr && !data->isInPool() && Holders::of(data) == nullptr) data->returnToPool();
        // An atlas the factory still stores is skipped here and goes when the factory's destructor
        // clears it.
        for (auto* each : atlases) {
            if (!each->isInPool() && Holders::of(each) == nullptr) each->returnToPool();
        }
    }
    Armature* build(const std::string& dataName = "hero")
    {
        // The atlas name stays "hero" even when the data is stored under another name, as in the
        // alias test.
        auto* armature = factory.buildArmature("hero", dataName, "", "hero");
        EXPECT_NE(armature, nullptr);
        factory.getClock()->add(armature);
        live.push_back(armature);
        return armature;
    }
    // One frame: buffered returns, events, the clock.
    void step() { factory.core.advanceTime(1.0f / 24.0f); }
    void dispose(Armature* armature)
    {
        armature->dispose();
        // Taken off the list so TearDown does not dispose it again. The armature must have come
        // from build(), since erase needs a found element.
        live.erase(std::find(live.begin(), live.end(), armature));
        step();
    }

    TestFactory factory;
    DragonBonesData* data = nullptr;
    std::vector<TextureAtlasData*> atlases;
    TextureAtlasData* atlas = nullptr;
    std::vector<Armature*> live;
};

} // namespace

TEST_F(DragonBonesHolders, DataAndAtlasesLiveArmaturesUseWaitForTheLastOfThem)
{
    struct Case {
        const char* name;
        std::function<void(TestFactory&)> dispose;
        // Whether the object waits after the removal. The same flag tells whether it ends in its
        // pool, since what did not wait is still stored.
        bool dataWaits;
        bool atlasWaits;
    };
    const Case cases[] = {
        {"the data removed", [](TestFactory& f) { f.removeDragonBonesData("hero", true); }, true, false},
        {"the atlas removed", [](TestFactory& f) { f.removeTextureAtlasData("hero", true); }, false, true},
        {"the factory cleared", [](TestFactory& f) { f.clear(true); }, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case uses the fixture's own SetUp. Later ones find the factory emptied by the
        // case before, so they parse again and get new data and atlas pointers.
        if (factory.getDragonBonesData("hero") == nullptr) SetUp();
        Armature* first = build();
        Armature* second = build();
        first->getAnimation()->play("run");
        second->getAnimation()->play("idle");
        step();
        c.dispose(factory);
        EXPECT_EQ(Holders::isWaiting(data), c.dataWaits);
        EXPECT_EQ(Holders::isWaiting(atlas), c.atlasWaits);
        // Emptying the pools takes nothing the armatures read; they play on.
        BaseObject::clearPool(0);
        for (int i = 0; i < 10; ++i) step();
        dispose(first);
        // One armature still reads both objects, so neither may go yet, whichever case runs.
        EXPECT_FALSE(data->isInPool());
        EXPECT_FALSE(atlas->isInPool());
        dispose(second);
        // With the last reader gone, a waiting object is returned. For "the data removed" that
        // puts the data in its pool and leaves the atlas out of it.
        EXPECT_EQ(data->isInPool(), c.dataWaits);
        EXPECT_EQ(atlas->isInPool(), c.atlasWaits);
        EXPECT_FALSE(Holders::isWaiting(data) || Holders::isWaiting(atlas));
        // What was not returned is still stored; everything is taken back for the next case.
        factory.clear(false);
        // The pool check must come before the pools are emptied below, while the pointers still
        // lead to live memory.
        if (!data->isInPool()) data->returnToPool();
        for (auto* each : atlases) {
            if (!each->isInPool()) each->returnToPool();
        }
        BaseObject::clearPool(0);
    }
    // The last case freed what data and atlases point to; a fresh parse gives TearDown valid
    // objects to look at.
    SetUp();
}

TEST_F(DragonBonesHolders, AFactoryThatStillStoresDataOrItsAtlasKeepsIt)
{
    factory.addDragonBonesData(data, "alias");
    // The data is stored under two names, so removing one with the return flag set neither returns
    // it nor makes it wait.
    factory.removeDragonBonesData("hero", true);
    EXPECT_FALSE(data->isInPool());
    EXPECT_FALSE(Holders::isWaiting(data));
    EXPECT_EQ(factory.getDragonBonesData("alias"), data);

    // Stored again while it waits, the data stays.
    build("alias");
    factory.removeDragonBonesData("alias", true);
    // No name stores it now, but the armature built from "alias" reads it, so it waits instead of
    // going back.
    EXPECT_TRUE(Holders::isWaiting(data));
    // Storing it cancels the wait; otherwise the dispose below would send stored data to its pool.
    factory.addDragonBonesData(data, "hero");
    EXPECT_FALSE(Holders::isWaiting(data));
    dispose(live.front());
    EXPECT_FALSE(data->isInPool());
    EXPECT_EQ(factory.getDragonBonesData("hero"), data);
}

TEST_F(DragonBonesHolders, EveryObjectNamesItsHolder)
{
    Armature* armature = build();
    AnimationState* state = armature->getAnimation()->play("run");
    ArmatureData* armatureData = data->getArmature("hero");
    // These three are borrowed outside any factory or armature, so the test has to return them
    // itself at the end.
    auto* lone = BaseObject::borrowObject<EventObject>();
    auto* box = BaseObject::borrowObject<RectangleBoundingBoxData>();
    TextureData* region = atlas->createTexture();
    const BoundingBoxData* dataBox = nullptr;
    for (const DisplayData* display : armatureData->defaultSkin->displays["s_box"]) {
        // Takes the box of the first display that is not null. The cast relies on the fixture
        // having a bounding-box display there.
        if (display == nullptr || dataBox != nullptr) continue;
        dataBox = static_cast<const BoundingBoxDisplayData*>(display)->boundingBox;
    }
    ASSERT_NE(dataBox, nullptr);
    struct Case {
        const char* name;
        const BaseObject* object;
        const char* holder;
    };
    const Case cases[] = {
        {"stored data", data, "a factory"},
        {"armature data", armatureData, "its DragonBones data"},
        {"bone data", armatureData->getBone("arm"), "its armature data"},
        {"slot data", armatureData->getSlot("s_arm"), "its armature data"},
        {"skin data", armatureData->getSkin("alt"), "its armature data"},
        {"animation data", armatureData->getAnimation("run"), "its armature data"},
        {"a stored atlas", atlas, "a factory"},
        {"a region of it", atlas->getTexture("arm_img"), "its texture atlas"},
        {"an armature", armature, "its armature display (an armature goes with dispose())"},
        {"a bone", armature->getBone("arm"), "its armature"},
        {"a slot", armature->getSlot("s_arm"), "its armature"},
        {"an animation", armature->getAnimation(), "its armature"},
        {"a playing state", state, "the animation playing it"},
        {"an event", lone, "the runtime, which returns an event after its dispatch"},
        {"a box of the data", dataBox, "its bounding-box display"},
        {"a box nobody holds", box, nullptr},
        {"a region nobody holds", region, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const char* holder = Holders::of(c.object);
        // A null holder is turned into "none" on both sides, since a std::string cannot be built
        // from null.
        EXPECT_EQ(holder == nullptr ? std::string("none") : holder, c.holder == nullptr ? "none" : c.holder);
    }

    // Data out of the factory is the script's once no armature reads it.
    factory.removeDragonBonesData("hero", false);
    // Passing false takes the data out without returning it, so the living armature is the only
    // holder left to name.
    EXPECT_STREQ(Holders::of(data), "a live armature built from it");
    EXPECT_STREQ(Holders::of(armatureData), "its DragonBones data");
    dispose(armature);
    EXPECT_EQ(Holders::of(data), nullptr);
    data->returnToPool();
    // Keeps TearDown away from data that has already been returned.
    data = nullptr;
    factory.removeTextureAtlasData("hero", false);
    EXPECT_EQ(Holders::of(atlas), nullptr);
    for (auto* each : atlases) each->returnToPool();
    atlases.clear();
    lone->returnToPool();
    box->returnToPool();
    region->returnToPool();
}

TEST_F(DragonBonesHolders, APointerIsKeptOnlyToWhatGoesBackNoEarlierThanItsHolder)
{
    const auto text = readFixture("hero.json");
    // The same fixture parsed under a second name gives equal names but separate objects, so the
    // refusals below rest on ownership and not on names.
    DragonBonesData* other = factory.parseDragonBonesData(text.c_str(), "other");
    ASSERT_NE(other, nullptr);
    ArmatureData* armatureData = data->getArmature("hero");
    ArmatureData* otherArmature = other->getArmature("hero");
    TextureData* region = atlas->getTexture("arm_img");
    TextureData* made = atlas->createTexture();
    EXPECT_EQ(Holders::ownerOf(armatureData), data);
    EXPECT_EQ(Holders::ownerOf(armatureData->getAnimation("run")), armatureData);
    EXPECT_EQ(Holders::ownerOf(region), atlas);
    EXPECT_EQ(Holders::ownerOf(data), nullptr);
    // The atlas created this region but it was never added to it, so it has no owner, unlike the
    // one looked up by name.
    EXPECT_EQ(Holders::ownerOf(made), nullptr);

    struct Case {
        const char* name;
        const BaseObject* receiver;
        const BaseObject* value;
        bool kept;
    };
    // A value is kept when it owns the receiver, belongs to it, or shares its owner. Two bones of
    // one armature data pass; the same pair across two parsed copies does not.
    const Case cases[] = {
        {"the data an armature data belongs to", armatureData, data, true},
        {"other data", armatureData, other, false},
        {"a skin of its own", armatureData, armatureData->getSkin("alt"), true},
        {"a skin of other data", armatureData, otherArmature->getSkin("alt"), false},
        {"a bone of the same armature data", armatureData->getBone("arm"), armatureData->getBone("body"), true},
        {"a bone of other data", armatureData->getBone("arm"), otherArmature->getBone("body"), false},
        {"the armature data of an animation", armatureData->getAnimation("run"), armatureData, true},
        {"an armature data of other data", armatureData->getAnimation("run"), otherArmature, false},
        {"the atlas of a region", region, atlas, true},
        {"another atlas", region, atlases.back(), false},
        {"an atlas, from a region nobody holds", made, atlas, false},
        {"a region nobody holds", region, made, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The value comes first in the call, the reverse of the field order in Case.
        EXPECT_EQ(Holders::lastsAsLongAs(c.value, c.receiver), c.kept);
    }
    made->returnToPool();
}

TEST_F(DragonBonesHolders, DisplayDataForgetTheRegionsOfAnAtlasThatGoes)
{
    Armature* armature = build();
    // The display data outlives the armature it is reached through, so it can still be read after
    // the dispose below.
    const auto* image = armature->getSlot("s_arm")->getDisplayData();
    ASSERT_NE(image, nullptr);
    ASSERT_NE(static_cast<const ImageDisplayData*>(image)->texture, nullptr);
    dispose(armature);
    factory.removeTextureAtlasData("hero", true);
    // No armature is live, so the atlas goes straight to its pool without waiting.
    ASSERT_TRUE(atlas->isInPool());
    EXPECT_EQ(static_cast<const ImageDisplayData*>(image)->texture, nullptr);
    // The pool is about to be emptied, which frees the atlas; an empty list keeps TearDown from
    // reading it.
    atlases.clear();
    BaseObject::clearPool(0);
    // A new armature of the data shows no region, and reads no freed one.
    Armature* again = build();
    step();
    // No atlas is stored under "hero" any more, so the slot finds no region to show.
    EXPECT_EQ(again->getSlot("s_arm")->getTextureData(), nullptr);
}
