// Bound methods and properties called on receivers of another class are refused with the
// binding's "Invalid Native Object" error and give undefined; the program goes on.
(function () {
    var device = gfx.Device.getInstance();
    var tex = __gl.createTexture();
    var bridge = new JavaScriptObjCBridge();
    var indices = new gfx.IndexBuffer();
    var vertices = new gfx.VertexBuffer();
    var texture = new gfx.Texture2D();
    var frameBuffer = new gfx.FrameBuffer();
    var webView = new jsb.WebView();
    var videoPlayer = new jsb.VideoPlayer();
    var cases = [
        ['FileUtils method on a bridge', function () {
            return jsb.FileUtils.prototype.getStringFromFile.call(bridge, 'main.js');
        }],
        ['FrameBuffer.destroy on a GL texture', function () { return gfx.FrameBuffer.prototype.destroy.call(tex); }],
        ['Device.draw on an index buffer', function () { return gfx.Device.prototype.draw.call(indices, 0, 3); }],
        ['VertexBuffer.update on a GL texture', function () {
            return gfx.VertexBuffer.prototype.update.call(tex, 0, new Uint8Array(64));
        }],
        ['VertexBuffer.update on an index buffer', function () {
            return gfx.VertexBuffer.prototype.update.call(indices, 0, new Uint8Array(64));
        }],
        ['Texture2D.getWidth on a frame buffer', function () {
            return gfx.Texture2D.prototype.getWidth.call(frameBuffer);
        }],
        ['GraphicsHandle.getHandle on a bridge', function () {
            return gfx.GraphicsHandle.prototype.getHandle.call(bridge);
        }],
        ['bridge method on the device', function () {
            return JavaScriptObjCBridge.prototype.callStaticMethod.call(device, 'A', 'b');
        }],
        ['FileUtils method on a plain object', function () {
            return jsb.FileUtils.prototype.isFileExist.call({}, 'main.js');
        }],
        ['VideoPlayer method on a web view', function () {
            return jsb.VideoPlayer.prototype.play.call(webView);
        }],
        ['WebView method on a video player', function () {
            return jsb.WebView.prototype.canGoBack.call(videoPlayer);
        }],
        ['VideoPlayer.destroy on a plain object', function () {
            return jsb.VideoPlayer.prototype.destroy.call({});
        }]
    ];
    cases.forEach(function (c) {
        var result = 'threw';
        try { result = c[1](); } catch (e) { result = 'threw ' + e; }
        check(result === undefined, c[0] + ' gives undefined (' + result + ')');
    });
    // Accessors refuse foreign receivers too.
    check(Reflect.get(gfx.VertexBuffer.prototype, '_bytes', indices) === undefined,
          'VertexBuffer _bytes read through an index buffer gives undefined');
    Reflect.set(gfx.IndexBuffer.prototype, '_usage', 5, vertices);
    check(vertices.getUsage() !== 5, 'IndexBuffer _usage written through a vertex buffer changes nothing');

    // A script subclass is still an instance of its native class.
    class MyBuffer extends gfx.IndexBuffer {}
    var sub = new MyBuffer();
    check(sub.getCount() === 0 && gfx.GraphicsHandle.prototype.getHandle.call(sub) === 0,
          'a script subclass is an instance of its native class and of the base classes');
    // The real receivers still work.
    check(typeof jsb.FileUtils.getInstance().getStringFromFile('main.js') === 'string', 'FileUtils method on its own instance');
    check(indices.getCount() === 0, 'IndexBuffer method on its own instance');
    // Only destroy() frees these two.
    webView.destroy();
    videoPlayer.destroy();
    console.log('PASS receivers done');
})();
