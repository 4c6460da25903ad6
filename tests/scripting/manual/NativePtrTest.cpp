// Native objects crossing into scripts and back: one script object per native pointer, the
// class found from the dynamic type, reference ownership, and the class check on the way back.
#include "ScriptTestEnv.h"
#include "base/PMRef.h"
#include "scripting/js-bindings/manual/jsb_conversions.h"

using pellum2d::test::capture;

namespace {

struct Shape : public pellum2d::Ref {
    virtual ~Shape() = default;
    int id = 0;
};
struct Circle : public Shape {};
// A subclass that has no script class of its own.
struct Square : public Shape {};
struct Sound : public pellum2d::Ref {
    virtual ~Sound() = default;
};
// Not reference counted and not polymorphic.
struct Point {
    int x = 0;
};
// Never bound.
struct Unbound {};

se::Class* g_shapeClass = nullptr;
se::Class* g_circleClass = nullptr;
se::Class* g_soundClass = nullptr;
se::Class* g_pointClass = nullptr;

bool js_test_Shape_finalize(se::State& s) {
    static_cast<pellum2d::Ref*>(s.nativeThisObject())->release();
    return true;
}
SE_BIND_FINALIZE_FUNC(js_test_Shape_finalize)

bool js_test_Point_finalize(se::State&) {
    return true;  // natives made by native code stay with native code
}
SE_BIND_FINALIZE_FUNC(js_test_Point_finalize)

// A bound function taking a Shape, in the shape every generated binding has.
bool js_test_shapeId(se::State& s) {
    const auto& args = s.args();
    if (args.size() != 1) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)args.size(), 1);
        return false;
    }
    Shape* shape = nullptr;
    bool ok = seval_to_native_ptr(args[0], &shape);
    SE_PRECONDITION2(ok, false, "js_test_shapeId : Error processing arguments");
    s.rval().setInt32(shape != nullptr ? shape->id : -1);
    return true;
}
SE_BIND_FUNC(js_test_shapeId)

se::Class* installClass(se::Object* ns, const char* name, se::Object* baseProto, void (*finalize)(void*)) {
    se::Class* cls = se::Class::create(name, ns, baseProto, nullptr);
    cls->defineFinalizeFunction(finalize);
    cls->install();
    return cls;
}

bool registerTestClasses(se::Object* global) {
    g_shapeClass = installClass(global, "Shape", nullptr, js_test_Shape_finalizeRegistry);
    JSBClassType::registerClass<Shape>(g_shapeClass);
    g_circleClass = installClass(global, "Circle", g_shapeClass->getProto(), js_test_Shape_finalizeRegistry);
    JSBClassType::registerClass<Circle>(g_circleClass);
    g_soundClass = installClass(global, "Sound", nullptr, js_test_Shape_finalizeRegistry);
    JSBClassType::registerClass<Sound>(g_soundClass);
    g_pointClass = installClass(global, "Point", nullptr, js_test_Point_finalizeRegistry);
    JSBClassType::registerClass<Point>(g_pointClass);
    global->defineFunction("shapeId", js_test_shapeIdRegistry);
    return true;
}

class NativePtrTest : public pellum2d::test::ScriptEngineTest {
protected:
    void addRegistrations(se::ScriptEngine* engine) override { engine->addRegisterCallback(registerTestClasses); }

    // Each native object is shown to scripts as a global of the given name.
    template <typename T>
    se::Value show(T* native, const char* name) {
        se::Value v;
        EXPECT_TRUE(native_ptr_to_seval(native, &v));
        _global->setProperty(name, v);
        return v;
    }
};

TEST_F(NativePtrTest, OneScriptObjectPerNativePointerAndOneReference) {
    Shape* shape = new Shape();
    se::Value first;
    se::Value second;
    bool cached = true;
    ASSERT_TRUE(native_ptr_to_seval(shape, &first, &cached));
    EXPECT_FALSE(cached);
    EXPECT_EQ(shape->getReferenceCount(), 2u);
    ASSERT_TRUE(native_ptr_to_seval(shape, &second, &cached));
    EXPECT_TRUE(cached);
    EXPECT_EQ(first.toObject(), second.toObject());
    EXPECT_EQ(shape->getReferenceCount(), 2u);
    EXPECT_EQ(first.toObject()->_getClass(), g_shapeClass);

    // The script object's reference goes with it at the engine's cleanup.
    first.setUndefined();
    second.setUndefined();
    TearDown();
    EXPECT_EQ(shape->getReferenceCount(), 1u);
    shape->release();
    SetUp();
}

