// The `dragonBones` module's ownership rules seen from the native side: bounding boxes a script
// makes are freed exactly once, by whichever comes first of their wrapper's collection and the
// runtime's pools, and a box the runtime took back is never freed by its old wrapper.
#include <algorithm>

#include "ScriptTestEnv.h"
#include "editor-support/dragonbones/DragonBonesHeaders.h"
#include "jswrapper/MappingUtils.h"

namespace {

using dragonBones::BaseObject;
using dragonBones::RectangleBoundingBoxData;

class DragonBonesManualTest : public pellum2d::test::ScriptEngineTest {
protected:
    static long liveBoxes()
    {
        const auto& all = BaseObject::getAllObjects();
        return std::count_if(all.begin(), all.end(), [](BaseObject* object) {
            return object != nullptr && dynamic_cast<RectangleBoundingBoxData*>(object) != nullptr;
        });
    }
};

TEST_F(DragonBonesManualTest, BoxesAScriptLetsGoOfAreFreedByTheCollection)
{
    const long before = liveBoxes();
    const std::size_t ctorMade = se::NonRefNativePtrCreatedByCtorMap::size();
    eval("var kept = new dragonBones.RectangleBoundingBoxData(); kept.width = 7;"
         "(function () { for (var i = 0; i < 8; i++) new dragonBones.RectangleBoundingBoxData(); })();");
    EXPECT_EQ(liveBoxes(), before + 9);
    _engine->garbageCollect();
    EXPECT_EQ(liveBoxes(), before + 1);
    EXPECT_EQ(se::NonRefNativePtrCreatedByCtorMap::size(), ctorMade + 1);
    EXPECT_TRUE(evalBool("kept.width === 7"));
}

TEST_F(DragonBonesManualTest, ABoxTheRuntimeTookBackIsNotFreedByItsOldWrapper)
{
    const std::size_t ctorMade = se::NonRefNativePtrCreatedByCtorMap::size();
    BaseObject::setMaxCount(RectangleBoundingBoxData::getTypeIndex(), 10);
    eval("(function () { var box = new dragonBones.RectangleBoundingBoxData(); box.returnToPool(); })();");
    // The pool owns it now: the wrapper has let go and its address is no longer the script's.
    EXPECT_EQ(se::NonRefNativePtrCreatedByCtorMap::size(), ctorMade);
    _engine->garbageCollect();
    auto* reused = BaseObject::borrowObject<RectangleBoundingBoxData>();
    ASSERT_NE(reused, nullptr);
    reused->width = 3;  // freed memory here would be a fault the sanitizers report
    EXPECT_EQ(reused->width, 3.0f);
    reused->returnToPool();
    BaseObject::clearPool(RectangleBoundingBoxData::getTypeIndex());
}

} // namespace
