// Render flow: the local and world passes over the shared arrays, the units and slots they
// skip, the flags they clear and set, and the worker split giving the single-thread bits.
#include <dirent.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

#include "SceneTestSupport.h"
#include "math/Mat4.h"
#include "math/Quaternion.h"
#include "math/Vec3.h"

namespace scenetest {
namespace {

using pellum2d::Mat4;
using pellum2d::Quaternion;
using pellum2d::Vec3;

// Compares with the tolerance of EXPECT_FLOAT_EQ, since the expected matrix is built by other
// calls and may round differently. A mismatch does not stop the loop, so all wrong elements are
// reported.
void expectMatrix(const float* got, const Mat4& want, const char* what) {
    for (int i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(got[i], want.m[i]) << what << " element " << i;
    }
}

TEST_F(SceneTest, LocalPassComposesTranslationRotationScale) {
    Unit u = addUnit(0, 2);
    // With s in both z and w the quaternion is a quarter turn about z. A transform holds position
    // x, y, z, then rotation x, y, z, w, then scale x, y, z.
    const float s = std::sqrt(0.5f);
    u.setTransform(0, {5, 6, 7, 0, 0, s, s, 2, 3, 4});
    u.setTransform(1, {5, 6, 7, 0, 0, s, s, 2, 3, 4});
    // Both nodes have the same transform, so this flag is the only reason for their matrices to
    // differ.
    u.is3D[1] = 1;
    flow->calculateLocalMatrices();

    Mat4 flat;
    flat.translate(5, 6, 0);
    flat.rotate(Quaternion(0, 0, s, s));
    flat.scale(2, 3, 1);
    expectMatrix(u.local, flat, "2D node");
    Mat4 deep;
    deep.translate(5, 6, 7);
    deep.rotate(Quaternion(0, 0, s, s));
    deep.scale(2, 3, 4);
    expectMatrix(u.local + 16, deep, "3D node");
    EXPECT_FLOAT_EQ(u.local[14], 0.0f);  // a 2D node ignores position z
    EXPECT_FLOAT_EQ(u.local[10], 1.0f);  // and scale z
    // The local pass hands its result on through the flags: it clears the request for a local
    // matrix and sets the one for the world matrix.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(u.dirty[i] & (NEEDS_LOCAL | NEEDS_WORLD), NEEDS_WORLD);
    }
}

TEST_F(SceneTest, LocalPassSkipsUnitsAndSlotsNotInUse) {
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas capture nothing and get the fixture and the
        // unit as arguments.
        void (*spoil)(SceneTest*, Unit&);
        bool node0Computed;
        bool node1Computed;
    };
    // Each slot is two 16-bit words, and the second one decides whether it is in use: slotWords[3]
    // belongs to slot 1, while a value in slotWords[0] alone does not bring slot 0 into use.
    const Case cases[] = {
        {"all in use", [](SceneTest*, Unit&) {}, true, true},
        {"slot 1 empty", [](SceneTest*, Unit& u) { u.slotWords[3] = 0; }, true, false},
        {"only the script half of slot 0 set", [](SceneTest*, Unit& u) { u.slotWords[0] = 7, u.slotWords[1] = 0; }, false, true},
        {"unit header word 0", [](SceneTest*, Unit& u) { u.headerWords[1] = 0; }, false, false},
        {"slot states under 4 bytes",
         [](SceneTest* t, Unit& u) { EXPECT_TRUE(t->pool->updateCommonData(0, u.header, t->makeArray(3))); },
         false, false},
        {"more slots than nodes",
         [](SceneTest* t, Unit& u) {
             // Twelve bytes are three slots of 4 bytes, all marked in use below, while the unit
             // has two nodes. The third would lead past the node arrays, so the unit is skipped as
             // a whole.
             se::Object* slots = t->makeArray(12);
             uint8_t* bytes = nullptr;
             size_t length = 0;
             slots->getTypedArrayData(&bytes, &length);
             for (int i = 0; i < 3; ++i) reinterpret_cast<uint16_t*>(bytes)[i * 2 + 1] = 1;
             EXPECT_TRUE(t->pool->updateCommonData(0, u.header, slots));
         },
         false, false},
        {"no node unit", [](SceneTest* t, Unit&) { t->pool->removeNodeData(0); }, false, false},
    };
    for (const Case& c : cases) {
        Unit u = addUnit(0, 2);
        // Transforms are ten floats apart, so these are the x positions of nodes 0 and 1. The 9
        // shows up in element 12 of a local matrix only if that matrix was computed.
        u.transform[0] = 9;
        u.transform[10] = 9;
        c.spoil(this, u);
        flow->calculateLocalMatrices();
        EXPECT_EQ(u.local[12] == 9, c.node0Computed) << c.what;
        EXPECT_EQ(u.local[16 + 12] == 9, c.node1Computed) << c.what;
        // A skipped node keeps its request, so the work is still waiting once its slot can be
        // used.
        EXPECT_EQ((u.dirty[0] & NEEDS_LOCAL) == 0, c.node0Computed) << c.what;
    }
}