TEST_F(NativePtrTest, ClassFollowsTheDynamicType) {
    Circle* circle = new Circle();
    Square* square = new Square();
    Shape* circleAsShape = circle;
    se::Value v;
    ASSERT_TRUE(native_ptr_to_seval(circleAsShape, &v));
    EXPECT_EQ(v.toObject()->_getClass(), g_circleClass);
    _global->setProperty("c", v);
    // An unbound subclass handed over as its bound base gets the base's class.
    ASSERT_TRUE(native_ptr_to_seval(static_cast<Shape*>(square), &v));
    EXPECT_EQ(v.toObject()->_getClass(), g_shapeClass);
    _global->setProperty("q", v);
    EXPECT_TRUE(evalBool("c instanceof Circle && c instanceof Shape && q instanceof Shape && !(q instanceof Circle)"));

    se::Value null;
    EXPECT_TRUE(native_ptr_to_seval(static_cast<Shape*>(nullptr), &null));
    EXPECT_TRUE(null.isNull());
    circle->release();
    square->release();
}

TEST_F(NativePtrTest, BackToNativeChecksTheClass) {
    Shape* shape = new Shape();
    Circle* circle = new Circle();
    Sound* sound = new Sound();
    Point point;
    shape->id = 1;
    circle->id = 2;
    show(shape, "shape");
    show(circle, "circle");
    show(sound, "sound");
    show(&point, "point");

    struct Case {
        const char* expr;
        bool ok;
        void* expected;
    };
    const Case asShape[] = {
        {"shape", true, shape},
        {"circle", true, static_cast<Shape*>(circle)},  // a subclass is accepted
        {"sound", false, nullptr},                      // an unrelated class is not
        {"point", false, nullptr},
        {"undefined", true, nullptr},
        {"null", true, nullptr},
        {"({})", false, nullptr},  // no native pointer
        {"3", false, nullptr},
        {"'shape'", false, nullptr},
    };
    for (const auto& c : asShape) {
        Shape* out = reinterpret_cast<Shape*>(0x1);
        EXPECT_EQ(seval_to_native_ptr(eval(c.expr), &out), c.ok) << c.expr;
        EXPECT_EQ(static_cast<void*>(out), c.expected) << c.expr;
    }

    Circle* asCircle = nullptr;
    EXPECT_FALSE(seval_to_native_ptr(eval("shape"), &asCircle));  // a base is not a subclass
    EXPECT_TRUE(seval_to_native_ptr(eval("circle"), &asCircle));
    EXPECT_EQ(asCircle, circle);
    const Point* constPoint = nullptr;
    EXPECT_TRUE(seval_to_native_ptr(eval("point"), &constPoint));
    EXPECT_EQ(constPoint, &point);
    // A type without a class of its own cannot be checked and takes any native object.
    void* anything = nullptr;
    EXPECT_TRUE(seval_to_native_ptr(eval("sound"), &anything));
    EXPECT_EQ(anything, sound);

    // A binding given the wrong class reports and gives undefined instead of misreading memory.
    EXPECT_TRUE(evalBool("shapeId(circle) === 2 && shapeId(null) === -1"));
    auto wrong = capture([&] { EXPECT_TRUE(evalBool("shapeId(sound) === undefined")); });
    EXPECT_NE(wrong.err.find("js_test_shapeId : Error processing arguments"), std::string::npos) << wrong.err;
    EXPECT_NE(wrong.err.find("[ERROR] Failed to invoke js_test_shapeId"), std::string::npos) << wrong.err;

    // The point lives on the stack: detach it before the engine's cleanup, as an owning
    // runtime does when it frees an object (the map entry's reference goes with it).
    se::Value pv;
    _global->getProperty("point", &pv);
    se::NativePtrToObjectMap::erase(&point);
    pv.toObject()->clearPrivateData(false);
    pv.toObject()->decRef();
    shape->release();
    circle->release();
    sound->release();
}

