// While paused no frame runs: neither the tick nor timers driven by it, until resume.
var ticks = 0, timerFires = 0;
var ticksAtPause = -1, timerAtPause = -1, pauses = 0, resumes = 0;
var lastMs = -1, decreasing = false;
setInterval(function () { timerFires++; }, 0);
var previousTick = window.gameTick;
window.gameTick = function (ms) {
    previousTick(ms);
    ticks++;
    if (ms <= lastMs) decreasing = true;
    lastMs = ms;
    // 30 frames, 10 of them (5 to 14) paused: 20 ticks in all.
    if (ticks === 20) {
        check(pauses === 1 && resumes === 1, 'one pause and one resume: ' + pauses + '/' + resumes);
        check(!decreasing, 'milliseconds keep increasing across the pause');
    }
    if (ticks > 20) check(false, 'tick ' + ticks + ' beyond the unpaused frames');
};
jsb.onPause = function () {
    pauses++;
    ticksAtPause = ticks;
    timerAtPause = timerFires;
    console.log('paused');
};
jsb.onResume = function () {
    resumes++;
    check(ticksAtPause === 4, 'frames 1 to 4 ran before the pause (' + ticksAtPause + ')');
    check(ticks === ticksAtPause, 'no tick while paused (' + (ticks - ticksAtPause) + ')');
    check(timerFires === timerAtPause, 'no timer while paused');
    console.log('resumed');
};
