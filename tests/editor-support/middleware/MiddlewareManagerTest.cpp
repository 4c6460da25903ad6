// The middleware manager: per-frame passes, registration from inside the passes, render-order
// sorting, shared buffers and module identifiers.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MiddlewareTestSupport.h"
#include "editor-support/middleware/MiddlewareManager.h"
#include "support/HeadlessGL.h"

namespace middlewaretest {
namespace {

using pellum2d::middleware::MiddlewareManager;
using Log = std::vector<std::string>;

// Runs the manager's update and render passes over recording objects and compares the log they
// write with the expected calls. SetUp replaces the manager singleton, so registrations and
// buffers do not carry over from one test to the next. Many tests hang a hook on an object's
// update or render that calls back into the manager, and so change the list, nest a pass or
// destroy the manager while a pass is running. The objects belong to the tests, not to the
// manager; it holds only their addresses.
class MiddlewareManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pellum2d::test::resetGLState();
        MiddlewareManager::destroyInstance();
        manager = MiddlewareManager::getInstance();
    }
    void TearDown() override { MiddlewareManager::destroyInstance(); }

    void frame()
    {
        // Updating comes first, so changes made to the list during update already show in the
        // render of the same frame.
        manager->update(0.016f);
        manager->render(0.016f);
    }

    MiddlewareManager* manager = nullptr;
    Log log;
};

