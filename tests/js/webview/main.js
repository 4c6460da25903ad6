// The web view headless (under the test's own X server): a page of the game loads and reports
// back through the bridge scheme, script text runs in it, a failing address reports did-fail,
// and what the page may reach is confined.
var files = jsb.FileUtils.getInstance();
var writable = files.getWritablePath();
// The game folder, as the file service finds the page in it.
var root = files.fullPathForFilename('page.html').replace(/page\.html$/, '');
var httpBase = files.getStringFromFile(writable + 'http_base.txt');
var closedPort = files.getStringFromFile(writable + 'closed_port.txt');

var steps = [];
function next() {
    var step = steps.shift();
    if (step) step();
}
function after(ms, f) { setTimeout(f, ms); }

var view = new jsb.WebView();
var log = [];
view.setFrame(0, 0, 400, 300);
view.setJavascriptInterfaceScheme('pellum');
view.setOnDidFinishLoading(function (sender, url) {
    check(sender === view && this === view, 'did-finish gets the view, called on it');
    log.push('finish ' + url);
    if (onFinish) onFinish(url);
});
view.setOnDidFailLoading(function (sender, url) {
    log.push('fail ' + url);
    if (onFail) onFail(url);
});
view.setOnJSCallback(function (sender, url) {
    check(sender === view && this === view, 'the bridge callback gets the view, called on it');
    log.push('bridge ' + url);
    if (onBridge) onBridge(url);
});
var onFinish = null, onFail = null, onBridge = null;

steps.push(function () {
    // A file of the game: did-finish with its file URL; script text then reports through the
    // bridge, percent escapes removed.
    onFinish = function (url) {
        onFinish = null;
        check(url === 'file://' + root + 'page.html', 'the page finished loading: ' + url);
        onBridge = function (url) {
            onBridge = null;
            check(url === 'pellum://result?title=Test Page&sum=5&beside=true&outside=true',
                  'evaluateJS results come back through the bridge: ' + url);
            next();
        };
        view.evaluateJS("location.href = 'pellum://result?title=' + encodeURIComponent(document.title) + '&sum=' + (2 + 3) +" +
                        "'&beside=' + window.besideLoaded + '&outside=' + window.outsideBlocked");
    };
    view.loadFile('page.html');
});

steps.push(function () {
    // A closed port: did-fail with the address.
    var url = 'http://127.0.0.1:' + closedPort + '/';
    onFail = function (failed) {
        onFail = null;
        check(failed === url, 'a failing address reports did-fail: ' + failed);
        next();
    };
    view.loadURL(url);
});

steps.push(function () {
    // HTML text with no base URL resolves inside the game's folder; an alert is logged and the
    // page goes on; refused navigations leave the page where it is.
    onBridge = function (url) {
        onBridge = null;
        check(url === 'pellum://after?beside=true', 'the HTML text found page.js beside it and went on after its alert: ' + url);
        next();
    };
    view.loadHTMLString('<script src="page.js"></script><script>alert("hello from the page");' +
                        'location.href = "pellum://after?beside=" + window.besideLoaded;</script>');
});

steps.push(function () {
    // Navigations the view refuses: other schemes, files outside the game's folders.
    var page = '<script>function go(u) { var a = document.createElement("a"); a.href = u; document.body.appendChild(a); a.click(); }' +
               'go("ftp://127.0.0.1/x"); go("data:text/html,hi"); go("file:///etc/"); ' +
               'setTimeout(function () { location.href = "pellum://still?here=" + location.href; }, 300);</script>';
    onBridge = function (url) {
        onBridge = null;
        check(url.indexOf('pellum://still?here=file://' + root) === 0, 'the refused navigations left the page where it was: ' + url);
        next();
    };
    view.loadHTMLString('<body>' + page + '</body>', '');
});

steps.push(function () {
    // Should-start: false cancels, a function that answers nothing cancels too; null removes it.
    var asked = [];
    view.setOnShouldStartLoading(function (sender, url) {
        asked.push(url);
        return url.indexOf('blocked') < 0;
    });
    onFinish = function (url) {
        onFinish = null;
        check(url === httpBase + 'page.html?allowed', 'an allowed navigation finished: ' + url);
        check(asked.length === 1 && asked[0] === httpBase + 'page.html?allowed', 'should-start was asked: ' + asked.join());
        view.loadURL(httpBase + 'page.html?blocked');
        view.setOnShouldStartLoading(function () {});
        view.loadURL(httpBase + 'page.html?unanswered');
        after(800, function () {
            check(log[log.length - 1] === 'finish ' + httpBase + 'page.html?allowed', 'cancelled navigations load nothing');
            view.setOnShouldStartLoading(null);
            next();
        });
    };
    view.loadURL(httpBase + 'page.html?allowed');
});

steps.push(function () {
    // History.
    check(view.canGoBack() === true && view.canGoForward() === false, 'history after several pages');
    onFinish = function (url) {
        onFinish = null;
        check(url.indexOf('file://' + root) === 0, 'back to the page before: ' + url);
        check(view.canGoForward() === true, 'and forward is possible');
        next();
    };
    view.goBack();
});

steps.push(function () {
    // Without a bridge callback, bridge navigations are still cancelled, and nothing is told.
    view.setOnJSCallback(null);
    check(view.getOnJSCallback() === undefined && view.getOnDidFinishLoading() === undefined, 'the getters give nothing back');
    var before = log.length;
    view.evaluateJS('location.href = "pellum://unheard"');
    after(500, function () {
        check(log.length === before, 'nothing told without a bridge callback');
        next();
    });
});

steps.push(function () {
    // Raw bytes with their MIME type; a view made by create(); a scheme that differs in case is
    // no bridge call (and no http, https or file: refused).
    var other = jsb.WebView.create();
    var heard = [];
    other.setJavascriptInterfaceScheme('Pellum');
    other.setOnJSCallback(function (sender, url) { heard.push(url); });
    other.setOnDidFinishLoading(function () {
        after(500, function () {
            check(heard.length === 0, 'a scheme in other letter case is no bridge call');
            other.destroy();
            other.destroy();
            other.reload();
            next();
        });
    });
    var bytes = new Uint8Array(Array.prototype.map.call('<script>location.href = "pellum://x";</script>', function (c) {
        return c.charCodeAt(0);
    }));
    other.setFrame(0, 0, 100, 100);
    other.loadData(bytes, 'text/html', 'utf-8', '');
});

steps.push(function () {
    view.loadHTMLString('a', 'b', 'c');
    view.loadURL('javascript:location.href = "pellum://never"');
    view.destroy();
    view.loadURL(httpBase);
    check(true, 'done');
    close();
});

next();
