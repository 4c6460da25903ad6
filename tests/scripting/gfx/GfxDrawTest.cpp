// Scripts drive the graphics device end to end through `gfx`: a frame buffer over a texture,
// a vertex format and buffer, a program, clears, draws and texture uploads; the pixels are
// read back natively.
#include "GfxScriptTestEnv.h"

namespace pellum2d {
namespace test {
namespace {

// Fills one XY_Color-like buffer: two floats of position and four bytes of colour per vertex.
const char* kQuadScript = R"(
    function quadBytes(x0, y0, x1, y1, rgba) {
        var pts = [[x0, y0], [x1, y0], [x1, y1], [x0, y0], [x1, y1], [x0, y1]];
        var bytes = new Uint8Array(pts.length * 12);
        var view = new DataView(bytes.buffer);
        pts.forEach(function (p, i) {
            view.setFloat32(i * 12, p[0], true);
            view.setFloat32(i * 12 + 4, p[1], true);
            for (var c = 0; c < 4; ++c) view.setUint8(i * 12 + 8 + c, rgba[c]);
        });
        return bytes;
    }
    var format = new gfx.VertexFormatNative([
        { name: 'a_position', type: 0x1406, num: 2 },
        { name: 'a_color', type: 0x1401, num: 4, normalize: true }
    ]);
    var program = new gfx.Program();
    program.init(dev,
        'attribute vec2 a_position; attribute vec4 a_color; varying vec4 v_color;' +
        'void main() { gl_Position = vec4(a_position, 0.0, 1.0); v_color = a_color; }',
        'precision mediump float; varying vec4 v_color; uniform float u_scale;' +
        'void main() { gl_FragColor = vec4(v_color.rgb * u_scale, v_color.a); }');
    program.link();
    function drawQuad(x0, y0, x1, y1, rgba, scale) {
        var vb = new gfx.VertexBuffer();
        vb.init(dev, format, 0x88E4, quadBytes(x0, y0, x1, y1, rgba), 6);
        dev.setCullMode(0);
        dev.setPrimitiveType(4);
        dev.setVertexBuffer(0, vb, 0);
        dev.setProgram(program);
        dev.setUniform('u_scale', scale);
        dev.draw(0, 6);
        return vb;
    }
)";

class GfxDrawTest : public GfxScriptTest {};

TEST_F(GfxDrawTest, ScriptDrawsIntoItsFrameBuffer) {
    makeTarget();
    eval(kQuadScript);
    eval("dev.clear({ color: [0, 0, 1, 1] }); dev.resetDrawCalls();"
         "var vb = drawQuad(-1, -1, 0, 1, [255, 0, 0, 255], 1.0);");

    EXPECT_TRUE(near(readPixel(16, 32), {255, 0, 0, 255}));
    EXPECT_TRUE(near(readPixel(48, 32), {0, 0, 255, 255}));
    EXPECT_EQ(evalNumber("dev.getDrawCalls()"), 1);
    EXPECT_EQ(evalNumber("vb.getCount()"), 6);
    EXPECT_EQ(evalNumber("vb.getBytes()"), 72);
    EXPECT_EQ(evalNumber("fb.getWidth() * 1000 + fb.getHeight()"), 64064);

    // A uniform set from script reaches the draw: half-bright green on the right half.
    eval("drawQuad(0, -1, 1, 1, [0, 255, 0, 255], 0.5);");
    EXPECT_TRUE(near(readPixel(48, 32), {0, 128, 0, 255}, 4));
    EXPECT_TRUE(near(readPixel(16, 32), {255, 0, 0, 255}));
}

TEST_F(GfxDrawTest, ClearOptions) {
    makeTarget();
    struct Case {
        const char* options;
        RGBA expected;
        const char* message;  // on standard error, or null
    };
    const Case cases[] = {
        {"{ color: [0, 1, 0, 1] }", {0, 255, 0, 255}, nullptr},
        {"{}", {0, 255, 0, 255}, nullptr},                          // flags 0: nothing cleared
        {"{ depth: 0.5 }", {0, 255, 0, 255}, nullptr},              // depth only
        {"{ color: [1, 0, 0] }", {0, 0, 0, 255}, nullptr},          // not four: opaque black
        {"{ color: [1, 'x', 1, 0.5] }", {255, 0, 255, 128}, nullptr},  // non-numbers keep black's
        {"{ color: 3 }", {0, 0, 0, 255}, "Invalid clear color flag!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        eval("dev.clear({ color: [0, 1, 0, 1] });");
        Captured p = capture([&] { eval(std::string("dev.clear(") + c.options + ")"); });
        EXPECT_TRUE(near(readPixel(10, 10), c.expected));
        if (c.message) {
            EXPECT_NE(p.err.find(c.message), std::string::npos) << p.err;
        } else {
            EXPECT_EQ(p.err, "");
        }
    }
}

TEST_F(GfxDrawTest, TextureUploadsFromScript) {
    makeTarget();
    eval(R"(
        var tex = new gfx.Texture2D();
        var green = new Uint8Array(4 * 4 * 4);
        for (var i = 0; i < 16; ++i) green.set([0, 255, 0, 255], i * 4);
        var ok = tex.init(dev, { width: 4, height: 4, images: [green], glInternalFormat: 0x1908,
                                 glFormat: 0x1908, glType: 0x1401, mipFilter: -1 });
        var texFb = new gfx.FrameBuffer();
        texFb.init(dev, 4, 4, { colors: [tex] });
        function subImage(x, y, w, h, declared, pixelBytes, rgba) {
            var arr = new Uint8Array(32 + pixelBytes);
            new Uint32Array(arr.buffer, 0, 8).set([x, y, w, h, 0, 0, 0, declared]);
            for (var i = 0; i < pixelBytes; i += 4) arr.set(rgba, 32 + i);
            return arr;
        }
    )");
    EXPECT_TRUE(evalBool("ok && tex.getWidth() === 4 && tex.getTarget() === 0x0DE1"));

    // A 2x2 red rectangle at (1, 1).
    Captured p = capture([&] { eval("tex.updateSubImageNative(subImage(1, 1, 2, 2, 16, 16, [255, 0, 0, 255]))"); });
    EXPECT_EQ(p.out, "");
    eval("dev.setFrameBuffer(texFb)");
    EXPECT_TRUE(near(readPixel(1, 1), {255, 0, 0, 255}));
    EXPECT_TRUE(near(readPixel(2, 2), {255, 0, 0, 255}));
    EXPECT_TRUE(near(readPixel(0, 0), {0, 255, 0, 255}));
    EXPECT_TRUE(near(readPixel(3, 3), {0, 255, 0, 255}));

    // Declared sizes beyond the array's real bytes upload nothing and say so.
    const char* oversized[] = {
        "subImage(0, 0, 2, 2, 64, 16, [0, 0, 255, 255])",  // header claims more pixels than given
        "subImage(0, 0, 4, 4, 16, 16, [0, 0, 255, 255])",  // rectangle needs more than declared
        "new Uint8Array(20)",                               // shorter than the header
    };
    for (const char* arg : oversized) {
        SCOPED_TRACE(arg);
        p = capture([&] { eval(std::string("tex.updateSubImageNative(") + arg + ")"); });
        EXPECT_NE(p.out.find("E/renderer"), std::string::npos) << p.out;
        EXPECT_TRUE(near(readPixel(0, 0), {0, 255, 0, 255}));
    }

    // A whole level whose image is shorter than its size says is refused too.
    p = capture([&] {
        eval("tex.updateImage({ image: new Uint8Array(8), width: 4, height: 4, level: 0 })");
    });
    EXPECT_NE(p.out.find("E/renderer"), std::string::npos) << p.out;
    EXPECT_TRUE(near(readPixel(3, 3), {0, 255, 0, 255}));

    // And a full one replaces the level.
    eval("var blue = new Uint8Array(64); for (var i = 0; i < 16; ++i) blue.set([0, 0, 255, 255], i * 4);"
         "tex.updateImage({ image: blue, width: 4, height: 4, level: 0 });");
    EXPECT_TRUE(near(readPixel(3, 3), {0, 0, 255, 255}));
}

} // namespace
} // namespace test
} // namespace pellum2d
