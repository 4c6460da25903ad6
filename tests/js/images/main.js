// Image loading as a game uses it: pictures from a file, a file:// URL, a data: URL and over
// HTTP from the test's own server arrive decoded as RGBA on the main thread; failed loads give
// the error object or nothing; ten loads at once all finish; saved pixels read back. When every
// load has answered the game closes itself.
var fu = jsb.FileUtils.getInstance();
var writable = fu.getWritablePath();
var base = fu.getStringFromFile(writable + 'http_base.txt');
check(/^http:\/\/127\.0\.0\.1:\d+\/$/.test(base), 'the test server is known: ' + base);

var pending = 0;
function load(path, name, verify) {
    pending++;
    var calls = 0;
    var returned = jsb.loadImage(path, function () {
        calls++;
        pending--;
        if (calls !== 1) check(false, name + ': the callback ran ' + calls + ' times');
        try {
            verify(Array.prototype.slice.call(arguments));
        } catch (e) {
            check(false, name + ': ' + e);
        }
    });
    if (returned !== undefined) check(false, name + ': loadImage returned ' + returned);
}
function bytes(a) { return Array.prototype.slice.call(a).join(','); }
function keys(o) { return Object.keys(o).join(','); }
function base64(data) {
    var table = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
    var out = '';
    for (var i = 0; i < data.length; i += 3) {
        var n = (data[i] << 16) | ((data[i + 1] || 0) << 8) | (data[i + 2] || 0);
        out += table[(n >> 18) & 63] + table[(n >> 12) & 63] +
               (i + 1 < data.length ? table[(n >> 6) & 63] : '=') + (i + 2 < data.length ? table[n & 63] : '=');
    }
    return out;
}

var resultKeys = 'data,width,height,premultiplyAlpha,bpp,hasAlpha,compressed,numberOfMipmaps,glFormat,glInternalFormat,glType';
function expectPixels(name, width, height, pixels, hasAlpha) {
    return function (args) {
        var r = args[0];
        check(args.length === 1 && keys(r) === resultKeys, name + ': one result object with its keys in order');
        check(r.data instanceof Uint8Array && bytes(r.data) === pixels, name + ': RGBA pixels ' + bytes(r.data));
        check(r.width === width && r.height === height && r.bpp === 32 && r.hasAlpha === hasAlpha &&
              r.compressed === false && r.premultiplyAlpha === false && r.numberOfMipmaps === 0,
              name + ': size and format ' + JSON.stringify([r.width, r.height, r.bpp, r.hasAlpha, r.compressed]));
        check(r.glFormat === 6408 && r.glInternalFormat === 6408 && r.glType === 5121, name + ': GL RGBA / UNSIGNED_BYTE');
    };
}
var rgba = '255,0,0,255,0,255,0,255,0,0,255,255,255,255,255,128';

// An empty path answers at once, before loadImage returns.
var emptyCall = null;
jsb.loadImage('', function () { emptyCall = arguments.length; });
check(emptyCall === 0, 'an empty path calls back at once without arguments');

load('img/rgba.png', 'file', expectPixels('file', 2, 2, rgba, true));
load('file://img/rgba.png', 'file URL', expectPixels('file URL', 2, 2, rgba, true));
load('data:image/png;base64,' + base64(fu.getDataFromFile('img/rgba.png')), 'data URL', expectPixels('data URL', 2, 2, rgba, true));
load(base + 'img/rgba.png', 'http', expectPixels('http', 2, 2, rgba, true));
load('img/grey.png', 'grey', expectPixels('grey', 2, 2, '0,0,0,255,85,85,85,255,170,170,170,255,255,255,255,255', true));
load('img/rgb.png', 'rgb', expectPixels('rgb', 3, 1, '10,20,30,255,40,50,60,255,70,80,90,255', true));
load('img/greyalpha.png', 'grey+alpha', expectPixels('grey+alpha', 2, 1, '100,100,100,200,50,50,50,0', true));

// Failures that still answer: a picture that does not decode gets no arguments, a failed
// download the error object.
load('img/broken.png', 'undecodable file', function (args) {
    check(args.length === 0, 'an undecodable file calls back without arguments');
});
// 304 bytes that claim 20000 x 20000 pixels: refused before decoding, like any undecodable picture.
load(base + 'img/huge_claim.jpg', 'huge claim download', function (args) {
    check(args.length === 0, 'a picture past the decode limits calls back without arguments');
});
load(base + 'img/missing.png', 'missing download', function (args) {
    check(args.length === 1 && keys(args[0]) === 'errorMsg' && typeof args[0].errorMsg === 'string' &&
          args[0].errorMsg.length > 0, 'a failed download gives {errorMsg}: ' + JSON.stringify(args[0]));
});

// Ten at once, from files and over HTTP.
var tenDone = 0;
for (var i = 0; i < 10; i++) {
    load(i % 2 ? base + 'img/rgb.png' : 'img/grey.png', 'load ' + i, function (args) {
        if (args.length === 1 && args[0].data && args[0].data.length === (args[0].width * args[0].height * 4)) tenDone++;
    });
}

// Saved pixels read back unchanged.
var saved = new Uint8Array([1, 2, 3, 255, 40, 50, 60, 255, 200, 100, 0, 255, 9, 8, 7, 255]);
check(jsb.saveImageData(saved, 2, 2, writable + 'saved.png') === true && fu.isFileExist(writable + 'saved.png'),
      'saveImageData writes a PNG');
load(writable + 'saved.png', 'saved', expectPixels('saved', 2, 2, bytes(saved), true));
check(jsb.saveImageData(new Uint8Array(15), 2, 2, writable + 'short.png') === false && !fu.isFileExist(writable + 'short.png'),
      'saveImageData refuses data shorter than width x height x 4');

// Failures that never answer.
var neverCalled = 0;
function never() { neverCalled++; }
check(jsb.loadImage('data:image/png;base64,!!!!', never) === undefined, 'bad base64 gives undefined');
jsb.loadImage('data:image/png,abc', never);
jsb.loadImage('img/none.png', never);
jsb.loadImage('img/rgba.png');
check(jsb.saveImageData(1, 2, 3) === undefined, 'saveImageData with three arguments gives undefined');
check(jsb.saveImageData('pixels', 1, 1, writable + 'x.png') === undefined, 'saveImageData without a typed array gives undefined');

var frames = 0;
var finished = false;
var previousTick = window.gameTick;
window.gameTick = function (ms) {
    previousTick(ms);
    frames++;
    if (finished) {
        if (frames > finishedAt + 3) check(false, 'close() did not end the program');
        return;
    }
    if (pending === 0) {
        check(tenDone === 10, 'ten loads at once all complete: ' + tenDone);
        check(neverCalled === 0, 'failed starts never call back');
        finished = true;
        finishedAt = frames;
        close();
        console.log('closing after ' + frames + ' frames');
    } else if (frames === 1900) {
        check(false, pending + ' loads never answered');
    }
};
var finishedAt = 0;
