// One fixture member per kind the binding generator knows (tests/tools/bindgen/fixture): what
// native code receives from each script value, what scripts get back, and, for the refused
// calls, undefined here while test.json checks the exact texts on standard error (each after
// its "case" line).
(function () {
    var probe = new fixture.Probe();
    var other = new fixture.Other();

    // [name, call, what native code logs ('' for nothing), what the call gives back]
    var cases = [
        ['int32 truncates', function () { return probe.setCount(2.9); }, 'setCount 2', undefined],
        ['int32 takes a boolean', function () { return probe.setCount(true); }, 'setCount 1', undefined],
        ['float', function () { return probe.setRatio(0.25); }, 'setRatio 0.25', undefined],
        ['size of a negative number is huge', function () { return probe.setIndex(-1); }, 'setIndex 18446744073709551615', undefined],
        ['bool of a non-empty string', function () { return probe.setFlag('no'); }, 'setFlag true', undefined],
        ['string of a number', function () { return probe.setName(5); }, "setName '5'", undefined],
        ['forced spine string of null', function () { return probe.setLabel(null); }, "setLabel 'null'", undefined],
        ['spine string result', function () { return probe.getLabel(); }, '', 'null'],
        ['default argument', function () { return probe.move(1, 2); }, 'move 1 2 0', undefined],
        ['all arguments', function () { return probe.move(1, 2, 3); }, 'move 1 2 3', undefined],
        ['overload by object', function () { return probe.pick(probe.addPart(1), true); }, 'pick part 1 loop', undefined],
        ['overload null picks the object list', function () { return probe.pick(null, false); }, 'pick part null', undefined],
        ['overload by name', function () { return probe.pick('run', true); }, "pick name 'run' loop 0", undefined],
        ['overload with its default given', function () { return probe.pick('run', false, 0.5); }, "pick name 'run' 0.5", undefined],
        ['non-null pointer', function () { return probe.attach(probe.findPart(1)); }, 'attach 1', undefined],
        ['bounded index', function () { return probe.partAt(0) === probe.findPart(1); }, 'partAt 0', true],
        ['int64 result', function () { return probe.getBig(); }, '', 1099511627776],
        ['Color4B argument', function () { return probe.setColor({r: 1, g: 2, b: 300, a: 4}); }, 'setColor 1 2 44 4', undefined],
        ['ValueMap argument', function () { return probe.setOptions({k: 'v'}); }, 'setOptions k=v', undefined],
        ['floats argument', function () { return probe.setFloats([1.5, 2]); }, 'setFloats 1.5 2', undefined],
        ['spine float list argument', function () { return probe.setWeights([0.5, 1]); }, 'setWeights 0.5 1', undefined],
        ['spine unsigned short list argument', function () { return probe.setIndices([1, 65535]); }, 'setIndices 1 65535', undefined],
        ['spine string list argument', function () { return probe.setNames(['a', 'b']); }, "setNames 'a' 'b'", undefined],
        ['spine object list argument', function () { return probe.setParts([probe.findPart(1), {}]); }, 'setParts 1 null', undefined],
        ['null result of a class scripts cannot see', function () { return probe.getSecret(); }, 'getSecret', null],
    ];
    cases.forEach(function (c) {
        var got = c[1]();
        var log = probe.takeLog();
        check(log === c[2], c[0] + ': native received "' + log + '"');
        check(got === c[3], c[0] + ': script got ' + got);
    });

    // Results as values.
    probe.setLabel('');
    check(probe.getLabel() === '' && probe.takeLog() === "setLabel ''", 'an empty spine string is the empty string, not null');
    var b = probe.getBounds();
    check(b.x === 1 && b.y === 2 && b.width === 3 && b.height === 4, 'Rect result');
    var e = probe.getEdges();
    check(e.x === 5 && e.y === 6 && e.z === 7 && e.w === 8, 'Vec4 result');
    check(JSON.stringify(probe.getInts()) === '[1,-2,3]', 'ints result');
    check(JSON.stringify(probe.getFloats()) === '[1.5,2]', 'floats result');
    check(JSON.stringify(probe.getWeights()) === '[0.5,1]', 'spine float list result');
    check(JSON.stringify(probe.getIndices()) === '[1,65535]', 'spine unsigned short list result');
    check(JSON.stringify(probe.getNames()) === '["a","b",null]', 'spine string list result, a name without characters null');
    var d = probe.describe();
    check(d.parts === 1 && d.label === '', 'ValueMap result');

    // Rooted wrappers: one per native object, alive without script references, and lists
    // copied at call time.
    var p1 = probe.findPart(1);
    p1.tag = 'kept';
    p1 = null;
    forceGC();
    forceGC();
    check(probe.findPart(1).tag === 'kept', 'a rooted wrapper survives collection with its native object');
    check(probe.findPart(9) === null, 'a null object result is null');
    var p2 = probe.addPart(2);
    var first = probe.getParts(), second = probe.getParts();
    check(first !== second && first.length === 2 && first[0] === second[0] && first[1] === p2,
          'two list results are new arrays of the same wrappers');
    first.pop();
    check(probe.getParts().length === 2, 'changing a list result changes nothing native');

    // Member results: the live member, the same wrapper at every call, written through.
    var tint = p2.getTint();
    check(tint === p2.getTint(), 'a member result is the same wrapper at every call');
    tint.r = 0.5;
    check(p2.getTint().r === 0.5, 'a member wrapper writes through to its owner');

    // Properties: a field, getter and setter methods, read-only, an object pointer.
    probe.speed = 2.5;
    check(probe.speed === 2.5, 'field property');
    probe.level = 3;
    check(probe.level === 3 && probe.takeLog() === 'setLevel 3', 'property through getter and setter methods');
    probe.partCount = 10;
    check(probe.partCount === 2, 'a read-only property ignores assignment');
    probe.focus = p2;
    check(probe.focus === p2, 'object property');
    probe.focus = null;
    check(probe.focus === null, 'object property set to null');

    // Callbacks with objects: `this` is the receiver, the object is its rooted wrapper.
    var seen = [];
    probe.setPartListenerNative(function (part, what) { seen.push([this === probe, part, what]); });
    check(probe.takeLog() === 'setPartListener set', 'a function sets the listener');
    probe.fire(2, 'hit');
    probe.fire(9, 'miss');
    check(seen.length === 2 && seen[0][0] && seen[0][1] === p2 && seen[0][2] === 'hit', 'listener with an object');
    check(seen[1][1] === null && seen[1][2] === 'miss', 'listener with a null object');
    probe.setVoteListener(function (id) { return id > 1; });
    probe.fire(2, 'x');
    check(probe.takeLog() === 'vote yes', 'a listener result reaches native code');
    probe.setVoteListener(function () { throw new Error('vote failed'); });
    probe.fire(2, 'x');
    check(probe.takeLog() === 'vote no', 'a throwing listener gives native code its default');
    probe.setVoteListener(null);
    probe.setPartListenerNative(42);
    check(probe.takeLog() === 'setPartListener cleared', 'anything but a function clears the listener');
    var calls = seen.length;
    probe.fire(2, 'after');
    check(seen.length === calls && probe.takeLog() === '', 'cleared listeners are not called');

    // Static functions: create always makes a new script object.
    var made = fixture.Probe.create(), made2 = fixture.Probe.create();
    check(made instanceof fixture.Probe && made !== made2, 'create gives new script objects');
    check(fixture.Probe.instances() >= 3, 'static function');
    made.setCount(1);
    check(made.takeLog() === 'setCount 1', 'an object from create works');

    // Refused calls: undefined, nothing native, the texts on standard error.
    var refused = [
        ['count getLabel', function () { return probe.getLabel(1); }],
        ['invalid setCount', function () { return fixture.Probe.prototype.setCount.call({}, 1); }],
        ['args setCount', function () { return probe.setCount('2'); }],
        ['args setRatio', function () { return probe.setRatio(NaN); }],
        ['count move', function () { return probe.move(1); }],
        ['overload pick', function () { return probe.pick(1, 2, 3, 4, 5); }],
        ['refuse-null attach', function () { return probe.attach(null); }],
        ['wrong class attach', function () { return probe.attach(other); }],
        ['wrong class adopt', function () { return probe.adopt(p2); }],
        ['bound partAt', function () { return probe.partAt(2); }],
        ['negative bound partAt', function () { return probe.partAt(-1); }],
        ['spine list setParts', function () { return probe.setParts([1]); }],
        ['wrong class list setParts', function () { return probe.setParts([other]); }],
        ['binding name', function () { return probe.setPartListenerNative(); }],
        ['setter speed', function () { probe.speed = 'fast'; return probe.speed === 2.5 ? undefined : 'changed'; }],
        ['setter focus', function () { probe.focus = 5; return probe.focus === null ? undefined : 'changed'; }],
    ];
    refused.forEach(function (r) {
        console.log('case ' + r[0]);
        var got = r[1]();
        var log = probe.takeLog();
        check(got === undefined && log === '', r[0] + ' is refused (got ' + got + ', native "' + log + '")');
    });
    check(probe.adopt(other) === undefined && probe.takeLog() === 'adopt 7', 'the right class is taken');

    // Freeing a native object detaches its wrapper and its members' wrappers.
    probe.removePart(2);
    console.log('case detached part');
    check(p2.getId() === undefined, 'a freed object reports instead of crashing');
    console.log('case detached member');
    check(tint.r === undefined, 'a member of a freed object reports too');

    // An owner collected by the garbage collector frees its parts inside the collection: their
    // wrappers let go at the end of the frame.
    var lonely = new fixture.Probe();
    var orphan = lonely.addPart(5);
    var orphanTint = orphan.getTint();
    lonely = null;
    forceGC();
    forceGC();
    var frames = 0;
    requestAnimationFrame(function later() {
        if (++frames < 2) {
            requestAnimationFrame(later);
            return;
        }
        console.log('case collected owner');
        check(orphan.getId() === undefined && orphanTint.g === undefined,
              'the parts of a collected owner report instead of crashing');
        console.log('case done');
    });
    console.log('PASS bindgen kinds: every case ran');
})();
