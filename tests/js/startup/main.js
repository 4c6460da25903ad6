// Start-up as the scripts see it: the bridge class name, the search order of the file
// service (writable update/, then the game root, then gameres/), the window size in points,
// the view's framebuffer behind a null framebuffer binding, and a frame tick of increasing
// milliseconds.
check(OcClassName === 'GameManager', 'OcClassName is GameManager');
check(probeSource === 'update', 'the adapter was loaded from update/');
require('probe.js');
check(window.probeFrom === 'update', 'update/ comes before the root and gameres/');
require('rootandres.js');
check(window.rootAndResFrom === 'root', 'the root comes before gameres/');
require('resonly.js');
check(window.resOnlyFrom === 'gameres', 'gameres/ is searched');
check(window.innerWidth === 320 && window.innerHeight === 480, 'window size in points: ' + window.innerWidth + 'x' + window.innerHeight);

(function () {
    var FRAMEBUFFER = 0x8D40, COLOR_BUFFER_BIT = 0x4000, RGBA = 0x1908, UNSIGNED_BYTE = 0x1401;
    __gl.bindFramebuffer(FRAMEBUFFER, null);
    __gl.clearColor(0, 1, 0, 1);
    __gl.clear(COLOR_BUFFER_BIT);
    var pixel = new Uint8Array(4);
    __gl.readPixels(500, 700, 1, 1, RGBA, UNSIGNED_BYTE, pixel);
    check(pixel[0] === 0 && pixel[1] === 255 && pixel[2] === 0,
          'a null framebuffer is the view\'s: ' + Array.prototype.join.call(pixel));
})();

var ticks = [];
var previousTick = window.gameTick;
window.gameTick = function (ms) {
    ticks.push(ms);
    previousTick(ms);
    if (ticks.length === 15) {
        var increasing = ticks.every(function (t, i) { return typeof t === 'number' && (i === 0 || t > ticks[i - 1]); });
        check(increasing, 'gameTick receives increasing milliseconds: ' + ticks.slice(0, 3).join(', ') + ' ...');
        check(ticks[0] >= 0 && ticks[14] < 60000, 'milliseconds since the engine started');
    }
};
