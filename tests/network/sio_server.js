// Socket.IO peers for the Socket.IO client tests, on 127.0.0.1 and [::1] only: the 0.9 server
// (socket.io@0.9.19) and the 1.x protocol servers (socket.io@1.7.4 and socket.io@2), which
// scripts/setup installs into .deps/npm/socketio09, .deps/npm/socketio1 and .deps/npm/socketio2.
// usage: node sio_server.js ROOT CERT KEY (it exits when its standard input ends); prints one JSON
// line of ports when ready:
//   v09, v1, v2: plain servers; v2six: a 1.x server on [::1]; v2tls: a 1.x server over TLS (CERT, KEY);
//   monitor: a 1.x server whose namespace /monitor hears every disconnect the others see;
//   notfound: answers every request 404; badsid: answers a handshake whose session id has a blank;
//   raw09, raw10: scripted servers of each protocol (below).
// Heartbeats: 0.9 asks for one every 2 s x 0.9, 1.x (pingInterval 2000) the same; a client
// silent for 3 s (v1: pingTimeout 1000) or 2 s (v09) is dropped.
// Namespaces "/", "/chat" and "/bye" on every server; on each connection the server emits
// 'news' {a: 1}, then answers:
//   'echo' d        -> emits 'echo' d
//   message d       -> sends d back as a message ('message' event in 1.x)
//   'report'        -> emits 'report' with JSON {heartbeats: [ms, ...], nsp} of the connection
//   'too-big' n     -> emits 'big' with a string of n bytes
// Every disconnect is reported to /monitor as 'seen' JSON {server, nsp, reason}: the reason says
// whether the client's disconnect packet arrived ("client namespace disconnect" in 1.x,
// "booted" or "packet" in 0.9) or the connection just ended.
// The scripted servers answer the handshake, and once the client's WebSocket is open (1.x: on
// its upgrade packet "5") send the frames of SCRIPT09 / SCRIPT10, edge cases and malformed ones
// among them. An event 'report' from the client is answered with the event 'report' whose
// argument is JSON of every text frame the client sent on that connection.
'use strict';
const fs = require('fs');
const http = require('http');
const https = require('https');
const path = require('path');

const root = process.argv[2];
const io09 = require(path.join(root, '.deps/npm/socketio09/node_modules/socket.io'));
const io1 = require(path.join(root, '.deps/npm/socketio1/node_modules/socket.io'));
const io2 = require(path.join(root, '.deps/npm/socketio2/node_modules/socket.io'));
const Transport09 = require(path.join(root, '.deps/npm/socketio09/node_modules/socket.io/lib/transport'));
const { WebSocketServer } = require(path.join(root, '.deps/npm/ws/node_modules/ws'));

const heartbeats = {}; // connection id -> times of the client's heartbeats
const namespaces = ['/', '/chat', '/bye'];
let monitor = null;

function seen(server, nsp, reason) {
    if (monitor) monitor.of('/monitor').emit('seen', JSON.stringify({ server, nsp, reason }));
}

function serve(socket, server, nsp, connectionId) {
    socket.emit('news', { a: 1 });
    socket.on('echo', (d) => socket.emit('echo', d));
    socket.on('message', (d) => socket.send(d));
    socket.on('report', () =>
        socket.emit('report', JSON.stringify({ heartbeats: heartbeats[connectionId()] || [], nsp })));
    socket.on('too-big', (n) => socket.emit('big', 'x'.repeat(Number(n))));
    socket.on('disconnect', (reason) => seen(server, nsp, reason));
}

// 0.9 hands heartbeats to no user code: note them on their way in.
const onMessage09 = Transport09.prototype.onMessage;
Transport09.prototype.onMessage = function (packet) {
    if (packet.type === 'heartbeat') (heartbeats[this.id] = heartbeats[this.id] || []).push(Date.now());
    return onMessage09.call(this, packet);
};

function server09() {
    const server = http.createServer();
    const sio = io09.listen(server, { log: false });
    sio.set('heartbeat timeout', 2);
    sio.set('heartbeat interval', 60);
    for (const nsp of namespaces) {
        (nsp === '/' ? sio.sockets : sio.of(nsp)).on('connection', (socket) =>
            serve(socket, 'v09', nsp, () => socket.id));
    }
    return server;
}

