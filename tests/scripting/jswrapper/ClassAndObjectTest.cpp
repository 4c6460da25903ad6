// Bound classes, the calling convention's error texts, the native-pointer map, finalizers,
// rooting, private data and typed arrays.
#include "SeTestSupport.h"

using setest::SeTest;

namespace setest {
// Needed by the maker table in MadeObjectsSurviveCollectionsWhileTheyAreFilled, which makes a
// Point instance from native code.
extern se::Class* __jsb_test_Point_class;
}

namespace {

TEST_F(SeTest, BoundClassFromScript) {
    struct Case {
        const char* code;
        const char* expected;
    };
    // The rows run in one global scope, where `var s` may be repeated but a second `class Sub`
    // would be a syntax error. Results are compared as text, so 42 is "42". Two rows say something
    // about the wrapping: a new sprite has no own keys, so its bound members sit on the prototype,
    // and getShared() answers bigOnly(), so the object is wrapped by its dynamic class and not by
    // the class whose function returned it.
    const Case cases[] = {
        {"new test.Sprite('a').getName()", "a"},
        {"var s = new test.Sprite('a'); s.value = 7; s.value", "7"},
        {"var s = new test.Sprite('a'); s.setValue(9); s.value", "9"},
        {"test.Sprite.create('b').getName()", "b"},
        {"new test.BigSprite('c') instanceof test.Sprite", "true"},
        {"new test.BigSprite('c').getName()", "c"},
        {"new test.BigSprite('c').bigOnly()", "42"},
        {"typeof new test.Sprite('a').bigOnly", "undefined"},
        {"Object.keys(new test.Sprite('a')).length", "0"},
        {"var p = new test.Point(); p.x = 2.5; p.x", "2.5"},
        {"class Sub extends test.Sprite { hi() { return 'hi ' + this.getName(); } } new Sub('z').hi()", "hi z"},
        {"test.Sprite.getShared() === test.Sprite.getShared()", "true"},
        {"test.Sprite.getShared().bigOnly()", "42"},
        {"test.Sprite.name", "Sprite"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.code), c.expected) << c.code;
    }
}

// A refused binding call writes its reason to standard error and gives the script undefined,
// without throwing.
TEST_F(SeTest, BindingErrorsPrintAndReturnUndefined) {
    struct Case {
        const char* code;
        // Each of these parts must occur somewhere in the output; their order is not checked.
        std::vector<const char*> stderrParts;
    };
    const Case cases[] = {
        {"String(new test.Sprite('a').getName(1))",
         {"): wrong number of arguments: 1, was expecting 0\n",
          "[ERROR] Failed to invoke js_test_Sprite_getName, location: "}},
        {"String(test.Sprite.prototype.getName.call({}))",
         {"jsb: ERROR: File ", "js_test_Sprite_getName : Invalid Native Object[ERROR] Failed to invoke js_test_Sprite_getName"}},
        {"String(new test.Sprite('a').setValue('x'))", {"js_test_Sprite_setValue : Error processing arguments"}},
        {"var s = new test.Sprite('a'); s.value = 'x'; String(s.value)",
         {"js_test_Sprite_set_value : Error processing new value"}},
        {"String(test.Sprite('a'))", {"[ERROR] Failed to invoke js_test_Sprite_constructor"}},
        {"String(new test.NoCtor().getName())", {"js_test_Sprite_getName : Invalid Native Object"}},
        // A receiver of another class is refused before the binding sees its native object.
        {"String(test.Sprite.prototype.getName.call(new test.Point()))",
         {"js_test_Sprite_getName : Invalid Native Object"}},
        {"String(Reflect.get(test.Sprite.prototype, 'value', new test.Point()))",
         {"js_test_Sprite_get_value : Invalid Native Object"}},
        {"String(test.BigSprite.prototype.bigOnly.call(new test.Sprite('a')))",
         {"js_test_BigSprite_bigOnly : Invalid Native Object"}},
    };
    // Matched to the cases by position, so a new row needs an entry in both arrays. The fourth is
    // "0" because the snippet reads the property after the refused assignment, and the value has
    // not changed.
    const char* expectedResults[] = {"undefined", "undefined", "undefined", "0",        "undefined",
                                     "undefined", "undefined", "undefined", "undefined"};
    int i = 0;
    for (const auto& c : cases) {
        // One capture per case, so a message from one row cannot satisfy another.
        testing::internal::CaptureStderr();
        std::string result = run(c.code);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, expectedResults[i++]) << c.code;
        for (const char* part : c.stderrParts) {
            EXPECT_NE(err.find(part), std::string::npos) << c.code << "\n" << err;
        }
    }
    // A refused call is not a script exception: nothing lands in `reports`, and the engine goes on
    // running scripts.
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(run("'still running'"), "still running");
}