TEST_F(SceneTest, UpdatedFlagsAreClearedAtTheNextLocalPassForSlotsInUse) {
    Unit u = addUnit(0, 3);
    u.dirty[0] = WORLD_UPDATED | OPACITY_UPDATED | 0x100;
    u.dirty[1] = WORLD_UPDATED | OPACITY_UPDATED;
    u.dirty[2] = WORLD_UPDATED | OPACITY_UPDATED;
    // The second word of slot 2: with the slot empty, the pass must leave that node's flags as
    // they are.
    u.slotWords[2 * 2 + 1] = 0;
    flow->calculateLocalMatrices();
    EXPECT_EQ(u.dirty[0], 0x100u);  // the scripts' own bits stay
    EXPECT_EQ(u.dirty[1], 0u);
    EXPECT_EQ(u.dirty[2], WORLD_UPDATED | OPACITY_UPDATED);
}

TEST_F(SceneTest, WorldPassMultipliesDownTheLevelsAndMixesOpacity) {
    struct Case {
        uint8_t parentOpacity;
        uint8_t ownOpacity;
        uint8_t real;
    };
    // The real opacity is parent times own over 255, rounded down: 128 x 128 / 255 = 64.25 gives
    // 64, and 200 x 100 / 255 = 78.4 gives 78.
    const Case cases[] = {{128, 128, 64}, {200, 100, 78}, {255, 255, 255}, {0, 255, 0}};
    for (const Case& c : cases) {
        Unit u = addUnit(0, 2);
        NodeProxy* parent = makeProxy(0, 0, "parent");
        NodeProxy* child = makeProxy(0, 1, "child");
        // The parent scales by 2 and sits at 10, 20, so the child at 1, 1 must come out at 10 + 2
        // x 1 = 12 and 20 + 2 x 1 = 22.
        u.setTransform(0, {10, 20, 0, 0, 0, 0, 1, 2, 2, 1});
        u.setTransform(1, {1, 1, 0, 0, 0, 0, 1, 1, 1, 1});
        u.opacity[0] = c.parentOpacity;
        u.opacity[1] = c.ownOpacity;
        parent->notifyUpdateParent();
        u.setParent(1, 0, 0);
        child->notifyUpdateParent();
        flow->calculateLocalMatrices();
        flow->calculateWorldMatrices();
        EXPECT_EQ(parent->getRealOpacity(), c.parentOpacity);
        EXPECT_EQ(child->getRealOpacity(), c.real) << int(c.parentOpacity) << " x " << int(c.ownOpacity);
        EXPECT_FLOAT_EQ(u.world[16 + 12], 12.0f);
        EXPECT_FLOAT_EQ(u.world[16 + 13], 22.0f);
        EXPECT_EQ(u.dirty[1] & (NEEDS_WORLD | NEEDS_OPACITY | WORLD_UPDATED | OPACITY_UPDATED),
                  WORLD_UPDATED | OPACITY_UPDATED);
        // The next case makes new proxies for the same nodes, so this pair has to leave the flow's
        // levels first.
        parent->destroyImmediately();
        child->destroyImmediately();
    }
}

TEST_F(SceneTest, ChildFollowsAParentWhoseWorldChanged) {
    Unit u = addUnit(0, 2);
    NodeProxy* parent = attachProxy(u, 0, -1, "parent");
    NodeProxy* child = attachProxy(u, 1, 0, "child");
    flow->calculateLocalMatrices();
    flow->calculateWorldMatrices();
    // Next frame: only the parent moved.
    u.transform[0] = 50;
    u.dirty[0] |= NEEDS_LOCAL;
    flow->calculateLocalMatrices();
    // The local pass does not touch the child, as its own transform is unchanged. The world pass
    // must find out from the parent that the child's matrix is out of date.
    EXPECT_EQ(u.dirty[1] & NEEDS_WORLD, 0u);
    flow->calculateWorldMatrices();
    EXPECT_FLOAT_EQ(u.world[16 + 12], 50.0f);
    EXPECT_NE(u.dirty[1] & WORLD_UPDATED, 0u);
}

