// The audio engine as a game script uses it: sound files made here (a short tone, a file with
// three channels, an empty one), played, limited, profiled, paused, stopped and preloaded,
// with the finish and preload callbacks, and the argument checks of the script classes.
var AE = jsb.AudioEngine;
var fu = jsb.FileUtils.getInstance();
var dir = fu.getWritablePath() + 'audio-game/';
fu.createDirectory(dir);

// A 16-bit PCM WAV file of `frames` frames of `channels` channels at 44.1 kHz: a 440 Hz tone.
function writeWav(path, channels, frames) {
    var dataSize = frames * channels * 2;
    var bytes = new Uint8Array(44 + dataSize);
    var view = new DataView(bytes.buffer);
    function text(at, s) { for (var i = 0; i < s.length; i++) bytes[at + i] = s.charCodeAt(i); }
    text(0, 'RIFF'); view.setUint32(4, 36 + dataSize, true); text(8, 'WAVEfmt ');
    view.setUint32(16, 16, true); view.setUint16(20, 1, true); view.setUint16(22, channels, true);
    view.setUint32(24, 44100, true); view.setUint32(28, 44100 * channels * 2, true);
    view.setUint16(32, channels * 2, true); view.setUint16(34, 16, true);
    text(36, 'data'); view.setUint32(40, dataSize, true);
    for (var f = 0; f < frames; f++) {
        var v = Math.round(12000 * Math.sin(2 * Math.PI * 440 * f / 44100));
        for (var c = 0; c < channels; c++) view.setInt16(44 + (f * channels + c) * 2, v, true);
    }
    check(fu.writeDataToFile(bytes, path), 'wrote ' + path);
    return path;
}

var tone = writeWav(dir + 'tone.wav', 1, 13230);       // 0.3 s
var longTone = writeWav(dir + 'long.wav', 1, 88200);   // 2 s
var three = writeWav(dir + 'three.wav', 3, 441);
var empty = writeWav(dir + 'empty.wav', 1, 0);

// Frame-by-frame steps: each returns true when done, so the next one starts.
var steps = [];
var stepIndex = 0;
var stepStart = 0;
var now = 0;
function step(fn) { steps.push(fn); }

// Synchronous checks.
check(AE.play2d(dir + 'missing.wav') === -1, 'play2d of a missing file gives -1');
check(AE.setMaxAudioInstance(25) === false && AE.setMaxAudioInstance(0) === false, 'limits outside 1..24 are refused');
check(AE.getMaxAudioInstance() === 24, 'the instance limit stays 24');
check(AE.getState(12345) === -1, 'an unknown id has the state -1');

// Argument checks: each prints its message and does nothing.
AE.pause('seven');
AE.play2d();
AE.preload(tone, null, 3);
AE.getProfile();
var scriptProfile = new jsb.AudioProfile();
scriptProfile.maxInstances = 3;
scriptProfile.maxInstances = 'many';
check(scriptProfile.maxInstances === 3, 'a string does not change maxInstances');
scriptProfile.minDelay = '1';
check(scriptProfile.minDelay === 0, 'a string does not change minDelay');
scriptProfile.name = 42;
check(scriptProfile.name === '42', 'name takes the text form of a number');

var finishes = [];
var stoppedFinishes = 0;
var preloads = {};
var ids = {};

