// The script callbacks of middleware.ParticleSimulator, called by the frame step inside the
// middleware manager's render pass: their receiver, clearing, and exceptions that stop there.
#include <gtest/gtest.h>

#include <string>

#include "SceneTestSupport.h"
#include "auto/jsb_pellum2dx_particle_auto.h"
#include "editor-support/middleware/MiddlewareManager.h"
#include "particle/PMParticleSimulator.h"
#include "renderer/renderer/PMEffectVariant.h"
#include "renderer/scene/PMCustomAssembler.h"
#include "support/HeadlessGL.h"

namespace {

using pellum2d::ParticleSimulator;
using pellum2d::middleware::MiddlewareManager;

// Drives emitters created by script through manager frames and checks, again from script, how
// often their callbacks ran. A test first evaluates a script that leaves an emitter in the global
// ps, then passes that name to drawable, which attaches the native object to the fixture's node
// and enables it. Frames are rendered next, and scriptTrue reads the script's counters. Each test
// ends by calling onDisable, which undoes drawable's onEnable. The fixture keeps no reference to
// the emitters.
class ParticleScriptCallbackTest : public scenetest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        // Needs the engine that the base SetUp prepares, and must precede any script that uses the
        // middleware namespace.
        ASSERT_TRUE(register_all_pellum2dx_particle(engine->getGlobalObject()));
        unit = addUnit(0, 1);
        node = attachProxy(unit, 0, -1, "emitter");
        assembler = new pellum2d::renderer::CustomAssembler();
        node->setAssembler(assembler);
        effect = new pellum2d::renderer::EffectVariant();
    }

    void TearDown() override
    {
        effect->release();
        assembler->release();
        MiddlewareManager::destroyInstance();
        pellum2d::test::resetGLState();
        SceneTest::TearDown();
    }

    // The native emitter behind the script global `name`, ready to draw.
    ParticleSimulator* drawable(const char* name)
    {
        se::Value value;
        EXPECT_TRUE(engine->getGlobalObject()->getProperty(name, &value) && value.isObject());
        // The pointer is borrowed from the script object, so callers use it only while the global
        // still holds that object.
        auto* sim = static_cast<ParticleSimulator*>(value.toObject()->getPrivateData());
        sim->bindNodeProxy(node);
        sim->setEffect(effect);
        // Callbacks run inside the frame step, which an emitter without eight UV floats does not
        // get.
        sim->updateUVs({0, 0, 1, 0, 0, 1, 1, 1});
        sim->onEnable();
        return sim;
    }

    bool scriptTrue(const std::string& expression)
    {
        se::Value result;
        // A failed evaluation counts as false, and so does a truthy result that is not a boolean.
        return engine->evalString(expression.c_str(), -1, &result) && result.isBoolean() && result.toBoolean();
    }

    scenetest::Unit unit;
    pellum2d::renderer::NodeProxy* node = nullptr;
    pellum2d::renderer::CustomAssembler* assembler = nullptr;
    pellum2d::renderer::EffectVariant* effect = nullptr;
};

TEST_F(ParticleScriptCallbackTest, FinishedCallbackRunsOnTheEmitterUnlessCleared)
{
    struct Case {
        const char* setup; // what the script hands to setFinishedCallback
        int calls;
    };
    // The number and the plain object are not functions and clear the callback set before them.
    // The throwing function counts before it throws, so 1 shows both that it ran and that later
    // frames did not repeat it.
    const Case cases[] = {
        {"ps.setFinishedCallback(function () { calls++; self = this; });", 1},
        {"ps.setFinishedCallback(function () { calls++; }); ps.setFinishedCallback(3);", 0},
        {"ps.setFinishedCallback(function () { calls++; }); ps.setFinishedCallback({});", 0},
        {"ps.setFinishedCallback(function () { calls++; throw new Error('boom'); });", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setup);
        // With reset and stop run before any frame, nothing is alive and the callback is due in
        // the first frame; the other three must not repeat it.
        const std::string script = std::string("var calls = 0, self = null; var ps = new middleware.ParticleSimulator();") +
                                   c.setup + "ps.reset(); ps.stop();";
        ASSERT_TRUE(engine->evalString(script.c_str()));
        drawable("ps");
        for (int i = 0; i < 4; ++i) MiddlewareManager::getInstance()->render(0.016f);
        EXPECT_TRUE(scriptTrue("calls === " + std::to_string(c.calls)));
        if (c.calls == 1 && std::string(c.setup).find("self") != std::string::npos) {
            EXPECT_TRUE(scriptTrue("self === ps"));
        }
        EXPECT_TRUE(scriptTrue("true")); // no exception is left pending
        // The emitter is disabled while ps still names it, so the next case's frames do not step
        // it as well.
        ASSERT_TRUE(engine->evalString("ps.onDisable(); ps = null;"));
    }
}

TEST_F(ParticleScriptCallbackTest, StopCallbackMayStopTheEmitter)
{
    // After frames of 0.016 s the clock reads 0.016, 0.032 and 0.048, so the 0.02 s duration is
    // exceeded in the second and third frames. The callback stops the emitter on its second call,
    // and the remaining five frames add none. The rate is not zero because the clock would then
    // stand still.
    ASSERT_TRUE(engine->evalString(R"(
        var stops = 0;
        var ps = new middleware.ParticleSimulator();
        ps.duration = 0.02; ps.emissionRate = 1; ps.life = 1;
        ps.setStopCallback(function () { stops++; if (stops === 2) this.stop(); });
        ps.reset();
    )"));
    ParticleSimulator* sim = drawable("ps");
    for (int i = 0; i < 8; ++i) MiddlewareManager::getInstance()->render(0.016f);
    EXPECT_TRUE(scriptTrue("stops === 2"));
    EXPECT_FALSE(sim->active());
    sim->onDisable();
}

} // namespace
