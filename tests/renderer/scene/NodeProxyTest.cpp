// Node proxies: construction, the tree and its levels, z-order sorting, the walks and what
// they call, skew on the visit walk, and proxies that go away.
#include <cmath>

#include "SceneTestSupport.h"

namespace scenetest {
namespace {

TEST_F(SceneTest, ProxyConstructionMarksItsEntries) {
    Unit u = addUnit(0, 4);
    u.dirty[3] = SPRITE_ATTACHED | NEEDS_LOCAL;
    u.setParent(3, 7, 7);
    NodeProxy* proxy = makeProxy(0, 3, "n");
    EXPECT_TRUE(proxy->isValid());
    EXPECT_EQ(u.dirty[3], NEEDS_LOCAL);
    EXPECT_EQ(u.parent[6], 0xFFFFFFFFu);
    EXPECT_EQ(u.parent[7], 0xFFFFFFFFu);
    const auto* proxies = pool->getUnit(0)->getArrays()->proxies();
    EXPECT_EQ(proxies[3], reinterpret_cast<uintptr_t>(proxy));
    EXPECT_EQ(proxy->getLevel(), 0u);
    EXPECT_TRUE(flow->getLevels()[0].empty());  // not in the levels before notifyUpdateParent

    for (auto bad : {std::make_pair<size_t, size_t>(0, 4), std::make_pair<size_t, size_t>(3, 0)}) {
        EXPECT_FALSE(makeProxy(bad.first, bad.second, "bad")->isValid());
    }
}

TEST_F(SceneTest, OneProxyPerNodeWhileItLives) {
    Unit u = addUnit(0, 2);
    NodeProxy* first = makeProxy(0, 1, "first");
    first->notifyUpdateParent();
    EXPECT_FALSE(makeProxy(0, 1, "second")->isValid()) << "a second proxy on a live node";
    first->destroyImmediately();
    NodeProxy* again = makeProxy(0, 1, "again");
    EXPECT_TRUE(again->isValid()) << "a destroyed proxy's node takes a new one";
    again->notifyUpdateParent();
    ASSERT_EQ(flow->getLevels()[0].size(), 1u);
    EXPECT_EQ(flow->getLevels()[0][0].proxy, again);
}

// Entries live in the flow the proxy entered, are found by proxy, and move to the flow that
// takes over when theirs goes (or wait for the next one made).
TEST_F(SceneTest, LevelEntriesStayWithTheirFlowAndMoveWhenItGoes) {
    Unit u = addUnit(0, 4);
    NodeProxy* root = attachProxy(u, 0, -1, "root");
    NodeProxy* early = attachProxy(u, 1, 0, "early");
    RenderFlow* first = flow.get();
    std::unique_ptr<RenderFlow> second(new RenderFlow(nullptr, nullptr, nullptr));
    EXPECT_EQ(RenderFlow::getInstance(), second.get());
    NodeProxy* late = attachProxy(u, 2, 0, "late");       // with its parent, in the first flow
    NodeProxy* loner = attachProxy(u, 3, -1, "loner");    // a root of its own: the current flow
    EXPECT_EQ(late->getFlow(), first);
    EXPECT_EQ(loner->getFlow(), second.get());
    EXPECT_EQ(first->getLevels()[1].size(), 2u);

    // Destroyed while the second flow is current: it leaves the first.
    early->destroyImmediately();
    ASSERT_EQ(first->getLevels()[1].size(), 1u);
    EXPECT_EQ(first->getLevels()[1][0].proxy, late);

    // The second flow goes: the first is current again and takes its proxies.
    second.reset();
    EXPECT_EQ(RenderFlow::getInstance(), first);
    EXPECT_EQ(loner->getFlow(), first);
    EXPECT_EQ(first->getLevels()[0].size(), 2u);

    // No flow at all: proxies wait, and the next flow made takes them.
    flow.reset();
    EXPECT_EQ(root->getFlow(), nullptr);
    flow.reset(new RenderFlow(nullptr, nullptr, nullptr));
    EXPECT_EQ(root->getFlow(), flow.get());
    EXPECT_EQ(flow->getLevels()[0].size(), 2u);
    EXPECT_EQ(flow->getLevels()[1].size(), 1u);
    u.transform[3 * 10] = 7;
    u.dirty[3] |= NEEDS_LOCAL;
    flow->calculateMatrices();
    EXPECT_EQ(u.world[3 * 16 + 12], 7.0f);
}

TEST_F(SceneTest, ParentEntriesBuildTheTreeAndLevels) {
    Unit u = addUnit(0, 4);
    NodeProxy* root = makeProxy(0, 0, "root");
    NodeProxy* mid = makeProxy(0, 1, "mid");
    NodeProxy* leaf = makeProxy(0, 2, "leaf");
    root->notifyUpdateParent();
    u.setParent(1, 0, 0);
    mid->notifyUpdateParent();
    u.setParent(2, 0, 1);
    leaf->notifyUpdateParent();
    EXPECT_EQ(leaf->getParent(), mid);
    EXPECT_EQ(mid->getChildByName("leaf"), leaf);
    EXPECT_EQ(root->getChildByName("leaf"), nullptr);  // direct children only
    EXPECT_EQ(leaf->getLevel(), 2u);
    const auto& levels = flow->getLevels();
    ASSERT_EQ(levels[2].size(), 1u);
    EXPECT_EQ(levels[2][0].parentWorld, u.world + 16);
    EXPECT_EQ(levels[0][0].parentDirty, nullptr);

    // The same parent again touches nothing; a grandparent cannot become a child.
    mid->notifyUpdateParent();
    EXPECT_EQ(levels[1].size(), 1u);
    leaf->addChild(root);
    EXPECT_EQ(root->getParent(), nullptr);
    EXPECT_TRUE(leaf->getChildren().empty());

    // Moving mid under nothing takes its subtree up one level.
    u.setParent(1, 0, 0xFFFFFFFF);
    mid->notifyUpdateParent();
    EXPECT_EQ(mid->getLevel(), 0u);
    EXPECT_EQ(leaf->getLevel(), 1u);
    EXPECT_EQ(levels[0].size(), 2u);
    EXPECT_TRUE(levels[2].empty());

    // A parent entry naming no proxy is not followed.
    makeProxy(0, 3, "x");
    pool->getUnit(0)->getArrays()->proxies()[3] = 0x1234;
    u.setParent(1, 0, 3);
    mid->notifyUpdateParent();
    EXPECT_EQ(mid->getParent(), nullptr);
}

TEST_F(SceneTest, WalkCallsAssemblersInZOrderAndCountsEveryNodeReached) {
    Unit u = addUnit(0, 5);
    std::vector<std::string> log;
    std::vector<NodeProxy*> nodes;
    const char* names[] = {"root", "z3", "z1", "z2", "hidden"};
    for (int i = 0; i < 5; ++i) {
        nodes.push_back(makeProxy(0, i, names[i]));
        if (i > 0) u.setParent(i, 0, 0);
        nodes[i]->notifyUpdateParent();
        auto* assembler = new RecordingAssembler(&log);
        nodes[i]->setAssembler(assembler);
        assembler->release();
        u.dirty[i] |= DRAW;
    }
    u.zOrder[1] = 3;
    u.zOrder[2] = 1;
    u.zOrder[3] = 2;
    u.zOrder[4] = 4;
    u.opacity[4] = 0;
    u.dirty[0] |= DRAW_AFTER_CHILDREN;

    // Without SORT_CHILDREN the insertion order stays.
    flow->render(nodes[0], 0.016f);
    EXPECT_EQ(log, (std::vector<std::string>{"root", "z3", "z1", "z2", "/root"}));
    u.dirty[0] |= SORT_CHILDREN;
    log.clear();
    flow->render(nodes[0], 0.016f);
    EXPECT_EQ(log, (std::vector<std::string>{"root", "z1", "z2", "z3", "/root"}));
    EXPECT_EQ(u.dirty[0] & SORT_CHILDREN, 0u);
    EXPECT_EQ(nodes[0]->getRenderOrder(), 0);
    EXPECT_EQ(nodes[2]->getRenderOrder(), 1);
    EXPECT_EQ(nodes[1]->getRenderOrder(), 3);
    EXPECT_EQ(nodes[4]->getRenderOrder(), 4);  // numbered though skipped (real opacity 0)

    // A node without DRAW still walks its children.
    u.dirty[0] &= ~DRAW;
    log.clear();
    flow->render(nodes[0], 0.016f);
    EXPECT_EQ(log, (std::vector<std::string>{"z1", "z2", "z3", "/root"}));
    flow->render(nullptr, 0.016f);  // nothing at all
}

TEST_F(SceneTest, SwitchingDrawSetsTheAssemblersOpacityDirtOnce) {
    Unit u = addUnit(0, 1);
    NodeProxy* node = makeProxy(0, 0, "n");
    node->notifyUpdateParent();
    auto* assembler = new AssemblerBase();
    se::Object* dirty = makeArray(4);
    ASSERT_TRUE(assembler->setDirty(dirty));
    node->setAssembler(assembler);
    assembler->release();
    flow->render(node, 0);
    EXPECT_FALSE(assembler->isDirty(AssemblerBase::DIRTY_OPACITY));
    u.dirty[0] |= DRAW;
    flow->render(node, 0);
    EXPECT_TRUE(assembler->isDirty(AssemblerBase::DIRTY_OPACITY));
    assembler->disableDirty(AssemblerBase::DIRTY_OPACITY);
    flow->render(node, 0);
    EXPECT_FALSE(assembler->isDirty(AssemblerBase::DIRTY_OPACITY));
    u.dirty[0] &= ~DRAW;
    flow->render(node, 0);
    EXPECT_TRUE(assembler->isDirty(AssemblerBase::DIRTY_OPACITY));
    node->clearAssembler();
    EXPECT_EQ(node->getAssembler(), nullptr);
}

TEST_F(SceneTest, VisitWalkUpdatesNodesAndAppliesSkew) {
    Unit u = addUnit(0, 2);
    NodeProxy* root = attachProxy(u, 0, -1, "root");
    NodeProxy* child = attachProxy(u, 1, 0, "child");
    root->switchTraverseToVisit();
    u.setTransform(1, {4, 0, 0, 0, 0, 0, 1, 2, 1, 1});
    u.skew[2] = 30;
    u.opacity[0] = 200;
    u.opacity[1] = 100;
    flow->render(root, 0);
    const float a = 2.0f, c = 0.0f;
    EXPECT_FLOAT_EQ(u.local[16 + 4], c + a * std::tan(30 * 0.017453292f));
    EXPECT_FLOAT_EQ(u.world[16 + 4], u.local[16 + 4]);
    EXPECT_EQ(child->getRealOpacity(), 78);
    // Recomputed on every visit while the skew stays: a moved node is picked up without
    // NEEDS_LOCAL, and a 2D node ignores position z and scale z.
    u.setTransform(1, {4, 0, 5, 0, 0, 0, 1, 2, 1, 3});
    flow->calculateLocalMatrix(-1);  // keeps NEEDS_LOCAL clear
    u.dirty[1] &= ~NEEDS_LOCAL;
    NodeProxy::visit(child, nullptr, nullptr);
    EXPECT_FLOAT_EQ(u.local[16 + 14], 0.0f);
    EXPECT_FLOAT_EQ(u.local[16 + 10], 1.0f);
    EXPECT_FLOAT_EQ(u.local[16 + 4], a * std::tan(30 * 0.017453292f));
}

TEST_F(SceneTest, DestroyedProxiesLeaveTheLevels) {
    Unit u = addUnit(0, 3);
    NodeProxy* root = attachProxy(u, 0, -1, "root");
    NodeProxy* child = attachProxy(u, 1, 0, "child");
    root->destroyImmediately();
    EXPECT_FALSE(root->isValid());
    EXPECT_TRUE(flow->getLevels()[0].size() == 1 && flow->getLevels()[0][0].world == u.world + 16)
        << "the child enters level 0 without a parent";
    EXPECT_EQ(child->getParent(), root);  // left in place
    flow->render(root, 0);                 // an invalid root draws nothing

    // Released without destroyImmediately: its entry goes with it.
    auto* loose = new NodeProxy(0, 2, "loose", "loose");
    loose->notifyUpdateParent();
    EXPECT_EQ(flow->getLevels()[0].size(), 2u);
    loose->release();
    EXPECT_EQ(flow->getLevels()[0].size(), 1u);
    flow->calculateWorldMatrices();

    // A flow that is gone is not reached.
    flow.reset();
    EXPECT_EQ(RenderFlow::getInstance(), nullptr);
    child->destroyImmediately();
}

} // namespace
} // namespace scenetest

namespace scenetest {
namespace {

TEST_F(SceneTest, TreesStopShortOfExhaustingTheStack) {
    const size_t count = 2050;
    Unit u = addUnit(0, count);
    std::vector<NodeProxy*> chain;
    for (size_t i = 0; i < count; ++i) {
        chain.push_back(makeProxy(0, i, "n"));
        if (i > 0) u.setParent(i, 0, static_cast<uint32_t>(i - 1));
        chain[i]->notifyUpdateParent();
    }
    EXPECT_EQ(chain[2047]->getLevel(), 2047u);
    EXPECT_EQ(chain[2048]->getParent(), nullptr);
    // A deep subtree cannot go under a parent either.
    u.setParent(0, 0, 2049);
    chain[0]->notifyUpdateParent();
    EXPECT_EQ(chain[0]->getParent(), nullptr);
    flow->render(chain[0], 0);
}

} // namespace
} // namespace scenetest
