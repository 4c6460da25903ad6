// The native widgets as a game's scripts see them, as tables of calls and what they give: the
// functions of jsb.VideoPlayer and jsb.WebView with their argument checks and error reports,
// the video player's defaults, events and their order, the web view's callbacks (the bridge
// address, the should-start answer, finished and failed loads, views destroyed from their own
// callbacks), and the edit box's jsb.onTextInput events as the host event script types.
var files = jsb.FileUtils.getInstance();
var writable = files.getWritablePath();
var httpBase = files.getStringFromFile(writable + 'http_base.txt');
var closedPort = files.getStringFromFile(writable + 'closed_port.txt');
// Long enough that no step sees it end unless it plays the last part on purpose.
var clip = writable + 'long.mp4';

var pending = 0;
function started() { pending++; }
function finished() {
    if (--pending > 0) return;
    check(true, 'all widget checks ran');
    close();
}
function later(f) { setTimeout(f, 0); }
// Players and views whose callbacks must still come are held here: a script object nothing holds
// may be collected, and with it the functions attached to it.
var held = [];
function hold(widget) {
    held.push(widget);
    return widget;
}
function same(a, b) { return JSON.stringify(a) === JSON.stringify(b); }
function show(v) { return typeof v === 'number' && isNaN(v) ? 'NaN' : JSON.stringify(v); }

// ---- what the bindings print --------------------------------------------------------------

require('binding-reports.js');
var failedToInvoke = bindingReports.failedToInvoke;
var wrongCount = bindingReports.wrongCount, reported = bindingReports.reported;
// jsb.showInputBox names the option that failed.
function optionReported(key) {
    return 'jsb: ERROR: File [^\\n]*: Line: \\d+, Function: JSB_showInputBox\\n' + key + ' is invalid!' +
           failedToInvoke('JSB_showInputBox');
}
var nothing = '';

// Script functions with their exact argument counts.
var videoFunctions = {
    setURL: 1, play: 0, pause: 0, stop: 0, seekTo: 1, currentTime: 0, duration: 0, setVisible: 1, setFrame: 4,
    setFullScreenEnabled: 1, setKeepAspectRatioEnabled: 1, isKeepAspectRatioEnabled: 0, addEventListener: 2,
    onPlayEvent: 1, setShowRawFrame: 1, getFrame: 0, getFrameWidth: 0, getFrameHeight: 0, getVideoTexDataSize: 0,
    getFrameChannel: 0, pushFrameDataToTexture2D: 1, update: 0
};
var webFunctions = {
    loadURL: 1, loadFile: 1, loadHTMLString: 2, loadData: 4, stopLoading: 0, reload: 0, canGoBack: 0, canGoForward: 0,
    goBack: 0, goForward: 0, evaluateJS: 1, setJavascriptInterfaceScheme: 1, setScalesPageToFit: 1, setVisible: 1,
    setFrame: 4, setBounces: 1, setBackgroundTransparent: 1, setOnShouldStartLoading: 1, setOnDidFinishLoading: 1,
    setOnDidFailLoading: 1, setOnJSCallback: 1, getOnShouldStartLoading: 0, getOnDidFinishLoading: 0,
    getOnDidFailLoading: 0, getOnJSCallback: 0
};
// Arguments of the right kinds, for calls that must get past the count.
var goodArguments = {
    setURL: ['none.mp4'], seekTo: [1], setVisible: [false], setFrame: [0, 0, 10, 10], setFullScreenEnabled: [true],
    setKeepAspectRatioEnabled: [true], addEventListener: ['play', null], onPlayEvent: [9], setShowRawFrame: [true],
    pushFrameDataToTexture2D: [null], loadURL: ['http://127.0.0.1:9/'], loadFile: ['page.html'],
    loadHTMLString: ['<p>'], loadData: [new Uint8Array(1), 'text/plain', 'utf-8', ''], evaluateJS: ['1'],
    setJavascriptInterfaceScheme: ['pellum'], setScalesPageToFit: [true], setBounces: [true],
    setBackgroundTransparent: [true], setOnShouldStartLoading: [null], setOnDidFinishLoading: [null],
    setOnDidFailLoading: [null], setOnJSCallback: [null]
};
function argumentsOf(name, count) {
    var given = goodArguments[name] || [];
    var out = [];
    for (var i = 0; i < count; i++) out.push(i < given.length ? given[i] : 0);
    return out;
}

