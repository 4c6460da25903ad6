// jsb.AssetsManager against a local hot-update server (hotupdate_peer.py, which made every
// scenario: version files, manifests, assets and zips): version checks, manifest failures, full
// updates, retry, zips, verification, resume, cancel and the manifests that are refused.
var fu = jsb.FileUtils.getInstance();
var root = fu.getWritablePath();
var peer = JSON.parse(fu.getStringFromFile(root + 'peer.json'));
var http = peer.http;

var E = { NoLocalManifest: 0, ManifestDownloadError: 1, ManifestParseError: 2, NewVersionFound: 3,
          AlreadyUpToDate: 4, UpdateProgression: 5, AssetUpdated: 6, AssetError: 7, UpdateFinished: 8,
          UpdateFailed: 9, DecompressError: 10 };
var S = { NotChecked: 1, Updating: 10, UpToDate: 12, UpdateFailed: 13 };

function local(name) { return root + 'local/' + name + '/project.manifest'; }
function store(name) { return root + 'store/' + name + '/'; }
function read(path) { return fu.isFileExist(path) ? fu.getStringFromFile(path) : null; }

var steps = [];
var busy = false;
var waits = [];
function next() { busy = false; }
function step(name, fn) { steps.push([name, fn]); }
function wait(cond, then) { waits.push([cond, then]); }

function get(path, then) {
    var xhr = new XMLHttpRequest();
    xhr.open('GET', http + path);
    xhr.onloadend = function () { then(xhr.responseText || ''); };
    xhr.send();
}
function serverLog(then) { get('__log', function (text) { then(text + '\n'); }); }

var lastManager = null;
function make(name) {
    var am = new jsb.AssetsManager(local(name), root + 'store/' + name);
    lastManager = am;
    am.events = [];
    am.setEventCallback(function (e) {
        this.events.push({ code: e.getEventCode(), id: e.getAssetId(), msg: e.getMessage(),
                           c1: e.getCURLECode(), c2: e.getCURLMCode(), resuming: e.isResuming(),
                           files: e.getDownloadedFiles(), total: e.getTotalFiles(),
                           byFile: e.getPercentByFile(), same: e.getAssetsManagerEx() === this });
    });
    return am;
}
function codes(am) { return am.events.map(function (e) { return e.code; }); }
function has(am, code) { return codes(am).indexOf(code) >= 0; }
function of(am, code) { return am.events.filter(function (e) { return e.code === code; }); }
// Runs start(am) after the server log was cleared and calls then(am, log) once `code` arrived.
function run(name, code, start, then) {
    get('__reset', function () {
        var am = make(name);
        start(am);
        wait(function () { return has(am, code); }, function () {
            // then() returns true when it goes on by itself and calls next() later.
            serverLog(function (log) { if (!then(am, log)) next(); });
        });
    });
}

// Local 1.2.10 against a version file of 1.2.9: numbers, not text, are compared.
step('uptodate', function () {
    run('uptodate', E.AlreadyUpToDate, function (am) { am.checkUpdate(); }, function (am, log) {
        check(am.events[0].code === E.UpdateProgression && am.events[0].id === '@version',
              'uptodate: progress of "@version" first: ' + JSON.stringify(am.events[0]));
        check(am.events[am.events.length - 1].code === E.AlreadyUpToDate && am.getState() === S.UpToDate,
              'uptodate: AlreadyUpToDate, state UpToDate');
        check(log.indexOf('/uptodate/version.manifest') >= 0 && log.indexOf('/uptodate/project.manifest') < 0,
              'uptodate: no manifest request: ' + log);
        check(am.events.every(function (e) { return e.same; }), 'events name their manager');
    });
});

step('nourl', function () {
    run('nourl', E.ManifestDownloadError, function (am) { am.checkUpdate(); }, function (am) {
        var e = of(am, E.ManifestDownloadError)[0];
        check(e.id === '' && e.msg === '' && am.getState() === S.NotChecked, 'no remote URL: event 1, NotChecked');
    });
});