TEST_F(MiddlewareManagerTest, AnObjectRegisteredTwiceRunsOncePerFrame)
{
    RecordingMiddleware a("a", &log);
    manager->addTimer(&a);
    manager->addTimer(&a);
    frame();
    EXPECT_EQ(log, (Log{"a.update", "a.render"}));
    // One removal is enough after two registrations, because the second one added no entry.
    // Outside a pass it takes effect by the next frame.
    manager->removeTimer(&a);
    frame();
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(MiddlewareManagerTest, RegistrationFromInsideThePasses)
{
    struct Case {
        const char* name;
        // Runs inside a's update or render; b and c are registered after a.
        bool inRender;
        // Receives the manager, b, which is already registered, and c, which is not registered
        // unless the action adds it.
        std::function<void(MiddlewareManager*, RecordingMiddleware*, RecordingMiddleware*)> action;
        Log expected;
        size_t registeredAfter;
    };
    const Case cases[] = {
        {"remove a later object in update: neither updated nor rendered", false,
         [](MiddlewareManager* m, RecordingMiddleware* b, RecordingMiddleware*) { m->removeTimer(b); },
         {"a.update", "a.render"}, 1},
        {"remove a later object in render: its render is skipped", true,
         [](MiddlewareManager* m, RecordingMiddleware* b, RecordingMiddleware*) { m->removeTimer(b); },
         {"a.update", "b.update", "a.render"}, 1},
        {"remove then add in one pass: still removed", false,
         [](MiddlewareManager* m, RecordingMiddleware* b, RecordingMiddleware*) {
             // Adding b again in the same pass does not cancel its pending removal, so b is
             // missing from this frame and from the list afterwards.
             m->removeTimer(b);
             m->addTimer(b);
         },
         {"a.update", "a.render"}, 1},
        {"add during update: rendered in the same frame", false,
         [](MiddlewareManager* m, RecordingMiddleware*, RecordingMiddleware* c) { m->addTimer(c); },
         {"a.update", "b.update", "a.render", "b.render", "c.render"}, 3},
        {"remove an unregistered object, then add it: appended", false,
         [](MiddlewareManager* m, RecordingMiddleware*, RecordingMiddleware* c) {
             // Here c was never in the list, so the removal leaves nothing behind that could block
             // the add.
             m->removeTimer(c);
             m->addTimer(c);
         },
         {"a.update", "b.update", "a.render", "b.render", "c.render"}, 3},
        {"remove itself in update", false,
         [](MiddlewareManager* m, RecordingMiddleware*, RecordingMiddleware*) {
             // The front object is a, which was registered first. Its update has already been
             // logged, so only its render is lost, and b still gets both passes.
             m->removeTimer(m->getObjects().front());
         },
         {"a.update", "b.update", "b.render"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MiddlewareManager::destroyInstance();
        manager = MiddlewareManager::getInstance();
        log.clear();
        RecordingMiddleware a("a", &log), b("b", &log), extra("c", &log);
        manager->addTimer(&a);
        manager->addTimer(&b);
        bool done = false;
        // Limits the action to the first call, however often the hook runs.
        auto once = [&] {
            if (!done) {
                done = true;
                c.action(manager, &b, &extra);
            }
        };
        if (c.inRender) {
            a.onRender = once;
        } else {
            a.onUpdate = once;
        }
        frame();
        // An object added during update misses that update pass but is rendered in the same frame.
        EXPECT_EQ(log, c.expected);
        EXPECT_EQ(manager->getObjects().size(), c.registeredAfter);
        EXPECT_FALSE(manager->isUpdating());
        EXPECT_FALSE(manager->isRendering());
    }
}

TEST_F(MiddlewareManagerTest, SortsByRenderOrderAfterAFrameSeenOutOfOrder)
{
    struct Case {
        std::vector<uint32_t> orders;
        Log firstFrame;
        Log listAfter;
    };
    // The pass that finds the objects out of order still renders them as registered; the sorted
    // list applies from then on. The 0xFFFFFFFF case needs an unsigned comparison, since as a
    // signed value it would be -1 and come first.
    const Case cases[] = {
        {{3, 1, 2}, {"3", "1", "2"}, {"1", "2", "3"}},
        {{1, 2, 3}, {"1", "2", "3"}, {"1", "2", "3"}},
        {{2, 2, 1}, {"2", "2", "1"}, {"1", "2", "2"}},
        {{0xFFFFFFFFu, 0, 7}, {"4294967295", "0", "7"}, {"0", "7", "4294967295"}},
        {{0, 0, 0}, {"0", "0", "0"}, {"0", "0", "0"}},
    };
    for (const auto& c : cases) {
        MiddlewareManager::destroyInstance();
        manager = MiddlewareManager::getInstance();
        std::vector<std::unique_ptr<RecordingMiddleware>> objects;
        Log renders;
        for (uint32_t order : c.orders) {
            // The manager keeps raw addresses, so each object is allocated on its own and does not
            // move when the vector grows.
            objects.emplace_back(new RecordingMiddleware(std::to_string(order), &log, order));
            auto* obj = objects.back().get();
            // The order is captured by value because the hook runs after this loop turn has ended.
            obj->onRender = [&renders, order] { renders.push_back(std::to_string(order)); };
            manager->addTimer(obj);
        }
        manager->render(0);
        EXPECT_EQ(renders, c.firstFrame);
        Log after;
        for (auto* obj : manager->getObjects()) {
            after.push_back(std::to_string(obj->getRenderOrder()));
        }
        EXPECT_EQ(after, c.listAfter);
    }
    // Equal orders never reorder the list.
    MiddlewareManager::destroyInstance();
    manager = MiddlewareManager::getInstance();
    // The labels above cannot tell equal orders apart, so this part compares the addresses
    // themselves.
    RecordingMiddleware x("x", &log), y("y", &log), z("z", &log);
    for (auto* obj : {&x, &y, &z}) {
        manager->addTimer(obj);
    }
    manager->render(0);
    EXPECT_EQ(manager->getObjects(), (std::vector<pellum2d::middleware::IMiddleware*>{&x, &y, &z}));
}

TEST_F(MiddlewareManagerTest, SharedBuffersAreResetBeforeRenderingAndKeptPerFormat)
{
    auto* xyuvc = manager->getMeshBuffer(5);
    // Asking again for a format gives the same buffer, which is how several objects come to share
    // it.
    EXPECT_EQ(manager->getMeshBuffer(5), xyuvc);
    auto* twoColor = manager->getMeshBuffer(6);
    EXPECT_NE(twoColor, xyuvc);
    EXPECT_EQ(twoColor->getVertexBytes(), 24u);

    RecordingMiddleware writer("w", &log), reader("r", &log);
    std::vector<size_t> seen;
    writer.onRender = [&] {
        auto& vb = manager->getMeshBuffer(5)->getVB();
        // The position is noted before writing: 0 shows that the buffer was reset for this frame.
        seen.push_back(vb.getCurPos());
        // Room has to be made first, because a move that does not fit leaves the write position
        // where it was. 80 bytes are four vertices of 20 bytes.
        vb.checkSpace(80, true);
        vb.move(80);
    };
    reader.onRender = [&] { seen.push_back(manager->getMeshBuffer(5)->getVB().getCurPos()); };
    manager->addTimer(&writer);
    manager->addTimer(&reader);
    frame();
    frame();
    // Each frame starts from an empty buffer and later objects append after earlier ones.
    EXPECT_EQ(seen, (std::vector<size_t>{0, 80, 0, 80}));
}

TEST_F(MiddlewareManagerTest, DestroyInstanceGivesAFreshManager)
{
    RecordingMiddleware a("a", &log);
    manager->addTimer(&a);
    manager->getMeshBuffer(5);
    MiddlewareManager::destroyInstance();
    MiddlewareManager::destroyInstance();  // nothing left: no effect
    manager = MiddlewareManager::getInstance();
    EXPECT_TRUE(manager->getObjects().empty());
    // The object registered with the old manager is still alive, so an empty log shows that its
    // registration went away with that manager.
    frame();
    EXPECT_TRUE(log.empty());
}

TEST_F(MiddlewareManagerTest, DestroyInstanceInsideAPassWaitsForItsEnd)
{
    RecordingMiddleware a("a", &log), b("b", &log);
    a.onUpdate = [] { MiddlewareManager::destroyInstance(); };
    manager->addTimer(&a);
    manager->addTimer(&b);
    MiddlewareManager* old = manager;
    // When this call returns, the deferred destruction has happened and both pointers are stale.
    // The manager must be fetched again before it is used.
    old->update(0);
    // The old manager finished its pass over its own list and is gone; a new one is empty.
    EXPECT_EQ(log, (Log{"a.update", "b.update"}));
    manager = MiddlewareManager::getInstance();
    EXPECT_NE(manager, nullptr);
    EXPECT_TRUE(manager->getObjects().empty());
}

TEST_F(MiddlewareManagerTest, PassesInsidePassesEndWithTheOutermost)
{
    struct Case {
        const char* name;
        bool outerRender;
        bool innerRender;
    };
    const Case cases[] = {
        {"update inside update", false, false},
        {"render inside update", false, true},
        {"update inside render", true, false},
        {"render inside render", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MiddlewareManager::destroyInstance();
        MiddlewareManager* m = manager = MiddlewareManager::getInstance();
        log.clear();
        RecordingMiddleware a("a", &log), b("b", &log);
        m->addTimer(&a);
        m->addTimer(&b);
        bool outerStillRunning = false;
        int calls = 0;
        std::function<void()> hook = [&] {
            // When both passes are of the same kind, the inner one calls this hook again; without
            // the counter it would recurse without end.
            if (++calls > 1) return;
            if (c.innerRender) {
                m->render(0);
            } else {
                m->update(0);
            }
            // The inner pass has just ended, and its end must not clear the flag of the outer pass
            // still running around it.
            outerStillRunning = c.outerRender ? m->isRendering() : m->isUpdating();
            // Removed between the passes: the outer pass skips b, and the manager asked to go
            // waits for it to end.
            m->removeTimer(&b);
            MiddlewareManager::destroyInstance();
        };
        if (c.outerRender) {
            a.onRender = hook;
            m->render(0);
        } else {
            a.onUpdate = hook;
            m->update(0);
        }
        EXPECT_TRUE(outerStillRunning);
        const std::string inner = c.innerRender ? ".render" : ".update";
        const std::string outer = c.outerRender ? ".render" : ".update";
        // For an update inside an update the log reads a.update, a.update, b.update. The outer
        // pass logs a before the hook runs, the inner pass covers both objects, and the outer one
        // then skips the removed b.
        EXPECT_EQ(log, (Log{"a" + outer, "a" + inner, "b" + inner}));
        manager = MiddlewareManager::getInstance();
        EXPECT_TRUE(manager->getObjects().empty());
    }
}

TEST_F(MiddlewareManagerTest, AnObjectDeletedDuringAPassIsNotReachedAndItsAddressIsNew)
{
    // b is deleted inside a's update after its removal was asked for, and a new object takes
    // its place in memory and registers in the same pass.
    alignas(RecordingMiddleware) unsigned char place[sizeof(RecordingMiddleware)];
    RecordingMiddleware a("a", &log);
    auto* b = new (place) RecordingMiddleware("b", &log);
    RecordingMiddleware* fresh = nullptr;
    manager->addTimer(&a);
    manager->addTimer(b);
    a.onUpdate = [&] {
        // The hook runs again in the second frame, when the replacement already exists and must be
        // left alone.
        if (fresh != nullptr) return;
        manager->removeTimer(b);
        b->~RecordingMiddleware();
        fresh = new (place) RecordingMiddleware("fresh", &log);
        // The pending removal belonged to b and must not apply to the new object at the same
        // address. This differs from removing and adding one living object, which stays removed.
        manager->addTimer(fresh);
    };
    frame();
    frame();
    // The new object missed the update pass it was added in, so its first entry is a render; in
    // the second frame it gets both calls.
    EXPECT_EQ(log,
              (Log{"a.update", "a.render", "fresh.render", "a.update", "fresh.update", "a.render", "fresh.render"}));
    // There is no removeTimer call here. The check below shows that destroying an object is enough
    // to take it off the list.
    fresh->~RecordingMiddleware();
    EXPECT_EQ(manager->getObjects(), (std::vector<pellum2d::middleware::IMiddleware*>{&a}));
}

TEST(MiddlewareModuleIdTest, CountsUpAndWrapsAfter255)
{
    // The counter is shared by the whole process and may stand anywhere, so each value is compared
    // with the one before it and not with a fixed number.
    uint8_t previous = MiddlewareManager::generateModuleID();
    bool wrapped = false;
    // 300 steps exceed the 256 possible values, so the change from 255 to 0 is met from any
    // starting point.
    for (int i = 0; i < 300; ++i) {
        const uint8_t next = MiddlewareManager::generateModuleID();
        // The sum is computed as an int, so after 255 it would be 256. The cast brings it back to
        // 0, as the counter does.
        EXPECT_EQ(next, static_cast<uint8_t>(previous + 1));
        wrapped = wrapped || (previous == 255 && next == 0);
        previous = next;
    }
    EXPECT_TRUE(wrapped);
}

} // namespace
} // namespace middlewaretest