(function classShapes() {
    function names(object) { return Object.getOwnPropertyNames(object).sort(); }
    check(same(names(jsb.VideoPlayer.prototype), Object.keys(videoFunctions).concat(['constructor', 'destroy']).sort()),
          'jsb.VideoPlayer has the functions of its table: ' + names(jsb.VideoPlayer.prototype));
    check(same(names(jsb.WebView.prototype), Object.keys(webFunctions).concat(['constructor', 'destroy']).sort()),
          'jsb.WebView has the functions of its table: ' + names(jsb.WebView.prototype));
    check(typeof jsb.WebView.create === 'function' && jsb.VideoPlayer.create === undefined,
          'only jsb.WebView has a static create');
})();

(function constructors() {
    // The script constructor calls the new object's _ctor with its arguments.
    [jsb.VideoPlayer, jsb.WebView].forEach(function (Class) {
        Class.prototype._ctor = function (a, b) { this.made = [this instanceof Class, a, b]; };
        var object = new Class(1, 'two');
        delete Class.prototype._ctor;
        check(same(object.made, [true, 1, 'two']), 'new calls _ctor on the object with the arguments: ' + JSON.stringify(object.made));
        object.destroy();
    });
})();

(function argumentCounts() {
    var player = new jsb.VideoPlayer();
    var view = new jsb.WebView();
    function table(object, functions, prefix) {
        Object.keys(functions).forEach(function (name) {
            var expected = functions[name];
            var counts = name === 'loadHTMLString' ? [0, 3] : expected > 0 ? [expected - 1, expected + 1] : [1];
            counts.forEach(function (count) {
                var fn = prefix + name;
                var result = expectLog(fn + ' with ' + count, wrongCount(fn, count, expected), function () {
                    return object[name].apply(object, argumentsOf(name, count));
                });
                check(result === undefined, fn + ' with ' + count + ' arguments gives undefined');
            });
        });
    }
    table(player, videoFunctions, 'js_video_VideoPlayer_');
    table(view, webFunctions, 'js_webview_WebView_');
    var created = expectLog('create with 1', wrongCount('js_webview_WebView_create', 1, 0), function () {
        return jsb.WebView.create(1);
    });
    check(created === undefined, 'create with an argument gives undefined');
    // destroy takes any arguments.
    expectLog('destroy with arguments', nothing, function () { player.destroy(1, 2, 3); view.destroy('x'); });
})();

