// The SocketIO script class against real socket.io 0.9, 1.7 and 2 servers (tests/network/sio_peer.py)
// on an idle game paced at 60 frames a second: addresses with and without a scheme, [::1],
// namespaces, events both ways, emit before connect, a handshake answered 404, TLS with and
// without a CA file, heartbeats on the clock that keep idle connections open, a message over the
// size cap, disconnect packets (a monitor connection hears which disconnects the servers saw),
// the misuse reports and connections left open when the game ends.
// The steps run one after another, as connections to one server share a transport.
var fu = jsb.FileUtils.getInstance();
var peer = JSON.parse(fu.getStringFromFile(fu.getWritablePath() + 'peer.json'));

var seen = []; // {server, nsp, reason} of every disconnect a server saw
var monitor = SocketIO.connect('http://' + peer.monitor + '/monitor');
var monitoring = false;
monitor.on('connect', function () { monitoring = true; });
monitor.on('seen', function (data) { seen.push(JSON.parse(JSON.parse(data))); });

function sawDisconnect(server, nsp, reason) {
    return seen.some(function (e) { return e.server === server && e.nsp === nsp && e.reason === reason; });
}

var waits = []; // [condition, then] polled every frame
function when(condition, then) { waits.push([condition, then]); }

// Each step calls next() when it is over; a step that takes longer than 15 s fails.
var steps = [];
var current = null;
var stepStart = 0;
function step(name, body) { steps.push([name, body]); }
function next() {
    waits = [];
    current = steps.shift() || null;
    stepStart = Date.now();
    if (current) current[1]();
}

// Events of one connection, in order, as "name data".
function record(socket, names) {
    var log = [];
    names.forEach(function (name) {
        socket.on(name, function (data) {
            check(arguments.length === 1 && this === socket, name + ': one argument and this is the object');
            log.push(name + ' ' + data);
        });
    });
    return log;
}
function has(log, entry) { return log.indexOf(entry) >= 0; }

var servers = [
    {name: 'v09', address: peer.v09, packet: 'booted', leave: 'packet', echoedMessage: 'message hi'},
    {name: 'v1', address: peer.v1, packet: 'client namespace disconnect', leave: 'client namespace disconnect',
     echoedMessage: 'message "hi"'},
    {name: 'v2', address: peer.v2, packet: 'client namespace disconnect', leave: 'client namespace disconnect',
     echoedMessage: 'message "hi"'},
];

step('monitor', function () { when(function () { return monitoring; }, next); });

servers.forEach(function (server) {
    [['with a scheme', 'http://' + server.address], ['without a scheme', server.address]].forEach(function (form) {
        var name = server.name + ' ' + form[0];
        step(name, function () {
            var socket = SocketIO.connect(form[1]);
            var log = record(socket, ['connect', 'news', 'echo', 'message', 'disconnect', 'error']);
            when(function () { return has(log, 'news {"a":1}'); }, function () {
                check(has(log, 'connect null'), name + ': connect event with null data');
                socket.emit('echo', 'héllo');
                socket.send('hi');
                when(function () { return has(log, 'echo "héllo"') && has(log, server.echoedMessage); }, function () {
                    check(true, name + ': a JSON string arrives as JSON text, quotes included');
                    socket.disconnect();
                    when(function () { return has(log, 'disconnect null'); }, function () {
                        when(function () { return sawDisconnect(server.name, '/', server.packet); }, function () {
                            check(log.indexOf('error') < 0, name + ': no error ' + log);
                            check(true, name + ': the server got the disconnect packet');
                            next();
                        });
                    });
                });
            });
        });
    });

    step(server.name + ' namespaces', function () {
        var chat = SocketIO.connect('http://' + server.address + '/chat');
        var chatLog = record(chat, ['connect', 'news', 'echo', 'disconnect']);
        when(function () { return has(chatLog, 'news {"a":1}'); }, function () {
            var bye = SocketIO.connect('http://' + server.address + '/bye');
            var byeLog = record(bye, ['connect', 'disconnect', 'error']);
            when(function () { return has(byeLog, 'connect null'); }, function () {
                bye.disconnect();
                when(function () { return sawDisconnect(server.name, '/bye', server.leave); }, function () {
                    check(!has(byeLog, 'disconnect null'), server.name + ': leaving one of two endpoints keeps the transport');
                    chat.emit('echo', 'still');
                    when(function () { return has(chatLog, 'echo "still"'); }, function () {
                        chat.disconnect();
                        when(function () { return has(chatLog, 'disconnect null'); }, next);
                    });
                });
            });
        });
    });

    step(server.name + ' emit before connect', function () {
        var socket = SocketIO.connect('http://' + server.address + '/chat');
        var log = record(socket, ['connect', 'echo', 'error', 'disconnect']);
        socket.emit('echo', 'early');
        socket.send('early');
        check(log.join('|') === 'error Client not yet connected|error Client not yet connected',
              server.name + ': emit and send before connect report an error: ' + log);
        when(function () { return has(log, 'connect null'); }, function () {
            socket.emit('echo', 'late');
            when(function () { return has(log, 'echo "late"'); }, function () {
                check(!has(log, 'echo "early"'), server.name + ': nothing was sent before connect');
                socket.disconnect();
                when(function () { return has(log, 'disconnect null'); }, next);
            });
        });
    });

});