TEST_F(SceneTest, MatrixStageRunsTheWorldPassWheneverAFlagWaitsAnywhere) {
    struct Case {
        const char* what;
        void (*prepare)(SceneTest*, Unit&);
    };
    // Each row hides the unit or the node from the local pass in another way, so a waiting flag
    // cannot be noticed by that pass alone.
    const Case cases[] = {
        {"a flag in a unit the local pass skips", [](SceneTest*, Unit& u) { u.headerWords[1] = 0; }},
        {"a flag in an empty slot", [](SceneTest*, Unit& u) { u.slotWords[3] = 0; }},
        {"a flag in arrays only a proxy still holds",
         [](SceneTest* t, Unit& u) {
             se::Object* const* n = u.node;
             // The pool gets a fresh dirty array, while the flag was raised in the old one, which
             // lives on through the proxy and is the one its level entry reads.
             EXPECT_TRUE(t->pool->updateNodeData(0, t->makeArray(8), n[1], n[2], n[3], n[4], n[5], n[6], n[7],
                                                 n[8], n[9], n[10]));
         }},
        {"a flag in a unit without common unit", [](SceneTest* t, Unit&) { t->pool->removeCommonData(0); }},
    };
    for (const Case& c : cases) {
        Unit u = addUnit(0, 2);
        NodeProxy* node = makeProxy(0, 1, "n");
        node->notifyUpdateParent();
        flow->calculateMatrices();
        ASSERT_EQ(node->getRealOpacity(), 255);
        flow->calculateMatrices();  // clears the updated flags: a clean frame
        u.opacity[1] = 100;
        u.dirty[1] |= NEEDS_OPACITY;
        // This has to come after the flag is raised: the request is already waiting when the unit
        // drops out of the local pass.
        c.prepare(this, u);
        flow->calculateMatrices();
        // Had the stage taken the frame for a clean one, the opacity would still be the 255
        // checked above.
        EXPECT_EQ(node->getRealOpacity(), 100) << c.what;
        node->destroyImmediately();
    }
}

// The threads of this process.
std::set<pid_t> threadIds() {
    std::set<pid_t> ids;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(dir)) {
            // Entries are named after thread ids, apart from the two directory links that begin
            // with a dot.
            if (entry->d_name[0] != '.') ids.insert(static_cast<pid_t>(std::atol(entry->d_name)));
        }
        closedir(dir);
    }
    return ids;
}

// How many times the scheduler has put thread tid on a CPU.
uint64_t timesRun(pid_t tid) {
    // The file holds three numbers: time on a CPU, time spent waiting for one, and the count of
    // time slices, the only one used. If it cannot be read, the count stays 0.
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/schedstat");
    uint64_t onCpu = 0, waiting = 0, slices = 0;
    in >> onCpu >> waiting >> slices;
    return slices;
}

// Whether thread tid is asleep (blocked, not running or runnable).
bool asleep(pid_t tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(in, line);
    // The thread's name stands in brackets and may itself contain spaces or brackets, so the
    // search is for the last closing one. The state letter is two places further on: in "12 (a b)
    // S" that is the S.
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S';
}

// Builds `units` units of `perUnit` nodes, each unit a root with children, with varied
// transforms, and compares a split frame with the single-thread one bit for bit. A fresh flow
// is made for each build, so that its worker thread can be watched.
class SplitTest : public SceneTest {
protected:
    // With `deep`, node 1 is the only child of the root and the others are its children.
    void build(size_t units, size_t perUnit, bool deep = false) {
        // The worker is found as the thread that appears while the flow is made. The new flow is
        // constructed before reset lets go of the old one, so its worker cannot be given an id
        // that is already in this set.
        const std::set<pid_t> before = threadIds();
        flow.reset(new RenderFlow(nullptr, nullptr, nullptr));
        _worker = 0;
        for (pid_t id : threadIds()) {
            if (before.count(id) == 0) _worker = id;
        }
        ASSERT_NE(_worker, 0) << "the flow starts one worker thread";
        for (size_t k = 0; k < units; ++k) {
            Unit u = addUnit(k, perUnit);
            // All proxies of a unit are made before any parent is set. Constructing a proxy resets
            // its node's parent entry, and an entry is followed only if it leads to a proxy.
            std::vector<NodeProxy*> proxies;
            for (size_t i = 0; i < perUnit; ++i) {
                proxies.push_back(makeProxy(k, i, "n"));
            }
            for (size_t i = 0; i < perUnit; ++i) {
                // A different value for every node over all units, so a node that is skipped or
                // mixed up with another changes the compared bytes.
                const float a = 0.001f * static_cast<float>(k * perUnit + i);
                u.setTransform(i, {a * 3, -a, a, std::sin(a), 0.1f, std::cos(a), 0.5f, 1 + a, 2 - a, 1});
                // Wraps round past 255: node 37 gets 259 - 256 = 3.
                u.opacity[i] = static_cast<uint8_t>(i * 7);
                u.is3D[i] = i % 3 == 0;
                if (i > 0) u.setParent(i, static_cast<uint32_t>(k), deep && i > 1 ? 1 : 0);
                proxies[i]->notifyUpdateParent();
            }
            _units.push_back(u);
            _proxies.insert(_proxies.end(), proxies.begin(), proxies.end());
        }
    }
    void tearDownBuild() {
        // The proxies go first, which empties the levels for the next build. Of the units only the
        // common half is removed; the next build replaces their node arrays.
        for (NodeProxy* proxy : _proxies) proxy->destroyImmediately();
        _proxies.clear();
        for (size_t k = 0; k < _units.size(); ++k) pool->removeCommonData(k);
        _units.clear();
    }
    // Whether running pass woke the flow's worker thread.
    template <typename Pass>
    bool wakesWorker(Pass pass) {
        // Waits up to two seconds for the worker to fall asleep. Otherwise the slices it uses
        // while starting up or finishing earlier work would be counted as a wake-up by the pass.
        for (int i = 0; i < 2000 && !asleep(_worker); ++i) usleep(1000);
        const uint64_t before = timesRun(_worker);
        pass();
        return timesRun(_worker) > before;
    }
    std::vector<std::vector<uint8_t>> snapshot() const {
        std::vector<std::vector<uint8_t>> all;
        for (const Unit& u : _units) all.push_back(u.snapshot());
        return all;
    }
    void restore(const std::vector<std::vector<uint8_t>>& all) {
        for (size_t k = 0; k < _units.size(); ++k) _units[k].restore(all[k]);
    }
    std::vector<Unit> _units;
    std::vector<NodeProxy*> _proxies;
    pid_t _worker = 0;
};

