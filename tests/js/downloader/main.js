// jsb.Downloader against a local HTTP peer: refused arguments, a 404, storage paths outside the
// writable folder, misuse.
var fu = jsb.FileUtils.getInstance();
var root = fu.getWritablePath();
var http = JSON.parse(fu.getStringFromFile(root + 'peer.json')).http;

var steps = [];
var busy = false;
function next() { busy = false; }
function step(fn) { steps.push(fn); }

function make(hints) {
    var d = hints ? new jsb.Downloader(hints) : new jsb.Downloader();
    d.errors = [];
    d.done = [];
    d.setOnTaskError(function (task, code, internal, message) { this.errors.push([task, code, internal, message]); });
    d.setOnFileTaskSuccess(function (task) { this.done.push(task); });
    return d;
}

// Empty URL or storage path: the error arrives before the call returns.
step(function () {
    var d = make();
    var r1 = d.createDownloadFileTask('', root + 'a.bin', 'e1');
    var r2 = d.createDownloadFileTask(http + 'file', '');
    check(d.errors.length === 2, 'empty URL and storage path report at once: ' + d.errors.length);
    check(d.errors[0][1] === -1 && d.errors[0][3] === 'URL or storage path is empty.' && d.errors[0][0].identifier === 'e1',
          'empty URL error: ' + JSON.stringify(d.errors[0]));
    check(d.errors[1][3] === 'URL or storage path is empty.', 'empty storage path error');
    check(r1 === null && r2 === null, 'no task object for a refused task');
    next();
});

// Misuse: bad hints, wrong counts, a foreign receiver.
step(function () {
    var threw = 0;
    [5, { countOfMaxProcessingTasks: 2 }].forEach(function (hints) {
        try { new jsb.Downloader(hints); } catch (e) { threw++; }
    });
    var d = make();
    check(d.createDownloadFileTask(http + 'file') === undefined, 'one argument is refused');
    check(d.setOnTaskError(function () {}, 1) === undefined, 'a setter takes one argument');
    check(jsb.Downloader.prototype.createDownloadFileTask.call({}, http + 'file', root + 'x') === undefined,
          'a foreign receiver is refused');
    var t = d.createDownloadFileTask(http + 'nf', root + 'two.bin');
    check(t && t.identifier === '' && t.requestURL === http + 'nf' && t.storagePath === root + 'two.bin',
          'two arguments give an empty identifier');
    next();
});

// Storage paths outside the writable folder are refused through the error callback.
step(function () {
    var d = make();
    ['/tmp/pm-downloader-outside.bin', root + '../outside.bin', root + 'sub/', root].forEach(function (p) {
        d.createDownloadFileTask(http + 'file', p);
    });
    check(d.errors.length === 4 && d.errors.every(function (e) { return e[1] === -1; }),
          'storage paths outside the writable folder are refused: ' + d.errors.length);
    check(!fu.isFileExist('/tmp/pm-downloader-outside.bin'), 'nothing written outside');
    next();
});

// A relative storage path lands in the writable folder; one that climbs out of it is refused.
step(function () {
    var d = make();
    var t = d.createDownloadFileTask(http + 'bytes', 'relative/dir/r.bin', 'rel');
    d.createDownloadFileTask(http + 'bytes', 'relative/../../escape.bin', 'climb');
    check(t && t.storagePath === 'relative/dir/r.bin', 'a relative storage path is taken: ' + JSON.stringify(t));
    check(d.errors.length === 1 && d.errors[0][1] === -1 && d.errors[0][0].identifier === 'climb' &&
          d.errors[0][3] === 'Storage path is outside the writable folder.',
          'a relative path out of the writable folder is refused: ' + JSON.stringify(d.errors));
    wait(function () { return d.done.length + d.errors.length === 2; }, function () {
        var bytes = fu.getDataFromFile(root + 'relative/dir/r.bin');
        check(d.done.length === 1 && bytes && bytes.length === 256 && bytes[255] === 255,
              'it is written inside the writable folder: ' + JSON.stringify(d.errors));
        check(!fu.isFileExist(root + '../escape.bin'), 'nothing written outside');
        next();
    });
});

// A resume suffix that is a path is refused (".tmp" is used): the file it named, outside the
// writable folder, is neither resumed from nor deleted.
step(function () {
    var victim = root + '../victim.txt';
    fu.writeStringToFile('precious', victim);
    // The folder the suffix steps through exists, as a script could make it.
    fu.createDirectory(root + 'suffix/a.bin.x/');
    var d = make({ countOfMaxProcessingTasks: 2, timeoutInSeconds: 45, tempFileNameSuffix: '.x/../../../victim.txt' });
    d.createDownloadFileTask(http + 'bytes', root + 'suffix/a.bin', 'suffix');
    wait(function () { return d.done.length + d.errors.length > 0; }, function () {
        var bytes = fu.getDataFromFile(root + 'suffix/a.bin');
        check(d.done.length === 1 && bytes && bytes.length === 256 && bytes[0] === 0,
              'the download succeeds, from its first byte: ' + JSON.stringify(d.errors));
        check(fu.getStringFromFile(victim) === 'precious', 'the file the suffix named is untouched');
        next();
    });
});

