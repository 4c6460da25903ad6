// The hand-written `spine` functions with the whole module registry: binary skeleton files read
// through the file service, script objects of runtime objects detached when the runtime frees
// them, and cleanup tasks run when the autorelease pool lets go of them.
#include <fstream>
#include <sstream>

#include "ScriptTestEnv.h"
#include "base/PMAutoreleasePool.h"
#include "editor-support/spine-vantor-support/SkeletonDataMgr.h"
#include "manual/jsb_cleanup_task.h"

namespace {

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class SpineManualTest : public pellum2d::test::ScriptEngineTest {
protected:
    std::string fixture(const char* name)
    {
        return std::string(PELLUM_SOURCE_DIR) + "/tests/editor-support/spine/fixtures/" + name;
    }
};

TEST_F(SpineManualTest, BinarySkeletonFilesAreReadForTheirSuffix)
{
    _global->setProperty("__atlas", se::Value(readText(fixture("hero.atlas"))));
    _global->setProperty("__skel", se::Value(fixture("hero.skel")));
    EXPECT_TRUE(evalBool("var page = new middleware.Texture2D(); page.setRealTextureIndex(3);"
                         "var data = spine.initSkeletonData('hero', __skel, __atlas, { 'hero.png': page, 'hero2.png': page }, 1);"
                         "data instanceof spine.SkeletonData"));
    EXPECT_TRUE(spine::SkeletonDataMgr::getInstance()->hasSkeletonData("hero"));
    // The same uuid again reads nothing and gives the same object.
    EXPECT_TRUE(evalBool("spine.initSkeletonData('hero', 'ignored', null, null, null) === data"));
    std::vector<int> released;
    spine::SkeletonDataMgr::getInstance()->setDestroyCallback([&released](int index) { released.push_back(index); });
    eval("spine.disposeSkeletonData('hero'); spine.disposeSkeletonData('hero');");
    EXPECT_EQ(released, (std::vector<int>{3, 3}));  // one index per texture of the map
    EXPECT_FALSE(spine::SkeletonDataMgr::getInstance()->hasSkeletonData("hero"));
    spine::SkeletonDataMgr::getInstance()->setDestroyCallback(nullptr);
}

TEST_F(SpineManualTest, ScriptObjectsOfFreedRuntimeObjectsLoseTheirNativePart)
{
    _global->setProperty("__atlas", se::Value(readText(fixture("hero.atlas"))));
    _global->setProperty("__skel", se::Value(fixture("hero.skel")));
    se::Value bone = eval("var page = new middleware.Texture2D();"
                          "spine.initSkeletonData('hero', __skel, __atlas, { 'hero.png': page }, 1);"
                          "var anim = new spine.SkeletonAnimation(); anim.initWithUUID('hero');"
                          "var bone = anim.findBone('body'); bone");
    ASSERT_TRUE(bone.isObject());
    se::Object* wrapper = bone.toObject();
    EXPECT_NE(wrapper->getPrivateData(), nullptr);
    // The wrapper's own root, beside the one the value here may hold.
    const uint32_t roots = wrapper->getRootCount();
    EXPECT_GE(roots, 1u);
    EXPECT_TRUE(evalBool("anim.findBone('body') === bone"));
    eval("anim.destroy(); spine.disposeSkeletonData('hero');");
    EXPECT_EQ(wrapper->getPrivateData(), nullptr);
    EXPECT_EQ(wrapper->getRootCount(), roots - 1);
    EXPECT_TRUE(evalBool("anim.findBone('body') === null"));
}

TEST_F(SpineManualTest, CleanupTasksRunWhenThePoolIsCleared)
{
    int runs = 0;
    CleanupTask::pushTaskToAutoReleasePool([&runs]() { ++runs; });
    CleanupTask::pushTaskToAutoReleasePool(nullptr);
    EXPECT_EQ(runs, 0);
    pellum2d::PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(runs, 1);
}

} // namespace