(function conversions() {
    var player = new jsb.VideoPlayer();
    var other = new jsb.WebView();
    var V = 'js_video_VideoPlayer_', W = 'js_webview_WebView_';
    var failed = 'Error processing arguments';
    var dataFailed = 'jsb: ERROR: File [^\\n]*: Line: \\d+, Function: seval_to_Data\\nConvert parameter to Data failed!';
    var rows = [
        // [what, call, the engine's report]
        ['seekTo a string', function () { player.seekTo('soon'); }, reported(V + 'seekTo', failed)],
        ['seekTo NaN', function () { player.seekTo(NaN); }, reported(V + 'seekTo', failed)],
        ['setFrame with a string', function () { player.setFrame(0, 0, 'wide', 10); }, reported(V + 'setFrame', failed)],
        ['onPlayEvent a name', function () { player.onPlayEvent('play'); }, reported(V + 'onPlayEvent', failed)],
        ['a plain object as texture', function () { player.pushFrameDataToTexture2D({}); },
         reported(V + 'pushFrameDataToTexture2D', failed)],
        ['a web view as texture', function () { player.pushFrameDataToTexture2D(other); },
         reported(V + 'pushFrameDataToTexture2D', failed)],
        ['a string as texture', function () { player.pushFrameDataToTexture2D('texture'); },
         reported(V + 'pushFrameDataToTexture2D', failed)],
        ['no texture', function () { player.pushFrameDataToTexture2D(null); player.pushFrameDataToTexture2D(undefined); },
         "Can't find texture!\\nCan't find texture!\\n"],
        ['setVisible with a string (any value is a boolean)', function () { player.setVisible('no'); }, nothing],
        ['a listener that is no function', function () { player.addEventListener(5, 5); }, nothing],
        ['loadData with a string', function () { other.loadData('<p>', 'text/html', 'utf-8', ''); },
         dataFailed + reported(W + 'loadData', failed)],
        ['setFrame of a web view with a string', function () { other.setFrame('left', 0, 10, 10); },
         reported(W + 'setFrame', failed)],
        ['a callback that is no function', function () { other.setOnJSCallback(5); other.setOnShouldStartLoading('x'); }, nothing],
        ['a video method on a web view', function () { jsb.VideoPlayer.prototype.play.call(other); },
         reported(V + 'play', 'Invalid Native Object')],
        ['a web view method on a plain object', function () { jsb.WebView.prototype.reload.call({}); },
         reported(W + 'reload', 'Invalid Native Object')],
        ['showInputBox without multiple', function () { jsb.showInputBox({defaultValue: '', maxLength: 1}); },
         optionReported('multiple')],
        ['showInputBox with a string originX', function () {
            jsb.showInputBox({defaultValue: '', maxLength: 1, multiple: false, originX: '0'});
        }, optionReported('originX')]
    ];
    rows.forEach(function (row) { expectLog(row[0], row[2], row[1]); });
    player.destroy();
    other.destroy();
})();

(function destroyedObjects() {
    // After destroy every function reports the invalid native object; a second destroy is silent.
    var player = new jsb.VideoPlayer();
    var view = jsb.WebView.create();
    check(view instanceof jsb.WebView, 'create gives a jsb.WebView');
    player.destroy();
    view.destroy();
    function table(object, functions, prefix) {
        Object.keys(functions).forEach(function (name) {
            var fn = prefix + name;
            var result = expectLog(fn + ' destroyed', reported(fn, 'Invalid Native Object'), function () {
                return object[name].apply(object, argumentsOf(name, functions[name]));
            });
            check(result === undefined, fn + ' of a destroyed object gives undefined');
        });
        expectLog(prefix + 'destroy twice', nothing, function () { object.destroy(); });
    }
    table(player, videoFunctions, 'js_video_VideoPlayer_');
    table(view, webFunctions, 'js_webview_WebView_');
})();

(function defaults() {
    var player = new jsb.VideoPlayer();
    var view = new jsb.WebView();
    var rows = [
        // [call, result]
        ['currentTime', function () { return player.currentTime(); }, -1],
        ['duration', function () { return player.duration(); }, -1],
        ['isKeepAspectRatioEnabled', function () { return player.isKeepAspectRatioEnabled(); }, false],
        ['getFrameChannel', function () { return player.getFrameChannel(); }, 7],
        ['getFrame', function () { return player.getFrame(); }, undefined],
        ['getFrameWidth', function () { return player.getFrameWidth(); }, 0],
        ['getFrameHeight', function () { return player.getFrameHeight(); }, 0],
        ['getVideoTexDataSize', function () { return player.getVideoTexDataSize(); }, 0],
        ['update', function () { return player.update(); }, undefined],
        ['setKeepAspectRatioEnabled true', function () {
            player.setKeepAspectRatioEnabled(true);
            return player.isKeepAspectRatioEnabled();
        }, true],
        ['setKeepAspectRatioEnabled false', function () {
            player.setKeepAspectRatioEnabled(false);
            return player.isKeepAspectRatioEnabled();
        }, false],
        ['canGoBack without a page', function () { return view.canGoBack(); }, false],
        ['canGoForward without a page', function () { return view.canGoForward(); }, false],
        ['getOnJSCallback after a set', function () {
            view.setOnJSCallback(function () {});
            return view.getOnJSCallback();
        }, undefined],
        ['getOnShouldStartLoading after a set', function () {
            view.setOnShouldStartLoading(function () { return true; });
            return view.getOnShouldStartLoading();
        }, undefined]
    ];
    rows.forEach(function (row) {
        var result = row[1]();
        check(result === row[2], row[0] + ' gives ' + show(row[2]) + ' (' + show(result) + ')');
    });
    player.destroy();
    view.destroy();
})();