TEST_F(SeTest, ReceiverChecksHoldForEveryShapeAndAcrossCollections) {
    // Instances that scripts gave extra properties (each a different hidden class), script
    // subclasses, and objects whose internal fields are not a bound class's, called in turn with
    // collections in between: the receiver check must give each its own answer every time.
    testing::internal::CaptureStderr();
    // The names 'p' + round + i differ for each object ('p00', 'p01' and so on), which gives the
    // sprites different hidden classes. The bad receivers are gone through twice per round, so the
    // second pass meets whatever the check remembered from the first. Assigning a new `made` each
    // round lets go of the earlier sprites, so that the collections have something to free.
    const std::string calls = run(
        "var log = [];"
        "class Sub extends test.Sprite {}"
        "var bad = [Object.create(test.Sprite.prototype), new ArrayBuffer(16), new Float64Array(2),"
        "           new DataView(new ArrayBuffer(8)), new test.Point(), {}];"
        "for (var round = 0; round < 3; ++round) {"
        "  var made = [];"
        "  for (var i = 0; i < 4; ++i) {"
        "    var s = i % 2 ? new Sub('s' + i) : new test.Sprite('s' + i);"
        "    s['p' + round + i] = i;"
        "    made.push(s);"
        "  }"
        "  for (var j = 0; j < made.length; ++j) log.push(made[j].getName());"
        "  for (var t = 0; t < 2; ++t)"
        "    for (var k = 0; k < bad.length; ++k) log.push(String(test.Sprite.prototype.getName.call(bad[k])));"
        "  __jsb_gc__();"
        "}"
        "log.join(',')");
    const std::string err = testing::internal::GetCapturedStderr();
    std::string round = "s0,s1,s2,s3";
    // Six bad receivers, two passes: twelve refusals in each round after the four names.
    for (int i = 0; i < 12; ++i) {
        round += ",undefined";
    }
    EXPECT_EQ(calls, round + "," + round + "," + round);
    size_t invalid = 0;
    for (size_t at = err.find("Invalid Native Object"); at != std::string::npos;
         at = err.find("Invalid Native Object", at + 1)) {
        ++invalid;
    }
    // Three rounds of twelve refusals. Each one has to print its own message, even for a receiver
    // that was refused before.
    EXPECT_EQ(invalid, 36u) << err;
    EXPECT_TRUE(reports.empty());
}

TEST_F(SeTest, KnownInstanceLayoutsAreForgottenAtEveryCollection) {
    // A remembered hidden class is only sure to be the same one until the next collection.
    const char* collections[] = {"__jsb_gc__({type: 'minor'})", "__jsb_gc__()"};
    // Both kinds are tried, because a minor collection has to clear the remembered layouts just as
    // a full one does.
    for (const char* collect : collections) {
        // The getName call is what makes the receiver check remember the layout of `s`.
        run("var s = new test.Sprite('a'); s.getName()");
        v8::HandleScope hs(v8::Isolate::GetCurrent());
        se::Value s;
        ASSERT_TRUE(engine->getGlobalObject()->getProperty("s", &s) && s.isObject());
        // The pointer inside a V8 local handle leads to a slot that holds the object's address,
        // and the cast reads that slot. The handle scope above keeps the slot valid.
        const auto object = *reinterpret_cast<const v8::internal::Address*>(*s.toObject()->_getJSObject());
        // Taken before the collection and afterwards used just to ask whether it is still known;
        // by then the address may belong to something else.
        const auto map = se::internal::InstanceMaps::mapOf(object);
        EXPECT_TRUE(se::internal::InstanceMaps::known(map)) << collect;
        run(collect);
        EXPECT_FALSE(se::internal::InstanceMaps::known(map)) << collect;
        // The sprite itself survives, and its next call is checked afresh and still accepted.
        EXPECT_EQ(run("s.getName()"), "a") << collect;
    }
}

