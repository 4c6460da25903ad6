// Bound test classes and the engine fixture shared by the se layer tests.
#include "SeTestSupport.h"

namespace setest {

// Binds a small family of native test classes to script and runs the engine around each test. A
// constructor callback makes a native and stores it as private data of the script object;
// accessors and methods read it back from there, and a finalizer gives up what the script object
// owned. Sprites are reference counted, with one reference per script object, while a Point is
// deleted only if its pointer was recorded by the constructor. SetUp registers the callbacks
// before it starts the engine, and TearDown cleans the engine up before it compares the live
// counts with zero.
int Sprite::liveCount = 0;
int Point::liveCount = 0;
Record record;
// Holds the creation reference of the native, so finalizing its script object does not delete it;
// TearDown gives this reference back.
Sprite* sharedSprite = nullptr;

// Filled in by registerTestClasses at engine start. They are declared ahead of the callbacks
// because the SE_BIND_CTOR lines name them.
se::Class* __jsb_test_Sprite_class = nullptr;
se::Object* __jsb_test_Sprite_proto = nullptr;
se::Class* __jsb_test_BigSprite_class = nullptr;
se::Class* __jsb_test_Point_class = nullptr;
se::Class* __jsb_test_NoCtor_class = nullptr;

namespace {

// Hands a native Sprite to scripts: one script object per pointer, owning one reference.
void spriteToSeval(Sprite* sprite, se::Value* ret) {
    // A pointer that already has a script object gets that same object back and no further retain,
    // so two getShared() calls add one reference while the object lives.
    auto iter = se::NativePtrToObjectMap::find(sprite);
    if (iter != se::NativePtrToObjectMap::end()) {
        ret->setObject(iter->second);
        return;
    }
    // The lookup gets the instance as well as the type Sprite, since getShared() sends a BigSprite
    // through this same path.
    se::Class* cls = JSBClassType::findClass<Sprite>(sprite);
    se::Object* obj = se::Object::createObjectWithClass(cls);
    ret->setObject(obj, true);
    obj->setPrivateData(sprite);
    // This is the reference js_test_Sprite_finalize releases. For create() the count goes from 1
    // to 2 here and back to 1 when the caller drops its own.
    sprite->retain();
}

// Serves Sprite and BigSprite alike: counts the call in record, then releases the one reference
// the script object owned.
bool js_test_Sprite_finalize(se::State& s) {
    ++record.finalized;
    // Tells finalizers run inside a collection from those run at another time, so this count never
    // exceeds finalized.
    if (se::ScriptEngine::getInstance()->isGarbageCollecting()) {
        ++record.finalizedWhileCollecting;
    }
    static_cast<Sprite*>(s.nativeThisObject())->release();
    return true;
}
SE_BIND_FINALIZE_FUNC(js_test_Sprite_finalize)

bool js_test_Sprite_constructor(se::State& s) {
    const auto& args = s.args();
    if (args.size() != 1 || !args[0].isString()) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", static_cast<int>(args.size()), 1);
        return false;
    }
    // No retain follows: the reference the sprite is created with becomes the script object's own.
    auto* sprite = new (std::nothrow) Sprite(args[0].toString());
    s.thisObject()->setPrivateData(sprite);
    return true;
}
SE_BIND_CTOR(js_test_Sprite_constructor, __jsb_test_Sprite_class, js_test_Sprite_finalize)

bool js_test_BigSprite_constructor(se::State& s) {
    const auto& args = s.args();
    if (args.size() != 1) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", static_cast<int>(args.size()), 1);
        return false;
    }
    // Converts an argument of another type to text, where the Sprite constructor accepts strings
    // only.
    auto* sprite = new (std::nothrow) BigSprite(args[0].toStringForce());
    s.thisObject()->setPrivateData(sprite);
    return true;
}
SE_BIND_CTOR(js_test_BigSprite_constructor, __jsb_test_BigSprite_class, js_test_Sprite_finalize)

bool js_test_Sprite_getName(se::State& s) {
    auto* cobj = static_cast<Sprite*>(s.nativeThisObject());
    // The class NoCtor binds this getter too and has no constructor to set a native, so a call on
    // such an object ends here.
    SE_PRECONDITION2(cobj, false, "js_test_Sprite_getName : Invalid Native Object");
    const auto& args = s.args();
    if (!args.empty()) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", static_cast<int>(args.size()), 0);
        return false;
    }
    s.rval().setString(cobj->_name);
    return true;
}
SE_BIND_FUNC(js_test_Sprite_getName)

