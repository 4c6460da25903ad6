// A run where the libraries loaded on first use cannot be loaded (test.json puts empty files of
// their names first on the library path): each use fails as a failure, not a crash. A canvas
// draws and measures nothing but still hands over its blank bitmap, a request calls its error
// handler, TIFF and WebP pictures call back as undecodable, no sound plays, and a web view (whose
// GTK needs Cairo) reports its load as failed.
var pending = 4;
function answered() {
    if (--pending === 0) {
        console.log('all answered');
        close();
    }
}

var ctx = new jsb.CanvasRenderingContext2D(8, 4);
var handed = [];
ctx._setCanvasBufferUpdatedCallback(function (bytes) { handed.push(bytes); });
ctx.fillStyle = '#ff0000';
ctx.fillRect(0, 0, 8, 4);
ctx.fillText('Hi', 0, 0);
var last = handed[handed.length - 1];
check(last && last.length === 8 * 4 * 4 && Array.prototype.every.call(last, function (b) { return b === 0; }),
      'a canvas hands over its bitmap, blank');
check(ctx.measureText('Hi').width === 0, 'and measures nothing');

var xhr = new XMLHttpRequest();
xhr.onerror = function () {
    check(xhr.status === 0, 'a request fails with its error handler');
    answered();
};
xhr.onload = function () {
    check(false, 'a request without libcurl loaded');
    answered();
};
xhr.open('GET', 'http://127.0.0.1:9/');
xhr.send();

check(jsb.AudioEngine.play2d('res/none.mp3') === -1, 'a sound does not play');

var writable = jsb.FileUtils.getInstance().getWritablePath();
['a.tif', 'a.webp'].forEach(function (name) {
    jsb.loadImage(writable + name, function () {
        check(arguments.length === 0, name + ' calls back as undecodable');
        answered();
    });
});

var view = new jsb.WebView();
view.setOnDidFailLoading(function (sender, url) {
    check(url === 'http://127.0.0.1:9/', 'a web view reports its load as failed');
    view.destroy();
    answered();
});
view.loadURL('http://127.0.0.1:9/');
