// The edit box in a window: a GTK text control over the bottom of the game window that a person
// (xdotool, driven by peer.py) types into, with its confirm button at the right.
var events = [];
jsb.onTextInput = function (name, text) {
    events.push(name + ':' + text);
    console.log('event ' + JSON.stringify(name + ':' + text));
    if (name === 'complete') next();
};
var touchStarts = 0;
jsb.onTouchStart = function () { touchStarts++; };
var writable = jsb.FileUtils.getInstance().getWritablePath();

var steps = [
    {defaultValue: '', maxLength: 8, multiple: false, confirmType: 'done'},
    {defaultValue: '', maxLength: -1, multiple: true},
    {defaultValue: 'tap', maxLength: 20, multiple: false},
    {defaultValue: '', maxLength: 20, multiple: false, confirmHold: true, inputType: 'password'}
];
var step = 0;
function next() {
    if (step < steps.length) {
        jsb.showInputBox(steps[step]);
        step++;
        jsb.FileUtils.getInstance().writeStringToFile('', writable + 'step-' + step);
        return;
    }
    var inputs = function (from, to) {
        return events.slice(from, to).filter(function (e) { return e.indexOf('input:') === 0; });
    };
    var ends = events.filter(function (e) { return e.indexOf('input:') !== 0; });
    check(JSON.stringify(ends) === JSON.stringify(['complete:hello wo', 'confirm:ab\nc', 'complete:ab\nc',
                                                   'complete:tap', 'confirm:pw', 'complete:pw']),
          'confirm and complete events ' + JSON.stringify(ends));
    var first = inputs(0, events.indexOf('complete:hello wo'));
    check(first.slice(0, 8).join('|') === 'input:h|input:he|input:hel|input:hell|input:hello|input:hello |' +
          'input:hello w|input:hello wo', 'each key typed up to the limit is an input event');
    // Past the limit each key is seen, then cut away (keys typed before the cut runs are seen
    // together with the text not yet cut).
    check(first.length > 8 && first.slice(8).every(function (e) { return e.indexOf('input:hello wo') === 0 && e.length > 'input:hello wo'.length; }),
          'past the limit keys are seen and cut away: ' + JSON.stringify(first.slice(8)));
    check(events.indexOf('input:ab\nc') >= 0, 'the return key of several lines makes a line break');
    check(touchStarts === 0, 'the click that completed a box is no touch of the game');
    close();
}
next();
