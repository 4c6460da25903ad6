// XMLHttpRequest as a game uses it, against the HTTP and HTTPS peer the runner starts
// (tests/network/http_peer.py): statuses, failures, headers both ways, redirects, method words,
// the event order, time-outs and abort, response types, bodies, and the misuse reports.
var fu = jsb.FileUtils.getInstance();
var peer = JSON.parse(fu.getStringFromFile(fu.getWritablePath() + 'peer.json'));
var http = peer.http;

var pending = 0;
var later = []; // [frame, function]: checks made some frames after a request ended
function started() { pending++; }
function done() { pending--; }

// Opens, wires and sends one request; `finish(xhr, events)` runs on load end.
function request(method, path, options, finish) {
    options = options || {};
    var xhr = new XMLHttpRequest();
    var events = [];
    ['onloadstart', 'onload', 'onerror', 'onabort', 'ontimeout'].forEach(function (name) {
        xhr[name] = function () { events.push(name.substring(2)); };
    });
    xhr.onreadystatechange = function () { events.push('readystatechange' + xhr.readyState); };
    xhr.onloadend = function () {
        events.push('loadend');
        finish(xhr, events);
        done();
    };
    xhr.open(method, (options.base || http) + path);
    if (options.responseType) xhr.responseType = options.responseType;
    if (options.timeout) xhr.timeout = options.timeout;
    (options.headers || []).forEach(function (h) { xhr.setRequestHeader(h[0], h[1]); });
    started();
    if (options.body !== undefined) xhr.send(options.body); else xhr.send();
    return xhr;
}

function echoHeader(echo, name) {
    var values = [];
    echo.headers.forEach(function (h) { if (h[0] === name) values.push(h[1]); });
    return values;
}

// A 404 is a load, not an error.
request('GET', 'nf', {}, function (xhr, events) {
    check(xhr.status === 404 && xhr.responseText === 'nf' && xhr.readyState === 4, '404 with its body: ' + xhr.status);
    check(xhr.statusText === 'Not Found', '404 status text: ' + xhr.statusText);
    check(events.indexOf('load') >= 0 && events.indexOf('error') < 0, '404 fires load and no error: ' + events);
});

// Nobody listens: error, then load end, status 0.
request('GET', '', { base: peer.closed }, function (xhr, events) {
    check(events.join() === 'readystatechange1,loadstart,error,loadend', 'closed port gives error then loadend: ' + events);
    check(xhr.status === 0 && xhr.statusText === '', 'closed port status 0');
});

// Response headers, read back all at once and one by one.
request('GET', 'custom', {}, function (xhr) {
    var all = xhr.getAllResponseHeaders();
    check(all.indexOf('x-custom: hello\n') >= 0, 'getAllResponseHeaders has the custom header: ' + JSON.stringify(all));
    var lines = all.split('\n');
    check(lines.pop() === '' && lines.every(function (l) { return /^[a-z0-9-]+: /.test(l); }),
          'every header line is "name: value" with a lower-case name');
    check(xhr.getResponseHeader('X-CUSTOM') === 'hello' && xhr.getResponseHeader('x-none') === '',
          'getResponseHeader ignores case and gives "" when absent');
    check(xhr.__mimeType === 'text', 'no Content-Type gives mime type text: ' + xhr.__mimeType);
    xhr.overrideMimeType('text/x-game');
    check(xhr.__mimeType === 'text/x-game', 'overrideMimeType wins');
});

// Redirects keep only the last body.
request('GET', 'redirect', {}, function (xhr) {
    check(xhr.status === 200 && xhr.responseText === 'final', '302 then 200 keeps the last body: ' + xhr.responseText);
});

