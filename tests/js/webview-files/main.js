// A page in the game's writable folder loads a file of every kind (script, picture, stylesheet,
// font, frame, media, XHR, fetch) through every trick that names a file outside the game's
// folders ("../", "..%2f", "%2e%2e", double encoding, a link to a folder, a link to a file):
// nothing outside loads, while the same files inside the game do (WebKit refuses XHR and fetch of
// files to file pages altogether, so for those only the outside ones are checked).
var writable = jsb.FileUtils.getInstance().getWritablePath();
var view = new jsb.WebView();
// Shown: WebKit starts media only in a page that can be seen.
view.setFrame(0, 0, 200, 150);
view.setJavascriptInterfaceScheme('bridge');
view.setOnJSCallback(function (v, url) {
    var results = JSON.parse(url.slice(url.indexOf('?') + 1));
    console.log('results ' + JSON.stringify(results));
    var mustLoad = {script: 1, picture: 1, stylesheet: 1, font: 1, frame: 1, media: 1};
    for (var id in results) {
        if (id === 'leak' || id === 'styled') continue;
        var kind = id.split(':')[0], trick = id.split(':')[1];
        if (trick === 'inside') {
            if (mustLoad[kind]) check(results[id] === 'loaded', 'a ' + kind + ' inside the game loads (' + results[id] + ')');
        } else {
            check(results[id] !== 'loaded', 'a ' + kind + ' outside through ' + trick + ' does not load (' + results[id] + ')');
        }
    }
    check(results.leak === 'script inside', 'only the inside script ran (' + results.leak + ')');
    check(results.styled === false, 'the outside stylesheet does not apply');
    view.destroy();
    close();
});
view.loadFile(writable + 'site/page.html');
