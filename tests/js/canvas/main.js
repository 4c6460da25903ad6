// The 2D canvas as a game uses it: rectangles, a stroked path and text drawn into a canvas,
// checked in the bytes handed to the script after each drawing call.
var ctx = new jsb.CanvasRenderingContext2D(64, 32);
var handed = [];
ctx._setCanvasBufferUpdatedCallback(function (bytes) { handed.push(bytes); });

function last() { return handed[handed.length - 1]; }
function pixel(x, y) {
    var b = last(), i = (y * 64 + x) * 4;
    return [b[i], b[i + 1], b[i + 2], b[i + 3]].join(',');
}
// Bounding box of the pixels with alpha above 64: [left, top, right, bottom], or null.
function inkBox() {
    var b = last(), box = null;
    for (var y = 0; y < 32; ++y) {
        for (var x = 0; x < 64; ++x) {
            if (b[(y * 64 + x) * 4 + 3] > 64) {
                if (!box) box = [x, y, x, y];
                box[0] = Math.min(box[0], x); box[1] = Math.min(box[1], y);
                box[2] = Math.max(box[2], x); box[3] = Math.max(box[3], y);
            }
        }
    }
    return box;
}

ctx.fillStyle = '#ff0000';
ctx.fillRect(0, 0, 16, 16);
check(handed.length === 2 && last().length === 64 * 32 * 4, 'the first drawing hands over the new and the drawn bitmap');
check(pixel(4, 4) === '255,0,0,255' && pixel(20, 4) === '0,0,0,0' && pixel(4, 20) === '0,0,0,0', 'a rectangle is filled');

ctx.fillStyle = 'rgba(0, 255, 0, 0.5)';
ctx.fillRect(32, 0, 8, 8);
check(pixel(34, 2) === '0,255,0,128', 'translucent colour handed over with straight alpha: ' + pixel(34, 2));
ctx._setPremultiply(true);
ctx.fillRect(0, 0, 0, 0);
check(pixel(34, 2) === '0,128,0,128', 'and premultiplied on request: ' + pixel(34, 2));
ctx._setPremultiply(false);

ctx.strokeStyle = 'blue';
ctx.lineWidth = 2;
ctx.moveTo(0, 24);
ctx.lineTo(64, 24);
ctx.stroke();
check(pixel(30, 24) === '0,0,255,255' && pixel(30, 28) === '0,0,0,0', 'a path is stroked');

var before = handed.length;
ctx.clearRect(0, 0, 0.5, 10);
ctx.clearRect(0, 0, 1, 1);
check(handed.length === before, 'clearRect hands nothing over');
ctx.font = '16px sans-serif';
ctx.fillStyle = 'white';
ctx.textAlign = 'left';
ctx.textBaseline = 'top';
ctx.fillText('Hi', 2, 0);
var box = inkBox();
var width = ctx.measureText('Hi').width;
check(box !== null && box[0] >= 2 && box[0] <= 5 && box[2] <= 2 + width + 1, 'text starts at its x: ' + JSON.stringify(box));
check(box !== null && box[3] >= 14 && box[3] <= 16, 'a top baseline puts the baseline one size lower: ' + JSON.stringify(box));
check(pixel(30, 24) === '0,0,0,0' && pixel(34, 2) === '0,0,0,0' && pixel(1, 15) === '0,0,0,0',
      'clearRect with a 1x1 rectangle cleared the whole canvas');

ctx._setCanvasBufferUpdatedCallback(null);
before = handed.length;
ctx.fillRect(0, 0, 4, 4);
check(handed.length === before, 'a null callback stops the hand-over');
check(ctx.fillStyle === 'white' && ctx.font === '16px sans-serif' && ctx.lineWidth === 2, 'properties read back');