step('m404', function () {
    run('m404', E.ManifestDownloadError, function (am) { am.checkUpdate(); }, function (am) {
        var e = of(am, E.ManifestDownloadError)[0];
        check(e.id === '@manifest' && e.c1 === -3 && e.msg.length > 0 && am.getState() === S.UpdateFailed,
              'manifest 404: event 1 "@manifest" -3: ' + JSON.stringify(e));
    });
});

step('badjson', function () {
    run('badjson', E.ManifestParseError, function (am) { am.checkUpdate(); }, function (am) {
        check(am.getState() === S.NotChecked && !am.getRemoteManifest().isLoaded(), 'bad JSON: ManifestParseError');
    });
});

step('full', function () {
    run('full', E.UpdateFinished, function (am) { am.update(); }, function (am, log) {
        var index = function (pred) { for (var i = 0; i < am.events.length; i++) if (pred(am.events[i])) return i; return -1; };
        var start = index(function (e) { return e.msg === 'Start to update 2 files from remote package.'; });
        var found = index(function (e) { return e.code === E.NewVersionFound; });
        var firstAsset = index(function (e) { return e.code === E.AssetUpdated; });
        var last = am.events[am.events.length - 1];
        check(index(function (e) { return e.id === '@manifest'; }) < start && start >= 0 && start < found &&
              found < firstAsset, 'full: start message, NewVersionFound, then assets: ' + JSON.stringify(codes(am)));
        check(of(am, E.AssetUpdated).length === 2 && of(am, E.AssetError).length === 0, 'full: two assets updated');
        check(last.code === E.UpdateFinished && last.files === 2 && last.total === 2 && last.byFile === 1,
              'full: UpdateFinished last, 2 of 2 files: ' + JSON.stringify(last));
        check(log.indexOf('GET /full/a.txt?md5=' + peer.md5['full/a.txt'] + '\n') >= 0 &&
              log.indexOf('GET /full/b/c.txt?md5=' + peer.md5['full/b/c.txt'] + '\n') >= 0,
              'full: the server saw GET <path>?md5=<md5>: ' + log);
        check(log.indexOf('/full/same.txt') < 0, 'full: unchanged asset not fetched');
        check(read(store('full') + 'a.txt') === 'a version two\n' && read(store('full') + 'b/c.txt') === 'c is new\n',
              'full: files in storage');
        check(!fu.isFileExist(store('full') + 'old.txt'), 'full: deleted asset removed');
        check(!fu.isDirectoryExist(root + 'store/full_temp/'), 'full: temporary folder removed');
        var paths = fu.getSearchPaths();
        check(paths[0] === store('full') + 'res/' && paths[1] === store('full'), 'full: search paths ' + JSON.stringify(paths.slice(0, 2)));
        var m = am.getLocalManifest();
        check(m.getVersion() === '1.2.10' && m === am.getLocalManifest() && am.getRemoteManifest() === null,
              'full: the remote manifest became the local one');
    });
});

step('retry', function () {
    run('retry', E.UpdateFailed, function (am) { am.update(); }, function (am) {
        var errors = of(am, E.AssetError);
        check(errors.length === 1 && errors[0].id === 'flaky.txt' && errors[0].c1 === -3, 'retry: one asset 404');
        check(am.getState() === S.UpdateFailed, 'retry: state UpdateFailed');
        get('__reset', function () {
            am.events = [];
            am.downloadFailedAssets();
            wait(function () { return has(am, E.UpdateFinished); }, function () {
                serverLog(function (log) {
                    check(log.indexOf('/retry/flaky.txt') >= 0 && log.indexOf('/retry/x.txt') < 0,
                          'retry: only the failed asset fetched again: ' + log);
                    check(read(store('retry') + 'flaky.txt') === 'flaky\n' && read(store('retry') + 'x.txt') === 'x\n',
                          'retry: both installed');
                    next();
                });
            });
        });
        return true;
    });
});