(function eventNumbers() {
    // onPlayEvent: the number's name, its listener called with no arguments on the player.
    var player = new jsb.VideoPlayer();
    var heard = [];
    var names = ['play', 'pause', 'stoped', 'ended', 'loadedmetadata', 'click', 'suspend'];
    names.forEach(function (name) {
        player.addEventListener(name, function () {
            heard.push(name + (this === player ? '' : ' (this?)') + (arguments.length ? ' (arguments?)' : ''));
        });
    });
    player.addEventListener('bogus', function () { heard.push('bogus'); });
    var rows = [
        [0, ['play']], [1, ['pause']], [2, ['stoped']], [3, ['ended']], [4, ['loadedmetadata']], [5, ['click']],
        [6, ['suspend']], [7, []], [-1, []], [100, []], [2.9, ['stoped']], [true, ['pause']]
    ];
    rows.forEach(function (row) {
        heard = [];
        player.onPlayEvent(row[0]);
        check(same(heard, row[1]), 'onPlayEvent(' + row[0] + ') calls ' + JSON.stringify(row[1]) + ': ' + JSON.stringify(heard));
    });
    // A listener replaced by anything but a function is silent; a replaced one is no longer called.
    player.addEventListener('click', null);
    player.addEventListener('pause', 'not a function');
    player.addEventListener('play', function () { heard.push('second play'); });
    heard = [];
    player.onPlayEvent(5);
    player.onPlayEvent(1);
    player.onPlayEvent(0);
    check(same(heard, ['second play']), 'replaced listeners: ' + JSON.stringify(heard));
    // A listener that throws stops nothing: the next event still reaches its listener.
    player.addEventListener('ended', function () { throw new Error('thrown by an ended listener'); });
    heard = [];
    player.onPlayEvent(3);
    player.onPlayEvent(6);
    check(same(heard, ['suspend']), 'a throwing listener stops nothing: ' + JSON.stringify(heard));
    player.destroy();
})();

// Runs asynchronous steps one after the other; each calls its `next` when done.
function inSteps(steps) {
    started();
    var index = 0;
    function next() {
        var step = steps[index++];
        if (step) step(function () { later(next); });
        else finished();
    }
    next();
}

// ---- the video player playing ---------------------------------------------------------------

// Each step: a call, the events it sends at once, and (optionally) what it returns; a wait step
// lets the named events arrive first.
function playVideo(steps, done) {
    var player = hold(new jsb.VideoPlayer());
    var log = [];
    var seen = 0;
    var waiting = null;
    ['play', 'pause', 'stoped', 'ended', 'loadedmetadata', 'click', 'suspend'].forEach(function (name) {
        player.addEventListener(name, function () {
            log.push(name);
            if (waiting && log.length - seen >= waiting.length) {
                var expected = waiting;
                waiting = null;
                check(same(log.slice(seen), expected), 'the video then sends ' + expected + ': ' + log.slice(seen));
                seen = log.length;
                later(next);
            }
        });
    });
    var index = 0;
    function next() {
        var step = steps[index++];
        if (!step) {
            done(player, log);
            return;
        }
        if (step[0] === 'wait') {
            waiting = step[1];
            if (log.length - seen >= waiting.length) {
                waiting = null;
                check(same(log.slice(seen), step[1]), 'the video then sends ' + step[1] + ': ' + log.slice(seen));
                seen = log.length;
                later(next);
            }
            return;
        }
        var result = step[1](player);
        check(same(log.slice(seen), step[2]), step[0] + ' sends ' + JSON.stringify(step[2]) + ': ' + JSON.stringify(log.slice(seen)));
        seen = log.length;
        if (step.length > 3) check(result === step[3], step[0] + ' gives ' + show(step[3]) + ' (' + show(result) + ')');
        next();
    }
    next();
}

