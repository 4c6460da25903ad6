// Local notifications outlive the process: three runs over one writable folder. The first
// schedules (a second daily notification at the same time replaces the first), the second
// finds them and removes them all, the third finds only what the second added.
var bridge = new JavaScriptObjCBridge();
function ask(request) {
    return bridge.callStaticMethod(OcClassName, 'callFunc:', JSON.stringify(request));
}
var fileUtils = jsb.FileUtils.getInstance();
var folder = fileUtils.getWritablePath();
function pending() {
    var text = fileUtils.getStringFromFile(folder + 'local-notifications.json');
    return text ? JSON.parse(text).requests : [];
}
function ids(requests) {
    return requests.map(function (r) { return r.identifier; }).join(',');
}
var run = Number(fileUtils.getStringFromFile(folder + 'notification-run.txt') || '0') + 1;
fileUtils.writeStringToFile(String(run), folder + 'notification-run.txt');
console.log('run ' + run);

if (run === 1) {
    check(ask({ funcName: 'removeAllLocalNotice' }) === '', 'removeAllLocalNotice answers ""');
    check(pending().length === 0, 'nothing pending at first');
    check(ask({ funcName: 'addLocalNotice', msg: 'Hello%20you', hour: 20, min: 0 }) === '', 'addLocalNotice answers ""');
    var first = pending();
    check(ids(first) === 'w0:20:00:00', 'a daily notification w0:20:00:00: ' + ids(first));
    check(first[0].body === 'Hello you' && first[0].badge === 1 && first[0].sound === 'default',
          'body Hello you, badge 1, default sound');
    check(first[0].trigger.weekday === undefined && first[0].trigger.hour === 20 && first[0].trigger.minute === 0 &&
          first[0].trigger.second === 0 && first[0].trigger.repeats === true, 'a repeating daily trigger at 20:00:00');
    ask({ funcName: 'addLocalNotice', msg: 'Hello%20again', hour: 20, min: 0 });
    ask({ funcName: 'addLocalNotice', msg: 'Weekly', weekday: 3, hour: 9, min: 5 });
    var second = pending();
    check(ids(second) === 'w0:20:00:00,w3:09:05:00', 'the second add replaced the first: ' + ids(second));
    check(second[0].body === 'Hello again', 'the replacement has the new body');
    check(second[1].trigger.weekday === 3, 'the weekly one has its weekday');
} else if (run === 2) {
    check(ids(pending()) === 'w0:20:00:00,w3:09:05:00', 'both notifications outlived the process: ' + ids(pending()));
    ask({ funcName: 'removeAllLocalNotice' });
    check(pending().length === 0, 'removeAllLocalNotice removed them');
    ask({ funcName: 'addLocalNotice', msg: 'Kept', hour: 8, min: 30 });
} else {
    var last = pending();
    check(ids(last) === 'w0:08:30:00' && last[0].body === 'Kept', 'the removal and the new one persisted: ' + ids(last));
}