TEST_F(NativePtrTest, RootedObjectsAndUnboundTypes) {
    Point* point = new Point();
    se::Value v;
    bool cached = true;
    ASSERT_TRUE(native_ptr_to_rooted_seval(point, &v, &cached));
    EXPECT_FALSE(cached);
    se::Object* obj = v.toObject();
    EXPECT_EQ(obj->getRootCount(), 1u);  // rooted by the conversion, not by the value
    EXPECT_EQ(obj->_getClass(), g_pointClass);
    se::Value again;
    ASSERT_TRUE(native_ptr_to_rooted_seval(point, &again, &cached));
    EXPECT_TRUE(cached);
    EXPECT_EQ(again.toObject(), obj);
    EXPECT_EQ(obj->getRootCount(), 1u);

    // What the owning runtime does when it frees the native object.
    se::NativePtrToObjectMap::erase(point);
    obj->clearPrivateData(false);
    obj->unroot();
    obj->decRef();
    delete point;

    Unbound unbound;
    se::Value u(1);
    auto c = capture([&] { EXPECT_FALSE(native_ptr_to_seval(&unbound, &u)); });
    EXPECT_TRUE(u.isUndefined());
    EXPECT_NE(c.out.find("no script class is bound"), std::string::npos) << c.out;
}

TEST_F(NativePtrTest, CollectedObjectAwaitingFinalizationIsNeverHandedOut) {
    // After an ordinary collection V8 finalizes collected script objects in a later task: until
    // then the pointer still maps to the dead object. Handed to scripts in that window, the native
    // object gets a new script object (the dead one is finalized first), never the dead one.
    Shape* shape = new Shape();
    shape->id = 3;
    int windows = 0;
    for (int i = 0; i < 100 && windows < 3; ++i) {
        // One handle scope a round, as each bound call or frame has: what the round made is
        // held by nothing else afterwards.
        v8::HandleScope roundScope(v8::Isolate::GetCurrent());
        {
            v8::HandleScope droppedScope(v8::Isolate::GetCurrent());
            se::Value dropped;
            ASSERT_TRUE(native_ptr_to_seval(shape, &dropped));
        }
        eval("(function () { var junk = []; for (var j = 0; j < 20000; j++) junk.push({ a: j }); })()");
        auto iter = se::NativePtrToObjectMap::find(shape);
        if (iter != se::NativePtrToObjectMap::end() && iter->second->_getWrap().isEmpty()) ++windows;
        se::Value again;
        ASSERT_TRUE(native_ptr_to_seval(shape, &again));
        _global->setProperty("again", again);
        ASSERT_TRUE(evalBool("again instanceof Shape && shapeId(again) === 3")) << "round " << i;
        _global->setProperty("again", se::Value::Undefined);
    }
    EXPECT_GT(windows, 0) << "no collection left a script object waiting for its finalization";
    capture([&] { _engine->garbageCollect(); });
    // Each script object gave its reference back exactly once.
    EXPECT_EQ(shape->getReferenceCount(), 1u);
    shape->release();
}

TEST_F(NativePtrTest, ObjectHeldOnlyByItsCollectedScriptObjectLivesOnInTheNewOne) {
    // The dead script object's reference is the native object's last: handed out again in the
    // window, the native object is not let go before the new script object holds it.
    for (int i = 0; i < 100; ++i) {
        // One handle scope a round, as each bound call or frame has: what the round made is
        // held by nothing else afterwards.
        v8::HandleScope roundScope(v8::Isolate::GetCurrent());
        Shape* shape = new Shape();
        shape->id = 4;
        {
            v8::HandleScope droppedScope(v8::Isolate::GetCurrent());
            se::Value dropped;
            ASSERT_TRUE(native_ptr_to_seval(shape, &dropped));
        }
        shape->release();
        eval("(function () { var junk = []; for (var j = 0; j < 20000; j++) junk.push({ a: j }); })()");
        auto iter = se::NativePtrToObjectMap::find(shape);
        // Finalized already (the shape is gone) or not collected yet (the collector frees it later).
        if (iter == se::NativePtrToObjectMap::end() || !iter->second->_getWrap().isEmpty()) continue;
        se::Value again;
        ASSERT_TRUE(native_ptr_to_seval(shape, &again));
        EXPECT_EQ(shape->getReferenceCount(), 1u);
        _global->setProperty("again", again);
        EXPECT_TRUE(evalBool("again instanceof Shape && shapeId(again) === 4"));
        _global->setProperty("again", se::Value::Undefined);
        return;
    }
    FAIL() << "no collection left a script object waiting for its finalization";
}

} // namespace

