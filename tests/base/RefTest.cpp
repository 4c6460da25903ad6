// Ref lifetimes through the autorelease pool.
#include <gtest/gtest.h>

#include "base/PMAutoreleasePool.h"
#include "base/PMRef.h"

using namespace pellum2d;

namespace {

// Counts its own deletion through a pointer, since the object itself cannot be asked afterwards.
// The counter must therefore outlive the object. With a second object given, the destructor
// autoreleases it, which adds to the pool while the pool is being cleared.
struct Tracked : Ref {
    explicit Tracked(int* deaths, Ref* autoreleaseOnDeath = nullptr)
        : deaths(deaths), onDeath(autoreleaseOnDeath) {}
    ~Tracked() override
    {
        ++*deaths;
        if (onDeath) onDeath->autorelease();
    }
    int* deaths;
    Ref* onDeath;
};

// The pool is reached through a shared manager, so whatever a test leaves in it would still be
// there for the next one.
void clearPool() { PoolManager::getInstance()->getCurrentPool()->clear(); }

} // namespace

TEST(Ref, NewObjectHasOneReferenceAndClearDeletesAutoreleased)
{
    int deaths = 0;
    auto* object = new Tracked(&deaths);
    EXPECT_EQ(object->getReferenceCount(), 1u);
    object->autorelease();
    // Autorelease only promises a later release; the count stays at 1 until the clear.
    EXPECT_EQ(object->getReferenceCount(), 1u);
    clearPool();
    EXPECT_EQ(deaths, 1);
}

TEST(Ref, RetainAfterAutoreleaseSurvivesTheClear)
{
    int deaths = 0;
    auto* object = new Tracked(&deaths);
    object->autorelease();
    object->retain();
    clearPool();
    EXPECT_EQ(deaths, 0);
    // One from new, plus one from retain, minus the pool's release.
    EXPECT_EQ(object->getReferenceCount(), 1u);
    object->release();
    EXPECT_EQ(deaths, 1);
}

TEST(Ref, AutoreleasedFromADestructorSurvivesUntilTheNextClear)
{
    int innerDeaths = 0, outerDeaths = 0;
    auto* inner = new Tracked(&innerDeaths);
    auto* outer = new Tracked(&outerDeaths, inner);
    outer->autorelease();
    clearPool();
    EXPECT_EQ(outerDeaths, 1);
    EXPECT_EQ(innerDeaths, 0);
    // The clear that deleted outer must not also release inner, which joined the pool during that
    // clear.
    EXPECT_EQ(PoolManager::getInstance()->getCurrentPool()->getObjectCount(), 1u);
    clearPool();
    EXPECT_EQ(innerDeaths, 1);
}

TEST(Ref, TheSingleCurrentPoolIsNamed)
{
    EXPECT_EQ(PoolManager::getInstance()->getCurrentPool()->getName(), "autorelease pool");
}