started();
playVideo([
    ['calls before a source', function (p) { p.play(); p.pause(); p.stop(); p.seekTo(1); return p.currentTime(); }, [], -1],
    ['the first source', function (p) { p.setURL(clip); return isNaN(p.duration()) && p.currentTime() === 0; }, [], true],
    ['play while not visible', function (p) { p.play(); }, []],
    ['play', function (p) { p.setVisible(true); p.play(); }, ['play']],
    ['play while playing', function (p) { p.play(); }, []],
    ['wait', ['loadedmetadata', 'suspend']],
    ['pause', function (p) { p.pause(); }, ['pause']],
    ['pause while paused', function (p) { p.pause(); }, []],
    ['seekTo 1.5', function (p) { p.seekTo(1.5); return p.currentTime(); }, [], 1.5],
    ['seekTo 7.9 / 600', function (p) { p.seekTo(7.9 / 600); return p.currentTime(); }, [], Math.fround(7 / 600)],
    ['hiding a paused player', function (p) { p.setVisible(false); }, []],
    ['hiding a playing player', function (p) { p.setVisible(true); p.play(); p.setVisible(false); }, ['play', 'pause']],
    ['play the last half second', function (p) { p.setVisible(true); p.seekTo(7.5); p.play(); }, ['play']],
    ['wait', ['ended']],
    ['the position after the end', function (p) { return p.currentTime(); }, [], 0],
    ['play after the end', function (p) { p.play(); return p.currentTime() < 0.5; }, ['play'], true],
    ['stop', function (p) { p.stop(); return p.currentTime(); }, ['stoped'], 0],
    ['stop twice', function (p) { p.stop(); }, []],
    ['a new source while playing', function (p) { p.play(); p.setURL('file://' + clip); }, ['play', 'stoped']],
    ['wait', ['loadedmetadata', 'suspend']],
    ['play the file URL', function (p) { p.play(); }, ['play']],
    ['destroy while playing', function (p) { p.destroy(); }, []]
], function (destroyed, destroyedLog) {
    // Another clip played to its end: the destroyed player said nothing meanwhile.
    var count = destroyedLog.length;
    playVideo([
        // A scheme in capitals is the same scheme.
        ['play another', function (p) { p.setVisible(true); p.setURL('FILE://' + clip); p.seekTo(7.7); p.play(); }, ['play']],
        ['wait', ['loadedmetadata', 'suspend', 'ended']]
    ], function (player) {
        check(destroyedLog.length === count, 'a player destroyed while playing sends nothing more: ' + destroyedLog.slice(count));
        player.destroy();
        finished();
    });
});

// Players destroyed from inside each listener: nothing more comes, and the object then reports
// its native object gone.
(function videoDestroyedFromListeners() {
    var rows = [
        // [the listener that destroys, what makes the event come]
        ['stoped', function (p) { p.setURL(clip); p.setURL(clip); }],
        ['play', function (p) { p.setURL(clip); p.play(); }],
        ['pause', function (p) { p.setURL(clip); p.play(); p.setVisible(false); }],
        ['loadedmetadata', function (p) { p.setURL(clip); }],
        ['ended', function (p) { p.setURL(clip); p.seekTo(7.8); p.play(); }]
    ];
    inSteps(rows.map(function (row) {
        return function (next) {
            var player = hold(new jsb.VideoPlayer());
            var log = [];
            ['play', 'pause', 'stoped', 'ended', 'loadedmetadata', 'suspend'].forEach(function (name) {
                player.addEventListener(name, function () { log.push(name); });
            });
            player.addEventListener(row[0], function () {
                log.push(row[0]);
                if (log.indexOf('destroyed') >= 0) return;
                player.destroy();
                log.push('destroyed');
                later(function () {
                    check(log[log.length - 1] === 'destroyed' && player.currentTime() === undefined,
                          'a player destroyed by its ' + row[0] + ' listener is gone: ' + log);
                    next();
                });
            });
            player.setVisible(true);
            row[1](player);
        };
    }));
})();

