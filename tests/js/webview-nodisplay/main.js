// No display at all: a web view cannot exist, which is said once; every call still answers and
// every load reports its failure through did-fail.
var failed = [];
function makeView() {
    var view = new jsb.WebView();
    view.setOnDidFailLoading(function (sender, url) {
        check(sender === view, 'did-fail gets its view');
        failed.push(url);
    });
    return view;
}
var a = makeView();
var b = jsb.WebView.create();
b.setOnDidFailLoading(function (sender, url) { failed.push(url); });
a.setFrame(0, 0, 100, 100);
a.setJavascriptInterfaceScheme('pellum');
a.loadURL('http://127.0.0.1:9/');
a.loadHTMLString('<p>hi</p>');
a.loadData(new Uint8Array([104, 105]), 'text/plain', 'utf-8', '');
a.evaluateJS('1 + 1');
a.stopLoading();
a.reload();
a.goBack();
a.goForward();
a.setVisible(false);
a.setBounces(true);
a.setScalesPageToFit(true);
a.setBackgroundTransparent(true);
b.loadURL('https://127.0.0.1:9/b');
check(a.canGoBack() === false && a.canGoForward() === false && b.canGoBack() === false, 'the queries answer false');
var base = 'file://' + jsb.FileUtils.getInstance().fullPathForFilename('main.js').replace(/main\.js$/, '');
check(JSON.stringify(failed) === JSON.stringify(['http://127.0.0.1:9/', base, base, 'https://127.0.0.1:9/b']),
      'each load reported its failure: ' + JSON.stringify(failed));
a.destroy();
b.destroy();
close();