step('zip', function () {
    run('zip', E.UpdateFinished, function (am) { am.update(); }, function (am) {
        check(read(store('zip') + 'z/one.txt') === 'one\n' && read(store('zip') + 'plain.txt') === 'plain\n',
              'zip: unpacked into storage');
        check(!fu.isFileExist(store('zip') + 'pack.zip'), 'zip: the archive is removed');
    });
});

step('badzip', function () {
    run('badzip', E.UpdateFailed, function (am) { am.update(); }, function (am) {
        var message = 'Unable to decompress file ' + root + 'store/badzip_temp/bad.zip';
        var d = of(am, E.DecompressError), a = of(am, E.AssetError);
        check(d.length === 1 && d[0].msg === message && a.length === 1 && a[0].msg === message &&
              codes(am).indexOf(E.DecompressError) < codes(am).indexOf(E.AssetError),
              'corrupt zip: DecompressError then AssetError: ' + JSON.stringify(d));
        check(!fu.isFileExist(root + 'store/badzip_temp/bad.zip'), 'corrupt zip: the archive is removed');
    });
});

step('verify', function () {
    var seen = null;
    run('verify', E.UpdateFailed, function (am) {
        am.setVerifyCallback(function (path, asset) {
            seen = [path, asset, this === am];
            return 0;
        });
        am.update();
    }, function (am) {
        check(seen && seen[0] === root + 'store/verify_temp/v.txt' && seen[1].path === 'v.txt' &&
              seen[1].md5 === peer.md5['verify/v.txt'] && seen[1].compressed === false && seen[1].size === 2 &&
              typeof seen[1].downloadState === 'number' && seen[2], 'verify: callback arguments ' + JSON.stringify(seen));
        var a = of(am, E.AssetError);
        check(a.length === 1 && a[0].msg === 'Asset file verification failed after downloaded' && a[0].c1 === 0,
              'verify: false fails the asset');
        check(!fu.isFileExist(store('verify') + 'v.txt'), 'verify: nothing installed');
    });
});

step('resume', function () {
    run('resume', E.UpdateFinished, function (am) { am.update(); }, function (am, log) {
        var start = am.events.filter(function (e) {
            return e.msg === 'Resuming from previous unfinished update, 1 files remains to be finished.';
        });
        check(start.length === 1 && start[0].resuming, 'resume: the resume message');
        check(log.indexOf('GET /resume/r2.txt\n') >= 0 && log.indexOf('/resume/r1.txt') < 0,
              'resume: only the unfinished asset fetched: ' + log);
        check(read(store('resume') + 'r1.txt') === 'resume one\n' && read(store('resume') + 'r2.txt') === 'resume two\n',
              'resume: both installed');
        check(!fu.isFileExist(store('resume') + 'stray.tmp'), 'resume: unlisted files stay behind');
    });
});

step('cancel', function () {
    get('__reset', function () {
        var am = make('cancel');
        am.update();
        wait(function () { return am.getState() === S.Updating; }, function () {
            am.cancelUpdate();
            wait(function () { return has(am, E.UpdateFailed); }, function () {
                var a = of(am, E.AssetError);
                check(a.length === 2 && a.every(function (e) {
                    return e.c1 === -3 && e.c2 === -4 && e.msg === 'downloadFile:fail abort';
                }), 'cancel: aborted transfers fail: ' + JSON.stringify(a));
                check(am.getState() === S.UpdateFailed && !fu.isFileExist(store('cancel') + 'slow1.txt'),
                      'cancel: UpdateFailed, nothing installed');
                next();
            });
        });
    });
});

// k1 -> k2 with the same path: the new file is installed and stays; the asset that is gone goes.
step('renamed', function () {
    run('renamed', E.UpdateFinished, function (am) { am.update(); }, function (am) {
        check(read(store('renamed') + 'img/x.png') === 'x two\n', 'renamed key: the new file is installed and kept');
        check(!fu.isFileExist(store('renamed') + 'gone.txt'), 'renamed key: the deleted asset is removed');
    });
});

