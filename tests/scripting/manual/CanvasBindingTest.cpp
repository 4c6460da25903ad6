// jsb.CanvasRenderingContext2D and jsb.CanvasGradient driven from script: the generated
// methods, the hand-written properties and hand-over callback with their error reports, and
// fonts loaded by script that are gone after an engine restart.
#include "ScriptTestEnv.h"

#include <fontconfig/fontconfig.h>

#include <string>

#include "canvas/PMCanvasRenderingContext2D.h"
#include "canvas/linux/PMCanvasRenderingContext2DImpl.h"

namespace {

using pellum2d::test::capture;

// Drives the canvas and gradient bindings from script and checks three sides: what script reads
// back, what the native object holds and what is printed on errors. The fixture creates a canvas
// `c` of 20 by 10 and a callback that adds a summary of each bitmap it receives to `got`, so a
// test draws and then inspects `got`, emptying it between steps. A second fixture puts an empty
// font configuration in place before the engine starts and restores the former one after it stops.
class CanvasBindingTest : public pellum2d::test::ScriptEngineTest {
protected:
    void SetUp() override {
        ScriptEngineTest::SetUp();
        // A plain function is used, not an arrow, so that `this` shows which object the callback
        // runs on. Array.from copies the first pixel, because subarray is only a view and later
        // drawing could change it.
        eval("var c = new jsb.CanvasRenderingContext2D(20, 10); var got = [];"
             "c._setCanvasBufferUpdatedCallback(function (d) {"
             "  got.push({length: d.length, self: this === c, first: Array.from(d.subarray(0, 4))}); });");
    }