// A 404 fails and leaves no file.
step(function () {
    var d = make();
    d.createDownloadFileTask(http + 'nf', root + 'nf.bin', 'nf');
    wait(function () { return d.errors.length > 0; }, function () {
        check(d.errors[0][1] === -3 && d.errors[0][0].identifier === 'nf', '404 is a transfer failure: ' + JSON.stringify(d.errors[0]));
        check(!fu.isFileExist(root + 'nf.bin'), 'no file left after a 404');
        next();
    });
});

// A cleared error callback is not called.
step(function () {
    var d = make();
    var called = false;
    d.setOnTaskError(function () { called = true; });
    d.setOnTaskError(null);
    d.createDownloadFileTask('', root + 'x');
    check(!called, 'setOnTaskError(null) clears the callback');
    next();
});

function get(path, then) {
    var xhr = new XMLHttpRequest();
    xhr.open('GET', http + path);
    xhr.onloadend = function () { then(xhr.responseText || ''); };
    xhr.send();
}

// With countOfMaxProcessingTasks 2, four transfers run at most two at a time.
step(function () {
    get('reset', function () {
        var d = make({ countOfMaxProcessingTasks: 2, timeoutInSeconds: 45, tempFileNameSuffix: '.tmp' });
        for (var i = 0; i < 4; i++) d.createDownloadFileTask(http + 'stall?s=1', root + 'stall' + i + '.bin', 's' + i);
        wait(function () { return d.done.length + d.errors.length === 4; }, function () {
            check(d.done.length === 4, 'four limited transfers succeed: ' + JSON.stringify(d.errors));
            get('stats', function (text) {
                check(text === 'max_active=2', 'at most two transfers at once: ' + text);
                next();
            });
        });
    });
});

// A transfer dropped halfway keeps its partial file; the next one resumes it into the same bytes.
step(function () {
    get('reset', function () {
        var d = make();
        var path = root + 'resume.bin';
        var size = 20000;
        d.createDownloadFileTask(http + 'drop?n=' + size, path, 'r1');
        wait(function () { return d.errors.length + d.done.length > 0; }, function () {
            check(d.errors.length === 1 && d.errors[0][1] === -3, 'a dropped transfer fails: ' + JSON.stringify(d.errors));
            check(!fu.isFileExist(path) && fu.isFileExist(path + '.tmp'), 'its partial file is kept for resuming');
            d.createDownloadFileTask(http + 'drop?n=' + size, path, 'r2');
            wait(function () { return d.errors.length + d.done.length > 1; }, function () {
                check(d.done.length === 1 && d.done[0].identifier === 'r2', 'the resumed transfer succeeds');
                var bytes = fu.getDataFromFile(path);
                var same = !!bytes && bytes.length === size;
                for (var i = 0; same && i < size; i++) same = bytes[i] === (i * 31 + 7) % 256;
                check(same, 'the resumed file is byte-identical');
                check(!fu.isFileExist(path + '.tmp'), 'no partial file left');
                get('dropranges', function (text) {
                    var m = /^none\nbytes=(\d+)-$/.exec(text);
                    check(m && +m[1] > 0 && +m[1] < size, 'the second request asked for the rest: ' + JSON.stringify(text));
                    next();
                });
            });
        });
    });
});

var waits = [];
function wait(cond, then) { waits.push([cond, then]); }

var frames = 0;
var startedAt = Date.now();
var finished = false;
var previousTick = window.gameTick;
window.gameTick = function (ms) {
    previousTick(ms);
    frames++;
    if (finished) return;
    var ready = waits.filter(function (w) { return w[0](); });
    waits = waits.filter(function (w) { return ready.indexOf(w) < 0; });
    ready.forEach(function (w) {
        try { w[1](); } catch (e) { check(false, 'wait threw: ' + e + ' ' + e.stack); }
    });
    if (!busy && waits.length === 0) {
        if (steps.length === 0) {
            finished = true;
            console.log('downloader checks done after ' + frames + ' frames');
            close();
            return;
        }
        busy = true;
        try { steps.shift()(); } catch (e) { check(false, 'step threw: ' + e + ' ' + e.stack); }
    } else if (Date.now() - startedAt > 25000) {
        check(false, 'downloader checks did not finish');
        finished = true;
        close();
    }
};
