// The single-line box shows its default text with the caret after it: typing d then Return completes
// with abcd (the multi-line box appends too). peer.py types into the window with xdotool.
var writable = jsb.FileUtils.getInstance().getWritablePath();
var steps = [{defaultValue: 'abc', maxLength: -1, multiple: false}, {defaultValue: 'line1', maxLength: -1, multiple: true},
             {defaultValue: 'pw', maxLength: -1, multiple: false, inputType: 'password'}];
var step = 0;
var completes = [];
jsb.onTextInput = function (name, text) { console.log('event ' + step + ' ' + JSON.stringify(name + ':' + text)); if (name === 'complete') { completes.push(text); setTimeout(next, 50); } };
function next() {
  if (step < steps.length) { jsb.showInputBox(steps[step]); step++; jsb.FileUtils.getInstance().writeStringToFile('', writable + 'step-' + step); return; }
  check(completes[0] === 'abcd', 'typing d after the default text abc completes with abcd (got ' + JSON.stringify(completes[0]) + ')');
  check(completes[1] === 'line1X', 'the multi-line box appends too (got ' + JSON.stringify(completes[1]) + ')');
  close();
}
next();
