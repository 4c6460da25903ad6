// Loads that cannot start end in did-fail with the address the game asked for, never in
// did-finish: ports WebKit never connects to, and every redirect the web view refuses (to
// data:, javascript:, file: outside and inside the game, ftp:), one web view after another.
var files = jsb.FileUtils.getInstance();
var base = 'http://127.0.0.1:' + files.getStringFromFile(files.getWritablePath() + 'port.txt').trim();
// What did-fail may carry: the address asked for, or where the refused redirect led.
function either(path, target) { return function (url) { return url === base + path || target.test(url); }; }
var cases = [
    {load: 'http://127.0.0.1:6000/', fail: 'http://127.0.0.1:6000/'},
    {load: 'http://127.0.0.1:9/x', fail: 'http://127.0.0.1:9/x'},
    {load: 'http://127.0.0.1:25/', fail: 'http://127.0.0.1:25/'},
    {load: base + '/redir-data', fail: either('/redir-data', /^data:text\/html/)},
    {load: base + '/redir-js', fail: either('/redir-js', /^javascript:/)},
    {load: base + '/redir-file', fail: either('/redir-file', /^file:\/\/\/etc\/passwd$/)},
    {load: base + '/redir-secret', fail: either('/redir-secret', /^file:\/\/\/etc\/hostname$/)},
    {load: base + '/redir-gamefile', fail: either('/redir-gamefile', /^file:\/\/.*ok\.html$/)},
    {load: base + '/redir-ftp', fail: either('/redir-ftp', /^ftp:/)},
];
var index = 0;
function next() {
    if (index >= cases.length) {
        console.log('PASS done');
        close();
        return;
    }
    var c = cases[index++];
    var view = new jsb.WebView();
    var ended = false;
    function end(what, url) {
        if (ended) return;
        ended = true;
        console.log(c.load + ' -> ' + what + ' ' + url);
        var want = typeof c.fail === 'string' ? url === c.fail : c.fail(url);
        check(what === 'did-fail' && want, c.load + ' ends in did-fail with the address (got ' + what + ' ' + url + ')');
        setTimeout(function () { view.destroy(); next(); }, 300);
    }
    view.setJavascriptInterfaceScheme('mygame');
    view.setOnJSCallback(function (v, url) { end('bridge', url); });
    view.setOnDidFailLoading(function (v, url) { end('did-fail', url); });
    view.setOnDidFinishLoading(function (v, url) { end('did-finish', url); });
    view.loadURL(c.load);
    setTimeout(function () { end('nothing', ''); }, 8000);
}
next();