// Method words: exact lower or upper case only; anything else goes out without one (a GET).
request('Post', 'echo', { body: 'abc' }, function (xhr) {
    var echo = JSON.parse(xhr.responseText);
    check(echo.method === 'GET' && echo.body === '', 'open("Post") sends a GET without the body: ' + echo.method);
});
request('post', 'echo', { body: 'abc' }, function (xhr) {
    var echo = JSON.parse(xhr.responseText);
    check(echo.method === 'POST' && echo.body === 'abc', 'open("post") sends a POST with the body: ' + echo.method);
});
request('GET', 'echo', { body: 'dropped' }, function (xhr) {
    check(JSON.parse(xhr.responseText).body === '', 'a GET drops its body');
});
request('POST', 'echo', { body: new Uint8Array([65, 66, 67, 68, 69, 70]).subarray(2, 5) }, function (xhr) {
    check(JSON.parse(xhr.responseText).body === 'CDE', 'a typed-array view sends exactly its bytes');
});
request('PUT', 'echo', { body: new Uint8Array([0x68, 0x69]).buffer }, function (xhr) {
    var echo = JSON.parse(xhr.responseText);
    check(echo.method === 'PUT' && echo.body === 'hi', 'an array buffer is sent whole');
});

// A header set twice reaches the server once, values joined by ",".
request('GET', 'echo', { headers: [['X-Twice', 'a'], ['X-Twice', 'b']] }, function (xhr) {
    var values = echoHeader(JSON.parse(xhr.responseText), 'X-Twice');
    check(values.join('|') === 'a,b', 'X-Twice arrives once as "a,b": ' + values.join('|'));
});

// Header injection and framing headers are refused; the rest of the request is unharmed.
request('GET', 'echo', { headers: [['X-Bad', 'a\r\nX-Injected: 1'], ['Bad Name', 'v'], ['X-Nul', 'a\u0000b'],
                                   ['Content-Length', '5'], ['Host', 'evil.example'], ['Connection', 'close'],
                                   ['Transfer-Encoding', 'chunked'], ['X-Good', 'fine']] }, function (xhr) {
    var echo = JSON.parse(xhr.responseText);
    var names = echo.headers.map(function (h) { return h[0].toLowerCase(); });
    check(names.indexOf('x-injected') < 0 && names.indexOf('x-bad') < 0 && names.indexOf('x-nul') < 0,
          'CR, LF and NUL in a value refuse the header: ' + names);
    check(echoHeader(echo, 'Host')[0] === http.substring(7, http.length - 1), 'Host is not replaced');
    check(names.indexOf('content-length') < 0 && names.indexOf('transfer-encoding') < 0, 'no framing header is set');
    check(echoHeader(echo, 'X-Good')[0] === 'fine', 'a good header still goes out');
});

// The event order of a plain load, and a handler assigned after send.
(function () {
    var events = [];
    var xhr = new XMLHttpRequest();
    xhr.onreadystatechange = function () { events.push('readystatechange' + xhr.readyState); };
    xhr.onloadstart = function () { events.push('loadstart'); };
    check(xhr.readyState === 0 && xhr.responseXML === null, 'a new request is unsent, responseXML null');
    xhr.open('GET', http + 'final');
    check(xhr.open('GET', http + 'nf') === false, 'open on an opened request gives false');
    started();
    xhr.send();
    xhr.send(); // in flight: nothing
    xhr.onload = function () { events.push('load'); };
    xhr.onloadend = function () {
        events.push('loadend');
        check(events.join() === 'readystatechange1,loadstart,readystatechange4,load,loadend',
              'event order: ' + events);
        check(xhr.responseXML === null && xhr.response === 'final', 'response is the text, responseXML null');
        done();
    };
})();

// Time-out read-back, a stalled server, and abort cancelling the timer.
(function () {
    var xhr = new XMLHttpRequest();
    check(xhr.timeout === 10000, 'timeout reads 10000 before any setting: ' + xhr.timeout);
    xhr.timeout = 5000;
    check(xhr.timeout === 7000, 'timeout 5000 reads back 7000: ' + xhr.timeout);
    xhr.timeout = 30;
    check(xhr.timeout === 2030, 'timeout 30 is used all the same: ' + xhr.timeout);
    xhr.timeout = 'soon';
    check(xhr.timeout === 2030, 'a timeout that is not a number changes nothing');
})();
request('GET', 'stall?s=5', { timeout: 400 }, function (xhr, events) {
    check(events.join() === 'readystatechange1,loadstart,timeout,loadend', 'a stalled server times out: ' + events);
    check(xhr.readyState === 0, 'a timed-out request is unsent again');
});
(function () {
    var events = [];
    var xhr = request('GET', 'stall?s=3', { timeout: 300 }, function (x, e) { events = e.slice(); });
    xhr.ontimeout = function () { console.log('ontimeout after abort'); };
    xhr.abort();
    check(events.join() === 'readystatechange1,loadstart,readystatechange4,abort,loadend', 'abort fires at once: ' + events);
    check(xhr.readyState === 0, 'an aborted request is unsent');
    xhr.abort(); // already unsent: nothing
    later.push([150, function () { check(events.length === 5, 'nothing follows abort: ' + events); }]);
})();