// ---- the web view -----------------------------------------------------------------------------

(function webView() {
    var view = hold(new jsb.WebView());
    var asked = [], finishes = [], failures = [];
    var onFinish = null, onFail = null, onBridge = null;
    var answers = {};
    // Every callback gets (the view, the address) and runs on the view.
    var oddCalls = 0;
    function callOf(sender, self, count) {
        if (sender !== view || self !== view || count !== 2) oddCalls++;
    }
    view.setJavascriptInterfaceScheme('pellum');
    view.setFrame(0, 0, 320, 240);
    view.setOnShouldStartLoading(function (sender, url) {
        callOf(sender, this, arguments.length);
        asked.push(url);
        var match = /case=(\w+)/.exec(url);
        var answer = match && match[1] in answers ? answers[match[1]] : true;
        if (answer === 'throw') throw new Error('thrown by should-start');
        return answer;
    });
    view.setOnDidFinishLoading(function (sender, url) {
        callOf(sender, this, arguments.length);
        finishes.push(url);
        if (onFinish) onFinish(url);
    });
    view.setOnDidFailLoading(function (sender, url) {
        callOf(sender, this, arguments.length);
        failures.push(url);
        if (onFail) onFail(url);
    });
    view.setOnJSCallback(function (sender, url) {
        callOf(sender, this, arguments.length);
        if (onBridge) onBridge(url);
    });
    // Loads `url` and goes on once the page `finishedAs` (by default the same) has finished.
    function load(url, then, finishedAs) {
        onFinish = function (finished) {
            if (finished !== (finishedAs || url)) return;
            onFinish = null;
            then();
        };
        view.loadURL(url);
    }

    // The should-start answer: the navigation goes on exactly when the script function's result
    // is true by the bridge's boolean conversion (a number by its int32 value).
    var answerRows = [
        [true, true], [false, false], [1, true], [0, false], [0.5, false], [-1, true], [NaN, false], ['yes', true],
        ['', false], [{}, true], [null, false], [undefined, false], ['throw', false]
    ];
    var steps = [];
    answerRows.forEach(function (row, i) {
        steps.push(function (next) {
            var id = 'a' + i;
            var url = httpBase + 'page.html?case=' + id;
            answers[id] = row[0];
            var askedBefore = asked.length;
            if (row[1]) {
                load(url, function () {
                    check(same(asked.slice(askedBefore), [url]), 'should-start answered ' + show(row[0]) + ' allows ' + url);
                    next();
                });
                return;
            }
            // A cancelled navigation loads nothing: once a later page has finished, nothing of it came.
            view.loadURL(url);
            var sentinel = httpBase + 'page.html?after=' + id;
            onFinish = null;
            var waitForAsk = setInterval(function () {
                if (asked.length === askedBefore) return;
                clearInterval(waitForAsk);
                load(sentinel, function () {
                    var traces = finishes.concat(failures).filter(function (u) { return u.indexOf('case=' + id) >= 0; });
                    check(asked[askedBefore] === url && traces.length === 0,
                          'should-start answered ' + show(row[0]) + ' cancels ' + url + ' (' + traces + ')');
                    next();
                });
            }, 10);
        });
    });
    steps.push(function (next) {
        // Anything but a function removes the callback: navigations are allowed again.
        view.setOnShouldStartLoading(5);
        answers.removed = false;
        var askedBefore = asked.length;
        load(httpBase + 'page.html?case=removed', function () {
            check(asked.length === askedBefore, 'a removed should-start is not asked');
            view.setOnShouldStartLoading(function (sender, url) {
                callOf(sender, this, arguments.length);
                asked.push(url);
                return true;
            });
            next();
        });
    });
    steps.push(function (next) {
        // A scheme in capitals is the same scheme: the page loads, its address in the usual form.
        load(httpBase.replace('http:', 'HTTP:') + 'page.html?capitals', next, httpBase + 'page.html?capitals');
    });
    steps.push(function (next) {
        // should-start sees the address decoded, did-finish as the page has it.
        var askedBefore = asked.length;
        load(httpBase + 'page.html?q=a%20b', function () {
            check(same(asked.slice(askedBefore), [httpBase + 'page.html?q=a b']), 'should-start gets the address decoded: ' + asked.slice(askedBefore));
            next();
        });
    });
    // The bridge: the whole address, percent escapes removed; should-start is not asked; an
    // address that cannot be decoded is not reported.
    var bridgeRows = [
        ['pellum://call/path?b=hello%20world&c=%E4%B8%AD', 'pellum://call/path?b=hello world&c=\u4e2d'],
        ['pellum:opaque', 'pellum:opaque'],
        ['pellum://x?bad=%FF', null],
        // Loaded by the game rather than the page: the same.
        ['pellum://loaded?x=%41', 'pellum://loaded?x=A', 'loadURL']
    ];
    bridgeRows.forEach(function (row) {
        steps.push(function (next) {
            var askedBefore = asked.length;
            var heard = [];
            onBridge = function (url) {
                heard.push(url);
                if (url !== 'pellum://end') return;
                onBridge = null;
                var expected = row[1] === null ? ['pellum://end'] : [row[1], 'pellum://end'];
                check(same(heard, expected), 'the page going to ' + row[0] + ' calls the bridge with ' + JSON.stringify(expected) +
                      ': ' + JSON.stringify(heard));
                check(asked.length === askedBefore, 'should-start is not asked for the bridge');
                next();
            };
            if (row[2] === 'loadURL') {
                view.loadURL(row[0]);
                view.evaluateJS('setTimeout(function () { location.href = "pellum://end"; }, 200);');
                return;
            }
            view.evaluateJS('location.href = ' + JSON.stringify(row[0]) +
                            '; setTimeout(function () { location.href = "pellum://end"; }, 200);');
        });
    });
    steps.push(function (next) {
        // A load that fails before the page starts: did-fail with the address.
        var url = 'http://127.0.0.1:' + closedPort + '/failing';
        onFail = function (failed) {
            onFail = null;
            check(failed === url, 'did-fail gets the failing address: ' + failed);
            check(view.evaluateJS('1') === undefined && typeof view.canGoBack() === 'boolean',
                  'evaluateJS gives undefined, canGoBack a boolean');
            next();
        };
        view.loadURL(url);
    });
    steps.push(function (next) {
        // Loads the view refuses (another scheme, a file outside the game's folders) fail at once.
        var before = failures.length;
        view.loadURL('ftp://127.0.0.1/file');
        view.loadFile('/etc/hostname');
        check(same(failures.slice(before), ['ftp://127.0.0.1/file', 'file:///etc/hostname']),
              'refused loads report did-fail: ' + JSON.stringify(failures.slice(before)));
        next();
    });
    steps.push(function (next) {
        check(oddCalls === 0, 'every callback got (the view, the address) and ran on the view');
        view.destroy();
        next();
    });
    inSteps(steps);
})();

