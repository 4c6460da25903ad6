// The 2D canvas as a drawing game pushes it: a thousand strokes each on a new path, text far
// wider than 32-bit layout units hold, and canvases of 4096 and 8192 pixels a side.
var ctx = new jsb.CanvasRenderingContext2D(64, 32);
var handed = null;
ctx._setCanvasBufferUpdatedCallback(function (bytes) { handed = bytes; });
function pixel(x, y) {
    var i = (y * 64 + x) * 4;
    return [handed[i], handed[i + 1], handed[i + 2], handed[i + 3]].join(',');
}

// beginPath starts a new path: the first line keeps its colour, and a stroke costs the same
// after a thousand of them.
ctx.lineWidth = 2;
ctx.strokeStyle = 'blue';
ctx.beginPath();
ctx.moveTo(0, 4);
ctx.lineTo(64, 4);
ctx.stroke();
ctx.strokeStyle = 'red';
for (var i = 0; i < 1000; i++) {
    ctx.beginPath();
    ctx.moveTo(0, 20);
    ctx.lineTo(64, 20);
    ctx.stroke();
}
check(pixel(30, 4) === '0,0,255,255', 'a line of an earlier path keeps its colour: ' + pixel(30, 4));
check(pixel(30, 20) === '255,0,0,255', 'the line of the last path: ' + pixel(30, 20));

// Text wider than 2,097,151 pixels (32-bit extents of 1/1024 pixel).
ctx.font = '1000px sans-serif';
var one = ctx.measureText('W').width;
var wide = ctx.measureText(new Array(5001).join('W')).width;
check(one > 500 && Math.abs(wide - 5000 * one) < 5000 * one * 0.001,
      'a text 5000 glyphs wide measures 5000 glyphs: ' + wide + ' for ' + one + ' each');

// Large canvases hand the drawn bitmap over.
[4096, 8192].forEach(function (size) {
    var big = new jsb.CanvasRenderingContext2D(size, size);
    var got = [];
    big._setCanvasBufferUpdatedCallback(function (bytes) {
        got.push(bytes === null ? 'null' : bytes.length + ':' + bytes[0] + ',' + bytes[3]);
    });
    big.fillStyle = '#ff0000';
    big.fillRect(0, 0, 10, 10);
    var bytes = size * size * 4;
    check(got.join() === [bytes + ':0,0', bytes + ':255,255'].join(),
          'a canvas of ' + size + ' a side hands over the new and the drawn bitmap: ' + got.join());
    big._setCanvasBufferUpdatedCallback(null);
    big = null;
    jsb.garbageCollect();
});
console.log('PASS canvas faults done');