// A collection reports itself to native code in a second pass that V8 runs later. Meanwhile the
// native pointer may be handed to scripts again: it gets a live script object, and the old
// one's finalizer runs exactly once.
TEST_F(NativePtrTest, APointerWhoseScriptObjectWasJustCollectedGetsANewOne) {
    Shape* shape = new Shape();
    Point point;
    bool pendingSeen = false;
    for (int round = 0; round < 200 && !pendingSeen; ++round) {
        // One handle scope a round, as each bound call or frame has: what the round made is
        // held by nothing else afterwards.
        v8::HandleScope roundScope(v8::Isolate::GetCurrent());
        {
            v8::HandleScope droppedScope(v8::Isolate::GetCurrent());
            se::Value dropped;
            ASSERT_TRUE(native_ptr_to_seval(shape, &dropped));
            ASSERT_TRUE(native_ptr_to_seval(&point, &dropped));
        }
        // Garbage enough for the collector to run on its own, as in a game's frame.
        eval("var junk = []; for (var i = 0; i < 400; i++) junk.push(new Array(1000).fill(i)); junk = null;");
        auto iter = se::NativePtrToObjectMap::find(&point);
        if (iter == se::NativePtrToObjectMap::end() || !iter->second->_getWrap().isCollectionPending()) {
            continue;
        }
        pendingSeen = true;
        se::Value again;
        ASSERT_TRUE(native_ptr_to_seval(&point, &again));
        ASSERT_TRUE(again.isObject());
        EXPECT_FALSE(again.toObject()->_getWrap().isCollectionPending());
        _global->setProperty("again", again);
        EXPECT_TRUE(evalBool("again instanceof Point"));
        if (se::NativePtrToObjectMap::find(shape)->second->_getWrap().isCollectionPending()) {
            ASSERT_TRUE(native_ptr_to_seval(shape, &again));
            _global->setProperty("again", again);
            EXPECT_TRUE(evalBool("again instanceof Shape"));
            // The collected object's reference went back, the new one holds its own.
            EXPECT_EQ(shape->getReferenceCount(), 2u);
        }
    }
    EXPECT_TRUE(pendingSeen) << "no collection was ever pending: the case was not reached";
    eval("again = null;");
    _engine->garbageCollect();
    _engine->pumpMessageLoop();
    EXPECT_EQ(shape->getReferenceCount(), 1u);
    shape->release();
}

// A script object cut loose from its native (as the runtimes do when they recycle an object)
// after the collector took it but before its finalizer ran: the late finalizer leaves alone the
// script object the same address has by then.
TEST_F(NativePtrTest, ALateFinalizerLeavesTheNextScriptObjectOfTheAddressAlone) {
    Point point;
    bool pendingSeen = false;
    for (int round = 0; round < 200 && !pendingSeen; ++round) {
        // One handle scope a round, as each bound call or frame has: what the round made is
        // held by nothing else afterwards.
        v8::HandleScope roundScope(v8::Isolate::GetCurrent());
        {
            v8::HandleScope droppedScope(v8::Isolate::GetCurrent());
            se::Value dropped;
            ASSERT_TRUE(native_ptr_to_seval(&point, &dropped));
        }
        eval("var junk = []; for (var i = 0; i < 400; i++) junk.push(new Array(1000).fill(i)); junk = null;");
        auto iter = se::NativePtrToObjectMap::find(&point);
        pendingSeen = iter != se::NativePtrToObjectMap::end() && iter->second->_getWrap().isCollectionPending();
    }
    ASSERT_TRUE(pendingSeen) << "no collection was ever pending: the case was not reached";
    se::NativePtrToObjectMap::detach(&point);
    se::Value next;
    ASSERT_TRUE(native_ptr_to_seval(&point, &next));
    _global->setProperty("next", next);
    // The pending finalizer runs now.
    _engine->garbageCollect();
    _engine->pumpMessageLoop();
    auto iter = se::NativePtrToObjectMap::find(&point);
    ASSERT_NE(iter, se::NativePtrToObjectMap::end());
    EXPECT_EQ(iter->second, next.toObject());
    EXPECT_TRUE(evalBool("next instanceof Point"));
    eval("next = null;");
}
