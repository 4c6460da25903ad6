// The `middleware` namespace driven from JavaScript: the manager singleton and managers made by
// script, module identifiers, the detached wrapper of a destroyed manager, middleware textures
// with their held renderer texture, and the texture-parameter callback as native code calls it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GfxScriptTestEnv.h"
#include "editor-support/middleware/MiddlewareManager.h"
#include "editor-support/middleware/Texture2D.h"

namespace pellum2d {
namespace test {
namespace {

using middleware::MiddlewareManager;

// Counts the calls a manager makes.
class CountingMiddleware : public middleware::IMiddleware {
public:
    void update(float) override { ++updates; }
    void render(float) override { ++renders; }
    uint32_t getRenderOrder() const override { return 0; }
    int updates = 0;
    int renders = 0;
};

// The adapter's way of keeping script objects alive through their owners.
const char* kNativeRefs = R"(
    jsb.registerNativeRef = function (owner, target) {
        (owner.__refs || (owner.__refs = [])).push(target);
    };
)";

// Fixture that gives a test a fresh manager singleton. The singleton is native state outside the
// script engine, so timers added by one test would otherwise still be registered in the next.
class MiddlewareBindingTest : public GfxScriptTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because eval below needs a started engine and its global
        // object.
        GfxScriptTest::SetUp();
        MiddlewareManager::destroyInstance();
        // Installed again for each test, since the function lives on the jsb object of the engine
        // that was just started.
        eval(kNativeRefs);
    }
    void TearDown() override
    {
        // The script side is taken down before the native singleton, so the manager still exists
        // while the engine cleans up.
        GfxScriptTest::TearDown();
        MiddlewareManager::destroyInstance();
    }
};

TEST_F(MiddlewareBindingTest, TheSingletonAndManagersMadeByScript)
{
    EXPECT_TRUE(evalBool("typeof middleware.MiddlewareManager === 'function' && "
                         "typeof middleware.Texture2D === 'function'"));
    EXPECT_TRUE(evalBool("var m = middleware.MiddlewareManager.getInstance();"
                         "m === middleware.MiddlewareManager.getInstance()"));
    EXPECT_EQ(nativeOf<MiddlewareManager>("m"), MiddlewareManager::getInstance());

    CountingMiddleware counted;
    // The manager is given the address of a local object, so removeTimer below has to run before
    // this test returns.
    MiddlewareManager::getInstance()->addTimer(&counted);
    eval("var own = new middleware.MiddlewareManager(); own.update(0.1); own.render(0.1);");
    EXPECT_NE(nativeOf<MiddlewareManager>("own"), MiddlewareManager::getInstance());
    // Zero calls in total shows that a manager made by script has its own timer list: updating and
    // rendering own does not reach what was added to the singleton.
    EXPECT_EQ(counted.updates + counted.renders, 0);
    eval("m.update(0.1); m.render(0.1);");
    EXPECT_EQ(counted.updates, 1);
    EXPECT_EQ(counted.renders, 1);
    MiddlewareManager::getInstance()->removeTimer(&counted);

    // The constructor runs the object's _ctor with its arguments.
    EXPECT_EQ(evalNumber("var seen = 0;"
                         "middleware.MiddlewareManager.prototype._ctor = function (a) { seen = a; };"
                         "new middleware.MiddlewareManager(7); seen"), 7);
}

