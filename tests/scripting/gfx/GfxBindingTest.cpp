// The `gfx` classes as scripts see them: registration, the calling convention's error reports,
// the device's life cycle, and the hand-written buffer, uniform, frame-buffer and vertex-format
// functions checked against the native objects behind them.
#include "GfxScriptTestEnv.h"

namespace pellum2d {
namespace test {
namespace {

// Runs short scripts against the gfx classes and compares what they return with the state of the
// C++ objects behind them. nativeOf turns a script expression into its native pointer, evalBool
// and evalNumber bring script results back, and capture collects the error text that a rejected
// call prints. Variables made by one eval stay visible to later ones in the same test, so the
// order of the evals matters. Much of the state hangs on the single device, which script and C++
// both reach through getInstance, and some tests destroy it midway to see what the objects left
// behind still do.
class GfxBindingTest : public GfxScriptTest {};

TEST_F(GfxBindingTest, ClassesAndPrototypeChain) {
    EXPECT_TRUE(evalBool(
        "['GraphicsHandle', 'RenderTarget', 'RenderBuffer', 'VertexBuffer', 'Device', 'Texture',"
        " 'Program', 'Texture2D', 'IndexBuffer', 'FrameBuffer', 'VertexFormatNative']"
        ".every(function (n) { return typeof gfx[n] === 'function'; })"));
    // instanceof follows the prototype chain, so this one object proves three inheritance links at
    // once.
    EXPECT_TRUE(evalBool("var t = new gfx.Texture2D(); t instanceof gfx.Texture && t instanceof gfx.RenderTarget"
                         " && t instanceof gfx.GraphicsHandle"));
    // A constructed Texture2D has a native texture with the default size; Texture has no
    // script constructor, so its instances have none.
    EXPECT_EQ(evalNumber("new gfx.Texture2D().getWidth()"), 4);
    // getWidth is found through the prototype, so the call does reach the binding; it fails there
    // for want of a native object, prints a report and gives undefined instead of throwing.
    Captured p = capture([&] { EXPECT_TRUE(eval("new gfx.Texture().getWidth()").isUndefined()); });
    EXPECT_NE(p.err.find("js_gfx_Texture_getWidth : Invalid Native Object"), std::string::npos) << p.err;
}

TEST_F(GfxBindingTest, DeviceSingletonAndState) {
    // Strict equality holds only if repeated calls hand back the same script object, not a fresh
    // wrapper around the same device.
    EXPECT_TRUE(evalBool("gfx.Device.getInstance() === gfx.Device.getInstance()"));
    auto* device = renderer::DeviceGraphics::getInstance();
    EXPECT_EQ(nativeOf<renderer::DeviceGraphics>("gfx.Device.getInstance()"), device);
    EXPECT_TRUE(eval("gfx.Device.getInstance().getCapacity()").isUndefined());

    // The one-argument form takes a packed colour. The four-argument form below packs (255, 0, 0,
    // 255) to the same value, with 0xFF in the first and last byte.
    eval("gfx.Device.getInstance().setBlendColor(0xFF0000FF)");
    EXPECT_EQ(device->getNextState()->blendColor, 0xFF0000FFu);
    // Resets the colour to zero, so that the next check can't pass on the value left by the packed
    // form.
    eval("gfx.Device.getInstance().setBlendColor(0)");
    eval("gfx.Device.getInstance().setBlendColor(255, 0, 0, 255)");
    EXPECT_EQ(device->getNextState()->blendColor, 0xFF0000FFu);
}

TEST_F(GfxBindingTest, ArgumentErrorsReportAndYieldUndefined) {
    // Must run before the table: the cases use dev and fb, which this test doesn't declare itself.
    makeTarget();
    // Both buffers are constructed but not initialised, so the index buffer's count and bytes per
    // index are still zero when they are checked at the end.
    eval("var ib = new gfx.IndexBuffer(); var vb = new gfx.VertexBuffer();");
    // Every fragment in messages must occur in the error text, but their order is not checked.
    struct Case {
        const char* code;
        std::vector<std::string> messages;
    };
    const std::string failed = "[ERROR] Failed to invoke ";
    // Count messages are matched from "): " on, which leaves the text before it open. Functions
    // with several forms, such as setBlendColor, name no expected count. setBlendColor('red')
    // passes a legal number of arguments and still gets the count message, because no form accepts
    // a string.
    const Case cases[] = {
        {"ib.setCount('7')",
         {"Function: js_gfx_IndexBuffer_setCount\njs_gfx_IndexBuffer_setCount : Error processing arguments",
          failed + "js_gfx_IndexBuffer_setCount"}},
        {"ib.setCount()", {"): wrong number of arguments: 0, was expecting 1\n", failed + "js_gfx_IndexBuffer_setCount"}},
        {"gfx.VertexBuffer.prototype.getCount.call({})",
         {"js_gfx_VertexBuffer_getCount : Invalid Native Object", failed + "js_gfx_VertexBuffer_getCount"}},
        {"dev.setBlendColor(1, 2)", {"): wrong number of arguments: 2\n", failed + "js_gfx_DeviceGraphics_setBlendColor"}},
        {"dev.setBlendColor('red')", {"): wrong number of arguments: 1\n"}},
        {"dev.setVertexBuffer(0, fb, 0)", {"js_gfx_DeviceGraphics_setVertexBuffer : Error processing arguments"}},
        {"dev.setViewport(0, 0, 1)", {"): wrong number of arguments: 3, was expecting 4\n"}},
        {"vb.update(0)", {"): wrong number of arguments: 1, was expecting 2\n", failed + "js_gfx_VertexBuffer_update"}},
        {"vb.update('a', new Uint8Array(4))", {"Convert arg0 offset failed!"}},
        {"vb.update(0, 5)", {"arg1 isn't an object!"}},
        {"vb.update(0, [1, 2])", {"arg1 isn't a typed array!"}},
        {"vb.init(dev, null, 0)", {"): wrong number of arguments: 3, was expecting 5\n"}},
        {"dev.setUniform('u')", {"): wrong number of arguments: 1, was expecting 2\n"}},
        {"dev.clear()", {"): wrong number of arguments: 0, was expecting 1\n"}},
        {"fb.init(dev, 4, 4, 5)", {"options argument isn't an object!", failed + "js_gfx_FrameBuffer_init"}},
        {"fb.init(dev, 'w', 4, {})", {"js_gfx_FrameBuffer_init : Error processing arguments"}},
        {"new gfx.VertexFormatNative()", {"): wrong number of arguments: 0\n", failed + "js_gfx_VertexFormat_constructor"}},
        {"ib._bytesPerIndex = 'x'", {"Convert arg0 offset failed!"}},
        {"gfx.IndexBuffer.prototype.self.call({})", {"Function: js_gfx_IndexBuffer_self\n" + failed}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        se::Value result;
        // A var statement has no completion value of its own, so the trailing r is what makes eval
        // return the result of the call.
        Captured p = capture([&] { result = eval(std::string("var r = ") + c.code + "; r"); });
        // A constructor yields its object even when it reports an error, and an assignment yields
        // its right-hand side, so neither can be expected to give undefined. Only a leading "new "
        // counts: vb.update('a', new Uint8Array(4)) is still checked.
        if (std::string(c.code).find("new ") != 0 && std::string(c.code).find(" = ") == std::string::npos) {
            EXPECT_TRUE(result.isUndefined()) << result.toStringForce();
        }
        for (const std::string& m : c.messages) {
            EXPECT_NE(p.err.find(m), std::string::npos) << "missing: " << m << "\nin: " << p.err;
        }
    }
    // Nothing reached the native objects.
    auto* ib = nativeOf<renderer::IndexBuffer>("ib");
    // setCount('7') is refused, not coerced; a converted string would have left 7 here.
    EXPECT_EQ(ib->getCount(), 0u);
    EXPECT_EQ(ib->getBytesPerIndex(), 0u);
}

TEST_F(GfxBindingTest, DestroyedDeviceReportsInvalidNativeObject) {
    // d keeps the script object reachable after destroy, so the next call runs on a live wrapper
    // whose native device is gone.
    eval("var d = gfx.Device.getInstance(); gfx.Device.destroy();");
    se::Value result;
    Captured p = capture([&] { result = eval("d.setViewport(0, 0, 8, 8)"); });
    EXPECT_TRUE(result.isUndefined());
    EXPECT_NE(p.err.find("js_gfx_DeviceGraphics_setViewport : Invalid Native Object"), std::string::npos) << p.err;

    // A later getInstance makes a new device with its own script object.
    EXPECT_TRUE(evalBool("var d2 = gfx.Device.getInstance(); d2 !== d && d2.getDrawCalls() === 0"));
    EXPECT_EQ(nativeOf<renderer::DeviceGraphics>("d2"), renderer::DeviceGraphics::getInstance());
}

// Textures and buffers outlive a destroyed device: their uploads still land, reach no freed
// device and make no new one; a later device takes them as they are.
TEST_F(GfxBindingTest, ResourcesStayUsableAfterTheDeviceIsDestroyed) {
    // After destroy, updateNative first fills the 2x2 texture with zeros, so the red found later
    // must come from updateImage. The sub-image array is a header of eight 32-bit values, 32 bytes
    // in all, followed by the pixels: x, y, width and height are all 1, and the last value
    // declares 4 pixel bytes. That gives 32 + 4 = 36 bytes, with the blue pixel written at byte
    // 32.
    eval(R"(
        var dev = gfx.Device.getInstance();
        var tex = new gfx.Texture2D();
        var ok = tex.init(dev, { width: 2, height: 2, images: [new Uint8Array(16)], glInternalFormat: 0x1908,
                                 glFormat: 0x1908, glType: 0x1401, mipFilter: -1 });
        var ib = new gfx.IndexBuffer();
        ib.init(dev, 0x1403, 0x88E4, new Uint16Array([0, 1, 2]), 3);
        gfx.Device.destroy();

        var red = new Uint8Array(16);
        for (var i = 0; i < 16; i += 4) red.set([255, 0, 0, 255], i);
        tex.updateNative({ width: 2, height: 2, images: [new Uint8Array(16)], glInternalFormat: 0x1908,
                           glFormat: 0x1908, glType: 0x1401, mipFilter: -1 });
        tex.updateImage({ image: red, width: 2, height: 2, level: 0 });
        var blue = new Uint8Array(36);
        new Uint32Array(blue.buffer, 0, 8).set([1, 1, 1, 1, 0, 0, 0, 4]);
        blue.set([0, 0, 255, 255], 32);
        tex.updateSubImageNative(blue);
        ib.update(0, new Uint16Array([2, 1, 0, 2, 1, 0]));
    )");
    EXPECT_TRUE(evalBool("ok"));
    // getExistingInstance has to be used here, because getInstance would itself create a device
    // and hide whether an upload had done so.
    EXPECT_EQ(renderer::DeviceGraphics::getExistingInstance(), nullptr);
    // The buffer was made with three indices and then updated with six, so the count follows the
    // uploaded data: 12 bytes at 2 bytes per index.
    EXPECT_EQ(evalNumber("ib._numIndices"), 6);

    auto* tex = nativeOf<renderer::Texture2D>("tex");
    ASSERT_NE(tex, nullptr);
    // With no device left to bind a frame buffer, plain GL calls attach the texture to a temporary
    // one for reading back.
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex->getHandle(), 0);
    EXPECT_TRUE(near(readPixel(0, 0), {255, 0, 0, 255}));
    // Only (1, 1) was covered by the 1x1 sub-image; (0, 0) above keeps the red of the full upload.
    EXPECT_TRUE(near(readPixel(1, 1), {0, 0, 255, 255}));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);

