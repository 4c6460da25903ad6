// The web view and the video player in a window: each shows over the game's window at its
// rectangle (the web view's page at 0,0 200x150, the video's colour quarters at 200,0 160x120),
// and goes when hidden. peer.py reads the screen's colours.
var files = jsb.FileUtils.getInstance();
var writable = files.getWritablePath();
var waiting = 2;
var view = new jsb.WebView();
view.setFrame(0, 0, 200, 150);
view.setOnDidFinishLoading(function () { ready(); });
view.loadHTMLString('<body style="margin: 0; background: #ff00ff"></body>');
var player = new jsb.VideoPlayer();
player.setFrame(200, 0, 160, 120);
player.setVisible(true);
player.addEventListener('suspend', function () {
    player.seekTo(0.5);
    ready();
});
player.setURL(writable + 'quarters.mp4');

function near(a, b) {
    return Math.abs(a[0] - b[0]) <= 40 && Math.abs(a[1] - b[1]) <= 40 && Math.abs(a[2] - b[2]) <= 40;
}

// Asks peer.py for the screen until `shows` holds (drawing may take a few turns), at most 20 times.
var grabs = 0;
function grabUntil(shows, then, tries) {
    tries = tries || 1;
    var step = ++grabs;
    files.writeStringToFile('', writable + 'grab-' + step);
    var poll = function () {
        var path = writable + 'seen-' + step + '.json';
        if (!files.isFileExist(path)) return setTimeout(poll, 50);
        var seen = JSON.parse(files.getStringFromFile(path));
        if (shows(seen) || tries >= 20) then(seen);
        else setTimeout(function () { grabUntil(shows, then, tries + 1); }, 100);
    };
    poll();
}

function pageShows(seen) {
    return near(seen['50,100'], [255, 0, 255]) && near(seen['150,140'], [255, 0, 255]);
}
function videoShows(seen) {
    return near(seen['240,30'], [255, 0, 0]) && near(seen['320,30'], [0, 255, 0]) &&
           near(seen['240,90'], [0, 0, 255]) && near(seen['320,90'], [255, 255, 255]);
}

function ready() {
    if (--waiting > 0) return;
    grabUntil(function (seen) { return pageShows(seen) && videoShows(seen); }, function (seen) {
        check(pageShows(seen), 'the page shows at its rectangle: ' + JSON.stringify(seen));
        check(videoShows(seen), 'the video shows at its rectangle');
        view.setVisible(false);
        player.setVisible(false);
        grabUntil(function (seen) { return !pageShows(seen) && !videoShows(seen); }, function (seen) {
            check(!near(seen['50,100'], [255, 0, 255]) && !near(seen['240,30'], [255, 0, 0]),
                  'hidden, neither shows: ' + JSON.stringify(seen));
            view.destroy();
            player.destroy();
            close();
        });
    });
}
