// Functions handed to native callbacks stay alive while the native side may call them, also
// with an adapter that leaves jsb.registerNativeRef out (then the callback roots its function).
// The other callback-taking bindings are run the same way by the js_gcstress_* tests.
delete jsb.registerNativeRef;
delete jsb.unregisterNativeRef;

var calls = { canvas: 0, replaced: 0 };
var canvas = new jsb.CanvasRenderingContext2D(2, 2);
canvas._setCanvasBufferUpdatedCallback(function () { calls.replaced++; });
canvas._setCanvasBufferUpdatedCallback(function (bytes) { if (bytes && bytes.length === 16) calls.canvas++; });
// Other calls of one argument: nothing of the binding's own argument handling holds the function.
canvas._setPremultiply(false);
canvas.measureText('a');
jsb.garbageCollect();
for (var i = 0; i < 1000; ++i) new ArrayBuffer(1024);
jsb.garbageCollect();
canvas.fillRect(0, 0, 1, 1);
check(calls.canvas === 2 && calls.replaced === 0,
      'the canvas callback outlives collections; the one it replaced is not called: ' + JSON.stringify(calls));

var frames = 0;
var previousTick = window.gameTick;
window.gameTick = function (ms) {
    if (previousTick) previousTick(ms);
    frames++;
    jsb.garbageCollect();
    if (frames === 5) {
        canvas.fillRect(0, 0, 1, 1);
        check(calls.canvas === 3, 'the canvas callback is still there frames later: ' + calls.canvas);
        console.log('PASS callbacks kept done');
    }
};
