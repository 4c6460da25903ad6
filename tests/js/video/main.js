// The video player headless: a clip made by make_clip.py plays with its seven events in order,
// a decoded frame's colours come back from a texture, rows are padded as the platform's pixel
// buffers are, and sources that are damaged, too large, or not the game's own play nothing.
var files = jsb.FileUtils.getInstance();
var writable = files.getWritablePath();
var names = ['play', 'pause', 'stoped', 'ended', 'loadedmetadata', 'click', 'suspend'];
var pending = 0;
function started() { pending++; }
function finished() {
    if (--pending === 0) close();
}

function listen(player, log) {
    names.forEach(function (name) {
        player.addEventListener(name, function () {
            if (this !== player) log.push('this?');
            log.push(name);
        });
    });
}

function near(a, b, tolerance) { return Math.abs(a - b) <= tolerance; }

// The frame's B, G, R, A bytes uploaded into an RGBA texture, read back at a point.
function pixelOf(player, x, y) {
    var device = gfx.Device.getInstance();
    var width = player.getFrameWidth(), height = player.getFrameHeight();
    var texture = new gfx.Texture2D();
    texture.init(device, { width: width, height: height, glInternalFormat: 0x1908, glFormat: 0x1908, glType: 0x1401,
                           minFilter: 1, magFilter: 1, mipFilter: -1, images: [new Uint8Array(width * height * 4)] });
    player.pushFrameDataToTexture2D(texture);
    var frameBuffer = new gfx.FrameBuffer();
    frameBuffer.init(device, width, height, { colors: [texture] });
    device.setFrameBuffer(frameBuffer);
    var pixel = new Uint8Array(4);
    __gl.readPixels(x, y, 1, 1, 0x1908, 0x1401, pixel);
    device.setFrameBuffer(null);
    return Array.prototype.slice.call(pixel);
}

// The clip: ready, played, paused, sought, played to its end, stopped, clicked.
(function () {
    var player = new jsb.VideoPlayer();
    var log = [];
    listen(player, log);
    started();
    check(player.currentTime() === -1 && player.duration() === -1, 'no player before a source');
    player.play();
    // A new source stops the old one, loaded or not: "stoped" comes first.
    player.setURL('quarters.mp4.missing');
    player.setURL(writable + 'quarters.mp4');
    check(isNaN(player.duration()), 'the duration is unknown while loading');
    player.play();
    check(log.join() === 'stoped', 'play before setVisible(true) does nothing');
    player.setVisible(true);
    var step = 0;
    player.addEventListener('suspend', function () {
        log.push('suspend');
        check(near(player.duration(), 2, 0.05), 'the duration is read (' + player.duration() + ')');
        player.play();
        // Paused once the clock has run a while (however late this game's timers come).
        var running = setInterval(function () {
            if (!(player.currentTime() > 0.3)) return;
            clearInterval(running);
            player.pause();
            var t = player.currentTime();
            check(t > 0.3 && t < 2, 'the clock ran while playing (' + t + ')');
            player.getFrame();
            check(player.getFrameWidth() === 160 && player.getFrameHeight() === 120 &&
                  player.getVideoTexDataSize() === 160 * 120 * 4, 'a frame of 160x120 BGRA pixels is copied');
            check(player.getFrameChannel() === 7, 'the frame channel is 7');
            // B, G, R, A: red reads as 0,0,255, green as 0,255,0, blue as 255,0,0.
            var expected = [[40, 30, [0, 0, 255]], [120, 30, [0, 255, 0]], [40, 90, [255, 0, 0]], [120, 90, [255, 255, 255]]];
            expected.forEach(function (e) {
                var p = pixelOf(player, e[0], e[1]);
                check(near(p[0], e[2][0], 40) && near(p[1], e[2][1], 40) && near(p[2], e[2][2], 40) && p[3] === 255,
                      'the frame at ' + e[0] + ',' + e[1] + ' is ' + p.join(','));
            });
            player.seekTo(1.5);
            check(player.currentTime() === 1.5, 'seekTo moves the clock exactly (' + player.currentTime() + ')');
            player.play();
        }, 10);
    });
    player.addEventListener('ended', function () {
        log.push('ended');
        setTimeout(function () {
            check(player.currentTime() === 0, 'at the end the position goes back to 0 (' + player.currentTime() + ')');
            player.stop();
            player.stop();
            player.onPlayEvent(5);
            player.onPlayEvent(9);
            check(log.join() === 'stoped,loadedmetadata,suspend,play,pause,play,ended,stoped,click',
                  'the events in order: ' + log.join());
            player.destroy();
            player.destroy();
            player.play();
            finished();
        }, 100);
    });
})();

// A narrow clip: rows padded to a multiple of 64 bytes; a listener that throws stops nothing;
// a listener replaced by null is silent.
(function () {
    var player = new jsb.VideoPlayer();
    var log = [];
    started();
    player.addEventListener('play', function () { log.push('play'); throw new Error('thrown by a listener'); });
    player.addEventListener('ended', function () { log.push('ended'); });
    player.addEventListener('ended', null);
    player.addEventListener('suspend', function () {
        player.play();
        // The first frame copied tells the row length; the silent end shows as the clock back at 0
        // (while playing it reads above 0 from the start).
        var copied = false;
        var playing = setInterval(function () {
            if (!copied) {
                player.getFrame();
                copied = player.getFrameWidth() > 0;
                if (copied) {
                    check(player.getFrameWidth() === 112 && player.getFrameHeight() === 60,
                          'a 100 pixel wide frame is 112 pixels a row (' + player.getFrameWidth() + 'x' + player.getFrameHeight() + ')');
                }
            }
            if (player.currentTime() !== 0) return;
            clearInterval(playing);
            check(copied, 'a frame of the narrow clip was copied');
            check(log.join() === 'play', 'the thrown exception stopped nothing, and ended is silent: ' + log.join());
            player.destroy();
            finished();
        }, 10);
    });
    player.setVisible(true);
    player.setURL(writable + 'narrow.mp4');
})();

// Sources that play nothing or only what can be read. Those that play are done at their end;
// those that play nothing when nothing came for a while.
function source(url, expected, wait) {
    var player = new jsb.VideoPlayer();
    var log = [];
    listen(player, log);
    started();
    function done() {
        check(log.join() === expected, url + ': ' + log.join());
        player.destroy();
        finished();
    }
    if (/ended$/.test(expected)) player.addEventListener('ended', function () { log.push('ended'); setTimeout(done, 0); });
    else setTimeout(done, wait);
    player.setVisible(true);
    player.setURL(url);
    player.play();
}
// A damaged file fails to load (logged, no event beyond the play asked for).
source(writable + 'damaged.mp4', 'play', 1500);
// Too wide for the image decode limits: refused.
source(writable + 'huge.mkv', 'play', 1500);
// Cut short: what can be read plays, then it ends.
source(writable + 'truncated.mp4', 'play,loadedmetadata,suspend,ended');
// Not the game's (also through a link in its folder), or not a scheme the player reads.
source('file:///etc/hostname', 'play', 800);
source(writable + 'escape.mp4', 'play', 800);
source('rtmp://127.0.0.1/live', 'play', 800);
// Over HTTP from a local server.
source(files.getStringFromFile(writable + 'http_base.txt') + 'quarters.mp4', 'play,loadedmetadata,suspend,ended');