bool js_test_Sprite_setValue(se::State& s) {
    auto* cobj = static_cast<Sprite*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_test_Sprite_setValue : Invalid Native Object");
    const auto& args = s.args();
    if (args.size() != 1) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", static_cast<int>(args.size()), 1);
        return false;
    }
    SE_PRECONDITION2(args[0].isNumber(), false, "js_test_Sprite_setValue : Error processing arguments");
    cobj->_value = args[0].toInt32();
    return true;
}
SE_BIND_FUNC(js_test_Sprite_setValue)

bool js_test_Sprite_get_value(se::State& s) {
    auto* cobj = static_cast<Sprite*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_test_Sprite_get_value : Invalid Native Object");
    s.rval().setInt32(cobj->_value);
    return true;
}
SE_BIND_PROP_GET(js_test_Sprite_get_value)

bool js_test_Sprite_set_value(se::State& s) {
    auto* cobj = static_cast<Sprite*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_test_Sprite_set_value : Invalid Native Object");
    // An assignment delivers exactly one value, so only its type is checked, not the argument
    // count.
    SE_PRECONDITION2(s.args()[0].isNumber(), false, "js_test_Sprite_set_value : Error processing new value");
    cobj->_value = s.args()[0].toInt32();
    return true;
}
SE_BIND_PROP_SET(js_test_Sprite_set_value)

bool js_test_Sprite_create(se::State& s) {
    const auto& args = s.args();
    if (args.size() != 1) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", static_cast<int>(args.size()), 1);
        return false;
    }
    auto* sprite = new Sprite(args[0].toStringForce());
    spriteToSeval(sprite, &s.rval());
    sprite->release(); // the script object holds the only reference now
    return true;
}
SE_BIND_FUNC(js_test_Sprite_create)

bool js_test_Sprite_getShared(se::State& s) {
    // Made on first use and kept until TearDown, so a call after the script object was collected
    // wraps the same pointer again.
    if (sharedSprite == nullptr) {
        sharedSprite = new BigSprite("shared");
    }
    spriteToSeval(sharedSprite, &s.rval());
    return true;
}
SE_BIND_FUNC(js_test_Sprite_getShared)

bool js_test_BigSprite_bigOnly(se::State& s) {
    // The cast to the base is enough, as the native is only tested for presence and the result is
    // a constant.
    auto* cobj = static_cast<Sprite*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_test_BigSprite_bigOnly : Invalid Native Object");
    s.rval().setInt32(42);
    return true;
}
SE_BIND_FUNC(js_test_BigSprite_bigOnly)

bool js_test_Point_finalize(se::State& s) {
    // Only pointers recorded by the constructor belong to script; a Point that native code owns is
    // not in the map and stays alive. The entry is erased with the delete, so a later Point at the
    // same address is not taken for this one.
    auto iter = se::NonRefNativePtrCreatedByCtorMap::find(s.nativeThisObject());
    if (iter != se::NonRefNativePtrCreatedByCtorMap::end()) {
        se::NonRefNativePtrCreatedByCtorMap::erase(iter);
        delete static_cast<Point*>(s.nativeThisObject());
    }
    return true;
}
SE_BIND_FINALIZE_FUNC(js_test_Point_finalize)

bool js_test_Point_constructor(se::State& s) {
    auto* point = new (std::nothrow) Point();
    s.thisObject()->setPrivateData(point);
    // Marks the point as owned by its script object. Without the entry the finalizer would skip
    // the delete and the live count in TearDown would stay above zero.
    se::NonRefNativePtrCreatedByCtorMap::emplace(point);
    return true;
}
SE_BIND_CTOR(js_test_Point_constructor, __jsb_test_Point_class, js_test_Point_finalize)

bool js_test_Point_ctor(se::State& s) {
    // Offers the constructor's work as a method named ctor; by delegating, it records ownership in
    // the same way.
    return js_test_Point_constructor(s);
}
SE_BIND_SUB_CLS_CTOR(js_test_Point_ctor, __jsb_test_Point_class, js_test_Point_finalize)

bool js_test_Point_get_x(se::State& s) {
    auto* cobj = static_cast<Point*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_test_Point_get_x : Invalid Native Object");
    s.rval().setNumber(cobj->x);
    return true;
}
SE_BIND_PROP_GET(js_test_Point_get_x)

bool js_test_Point_set_x(se::State& s) {
    auto* cobj = static_cast<Point*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_test_Point_set_x : Invalid Native Object");
    SE_PRECONDITION2(s.args()[0].isNumber(), false, "js_test_Point_set_x : Error processing new value");
    cobj->x = s.args()[0].toNumber();
    return true;
}
SE_BIND_PROP_SET(js_test_Point_set_x)

} // namespace