    // Gives nullptr when the expression yields no object; otherwise the native stays owned by its
    // script object.
    pellum2d::CanvasRenderingContext2D* native(const char* name) {
        se::Value v = eval(name);
        return v.isObject() ? static_cast<pellum2d::CanvasRenderingContext2D*>(v.toObject()->getPrivateData())
                            : nullptr;
    }
};

TEST_F(CanvasBindingTest, DrawsAndHandsTheBitmapToTheCallback) {
    eval("c.fillStyle = 'red'; c.fillRect(0, 0, 5, 5);");
    // The length is 20 * 10 * 4 = 800 bytes. One fillRect gives two entries: the first draw hands
    // over the blank bitmap before the painted one. Registering the callback gives none, as the
    // null callback test finds `got` empty.
    EXPECT_EQ(toJson(eval("got")),
              "[{\"length\":800,\"self\":true,\"first\":[0,0,0,0]},"
              "{\"length\":800,\"self\":true,\"first\":[255,0,0,255]}]");

    eval("got = []; c.clearRect(0, 0, 20, 10); c.fillStyle = 'rgba(255,0,0,0.5)'; c.fillRect(0, 0, 5, 5);");
    // Clearing and setting a style hand nothing over, so entry 0 is already the fill. Alpha 0.5
    // becomes 128 and red stays 255.
    EXPECT_EQ(toJson(eval("got[0].first")), "[255,0,0,128]");
    // The empty rectangle paints nothing but still triggers a hand-over, now with red scaled by
    // alpha: 255 * 128 / 255 = 128.
    eval("got = []; c._setPremultiply(true); c.fillRect(0, 0, 0, 0);");
    EXPECT_EQ(toJson(eval("got[0].first")), "[128,0,0,128]");

    // Text with three arguments draws (no maximum width); paths stroke.
    eval("got = []; c.font = '8px sans-serif'; c.fillText('Hi', 1, 8);"
         "c.moveTo(0, 9); c.lineTo(20, 9); c.lineWidth = 2; c.strokeStyle = '#00f'; c.stroke();");
    // Only fillText and stroke hand over; path steps and property changes do not.
    EXPECT_EQ(eval("got.length").toInt32(), 2);
    // Loose bounds, since the exact metrics depend on the installed font.
    EXPECT_TRUE(evalBool("var m = c.measureText('Hi'); m.width > 4 && m.height > 6"));
    EXPECT_TRUE(evalBool("c.createLinearGradient(0, 0, 1, 1) === null"));

    auto out = capture([&] { eval("c.fillText('a')"); });
    EXPECT_NE(out.err.find("wrong number of arguments: 1, was expecting 4"), std::string::npos) << out.err;
}

TEST_F(CanvasBindingTest, PropertiesReportWhatWasSet) {
    EXPECT_EQ(toJson(eval("[c._width, c._height, c.lineWidth, c.lineJoin, c.lineCap, c.font, c.textAlign,"
                          " c.textBaseline, c.fillStyle, c.strokeStyle, c.globalCompositeOperation]")),
              "[20,10,1,\"miter\",\"butt\",\"10px sans-serif\",\"start\",\"alphabetic\",\"#000\",\"#000\","
              "\"source-over\"]");
    eval("c.fillStyle = 'rgba(255,0,0,0.5)'; c.lineCap = 'round'; c.lineWidth = 3.5; c.textAlign = 'right';"
         "c._width = 30.7; c.strokeStyle = 5;");
    // The width passes through a float, hence 30.700000762939453 for 30.7, and the number 5 comes
    // back as text.
    EXPECT_EQ(toJson(eval("[c.fillStyle, c.lineCap, c.lineWidth, c.textAlign, c._width, c.strokeStyle]")),
              "[\"rgba(255,0,0,0.5)\",\"round\",3.5,\"right\",30.700000762939453,\"5\"]");
    // The bitmap takes the whole part of 30.7.
    EXPECT_EQ(native("c")->getImpl()->getBitmapWidth(), 30);
    // The text '5' is no colour, so the native stroke is opaque black although the property
    // reports what was set.
    EXPECT_EQ(native("c")->getImpl()->getStrokeStyle(), pellum2d::Color4F(0, 0, 0, 1));
}

TEST_F(CanvasBindingTest, ErrorsNameTheAccessorAndItsLine) {
    auto out = capture([&] { eval("c._width = 'wide';"); });
    EXPECT_EQ(out.err.find("jsb: ERROR: File "), 0u) << out.err;
    // The placeholders #cls and #property are expected literally. The texts also contain positions
    // in the binding source, so moving code there changes them.
    EXPECT_NE(out.err.find(": Line: 402, Function: js_cls_set__width\n"
                           "js_#cls_set_#property : Error processing arguments"
                           "[ERROR] Failed to invoke js_cls_set__width, location: "),
              std::string::npos)
        << out.err;
    // The second report ends with the same position as the first.
    EXPECT_EQ(out.err.substr(out.err.size() - 5), ":402\n");
    // The refused value leaves the old width in place.
    EXPECT_EQ(eval("c._width").toNumber(), 20);

    // A failed constructor leaves an object without native: only the argument error is printed.
    out = capture([&] { eval("var bad = new jsb.CanvasRenderingContext2D(1);"); });
    EXPECT_NE(out.err.find("js_engine_CanvasRenderingContext2D_constructor : Error processing arguments"),
              std::string::npos)
        << out.err;
    EXPECT_EQ(out.err.find("Failed to invoke"), std::string::npos) << out.err;

    struct Case {
        const char* code;
        const char* expected;
    };
    // Uses `bad` for a missing native and `c` for wrong argument counts; each expected text is a
    // fragment searched for in the output.
    const Case cases[] = {
        {"bad.font", "Line: 407, Function: js_cls_get_font\njs_#cls_get_#property : Invalid Native Object"
                     "[ERROR] Failed to invoke js_cls_get_font, location: "},
        {"bad.lineWidth = 2", "Line: 404, Function: js_cls_set_lineWidth\n"
                              "js_#cls_set_#property : Invalid Native Object"},
        {"bad._setCanvasBufferUpdatedCallback(null)",
         "Line: 422, Function: js_CanvasRenderingContext2D_setCanvasBufferUpdatedCallback\n"
         "js_CanvasRenderingContext2D_setCanvasBufferUpdatedCallback : Invalid Native Object"
         "[ERROR] Failed to invoke js_CanvasRenderingContext2D_setCanvasBufferUpdatedCallback"},
        {"c._setCanvasBufferUpdatedCallback()", ", 468): wrong number of arguments: 0, was expecting 1\n"},
        {"bad._setPremultiply(true)", "Line: 476, Function: js_CanvasRenderingContext2D_setPremultiply\n"},
        {"c._setPremultiply(true, false)", ", 487): wrong number of arguments: 2, was expecting 1\n"},
    };
    for (const Case& c : cases) {
        out = capture([&] { eval(c.code); });
        EXPECT_NE(out.err.find(c.expected), std::string::npos) << c.code << "\n" << out.err;
    }
    // A failing getter yields undefined and the script goes on.
    EXPECT_TRUE(evalBool("bad.font === undefined"));
}

TEST_F(CanvasBindingTest, ANullCallbackStopsTheHandOverAndAThrowingOneStopsNothing) {
    eval("c._setCanvasBufferUpdatedCallback(null); c.fillRect(0, 0, 1, 1);");
    EXPECT_EQ(eval("got.length").toInt32(), 0);

    capture([&] {
        eval("var calls = 0; c._setCanvasBufferUpdatedCallback(function () { ++calls; throw new Error('no'); });"
             "c.fillRect(0, 0, 1, 1); c.fillRect(0, 0, 1, 1); var after = true;");
    });
    // One call per draw: the blank bitmap of the first draw went by while the callback was null,
    // and a throwing callback stays registered.
    EXPECT_EQ(eval("calls").toInt32(), 2);
    EXPECT_TRUE(evalBool("after"));

    // Anything but a function removes the callback too.
    eval("c._setCanvasBufferUpdatedCallback(42); c.fillRect(0, 0, 1, 1);");
    EXPECT_EQ(eval("calls").toInt32(), 2);
}

TEST_F(CanvasBindingTest, GradientsAreAcceptedAndDrawNothing) {
    auto out = capture([&] { eval("var g = new jsb.CanvasGradient(); g.addColorStop(0, 'red');"); });
    // Both the constructor and addColorStop leave a log line on standard output.
    EXPECT_NE(out.out.find("CanvasGradient constructor: "), std::string::npos) << out.out;
    EXPECT_NE(out.out.find("CanvasGradient::addColorStop: "), std::string::npos) << out.out;
}

// Fonts on an empty font configuration of their own, so that a DejaVu file brings a family the
// configuration did not have.
class CanvasFontRestartTest : public pellum2d::test::ScriptEngineTest {
protected:
    void SetUp() override {
        // Takes a reference to the current configuration, so it survives being replaced below.
        _systemConfig = FcConfigReference(nullptr);
        _ownConfig = FcConfigCreate();
        ASSERT_TRUE(FcConfigSetCurrent(_ownConfig));
        // The engine starts only once the empty configuration is current, so fonts it loads land
        // there.
        ScriptEngineTest::SetUp();
    }