// The servers ask for a heartbeat every 2 s and drop a client silent for 2 s (0.9) or 3 s (1.7):
// on an idle game the client sends one every 1.8 s of the clock and every connection stays.
step('heartbeats', function () {
    var sockets = servers.map(function (server) {
        var socket = SocketIO.connect('http://' + server.address + '/chat');
        var entry = {server: server, socket: socket, log: record(socket, ['connect', 'disconnect']), report: null};
        socket.on('report', function (data) { entry.report = JSON.parse(JSON.parse(data)); });
        return entry;
    });
    when(function () { return sockets.every(function (e) { return has(e.log, 'connect null'); }); }, function () {
        var start = Date.now();
        when(function () { return Date.now() - start > 8000; }, function () {
            sockets.forEach(function (e) { e.socket.emit('report'); });
            when(function () { return sockets.every(function (e) { return e.report !== null; }); }, function () {
                sockets.forEach(function (e) {
                    var beats = e.report.heartbeats;
                    var mean = (beats[beats.length - 1] - beats[0]) / (beats.length - 1);
                    check(beats.length >= 3 && beats.length <= 5 && mean > 1650 && mean < 1980,
                          e.server.name + ': heartbeats every 1.8 s: ' + beats.length + ' of mean ' + mean + ' ms');
                    check(!has(e.log, 'disconnect null'), e.server.name + ': the idle connection stayed open');
                    e.socket.disconnect();
                });
                when(function () { return sockets.every(function (e) { return has(e.log, 'disconnect null'); }); }, next);
            });
        });
    });
});

// A 20 MiB string emitted by the server is over the WebSocket size cap: the connection ends, and
// nothing of the message reaches the script.
step('a message over the size cap', function () {
    var socket = SocketIO.connect('http://' + peer.v2 + '/chat');
    var log = record(socket, ['connect', 'big', 'disconnect']);
    when(function () { return has(log, 'connect null'); }, function () {
        socket.emit('too-big', String(20 * 1024 * 1024));
        when(function () { return has(log, 'disconnect null'); }, function () {
            check(log.join('|') === 'connect null|disconnect null', 'an over-sized message ends the connection: ' +
                  log.join('|').substring(0, 80));
            next();
        });
    });
});

step('[::1]', function () {
    var socket = SocketIO.connect('http://' + peer.v2six + '/chat', {reconnection: false});
    var log = record(socket, ['connect', 'news', 'disconnect']);
    when(function () { return has(log, 'news {"a":1}'); }, function () {
        check(has(log, 'connect null'), 'an IPv6 host in brackets connects');
        socket.disconnect();
        when(function () { return has(log, 'disconnect null'); }, next);
    });
});

// A megabyte address is taken apart like any other; nobody listens there.
step('a megabyte address', function () {
    var socket = SocketIO.connect('http://' + peer.closed + '/' + new Array(1 << 20).join('a'));
    var log = record(socket, ['connect', 'error', 'disconnect']);
    when(function () { return has(log, 'disconnect null'); }, function () {
        check(log.length === 2 && log[0].indexOf('error') === 0, 'a megabyte address: error then disconnect: ' + log);
        next();
    });
});

