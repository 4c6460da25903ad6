// An se::Object that gets private data while an se::HandleObject guards it: the guard takes
// the creation reference with it, so the native-pointer map must not keep pointing at the
// freed se::Object through garbage collection and engine cleanup.
#include "SeTestSupport.h"

using setest::SeTest;

namespace {

int __target = 0;
int __noopCalls = 0;

bool js_test_Target_noop(se::State& s) {
    if (s.nativeThisObject() == &__target) {
        ++__noopCalls;
    }
    return true;
}
SE_BIND_FUNC(js_test_Target_noop)

class GuardedPrivateDataTest : public SeTest {
protected:
    void collect() {
        testing::internal::CaptureStdout();
        engine->garbageCollect();
        testing::internal::GetCapturedStdout();
    }
};

TEST_F(GuardedPrivateDataTest, ClassInstanceStaysUsableAndCleansUp) {
    se::Object* global = engine->getGlobalObject();
    // No finalizer: the native object belongs to native code.
    se::Class* cls = se::Class::create("Target", global, nullptr, nullptr);
    ASSERT_NE(cls, nullptr);
    cls->defineFunction("noop", js_test_Target_noopRegistry);
    ASSERT_TRUE(cls->install());
    {
        se::HandleObject obj(se::Object::createObjectWithClass(cls));
        ASSERT_FALSE(obj.isEmpty());
        obj->setPrivateData(&__target);
        global->setProperty("target", se::Value(obj.get()));
    }
    // The guard released the only reference: no map entry may outlive the se::Object.
    EXPECT_EQ(se::NativePtrToObjectMap::find(&__target), se::NativePtrToObjectMap::end());
    collect();
    collect();
    __noopCalls = 0;
    EXPECT_EQ(run("for (var i = 0; i < 3; ++i) target.noop(); 'ok'"), "ok");
    EXPECT_EQ(__noopCalls, 3);
    // A later conversion of the native gets a fresh, mapped se::Object.
    se::Object* again = se::Object::createObjectWithClass(cls);
    again->setPrivateData(&__target);
    EXPECT_EQ(se::NativePtrToObjectMap::find(&__target)->second, again);
    testing::internal::CaptureStdout();
    engine->cleanup();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ScriptEngine::cleanup end ...\n"), std::string::npos) << out;
}

TEST_F(GuardedPrivateDataTest, PlainObjectHolderCollectedAfterTheGuard) {
    static int marker = 0;
    collect();
    const int before = se::Object::getLiveObjectCount();
    {
        v8::HandleScope hs(v8::Isolate::GetCurrent());
        se::HandleObject obj(se::Object::createPlainObject());
        obj->setPrivateData(&marker);
        EXPECT_EQ(se::NativePtrToObjectMap::find(&marker)->second, obj.get());
    }
    EXPECT_EQ(se::NativePtrToObjectMap::find(&marker), se::NativePtrToObjectMap::end());
    // The script object and its hidden holder go now; the holder's finalization finds no entry.
    EXPECT_EQ(se::Object::getLiveObjectCount(), before + 1);  // the holder
    collect();
    collect();
    EXPECT_EQ(se::Object::getLiveObjectCount(), before);
}

} // namespace