    void TearDown() override {
        ScriptEngineTest::TearDown();
        // The old configuration becomes current again before both references are dropped, and only
        // after the engine has stopped.
        FcConfigSetCurrent(_systemConfig);
        FcConfigDestroy(_systemConfig);
        FcConfigDestroy(_ownConfig);
    }

    // Returns the family the native side resolved for 'Title', not the text script set. The canvas
    // stays in the global `c` for later snippets.
    std::string fontOfNewCanvas() {
        se::Value v = eval("var c = new jsb.CanvasRenderingContext2D(10, 10); c.font = '20px Title'; c");
        auto* canvas = static_cast<pellum2d::CanvasRenderingContext2D*>(v.toObject()->getPrivateData());
        return canvas->getImpl()->getFontDescription();
    }

    FcConfig* _systemConfig = nullptr;
    FcConfig* _ownConfig = nullptr;
};

TEST_F(CanvasFontRestartTest, FontsLoadedByScriptAreGoneAfterARestart) {
    EXPECT_EQ(fontOfNewCanvas(), "sans-serif 20px");
    // Returns the family name found in the file, while script goes on using the name 'Title'.
    EXPECT_EQ(evalString("jsb.loadFont('Title', \"url('/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf')\")"),
              "DejaVu Serif");
    EXPECT_EQ(fontOfNewCanvas(), "DejaVu Serif 20px");
    EXPECT_TRUE(evalBool("c.fillStyle = '#fff'; c.fillText('H', 0, 18); c.measureText('H').width > 5"));

    // Called by hand to restart within one test; the framework's final TearDown pairs with this
    // second SetUp.
    TearDown();
    SetUp();
    EXPECT_EQ(fontOfNewCanvas(), "sans-serif 20px");
}

} // namespace