// The expected next id is (prev + 1) & 255, so 254 is followed by 255 and 255 by 0. The first id
// is read rather than assumed, because the counter may already have advanced. With 300 steps over
// 256 values the wrap is met from any starting point; starting at 10, the 246th step gives 0.
TEST_F(MiddlewareBindingTest, ModuleIdentifiersCountUpAndWrap)
{
    EXPECT_TRUE(evalBool(R"(
        var ok = true, prev = middleware.MiddlewareManager.generateModuleID(), wrapped = false;
        for (var i = 0; i < 300; i++) {
            var id = middleware.MiddlewareManager.generateModuleID();
            ok = ok && id === ((prev + 1) & 255);
            wrapped = wrapped || (prev === 255 && id === 0);
            prev = id;
        }
        ok && wrapped)"));
}

TEST_F(MiddlewareBindingTest, ADestroyedManagerReportsAnInvalidObject)
{
    eval("var m = middleware.MiddlewareManager.getInstance(); var own = new middleware.MiddlewareManager();");
    // The address is kept so that the check after destroyInstance can tell that own still wraps
    // the same native manager.
    MiddlewareManager* own = nativeOf<MiddlewareManager>("own");
    // The script variable m survives destroyInstance, but its native part is gone. Both calls must
    // then return undefined and report an error instead of throwing, since an exception would fail
    // the eval itself.
    auto captured = capture([&] {
        EXPECT_TRUE(evalBool("middleware.MiddlewareManager.destroyInstance();"
                             "m.render(0) === undefined && m.update(0) === undefined"));
    });
    EXPECT_NE(captured.err.find("js_pellum2dx_editor_support_MiddlewareManager_render : Invalid Native Object"),
              std::string::npos)
        << captured.err;
    EXPECT_NE(captured.err.find("js_pellum2dx_editor_support_MiddlewareManager_update : Invalid Native Object"),
              std::string::npos);
    // A manager made by script belongs to its script object and stays usable.
    captured = capture([&] { eval("own.update(0); own.render(0);"); });
    EXPECT_EQ(captured.err, "");
    EXPECT_EQ(nativeOf<MiddlewareManager>("own"), own);
    // The next getInstance wraps the new singleton.
    EXPECT_TRUE(evalBool("var again = middleware.MiddlewareManager.getInstance(); again !== m"));
    EXPECT_EQ(nativeOf<MiddlewareManager>("again"), MiddlewareManager::getInstance());
}

TEST_F(MiddlewareBindingTest, TextureSizesAndIndexAndTheirErrors)
{
    EXPECT_TRUE(evalBool("var t = new middleware.Texture2D();"
                         "t.setPixelsWide(256); t.setPixelsHigh(128); t.setRealTextureIndex(5);"
                         "t.getPixelsWide() === 256 && t.getPixelsHigh() === 128 && t.getRealTextureIndex() === 5"));
    auto* native = nativeOf<middleware::Texture2D>("t");
    ASSERT_NE(native, nullptr);
    // The only reference is the one belonging to the script object.
    EXPECT_EQ(native->getReferenceCount(), 1u);

    struct Case {
        const char* call;
        const char* error;
    };
    // Wrong argument types, wrong argument counts and a wrong this value. The last two rows
    // differ: a plain object has no native part, while the manager has one of another class, which
    // must be refused rather than used as a texture.
    const Case cases[] = {
        {"t.setPixelsHigh('tall')", "js_pellum2dx_editor_support_Texture2D_setPixelsHigh : Error processing arguments"},
        {"t.setPixelsWide()", "wrong number of arguments: 0, was expecting 1"},
        {"t.getPixelsWide(1)", "wrong number of arguments: 1, was expecting 0"},
        {"t.setNativeTexture(new middleware.Texture2D())",
         "js_pellum2dx_editor_support_Texture2D_setNativeTexture : Error processing arguments"},
        {"t.setNativeTexture(3)", "js_pellum2dx_editor_support_Texture2D_setNativeTexture : Error processing arguments"},
        {"t.setTexParameters({})", "js_pellum2dx_editor_support_Texture2D_setTexParameters : Error processing arguments"},
        {"t.setTexParameters(null)", "js_pellum2dx_editor_support_Texture2D_setTexParameters : Error processing arguments"},
        {"middleware.Texture2D.prototype.getPixelsWide.call({})",
         "js_pellum2dx_editor_support_Texture2D_getPixelsWide : Invalid Native Object"},
        {"middleware.Texture2D.prototype.getPixelsWide.call(middleware.MiddlewareManager.getInstance())",
         "js_pellum2dx_editor_support_Texture2D_getPixelsWide : Invalid Native Object"},
    };
    for (const auto& c : cases) {
        // Comparing with undefined inside the snippet also shows that the failed call did not
        // throw.
        auto captured = capture([&] { EXPECT_TRUE(evalBool(std::string(c.call) + " === undefined")) << c.call; });
        EXPECT_NE(captured.err.find(c.error), std::string::npos) << c.call << "\n" << captured.err;
        EXPECT_NE(captured.err.find("[ERROR] Failed to invoke"), std::string::npos) << c.call;
    }
    // Rejected calls leave the texture as it was: the height is still the 128 set at the start,
    // and no renderer texture was stored.
    EXPECT_EQ(native->getPixelsHigh(), 128);
    EXPECT_EQ(native->getNativeTexture(), nullptr);
}

TEST_F(MiddlewareBindingTest, HoldsTheRendererTextureGivenByScript)
{
    eval("var dev = gfx.Device.getInstance(); var g = new gfx.Texture2D(); var t = new middleware.Texture2D();"
         "t.setNativeTexture(g);");
    auto* gl = nativeOf<renderer::Texture>("g");
    auto* native = nativeOf<middleware::Texture2D>("t");
    ASSERT_NE(gl, nullptr);
    EXPECT_EQ(native->getNativeTexture(), gl);
    // One reference belongs to the script object g and one to t.
    EXPECT_EQ(gl->getReferenceCount(), 2u);
    EXPECT_TRUE(evalBool("t.getNativeTexture() === g"));
    eval("t.setNativeTexture(g)");
    // Setting the texture already held must leave the count at 2; a retain without its matching
    // release would give 3.
    EXPECT_EQ(gl->getReferenceCount(), 2u);
    eval("t.setNativeTexture(null)");
    EXPECT_EQ(gl->getReferenceCount(), 1u);
    EXPECT_TRUE(evalBool("t.getNativeTexture() === null"));
    // Undefined clears the texture just as null does, whereas the number 3 is rejected as an
    // argument error in the test above.
    eval("t.setNativeTexture(g); t.setNativeTexture(undefined)");
    EXPECT_EQ(native->getNativeTexture(), nullptr);
}

TEST_F(MiddlewareBindingTest, TheParameterCallbackRunsOnTheTextureObject)
{
    eval(R"(
        var t = new middleware.Texture2D();
        t.setRealTextureIndex(3);
        var calls = [];
        t.setTexParamCallback(function (index, minFilter, magFilter, wrapS, wrapT) {
            calls.push([this === t, index, minFilter, magFilter, wrapS, wrapT].join());
        });
    )");
    auto* native = nativeOf<middleware::Texture2D>("t");
    // Native code passes min filter, mag filter, wrap S and wrap T; the callback gets the real
    // texture index, here 3, in front of them. The expected text has the same values in decimal,
    // for example 0x2601 as 9729, and its leading true confirms that this is t.
    native->setTexParameters({0x2601, 0x2600, 0x812F, 0x2901});
    EXPECT_EQ(eval("calls.join(';')").toStringForce(), "true,3,9729,9728,33071,10497");

    // A throwing callback is reported and ends there.
    eval("t.setTexParamCallback(function () { calls.push('threw'); throw new Error('bad parameters'); });");
    auto captured = capture([&] { native->setTexParameters({1, 2, 3, 4}); });
    EXPECT_NE((captured.out + captured.err).find("bad parameters"), std::string::npos) << captured.err;
    // The entry pushed before the throw proves that the callback really ran.
    EXPECT_TRUE(evalBool("calls[calls.length - 1] === 'threw'"));
    EXPECT_TRUE(evalBool("1 + 1 === 2"));  // no exception left pending

    // Null, or anything that is not a function, clears the callback.
    for (const char* value : {"null", "undefined", "3", "({})"}) {
        // A working callback is set again in each round, so that each value has something to
        // clear; otherwise the rounds after the first would pass on an already empty callback.
        eval("t.setTexParamCallback(function () { calls.push('set'); });");
        eval(std::string("calls = []; t.setTexParamCallback(") + value + ");");
        native->setTexParameters({1, 2, 3, 4});
        EXPECT_EQ(evalNumber("calls.length"), 0) << value;
    }
}

TEST_F(MiddlewareBindingTest, ACallbackOutlivingItsScriptObjectDoesNothing)
{
    // The function scope keeps t from becoming a global variable, so globalThis.keep is the only
    // script variable left holding the texture.
    eval(R"(
        (function () {
            var t = new middleware.Texture2D();
            t.setTexParamCallback(function () { globalThis.reached = true; });
            globalThis.keep = t;
        })();
    )");
    auto* native = nativeOf<middleware::Texture2D>("keep");
    // Without this reference the native texture could be freed along with its script object, and
    // the later call through native would use freed memory.
    native->retain();  // native holders such as atlas data keep the texture
    eval("keep = null;");
    _engine->garbageCollect();
    _engine->garbageCollect();
    capture([&] { native->setTexParameters({1, 2, 3, 4}); });
    // Balances the retain above; native must not be used after this, as it may have been the last
    // reference.
    native->release();
    SUCCEED();
}

} // namespace
} // namespace test
} // namespace pellum2d