TEST_F(SeTest, FinalizersRunInsideGarbageCollection) {
    // The loop runs inside a function so that no global is left holding the last objects. Five
    // sprites and five points make the ten entries that the "GC begin" line must report.
    run("(function () { for (var i = 0; i < 5; ++i) { new test.Sprite('t' + i); new test.Point(); } })()");
    EXPECT_EQ(setest::Sprite::liveCount, 5);
    EXPECT_EQ(setest::Point::liveCount, 5);
    testing::internal::CaptureStdout();
    // The counts are read right after this returns, so the finalizers must have run by the end of
    // the call and not at some later time.
    engine->garbageCollect();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("GC begin ..., (js->native map) size: 10, all objects: "), std::string::npos) << out;
    EXPECT_NE(out.find("GC end ..., (js->native map) size: 0, all objects: "), std::string::npos) << out;
    EXPECT_EQ(setest::Sprite::liveCount, 0);
    EXPECT_EQ(setest::Point::liveCount, 0);
    EXPECT_EQ(setest::record.finalized, 5);
    // Equal to the total, so each recorded finalizer saw the engine report that it was collecting.
    // The flag must be down again afterwards.
    EXPECT_EQ(setest::record.finalizedWhileCollecting, 5);
    EXPECT_FALSE(engine->isGarbageCollecting());
}

TEST_F(SeTest, ScriptSubclassThroughCtorIsFinalizedByItsCreator) {
    // A script "subclass" made without `new` on the bound constructor: a plain object whose
    // native pointer lives in a hidden holder.
    run("(function () { function Sub() { this.ctor(); } Sub.prototype = Object.create(test.Point.prototype);"
        " var s = new Sub(); s.x = 4; window.result = s.x + ':' + Object.keys(s).length; })()");
    EXPECT_EQ(run("result"), "4:0");
    EXPECT_EQ(setest::Point::liveCount, 1);
    testing::internal::CaptureStdout();
    engine->garbageCollect();
    testing::internal::GetCapturedStdout();
    // The object is plain, so the holder has to bring about the release of the Point when both
    // become unreachable.
    EXPECT_EQ(setest::Point::liveCount, 0);
}

TEST_F(SeTest, SubclassCtorKeepsTheNativePartOfItsReceiver) {
    // "ctor" on an object that already has a native object, or that another class made, is
    // refused; the object keeps its own native part.
    struct Case {
        const char* code;
        const char* expected;
        // How many native Points the row may add. In the second and third rows the construction
        // makes one and the later ctor call is refused; in the others ctor is the only attempt, so
        // the number is 0.
        int pointsMade;
    };
    // Reading a member after the refused call shows that the native part is still the old one: a
    // fresh Point in its place would have lost the 5 or the 3. In the last row the receiver has no
    // native object, but another bound class made it, so ctor is refused as well and `x` stays
    // unreadable.
    const Case cases[] = {
        {"var s = new test.Sprite('a'); test.Point.prototype.ctor.call(s); s.getName()", "a", 0},
        {"var q = new test.Point(); q.x = 5; q.ctor(); q.x", "5", 1},
        {"function Sub() { this.ctor(); } Sub.prototype = Object.create(test.Point.prototype);"
         " var p = new Sub(); p.x = 3; p.ctor(); p.x",
         "3", 1},
        {"var n = new test.NoCtor(); test.Point.prototype.ctor.call(n); String(Reflect.get(test.Point.prototype, 'x', n))",
         "undefined", 0},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        // Points of earlier rows may still be waiting for a collection, so each row is measured
        // against its own starting count.
        const int pointsBefore = setest::Point::liveCount;
        EXPECT_EQ(run(c.code), c.expected) << c.code;
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("[ERROR] Failed to invoke js_test_Point_ctor"), std::string::npos) << c.code << "\n" << err;
        // Only the accepted constructions made a native object.
        EXPECT_EQ(setest::Point::liveCount, pointsBefore + c.pointsMade) << c.code;
    }
    EXPECT_TRUE(reports.empty());
}