// Views destroyed from inside each of their callbacks: the call returns, nothing more comes, and
// the object then reports its native object gone.
(function destroyedFromCallbacks() {
    var rows = [
        ['should-start', function (view, gone) {
            view.setOnShouldStartLoading(function () { gone(); return true; });
            view.loadURL(httpBase + 'page.html?destroyed-in=should-start');
        }],
        ['did-finish', function (view, gone) {
            view.setOnDidFinishLoading(gone);
            view.loadURL(httpBase + 'page.html?destroyed-in=did-finish');
        }],
        ['the bridge', function (view, gone) {
            view.setJavascriptInterfaceScheme('pellum');
            view.setOnJSCallback(gone);
            view.loadHTMLString('<script>location.href = "pellum://destroyed-in-the-bridge";</script>');
        }],
        ['did-fail', function (view, gone) {
            view.setOnDidFailLoading(gone);
            view.loadURL('http://127.0.0.1:' + closedPort + '/destroyed-in-did-fail');
        }]
    ];
    inSteps(rows.map(function (row) {
        return function (next) {
            var view = hold(new jsb.WebView());
            var calls = 0;
            row[1](view, function () {
                if (calls++ === 0) view.destroy();
                later(function () {
                    check(calls === 1 && view.canGoBack() === undefined, 'a view destroyed in ' + row[0] + ' is gone');
                    next();
                });
            });
        };
    }));
})();

