// The WebSocket script class against a real "ws" server (tests/network/ws_peer.py): text and
// binary both ways, sub-protocols, closing, failed connections, and the misuse reports.
var fu = jsb.FileUtils.getInstance();
var peer = JSON.parse(fu.getStringFromFile(fu.getWritablePath() + 'peer.json'));

var pending = 0;
var later = []; // functions run on the next frame
function started() { pending++; }
function done() { pending--; }

function hex(bytes) {
    return Array.prototype.map.call(bytes, function (b) { return ('0' + b.toString(16)).slice(-2); }).join('');
}
function utf8hex(text) {
    return hex(unescape(encodeURIComponent(text)).split('').map(function (c) { return c.charCodeAt(0); }));
}

// Runs `steps` in order, one per received message, then closes and checks the close.
function conversation(name, url, protocols, opened, steps, ca) {
    started();
    var ws = ca !== undefined ? new WebSocket(url, protocols, ca)
           : protocols === undefined ? new WebSocket(url) : new WebSocket(url, protocols);
    var events = [];
    ws.onopen = function (e) {
        events.push('open');
        check(e.type === 'open' && e.target === ws && this === ws, name + ': open event');
        opened(ws);
    };
    ws.onmessage = function (e) {
        check(e.type === 'message' && e.target === ws, name + ': message event');
        var step = steps.shift();
        step(e.data, ws);
        if (steps.length === 0) ws.close(1000, 'bye');
    };
    ws.onerror = function () { events.push('error'); };
    ws.onclose = function (e) {
        events.push('close');
        check(e.type === 'close' && e.target === ws, name + ': close event');
        check(events.join() === 'open,close' && steps.length === 0, name + ': events ' + events);
        check(ws.readyState === 3, name + ': closed state');
        done();
    };
    return ws;
}

// Text and binary both ways on one connection, with a sub-protocol.
var buffer = new ArrayBuffer(16);
var all = new Uint8Array(buffer);
for (var i = 0; i < 16; i++) all[i] = i;
conversation('echo', peer.ws, ['chat.v1', 'chat.v2'], function (ws) {
    check(ws.protocol === 'chat.v2', 'the server chose the offered sub-protocol: ' + ws.protocol);
    check(ws.readyState === 1 && ws.readyState === ws.OPEN && WebSocket.OPEN === 1 && ws.CLOSED === 3 &&
          WebSocket.CONNECTING === 0 && WebSocket.CLOSING === 2, 'OPEN state and the constants');
    check(ws.bufferedAmount === 0 && ws.extensions === '', 'bufferedAmount and extensions');
    ws.send('héllo');
    ws.send(new Uint8Array(buffer, 4, 8));
    ws.send({});
    ws.send(7); // sends nothing
    ws.send(null);
    ws.send('a\u0000b');
    ws.send(buffer);
    ws.send('binary-please');
    ws.send('report');
}, [
    function (data) { check(typeof data === 'string' && data === 'héllo', 'text echoed as a string: ' + data); },
    function (data) {
        check(data instanceof ArrayBuffer && hex(new Uint8Array(data)) === '0405060708090a0b',
              'a typed array view sends the bytes it views');
    },
    function (data) { check(data instanceof ArrayBuffer && data.byteLength === 0, 'a plain object sends an empty binary'); },
    function (data) { check(data === 'a\u0000b', 'a text with a zero byte keeps its length: ' + data.length); },
    function (data) { check(data instanceof ArrayBuffer && data.byteLength === 16, 'an ArrayBuffer is sent whole'); },
    function (data) { check(data instanceof ArrayBuffer && hex(new Uint8Array(data)) === '010203fa', 'server binary as ArrayBuffer'); },
    function (data) {
        var expected = [['text', utf8hex('héllo')], ['binary', '0405060708090a0b'], ['binary', ''],
                        ['text', '610062'], ['binary', hex(all)]];
        check(data === JSON.stringify(expected), 'the server received exactly the sends: ' + data);
    },
]);

// A single string offers exactly that sub-protocol; a number offers none.
conversation('one protocol', peer.ws, 'chat.v2', function (ws) {
    check(ws.protocol === 'chat.v2', 'a string offers one sub-protocol');
    ws.send('report');
}, [function (data) { check(data === '[]', 'nothing was sent'); }]);
conversation('number protocol', peer.ws, 5, function (ws) {
    check(ws.protocol === '', 'a number offers no sub-protocol: ' + ws.protocol);
    ws.send('report');
}, [function (data) { check(data === '[]', 'nothing was sent'); }]);

// A CA file trusts the self-signed server for that connection only (the failing one below has none).
conversation('own CA', peer.wss, [], function (ws) { ws.send('héllo'); }, [
    function (data) { check(data === 'héllo', 'wss with its own CA file echoes'); },
], peer.ca);

// Sending before open sends nothing; odd close arguments do nothing.
(function () {
    var ws = conversation('early send', peer.ws, undefined, function (ws) {
        ws.close(true);
        ws.close(1, 2);
        ws.close(1, 'x', 3);
        check(ws.readyState === 1, 'close with odd arguments does nothing');
        check(ws.url === peer.ws && ws.URL === peer.ws && ws.protocol === '', 'url, URL and protocol');
        ws.send('report');
    }, [function (data) { check(data === '[]', 'a send before open reaches nobody: ' + data); }]);
    ws.send('early');
    check(ws.readyState === 0, 'CONNECTING before open');
    check(ws.send('a', 'b') === undefined, 'send with two arguments is refused');
})();