TEST_F(SeTest, OneScriptObjectPerNativePointer) {
    se::Object* global = engine->getGlobalObject();
    // Through the binding path used by the static function.
    ASSERT_EQ(run("test.Sprite.getShared().getName()"), "shared");
    EXPECT_EQ(setest::sharedSprite->getReferenceCount(), 2u);  // native + the script object
    // Later calls must find the existing script object through the pointer map. A second wrapper,
    // or a second retain, would raise the count above 2.
    run("test.Sprite.getShared(); test.Sprite.getShared();");
    EXPECT_EQ(setest::sharedSprite->getReferenceCount(), 2u);
    // The returned object carries a reference that belongs to the caller, which the decRef at the
    // end of the test gives back.
    se::Object* mapped = se::Object::getObjectWithPtr(setest::sharedSprite);
    ASSERT_NE(mapped, nullptr);
    global->setProperty("mapped", se::Value(mapped));
    EXPECT_EQ(run("mapped === test.Sprite.getShared()"), "true");
    EXPECT_EQ(mapped->getPrivateData(), setest::sharedSprite);
    mapped->decRef();
}

TEST_F(SeTest, FindClassUsesDynamicType) {
    // The sprite is passed as a Sprite pointer, so the static type alone would give "Sprite". The
    // lookup has to go by the runtime type of the object.
    setest::BigSprite big("x");
    setest::Sprite* asBase = &big;
    EXPECT_EQ(JSBClassType::findClass<setest::Sprite>(asBase)->getName(), "BigSprite");
    setest::Sprite plain("y");
    EXPECT_EQ(JSBClassType::findClass<setest::Sprite>(&plain)->getName(), "Sprite");
    // The first registration of a type wins.
    JSBClassType::registerClass<setest::Sprite>(nullptr);
    EXPECT_EQ(JSBClassType::findClass<setest::Sprite>(&plain)->getName(), "Sprite");
    // The relation has one direction: BigSprite is a kind of Sprite, but Sprite is no kind of
    // BigSprite.
    EXPECT_TRUE(JSBClassType::findClass<setest::Sprite>(asBase)->isKindOf(JSBClassType::findClass<setest::Sprite>(&plain)));
    EXPECT_FALSE(JSBClassType::findClass<setest::Sprite>(&plain)->isKindOf(JSBClassType::findClass<setest::Sprite>(asBase)));
}

TEST_F(SeTest, RootingKeepsScriptObjectsAlive) {
    se::Object* rooted = nullptr;
    se::Object* weak = nullptr;
    {
        // A new object is also held by the handle scope it was made in, until that closes.
        v8::HandleScope hs(v8::Isolate::GetCurrent());
        // Both objects are made in the same way and only one is rooted, so any difference after
        // the collection comes from root().
        rooted = se::Object::createPlainObject();
        weak = se::Object::createPlainObject();
        rooted->root();
        rooted->setProperty("v", se::Value(5));
    }
    testing::internal::CaptureStdout();
    engine->garbageCollect();
    testing::internal::GetCapturedStdout();
    se::Value v;
    EXPECT_TRUE(rooted->getProperty("v", &v));
    EXPECT_EQ(v.toInt32(), 5);
    // The native se::Object is still there, because the test holds a reference to it, but its
    // script object is gone. References and roots are separate: a reference keeps the wrapper, a
    // root keeps the script object. Reading a property must then fail and return false.
    EXPECT_TRUE(weak->_getJSObject().IsEmpty());
    EXPECT_FALSE(weak->getProperty("v", &v));
    // unroot on an object that is not rooted does nothing.
    weak->unroot();
    EXPECT_EQ(weak->getRootCount(), 0u);
    // The root is given back before the reference, while the wrapper still exists.
    rooted->unroot();
    rooted->decRef();
    weak->decRef();
}

