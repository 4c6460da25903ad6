// Touches reach jsb.onTouchStart/Move/End/Cancel in points, with slot identifiers, in one
// script array that is reused for every event.
var log = [];
var firstArray = null;
function record(kind) {
    return function (touches) {
        if (!firstArray) firstArray = touches;
        check(touches === firstArray, kind + ': the same array object every time');
        var items = [];
        for (var i = 0; i < touches.length; i++) {
            var t = touches[i];
            check(t.pageX === t.clientX && t.pageY === t.clientY, kind + ': page and client points agree');
            items.push(t.identifier + '@' + t.pageX + ',' + t.pageY);
        }
        log.push(kind + ' ' + items.join(' '));
    };
}
jsb.onTouchStart = record('start');
jsb.onTouchMove = record('move');
jsb.onTouchEnd = record('end');
jsb.onTouchCancel = record('cancel');

var frame = 0;
var previousTick = window.gameTick;
window.gameTick = function (ms) {
    previousTick(ms);
    if (++frame !== 15) return;
    var expected = [
        'start 0@10,20 1@30.5,40',
        'move 1@31,41',
        'end 0@10,20',
        'start 0@5,6',
        'cancel 1@31,41 0@5,6',
        'start 0@1,1 1@2,2 2@3,3 3@4,4 4@5,5 5@6,6 6@7,7 7@8,8 8@9,9 9@10,10',
        'move 9@100,100',
        'end 0@1,1 1@2,2 2@3,3 3@4,4 4@5,5 5@6,6 6@7,7 7@8,8 8@9,9 9@10,10',
    ];
    check(log.length === expected.length, 'touch event count ' + log.length);
    for (var i = 0; i < expected.length; i++) check(log[i] === expected[i], 'event ' + i + ': ' + log[i]);
};
