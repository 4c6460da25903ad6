// For the window test: each frame paints 32 coloured strips through the scissor rectangle and
// leaves the scissor test on around the last one, as a game may.
(function () {
    var SCISSOR_TEST = 0x0C11, COLOR_BUFFER_BIT = 0x4000;
    var ratio = jsb.Device.getDevicePixelRatio();
    var width = window.innerWidth * ratio, height = window.innerHeight * ratio;
    function onFrame() {
        __gl.enable(SCISSOR_TEST);
        var strip = Math.ceil(width / 32);
        for (var i = 0; i < 32; i++) {
            __gl.scissor(i * strip, 0, strip, height);
            __gl.clearColor(i / 31, 1 - i / 31, (i % 4) / 3, 1);
            __gl.clear(COLOR_BUFFER_BIT);
        }
        __gl.scissor(0, 0, 4, 4);
        requestAnimationFrame(onFrame);
    }
    requestAnimationFrame(onFrame);
})();