TEST_F(SplitTest, LocalPassSplitsAboveFourUnitsWithTheSameBits) {
    // One size on each side of the limit: four units stay on the calling thread, five are shared
    // with the worker.
    for (size_t units : {size_t(4), size_t(5)}) {
        build(units, 3);
        const auto before = snapshot();
        EXPECT_EQ(wakesWorker([&] { flow->calculateLocalMatrices(); }), units > 4) << units;
        const auto split = snapshot();
        restore(before);
        // With -1 the calling thread does all the units itself, which gives the result the split
        // one must equal.
        flow->calculateLocalMatrix(-1);
        EXPECT_EQ(snapshot(), split) << units;
        // Without this check a pass that did nothing at all would also give equal snapshots.
        EXPECT_NE(split, before);
        // The worker's share: the first half of the units.
        restore(before);
        flow->calculateLocalMatrix(0);
        const auto share = snapshot();
        for (size_t k = 0; k < units; ++k) {
            // The half is rounded down: of five units the worker takes 0 and 1 and leaves 2, 3 and
            // 4, and of four it takes 0 and 1 as well.
            EXPECT_EQ(share[k] != before[k], k < units / 2) << units << " units, unit " << k;
        }
        tearDownBuild();
    }
}

TEST_F(SplitTest, WorldLevelSplitsFromFiveHundredEntriesWithTheSameBits) {
    for (size_t leaves : {size_t(499), size_t(500)}) {
        // The two extra nodes are the root and its only child. Levels 0 and 1 so have one entry
        // each, far too few to split, and only level 2 can wake the worker.
        build(1, leaves + 2, true);  // the leaves make level 2, the last level
        ASSERT_EQ(flow->getLevels()[2].size(), leaves);
        // Run before the snapshot, so every restore goes back to finished local matrices with the
        // world pass still to do.
        flow->calculateLocalMatrix(-1);
        const auto before = snapshot();
        EXPECT_EQ(wakesWorker([&] { flow->calculateWorldMatrices(); }), leaves >= 500) << leaves;
        const auto split = snapshot();
        restore(before);
        // The levels go from the root down, as each entry multiplies by its parent's world matrix,
        // which must be finished by then.
        for (size_t level = 0; level < flow->getLevels().size(); ++level) {
            flow->setCurrentLevel(level);
            flow->calculateLevelWorldMatrix(-1);
        }
        EXPECT_EQ(snapshot(), split) << leaves;
        // The worker's share of level 2: the first half of its entries (nodes 2 to n/2 + 1).
        restore(before);
        for (size_t level = 0; level < 2; ++level) {
            flow->setCurrentLevel(level);
            flow->calculateLevelWorldMatrix(-1);
        }
        flow->setCurrentLevel(2);
        flow->calculateLevelWorldMatrix(0);
        const float* world = _units[0].world;
        for (size_t entry = 0; entry < leaves; ++entry) {
            // Entry 0 is node 2, hence the offset. An x translation other than 0 means the matrix
            // was computed: of 499 entries the worker does 0 to 248, of 500 it does 0 to 249.
            EXPECT_EQ(world[(entry + 2) * 16 + 12] != 0.0f, entry < leaves / 2) << leaves << " entries, " << entry;
        }
        tearDownBuild();
    }
}

} // namespace
} // namespace scenetest
