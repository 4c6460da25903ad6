// Reference counting of the Ref containers: the pmArray family and the Map template.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/PMMap.h"
#include "base/PMRef.h"
#include "base/pmArray.h"

using namespace pellum2d;

namespace {

// Records its id when destroyed, so a test can see which objects died and in what order. The
// vector belongs to the test and must outlive the nodes.
struct Node : Ref {
    Node(int id, std::vector<int>* deaths) : id(id), deaths(deaths) {}
    ~Node() override { deaths->push_back(id); }
    int id;
    std::vector<int>* deaths;
};

TEST(pmArray, NewArrayDefaultsToSevenAndDoublesWhenFull)
{
    pmArray* arr = pmArrayNew(0);
    ASSERT_NE(arr, nullptr);
    EXPECT_EQ(arr->num, 0);
    EXPECT_EQ(arr->max, 7);

    std::vector<int> deaths;
    for (int i = 0; i < 7; ++i) {
        auto* node = new Node(i, &deaths);
        pmArrayAppendObject(arr, node);
        // Drops the creator's reference, leaving the array as sole owner, so that freeing the
        // array destroys the node.
        node->release();
    }
    EXPECT_EQ(arr->max, 7);
    // With 7 of 7 slots used, one more needs 8, so the capacity doubles to 14. A request for 7
    // more then fits exactly, and one for 20 needs 27, which doubles it to 28.
    pmArrayEnsureExtraCapacity(arr, 1);
    EXPECT_EQ(arr->max, 14);
    pmArrayEnsureExtraCapacity(arr, 7);
    EXPECT_EQ(arr->max, 14);
    pmArrayEnsureExtraCapacity(arr, 20);
    EXPECT_EQ(arr->max, 28);

    pmArrayFree(arr);
    // pmArrayFree also clears the caller's pointer, which is why the second call below receives
    // null.
    EXPECT_EQ(arr, nullptr);
    // Freed objects are released from last to first.
    EXPECT_EQ(deaths, (std::vector<int>{6, 5, 4, 3, 2, 1, 0}));
    pmArrayFree(arr); // null is fine
}

TEST(pmArray, AppendRetainsRemoveReleasesAndShifts)
{
    std::vector<int> deaths;
    // Room for two, so the third append has to grow the array.
    pmArray* arr = pmArrayNew(2);
    Node* nodes[4];
    for (int i = 0; i < 4; ++i) {
        nodes[i] = new Node(i, &deaths);
        // Appending past the capacity grows the array instead of writing past its end.
        pmArrayAppendObject(arr, nodes[i]);
        // One reference is the creator's and one the array's. The test keeps its own so that nodes
        // can still be inspected after they leave the array.
        EXPECT_EQ(nodes[i]->getReferenceCount(), 2u);
    }
    EXPECT_EQ(arr->num, 4);
    EXPECT_GE(arr->max, 4);
    EXPECT_TRUE(pmArrayContainsObject(arr, nodes[2]));

    pmArrayRemoveObjectAtIndex(arr, 1, true);
    EXPECT_EQ(nodes[1]->getReferenceCount(), 1u);
    EXPECT_FALSE(pmArrayContainsObject(arr, nodes[1]));
    ASSERT_EQ(arr->num, 3);
    EXPECT_EQ(arr->arr[0], nodes[0]);
    EXPECT_EQ(arr->arr[1], nodes[2]);
    EXPECT_EQ(arr->arr[2], nodes[3]);

    // Without the release flag the caller keeps the array's reference.
    pmArrayRemoveObjectAtIndex(arr, 0, false);
    EXPECT_EQ(nodes[0]->getReferenceCount(), 2u);
    // Gives back the reference the array left behind; the test's own one is released with the
    // others at the end.
    nodes[0]->release();

    // Out of range: logged and ignored.
    pmArrayRemoveObjectAtIndex(arr, 5, true);
    pmArrayRemoveObjectAtIndex(arr, -1, true);
    EXPECT_EQ(arr->num, 2);

    pmArrayRemoveAllObjects(arr);
    EXPECT_EQ(arr->num, 0);
    EXPECT_EQ(nodes[2]->getReferenceCount(), 1u);
    for (auto* node : nodes) node->release();
    EXPECT_EQ(deaths.size(), 4u);
    pmArrayFree(arr);
}

TEST(pmArray, CArrayHoldsNoReferences)
{
    pmCArray* arr = pmCArrayNew(0);
    ASSERT_NE(arr, nullptr);
    EXPECT_EQ(arr->num, 0);
    EXPECT_EQ(arr->max, 7);
    pmCArrayFree(arr);
    EXPECT_EQ(arr, nullptr);
}

// Follows the counts through inserting, inserting the same object again, and replacing it, then
// through the destruction of the map.
TEST(Map, InsertRetainsAndReplacingReleasesThePreviousValue)
{
    std::vector<int> deaths;
    auto* a = new Node(1, &deaths);
    auto* b = new Node(2, &deaths);
    {
        Map<std::string, Node*> map;
        map.insert("k", a);
        EXPECT_EQ(a->getReferenceCount(), 2u);

        // The same object under the same key stays alive (retained before the old value goes).
        a->release();
        // The map is now the sole owner with a count of 1. Retaining first takes it to 2 and back
        // to 1; releasing first would reach 0 and destroy the object being inserted.
        map.insert("k", a);
        EXPECT_EQ(a->getReferenceCount(), 1u);
        EXPECT_TRUE(deaths.empty());
        EXPECT_EQ(map.at("k"), a);

        // The map held the last reference to a, so replacing it destroys a at once.
        map.insert("k", b);
        EXPECT_EQ(deaths, (std::vector<int>{1}));
        EXPECT_EQ(b->getReferenceCount(), 2u);
        EXPECT_EQ(map.size(), 1u);

        // A null value is not stored, so the size stays at 1. Looking up a missing key gives null
        // as well.
        map.insert("null", nullptr);
        EXPECT_EQ(map.size(), 1u);
        EXPECT_EQ(map.at("missing"), nullptr);
    }
    // The destructor released the map's reference.
    EXPECT_EQ(b->getReferenceCount(), 1u);
    b->release();
    EXPECT_EQ(deaths, (std::vector<int>{1, 2}));
}

TEST(Map, EraseClearAndCopiesBalanceReferences)
{
    std::vector<int> deaths;
    Map<std::string, Node*> map;
    for (int i = 0; i < 3; ++i) {
        auto* node = new Node(i, &deaths);
        map.insert(std::to_string(i), node);
        node->release();
    }
    EXPECT_EQ(map.erase("1"), 1u);
    // erase returns the number of entries removed, so repeating it gives 0 and releases nothing
    // more.
    EXPECT_EQ(map.erase("1"), 0u);
    EXPECT_EQ(deaths, (std::vector<int>{1}));

    {
        // Copying and assigning each add a reference to every value, taking the count from 1 to 2
        // and then 3. Moving hands the references over, so it stays at 3 and the source is left
        // empty.
        Map<std::string, Node*> copy(map);
        EXPECT_EQ(map.at("0")->getReferenceCount(), 2u);
        Map<std::string, Node*> assigned;
        assigned = copy;
        EXPECT_EQ(map.at("0")->getReferenceCount(), 3u);
        Map<std::string, Node*> moved(std::move(assigned));
        EXPECT_EQ(map.at("0")->getReferenceCount(), 3u);
        EXPECT_TRUE(assigned.empty());
    }
    // The copies are gone at the end of the block, which leaves only the original map's reference.
    EXPECT_EQ(map.at("2")->getReferenceCount(), 1u);

    map.clear();
    EXPECT_TRUE(map.empty());
    // Node 1 died when it was erased; clearing the map destroys 0 and 2, which makes three.
    EXPECT_EQ(deaths.size(), 3u);
}

} // namespace
