// Video sources that are not regular files, in the writable folder: a named pipe nobody writes
// to (which would block whoever opens it for reading) and a folder. Each is refused with the
// failure lines and no event, whichever way it is named, and destroy() returns, also while the
// source is still being opened, as the game ends.
var writable = jsb.FileUtils.getInstance().getWritablePath();
var names = ['play', 'pause', 'stoped', 'ended', 'loadedmetadata', 'click', 'suspend'];
var players = [];
var pending = 0;

function player(url) {
    var p = new jsb.VideoPlayer();
    players.push(p);
    var log = [];
    names.forEach(function (name) { p.addEventListener(name, function () { log.push(name); }); });
    p.setVisible(true);
    p.setURL(url);
    p.play();
    return { player: p, log: log };
}

// Refused, then destroyed once its open has long had time to fail (the failure lines come
// before).
[writable + 'pipe.mp4', 'file://' + writable + 'pipe.mp4', 'pipe.mp4', writable + 'folder.mp4'].forEach(function (url) {
    var made = player(url);
    pending++;
    setTimeout(function () {
        check(made.log.join() === 'play', url + ' plays nothing: ' + made.log.join());
        made.player.destroy();
        check(true, url + ': destroy() returned');
        if (--pending === 0) {
            player(writable + 'pipe.mp4').player.destroy();
            console.log('all players done');
            close();
        }
    }, 3000);
});

// Destroyed at once, while its open is under way.
player(writable + 'pipe.mp4').player.destroy();
check(true, 'destroy() returned while the pipe was being opened');
