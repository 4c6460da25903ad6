// Values a bound call's conversions read from inside its arguments stay alive until the call
// returns, across collections that later getters of the same call start; what a script frees
// meanwhile is seen by one look after the conversions; nested calls keep apart.
#include <cstdint>
#include <string>

#include "SeTestSupport.h"

namespace {

using setest::Sprite;

// test.readInner(list, options): holds every Sprite and typed array in list, then reads
// options.then (a getter may run there), then tells what it still has: "carried" or "cut", the
// held sprites' names and the sum of the held arrays' bytes.
bool js_test_readInner(se::State& s) {
    const auto& args = s.args();
    SE_PRECONDITION2(args.size() == 2 && args[0].isObject() && args[1].isObject(), false, "readInner: bad arguments");
    uint32_t length = 0;
    args[0].toObject()->getArrayLength(&length);
    std::vector<Sprite*> sprites;
    std::vector<std::pair<const uint8_t*, size_t>> bytes;
    for (uint32_t i = 0; i < length; ++i) {
        se::Value element;
        args[0].toObject()->getArrayElement(i, &element);
        if (!element.isObject()) {
            continue;
        }
        if (element.toObject()->isTypedArray()) {
            uint8_t* data = nullptr;
            size_t size = 0;
            element.toObject()->getTypedArrayData(&data, &size);
            se::HeldValues::hold(element);
            bytes.emplace_back(data, size);
        } else {
            auto* sprite = static_cast<Sprite*>(element.toObject()->getPrivateData());
            se::HeldValues::holdNative(element, sprite);
            sprites.push_back(sprite);
        }
    }
    se::Value then;
    args[1].toObject()->getProperty("then", &then);
    if (!se::HeldValues::nativesStillCarried()) {
        s.rval().setString("cut");
        return true;
    }
    std::string out = "carried";
    for (Sprite* sprite : sprites) {
        out += " " + sprite->_name;
    }
    unsigned sum = 0;
    for (const auto& array : bytes) {
        for (size_t i = 0; i < array.second; ++i) {
            sum += array.first[i];
        }
    }
    s.rval().setString(out + " " + std::to_string(sum));
    return true;
}
SE_BIND_FUNC(js_test_readInner)

// test.cutLoose(sprite): frees the native object as a runtime's dispose would, cutting its
// script object loose.
bool js_test_cutLoose(se::State& s) {
    se::Object* obj = s.args()[0].toObject();
    auto* sprite = static_cast<Sprite*>(obj->getPrivateData());
    obj->clearPrivateData(true);
    obj->decRef();  // the native-pointer map's reference
    sprite->release();
    return true;
}
SE_BIND_FUNC(js_test_cutLoose)

// test.heldCount(): what all open frames hold.
bool js_test_heldCount(se::State& s) {
    s.rval().setNumber(static_cast<double>(se::HeldValues::count()));
    return true;
}
SE_BIND_FUNC(js_test_heldCount)

class HeldValuesTest : public setest::SeTest {
protected:
    void SetUp() override {
        SeTest::SetUp();
        se::Value ns;
        ASSERT_TRUE(engine->getGlobalObject()->getProperty("test", &ns));
        ns.toObject()->defineFunction("readInner", js_test_readInnerRegistry);
        ns.toObject()->defineFunction("cutLoose", js_test_cutLooseRegistry);
        ns.toObject()->defineFunction("heldCount", js_test_heldCountRegistry);
    }

    // Runs code with the engine's collection lines kept out of the test's output.
    std::string quietly(const std::string& code) {
        testing::internal::CaptureStdout();
        std::string result = run(code);
        testing::internal::GetCapturedStdout();
        return result;
    }
};

TEST_F(HeldValuesTest, InnerValuesOutliveALaterGetterThatDropsThemAndCollects) {
    struct Case {
        const char* code;
        const char* result;
    };
    const Case cases[] = {
        // Only the call holds the elements once the getter empties the list and collects.
        {"var l = [new test.Sprite('a'), new Uint8Array(64).fill(7), new test.Sprite('b')];"
         "test.readInner(l, { get then() { l.length = 0; l = null; forceGC(); forceGC(); return 0; } })",
         "carried a b 448"},
        // A native object freed by the getter itself is seen as gone.
        {"var s = new test.Sprite('c');"
         "test.readInner([s, new Uint8Array(2)], { get then() { test.cutLoose(s); forceGC(); return 0; } })", "cut"},
        // A nested call's values are its own: given back when it returns, and not looked at by
        // the outer call, whose own values stay held.
        {"var t = new test.Sprite('t'), inner;"
         "var r = test.readInner([new test.Sprite('d')], { get then() {"
         "    inner = test.readInner([t], { then: 0 }) + ' ' + test.heldCount();"
         "    test.cutLoose(t); forceGC(); return 0; } });"
         "inner + ' / ' + r",
         "carried t 0 1 / carried d 0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(quietly(c.code), c.result) << c.code;
        // All given back when the call returned: a collection now finalizes what was dropped.
        EXPECT_EQ(se::HeldValues::count(), 0u) << c.code;
        quietly("forceGC(); forceGC();");
    }
    EXPECT_EQ(quietly("l = s = t = null; forceGC(); forceGC(); 0"), "0");
    EXPECT_EQ(Sprite::liveCount, 0);
}

TEST_F(HeldValuesTest, AFrameOutsideAnyCallGivesItsValuesBackWhenItCloses) {
    {
        se::HeldValues::Frame frame;
        se::Value array;
        ASSERT_TRUE(engine->evalString("new Float32Array(4)", -1, &array));
        se::HeldValues::hold(array);
        se::HeldValues::hold(se::Value(3.0));  // not an object: nothing to hold
        EXPECT_EQ(se::HeldValues::count(), 1u);
        EXPECT_TRUE(se::HeldValues::nativesStillCarried());
    }
    EXPECT_EQ(se::HeldValues::count(), 0u);
    // Outside any frame a value stays held until the engine's cleanup (TearDown finds no Sprite
    // left alive after it).
    se::Value sprite;
    ASSERT_EQ(quietly("var kept = test.Sprite.create('kept'); kept = null; 0"), "0");
    ASSERT_TRUE(engine->evalString("test.Sprite.create('held')", -1, &sprite));
    se::HeldValues::holdNative(sprite, sprite.toObject()->getPrivateData());
    sprite.setUndefined();
    quietly("forceGC(); forceGC();");
    EXPECT_EQ(Sprite::liveCount, 1);
}

// Holding a typed array keeps its bytes only as long as no script can detach or shrink its
// buffer; this engine's configuration offers no way to.
TEST_F(HeldValuesTest, NoScriptCanDetachOrResizeABuffer) {
    EXPECT_EQ(run("[typeof ArrayBuffer.prototype.transfer, typeof ArrayBuffer.prototype.resize,"
                  " typeof SharedArrayBuffer.prototype.grow, typeof WebAssembly, typeof structuredClone].join()"),
              "undefined,undefined,undefined,undefined,undefined");
    EXPECT_EQ(run("new ArrayBuffer(8, { maxByteLength: 16 }).byteLength"), "8");
    EXPECT_EQ(run("'resizable' in ArrayBuffer.prototype"), "false");
}

} // namespace