    // A new device, and the old resources keep working beside it.
    EXPECT_TRUE(evalBool("var dev2 = gfx.Device.getInstance(); dev2 !== dev && dev2.getDrawCalls() === 0"));
    eval("tex.updateImage({ image: red, width: 2, height: 2, level: 0 }); ib.update(0, new Uint16Array([0, 1, 2]));");
    // The uploads must leave the new device in place as the current one, neither replacing nor
    // dropping it.
    EXPECT_EQ(renderer::DeviceGraphics::getExistingInstance(), nativeOf<renderer::DeviceGraphics>("dev2"));
}

TEST_F(GfxBindingTest, IndexBufferFieldsAndFormat) {
    // Six 16-bit indices make 12 bytes at 2 bytes per index, the figures checked below.
    eval("var dev = gfx.Device.getInstance(); var ib = new gfx.IndexBuffer();"
         "ib.init(dev, 0x1403, 0x88E8, new Uint16Array([0, 1, 2, 2, 3, 0]), 6);");
    EXPECT_TRUE(evalBool("ib.getCount() === 6 && ib.getBytes() === 12 && ib._bytesPerIndex === 2 &&"
                         " ib._format === 0x1403 && ib._usage === 0x88E8 && ib.getUsage() === 0x88E8"));
    // The format field alone changes: bytes and bytes per index stay.
    eval("ib.setFormat(5125)");
    EXPECT_TRUE(evalBool("ib._format === 5125 && ib.getBytes() === 12 && ib._bytesPerIndex === 2"));
    // The fields are set independently and not checked against each other: 4 bytes per index is
    // accepted next to a format that reads back as UINT8.
    eval("ib._numIndices = 3; ib._bytesPerIndex = 4; ib._usage = 0x88E0; ib._format = 0x1401;");
    auto* ib = nativeOf<renderer::IndexBuffer>("ib");
    EXPECT_EQ(ib->getCount(), 3u);
    EXPECT_EQ(ib->getBytesPerIndex(), 4u);
    EXPECT_EQ(ib->getUsage(), renderer::Usage::STREAM);
    EXPECT_EQ(ib->getFormat(), renderer::IndexFormat::UINT8);
    // self() gives the native address as a script number. A double holds integers exactly up to
    // 2^53, so the comparison is exact for addresses below that.
    EXPECT_EQ(evalNumber("ib.self()"), static_cast<double>(reinterpret_cast<uintptr_t>(ib)));
    // Read-only: assigning _bytes does not reach the buffer.
    eval("ib._bytes = 99");
    EXPECT_EQ(ib->getBytes(), 12u);
}

TEST_F(GfxBindingTest, VertexBufferDataCallbackAndFields) {
    // One vertex is two 4-byte floats, 8 bytes, so three vertices need 24 bytes even though init
    // gets null for the data.
    eval(R"(
        var dev = gfx.Device.getInstance();
        var fmt = new gfx.VertexFormatNative([{ name: 'a_position', type: 0x1406, num: 2 }]);
        var vb = new gfx.VertexBuffer();
        vb.init(dev, fmt, 0x88E4, null, 3);
        var data = new Float32Array([1, 2, 3, 4, 5, 6]);
    )");
    // Goes the opposite way, from the number back to a pointer, and the next check confirms it is
    // the object nativeOf finds.
    auto* vb = reinterpret_cast<renderer::VertexBuffer*>(static_cast<uintptr_t>(evalNumber("vb.self()")));
    ASSERT_EQ(vb, nativeOf<renderer::VertexBuffer>("vb"));
    EXPECT_EQ(vb->getBytes(), 24u);
    EXPECT_EQ(evalNumber("vb._bytes"), 24);

    // Starts at a value that no result here has, so the zero checked below must have been written
    // by the callback.
    size_t bytes = 77;
    EXPECT_EQ(vb->getFetchDataCallback()(&bytes), nullptr);  // no _data yet
    EXPECT_EQ(bytes, 0u);
    eval("vb._data = data;");
    // The callback looks up _data when it is called, not when the buffer is made, so data assigned
    // after init is found: six floats, 24 bytes, the last one 6.
    uint8_t* fetched = vb->getFetchDataCallback()(&bytes);
    ASSERT_NE(fetched, nullptr);
    EXPECT_EQ(bytes, 24u);
    EXPECT_EQ(reinterpret_cast<float*>(fetched)[5], 6.0f);

    eval("vb._numVertices = 2; vb._usage = 0x88E8;");
    EXPECT_EQ(vb->getCount(), 2u);
    EXPECT_EQ(vb->getUsage(), renderer::Usage::DYNAMIC);
    // Reading _format gives undefined although init received a format; the field is useful only
    // for assignment.
    EXPECT_TRUE(evalBool("vb._numVertices === 2 && vb._usage === 0x88E8 && vb._format === undefined"));

    // _format takes the wrapper object whose _nativeObj is the native format.
    auto* other = nativeOf<renderer::VertexFormat>(
        "var fmt2 = new gfx.VertexFormatNative([{ name: 'a_uv0', type: 0x1406, num: 2 }]); fmt2");
    eval("vb._format = { _nativeObj: fmt2 };");
    EXPECT_EQ(vb->getFormat(), other);
    // A number can't hold a _nativeObj, so the assignment is reported and the buffer keeps its
    // previous format.
    Captured p = capture([&] { eval("vb._format = 5;"); });
    EXPECT_NE(p.err.find("Convert arg0 offset failed!"), std::string::npos);
    EXPECT_EQ(vb->getFormat(), other);

    // update uploads from a typed array at an offset.
    eval("vb.update(0, data)");
    EXPECT_EQ(vb->getBytes(), 24u);
}

TEST_F(GfxBindingTest, FetchCallbackOutlivesItsScriptObjectSafely) {
    // _data holds four 16-bit values, so the callback has 8 bytes to hand out while the script
    // object lives.
    eval("var dev = gfx.Device.getInstance(); var ib = new gfx.IndexBuffer();"
         "ib.init(dev, 0x1403, 0x88E4, null, 0); ib._data = new Uint16Array(4);");
    auto* ib = nativeOf<renderer::IndexBuffer>("ib");
    ib->retain();  // native code keeps the buffer past its script object
    // Fetched while the script object still exists, so that the same callback can be called before
    // and after collection.
    renderer::IndexBuffer::FetchDataCallback fetch = ib->getFetchDataCallback();
    size_t bytes = 0;
    EXPECT_NE(fetch(&bytes), nullptr);
    EXPECT_EQ(bytes, 8u);
    eval("ib = null;");
    // The script object has to be collected before the next check, since a live one would still
    // supply its _data.
    for (int i = 0; i < 3; ++i) _engine->garbageCollect();
    // Once the script object is gone, the callback must answer null and zero bytes, not a pointer
    // into collected memory.
    EXPECT_EQ(fetch(&bytes), nullptr);
    EXPECT_EQ(bytes, 0u);
    // Balances the retain above and comes last, because it may free the buffer.
    ib->release();
}

TEST_F(GfxBindingTest, SetUniformByValueKind) {
    eval("var dev = gfx.Device.getInstance();");
    auto* device = renderer::DeviceGraphics::getInstance();
    // The last three values, a string, null and a plain object, are of kinds that setUniform drops
    // without storing anything.
    eval("dev.setUniform('u_f', 0.25); dev.setUniform('u_b', true);"
         "dev.setUniform('u_m', new Float32Array(16)); dev.setUniform('u_i', new Int32Array([7, 8]));"
         "dev.setUniform('u_s', 'text'); dev.setUniform('u_n', null); dev.setUniform('u_o', {});");
    // The device files uniforms under a hash of their name, so native lookups must hash the same
    // string the script passed.
    const auto* f = device->getUniform(renderer::nameHash("u_f"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->bytes, sizeof(float));
    // 0.25 is exact in binary floating point, so plain equality is enough after the trip through a
    // script double.
    EXPECT_EQ(*static_cast<float*>(f->value), 0.25f);
    const auto* b = device->getUniform(renderer::nameHash("u_b"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->elementType, renderer::UniformElementType::INT);
    // Booleans are stored as a 32-bit integer, here 1, not as a float.
    EXPECT_EQ(*static_cast<int32_t*>(b->value), 1);
    const auto* m = device->getUniform(renderer::nameHash("u_m"));
    ASSERT_NE(m, nullptr);
    // Sixteen floats of 4 bytes make 64 bytes, and the array is stored as one value, so count is
    // 1.
    EXPECT_EQ(m->bytes, 64u);
    EXPECT_EQ(m->count, 1u);
    EXPECT_EQ(m->elementType, renderer::UniformElementType::FLOAT);
    const auto* i = device->getUniform(renderer::nameHash("u_i"));
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->bytes, 8u);
    EXPECT_EQ(i->elementType, renderer::UniformElementType::FLOAT);  // whatever the array's type
    for (const char* ignored : {"u_s", "u_n", "u_o"}) {
        EXPECT_EQ(device->getUniform(renderer::nameHash(ignored)), nullptr) << ignored;
    }
}

TEST_F(GfxBindingTest, FrameBufferOptions) {
    // colors takes any render target, here a texture next to a render buffer. depth: 5 isn't an
    // object, yet init still returns true and simply leaves the depth buffer unset.
    eval(R"(
        var dev = gfx.Device.getInstance();
        var rt0 = new gfx.Texture2D(); rt0.init(dev, { width: 8, height: 8 });
        var rt1 = gfx.RenderBuffer.create(dev, 0x8056, 8, 8);
        var ds = new gfx.RenderBuffer(); ds.init(dev, 0x88F0, 8, 8);
        var two = new gfx.FrameBuffer();
        var okTwo = two.init(dev, 8, 8, { colors: [rt0, rt1], depthStencil: ds, depth: 5 });
        var none = new gfx.FrameBuffer();
        none.init(dev, 8, 8, { colors: [] });
        var holes = new gfx.FrameBuffer();
        holes.init(dev, 8, 8, { colors: [rt0, 'x', null] });
    )");
    EXPECT_TRUE(evalBool("okTwo === true && rt1 instanceof gfx.RenderBuffer && rt1.getHandle() !== 0"));
    auto* two = nativeOf<renderer::FrameBuffer>("two");
    ASSERT_EQ(two->getColorBuffers().size(), 2u);
    EXPECT_EQ(two->getColorBuffers()[0], nativeOf<renderer::RenderTarget>("rt0"));
    EXPECT_EQ(two->getColorBuffers()[1], nativeOf<renderer::RenderTarget>("rt1"));
    EXPECT_EQ(two->getDepthStencilBuffer(), nativeOf<renderer::RenderTarget>("ds"));
    EXPECT_EQ(two->getDepthBuffer(), nullptr);
    // An empty colors array is accepted and gives a frame buffer with no colour attachments.
    EXPECT_TRUE(nativeOf<renderer::FrameBuffer>("none")->getColorBuffers().empty());
    const auto& holes = nativeOf<renderer::FrameBuffer>("holes")->getColorBuffers();
    // Entries that aren't render targets keep their slot as null, so the position in the script
    // array stays the attachment index.
    ASSERT_EQ(holes.size(), 3u);
    EXPECT_NE(holes[0], nullptr);
    EXPECT_EQ(holes[1], nullptr);
    EXPECT_EQ(holes[2], nullptr);
}

TEST_F(GfxBindingTest, VertexFormatNormalizeCarriesOver) {
    // The entry 7 is no object and is skipped, leaving three elements: 4 + 4 + 2 * 4 = 16 bytes
    // per vertex.
    eval(R"(
        var dev = gfx.Device.getInstance();
        var fmt = new gfx.VertexFormatNative([
            { name: 'a', type: 0x1401, num: 4, normalize: true },
            { name: 'b', type: 0x1401, num: 4 },
            7,
            { name: 'c', type: 0x1406, num: 2, normalize: false }
        ]);
        var vb = new gfx.VertexBuffer();
        vb.init(dev, fmt, 0x88E4, null, 1);
    )");
    auto* format = nativeOf<renderer::VertexFormat>("fmt");
    ASSERT_NE(format, nullptr);
    // Compares pointers: the vertex buffer refers to the script's own native format, not to a
    // copy.
    EXPECT_EQ(nativeOf<renderer::VertexBuffer>("vb")->getFormat(), format);
    ASSERT_EQ(format->getNames().size(), 3u);
    EXPECT_TRUE(format->getElement(renderer::nameHash("a"))->normalize);
    // b has no normalize key and still comes out true, like a before it; c needs an explicit false
    // to turn it off.
    EXPECT_TRUE(format->getElement(renderer::nameHash("b"))->normalize);
    EXPECT_FALSE(format->getElement(renderer::nameHash("c"))->normalize);
    EXPECT_EQ(format->getBytes(), 16);

    // Anything but an array gives an empty format; the wrong count gives none; _ctor runs.
    EXPECT_EQ(nativeOf<renderer::VertexFormat>("new gfx.VertexFormatNative(5)")->getBytes(), 0);
    // The extra argument makes the constructor print a count error, which capture keeps out of the
    // test output. The _ctor hook must run once all the same. It is set on the shared prototype,
    // so formats built after this point would call it too.
    capture([&] {
        EXPECT_TRUE(evalBool("var called = 0; gfx.VertexFormatNative.prototype._ctor = function () { called++; };"
                             "new gfx.VertexFormatNative([], 1); called === 1"));
    });
}

} // namespace
} // namespace test
} // namespace pellum2d
