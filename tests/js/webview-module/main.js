// The game runs with a page module WebKit cannot use as the game's beside it (program_tree.py,
// one kind a run): a file page, and HTML whose base is the game folder, load nothing and report
// did-fail; an http page does not wait for the module (it loads unless the module kills the page
// process).
var files = jsb.FileUtils.getInstance();
var httpBase = files.getStringFromFile(files.getWritablePath() + 'http_base.txt');
var view = new jsb.WebView();
view.setJavascriptInterfaceScheme('pellum');
var ran = [], current = null;
function end(what, url) {
    if (current) current(what, url);
}
view.setOnJSCallback(function (v, url) {
    ran.push(url);
    end('ran', url);
});
view.setOnDidFailLoading(function (v, url) { end('did-fail', url); });
view.setOnDidFinishLoading(function (v, url) { end('did-finish', url); });

var steps = [
    {name: 'a file page', load: function () { view.loadFile('page.html'); }, fails: /^file:\/\/\/.*\/page\.html$/},
    {name: 'HTML on the game folder', fails: /^file:\/\/\//,
     load: function () { view.loadHTMLString('<script>location.href = "pellum://ran?html";</script>'); }},
    {name: 'http page', load: function () { view.loadURL(httpBase + 'page.html'); }}
];
function next() {
    var step = steps.shift();
    if (!step) {
        check(ran.every(function (url) { return url === 'pellum://ran?http:'; }),
              'no page ran but the http one (' + ran.join(' ') + ')');
        view.destroy();
        close();
        return;
    }
    var handler = current = function (what, url) {
        current = null;
        console.log(step.name + ': ' + what + ' ' + url);
        if (step.fails) check(what === 'did-fail' && step.fails.test(url), step.name + ' reports did-fail with its address');
        else console.log('http page ' + (what === 'did-fail' || what === 'nothing' ? 'fails' : 'loads'));
        next();
    };
    step.load();
    setTimeout(function () { if (current === handler) end('nothing', ''); }, 30000);
}
next();
