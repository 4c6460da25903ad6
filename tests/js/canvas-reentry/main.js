// A hand-over callback that resizes or draws on its own canvas: the hand-over it asks for is
// done after it returns, once, instead of inside it (which copied the whole bitmap at every
// level and never returned for a callback that always asks).
var sizes = [];
var c = new jsb.CanvasRenderingContext2D(64, 64);
c._setCanvasBufferUpdatedCallback(function (d) { sizes.push(d.length); c._width = 65; });
c.fillRect(0, 0, 10, 10);
// The first drawing re-creates the bitmap and hands it over, then draws and hands over: each of
// the two runs the callback, which asks again, once more.
check(sizes.join() === [64 * 64 * 4, 65 * 64 * 4, 65 * 64 * 4, 65 * 64 * 4].join(),
      'a callback that always resizes runs once more after each hand-over: ' + sizes.join());
sizes = [];
c.fillRect(0, 0, 1, 1);
check(sizes.join() === [65 * 64 * 4, 65 * 64 * 4].join(), 'twice on the next drawing: ' + sizes.join());

// Drawing from the callback: the repeated hand-over holds what it drew, and the drawing call
// that started it then draws and hands over as usual. Pixels 0 and 3 of each hand-over:
var d = new jsb.CanvasRenderingContext2D(4, 1), got = [], drew = false;
d.fillStyle = '#f00';
d._setCanvasBufferUpdatedCallback(function (bytes) {
    got.push(Array.prototype.slice.call(bytes, 0, 4).join(',') + '/' + Array.prototype.slice.call(bytes, 12, 16).join(','));
    if (!drew) { drew = true; d.fillStyle = '#0f0'; d.fillRect(3, 0, 1, 1); }
});
d.fillRect(0, 0, 1, 1);
check(got.join(' ') === '0,0,0,0/0,0,0,0 0,0,0,0/0,255,0,255 0,255,0,255/0,255,0,255',
      'the empty bitmap, what the callback drew, then the drawing: ' + got.join(' '));

// A callback that asks while nested under another canvas's hand-over only affects its own.
var outer = new jsb.CanvasRenderingContext2D(2, 2), inner = new jsb.CanvasRenderingContext2D(2, 2), counts = [0, 0];
inner._setCanvasBufferUpdatedCallback(function () { counts[1]++; inner._height = 3; });
outer._setCanvasBufferUpdatedCallback(function () { counts[0]++; inner.fillRect(0, 0, 1, 1); });
outer.fillRect(0, 0, 1, 1);
check(counts.join() === '2,6', 'each canvas repeats its own hand-over once per asking call: ' + counts.join());

// A canvas 100,000 pixels wide: the callback resizes it each time, and the drawing call returns
// after four hand-overs instead of copying the bitmap level after level.
var wide = new jsb.CanvasRenderingContext2D(64, 64), calls = 0;
wide._setCanvasBufferUpdatedCallback(function (bytes) { calls++; wide._width = 1e5; });
wide.fillRect(0, 0, 10, 10);
check(calls === 4, '100,000 pixels wide: four hand-overs, then the call returns: ' + calls);
console.log('PASS canvas re-entry done');
