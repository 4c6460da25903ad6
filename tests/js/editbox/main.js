// The edit box headless: the host event script types into the shown box and taps its confirm
// button; scripts see "input", "confirm" and "complete" through jsb.onTextInput, the maximum
// length in UTF-16 code units cuts at whole characters, and a touch on the game while the box is
// shown only completes it.
var events = [];
var badCalls = 0;
jsb.onTextInput = function (name, text) {
    if (arguments.length !== 2 || typeof name !== 'string' || typeof text !== 'string') badCalls++;
    events.push(name + ':' + text);
};
var touchStarts = 0;
jsb.onTouchStart = function () { touchStarts++; };

var boxes = {
    single: {defaultValue: 'ab', maxLength: 5, multiple: false, confirmType: 'next', inputType: 'text'},
    hold: {defaultValue: 'x', maxLength: -1, multiple: false, confirmHold: true, confirmType: 'go'},
    zero: {defaultValue: '', maxLength: 0, multiple: false},
    combining: {defaultValue: '', maxLength: 2, multiple: false},
    emoji: {defaultValue: '', maxLength: 1, multiple: false},
    multiline: {defaultValue: 'first line', maxLength: 100, multiple: true, confirmType: 'Send it'}
};

window.ReceiveMsg = function (step) {
    if (boxes[step]) {
        jsb.showInputBox(boxes[step]);
    } else if (step === 'hide') {
        jsb.showInputBox(boxes.single);
        jsb.hideInputBox();
    } else if (step === 'done') {
        var expected = [
            // Too long: scripts see what was typed, the box keeps the first five units.
            'input:abcdefgh', 'confirm:abcde', 'complete:abcde',
            // confirmHold: the button only confirms; the touch on the game completes.
            'input:a long text that no limit cuts', 'confirm:a long text that no limit cuts',
            'complete:a long text that no limit cuts',
            // A limit of 0 empties the box after every change.
            'input:x', 'confirm:', 'complete:',
            // The letter with its combining accent holds unit 2: the cut comes before it.
            'input:ae\u0301b', 'confirm:a', 'complete:a',
            // The emoji's surrogate pair holds unit 1: nothing is kept.
            'input:\ud83d\ude00x', 'confirm:', 'complete:',
            'input:second line', 'confirm:second line', 'complete:second line'
        ];
        check(events.length === expected.length, 'event count ' + events.length + ': ' + JSON.stringify(events));
        for (var i = 0; i < expected.length; i++) {
            check(events[i] === expected[i], 'event ' + i + ' ' + JSON.stringify(events[i]) + ' is ' + JSON.stringify(expected[i]));
        }
        check(badCalls === 0, 'every event comes as two strings');
        check(touchStarts === 0, 'the touch that completed the box did not reach the game');
        close();
    }
};
