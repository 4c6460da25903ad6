// A game that quits a frame or two after starting every kind of work that runs on a thread of
// the engine: HTTP requests (to a closed port, to a server that never answers, to one that is
// still sending), Socket.IO handshakes, WebSocket and TLS handshakes, downloads, large pictures
// being decoded, videos loading and a sound playing. The process must end cleanly, with nothing of it still
// running while the exit handlers unload libcurl and OpenSSL.
var fu = jsb.FileUtils.getInstance();
var root = fu.getWritablePath();
var peer = JSON.parse(fu.getStringFromFile(root + 'peer.json'));
var stall = 'http://' + peer.stall + '/';
var closed = 'http://127.0.0.1:' + peer.closed + '/';
var kept = [];

function request(url) {
    var xhr = new XMLHttpRequest();
    xhr.open('GET', url);
    xhr.send();
    kept.push(xhr);
}
request(closed + 'q');
request(stall + 'q');
request(peer.drip + 'body');

kept.push(SocketIO.connect(closed + 'sio'));
kept.push(SocketIO.connect(stall + 'sio'));

kept.push(new WebSocket('ws://' + peer.stall + '/'));
kept.push(new WebSocket('wss://' + peer.stall + '/'));
kept.push(new WebSocket('ws://127.0.0.1:' + peer.closed + '/'));

var downloader = new jsb.Downloader();
downloader.createDownloadFileTask(peer.drip + 'file', root + 'download.bin', 'dl');
downloader.createDownloadFileTask(stall + 'file', root + 'stalled.bin', 'st');
kept.push(downloader);

// Videos: a file being read and decoded, and a stream from a server that never answers.
[root + 'quarters.mp4', stall + 'clip.mp4'].forEach(function (url) {
    var player = new jsb.VideoPlayer();
    player.setURL(url);
    player.setVisible(true);
    player.play();
    kept.push(player);
});

jsb.loadImage(root + 'big.png', function () {});
jsb.loadImage(root + 'big.png', function () {});

// A 2 s tone (16-bit PCM WAV, 44.1 kHz), playing in a loop when the game ends.
var frames = 88200;
var bytes = new Uint8Array(44 + frames * 2);
var view = new DataView(bytes.buffer);
function text(at, s) { for (var i = 0; i < s.length; i++) bytes[at + i] = s.charCodeAt(i); }
text(0, 'RIFF'); view.setUint32(4, 36 + frames * 2, true); text(8, 'WAVEfmt ');
view.setUint32(16, 16, true); view.setUint16(20, 1, true); view.setUint16(22, 1, true);
view.setUint32(24, 44100, true); view.setUint32(28, 88200, true);
view.setUint16(32, 2, true); view.setUint16(34, 16, true);
text(36, 'data'); view.setUint32(40, frames * 2, true);
for (var f = 0; f < frames; f++) view.setInt16(44 + f * 2, Math.round(8000 * Math.sin(f / 10)), true);
fu.writeDataToFile(bytes, root + 'tone.wav');
jsb.AudioEngine.play2d(root + 'tone.wav', true, 0.1);

check(true, 'work started');
