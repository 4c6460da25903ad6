// XMLHttpRequest on an idle game paced at 60 frames a second, against the HTTP peer
// (tests/network/http_peer.py): time-outs count seconds of the clock, not the frames' work;
// slow responses that trickle a byte at a time are stopped for real by a time-out or an abort,
// so they never hold up later requests; and a request re-opened after a time-out is collected.
var fu = jsb.FileUtils.getInstance();
var peer = JSON.parse(fu.getStringFromFile(fu.getWritablePath() + 'peer.json'));
var http = peer.http;

var waits = []; // [condition, then], polled every frame
function when(condition, then) { waits.push([condition, then]); }

var steps = [];
function step(name, body) { steps.push([name, body]); }
function next() {
    var current = steps.shift();
    if (current) current[1]();
}

// One request; its events are recorded in order with their times (ms since send).
function track(xhr) {
    var log = { events: [], times: {} };
    var sentAt = 0;
    ['loadstart', 'load', 'loadend', 'error', 'abort', 'timeout'].forEach(function (name) {
        xhr['on' + name] = function () {
            if (name === 'loadstart') sentAt = Date.now();
            log.events.push(name);
            log.times[name] = Date.now() - sentAt;
        };
    });
    return log;
}

function get(path, text) {
    var xhr = new XMLHttpRequest();
    var log = track(xhr);
    xhr.onload = function () { log.events.push('load'); text.value = xhr.responseText; };
    xhr.open('GET', http + path);
    xhr.send();
    return log;
}

// A 1000 ms time-out fires about a second after send, though each frame works for next to no
// time; the stalled transfer then ends, and with it the load.
step('time-out', function () {
    var xhr = new XMLHttpRequest();
    var log = track(xhr);
    xhr.timeout = 1000;
    xhr.open('GET', http + 'stall?s=5');
    xhr.send();
    when(function () { return log.events.indexOf('loadend') >= 0; }, function () {
        check(log.events.join() === 'loadstart,timeout,loadend', 'time-out events: ' + log.events);
        check(log.times.timeout >= 950 && log.times.timeout < 1500, 'time-out after about 1000 ms: ' + log.times.timeout);
        check(log.times.loadend - log.times.timeout < 1500, 'the transfer ends soon after: ' + log.times.loadend);
        next();
    });
});

// Six responses that would trickle for a minute, each timing out, and six more aborted at once:
// none holds a worker afterwards, so a quick request is answered at once, and the server sees
// every trickle stopped.
step('slow responses', function () {
    var logs = [];
    for (var i = 0; i < 12; i++) {
        var xhr = new XMLHttpRequest();
        logs.push(track(xhr));
        xhr.timeout = 1000;
        xhr.open('GET', http + 'trickle?n=120&ms=500');
        xhr.send();
        if (i >= 6) xhr.abort();
    }
    when(function () {
        return logs.every(function (log) { return log.events.indexOf('loadend') >= 0; });
    }, function () {
        check(logs.slice(0, 6).every(function (log) { return log.events.join() === 'loadstart,timeout,loadend'; }),
              'the trickling requests time out: ' + logs[0].events);
        check(logs.slice(6).every(function (log) { return log.events.join() === 'loadstart,abort,loadend'; }),
              'the aborted ones abort: ' + logs[6].events);
        var quick = { value: '' };
        var start = Date.now();
        var log = get('final', quick);
        when(function () { return log.events.indexOf('loadend') >= 0; }, function () {
            check(quick.value === 'final' && Date.now() - start < 1500,
                  'a later request is answered at once: ' + quick.value + ' after ' + (Date.now() - start) + ' ms');
            var count = { value: '' };
            var poll = function () {
                var probe = get('trickling', count);
                when(function () { return probe.events.indexOf('loadend') >= 0; }, function () {
                    if (count.value === '0') {
                        check(true, 'the server stopped sending every trickle');
                        next();
                    } else {
                        poll();
                    }
                });
            };
            poll();
        });
    });
});

// Re-opened and sent again after a time-out: the timed-out load still ends (once), the second
// load completes, and then nothing holds the object: it is collected.
var collected = null;
step('re-open after a time-out', function () {
    (function () {
        var xhr = new XMLHttpRequest();
        var starts = 0, ends = 0, body = '';
        xhr.onloadstart = function () { starts++; };
        xhr.onloadend = function () { ends++; };
        xhr.onload = function () { body = xhr.responseText; };
        xhr.ontimeout = function () {
            // The next frame: the object is unsent again by then.
            when(function () { return true; }, function () {
                check(xhr.open('GET', http + 'final'), 'open again after the time-out');
                xhr.timeout = 0;
                xhr.send();
            });
        };
        xhr.timeout = 300;
        xhr.open('GET', http + 'stall?s=5');
        xhr.send();
        collected = new WeakRef(xhr);
        when(function () { return body !== ''; }, function () {
            check(body === 'final' && starts === 2, 'the second load completes: ' + body);
            when(function () { return ends === 2; }, function () {
                check(true, 'each load start has its load end');
                next();
            });
        });
    })();
});
// Outside the request's own scope, which its handlers keep.
step('collected', function () {
    forceGC();
    when(function () { return true; }, function () {
        forceGC();
        check(collected.deref() === undefined, 'the request is collected once its loads are over');
        next();
    });
});

var frames = 0;
var finished = false;
var previousTick = window.gameTick;
window.gameTick = function (ms) {
    previousTick(ms);
    frames++;
    if (finished) return;
    var now = waits;
    waits = [];
    now.forEach(function (w) {
        if (w[0]()) w[1](); else waits.push(w);
    });
    if (steps.length === 0 && waits.length === 0) {
        finished = true;
        console.log('all steps done after ' + frames + ' frames');
        close();
    } else if (frames === 2900) {
        check(false, 'steps left: ' + steps.length + ', waits: ' + waits.length);
    }
};
next();
