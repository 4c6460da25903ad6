// A value whose conversion to text throws fails the call with the script's own TypeError and
// writes nothing; the program goes on.
(function () {
    var fu = jsb.FileUtils.getInstance();
    var path = fu.getWritablePath() + 'kept.txt';
    fu.writeStringToFile('old text', path);
    sys.localStorage.setItem('k', 'old value');
    jsb.copyTextToClipboard('old clip');

    var bad = [
        ['an object without toString', function () { return [Object.create(null)]; }],
        ['a symbol', function () { return [Symbol('s')]; }]
    ];
    var calls = [
        ['console.log', function (v) { console.log(v); }],
        ['console.warn with a format', function (v) { console.warn('value %s', v); }],
        ['console.error', function (v) { console.error('first', v); }],
        ['console.assert', function (v) { console.assert(false, v); }],
        ['localStorage.setItem', function (v) { sys.localStorage.setItem('k', v); }],
        ['localStorage.setItem key', function (v) { sys.localStorage.setItem(v, 'x'); }],
        ['writeStringToFile', function (v) { return fu.writeStringToFile(v, path); }],
        ['copyTextToClipboard', function (v) { jsb.copyTextToClipboard(v); }],
        ['loadImage', function (v) { jsb.loadImage(v, function () {}); }],
        ['isFileExist', function (v) { return fu.isFileExist(v); }]
    ];
    bad.forEach(function (b) {
        calls.forEach(function (c) {
            var error = null;
            try { c[1](b[1]()); } catch (e) { error = e; }
            check(error instanceof TypeError, c[0] + ' with ' + b[0] + ' throws a TypeError (' + error + ')');
        });
    });
    check(sys.localStorage.getItem('k') === 'old value', 'the stored value is kept');
    check(sys.localStorage.getItem('x') === null, 'no item was stored under a failed key');
    check(fu.getStringFromFile(path) === 'old text', 'the file is kept');
    console.log('PASS conversions: the program goes on');
})();
