// FFmpeg and WebKitGTK cannot be loaded (test.json puts empty files of their names first on the
// library path), while GTK and a display are there: a video fails to load, a web view reports
// its loads as failed, and the edit box still works.
var player = new jsb.VideoPlayer();
var events = [];
player.addEventListener('loadedmetadata', function () { events.push('loadedmetadata'); });
player.setVisible(true);
player.setURL('main.js');
player.play();
check(player.currentTime() === 0, 'the player answers');

var view = new jsb.WebView();
var failures = [];
view.setOnDidFailLoading(function (sender, url) { failures.push(url); });
view.loadURL('http://127.0.0.1:9/');
view.evaluateJS('1');
check(failures.join() === 'http://127.0.0.1:9/' && view.canGoBack() === false, 'a web view reports its load as failed');

var typed = [];
jsb.onTextInput = function (name, text) { typed.push(name + ':' + text); };
jsb.showInputBox({defaultValue: 'ok', maxLength: 10, multiple: false});
jsb.hideInputBox();

setTimeout(function () {
    check(events.length === 0, 'the video loaded nothing');
    view.destroy();
    player.destroy();
    close();
}, 300);
