// What the restart test games share: the run number (0 in a fresh process, 1 after
// __restartVM), read back from a counter in the writable folder, and whole frames kept by the
// first run and compared by the second, so that a game drawn after a restart is checked against
// the same game drawn in a fresh process. require('restart-frames.js') gives { run, capture, keep,
// compare, restartOrFinish }.
(function () {
'use strict';

var files = jsb.FileUtils.getInstance();
var GL = { RGBA: 0x1908, UNSIGNED_BYTE: 0x1401, FRAMEBUFFER: 0x8D40 };

function counterFile(name) { return files.getWritablePath() + name + '-run.txt'; }

// The run of the game called `name`: 0, then 1 after its restart.
function run(name) {
    var path = counterFile(name);
    return files.isFileExist(path) ? Number(files.getStringFromFile(path)) : 0;
}

// The frame just drawn, width x height from the bottom left, as RGBA bytes.
function capture(width, height) {
    var out = new Uint8Array(width * height * 4);
    __gl.bindFramebuffer(GL.FRAMEBUFFER, null);
    __gl.readPixels(0, 0, width, height, GL.RGBA, GL.UNSIGNED_BYTE, out);
    return out;
}

// How many pixels differ from the background (the bottom left pixel): a frame that shows nothing
// would compare equal to another that shows nothing.
function inked(pixels) {
    var count = 0;
    for (var i = 0; i < pixels.length; i += 4) {
        if (pixels[i] !== pixels[0] || pixels[i + 1] !== pixels[1] || pixels[i + 2] !== pixels[2]) count++;
    }
    return count;
}

// Run 0 keeps the frame under `label`; it must show something.
function keep(name, label, pixels) {
    var count = inked(pixels);
    check(count > 20, name + ': the fresh process draws ' + label + ' (' + count + ' pixels)');
    files.writeStringToFile(Array.prototype.join.call(pixels, ','), files.getWritablePath() + name + '-' + label + '.txt');
}

// Run 1 compares its frame with the one run 0 kept, channel by channel within `tolerance`.
function compare(name, label, pixels, tolerance) {
    var kept = files.getStringFromFile(files.getWritablePath() + name + '-' + label + '.txt').split(',');
    var differing = 0, first = -1;
    for (var i = 0; i < pixels.length; i++) {
        if (Math.abs(pixels[i] - Number(kept[i])) > (tolerance || 0)) {
            differing++;
            if (first < 0) first = i;
        }
    }
    var where = first < 0 ? '' : ', first at pixel ' + (first >> 2) + ': ' + pixels[first] + ' where ' + kept[first];
    check(kept.length === pixels.length && differing === 0,
          name + ': ' + label + ' after the restart looks as in a fresh process (' + inked(pixels) +
          ' pixels drawn, ' + differing + ' channels differ' + where + ')');
}

// Ends run 0 with a restart and run 1 with the game's end.
function restartOrFinish(name) {
    if (run(name) === 0) {
        files.writeStringToFile('1', counterFile(name));
        __restartVM();
    } else {
        console.log('PASS ' + name + ' done');
        close();
    }
}

return { run: run, capture: capture, keep: keep, compare: compare, restartOrFinish: restartOrFinish };
})();
