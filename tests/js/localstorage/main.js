// sys.localStorage keeps its pairs across __restartVM and across a second run of the program;
// the runner then reads the database with the sqlite3 tool.
var storage = sys.localStorage;
var quote = 'it\'s "q" \\ \u00fc';
var phase = storage.getItem('phase');
var frames = 0;
var previousTick = window.gameTick;

if (phase === null) {
    storage.setItem('quote', quote);
    storage.setItem('lines', 'a\nb');
    storage.setItem('gone', 'soon removed');
    storage.setItem('phase', 'beforeRestart');
    // Script strings come back unchanged: NUL characters, lone surrogates, pairs.
    var odd = ['a\u0000b', '\ud800', 'x\udc00y', '\ud83d\ude00', 'caf\u00e9\u0000', '\udbff\udfff\ud800'];
    odd.forEach(function (v, i) { storage.setItem('odd' + i + '\u0000' + v, v); });
    odd.forEach(function (v, i) {
        var got = storage.getItem('odd' + i + '\u0000' + v);
        check(got === v, 'stored string ' + i + ' round-trips (' + JSON.stringify(got) + ')');
        storage.removeItem('odd' + i + '\u0000' + v);
    });
    check(storage.getItem('quote') === quote, 'stored before the restart');
    window.gameTick = function (ms) {
        previousTick(ms);
        if (++frames === 2) __restartVM();
    };
} else if (phase === 'beforeRestart') {
    check(storage.getItem('quote') === quote && storage.getItem('lines') === 'a\nb', 'values survive __restartVM');
    check(storage.length === 4, 'all four keys survive __restartVM: ' + storage.length);
    storage.setItem('phase', 'afterRestart');
    console.log('restarted');
} else if (phase === 'afterRestart') {
    check(storage.getItem('quote') === quote && storage.getItem('lines') === 'a\nb', 'values survive a second run');
    check(storage.getItem('gone') === 'soon removed', 'every key survives a second run');
    storage.removeItem('gone');
    storage.setItem('phase', 'secondRun');
    console.log('second run');
} else {
    check(false, 'unexpected phase ' + phase);
}
