// The label class of jsb: its shared blocks with their defaults, the published block layouts,
// argument checks, script subclasses, and a render that stops before it has an effect.
var label = new jsb.LabelRenderer();
check(label instanceof jsb.LabelRenderer, 'new LabelRenderer');

label.init();
check(label._cfg === undefined, 'init without the component creates no blocks');
label.init(5);
check(label._layout === undefined, 'init with a number creates no blocks');

var component = { node: null };
check(label.init(component) === undefined, 'init returns undefined');
check(label._cfg instanceof ArrayBuffer && label._cfg.byteLength === 12, 'a 12-byte configuration block');
check(label._layout instanceof ArrayBuffer && label._layout.byteLength === 60, 'a 60-byte layout block');
check(new Uint32Array(label._cfg)[0] === 4294967295, 'every change flag set');
check(new Float32Array(label._cfg)[1] === 20 && new Float32Array(label._cfg)[2] === 0, 'font sizes 20 and 0');
var layoutFloats = new Float32Array(label._layout);
check(layoutFloats[5] === 0.5 && layoutFloats[6] === 0.5, 'anchors 0.5');
check(new Int32Array(label._layout)[9] === -1, 'no shadow');
var layoutBytes = new Uint8Array(label._layout);
check(layoutBytes[56] === 1 && layoutBytes[57] === 1 && layoutBytes[58] === 0, 'centred, no overflow handling');
check(label.getJsComponent() === component, 'init keeps the component');
label.setJsComponent(null);
check(label.getJsComponent() === null, 'the component can be dropped');
label.setJsComponent(component);

var fields = jsb.LabelRenderer._layoutFields;
check(JSON.stringify(fields.overflow) === '{"type":"int8","offset":58,"size":1}', 'overflow field: ' + JSON.stringify(fields.overflow));
check(Object.keys(fields).length === 20 && Object.keys(fields)[0] === 'lineHeight', 'twenty layout fields in order');
check(JSON.stringify(jsb.LabelRenderer._cfgFields.fontSizeRetina) === '{"type":"float","offset":8,"size":4}', 'cfg fields');
check(jsb.__isLittleEndian__ === true, 'little-endian blocks');

// Misuse is reported and changes nothing.
label.setEffect({});
label.bindNodeProxy(label);
label.fontPath = '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf';
label.string = 'Hello';
label.render();
check(new Int32Array(label._cfg)[0] === -1, 'render without an effect leaves the flags');

// Script subclasses get their native part.
class TitleLabel extends jsb.LabelRenderer {}
var title = new TitleLabel();
title.init({});
check(title._cfg.byteLength === 12, 'a script subclass has its native part');
var made = Object.create(jsb.LabelRenderer.prototype);
made.ctor();
made.init({});
check(made._layout.byteLength === 60, 'ctor gives a plain object its native part');

var frames = 0;
var previousTick = window.gameTick;
window.gameTick = function (ms) {
    previousTick(ms);
    frames++;
    if (frames === 2) {
        label = title = made = null;
        check(true, 'label done');
    }
};
