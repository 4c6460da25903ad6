// The game draws before, while and after a web view, a video and an edit box are shown: a texture
// of known bytes drawn into a frame buffer and read back, and the renderer's name, at each stage.
// WebKit makes GL contexts of its own current while it sets up its first view; the game's
// context must stay its own and current. Run headless and in a window (test.json).
var dev = gfx.Device.getInstance(), keep = [];
var files = jsb.FileUtils.getInstance();
function readTexture() {
    var w = 4, h = 4, data = new Uint8Array(w * h * 4);
    for (var i = 0; i < w * h; i++) data.set([10, 200, 30, 255], i * 4);
    var tex = new gfx.Texture2D();
    tex.init(dev, {width: w, height: h, glInternalFormat: 0x1908, glFormat: 0x1908, glType: 0x1401, minFilter: 0,
                   magFilter: 0, mipFilter: -1, images: [data]});
    var fb = new gfx.FrameBuffer();
    fb.init(dev, w, h, {colors: [tex]});
    dev.setFrameBuffer(fb);
    var a = new Uint8Array(4);
    __gl.readPixels(1, 1, 1, 1, 0x1908, 0x1401, a);
    dev.setFrameBuffer(null);
    keep.push(tex, fb);
    return Array.prototype.slice.call(a).concat([__gl.getParameter(0x1F01) ? 'renderer' : 'no renderer']);
}
var want = JSON.stringify([10, 200, 30, 255, 'renderer']);
var view = null, player = null, frame = 0, seen = {};
jsb.onTextInput = function () {};
requestAnimationFrame(function tick() {
    frame++;
    if (frame === 5) seen.before = readTexture();
    if (frame === 6) {
        view = new jsb.WebView();
        view.setFrame(0, 0, 100, 80);
        view.loadFile('page.html');
        // Read inside the same frame, right after the view was made.
        seen.sameFrame = readTexture();
        player = new jsb.VideoPlayer();
        player.setFrame(120, 0, 80, 60);
        player.setVisible(true);
        player.setURL(files.getWritablePath() + 'quarters.mp4');
        player.play();
        jsb.showInputBox({defaultValue: 'abc', maxLength: -1, multiple: false, confirmType: 'done', inputType: 'text'});
    }
    if (frame === 40) seen.shown = readTexture();
    if (frame === 41) {
        view.destroy();
        player.destroy();
        jsb.hideInputBox();
    }
    if (frame === 60) {
        seen.after = readTexture();
        console.log('read back ' + JSON.stringify(seen));
        check(JSON.stringify(seen.before) === want, 'drawing works before the widgets');
        check(JSON.stringify(seen.sameFrame) === want, 'drawing works in the frame the web view is made');
        check(JSON.stringify(seen.shown) === want, 'drawing works while the widgets are shown');
        check(JSON.stringify(seen.after) === want, 'drawing works after they close');
        close();
        return;
    }
    requestAnimationFrame(tick);
});
