// Node memory pools: unit index rules, the common list's order, array replacement and the
// arrays refused before anything is stored.
#include "SceneTestSupport.h"

namespace scenetest {
namespace {

// Reduces the common list to its unit indexes, so that a test can compare the whole order with a
// literal vector.
std::vector<size_t> listOrder(const NodeMemPool& pool) {
    std::vector<size_t> order;
    for (UnitCommon* unit : pool.getCommonList()) {
        order.push_back(unit->_unitIndex);
    }
    return order;
}

// An index equal to the number of units appends, a greater one is dropped. With one unit stored,
// index 2 therefore leaves both pools at one entry, and index 1 is the one that grows them.
TEST_F(SceneTest, UpdateNodeDataAppendsIgnoresAboveAndFillsBelow) {
    addUnit(0, 2);
    EXPECT_EQ(pool->getNodePool().size(), 1u);
    Unit skipped = addUnit(2, 2);  // above the count: ignored
    EXPECT_EQ(pool->getNodePool().size(), 1u);
    EXPECT_EQ(pool->getCommonList().size(), 1u);
    addUnit(1, 2);
    ASSERT_EQ(pool->getNodePool().size(), 2u);
    EXPECT_EQ(pool->getUnit(1)->_unitIndex, 1u);
    EXPECT_EQ(pool->getUnit(5), nullptr);
}

TEST_F(SceneTest, RemovedCommonUnitLeavesTheListAndComesBackLast) {
    addUnit(0, 1);
    addUnit(1, 1);
    addUnit(2, 1);
    // Removing leaves a hole and does not shift the later units: unit 2 keeps its index, and index
    // 1 answers null until it is filled again.
    pool->removeCommonData(1);
    EXPECT_EQ(listOrder(*pool), (std::vector<size_t>{0, 2}));
    EXPECT_EQ(pool->getCommonUnit(1), nullptr);
    pool->removeCommonData(1);  // nothing there
    pool->removeCommonData(9);  // outside
    // Index 1 is below the count of three, so it fills the hole. The list is kept in order of
    // arrival and not of index, hence 0, 2, 1.
    addUnit(1, 1);
    EXPECT_EQ(listOrder(*pool), (std::vector<size_t>{0, 2, 1}));
    pool->removeNodeData(2);
    pool->removeNodeData(9);
    EXPECT_EQ(pool->getUnit(2), nullptr);
}

TEST_F(SceneTest, SameArraysChangeNothingAndANewOneReplacesOnlyItself) {
    Unit u = addUnit(0, 2);
    se::Object* const* n = u.node;
    const NodeArrays* before = pool->getUnit(0)->getArrays().get();
    // The root count shows who holds an array: one root here is the pool's current array set.
    EXPECT_EQ(u.node[1]->getRootCount(), 1u);
    ASSERT_TRUE(pool->updateNodeData(0, n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7], n[8], n[9], n[10]));
    EXPECT_EQ(pool->getUnit(0)->getArrays().get(), before);
    EXPECT_EQ(u.node[1]->getRootCount(), 1u);

    // Ten floats of 4 bytes make 40 bytes for each of the two nodes.
    se::Object* transform = makeArray(2 * 40);
    ASSERT_TRUE(pool->updateNodeData(0, n[0], transform, n[2], n[3], n[4], n[5], n[6], n[7], n[8], n[9], n[10]));
    EXPECT_EQ(pool->getUnit(0)->getArrays()->arrays[NodeArrays::TRANSFORM].object, transform);
    EXPECT_EQ(transform->getRootCount(), 1u);
    // The old set is gone with its last holder: the old transform is no longer rooted.
    EXPECT_EQ(u.node[1]->getRootCount(), 0u);
    // The dirty array belongs to both the old and the new set, so it must end with exactly one
    // root, neither lost with the old set nor left with two.
    EXPECT_EQ(u.node[0]->getRootCount(), 1u);

    se::Object* header = makeArray(4);
    ASSERT_TRUE(pool->updateCommonData(0, header, u.slots));
    EXPECT_EQ(u.header->getRootCount(), 0u);
    EXPECT_EQ(header->getRootCount(), 1u);
}

TEST_F(SceneTest, ProxiesKeepTheArraysTheyPointInto) {
    Unit u = addUnit(0, 2);
    NodeProxy* proxy = makeProxy(0, 1, "a");
    se::Object* const* n = u.node;
    se::Object* dirty = makeArray(8);
    // Only the dirty array is new. The pool moves on to another set, while the proxy keeps the one
    // it was made with, because it points into that memory.
    ASSERT_TRUE(pool->updateNodeData(0, dirty, n[1], n[2], n[3], n[4], n[5], n[6], n[7], n[8], n[9], n[10]));
    EXPECT_EQ(u.node[0]->getRootCount(), 1u);  // held by the proxy's set
    pool->removeNodeData(0);
    EXPECT_EQ(u.node[1]->getRootCount(), 1u);
    proxy->destroyImmediately();
    EXPECT_EQ(u.node[1]->getRootCount(), 0u);
}

TEST_F(SceneTest, UnfitArraysAreRefusedAndNothingIsStored) {
    Unit u = addUnit(0, 2);
    const auto held = pool->getUnit(0)->getArrays();
    se::Object* plain = evalObject("({})");
    // The 80 bytes are the right size for two transforms, but a bare ArrayBuffer is not a typed
    // array.
    se::Object* buffer = evalObject("new ArrayBuffer(80)");
    // One node's transform, in a unit whose other arrays serve two.
    se::Object* shortTransform = makeArray(40);
    // Eight bytes are enough for two nodes, but the view starts at byte 1, where a 32-bit word is
    // not aligned.
    se::Object* oddDirty = evalObject("new Uint8Array(new ArrayBuffer(9), 1)");
    // Sixteen bytes give two entries of 8, but the view starts at byte 4, which is not a multiple
    // of 8.
    se::Object* oddProxies = evalObject("new Uint32Array(new ArrayBuffer(20), 4)");
    struct Case {
        size_t index;
        se::Object* replacement;
    };
    const Case cases[] = {
        {NodeArrays::DIRTY_FLAGS, plain},
        {NodeArrays::TRANSFORM, buffer},
        {NodeArrays::TRANSFORM, shortTransform},
        {NodeArrays::DIRTY_FLAGS, oddDirty},
        {NodeArrays::PROXIES, oddProxies},
        {NodeArrays::SKEW, nullptr},
    };
    for (const Case& c : cases) {
        se::Object* n[NodeArrays::COUNT];
        std::copy(u.node, u.node + NodeArrays::COUNT, n);
        // One array is swapped in an otherwise good set, so a refusal can only come from that
        // array. Index 0 then tries to replace a stored unit, and index 1 to append one.
        n[c.index] = c.replacement;
        EXPECT_FALSE(pool->updateNodeData(0, n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7], n[8], n[9], n[10]))
            << c.index;
        EXPECT_FALSE(pool->updateNodeData(1, n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7], n[8], n[9], n[10]))
            << c.index;
        EXPECT_EQ(pool->getUnit(0)->getArrays(), held);
        EXPECT_EQ(pool->getNodePool().size(), 1u);
    }
    EXPECT_FALSE(pool->updateCommonData(1, makeArray(3), u.slots));
    EXPECT_FALSE(pool->updateCommonData(1, u.header, plain));
    EXPECT_EQ(pool->getCommonList().size(), 1u);
}

} // namespace
} // namespace scenetest