// Every way native code makes an object leaves it safe to fill in the caller's handle scope,
// with full collections between the steps, before anything roots it.
TEST_F(SeTest, MadeObjectsSurviveCollectionsWhileTheyAreFilled) {
    // garbageCollect prints its "GC begin" and "GC end" lines to standard output; the capture
    // keeps them out of the test log.
    auto collect = [this]() {
        testing::internal::CaptureStdout();
        engine->garbageCollect();
        testing::internal::GetCapturedStdout();
    };
    // Static, so the memory outlives each object made from it, however a maker uses the pointer.
    static unsigned char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    using Make = se::Object* (*)();
    // Each maker returns an object whose reference the loop gives back with decRef. The adopting
    // one passes on a malloc block together with the function that frees it, so the test must not
    // free that block itself.
    const std::pair<const char*, Make> makers[] = {
        {"plain", []() { return se::Object::createPlainObject(); }},
        {"array", []() { return se::Object::createArrayObject(2); }},
        {"array buffer", []() { return se::Object::createArrayBufferObject(bytes, sizeof(bytes)); }},
        {"typed array", []() { return se::Object::createTypedArray(se::Object::TypedArrayType::UINT8, bytes, 8); }},
        {"adopted typed array",
         []() {
             return se::Object::createTypedArrayAdopting(se::Object::TypedArrayType::UINT8, malloc(8), 8,
                                                         [](void* p, size_t) { free(p); });
         }},
        {"JSON", []() { return se::Object::createJSONObject("{\"a\": 1}"); }},
        {"class instance", []() { return se::Object::createObjectWithClass(setest::__jsb_test_Point_class); }},
    };
    for (const auto& maker : makers) {
        // This scope is what holds the new object during the collections, since the test does not
        // root it. It is opened before the maker runs, so that the handle made there belongs to
        // it.
        v8::HandleScope hs(v8::Isolate::GetCurrent());
        se::Object* obj = maker.second();
        ASSERT_NE(obj, nullptr) << maker.first;
        collect();
        EXPECT_TRUE(obj->setProperty("first", se::Value("one"))) << maker.first;
        collect();
        // A second object is made while the first is half filled, and one more collection runs
        // before the two are linked.
        se::HandleObject inner(se::Object::createPlainObject());
        collect();
        EXPECT_TRUE(inner->setProperty("x", se::Value(3))) << maker.first;
        EXPECT_TRUE(obj->setProperty("second", se::Value(inner))) << maker.first;
        collect();
        // Index 7 works for each kind: it is the last element of the 8-byte typed arrays, a new
        // element of the array made with 2, and an ordinary property of the other objects.
        EXPECT_TRUE(obj->setArrayElement(7, se::Value(8))) << maker.first;
        // The global takes over as holder, so the reference can be dropped before the script reads
        // the values back.
        engine->getGlobalObject()->setProperty("made", se::Value(obj));
        obj->decRef();
        EXPECT_EQ(run("made.first + ' ' + made.second.x + ' ' + made[7]"), "one 3 8") << maker.first;
    }
    run("delete made; 1");
}

// attachObject keeps an object reachable from its owner through the adapter's
// jsb.registerNativeRef, or, without it, in a hidden list of the owner's own.
TEST_F(SeTest, AttachedObjectsLiveAsLongAsTheirOwnerWithOrWithoutTheAdapter) {
    auto collect = [this]() {
        testing::internal::CaptureStdout();
        engine->garbageCollect();
        testing::internal::GetCapturedStdout();
    };
    // An empty `jsb` has no registerNativeRef, so the first half of the test uses the hidden list.
    ASSERT_EQ(run("window.jsb = {}; 1"), "1");
    se::HandleObject owner(se::Object::createPlainObject());
    se::Object* kept = nullptr;
    // Starts as true so that the later check for false proves that attachObject wrote its answer.
    bool byAdapter = true;
    {
        // Once this scope closes, the attachment is the only thing left that can keep the script
        // object of `kept` alive.
        v8::HandleScope hs(v8::Isolate::GetCurrent());
        kept = se::Object::createPlainObject();
        kept->setProperty("v", se::Value(7));
        EXPECT_TRUE(owner->attachObject(kept, &byAdapter));
        EXPECT_TRUE(owner->attachObject(kept));  // once only
    }
    EXPECT_FALSE(byAdapter);
    collect();
    se::Value v;
    EXPECT_TRUE(kept->getProperty("v", &v));
    EXPECT_EQ(v.toInt32(), 7);
    // Scripts see nothing of the list.
    engine->getGlobalObject()->setProperty("owner", se::Value(owner.get()));
    EXPECT_EQ(run("Object.getOwnPropertyNames(owner).length + Object.getOwnPropertySymbols(owner).length"), "0");
    // One detach undoes both attach calls, and the next finds nothing and returns false. That is
    // how the test shows the object was listed a single time.
    EXPECT_TRUE(owner->detachObject(kept));
    EXPECT_FALSE(owner->detachObject(kept));
    collect();
    // With the attachment gone the collection frees the script object, while the native `kept`
    // stays until its decRef; reading from it fails.
    EXPECT_FALSE(kept->getProperty("v", &v));
    kept->decRef();

    // With the adapter's function, that one keeps it.
    ASSERT_EQ(run("var seen = []; jsb.registerNativeRef = function (o, t) { seen.push(t); }; 1"), "1");
    {
        v8::HandleScope hs(v8::Isolate::GetCurrent());
        se::HandleObject other(se::Object::createPlainObject());
        EXPECT_TRUE(owner->attachObject(other.get(), &byAdapter));
    }
    EXPECT_TRUE(byAdapter);
    EXPECT_EQ(run("seen.length"), "1");
    run("delete window.jsb; delete window.owner; delete window.seen; 1");
}