step(function () {
    ids.tone = AE.play2d(tone, false, 0.5);
    check(ids.tone >= 0, 'a tone plays: ' + ids.tone);
    check(AE.getState(ids.tone) === 0, 'state right after play2d is INITIALIZING');
    check(AE.getDuration(ids.tone) === -1, 'duration is unknown while initializing');
    AE.setFinishCallback(ids.tone, function (id, path) { finishes.push([id, path]); });
    AE.setVolume(ids.tone, 2);
    check(AE.getVolume(ids.tone) === 1, 'setVolume(id, 2) reads back 1');
    ids.stopped = AE.play2d(longTone, true);
    AE.setFinishCallback(ids.stopped, function () { stoppedFinishes++; });
    return true;
});
step(function () { return AE.getState(ids.tone) === 1 || now - stepStart > 2000; });
step(function () {
    check(AE.getState(ids.tone) === 1, 'state once loaded is PLAYING');
    check(Math.abs(AE.getDuration(ids.tone) - 0.3) < 0.001, 'duration of the tone: ' + AE.getDuration(ids.tone));
    check(AE.setCurrentTime(ids.tone, -1) === false, 'setCurrentTime(id, -1) is false');
    check(AE.isLoop(ids.stopped) === true, 'the long tone loops');
    AE.stop(ids.stopped);
    check(AE.getState(ids.stopped) === -1, 'a stopped id is gone');
    return true;
});
step(function () { return now - stepStart > 800; });
step(function () {
    check(finishes.length === 1, 'the finish callback ran once: ' + finishes.length);
    check(finishes.length === 1 && finishes[0][0] === ids.tone && finishes[0][1] === tone,
          'with the id and the path: ' + JSON.stringify(finishes));
    check(stoppedFinishes === 0, 'no finish callback after stop');
    check(AE.getPlayingAudioCount() === 0, 'nothing plays any more');

    check(AE.setMaxAudioInstance(2) === true, 'the limit can be 2');
    var a = AE.play2d(tone), b = AE.play2d(tone);
    check(a >= 0 && b >= 0, 'two sounds within the limit');
    check(AE.play2d(tone) === -1, 'a third sound is refused');
    AE.stopAll();
    AE.setMaxAudioInstance(24);

    var one = new jsb.AudioProfile();
    one.name = 'one';
    one.maxInstances = 1;
    ids.profiled = AE.play2d(longTone, false, 1, one);
    check(ids.profiled >= 0, 'first play with a maxInstances 1 profile');
    check(AE.play2d(longTone, false, 1, one) === -1, 'second concurrent play with it is refused');
    var kept = AE.getProfile('one');
    check(kept !== null && kept.maxInstances === 1 && kept !== one, 'the engine keeps its own copy of the profile');
    check(AE.getProfile('none') === null, 'an unknown profile name gives null');
    AE.stop(ids.profiled);
    ids.profiled = AE.play2d(longTone, false, 1, one);
    check(ids.profiled >= 0, 'after stop it plays again');
    AE.stop(ids.profiled);

    var spaced = new jsb.AudioProfile();
    spaced.name = 'spaced';
    spaced.minDelay = 10;
    check(AE.play2d(tone, false, 1, spaced) >= 0, 'the first play with a delay profile never waits');
    check(AE.play2d(tone, false, 1, spaced) === -1, 'a second one within the delay is refused');
    AE.stopAll();

    AE.preload(tone, function (ok) { preloads.tone = ok; });
    AE.preload(three, function (ok) { preloads.three = ok; });
    AE.preload(empty, function (ok) { preloads.empty = ok; });
    AE.preload(dir + 'missing.wav', function (ok) { preloads.missing = ok; });
    return true;
});
step(function () { return Object.keys(preloads).length === 4 || now - stepStart > 2000; });
step(function () {
    check(preloads.tone === true, 'preload of a valid file reports true');
    check(preloads.three === false, 'preload of a 3-channel file reports false');
    check(preloads.empty === false, 'preload of a 0-frame file reports false');
    check(preloads.missing === false, 'preload of a missing file reports false');

    var d = AE.getDefaultProfile();
    check(d === AE.getDefaultProfile(), 'the default profile is one object');
    d.maxInstances = 1;
    check(AE.getDefaultProfile().maxInstances === 1, 'changes reach the engine profile');
    var a = AE.play2d(tone);
    check(a >= 0 && AE.play2d(tone) === -1, 'the default profile limits plays without a profile');
    AE.end();
    check(d.maxInstances === undefined, 'a default profile object after end reaches nothing');
    check(AE.getDefaultProfile().maxInstances === 0, 'end gives a new default profile');
    check(AE.play2d(tone) === 0, 'after end ids start at 0 again');
    AE.end();
    console.log('PASS audio steps done');
    return true;
});

var previousTick = window.gameTick;
window.gameTick = function (ms) {
    previousTick(ms);
    now = ms;
    if (stepIndex < steps.length && steps[stepIndex]()) {
        stepIndex++;
        stepStart = ms;
    }
};