// A response that never ends is cut at the size the manifest gives: the asset fails, no partial
// file stays, the percentage stays a fraction, and the other asset still arrives.
step('sized', function () {
    var percents = [];
    run('sized', E.UpdateFailed, function (am) {
        am.setEventCallback(function (e) {
            percents.push(e.getPercent());
            this.events.push({ code: e.getEventCode(), id: e.getAssetId(), msg: e.getMessage(), c1: e.getCURLECode() });
        });
        am.update();
    }, function (am) {
        var a = of(am, E.AssetError);
        check(a.length === 1 && a[0].id === 'endless.bin' && a[0].c1 === -3 && /larger than the 100 bytes/.test(a[0].msg),
              'endless: the asset is refused at its size: ' + JSON.stringify(a));
        check(!fu.isFileExist(root + 'store/sized_temp/endless.bin') &&
              !fu.isFileExist(root + 'store/sized_temp/endless.bin.tmp'), 'endless: no partial file');
        check(percents.every(function (p) { return p >= 0 && p <= 1; }), 'endless: the percentage stays in 0..1: ' +
              Math.max.apply(null, percents));
        check(of(am, E.AssetUpdated).length === 1 && of(am, E.AssetUpdated)[0].id === 'plain.txt',
              'endless: the other asset arrives');
    });
});

// A relative storage path lives in the writable folder; one that climbs out of it is refused.
step('relative storage', function () {
    var am = new jsb.AssetsManager(local('nourl'), 'relative/store');
    check(am.getStoragePath() === root + 'relative/store/' && fu.isDirectoryExist(root + 'relative/store/') &&
          fu.isDirectoryExist(root + 'relative/store_temp/'), 'a relative storage path: ' + am.getStoragePath());
    var out = new jsb.AssetsManager(local('nourl'), '../../pm-hotupdate-climb');
    check(out.getStoragePath() === '' && out.getState() === 0, 'a climbing one is refused: ' + out.getStoragePath());
    next();
});

['dotdot', 'absolute', 'zipescape', 'ziplink', 'md5', 'badcrc'].forEach(function (name) {
    step(name, function () {
        run(name, E.UpdateFailed, function (am) { am.update(); }, function (am) {
            check(am.getState() === S.UpdateFailed && has(am, E.AssetError), name + ': refused');
            check(read(store(name) + 'sentinel.txt') === 'untouched\n' && !fu.isFileExist(store(name) + 'project.manifest'),
                  name + ': storage untouched');
        });
    });
});
step('refused-outside', function () {
    check(!fu.isFileExist(root + 'store/escape.txt') && !fu.isFileExist(root + 'store/zipescape.txt') &&
          !fu.isFileExist('/tmp/pm-hotupdate-absolute.txt') && !fu.isFileExist(store('zipescape') + 'ok.txt') &&
          !fu.isFileExist(store('ziplink') + 'fine.txt') && !fu.isFileExist(store('md5') + 'm.txt'),
          'refused: nothing written anywhere');
    next();
});

