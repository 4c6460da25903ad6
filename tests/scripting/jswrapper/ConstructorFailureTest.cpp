// A script constructor that attaches no native object (bad arguments) must not leave its
// se::Object behind: nothing else would ever release it.
#include <new>

#include "SeTestSupport.h"

namespace {

// Binds a small native class into the script engine and constructs it ten times per case, with
// accepted and rejected arguments, directly and through a script subclass that calls this.ctor.
// The live se::Object count and the native count are compared with a baseline taken just before,
// then again once the script has dropped its instances and a collection has run. SetUp has to
// install the class before a case can name test.Picky, and the finalizer balances what the
// constructor entered in the native-pointer map.
se::Class* __jsb_test_Picky_class = nullptr;
int __pickyLive = 0;

struct Picky {
    Picky() { ++__pickyLive; }
    ~Picky() { --__pickyLive; }
};

bool js_test_Picky_finalize(se::State& s) {
    // Deletes just the pointers found in the map, which are those the constructor put there. The
    // entry goes first, so the map does not keep a freed address.
    auto iter = se::NonRefNativePtrCreatedByCtorMap::find(s.nativeThisObject());
    if (iter != se::NonRefNativePtrCreatedByCtorMap::end()) {
        se::NonRefNativePtrCreatedByCtorMap::erase(iter);
        delete static_cast<Picky*>(s.nativeThisObject());
    }
    return true;
}
SE_BIND_FINALIZE_FUNC(js_test_Picky_finalize)

// Wants exactly one number.
bool js_test_Picky_constructor(se::State& s) {
    const auto& args = s.args();
    // Rejected before anything is allocated or attached, so a failed call leaves no native to
    // free.
    if (args.size() != 1 || !args[0].isNumber()) {
        return false;
    }
    auto* picky = new (std::nothrow) Picky();
    s.thisObject()->setPrivateData(picky);
    // Marks the native as owned by its script object. Without this entry the finalizer would skip
    // the delete and __pickyLive would stay at 10 after the collection.
    se::NonRefNativePtrCreatedByCtorMap::emplace(picky);
    return true;
}
SE_BIND_CTOR(js_test_Picky_constructor, __jsb_test_Picky_class, js_test_Picky_finalize)

bool js_test_Picky_ctor(se::State& s) {
    return js_test_Picky_constructor(s);
}
SE_BIND_SUB_CLS_CTOR(js_test_Picky_ctor, __jsb_test_Picky_class, js_test_Picky_finalize)

class ConstructorFailureTest : public setest::SeTest {
protected:
    void SetUp() override {
        SeTest::SetUp();
        se::Value ns;
        ASSERT_TRUE(engine->getGlobalObject()->getProperty("test", &ns));
        __jsb_test_Picky_class = se::Class::create("Picky", ns.toObject(), nullptr, js_test_Picky_constructorRegistry);
        ASSERT_NE(__jsb_test_Picky_class, nullptr);
        __jsb_test_Picky_class->defineFunction("ctor", js_test_Picky_ctorRegistry);
        __jsb_test_Picky_class->defineFinalizeFunction(js_test_Picky_finalizeRegistry);
        ASSERT_TRUE(__jsb_test_Picky_class->install());
    }

    void TearDown() override {
        // The count is read after the base teardown, so natives released during it are counted as
        // gone.
        SeTest::TearDown();
        EXPECT_EQ(__pickyLive, 0);
    }

    void collect() {
        testing::internal::CaptureStdout();
        engine->garbageCollect();
        testing::internal::GetCapturedStdout();
    }
};

TEST_F(ConstructorFailureTest, OnlyInstancesWithANativeObjectKeepTheirScriptWrapper) {
    struct Case {
        const char* make;  // run 10 times, the result kept alive in `kept`
        int wrappersKept;  // se::Objects still alive per kept instance
        int nativesMade;
    };
    const Case cases[] = {
        {"new test.Picky(1)", 1, 1},
        {"new test.Picky()", 0, 0},
        {"new test.Picky('one')", 0, 0},
        {"(function () { function Sub() { this.ctor(2); } Sub.prototype = Object.create(test.Picky.prototype);"
         " return new Sub(); })()", 1, 1},
        {"(function () { function Sub() { this.ctor(); } Sub.prototype = Object.create(test.Picky.prototype);"
         " return new Sub(); })()", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.make);
        // Collects first, so leftovers of the previous case cannot be freed later and distort the
        // baseline.
        collect();
        const int before = se::Object::getLiveObjectCount();
        testing::internal::CaptureStderr();
        run(std::string("var kept = []; for (var i = 0; i < 10; ++i) { kept.push(") + c.make + "); }");
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.find("Failed to invoke") != std::string::npos, c.nativesMade == 0) << err;
        EXPECT_EQ(__pickyLive, 10 * c.nativesMade);
        // A script subclass instance has no internal field: its native pointer lives in a holder.
        const bool plain = std::string(c.make).find("Sub") != std::string::npos;
        // A kept subclass instance counts twice, for itself and its holder: 1 * 2 gives 20 objects
        // over ten instances, against 10 for a direct one. A failed constructor gives 0 either
        // way.
        const int perInstance = c.wrappersKept * (plain ? 2 : 1);
        EXPECT_EQ(se::Object::getLiveObjectCount() - before, 10 * perInstance);
        // The instances themselves stay usable script objects.
        EXPECT_EQ(run("kept.length + ':' + (kept[9] instanceof test.Picky)"), "10:true");

        run("kept = null;");
        collect();
        EXPECT_EQ(se::Object::getLiveObjectCount(), before);
        EXPECT_EQ(__pickyLive, 0);
    }
}

} // namespace