// ---- the edit box -----------------------------------------------------------------------------

// Each step shows a box (or does what its function says) when the event script names it; the
// events it sends to jsb.onTextInput, as "name:text".
var textSteps = {
    cut: [{defaultValue: '', maxLength: 3, multiple: false}, ['input:abcdef', 'confirm:abc', 'complete:abc']],
    surrogates: [{defaultValue: '', maxLength: 3, multiple: false}, ['input:a\ud83d\ude00b', 'confirm:a\ud83d\ude00', 'complete:a\ud83d\ude00']],
    precomposed: [{defaultValue: '', maxLength: 2, multiple: false}, ['input:a\u00e9x', 'confirm:a\u00e9', 'complete:a\u00e9']],
    unlimited: [{defaultValue: '', maxLength: -5, multiple: false},
                ['input:a text no negative limit cuts', 'confirm:a text no negative limit cuts', 'complete:a text no negative limit cuts']],
    hold: [{defaultValue: '', maxLength: 10, multiple: false, confirmHold: true, confirmType: 'send'},
           ['input:x', 'confirm:x', 'confirm:x', 'complete:x']],
    preset: [{defaultValue: 'preset', maxLength: 100, multiple: false, confirmType: 'Go on', inputType: 'password'},
             ['confirm:preset', 'complete:preset']],
    twice: [function () {
        jsb.showInputBox({defaultValue: 'first', maxLength: 10, multiple: false});
        jsb.showInputBox({defaultValue: 'second', maxLength: 10, multiple: false});
    }, ['confirm:second', 'complete:second']],
    hidden: [function () {
        jsb.showInputBox({defaultValue: 'hidden', maxLength: 10, multiple: false});
        jsb.hideInputBox();
        jsb.updateInputBoxRect(1, 2, 3, 4);
    }, []],
    multiline: [{defaultValue: 'old', maxLength: 4, multiple: true}, ['input:abcdef', 'complete:abcd']],
    emptied: [{defaultValue: 'abc', maxLength: 4, multiple: false}, ['input:', 'confirm:', 'complete:']],
    // The function found by the first event keeps receiving them: a replaced jsb.onTextInput is
    // not looked up again.
    cached: [function () {
        jsb.onTextInput = function () { replacedCalls++; };
        jsb.showInputBox({defaultValue: '', maxLength: 5, multiple: false});
    }, ['input:y', 'confirm:y', 'complete:y']]
};
var textEvents = {};
var currentStep = null;
var badTextCalls = 0, replacedCalls = 0, touchStarts = 0;
jsb.onTextInput = function (name, text) {
    if (arguments.length !== 2 || typeof name !== 'string' || typeof text !== 'string') badTextCalls++;
    textEvents[currentStep].push(name + ':' + text);
};
jsb.onTouchStart = function () { touchStarts++; };
started();
window.ReceiveMsg = function (name) {
    if (name === 'done') {
        Object.keys(textSteps).forEach(function (step) {
            var expected = textSteps[step][1];
            check(same(textEvents[step], expected), 'edit box ' + step + ' sends ' + JSON.stringify(expected) + ': ' +
                  JSON.stringify(textEvents[step]));
        });
        check(badTextCalls === 0, 'jsb.onTextInput is called with two strings');
        check(replacedCalls === 0, 'the replaced jsb.onTextInput is not called');
        check(touchStarts === 1, 'the touches that completed a box did not reach the game, the one after did: ' + touchStarts);
        finished();
        return;
    }
    currentStep = name;
    textEvents[name] = [];
    var what = textSteps[name][0];
    if (typeof what === 'function') what();
    else jsb.showInputBox(what);
};
