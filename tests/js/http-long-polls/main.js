// Long polls with XMLHttpRequest against the HTTP peer (tests/network/http_peer.py), which holds
// each /hold request until /release: eight held requests never hold up a ninth one, which is
// answered while they are all still held; and the game quits with eight held in flight.
var fu = jsb.FileUtils.getInstance();
var http = JSON.parse(fu.getStringFromFile(fu.getWritablePath() + 'peer.json')).http;

// One request; `done` gets its events and its text once it has ended.
function request(path, timeout, done) {
    var xhr = new XMLHttpRequest();
    var events = [];
    ['load', 'error', 'abort', 'timeout'].forEach(function (name) {
        xhr['on' + name] = function () { events.push(name); };
    });
    xhr.onloadend = function () {
        events.push('loadend');
        if (done) done(events, xhr.responseText);
    };
    xhr.open('GET', http + path);
    // Far beyond the game's own limit: a request waiting for a worker shows as a failed game.
    if (timeout) xhr.timeout = timeout;
    xhr.send();
    return events;
}

// Eight long polls; then asks the peer, with one more request, until it holds all eight, which
// `then` gets with the eight polls' events.
function holdEight(then) {
    var polls = [];
    var ended = 0;
    for (var i = 0; i < 8; i++) {
        polls.push(request('hold?s=120', 120000, function () { ended++; }));
    }
    (function ask() {
        request('held', 0, function (events, text) {
            if (text === '8') then(polls, function () { return ended; });
            else setTimeout(ask, 50);
        });
    })();
}

var frames = 0;
var finished = false;

holdEight(function (polls, ended) {
    check(ended() === 0, 'the request asking how many are held is answered while all eight are held');
    request('final', 0, function (events, text) {
        check(text === 'final' && ended() === 0, 'a ninth request is answered while the eight are held: ' + text);
        request('release', 0, function () {
            var waiting = setInterval(function () {
                if (ended() < 8) return;
                clearInterval(waiting);
                check(polls.every(function (events) { return events.join() === 'load,loadend'; }),
                      'the eight end with their loads once released: ' + polls[0].join());
                // Quitting with eight more held in flight ends the game cleanly.
                holdEight(function (polls, ended) {
                    check(ended() === 0, 'eight more are held when the game quits');
                    finished = true;
                    console.log('all steps done after ' + frames + ' frames');
                    close();
                });
            }, 20);
        });
    });
});

var previousTick = window.gameTick;
window.gameTick = function (ms) {
    previousTick(ms);
    frames++;
    if (!finished && frames === 2900) check(false, 'the steps did not finish');
};
