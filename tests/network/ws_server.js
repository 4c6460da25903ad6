// WebSocket peer for the WebSocket client tests, on 127.0.0.1 only, over the "ws" package.
// usage: node ws_server.js CERT KEY; prints one JSON line {"ws": port, "wss": port} when ready.
// Every message is echoed with its type, except the commands:
//   "binary-please"  answers the bytes 1 2 3 250 as a binary message
//   "report"         answers JSON [[type, hex], ...] of what this connection received before
//   "too-big N"      answers a text message of N bytes
//   "bad-utf8"       answers a text frame whose bytes are not UTF-8 (written raw)
//   "closes"         answers JSON [code, ...] of the close codes every connection so far sent
// A client that offers the sub-protocol "chat.v2" gets it.
'use strict';
const fs = require('fs');
const https = require('https');
const { WebSocketServer } = require('ws');

const closes = [];

function serve(wss) {
    wss.on('connection', (socket) => {
        socket.on('close', (code) => closes.push(code));
        const received = [];
        socket.on('message', (data, isBinary) => {
            const text = isBinary ? null : data.toString('utf8');
            if (text === 'binary-please') return socket.send(Buffer.from([1, 2, 3, 250]));
            if (text === 'report') return socket.send(JSON.stringify(received));
            // A filled buffer, not a string built and encoded: that would hold this event loop for
            // seconds on a busy machine while other connections wait for their opening answer.
            if (text !== null && text.startsWith('too-big '))
                return socket.send(Buffer.alloc(Number(text.slice(8)), 'x'), { binary: false });
            if (text === 'bad-utf8') return socket._socket.write(Buffer.from([0x81, 0x02, 0xc3, 0x28]));
            if (text === 'closes') return socket.send(JSON.stringify(closes));
            received.push([isBinary ? 'binary' : 'text', Buffer.from(data).toString('hex')]);
            socket.send(data, { binary: isBinary });
        });
    });
}

const options = {
    host: '127.0.0.1',
    port: 0,
    handleProtocols: (offered) => (offered.has('chat.v2') ? 'chat.v2' : false),
};
const plain = new WebSocketServer(options);
serve(plain);
const server = https.createServer({ cert: fs.readFileSync(process.argv[2]), key: fs.readFileSync(process.argv[3]) });
const secure = new WebSocketServer({ server, handleProtocols: options.handleProtocols });
serve(secure);
plain.on('listening', () => {
    server.listen(0, '127.0.0.1', () => {
        console.log(JSON.stringify({ ws: plain.address().port, wss: server.address().port }));
    });
});
