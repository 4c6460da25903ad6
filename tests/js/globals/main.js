// The script globals as a game sees them: the platform queries, performance.now, the jsb utility
// functions and their argument errors, __restartVM that really starts the engine again (a
// counter in the writable folder tells the two runs apart) and close that ends the program.
var fu = jsb.FileUtils.getInstance();
var counterFile = fu.getWritablePath() + 'globals-restarts.txt';
var run = fu.isFileExist(counterFile) ? Number(fu.getStringFromFile(counterFile)) : 0;

function quiet(fn) {
    try { return { value: fn() }; } catch (e) { return { error: String(e) }; }
}

if (run === 0) {
    window.firstRunMarker = true;

    // Queries.
    check(__getOS() === 'iOS', '__getOS is iOS');
    check(__getPlatform() === 4, '__getPlatform of a phone is 4: ' + __getPlatform());
    check(typeof __getOSVersion() === 'string' && __getOSVersion().length > 0, '__getOSVersion: ' + __getOSVersion());
    var codes = ['en', 'zh', 'fr', 'it', 'de', 'es', 'du', 'ru', 'ko', 'ja', 'hu', 'pt', 'ar', 'no', 'pl', 'tr', 'uk', 'ro', 'bg'];
    check(codes.indexOf(__getCurrentLanguage()) >= 0, '__getCurrentLanguage: ' + __getCurrentLanguage());
    check(typeof __getCurrentLanguageCode() === 'string' && __getCurrentLanguageCode().length > 0,
          '__getCurrentLanguageCode: ' + __getCurrentLanguageCode());
    var t = performance.now();
    check(typeof t === 'number' && t >= 0 && Math.abs(t * 1000 - Math.round(t * 1000)) < 1e-6,
          'performance.now is non-negative milliseconds in whole microseconds: ' + t);
    check(performance.now() >= t, 'performance.now does not go back');
    check(typeof __gl === 'object' && __gl instanceof WebGLRenderingContext && typeof __gl.clear === 'function',
          '__gl is the WebGLRenderingContext filled by the GL bindings');
    check(__isObjectValid({}) === false && __isObjectValid(null) === false && __isObjectValid(7) === false,
          '__isObjectValid of plain values is false');
    check(__isObjectValid(fu) === true, '__isObjectValid of a bound object is true');

    // Functions that do nothing visible, and calls that succeed.
    var quietCalls = [
        ['__getVersion()', function () { return __getVersion(); }],
        ['__cleanScript()', function () { return __cleanScript(); }],
        ['jsb.openDebugView()', function () { return jsb.openDebugView(); }],
        ['jsb.disableBatchGLCommandsToNative()', function () { return jsb.disableBatchGLCommandsToNative(); }],
        ['jsb.garbageCollect()', function () { return jsb.garbageCollect(); }],
        ['jsb.dumpNativePtrToSeObjectMap()', function () { return jsb.dumpNativePtrToSeObjectMap(); }],
        ['jsb.setDebugViewText(1, "x")', function () { return jsb.setDebugViewText(1, 'x'); }],
        ['jsb.openURL("tel:12345")', function () { return jsb.openURL('tel:12345'); }],
        ['jsb.copyTextToClipboard("hello", "extra")', function () { return jsb.copyTextToClipboard('hello', 'extra'); }],
        ['jsb.setPreferredFramesPerSecond(60)', function () { return jsb.setPreferredFramesPerSecond(60); }],
        ['jsb.showInputBox(...)', function () { return jsb.showInputBox({ defaultValue: '', maxLength: 10, multiple: false }); }],
        ['jsb.updateInputBoxRect(1, 2, 3, 4)', function () { return jsb.updateInputBoxRect(1, 2, 3, 4); }],
        ['jsb.hideInputBox()', function () { return jsb.hideInputBox(); }],
    ];
    quietCalls.forEach(function (row) {
        var r = quiet(row[1]);
        check(!('error' in r) && r.value === undefined, row[0] + ' gives undefined');
    });

    // Argument errors: each prints its message (checked by the runner) and gives undefined.
    var errorCalls = [
        ['__isObjectValid()', function () { return __isObjectValid(); }],
        ['setDebugViewText(1)', function () { return jsb.setDebugViewText(1); }],
        ['setDebugViewText("a", "b")', function () { return jsb.setDebugViewText('a', 'b'); }],
        ['openURL()', function () { return jsb.openURL(); }],
        ['copyTextToClipboard()', function () { return jsb.copyTextToClipboard(); }],
        ['setPreferredFramesPerSecond()', function () { return jsb.setPreferredFramesPerSecond(); }],
        ['setPreferredFramesPerSecond("fast")', function () { return jsb.setPreferredFramesPerSecond('fast'); }],
        ['showInputBox()', function () { return jsb.showInputBox(); }],
        ['showInputBox(5)', function () { return jsb.showInputBox(5); }],
        ['showInputBox without maxLength', function () { return jsb.showInputBox({ defaultValue: '', multiple: false }); }],
        ['showInputBox without multiple', function () { return jsb.showInputBox({ defaultValue: '', maxLength: 10 }); }],
        ['showInputBox with originX text', function () {
            return jsb.showInputBox({ defaultValue: '', maxLength: 10, multiple: false, originX: '5' });
        }],
        ['showInputBox with inputType 3', function () {
            return jsb.showInputBox({ defaultValue: '', maxLength: 10, multiple: false, confirmHold: true, inputType: 3 });
        }],
        ['updateInputBoxRect(1, 2, 3)', function () { return jsb.updateInputBoxRect(1, 2, 3); }],
        ['updateInputBoxRect(1, 2, "3", 4)', function () { return jsb.updateInputBoxRect(1, 2, '3', 4); }],
    ];
    errorCalls.forEach(function (row) {
        var r = quiet(row[1]);
        check(!('error' in r) && r.value === undefined, row[0] + ' fails quietly with undefined');
    });

    // From a frame, as a game restarts: the restart happens once the frame's script has returned.
    var restarted = false;
    var firstTick = window.gameTick;
    window.gameTick = function (ms) {
        firstTick(ms);
        if (restarted) {
            check(false, 'a frame ran on the old engine after __restartVM');
            return;
        }
        fu.writeStringToFile('1', counterFile);
        var restartResult = __restartVM();
        restarted = true;
        check(restartResult === undefined && window.firstRunMarker === true, '__restartVM returns to its caller first');
    };
} else if (run === 1) {
    check(typeof window.firstRunMarker === 'undefined', 'the engine restarted with a fresh global object');
    check(typeof jsb.loadImage === 'function' && typeof __restartVM === 'function' && typeof __gl.clear === 'function',
          'the globals are installed again after the restart');
    fu.writeStringToFile('2', counterFile);
    var frames = 0;
    var closedAt = -1;
    var previousTick = window.gameTick;
    window.gameTick = function (ms) {
        previousTick(ms);
        frames++;
        if (frames === 3) {
            check(close() === undefined, 'close returns to its caller first');
            closedAt = frames;
            console.log('closing');
        } else if (closedAt > 0) {
            check(false, 'a frame ran after close');
        }
    };
} else {
    check(false, 'the game started a third time: ' + run);
}