// A request aborted, opened again and sent: only the second transfer's result arrives.
(function () {
    var loads = [];
    var ends = 0;
    var xhr = new XMLHttpRequest();
    xhr.onload = function () { loads.push(xhr.responseText); };
    xhr.onloadend = function () { if (++ends === 2) done(); };
    started();
    xhr.open('GET', http + 'stall?s=0.3');
    xhr.send();
    xhr.abort();
    xhr.open('GET', http + 'final');
    xhr.send();
    later.push([250, function () {
        check(loads.join() === 'final' && ends === 2, 'an aborted transfer never answers the next send: ' + loads);
    }]);
})();

// Response types.
request('GET', 'bytes', { responseType: 'arraybuffer' }, function (xhr) {
    var bytes = new Uint8Array(xhr.response);
    var exact = bytes.length === 256;
    for (var i = 0; exact && i < 256; i++) exact = bytes[i] === i;
    check(exact, 'arraybuffer holds the exact 256 bytes');
    check(xhr.responseText === '' && xhr.responseType === 'arraybuffer', 'no text for arraybuffer');
});
(function () {
    var xhr = request('GET', 'json', { responseType: 'json' }, function (x) {
        check(x.response.a === 1 && x.response.b[0] === true && x.response.b[1] === null, 'json response parses');
        check(x.__mimeType === 'application/json', 'Content-Type gives the mime type');
    });
    check(xhr.response === null, 'json response is null before done');
})();
request('GET', 'final', { responseType: 'json' }, function (xhr) {
    check(xhr.response === null, 'a body that is not JSON gives null');
});
request('GET', 'final', { responseType: 'document' }, function (xhr) {
    check(xhr.responseType === undefined, 'document reads back as undefined');
    check(xhr.response === undefined, 'document response reports and gives undefined');
});
(function () {
    var xhr = new XMLHttpRequest();
    xhr.responseType = 'blob';
    check(xhr.responseType === 'text', 'blob is refused, the type stays text');
    xhr.responseType = 'arraybuffer';
    xhr.responseType = 'ArrayBuffer';
    check(xhr.responseType === 'arraybuffer', 'the comparison is case-sensitive');
    check(xhr.withCredentials === undefined, 'withCredentials gives undefined');
})();

// Bad send arguments send nothing.
(function () {
    var loadStarts = 0;
    var xhr = new XMLHttpRequest();
    xhr.onloadstart = function () { loadStarts++; };
    xhr.send(); // not opened: nothing to send
    xhr.open('POST', http + 'echo');
    xhr.send(true);
    xhr.send(7);
    xhr.send({});
    check(loadStarts === 0 && xhr.readyState === 1, 'send(true), send(7), send({}) and send before open send nothing');
    check(xhr.open() === undefined && xhr.getResponseHeader() === undefined && xhr.setRequestHeader('a') === undefined,
          'too few arguments give undefined');
    check(XMLHttpRequest.prototype.open.call({}, 'GET', http) === undefined, 'a foreign receiver is refused');
})();

// HTTPS with a self-signed certificate the system does not trust.
request('GET', 'final', { base: peer.https }, function (xhr, events) {
    check(events.indexOf('error') >= 0 && xhr.status === 0, 'an untrusted HTTPS server fails: ' + events);
});

var frames = 0;
var finished = false;
var previousTick = window.gameTick;
window.gameTick = function (ms) {
    previousTick(ms);
    frames++;
    if (finished) return;
    later = later.filter(function (entry) {
        if (frames < entry[0]) return true;
        entry[1]();
        return false;
    });
    if (pending === 0 && later.length === 0) {
        finished = true;
        console.log('all requests answered after ' + frames + ' frames');
        close();
    } else if (frames === 2900) {
        check(false, pending + ' requests never ended');
    }
};
