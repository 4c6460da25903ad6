// The host bridge from the scripts' side: the handlers' answers through callStaticMethod on
// OcClassName, the result codes of bad calls, and messages the host posts to ReceiveMsg.
var bridge = new JavaScriptObjCBridge();
function ask(request) {
    return bridge.callStaticMethod(OcClassName, 'callFunc:', typeof request === 'string' ? request : JSON.stringify(request));
}

console.log('notch ' + ask({ funcName: 'getNotchHeight' }));
check(typeof ask({ funcName: 'getNotchHeight' }) === 'string', 'the notch height is text');
var nested = '{"funcName":"getNotchHeight","a":' + '['.repeat(100) + ']'.repeat(100) + '}';
check(ask(nested) === ask({ funcName: 'getNotchHeight' }), 'a request nested 100 deep is answered');

// Nesting deep enough to exhaust a recursive parser or writer is a bad request too.
var deep = '{"funcName":"getNotchHeight","a":' + '['.repeat(100000) + ']'.repeat(100000) + '}';
var empties = ['['.repeat(400000), deep, 'not json', '[1,2]', '"getNotchHeight"', '{"funcName":"getNotchHeight"', '{}', '{"funcName":3}',
               JSON.stringify({ funcName: 'neverRegistered' })];
empties.forEach(function (request) {
    check(ask(request) === '', 'bad request answers "": ' + request.slice(0, 40));
});
['login', 'logout', 'cq', 'shuShuBI', 'copy'].forEach(function (name) {
    check(ask({ funcName: name, msg: 'x' }) === '', name + ' answers ""');
});
check(ask({ funcName: 'share', platform: 'fb' }) === '', 'share answers ""');

// Bad calls answer undefined; their result codes are in the error reports.
check(bridge.callStaticMethod('NoSuchClass', 'callFunc:', '{}') === undefined, 'unknown class: undefined');
check(bridge.callStaticMethod('GameManager', 'noSuchSelector:', '{}') === undefined, 'unknown selector: undefined');
check(bridge.callStaticMethod('GameManager', 'callFunc:') === undefined, 'missing argument: undefined');
check(bridge.callStaticMethod('GameManager', 'callFunc:', '{}', 'extra') === undefined, 'extra argument: undefined');
check(bridge.callStaticMethod('GameManager', 'callFunc:', { funcName: 'getNotchHeight' }) === undefined,
      'an object argument: undefined');
// The host classes kept for native callers do not exist for scripts: no forged crash report, no
// display link of a script's own.
check(bridge.callStaticMethod('PMCrashReportAgent', 'startWithAppID:isDebug:logLevel:', 'id', true, 0) === undefined,
      'the crash reporter cannot be started from scripts');
check(bridge.callStaticMethod('PMCrashReportAgent', 'reportException:name:reason:callStack:extraInfo:terminateApp:',
                              5, 'forged', 'forged', 'forged', null, false) === undefined,
      'the crash reporter cannot be handed a report from scripts');
check(bridge.callStaticMethod('CADisplayLink', 'displayLinkWithTarget:selector:', null, 'doCaller:') === undefined,
      'the display link cannot be made from scripts');
check(bridge.callStaticMethod('GameManager') === undefined, 'one argument: undefined');
check(bridge.callStaticMethod('GameManager', 'callFunc:', 5) === '', 'a number request answers ""');

var received = [];
var frames = 0;
window.ReceiveMsg = function (message) {
    received.push(message);
    console.log('received ' + JSON.stringify(message) + (frames > 8 ? ' late' : ''));
};
var previousTick = window.gameTick;
window.gameTick = function (ms) {
    previousTick(ms);
    frames++;
    if (frames === 8) {
        check(received.length === 2, 'two messages by frame 8: ' + received.length);
        check(received[0] === '{"msgType":"memoryWarning"}', 'the memory warning arrives as its JSON text');
        check(received[1] === 'it\'s "quoted" \\ back\\slash\nline 2\r\n\'end\' \u00fc',
              'quotes, backslashes and line breaks arrive unchanged');
        delete window.ReceiveMsg;
    }
    if (frames === 20) check(received.length === 2, 'nothing arrives while ReceiveMsg is not defined');
};
