// An uncaught exception in the frame tick is logged and reported; the frame loop goes on.
var frames = 0;
var previousTick = window.gameTick;
window.gameTick = function (ms) {
    previousTick(ms);
    frames++;
    if (frames === 3) throw new Error('boom at frame 3');
    if (frames === 10) check(true, 'frames go on after the uncaught exception');
};