// Manifests made by script: loadLocalManifest and loadRemoteManifest with version 1.2.10 against 1.2.9.
step('script-manifests', function () {
    var doc = function (v) { return JSON.stringify({ packageUrl: http + 'none', version: v, assets: {} }); };
    var am = new jsb.AssetsManager('', root + 'store/scripted');
    am.events = [];
    am.setEventCallback(function (e) { this.events.push(e.getEventCode()); });
    check(am.loadLocalManifest(new jsb.Manifest(doc('1.2.9'), root + 'store/scripted/'), ''), 'loadLocalManifest(manifest)');
    check(am.loadRemoteManifest(new jsb.Manifest(doc('1.2.10'), root)) && am.events[0] === E.NewVersionFound,
          '1.2.10 is newer than 1.2.9');
    var up = new jsb.AssetsManager('', root + 'store/scripted2');
    up.events = [];
    up.setEventCallback(function (e) { this.events.push(e.getEventCode()); });
    up.loadLocalManifest(new jsb.Manifest(doc('1.2.10'), root + 'store/scripted2/'), '');
    check(up.loadRemoteManifest(new jsb.Manifest(doc('1.2.9'), root)) && up.events[0] === E.AlreadyUpToDate,
          '1.2.9 is not newer than 1.2.10');
    check(up.getLocalManifest() === up.getLocalManifest(), 'getLocalManifest gives the same object twice');

    // A comparison that returns a string counts as equal.
    var odd = new jsb.AssetsManager('', root + 'store/scripted3', function (a, b) { return 'newer'; });
    odd.events = [];
    odd.setEventCallback(function (e) { this.events.push(e.getEventCode()); });
    odd.loadLocalManifest(new jsb.Manifest(doc('1.0'), root + 'store/scripted3/'), '');
    odd.loadRemoteManifest(new jsb.Manifest(doc('9.0'), root));
    check(odd.events[0] === E.AlreadyUpToDate, 'a string from the comparison counts as 0');

    var quiet = new jsb.AssetsManager(local('nourl'), root + 'store/quiet');
    var calls = 0;
    quiet.setEventCallback(function () { calls++; });
    quiet.setEventCallback(null);
    quiet.checkUpdate();
    check(calls === 0 && quiet.getState() === S.NotChecked, 'setEventCallback(null) stops events');

    var made = jsb.AssetsManager.create('', root + 'store/created');
    check(made instanceof jsb.AssetsManager && made.getStoragePath() === root + 'store/created/' &&
          made.getMaxConcurrentTask() === 32, 'create and getStoragePath');
    made.setMaxConcurrentTask(4);
    check(made.getMaxConcurrentTask() === 4 && made.getLocalManifest() === null && made.getState() === 0,
          'setMaxConcurrentTask; no local manifest');
    var ev = new jsb.EventAssetsManager('name', made, 4);
    check(ev.getEventCode() === 4 && ev.getAssetsManagerEx() === made && ev.getAssetId() === '' &&
          ev.getPercent() === 0, 'EventAssetsManager made by script');
    next();
});

step('misuse', function () {
    // Refused constructor arguments print their errors (the runner matches them).
    try { new jsb.AssetsManager('only one'); } catch (e) {}
    try { new jsb.EventAssetsManager('name', {}, 'x'); } catch (e) {}
    check(jsb.AssetsManager.prototype.getState.call({}) === undefined, 'a foreign receiver is refused');
    check(jsb.AssetsManager.prototype.setEventCallback.call(new jsb.Manifest(), function () {}) === undefined,
          'a receiver of another class is refused');
    var am = new jsb.AssetsManager('', root + 'store/misuse');
    check(am.setVerifyCallback(1, 2) === undefined, 'a setter takes one argument');
    check(am.loadLocalManifest(1, 2, 3) === undefined, 'loadLocalManifest takes one or two arguments');
    check(am.loadRemoteManifest({}) === undefined, 'loadRemoteManifest needs a Manifest');
    next();
});

var frames = 0;
var startedAt = Date.now();
var finished = false;
var current = '';
var previousTick = window.gameTick;
window.gameTick = function (ms) {
    previousTick(ms);
    frames++;
    if (finished) return;
    var ready = waits.filter(function (w) { return w[0](); });
    waits = waits.filter(function (w) { return ready.indexOf(w) < 0; });
    ready.forEach(function (w) {
        try { w[1](); } catch (e) { check(false, current + ': wait threw: ' + e + ' ' + e.stack); }
    });
    if (!busy && waits.length === 0) {
        if (steps.length === 0) {
            finished = true;
            console.log('assets manager checks done after ' + frames + ' frames');
            close();
            return;
        }
        busy = true;
        var s = steps.shift();
        current = s[0];
        try { s[1](); } catch (e) { check(false, current + ': step threw: ' + e + ' ' + e.stack); next(); }
    } else if (Date.now() - startedAt > 60000) {
        check(false, 'assets manager checks did not finish, last step ' + current + ', its events ' +
              JSON.stringify(lastManager && lastManager.events) + ', state ' + (lastManager && lastManager.getState()));
        finished = true;
        close();
    }
};
