// Batches as a game with one atlas material makes them: a mask, its clipped child and a sprite
// after it all of one material; a mask nested past the stencil's eight bits, frame after frame;
// a premultiplied sprite faded down and up again; and geometry in world space drawn right after
// geometry that carries its node's matrix, with the same material.
require('render-kit.js');
var kit = renderKit;
var s = kit.world(24);
var n = s.nodes, flow = s.flow, root = s.root;
var atlas = kit.material();

// The mask at (-28, -28), 12 x 12; its child 24 x 24 from the mask's corner; a sprite after it.
var mask = kit.feed(new renderer.MaskAssembler(), s.format,
                    kit.mesh([[0, 0], [0, 0], [0, 0], [0, 0]], kit.QUAD, [9, 9, 9]), atlas);
mask.setLocalData(new Float32Array([0, 0, 12, 12]));
mask.setImageStencil(true);
var clearer = kit.feed(new renderer.Assembler(), s.format,
                       kit.mesh([[-32, -32], [32, -32], [-32, 32], [32, 32]], kit.QUAD, [99, 99, 99]), atlas);
clearer.ignoreWorldMatrix();
mask.setClearSubHandle(clearer);
n.node(1, 0, 'mask', -28, -28).setAssembler(mask);
n.unit.dirty[1] |= kit.DRAW_AFTER_CHILDREN;
kit.sprite(n.node(2, 1, 'clipped', 0, 0), s.format, [0, 0, 24, 24], [255, 0, 255], atlas);
kit.sprite(n.node(3, 0, 'after', 4, -28), s.format, [0, 0, 8, 8], [255, 255, 0], atlas);

// Nine masks nested in the corner (20, -28): the ninth has no stencil bit left.
var parent = 0;
for (var level = 0; level < 9; level++) {
    var nested = kit.feed(new renderer.MaskAssembler(), s.format,
                          kit.mesh([[0, 0], [0, 0], [0, 0], [0, 0]], kit.QUAD, [9, 9, 9]), atlas);
    nested.setLocalData(new Float32Array([0, 0, 1, 1]));
    nested.setImageStencil(true);
    var index = 4 + level;
    n.node(index, parent, 'nested' + level, level === 0 ? 20 : 0, level === 0 ? -28 : 0).setAssembler(nested);
    n.unit.dirty[index] |= kit.DRAW_AFTER_CHILDREN;
    parent = index;
}

// A white sprite drawn premultiplied, faded over the frames.
var fade = kit.sprite(n.node(13, 0, 'fade', -28, 8), s.format, [0, 0, 8, 8], [255, 255, 255],
                      kit.material(undefined, true));
function setOpacity(index, value) {
    n.unit.opacity[index] = value;
    n.unit.dirty[index] |= kit.NEEDS_OPACITY;
}

// Geometry carrying its node's matrix (node at 20, 20), then world-space geometry at (8, 8) of
// the same material.
var lines = kit.material();
var carried = kit.feed(new renderer.Assembler(), s.format,
                       kit.mesh([[0, 0], [6, 0], [0, 6], [6, 6]], kit.QUAD, [0, 255, 255]), lines);
carried.setUseModel(true);
n.node(14, 0, 'carried', 20, 20).setAssembler(carried);
var placed = kit.feed(new renderer.Assembler(), s.format,
                      kit.mesh([[8, 8], [14, 8], [8, 14], [14, 14]], kit.QUAD, [255, 128, 0]), lines);
placed.ignoreWorldMatrix();
n.node(15, 0, 'placed', 0, 0).setAssembler(placed);

function checkMask(frame) {
    var f = ' (frame ' + frame + ')';
    kit.expectColor(-24, -24, [255, 0, 255], 'the child inside its mask' + f);
    kit.expectColor(-12, -12, [0, 0, 0], 'the child outside its mask' + f);
    kit.expectColor(8, -24, [255, 255, 0], 'the sprite after the mask' + f);
    kit.expectColor(0, 28, [0, 0, 0], 'no trace of the clear geometry' + f);
}

var fades = [255, 240, 220, 200, 255];
var steps = fades.map(function (value, i) {
    return function () {
        setOpacity(13, value);
        flow.render(root, 0.016);
        checkMask(i + 1);
        // The screen keeps 5 or 6 bits a channel, dithered: a fade that darkened for good would
        // read 162 at opacity 200.
        var got = kit.at(-24, 12);
        check(kit.near(got, [value, value, value], 10), 'the premultiplied sprite at opacity ' + value + ': ' + got);
        kit.expectColor(23, 23, [0, 255, 255], 'the geometry with its own matrix (frame ' + (i + 1) + ')');
        kit.expectColor(11, 11, [255, 128, 0], 'the world geometry after it (frame ' + (i + 1) + ')');
    };
});
kit.frames(steps, 'render batches done');
