// Labels as careless or hostile scripts treat them: blocks dropped and collected, a relayout
// started from the node's own resize handler, more glyph quads than one buffer holds,
// characters the font lacks, a lone surrogate, and a bold label far too large for a glyph page.
require('render-kit.js');
var kit = renderKit;
var s = kit.world(16);
var n = s.nodes, flow = s.flow, root = s.root;
var WHITE = [255, 255, 255, 255];
var BLOCK = '\u2588';  // a full block: solid pixels at any size
var labels = [];
function label(index, x, y, text, size, component) {
    var l = kit.label(n.node(index, 0, 'label' + index, x, y), text, size, WHITE, component);
    labels.push(l);
    return l;
}
function draw() {
    labels.forEach(function (l) { l.render(); });
    flow.render(root, 0.016);
}

// The blocks dropped by the script and collected: the renderer still holds them.
var orphan = label(1, -24, 24, BLOCK, 12);
orphan._cfg = orphan._layout = null;
jsb.garbageCollect();
orphan.setEffect(new renderer.EffectVariant(kit.labelEffect));

// A resize handler that renders the label again, and one that gives it new blocks.
var reentered = { node: { setContentSize: function () { again.render(); } } };
var again = label(2, 0, 24, BLOCK, 12, reentered);
var rebound = { node: { setContentSize: function () { fresh.init(rebound); } } };
var fresh = label(3, 24, 24, BLOCK, 12, rebound);

// A character the font lacks is its missing-glyph box; a lone surrogate is the replacement
// character, and the rest of the text stays.
var missing = label(4, -24, 0, '\u4e2d', 12);
var lone = label(5, 0, 0, '\ud800', 12);

// 16,373 glyphs drawn over each other (a carriage return after each), then one more, eight
// spaces and a last glyph far to the right: 16,383 quads on one atlas page, one more than a
// buffer of 16-bit indices takes with room for the next. Every pixel a label of the last three
// glyphs alone lights must be lit.
var many = '';
for (var i = 0; i < 16373; i++) many += BLOCK + '\r';
var flood = label(6, 0, -20, many + BLOCK + '        ' + BLOCK, 10);
var control = label(7, 0, -20, BLOCK + '        ' + BLOCK, 10);

// Bold (distance-field glyphs) at a size no glyph page holds: refused, once per character.
var huge = label(8, 0, 0, 'ABCDEFGHIJ', 1100);
new Uint8Array(huge._layout)[53] = 1;

var floodPixels, controlPixels;
kit.frames([
    function () {
        control.string = '';  // an empty string draws what the label had: none yet
        draw();
        check(kit.litPixels(-28, 18, -20, 32).length > 0, 'a label whose blocks the script dropped');
        check(kit.litPixels(-4, 18, 4, 32).length > 0, 'a label whose resize handler renders it again');
        check(kit.litPixels(20, 18, 28, 32).length > 0, 'a label whose resize handler gives it new blocks');
        check(kit.litPixels(-30, -6, -18, 6).length > 0, 'a character the font lacks shows a box');
        check(kit.litPixels(-6, -6, 6, 6).length > 0, 'a lone surrogate shows the replacement character');
        floodPixels = kit.litPixels(-31, -28, 31, -12);
        check(floodPixels.length > 0, 'the label of 16,383 glyph quads draws');
        // Draw the control alone in the same place.
        n.unit.dirty[6] &= ~kit.DRAW;
        control.string = BLOCK + '        ' + BLOCK;
        new Int32Array(control._cfg)[0] = 1;
        new Int32Array(huge._cfg)[0] = 2;
    },
    function () {
        draw();
        controlPixels = kit.litPixels(-31, -28, 31, -12);
        // The long label's many overlapping edges light a few more pixels.
        var missed = controlPixels.filter(function (p) { return floodPixels.indexOf(p) < 0; });
        check(controlPixels.length > 100 && missed.length === 0,
              'every glyph of the long label drawn: ' + missed.length + ' of the ' + controlPixels.length +
              ' pixels of its first and last glyph missing');
        orphan.setEffect(null);
        orphan = again = fresh = null;
        labels = [missing, lone, huge];
        jsb.garbageCollect();
    }
], 'label faults done');