// Connections that fail: onerror, then onclose, then CLOSED.
function failing(name, url, protocols) {
    started();
    var ws = protocols ? new WebSocket(url, protocols) : new WebSocket(url);
    var events = [];
    ws.onopen = function () { events.push('open'); };
    ws.onmessage = function () { events.push('message'); };
    ws.onerror = function (e) {
        check(e.type === 'error' && e.target === ws, name + ': error event');
        events.push('error');
    };
    ws.onclose = function (e) {
        events.push('close');
        check(e.type === 'close' && e.target === ws, name + ': close event');
        check(events.join() === 'error,close' && ws.readyState === 3, name + ': error then close, state ' + ws.readyState);
        done();
    };
    return ws;
}
failing('refused port', peer.closed);
failing('self-signed wss', peer.wss);
failing('not a WebSocket URL', 'http://127.0.0.1:1/');
// A long address and long sub-protocols work; longer ones, up to a megabyte, are taken apart
// like any other, then refused as too long before a request is made.
var longProtocols = ['p' + new Array(2000).join('x'), 'q' + new Array(2000).join('y')];
conversation('a long address', peer.ws + '?' + new Array(1900).join('a'), longProtocols,
             function (ws) { ws.send('long'); }, [function (data) { check(data === 'long', 'a long address connects'); }]);
failing('a long path', peer.ws + '?' + new Array(2100).join('a'));
failing('long sub-protocols', peer.ws, longProtocols.concat(['r' + new Array(200).join('z')]));
failing('a long host', 'ws://' + new Array(300).join('h') + '/');
failing('a megabyte URL', peer.closed + new Array(1 << 20).join('a'));

// An incoming message above the size limit ends the connection with an error; the rest of the
// message is dropped as it arrives, however long it goes on.
[16 * 1024 * 1024 + 1, 17000000, 20 * 1024 * 1024, 40000000].forEach(function (size) {
    var ws = failing('oversized message of ' + size + ' bytes', peer.ws);
    ws.onopen = function () { ws.send('too-big ' + size); };
});

// A frame a server must not send ends the connection: text that is not UTF-8 (close code 1007)
// does not reach onmessage, and the server then has the close code.
var protocolErrors = [['bad-utf8', 1007]];
var protocolErrorsLeft = protocolErrors.length;
protocolErrors.forEach(function (c) {
    var ws = failing('server sends ' + c[0], peer.ws);
    ws.onopen = function () { ws.send(c[0]); };
    var closed = ws.onclose;
    ws.onclose = function (e) {
        closed.call(this, e);
        if (--protocolErrorsLeft > 0) return;
        conversation('close codes', peer.ws, undefined, function (ws) { ws.send('closes'); }, [function (data) {
            var codes = JSON.parse(data);
            protocolErrors.forEach(function (c) {
                check(codes.indexOf(c[1]) >= 0, 'the server saw close code ' + c[1] + ' after ' + c[0] + ': ' + data);
            });
        }]);
    };
});

// Many connections at once share one network thread; once closed, nothing holds them: every
// socket is collected.
function threadCount() { return fu.listFiles('/proc/self/task/').length; }
var manyRefs = [];
function checkCollected() {
    forceGC();
    later.push(function () {
        forceGC();
        var alive = manyRefs.filter(function (r) { return r.deref() !== undefined; }).length;
        check(alive === 0, 'closed sockets are collected: ' + alive + ' of ' + manyRefs.length + ' left');
        done();
    });
}
(function () {
    var count = 40, opened = 0, closed = 0;
    var baseline = threadCount();
    started();
    for (var i = 0; i < count; i++) {
        (function () {
            var ws = new WebSocket(peer.ws);
            manyRefs.push(new WeakRef(ws));
            ws.onopen = function () {
                if (++opened < count) return;
                var threads = threadCount();
                check(threads - baseline <= 1, count + ' open sockets add at most one thread: ' + baseline + ' -> ' + threads);
                manyRefs.forEach(function (r) { r.deref().close(); });
            };
            ws.onerror = function () { check(false, 'one of many sockets failed'); };
            ws.onclose = function () { if (++closed === count) later.push(checkCollected); };
        })();
    }
})();

// A connection without handlers still closes cleanly (the missing handlers are reported).
(function () {
    started();
    var ws = new WebSocket(peer.ws);
    var poll = function () {
        if (ws.readyState === 1) { ws.close(); ws.close(); }
        if (ws.readyState === 3) { done(); return; }
        later.push(poll);
    };
    later.push(poll);
})();

// Construction errors still give an object, on which _ctor ran.
WebSocket.prototype._ctor = function () { this.ctorArgs = arguments.length; };
var empty = new WebSocket('');
check(typeof empty === 'object' && empty.ctorArgs === 1, 'an empty URL still gives an object with _ctor called');
var none = new WebSocket();
check(typeof none === 'object' && none.ctorArgs === 0, 'no arguments still give an object');
new WebSocket('a', 'b', 'c', 'd');
delete WebSocket.prototype._ctor;
check(empty.readyState === undefined && empty.send('x') === undefined && empty.close() === undefined,
      'an object without a connection answers nothing');
check(WebSocket.prototype.send.call({}, 'x') === undefined, 'a foreign receiver is refused');

var frames = 0;
var finished = false;
var previousTick = window.gameTick;
window.gameTick = function (ms) {
    previousTick(ms);
    frames++;
    if (finished) return;
    var now = later;
    later = [];
    now.forEach(function (f) { f(); });
    if (pending === 0) {
        finished = true;
        console.log('all connections ended after ' + frames + ' frames');
        close();
    } else if (frames === 2900) {
        check(false, pending + ' connections never ended');
    }
};