step('handshake answered 404', function () {
    var socket = SocketIO.connect('http://' + peer.notfound + '/chat');
    var log = record(socket, ['connect', 'error', 'disconnect']);
    when(function () { return has(log, 'disconnect null'); }, function () {
        check(log.join('|') === 'error null|disconnect null', 'a 404 handshake gives error then disconnect: ' + log);
        next();
    });
});

// An options object is no CA file: the self-signed server is not trusted.
step('wss without a CA file', function () {
    var socket = SocketIO.connect('wss://' + peer.v2tls + '/chat', {ca: peer.ca});
    var log = record(socket, ['connect', 'error', 'disconnect']);
    when(function () { return has(log, 'disconnect null'); }, function () {
        check(log.length === 2 && /^error .*certificate/.test(log[0]), 'untrusted wss: error then disconnect: ' + log);
        next();
    });
});

step('wss with a CA file', function () {
    var socket = SocketIO.connect('wss://' + peer.v2tls + '/chat', peer.ca);
    var log = record(socket, ['connect', 'news', 'error', 'disconnect']);
    when(function () { return has(log, 'news {"a":1}'); }, function () {
        check(has(log, 'connect null'), 'the string second argument is the CA file');
        socket.disconnect();
        when(function () { return has(log, 'disconnect null'); }, next);
    });
});

step('on replaces, tag', function () {
    var socket = SocketIO.connect(peer.v2 + '/chat');
    var calls = [];
    socket.on('news', function () { calls.push('first'); });
    socket.on('news', function (data) { calls.push('second ' + data); });
    socket.on('connect', function () {});
    var ended = false;
    socket.on('disconnect', function (data) { ended = data === null; });
    check(socket.tag === '', 'the tag starts empty');
    socket.tag = 'mine';
    socket.tag = 5;
    check(socket.tag === 'mine', 'the tag takes strings only: ' + socket.tag);
    when(function () { return calls.length > 0; }, function () {
        check(calls.join() === 'second {"a":1}', 'a second on() for a name replaces the first: ' + calls);
        socket.disconnect();
        when(function () { return ended; }, next);
    });
});

step('argument errors', function () {
    check(SocketIO.connect() === undefined, 'connect without arguments');
    check(SocketIO.connect('a', 'b', 'c', 'd') === undefined, 'connect with four arguments');
    check(SocketIO.connect('http://127.0.0.1:99999/') === undefined, 'a port above 65535 is refused');
    check(SocketIO.close() === undefined && SocketIO.close(1) === undefined, 'close');
    var socket = SocketIO.connect(peer.v2 + '/chat');
    var log = record(socket, ['connect', 'disconnect']);
    check(socket.send() === undefined && socket.send(1, 2) === undefined, 'send with 0 or 2 arguments');
    check(socket.emit() === undefined, 'emit without arguments');
    check(socket.disconnect(1) === undefined, 'disconnect with an argument');
    check(socket.on('x') === undefined, 'on with one argument');
    check(SocketIO.prototype.send.call({}, 'x') === undefined, 'a foreign receiver is refused');
    var loose = new SocketIO();
    check(loose.emit('x') === undefined, 'an object without a connection answers nothing');
    when(function () { return has(log, 'connect null'); }, function () {
        socket.emit('echo');
        socket.emit('echo', null);
        socket.disconnect();
        when(function () { return has(log, 'disconnect null'); }, next);
    });
});

// The game ends with the monitor open, one connection closing and one handshaking: they go with
// the engine (the asan run's leak check shows it).
step('open at the end', function () {
    var closing = SocketIO.connect(peer.v09);
    closing.on('connect', function () {
        closing.disconnect();
        SocketIO.connect('http://' + peer.v2 + '/chat');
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
    if (frames === 1) next();
    var now = waits;
    waits = [];
    now.forEach(function (w) {
        if (w[0]()) w[1]();
        else waits.push(w);
    });
    if (current && Date.now() - stepStart > 15000) {
        check(false, current[0] + ' did not end');
        next();
    }
    if (current === null) {
        finished = true;
        console.log('all steps ended after ' + frames + ' frames');
        close();
    }
};
