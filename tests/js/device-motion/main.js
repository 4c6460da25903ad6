// Motion samples from the host's events reach jsb.Device.getDeviceMotionValue converted: g to
// m/s^2 (x 9.80665), radians to degrees (x 57.29578); a reading of the accelerometer alone sets
// only the three values that include gravity.
var G = 9.80665, DEG = 57.29578;
var expected = {
    1: [0, 0, 0, 0, 0, 0, 0, 0, 0],
    2: [0, 0, 0, 0.5 * G, 0, -G, 0, 0, 0],
    4: [0.1 * G, 0.2 * G, -0.5 * G, 0.1 * G, -0.8 * G, -0.5 * G, DEG, -0.5 * DEG, 2 * DEG],
    6: [0.1 * G, 0.2 * G, -0.5 * G, 0, 0.25 * G, -G, DEG, -0.5 * DEG, 2 * DEG],
};
var ticks = 0, checked = 0;
var previousTick = window.gameTick;
window.gameTick = function (ms) {
    previousTick(ms);
    ticks++;
    var want = expected[ticks];
    if (!want) return;
    var got = jsb.Device.getDeviceMotionValue();
    var same = got.length === 9;
    for (var i = 0; i < 9 && same; ++i) same = Math.abs(got[i] - want[i]) <= 1e-4 * Math.max(1, Math.abs(want[i]));
    check(same, 'frame ' + ticks + ': ' + Array.prototype.join.call(got, ' ') + ', expected ' + want.join(' '));
    if (++checked === 4) console.log('PASS device motion');
};
