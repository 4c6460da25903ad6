// Vector: the retaining list of Ref objects.
#include <gtest/gtest.h>

#include "base/PMVector.h"

namespace {

using pellum2d::Ref;
using pellum2d::Vector;

// Follows the reference counts of two objects through copying, assigning and erasing lists, where
// each list slot holds one reference and the test holds one more.
class Item : public Ref {};

TEST(VectorTest, HoldsOneReferencePerElementInEveryCopy) {
    auto* a = new Item();
    auto* b = new Item();
    {
        Vector<Item*> list;
        list.pushBack(a);
        list.pushBack(b);
        list.pushBack(a);
        EXPECT_EQ(a->getReferenceCount(), 3u);
        Vector<Item*> copy(list);
        EXPECT_EQ(a->getReferenceCount(), 5u);
        copy = copy;
        EXPECT_EQ(a->getReferenceCount(), 5u);
        Vector<Item*> other;
        other.pushBack(b);
        other = list;
        // One reference from the test and one each from list, copy and other; the one other held
        // before the assignment was released.
        EXPECT_EQ(b->getReferenceCount(), 4u);
        list.eraseObject(a);
        EXPECT_EQ(list.getIndex(b), 0);
        EXPECT_EQ(list.size(), 2u);
        // Without the flag, one occurrence went; with it, the remaining ones go too.
        list.eraseObject(a, true);
        list.eraseObject(a);  // absent: nothing
        EXPECT_EQ(list.size(), 1u);
        list.erase(0);
        list.erase(5);
        EXPECT_TRUE(list.empty());
        copy.clear();
        // The test's own reference plus two slots in other.
        EXPECT_EQ(a->getReferenceCount(), 3u);
    }
    EXPECT_EQ(a->getReferenceCount(), 1u);
    EXPECT_EQ(b->getReferenceCount(), 1u);
    a->release();
    b->release();
}

} // namespace
