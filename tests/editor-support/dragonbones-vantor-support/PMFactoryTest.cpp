// The engine factory: loading by path, text and name, atlases over middleware textures, the
// per-frame drive, the sound-event manager, and a factory destroyed under live armatures.
#include "DBSupportTest.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "DbdtWriter.h"
#include "editor-support/middleware/SpriteFrame.h"

namespace dbsupport {
namespace {

// Exercises the factory from loading to teardown: data and atlases go in as files or text,
// armatures are built from them and driven frame by frame, and the factory is then removed while
// they still exist. The fixture gives a test its own temporary folder and a helper that writes
// files there. Tests share state through the inherited factory pointer, the object pools and the
// middleware's list of driven objects. A test that destroys the singleton and goes on using a
// factory must therefore point `factory` at the new one. Objects taken out of the factory without
// being pooled have to be returned by the test itself.
class FactoryTest : public DBSupportTest {
protected:
    void SetUp() override
    {
        DBSupportTest::SetUp();
        // A writable array rather than a string literal, because mkdtemp overwrites the six X
        // characters in place with the name it picked.
        char pattern[] = "/tmp/dbfactoryXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override
    {
        // The base fixture is torn down first and the folder goes last. If SetUp could not create
        // the folder, dir is still empty and rm -rf gets no operand, so it removes nothing.
        DBSupportTest::TearDown();
        std::system(("rm -rf " + dir).c_str());
    }
    std::string write(const std::string& name, const std::string& bytes)
    {
        const std::string path = dir + "/" + name;
        // The name may hold folders: for "a/b/atlas.json" this creates a/b under dir, as an
        // ofstream does not create missing folders.
        std::system(("mkdir -p $(dirname " + path + ")").c_str());
        // The stream is a temporary, closed at the end of this statement, so the bytes are in the
        // file before the path is handed to a loader.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // Has no trailing slash; write and the expected image paths add their own.
    std::string dir;
};

TEST_F(FactoryTest, DataComesFromBinaryFilesJsonTextOrTheNameItIsStoredUnder)
{
    const std::string json = readFixture("robot.json");
    const std::string binary = dbdt::writeDbdt(json);
    ASSERT_FALSE(binary.empty());
    const std::string path = write("robot.dbbin", binary);

    DragonBonesData* fromFile = factory->parseDragonBonesDataByPath(path, "fromFile");
    ASSERT_NE(fromFile, nullptr);
    EXPECT_NE(fromFile->getArmature("robot"), nullptr);
    EXPECT_EQ(factory->getDragonBonesData("fromFile"), fromFile);
    // Stored under that name: the path is not even looked at.
    EXPECT_EQ(factory->parseDragonBonesDataByPath(dir + "/missing.dbbin", "fromFile"), fromFile);
    // The same missing file under a name not stored yet: now the path does matter, and the load
    // fails.
    EXPECT_EQ(factory->parseDragonBonesDataByPath(dir + "/missing.dbbin", "other"), nullptr);

    // The JSON text itself is passed where a path is expected, and has to give the same armatures
    // as the binary file.
    DragonBonesData* fromText = factory->parseDragonBonesDataByPath(json, "fromText");
    ASSERT_NE(fromText, nullptr);
    EXPECT_EQ(fromText->getArmatureNames(), fromFile->getArmatureNames());

    // The same through loadDragonBonesData: ".json" files as text, others as bytes.
    EXPECT_NE(factory->loadDragonBonesData(write("robot.json", json), "loadedJson"), nullptr);
    EXPECT_NE(factory->loadDragonBonesData(path, "loadedBinary"), nullptr);
    EXPECT_EQ(factory->loadDragonBonesData(dir + "/none.json", "none"), nullptr);
}

TEST_F(FactoryTest, DamagedBinaryDataIsRefusedAndNothingIsKept)
{
    std::string binary = dbdt::writeDbdt(readFixture("robot.json"));
    ASSERT_GT(binary.size(), 16u);
    // Counts the objects in use, leaving out those waiting in a pool. A refused parse may create
    // objects as long as it returns them, so the total before and after the cases must match.
    const auto live = [] {
        std::size_t count = 0;
        for (const BaseObject* object : BaseObject::getAllObjects()) count += object != nullptr && !object->isInPool();
        return count;
    };
    const std::size_t before = live();
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string longHeader = binary;
    // Overwrites part of the header length so that it points past the end of the data. The size
    // check above guarantees that bytes 8 and 9 exist.
    longHeader[8] = '\x7f';
    longHeader[9] = '\x7f';
    const Case cases[] = {
        {"cut short", binary.substr(0, binary.size() / 2)},
        {"header length past the end", longHeader},
        {"magic only", "DBDT"},
        {"not JSON", "{armature"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(factory->parseDragonBonesData(c.bytes.data(), c.bytes.size(), c.what, 1.0f), nullptr);
        // Goes through the file route under the same name. This reads the file only because the
        // refused parse above stored nothing: a stored name would be answered without looking at
        // the path.
        EXPECT_EQ(factory->parseDragonBonesDataByPath(write("bad.dbbin", c.bytes), c.what), nullptr);
        EXPECT_EQ(factory->getDragonBonesData(c.what), nullptr);
    }
    EXPECT_EQ(live(), before);
}

// Matching is by substring: "1234" is found at the end of "b-1234" and in the middle of
// "a-1234-x", but not in "c-9999".
TEST_F(FactoryTest, RemovingByUuidErasesEveryNameThatContainsIt)
{
    const std::string json = imageArmature();
    for (const char* name : {"a-1234-x", "b-1234", "c-9999"}) factory->parseDragonBonesData(json.c_str(), json.size(), name, 1);
    factory->removeDragonBonesDataByUUID("1234");
    EXPECT_EQ(factory->getDragonBonesData("a-1234-x"), nullptr);
    EXPECT_EQ(factory->getDragonBonesData("b-1234"), nullptr);
    EXPECT_NE(factory->getDragonBonesData("c-9999"), nullptr);
    // Kept alive for a caller that keeps using it: not disposed.
    DragonBonesData* kept = factory->getDragonBonesData("c-9999");
    factory->removeDragonBonesDataByUUID("", false);
    EXPECT_EQ(factory->getDragonBonesData("c-9999"), nullptr);
    EXPECT_FALSE(kept->isInPool());
    // The factory no longer knows this object, so returning it to the pool falls to the test.
    kept->returnToPool();
}

TEST_F(FactoryTest, AtlasFilesLendTheirFolderToTheImagePath)
{
    const std::string description = atlas(64, 64, R"({"name":"img","x":0,"y":0,"width":30,"height":50,"rotated":true})");
    const std::string path = write("a/b/atlas.json", description);
    TextureAtlasData* loaded = factory->loadTextureAtlasData(path, "atlas");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->imagePath, dir + "/a/b/atlas.png");
    // A script-driven parse afterwards gets the same folder.
    TextureAtlasData* parsed = factory->parseTextureAtlasData(description.c_str(), nullptr, "again");
    EXPECT_EQ(parsed->imagePath, dir + "/a/b/atlas.png");
    EXPECT_EQ(factory->loadTextureAtlasData(write("empty.json", ""), "empty"), nullptr);

    // Bound to a texture, a rotated 30 x 50 region is a 50 x 30 frame.
    auto* engineAtlas = static_cast<PMTextureAtlasData*>(parsed);
    pellum2d::middleware::Texture2D* texture = solidTexture(64, 64, {1, 2, 3, 4});
    engineAtlas->setRenderTexture(texture);
    auto* region = static_cast<PMTextureData*>(engineAtlas->getTexture("img"));
    ASSERT_NE(region->spriteFrame, nullptr);
    EXPECT_EQ(region->spriteFrame->getRect().size.width, 50.0f);
    EXPECT_EQ(region->spriteFrame->getRect().size.height, 30.0f);
    EXPECT_TRUE(region->spriteFrame->isRotated());
    EXPECT_EQ(region->spriteFrame->getTexture(), texture);
    // Another texture replaces the frames cut from the first one; none lets them go.
    pellum2d::middleware::Texture2D* other = solidTexture(64, 64, {1, 2, 3, 4}, 2);
    engineAtlas->setRenderTexture(other);
    // Replaced frames may still wait in the pool with their hold on the old texture, so it is
    // drained before the reference count is read.
    drainPool();
    EXPECT_EQ(region->spriteFrame->getTexture(), other);
    EXPECT_EQ(texture->getReferenceCount(), 1u);
    engineAtlas->setRenderTexture(nullptr);
    drainPool();
    EXPECT_EQ(region->spriteFrame, nullptr);
    // With the atlas unbound and its frame gone, the one reference left does not come from the
    // atlas.
    EXPECT_EQ(other->getReferenceCount(), 1u);
}

TEST_F(FactoryTest, AtlasesAreFoundAndRemovedByTheirTexturesScriptIndex)
{
    const std::string description = atlas(16, 16, R"({"name":"img","x":0,"y":0,"width":8,"height":8})");
    TextureAtlasData* bare = factory->parseTextureAtlasData(description.c_str(), nullptr, "atlas");
    // Stored under the same name as the bare atlas, so "atlas" now holds two entries and only the
    // texture's script index, 7 here, tells them apart.
    TextureAtlasData* seven = factory->parseTextureAtlasData(description.c_str(), solidTexture(16, 16, {0, 0, 0, 0}, 7), "atlas");
    ASSERT_NE(bare, seven);
    EXPECT_EQ(factory->getTextureAtlasDataByIndex("atlas", 7), seven);
    EXPECT_EQ(factory->getTextureAtlasDataByIndex("atlas", 0), nullptr);  // the bare one has no texture
    EXPECT_EQ(factory->getTextureAtlasDataByIndex("nothing", 7), nullptr);
    factory->removeTextureAtlasDataByIndex("atlas", 7);
    EXPECT_EQ(factory->getTextureAtlasData("atlas")->size(), 1u);
    // Binding a texture afterwards is enough to make the bare atlas findable: the index is read
    // from the texture it has now, not from the one it was parsed with.
    static_cast<PMTextureAtlasData*>(bare)->setRenderTexture(solidTexture(16, 16, {0, 0, 0, 0}, 8));
    factory->removeTextureAtlasDataByIndex("atlas", 8);
    // Removing the last atlas drops the name as well, so the lookup gives null and not an empty
    // list.
    EXPECT_EQ(factory->getTextureAtlasData("atlas"), nullptr);
    // Taken out of the factory, not returned to their pools.
    EXPECT_FALSE(bare->isInPool());
    bare->returnToPool();
    seven->returnToPool();
}

TEST_F(FactoryTest, ArmaturesAdvanceOnlyOnTheClockAndTheSoundManagerHearsEverySoundEvent)
{
    loadRobot();
    PMArmatureDisplay* display = build("robot", "robot");
    ASSERT_NE(display, nullptr);
    Armature* armature = display->getArmature();
    EXPECT_TRUE(factory->getClock()->contains(armature));
    // Held by reference because the list is searched again after stopSchedule, when the factory
    // must be gone from it.
    const auto& timers = MiddlewareManager::getInstance()->getObjects();
    EXPECT_NE(std::find(timers.begin(), timers.end(), factory), timers.end());

    PMArmatureDisplay* sounds = factory->getSoundEventManager();
    ASSERT_NE(sounds, nullptr);
    std::vector<std::string> heard;
    // Listening selects which event types arrive, and the callback set next receives them. The
    // manager listens for sounds only, so it records "soundEvent:clank" but not the
    // "frameEvent:step" that the display also sees.
    sounds->addDBEventListener(EventObject::SOUND_EVENT, nullptr);
    sounds->setDBEventCallback([&](EventObject* e) { heard.push_back(e->type + ":" + e->name); });
    std::vector<std::string> seen;
    display->addDBEventListener(EventObject::FRAME_EVENT, nullptr);
    display->addDBEventListener(EventObject::SOUND_EVENT, nullptr);
    display->setDBEventCallback([&](EventObject* e) { seen.push_back(e->type + ":" + e->name); });
    armature->getAnimation()->play("idle");
    for (int i = 0; i < 40; ++i) frame();
    EXPECT_EQ(heard, std::vector<std::string>{"soundEvent:clank"});
    EXPECT_EQ(seen, (std::vector<std::string>{"frameEvent:step", "soundEvent:clank"}));

    // Off the clock, nothing moves.
    factory->remove(armature);
    // Read after the removal, so the exact comparison below holds only if the next frame leaves
    // the playhead alone.
    const float time = armature->getAnimation()->getState("idle")->getCurrentTime();
    frame();
    EXPECT_EQ(armature->getAnimation()->getState("idle")->getCurrentTime(), time);
    factory->add(armature);
    frame();
    EXPECT_GT(armature->getAnimation()->getState("idle")->getCurrentTime(), time);

    factory->stopSchedule();
    EXPECT_EQ(std::find(timers.begin(), timers.end(), factory), timers.end());
}

TEST_F(FactoryTest, AFactoryDestroyedUnderLiveArmaturesLeavesThemSafeToDispose)
{
    loadRobot();
    PMArmatureDisplay* display = build("robot", "robot");
    // Fetched while the slot still holds it, since the display has no armature to reach it through
    // after dispose.
    Armature* child = display->getArmature()->getSlot("s_gem")->getChildArmature();
    ASSERT_NE(child, nullptr);
    PMFactory::destroyFactory();
    EXPECT_FALSE(PMFactory::isInit());
    // The static accessors must work without a singleton: the clock is null, the time scale reads
    // 1, and setting it has to be harmless.
    EXPECT_EQ(PMFactory::getClock(), nullptr);
    EXPECT_EQ(PMFactory::getTimeScale(), 1.0f);
    PMFactory::setTimeScale(2.0f);
    frame();
    display->dispose();
    EXPECT_EQ(display->getArmature(), nullptr);
    // Checked with no frame in between: without a core to return armatures at a later advance,
    // dispose has to pool the child at once.
    EXPECT_TRUE(child->isInPool());
    // A new singleton starts a new core object and drives it.
    factory = PMFactory::getFactory();
    EXPECT_NE(factory->getDragonBones(), nullptr);
    const auto& timers = MiddlewareManager::getInstance()->getObjects();
    EXPECT_NE(std::find(timers.begin(), timers.end(), factory), timers.end());
}

// Destroys the singleton from an event callback, while the core is still walking its armatures.
// The factory must look gone immediately, yet the core has to outlive the running advance, even
// though a new singleton is made within it.
TEST_F(FactoryTest, DestroyedInsideTheCoresAdvanceTheFactoryGoesWhenTheAdvanceEnds)
{
    loadRobot();
    PMArmatureDisplay* display = build("robot", "robot");
    Armature* armature = display->getArmature();
    PMFactory* fresh = nullptr;
    bool goneAtOnce = false;
    bool coreStillThere = false;
    display->addDBEventListener(EventObject::START, nullptr);
    display->setDBEventCallback([&](EventObject*) {
        // Runs the swap once; a further START event must not destroy the new factory too.
        if (fresh != nullptr) return;
        DragonBones* core = armature->_dragonBones;
        PMFactory::destroyFactory();
        goneAtOnce = !PMFactory::isInit() && PMFactory::getClock() == nullptr;
        // The advance still runs over the old core, which its armatures still name.
        coreStillThere = armature->_dragonBones == core && core->isAdvancing();
        fresh = PMFactory::getFactory();
    });
    armature->getAnimation()->play("idle");
    frame();
    // A second frame is needed because an event raised in one advance is dispatched in the next.
    frame();
    // Shows that the callback ran; otherwise the two flags below would only hold their initial
    // false.
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(goneAtOnce);
    EXPECT_TRUE(coreStillThere);
    // Deleted once the advance ended: its armatures are told, the new factory drives its own.
    EXPECT_EQ(armature->_dragonBones, nullptr);
    factory = fresh;
    EXPECT_NE(factory->getDragonBones(), nullptr);
    const auto& timers = MiddlewareManager::getInstance()->getObjects();
    // Counts instead of searching, so a factory registered twice, and thus driven twice a frame,
    // would fail here.
    EXPECT_EQ(std::count(timers.begin(), timers.end(), factory), 1);
    display->dispose();
    EXPECT_TRUE(armature->isInPool());
    frame();
}

TEST_F(FactoryTest, TheSingletonTakesOverTheDriveFromAScriptMadeFactory)
{
    // Clears the singleton first, so that the factory made with new is the one that starts the
    // core and joins the driven objects.
    PMFactory::destroyFactory();
    auto* own = new PMFactory();
    const auto& timers = MiddlewareManager::getInstance()->getObjects();
    EXPECT_NE(std::find(timers.begin(), timers.end(), own), timers.end());
    factory = PMFactory::getFactory();
    // Both factories share one core, so deleting the first must leave the core's drive to the
    // singleton.
    EXPECT_EQ(factory->getDragonBones(), own->getDragonBones());
    delete own;
    EXPECT_NE(std::find(timers.begin(), timers.end(), factory), timers.end());
    EXPECT_EQ(std::find(timers.begin(), timers.end(), own), timers.end());
}

} // namespace
} // namespace dbsupport
