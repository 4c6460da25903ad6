// The core object's advance as its event callbacks see it: another advance asked for inside it
// is refused, teardown steps wait for its end, and the queued events of an armature that goes
// inside the dispatch are dropped.
#include "DragonBonesTestSupport.h"

#include <gtest/gtest.h>

using namespace dragonBones;
using namespace dbtest;

namespace {

class DragonBonesCore : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto text = readFixture("hero.json");
        ASSERT_NE(factory.parseDragonBonesData(text.c_str(), "hero"), nullptr);
    }
    Armature* build(TestProxy** proxy)
    {
        Armature* armature = factory.buildArmature("hero", "hero");
        factory.getClock()->add(armature);
        *proxy = factory.lastProxy();
        (*proxy)->listened = {EventObject::START};
        armature->getAnimation()->play("idle");
        return armature;
    }
    void step(int frames = 1)
    {
        for (int i = 0; i < frames; ++i) factory.core.advanceTime(1.0f / 24.0f);
    }

    TestFactory factory;
};

} // namespace

TEST_F(DragonBonesCore, AnAdvanceAskedForInsideTheAdvanceIsRefused)
{
    TestProxy* proxy = nullptr;
    Armature* armature = build(&proxy);
    bool advancing = false;
    proxy->onEvent = [&](EventObject*) {
        advancing = factory.core.isAdvancing();
        factory.core.advanceTime(1.0f);
    };
    step(3);
    // A second pass over the queue would have dispatched the event again.
    EXPECT_EQ(proxy->count(EventObject::START), 1);
    EXPECT_TRUE(advancing);
    EXPECT_FALSE(factory.core.isAdvancing());
    armature->dispose();
}

TEST_F(DragonBonesCore, StepsAskedForInsideTheAdvanceRunOnceWhenItEnds)
{
    TestProxy* proxy = nullptr;
    Armature* armature = build(&proxy);
    std::vector<std::string> ran;
    proxy->onEvent = [&](EventObject*) {
        factory.core.afterAdvance([&] { ran.push_back(factory.core.isAdvancing() ? "first in" : "first after"); });
        factory.core.afterAdvance([&] { ran.push_back("second"); });
        ran.push_back("callback");
    };
    step(3);
    EXPECT_EQ(ran, (std::vector<std::string>{"callback", "first after", "second"}));
    factory.core.afterAdvance([&] { ran.push_back("outside"); });
    EXPECT_EQ(ran.back(), "outside");
    armature->dispose();
}

TEST_F(DragonBonesCore, EventsOfAnArmatureReturnedInsideTheDispatchAreDropped)
{
    TestProxy* first = nullptr;
    TestProxy* second = nullptr;
    Armature* a = build(&first);
    Armature* b = build(&second);
    first->onEvent = [&](EventObject*) {
        if (b == nullptr) return;
        // Returned at once and its memory freed, while its own start event waits in the queue.
        b->returnToPool();
        b = nullptr;
        BaseObject::clearPool(0);
    };
    step(3);
    EXPECT_EQ(first->count(EventObject::START), 1);
    EXPECT_EQ(second->count(EventObject::START), 0);
    a->dispose();
}