function server1x(library, name, server, pingTimeout) {
    const io = library(server, { pingInterval: 2000, pingTimeout });
    io.engine.on('connection', (conn) => {
        heartbeats[conn.id] = [];
        conn.on('packet', (packet) => {
            if (packet.type === 'ping') heartbeats[conn.id].push(Date.now());
        });
    });
    for (const nsp of namespaces) {
        io.of(nsp).on('connection', (socket) => serve(socket, name, nsp, () => socket.conn.id));
    }
    return io;
}

function server2(name, server) {
    return server1x(io2, name, server, 10000);
}

function answering(status, body) {
    return http.createServer((req, res) => {
        res.writeHead(status, { 'Content-Type': 'text/plain' });
        res.end(body);
    });
}

const SCRIPT09 = [
    '1::', '1::/chat', '2::', '8::',
    '5:::{"name":"news","args":[{"a":1}]}',
    '5::/chat:{"name":"news","args":["hi"]}',
    '3:::plain text', '4:::{"j":1}', '7:::oops',
    '5:::{"name":"short"}', '5:::{"name"', '5:::{:,}', '5::/nowhere:{"name":"lost","args":[1]}',
    'x::', '5', '', 'ok\u0000after zero',
    '5:::{"name":"last","args":[2]}',
];
const SCRIPT10 = [
    '2probe', '3probe', '3other', '40', '40/chat,', '6', '1', 'x',
    '42["news",{"a":1}]', '42/chat,["news",{"a":1}]', '42["bare"]', '42["str","quoted"]',
    '42[5,"x"]', '42{"a":1}', '42', '42["', '42/nowhere,["lost",1]', '45-["bin",{"_placeholder":true}]',
    '44/chat,"bad"', '4', '', 'ok\u0000after zero',
    '42["last",2]',
];

function rawServer(version) {
    const server = http.createServer((req, res) => {
        res.writeHead(200, { 'Content-Type': 'text/plain' });
        if (version === '0.9') res.end('rawsid:30:60:websocket');
        else res.end('97:0{"sid":"raw-sid_1","upgrades":["websocket"],"pingInterval":30000,"pingTimeout":60000}');
    });
    const wss = new WebSocketServer({ server });
    wss.on('connection', (socket, req) => {
        const received = [];
        const script = version === '0.9' ? SCRIPT09 : SCRIPT10;
        let played = false;
        const play = () => {
            if (!played) script.forEach((frame) => socket.send(frame));
            played = true;
        };
        if (version === '0.9') play();
        socket.on('message', (data) => {
            const text = data.toString('utf8');
            received.push(text);
            if (text === '5') play();
            if (text.includes('report')) {
                const reply = JSON.stringify({ url: req.url, received });
                socket.send(version === '0.9' ? '5:::' + JSON.stringify({ name: 'report', args: [reply] })
                    : '42' + JSON.stringify(['report', reply]));
            }
        });
    });
    return server;
}

function listen(server, host) {
    return new Promise((resolve) => server.listen(0, host, () => resolve(server.address().port)));
}

// A client that drops its connection mid-read (a test's deliberate disconnect, or a handshake given
// up under load) must not end the servers the other tests of the process still use.
process.on('uncaughtException', (error) => {
    if (error && (error.code === 'ECONNRESET' || error.code === 'EPIPE')) return;
    throw error;
});

// The servers end with their parent, which holds the other end of standard input.
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();

async function main() {
    const v09 = server09();
    const v1 = http.createServer();
    server1x(io1, 'v1', v1, 1000);
    const v2 = http.createServer();
    server2('v2', v2);
    const v2six = http.createServer();
    server2('v2six', v2six);
    const v2tls = https.createServer({ cert: fs.readFileSync(process.argv[3]), key: fs.readFileSync(process.argv[4]) });
    server2('v2tls', v2tls);
    const monitorServer = http.createServer();
    monitor = server2('monitor', monitorServer);
    monitor.of('/monitor');
    const notfound = answering(404, 'no Socket.IO here');
    const badsid = answering(200, 'bad id:2:60:websocket');
    const ports = {
        v09: await listen(v09, '127.0.0.1'),
        v1: await listen(v1, '127.0.0.1'),
        v2: await listen(v2, '127.0.0.1'),
        v2six: await listen(v2six, '::1'),
        v2tls: await listen(v2tls, '127.0.0.1'),
        monitor: await listen(monitorServer, '127.0.0.1'),
        notfound: await listen(notfound, '127.0.0.1'),
        badsid: await listen(badsid, '127.0.0.1'),
        raw09: await listen(rawServer('0.9'), '127.0.0.1'),
        raw10: await listen(rawServer('1.x'), '127.0.0.1'),
    };
    console.log(JSON.stringify(ports));
}

main();
