// Resizes and rotations tell scripts the size the view really has.
(function () {
    var limit = __gl.getParameter(0x84E8);  // MAX_RENDERBUFFER_SIZE
    var scale = jsb.Device.getDevicePixelRatio();
    var sizes = [];
    jsb.onResize = function (size) {
        sizes.push([size.width, size.height]);
        console.log('resized to ' + size.width + 'x' + size.height);
    };
    var frames = 0;
    var previousTick = window.gameTick;
    window.gameTick = function (ms) {
        previousTick(ms);
        if (++frames !== 11) return;
        var clamped = sizes[0];
        check(clamped[0] === Math.floor(limit / scale) * scale && clamped[1] === 300 * scale,
              'a resize past the GL limit is clamped to it (' + clamped + ', limit ' + limit + ')');
        var landscape = sizes[2], faceUp = sizes[3], portrait = sizes[4];
        check(landscape[0] === 400 * scale && landscape[1] === 300 * scale, 'landscape reports a landscape size (' + landscape + ')');
        check(faceUp[0] === landscape[0] && faceUp[1] === landscape[1], 'face up keeps it (' + faceUp + ')');
        check(portrait[0] === 300 * scale && portrait[1] === 400 * scale, 'portrait reports a portrait size (' + portrait + ')');
        check(sizes[5][0] === 200 * scale && sizes[5][1] === 300 * scale, 'an ordinary resize is reported as asked');
        var pixel = new Uint8Array(4);
        __gl.clearColor(0, 1, 0, 1);
        __gl.clear(0x4000);
        __gl.readPixels(200 * scale - 1, 300 * scale - 1, 1, 1, 0x1908, 0x1401, pixel);
        check(pixel[1] === 255, 'the view has that size');
        console.log('PASS resize done');
    };
})();
