// The script globals seen from native code: the language table, the RGBA widening of loaded
// pictures, the text-input options as the edit box receives them, the `jsb` and `__gl` objects
// across a cleanup, the class-extension helper, and image loads that finish only after the
// engine that asked for them was cleaned up, and pixel buffers the scripts drop coming back for
// the next loads.
#include "ScriptTestEnv.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/PMScheduler.h"
#include "platform/PMApplication.h"
#include "platform/image/PMImage.h"
#include "platform/image/PMPixelBufferRecycler.h"
#include "scripting/js-bindings/manual/jsb_global_internal.h"
#include "scripting/js-bindings/manual/jsb_image_loader_internal.h"
#include "widgets/EditBox.h"

namespace {

using pellum2d::test::capture;
namespace internal = pellum2d::jsbinternal;

TEST(GlobalsLanguage, CodesFollowTheLanguageNumbers) {
    const struct { int number; const char* code; } cases[] = {
        {0, "en"}, {1, "zh"}, {6, "du"}, {9, "ja"}, {13, "no"}, {18, "bg"}, {19, "unknown"}, {-1, "unknown"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(internal::languageCodeForNumber(c.number), c.code) << c.number;
    }
}

TEST(GlobalsImageExpansion, UncompressedFormatsWidenToRGBA) {
    const uint32_t kByte = 0x1401;
    const struct {
        const char* name;
        uint32_t format, type;
        std::vector<unsigned char> in;
        std::vector<unsigned char> out;  // empty: refused
    } cases[] = {
        {"alpha", 0x1906, kByte, {7, 200}, {7, 7, 7, 255, 200, 200, 200, 255}},
        {"luminance", 0x1909, kByte, {0, 255}, {0, 0, 0, 255, 255, 255, 255, 255}},
        {"rgb", 0x1907, kByte, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 255, 4, 5, 6, 255}},
        {"rgb565", 0x1907, 0x8363, {0x00, 0xF8, 0xE0, 0x07}, {255, 0, 0, 255, 0, 255, 0, 255}},
        {"luminance alpha", 0x190A, kByte, {9, 1, 8, 2}, {9, 9, 9, 1, 8, 8, 8, 2}},
        {"bgra", 0x80E1, kByte, {1, 2, 3, 4, 5, 6, 7, 8}, {}},
        {"too few bytes", 0x1907, kByte, {1, 2, 3, 4, 5}, {}},
    };
    for (const auto& c : cases) {
        std::unique_ptr<unsigned char, decltype(&free)> rgba(
            internal::expandToRGBA(c.in.data(), c.in.size(), 2, 1, c.format, c.type), &free);
        if (c.out.empty()) {
            EXPECT_EQ(rgba, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(rgba, nullptr) << c.name;
        EXPECT_EQ(std::vector<unsigned char>(rgba.get(), rgba.get() + 8), c.out) << c.name;
    }
}

class GlobalsTest : public pellum2d::test::ScriptEngineTest {};

TEST_F(GlobalsTest, JsbAndGlObjectsLiveFromRegistrationToCleanup) {
    ASSERT_NE(__jsbObj, nullptr);
    ASSERT_NE(__glObj, nullptr);
    _global->setProperty("__probeJsb", se::Value(__jsbObj));
    _global->setProperty("__probeGl", se::Value(__glObj));
    EXPECT_TRUE(evalBool("__probeJsb === jsb && __probeGl === __gl"));
    EXPECT_TRUE(evalBool("__gl instanceof WebGLRenderingContext"));
    // The functions go on in their order.
    EXPECT_EQ(evalString("Object.keys(jsb).slice(0, 13).join()"),
              "garbageCollect,dumpNativePtrToSeObjectMap,loadImage,saveImageData,setDebugViewText,openDebugView,"
              "disableBatchGLCommandsToNative,openURL,copyTextToClipboard,setPreferredFramesPerSecond,showInputBox,"
              "hideInputBox,updateInputBoxRect");
    _engine->cleanup();
    EXPECT_EQ(__jsbObj, nullptr);
    EXPECT_EQ(__glObj, nullptr);
    SetUp();  // for TearDown
}

TEST_F(GlobalsTest, PerformanceNowHasMicrosecondSteps) {
    EXPECT_TRUE(evalBool("var t = performance.now(); t >= 0 && t < 60000 && Math.abs(t * 1000 - Math.round(t * 1000)) < 1e-6"));
}

TEST_F(GlobalsTest, InputBoxReceivesTheOptions) {
    eval("jsb.showInputBox({defaultValue: '', maxLength: 10, multiple: false})");
    EXPECT_TRUE(pellum2d::EditBox::isShown());
    const auto& plain = pellum2d::EditBox::getShowInfo();
    EXPECT_EQ(plain.maxLength, 10);
    EXPECT_EQ(plain.defaultValue, "");
    EXPECT_EQ(plain.confirmType, "");
    EXPECT_EQ(plain.inputType, "");
    EXPECT_EQ(plain.x + plain.y + plain.width + plain.height, 0);
    EXPECT_FALSE(plain.confirmHold);
    EXPECT_FALSE(plain.isMultiline);
    eval("jsb.hideInputBox()");
    EXPECT_FALSE(pellum2d::EditBox::isShown());

    // Keys found on the prototype count.
    eval("var proto = {confirmType: 'done'}; var o = Object.create(proto);"
         "o.defaultValue = 'name'; o.maxLength = 12.7; o.multiple = true; o.confirmHold = true; o.inputType = 'text';"
         "o.originX = 1; o.originY = 2; o.width = 300; o.height = 40.9; jsb.showInputBox(o)");
    const auto& full = pellum2d::EditBox::getShowInfo();
    EXPECT_EQ(full.defaultValue, "name");
    EXPECT_EQ(full.confirmType, "done");
    EXPECT_EQ(full.inputType, "text");
    EXPECT_EQ(full.maxLength, 12);
    EXPECT_EQ(full.x, 1);
    EXPECT_EQ(full.y, 2);
    EXPECT_EQ(full.width, 300);
    EXPECT_EQ(full.height, 40);
    EXPECT_TRUE(full.confirmHold);
    EXPECT_TRUE(full.isMultiline);
    eval("jsb.hideInputBox()");

    const struct { const char* options; const char* message; } failures[] = {
        {"{defaultValue: '', maxLength: 10, multiple: false, originX: '5'}", "originX is invalid!"},
        {"{defaultValue: '', maxLength: 10}", "multiple is invalid!"},
        {"{defaultValue: undefined, maxLength: 10, multiple: false}", "defaultValue is invalid!"},
        {"{defaultValue: '', maxLength: 10, multiple: false, height: null}", "height is invalid!"},
        {"'text'", "defaultValue is invalid!"},
    };
    for (const auto& f : failures) {
        auto out = capture([&] { eval(std::string("jsb.showInputBox(") + f.options + ")"); });
        EXPECT_NE(out.err.find(std::string("Function: JSB_showInputBox\n") + f.message), std::string::npos) << out.err;
        EXPECT_NE(out.err.find("Failed to invoke JSB_showInputBox"), std::string::npos);
        EXPECT_FALSE(pellum2d::EditBox::isShown()) << f.options;
    }
}

TEST_F(GlobalsTest, ExtendPropertyNeedsTheScriptClassSystem) {
    eval("var renderer = renderer || {}; renderer.Thing = function () {};");
    EXPECT_FALSE(jsb_set_extend_property("renderer", "Thing"));
    EXPECT_TRUE(evalBool("renderer.Thing.extend === undefined"));
    eval("var pm = {Class: {extend: function () {}}};");
    EXPECT_FALSE(jsb_set_extend_property("renderer", "Missing"));
    EXPECT_FALSE(jsb_set_extend_property("nowhere", "Thing"));
    EXPECT_TRUE(jsb_set_extend_property("renderer", "Thing"));
    EXPECT_TRUE(evalBool("renderer.Thing.extend === pm.Class.extend"));
}

// Loads finish through the application's scheduler; the tests drive it by hand.
class GlobalsImageLoadTest : public GlobalsTest {
protected:
    void SetUp() override {
        if (!pellum2d::Application::_scheduler) {
            pellum2d::Application::_scheduler = std::make_shared<pellum2d::Scheduler>();
        }
        GlobalsTest::SetUp();
    }

    // Runs the scheduler until cond holds or two seconds pass.
    template <typename F>
    bool pumpUntil(F&& cond) {
        for (int i = 0; i < 400; ++i) {
            pellum2d::Application::_scheduler->update(0);
            if (cond()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    std::string picture() { return std::string(PELLUM_SOURCE_DIR) + "/tests/js/images/img/rgba.png"; }
};

TEST_F(GlobalsImageLoadTest, TheCallbackSurvivesCollectionUntilItRuns) {
    eval("var got = null; jsb.loadImage('" + picture() + "', function (r) { got = r.width + 'x' + r.height; });");
    eval("jsb.garbageCollect();");
    ASSERT_TRUE(pumpUntil([&] { return evalString("String(got)") != "null"; }));
    EXPECT_EQ(evalString("got"), "2x2");
}

TEST_F(GlobalsImageLoadTest, LoadsOfACleanedUpEngineNeverCallBack) {
    eval("jsb.loadImage('" + picture() + "', function () { globalThis.oldEngineCalled = true; });");
    // The cleanup waits for the decoder, whose result then waits in the scheduler's queue.
    TearDown();
    SetUp();
    eval("var fresh = 0; jsb.loadImage('" + picture() + "', function () { fresh++; });");
    auto out = capture([&] {
        ASSERT_TRUE(pumpUntil([&] { return evalString("String(fresh)") == "1"; }));
        for (int i = 0; i < 5; ++i) {
            pellum2d::Application::_scheduler->update(0);
        }
    });
    // Calling the old engine's function would be reported as a released function object.
    EXPECT_EQ(out.out.find("released"), std::string::npos) << out.out;
    EXPECT_TRUE(evalBool("globalThis.oldEngineCalled === undefined && fresh === 1"));
}

// A picture the script drops goes back to the recycler when it is collected, the next load of
// its size takes it and still gives the same pixels, and the engine's cleanup frees the rest.
// An RGB picture also gives back its decoded bytes, once they are widened to RGBA.
TEST_F(GlobalsImageLoadTest, DroppedPixelsServeTheNextLoadAndGoAtCleanup) {
    constexpr int kSide = 512;
    std::vector<unsigned char> pixels(static_cast<size_t>(kSide) * kSide * 4);
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<unsigned char>(i * 13 + i / 2048);
    }
    pellum2d::Image source;
    ASSERT_TRUE(source.initWithRawData(pixels.data(), static_cast<ssize_t>(pixels.size()), kSide, kSide, 8));
    pellum2d::PixelBufferRecycler* recycler = pellum2d::PixelBufferRecycler::getInstance();
    const size_t rgba = pixels.size();
    const struct {
        const char* file;
        size_t given;  // what the first load gives back once collected
        std::string check;  // a pixel byte of the first load, where the format keeps it exactly
    } cases[] = {
        {"globals_recycled.png", rgba, "first[4001] === " + std::to_string(pixels[4001])},
        {"globals_recycled.jpg", rgba + rgba / 4 * 3, "first[4003] === 255"},
    };
    for (const auto& c : cases) {
        const std::string path = testing::TempDir() + c.file;
        ASSERT_TRUE(source.saveToFile(path, false)) << c.file;

        // The first load keeps a copy and drops the loaded array.
        eval("var first = null, second = null;"
             "jsb.loadImage('" + path + "', function (r) { first = new Uint8Array(r.data); });");
        ASSERT_TRUE(pumpUntil([&] { return evalBool("first !== null"); })) << c.file;
        ASSERT_TRUE(pumpUntil([&] {
            eval("jsb.garbageCollect();");
            return recycler->heldBytes() == c.given;
        })) << c.file << " " << recycler->heldBytes();
        eval("jsb.loadImage('" + path + "', function (r) { second = r.data; });");
        ASSERT_TRUE(pumpUntil([&] { return evalBool("second !== null"); })) << c.file;
        // The widened picture's decoded bytes were given back as soon as they were widened.
        EXPECT_EQ(recycler->heldBytes(), c.given - rgba) << c.file;
        EXPECT_TRUE(evalBool("(function () {"
                             "  if (second.length !== first.length || first.length !== " + std::to_string(rgba) + ") return false;"
                             "  for (var i = 0; i < first.length; i++) if (first[i] !== second[i]) return false;"
                             "  return " + c.check + ";"
                             "})()")) << c.file;

        // Still referenced at cleanup: freed with the isolate, and not kept afterwards.
        TearDown();
        EXPECT_EQ(recycler->heldBytes(), 0u) << c.file;
        SetUp();
        std::remove(path.c_str());
    }
}

TEST_F(GlobalsImageLoadTest, SaveImageDataRefusesShortData) {
    const std::string path = testing::TempDir() + "globals_short.png";
    std::remove(path.c_str());
    EXPECT_TRUE(evalBool("jsb.saveImageData(new Uint8Array(15), 2, 2, '" + path + "') === false"));
    EXPECT_FALSE(pellum2d::FileUtils::getInstance()->isFileExist(path));
    EXPECT_TRUE(evalBool("jsb.saveImageData(new Uint8Array(16), 2, 2, '" + path + "') === true"));
    EXPECT_TRUE(pellum2d::FileUtils::getInstance()->isFileExist(path));
    std::remove(path.c_str());
}

} // namespace