TEST_F(SeTest, AutoRootedValuesCountRoots) {
    se::Object* obj = se::Object::createPlainObject();
    {
        se::Value a(obj, true);
        EXPECT_EQ(obj->getRootCount(), 1u);
        // Storing the same object again adds a root and does not give the first one back, so the
        // count goes from 1 to 2.
        a.setObject(obj, true);
        EXPECT_EQ(obj->getRootCount(), 2u);
        se::Value copy = a;
        EXPECT_EQ(obj->getRootCount(), 3u);
        // A move hands the root over: the count stays 3 and the source becomes undefined, so it
        // has nothing to release when it is destroyed. Closing the block then destroys `a` and
        // `moved`, and 3 goes down to 1.
        se::Value moved = std::move(copy);
        EXPECT_EQ(obj->getRootCount(), 3u);
        EXPECT_TRUE(copy.isUndefined());
    }
    // Each value gave back one root: the second root of `a` stays.
    EXPECT_EQ(obj->getRootCount(), 1u);
    EXPECT_EQ(obj->getRefCount(), 1);
    // The remaining root belongs to no value any more, so the test gives it back itself before it
    // drops the last reference.
    obj->unroot();
    obj->decRef();
}

TEST_F(SeTest, PlainObjectPrivateDataIsHiddenAndShared) {
    se::Value plain;
    // run() returns "<failed>" for a script that did not complete, so this stops the test before
    // `plain` is used.
    ASSERT_NE(run("window.plain = {a: 1}; 1"), "<failed>");
    ASSERT_TRUE(engine->getGlobalObject()->getProperty("plain", &plain));
    static int marker = 0;
    plain.toObject()->setPrivateData(&marker);
    EXPECT_EQ(run("Object.keys(plain).join(',') + ':' + JSON.stringify(plain)"), "a:{\"a\":1}");
    se::Value again;
    ASSERT_TRUE(engine->getGlobalObject()->getProperty("plain", &again));
    // Asking for the property again must give the same se::Object and not a second wrapper, so the
    // private pointer is found from either value.
    EXPECT_EQ(again.toObject(), plain.toObject());
    EXPECT_EQ(again.toObject()->getPrivateData(), &marker);
    plain.toObject()->clearPrivateData(true);
    // Clearing the private data also has to take the pointer out of the native-pointer map, which
    // is why the finalize hook below finds nothing to do.
    EXPECT_EQ(se::NativePtrToObjectMap::find(&marker), se::NativePtrToObjectMap::end());
    se::Object::nativeObjectFinalizeHook(&marker);  // no longer mapped: nothing happens
    testing::internal::CaptureStdout();
    // A full collection ends the test, so a finalizer left behind for `marker` would run here and
    // not in a later test.
    engine->garbageCollect();
    testing::internal::GetCapturedStdout();
}

