// Scripts that require each other. A module still being loaded is handed out as it stands (the
// exports it has filled so far); a plain script already running is not run again inside itself.
// Neither recurses until the stack runs out, and nothing is reported as a crash.
var a = requireModule('cycle/a');
check(a.name === 'a' && a.sawB === 'b', 'a finished loading and saw b');
check(a.b.aAsItStood === a, 'b got the very exports object a was filling');
check(a.b.aWasPartial, 'b saw a half loaded: its early export, not its late one');
check(requireModule('cycle/b') === a.b, 'b is cached once loaded');

var self = requireModule('cycle/self');
check(self.me === self && self.done === true, 'a module that requires itself gets itself');

require('plain/x.js');
check(window.xRuns === 1 && window.yRuns === 1, 'plain scripts in a cycle run once each: ' + window.xRuns + ' ' + window.yRuns);

console.log('PASS require cycles done');
