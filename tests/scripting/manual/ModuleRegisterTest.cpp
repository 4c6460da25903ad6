// The module registry: installation order as scripts see it, the engine hooks it adds, and a
// fresh script API after every restart.
#include "ScriptTestEnv.h"

namespace {

class ModuleRegisterTest : public pellum2d::test::ScriptEngineTest {};

TEST_F(ModuleRegisterTest, NamespacesAppearInRegistrationOrder) {
    // Property order of the global object is insertion order: the namespaces must have been
    // created globals first, then graphics, renderer, middleware, Spine, DragonBones.
    EXPECT_EQ(evalString("var names = ['jsb', '__gl', 'gfx', 'renderer', 'middleware', 'spine', 'dragonBones'];"
                         "Object.keys(globalThis).filter(function (k) { return names.indexOf(k) >= 0; }).join()"),
              "jsb,__gl,gfx,renderer,middleware,spine,dragonBones");
    EXPECT_TRUE(evalBool("typeof require === 'function' && typeof requireModule === 'function'"));
    EXPECT_TRUE(evalBool("Object.keys(globalThis).indexOf('require') < Object.keys(globalThis).indexOf('jsb')"));
}

TEST_F(ModuleRegisterTest, HooksOwnTheClassTypeRegistry) {
    EXPECT_NE(JSBClassType::instance(), nullptr);  // made by the before-init hook
    TearDown();
    EXPECT_EQ(JSBClassType::instance(), nullptr);  // gone with the after-cleanup hook
    SetUp();
    EXPECT_NE(JSBClassType::instance(), nullptr);
}

TEST_F(ModuleRegisterTest, RestartGivesNewNamespaces) {
    eval("jsb.marker = 1; spine.marker = 2;");
    TearDown();
    SetUp();
    EXPECT_TRUE(evalBool("jsb.marker === undefined && spine.marker === undefined && typeof dragonBones === 'object'"));
}

TEST(ModuleRegisterStandalone, StartWithoutRegistrationInstallsNothing) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    EXPECT_FALSE(engine->start());
    se::Value v;
    EXPECT_TRUE(engine->evalString("typeof jsb", -1, &v, "probe"));
    EXPECT_EQ(v.toString(), "undefined");
    engine->cleanup();
}

} // namespace
