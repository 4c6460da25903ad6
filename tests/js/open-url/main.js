// jsb.openURL asked 2000 times in one go: one opener process runs at a time, a few requests wait
// for it and the rest are refused with a log line each. The stand-in opener (bin/xdg-open)
// writes "start" and "end" lines to opener.log in the writable folder, and the first one holds
// on until every request has been made.
var calls = 2000;
var accepted = 9;   // the one that runs at once and the eight that may wait
for (var i = 0; i < calls; i++) {
    jsb.openURL('https://example.com/?n=' + i);
}
var fu = jsb.FileUtils.getInstance();
fu.writeStringToFile('', fu.getWritablePath() + 'release');
var log = fu.getWritablePath() + 'opener.log';
var polls = 0;
var timer = setInterval(function () {
    polls++;
    var text = fu.isFileExist(log) ? fu.getStringFromFile(log) : '';
    var lines = text.split('\n').filter(function (line) { return line.length > 0; });
    var ends = lines.filter(function (line) { return line.indexOf('end ') === 0; }).length;
    if (ends < accepted && polls < 700) return;
    clearInterval(timer);
    check(ends === accepted, accepted + ' openers ran: ' + ends);
    var overlap = false;
    for (var j = 0; j + 1 < lines.length; j += 2) {
        var url = lines[j].slice('start '.length);
        overlap = overlap || lines[j] !== 'start ' + url || lines[j + 1] !== 'end ' + url;
    }
    check(!overlap && lines.length === 2 * accepted, 'one opener at a time, in the order asked');
    check(lines[0] === 'start https://example.com/?n=0' && lines[lines.length - 1] === 'end https://example.com/?n=8',
          'the first requests are the ones opened');
    console.log('PASS open-url done');
    close();
}, 10);
