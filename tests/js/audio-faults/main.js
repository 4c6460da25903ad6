// Sound files a game should not trust, and settings changed while a sound is still starting:
// a WAV whose header claims 2,000,000,000 Hz (1.4 MB of samples, streamed) is refused without
// sizing anything from that rate; loop and volume set right after play2d reach the sound.
var AE = jsb.AudioEngine;
var fu = jsb.FileUtils.getInstance();
var dir = fu.getWritablePath() + 'audio-faults/';
fu.createDirectory(dir);

// A 16-bit mono PCM WAV file of `frames` frames whose header says `rate`.
function writeWav(path, rate, frames) {
    var dataSize = frames * 2;
    var bytes = new Uint8Array(44 + dataSize);
    var view = new DataView(bytes.buffer);
    function text(at, s) { for (var i = 0; i < s.length; i++) bytes[at + i] = s.charCodeAt(i); }
    text(0, 'RIFF'); view.setUint32(4, 36 + dataSize, true); text(8, 'WAVEfmt ');
    view.setUint32(16, 16, true); view.setUint16(20, 1, true); view.setUint16(22, 1, true);
    view.setUint32(24, rate, true); view.setUint32(28, Math.min(rate * 2, 0xFFFFFFFF), true);
    view.setUint16(32, 2, true); view.setUint16(34, 16, true);
    text(36, 'data'); view.setUint32(40, dataSize, true);
    for (var f = 0; f < frames; f++) view.setInt16(44 + f * 2, (f % 100) * 100, true);
    check(fu.writeDataToFile(bytes, path), 'wrote ' + path);
    return path;
}
var absurd = writeWav(dir + 'absurd.wav', 2000000000, 700000);
var tone = writeWav(dir + 'tone.wav', 44100, 4410);     // 0.1 s
var stream = writeWav(dir + 'stream.wav', 44100, 600000);  // 13.6 s, streamed

var absurdId = AE.play2d(absurd, false, 1);
check(absurdId >= 0, 'play2d of the absurd file gives an id: ' + absurdId);

// Loop and volume set at once, while each sound is still being loaded and started.
var looped = AE.play2d(tone, false, 1);
AE.setLoop(looped, true);
AE.setVolume(looped, 0.25);
var streamed = AE.play2d(stream, false, 1);
AE.setVolume(streamed, 0.5);
AE.setLoop(streamed, true);
AE.setLoop(streamed, false);
check(AE.isLoop(looped) === true && AE.getVolume(looped) === 0.25, 'the settings are kept for the sound');

var frames = 0;
var previousTick = window.gameTick;
window.gameTick = function (ms) {
    previousTick(ms);
    frames++;
    if (frames === 60) {
        check(AE.getState(absurdId) === -1, 'the absurd file is dropped: state ' + AE.getState(absurdId));
        // A 0.1 s tone that loops is still playing after a second.
        check(AE.getState(looped) === 1, 'the tone looped as set while it started: state ' + AE.getState(looped));
        check(AE.getState(streamed) === 1, 'the streamed sound plays: state ' + AE.getState(streamed));
        AE.stopAll();
        console.log('PASS audio faults done');
    }
};