bool registerTestClasses(se::Object* global) {
    se::Value nsVal;
    // An existing `test` object is reused, so members already on it survive; otherwise a plain one
    // is made and attached to the global object before its handle goes out of scope.
    if (!global->getProperty("test", &nsVal)) {
        se::HandleObject ns(se::Object::createPlainObject());
        nsVal.setObject(ns);
        global->setProperty("test", nsVal);
    }
    se::Object* ns = nsVal.toObject();

    auto* cls = se::Class::create("Sprite", ns, nullptr, js_test_Sprite_constructorRegistry);
    cls->defineFunction("getName", js_test_Sprite_getNameRegistry);
    cls->defineFunction("setValue", js_test_Sprite_setValueRegistry);
    cls->defineProperty("value", js_test_Sprite_get_valueRegistry, js_test_Sprite_set_valueRegistry);
    cls->defineStaticFunction("create", js_test_Sprite_createRegistry);
    cls->defineStaticFunction("getShared", js_test_Sprite_getSharedRegistry);
    cls->defineFinalizeFunction(js_test_Sprite_finalizeRegistry);
    // Members are defined before install(), and the prototype is read after it because BigSprite
    // below takes it as parent.
    cls->install();
    JSBClassType::registerClass<Sprite>(cls);
    __jsb_test_Sprite_class = cls;
    __jsb_test_Sprite_proto = cls->getProto();

    cls = se::Class::create("BigSprite", ns, __jsb_test_Sprite_proto, js_test_BigSprite_constructorRegistry);
    cls->defineFunction("bigOnly", js_test_BigSprite_bigOnlyRegistry);
    // Names the Sprite finalizer for this class as well: its natives are Sprites and give back one
    // reference the same way.
    cls->defineFinalizeFunction(js_test_Sprite_finalizeRegistry);
    cls->install();
    JSBClassType::registerClass<BigSprite>(cls);
    __jsb_test_BigSprite_class = cls;

    cls = se::Class::create("Point", ns, nullptr, js_test_Point_constructorRegistry);
    cls->defineProperty("x", js_test_Point_get_xRegistry, js_test_Point_set_xRegistry);
    cls->defineFunction("ctor", js_test_Point_ctorRegistry);
    cls->defineFinalizeFunction(js_test_Point_finalizeRegistry);
    cls->install();
    JSBClassType::registerClass<Point>(cls);
    __jsb_test_Point_class = cls;

    // Has neither constructor nor finalizer, so its objects carry no native and getName on them
    // takes the error path.
    cls = se::Class::create("NoCtor", ns, nullptr, nullptr);
    cls->defineFunction("getName", js_test_Sprite_getNameRegistry);
    cls->install();
    __jsb_test_NoCtor_class = cls;
    return true;
}

void SeTest::SetUp() {
    engine = se::ScriptEngine::getInstance();
    record = Record();
    // The class registry must exist before registerTestClasses fills it, and it outlasts cleanup,
    // after which it is destroyed.
    engine->addBeforeInitHook([]() { JSBClassType::init(); });
    engine->addAfterCleanupHook([]() { JSBClassType::destroy(); });
    engine->addRegisterCallback(registerTestClasses);
    // The callback captures the fixture, so TearDown removes it before the fixture goes away.
    engine->setExceptionCallback([this](const char* location, const char* message, const char* stack) {
        reports.push_back({location, message, stack});
    });
    ASSERT_TRUE(engine->start());
}

void SeTest::TearDown() {
    // Swallows what cleanup prints, so that it does not mix with the test output.
    testing::internal::CaptureStdout();
    engine->cleanup();
    testing::internal::GetCapturedStdout();
    engine->setExceptionCallback(nullptr);
    // Nothing of the script side may keep a native alive after cleanup.
    EXPECT_EQ(Point::liveCount, 0);
    if (sharedSprite != nullptr) {
        // While wrapped the count is 2; after cleanup only the creation reference may remain.
        EXPECT_EQ(sharedSprite->getReferenceCount(), 1u);
        sharedSprite->release();
        sharedSprite = nullptr;
    }
    // Checked last, because the shared sprite counts as live until the release above.
    EXPECT_EQ(Sprite::liveCount, 0);
}

// A failed evaluation yields a marker text instead of a test failure, so tests can provoke errors
// and then look at reports.
std::string SeTest::run(const std::string& code, const char* fileName) {
    se::Value ret;
    if (!engine->evalString(code.c_str(), static_cast<long>(code.size()), &ret, fileName)) {
        return "<failed>";
    }
    return ret.toStringForce();
}

} // namespace setest
