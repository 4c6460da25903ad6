// Binary property lists written by another tool read like XML ones; damaged ones read as
// empty with a log line.
(function () {
    var fu = jsb.FileUtils.getInstance();
    var map = fu.getValueMapFromFile('dict.plist');
    check(map.name === 'hero' && map.level === 42 && map.negative === -7 && map.big === Math.pow(2, 40),
          'strings and integers (' + JSON.stringify(map) + ')');
    check(map.ratio === 0.25 && map.alive === true && map.dead === false, 'reals and booleans');
    check(map.unicode === 'caf\u00e9 \u2603 \ud83d\ude00', 'UTF-16 strings, pairs included');
    check(JSON.stringify(map.nested) === '{"list":[1,"two",3.5,[true]]}', 'nested containers');
    check(JSON.stringify(map.empty) === '{}', 'an empty dictionary');
    var vector = fu.getValueVectorFromFile('array.plist');
    check(JSON.stringify(vector) === '["a",1,{"k":"v"}]', 'an array root (' + JSON.stringify(vector) + ')');
    check(JSON.stringify(fu.getValueMapFromFile('array.plist')) === '{}', 'an array is no dictionary');
    ['truncated', 'cycle', 'deep', 'badtable'].forEach(function (name) {
        var got = fu.getValueVectorFromFile(name + '.plist');
        var gotMap = fu.getValueMapFromFile(name + '.plist');
        check(got.length === 0 && JSON.stringify(gotMap) === '{}', name + ' reads as empty');
    });
    console.log('PASS binary plists done');
})();