TEST_F(SeTest, TypedArraysAndBuffersReadInPlace) {
    se::Value ta;
    ASSERT_TRUE(engine->evalString("var buf = new ArrayBuffer(8); var view = new Uint8Array(buf, 2, 3);"
                                   "view.set([1, 2, 3]); view", -1, &ta));
    ASSERT_TRUE(ta.toObject()->isTypedArray());
    EXPECT_EQ(ta.toObject()->getTypedArrayType(), se::Object::TypedArrayType::UINT8);
    uint8_t* data = nullptr;
    size_t len = 0;
    // The view starts at byte 2 of the buffer and is 3 bytes long, so the pointer must already
    // include that offset: data[0] is byte 2 of `buf`, and data[2] is byte 4.
    ASSERT_TRUE(ta.toObject()->getTypedArrayData(&data, &len));
    ASSERT_EQ(len, 3u);
    EXPECT_EQ(data[0], 1);
    data[2] = 99;  // written in place: the script sees it
    EXPECT_EQ(run("new Uint8Array(buf)[4]"), "99");

    se::Value buf;
    ASSERT_TRUE(engine->getGlobalObject()->getProperty("buf", &buf));
    ASSERT_TRUE(buf.toObject()->getArrayBufferData(&data, &len));
    EXPECT_EQ(len, 8u);
    // For the buffer itself the pointer starts at byte 0, so the view's first element, 1, is found
    // at index 2.
    EXPECT_EQ(data[2], 1);
    EXPECT_EQ(buf.toObject()->toString(), "[object ArrayBuffer]");
    EXPECT_FALSE(buf.toObject()->getTypedArrayData(&data, &len));

    struct Case {
        se::Object::TypedArrayType type;
        const char* ctorName;
        const char* length;
    };
    const Case cases[] = {
        {se::Object::TypedArrayType::INT8, "Int8Array", "8"},     {se::Object::TypedArrayType::INT16, "Int16Array", "4"},
        {se::Object::TypedArrayType::INT32, "Int32Array", "2"},   {se::Object::TypedArrayType::UINT8, "Uint8Array", "8"},
        {se::Object::TypedArrayType::UINT16, "Uint16Array", "4"}, {se::Object::TypedArrayType::UINT32, "Uint32Array", "2"},
        {se::Object::TypedArrayType::FLOAT32, "Float32Array", "2"}, {se::Object::TypedArrayType::FLOAT64, "Float64Array", "1"},
    };
    // The size is given in bytes, so the expected length is 8 divided by the element size: 8 for
    // Int8Array, 4 for Int16Array, 1 for Float64Array.
    const uint8_t bytes[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    for (const auto& c : cases) {
        se::HandleObject arr(se::Object::createTypedArray(c.type, bytes, sizeof(bytes)));
        ASSERT_FALSE(arr.isEmpty());
        engine->getGlobalObject()->setProperty("made", se::Value(arr.get()));
        EXPECT_EQ(run("made.constructor.name + ':' + made.length"), std::string(c.ctorName) + ":" + c.length);
    }
    testing::internal::CaptureStderr();
    // Both unsupported types give a null pointer and a message, so callers have to check the
    // result before they use it.
    EXPECT_EQ(se::Object::createTypedArray(se::Object::TypedArrayType::NONE, bytes, 8), nullptr);
    EXPECT_EQ(se::Object::createTypedArray(se::Object::TypedArrayType::UINT8_CLAMPED, bytes, 8), nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Don't pass se::Object::TypedArrayType::NONE to createTypedArray API!"), std::string::npos);
    EXPECT_NE(err.find("Doesn't support to create Uint8ClampedArray with Object::createTypedArray API!"), std::string::npos);
}

TEST_F(SeTest, ObjectHelpers) {
    se::Value arr;
    ASSERT_TRUE(engine->evalString("[10, 'b', {c: 1}]", -1, &arr));
    std::vector<std::string> keys;
    ASSERT_TRUE(arr.toObject()->getAllKeys(&keys));
    // Indices come back as strings, as property names do in script.
    EXPECT_EQ(keys, (std::vector<std::string>{"0", "1", "2"}));
    uint32_t len = 0;
    ASSERT_TRUE(arr.toObject()->getArrayLength(&len));
    EXPECT_EQ(len, 3u);
    se::Value elem;
    ASSERT_TRUE(arr.toObject()->getArrayElement(1, &elem));
    EXPECT_EQ(elem.toString(), "b");
    EXPECT_EQ(arr.toStringForce(), "10,b,[object Object]");

    se::HandleObject json(se::Object::createJSONObject("{\"k\": [1, 2]}"));
    ASSERT_FALSE(json.isEmpty());
    se::Value k;
    EXPECT_TRUE(json->getProperty("k", &k));
    EXPECT_TRUE(k.toObject()->isArray());
    // A missing property returns false and also resets the output value; otherwise `k` would still
    // hold the array from the read before.
    EXPECT_FALSE(json->getProperty("missing", &k));
    EXPECT_TRUE(k.isUndefined());
    EXPECT_EQ(se::Object::createJSONObject("{bad"), nullptr);

    // A call whose argument's script object is gone does not run.
    se::Value fn;
    ASSERT_TRUE(engine->evalString("(function (a) { window.called = true; })", -1, &fn));
    se::Object* gone = nullptr;
    {
        // Made in a scope that closes: nothing holds its script object any more.
        v8::HandleScope hs(v8::Isolate::GetCurrent());
        // The test's reference keeps the native wrapper valid after the script object has been
        // collected, which gives a call an argument that exists but is empty.
        gone = se::Object::createPlainObject();
    }
    // The capture also takes in the lines printed by the collection, so the message is searched
    // for and not compared as a whole.
    testing::internal::CaptureStdout();
    engine->garbageCollect();
    se::ValueArray args;
    args.emplace_back(gone);
    EXPECT_FALSE(fn.toObject()->call(args, nullptr));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("call argv[0] is released!\n"), std::string::npos) << out;
    // The function would have set window.called, so "undefined" shows that it never started.
    EXPECT_EQ(run("typeof window.called"), "undefined");
    // The argument list still refers to `gone`, so it is emptied before the reference is given
    // back.
    args.clear();
    gone->decRef();

    // Strings keep their bytes as arguments; a returned string stops at the first NUL.
    se::Value echo;
    ASSERT_TRUE(engine->evalString("(function (s) { return s.length; })", -1, &echo));
    se::Value result;
    // The length 3 is passed to std::string because a plain literal would end at its NUL. The
    // script must count all three characters.
    ASSERT_TRUE(echo.toObject()->call({se::Value(std::string("a\0b", 3))}, nullptr, &result));
    EXPECT_EQ(result.toInt32(), 3);
}

TEST(SeValue, NumericReadsAndText) {
    struct Case {
        double n;
        int32_t i32;
        uint8_t u8;
        uint32_t u32;
        const char* text;
    };
    // Reads drop the fraction: 3.9 gives 3 and -3.9 gives -3. The 8-bit read wraps, so 300 gives
    // 300 - 256 = 44 and -3 gives 253. The 32-bit reads clamp instead: 1e21 stops at the largest
    // value of each type, and negative numbers read as uint32 give 0. Text has up to 17
    // significant digits, which is why 0.1 shows its binary rounding.
    const Case cases[] = {
        {300, 300, 44, 300, "300"},         {-1, -1, 255, 0, "-1"},           {3.9, 3, 3, 3, "3.8999999999999999"},
        {-3.9, -3, 253, 0, "-3.8999999999999999"}, {0.1, 0, 0, 0, "0.10000000000000001"}, {1e21, 2147483647, 255, 4294967295u, "1e+21"},
    };
    for (const auto& c : cases) {
        se::Value v(c.n);
        EXPECT_EQ(v.toInt32(), c.i32) << c.n;
        EXPECT_EQ(v.toUint8(), c.u8) << c.n;
        EXPECT_EQ(v.toUint32(), c.u32) << c.n;
        EXPECT_EQ(v.toStringForce(), c.text) << c.n;
    }
    EXPECT_EQ(se::Value(true).toInt32(), 1);
    EXPECT_EQ(se::Value(true).toStringForce(), "true");
    // The casts choose the string and the object constructor. A null pointer given to either must
    // make a null value.
    EXPECT_TRUE(se::Value(static_cast<const char*>(nullptr)).isNull());
    EXPECT_TRUE(se::Value(static_cast<se::Object*>(nullptr)).isNull());
    EXPECT_EQ(se::Value().toStringForce(), "undefined");
    EXPECT_EQ(se::Value::Null.toStringForce(), "null");
}

} // namespace
